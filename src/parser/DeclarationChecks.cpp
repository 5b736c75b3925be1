// The checks of class-like declarations and routine signatures that the
// checking node factory runs as each node is built: what PHP itself refuses
// when it compiles the declaration. They only report; the tree is unchanged.
#include "parser/CheckingNodesFactory.h"
#include "parser/DeclarationErrors.h"
#include "syntax/Declarations.h"
#include "syntax/SemanticUtils.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {

using Errors::ErrorInfo;

namespace {

uint16_t Bits(PhpMemberAttributes m) { return static_cast<uint16_t>(m); }
// True when at least one bit of the flag is set. The checks below test 4 for readonly, 8 for
// static, 0x20 for abstract, 0x40 for final, 0x80 for an interface and 0x100 for a trait; the low
// two bits hold the visibility, where 0 passes as public and 1 is private.
bool Has(PhpMemberAttributes m, uint16_t flag) { return (Bits(m) & flag) != 0; }

std::u16string SimpleName(const TypeDecl& type) { return type.Name().Name.ToString(); }
std::u16string QualifiedText(const TypeDecl& type) { return type.QualifiedName().ToString(); }

// Parameters up to the last one that has a name.
int32_t RealParamsCount(const ArrayRef<FormalParam*>& params) {
  // Counts by position, not by number of names: a named, an unnamed and a named parameter give 3,
  // while a named one followed by an unnamed one gives 1. Null entries count as unnamed.
  int32_t count = 0;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] && !params[i]->VarName().IsEmpty()) count = static_cast<int32_t>(i) + 1;
  return count;
}

// Accepts null and answers false for it, which lets callers pass list entries and cast results
// without a test of their own.
bool IsPromoted(const FormalParam* p) {
  return p && FastCast<const FormalParamEx>(p) && (p->AllFlags() & 0xF8) != 0;
}

// Compares by qualified name. A type that is not primitive, or a primitive one without a qualified
// name, does not match.
bool IsPrimitive(const TypeRef* type, const QualifiedName& name) {
  auto* p = FastCast<const PrimitiveTypeRef>(type);
  auto n = p ? p->QualifiedName() : std::nullopt;
  return n && *n == name;
}

}  // namespace

// Walks the members once in source order, with one key set for the whole type. Each key pairs a
// kind (0 property, 1 constant, 2 enum case) with a name, so a property and a constant may share a
// name, and of two equal declarations the later one is reported.
void PhpNodesFactory::AnalyzeTypeErrors(TypeDecl& type) {
  Name name = type.Name().Name;
  // Only a named declaration is tested here; other kinds of type skip the reserved name check.
  if (FastCast<NamedTypeDecl>(&type) && (name.IsParentClassName() || name.IsSelfClassName() || name.IsStaticClassName()))
    Report(type.Name().Span, Errors::Errors::CannotUseReservedName, {name.ToString()});
  KeySet keys;
  const auto& members = type.Members();
  for (size_t i = 0; i < members.size(); ++i) {
    TypeMemberDecl* m = members[i];
    if (auto* method = FastCast<MethodDecl>(m)) {
      AnalyzeMethod(type, *method, keys);
    } else if (auto* fields = FastCast<FieldDeclList>(m)) {
      AnalyzeFields(type, *fields, keys);
      // Reported once for the whole declaration, at its first field, because the missing type is
      // shared by all fields in the list. The size test guards the access to the first entry.
      if (!fields->Type() && Has(fields->Modifiers(), 4) && fields->Fields().size() > 0)
        Report(fields->Fields()[0]->NameSpan(), Err::ReadOnlyPropertyMustHaveType);
    } else if (auto* enumCase = FastCast<EnumCaseDecl>(m)) {
      if (!keys.insert({2, enumCase->Name().ToString()}).second)
        Report(enumCase->NameSpan(), Err::EnumCaseRedeclared, {SimpleName(type), enumCase->Name().ToString()});
    } else if (auto* constants = FastCast<ConstDeclList>(m)) {
      AnalyzeConstants(type, *constants, keys);
    }
  }
}

void PhpNodesFactory::AnalyzeFields(TypeDecl& type, FieldDeclList& fields, KeySet& keys) {
  bool isInterface = Has(type.Modifiers(), 0x80);
  const FieldList& list = fields.Fields();
  for (size_t i = 0; i < list.size(); ++i) {
    auto* f = list[i];
    std::u16string name = f->Name().ToString();
    // The name enters the set under kind 0, the same kind AnalyzeCtorSignature uses for promoted
    // parameters, so a field and a promoted parameter of one name clash whichever comes first.
    if (!keys.insert({0, name}).second) Report(f->NameSpan(), Err::FieldRedeclared, {QualifiedText(type), name});
    if (isInterface) Report(f->NameSpan(), Err::InterfaceProperty, {QualifiedText(type), name});
  }
}

void PhpNodesFactory::AnalyzeConstants(TypeDecl& type, ConstDeclList& constants, KeySet& keys) {
  const auto& list = constants.Constants();
  for (size_t i = 0; i < list.size(); ++i) {
    std::u16string name(list[i]->Name());
    if (!keys.insert({1, name}).second)
      Report(list[i]->NameSpan(), Errors::FatalErrors::ConstantRedeclared, {QualifiedText(type) + u"::" + name});
  }
}

namespace {
// Decides whether the declared return type still leaves room for the method to be tagged as
// returning its own object. No return type allows it, and so does self; a class name allows it
// only when it equals a name in the type's implements list.
bool ReturnTypeAllowsOwnObject(const TypeDecl& type, TypeRef* returnType) {
  if (!returnType) return true;
  // «self» reads as the class with the written keyword kept inside.
  TypeRef* written = returnType;
  // Looks inside the translated type only to find a written self. The class name comparison
  // further down uses the outer type, and so the translated name.
  if (auto* translated = FastCast<TranslatedTypeRef>(written)) written = translated->WrittenType();
  if (auto* reserved = FastCast<ReservedTypeRef>(written))
    return reserved->Type() == ReservedTypeRef::ReservedType::Self;
  // A class name, as written or translated by an import: one of the
  // interfaces the type implements.
  auto* named = FastCast<INamedTypeRef>(returnType);
  // The exact typeid comparison keeps out other kinds of named type, including classes derived
  // from these two, which a cast alone would let through.
  if (!named || (typeid(*returnType) != typeid(TranslatedTypeRef) && typeid(*returnType) != typeid(ClassTypeRef)))
    return false;
  for (size_t i = 0; i < type.ImplementsList().size(); ++i) {
    INamedTypeRef* implemented = type.ImplementsList()[i];
    if (implemented && implemented->ClassName() == named->ClassName()) return true;
  }
  return false;
}
}  // namespace

// Runs the signature check first, then the checks that depend on the modifiers of both the method
// and its type. The key set is passed on because a constructor's promoted parameters declare
// properties of the type.
void PhpNodesFactory::AnalyzeMethod(TypeDecl& type, MethodDecl& method, KeySet& keys) {
  AnalyzeSignature(method, method.Signature());
  PhpMemberAttributes tm = type.Modifiers();
  PhpMemberAttributes mm = method.Modifiers();
  std::u16string methodName = method.Name().Name.ToString();
  bool isInterface = Has(tm, 0x80), isTrait = Has(tm, 0x100);

  // A method that gives back its own object is tagged for type inference:
  // untyped, typed self, or typed as one of the interfaces the type implements.
  if (method.Body() && ReturnTypeAllowsOwnObject(type, method.ReturnType()) && SemanticUtils::ReturnsStatic(method.Body()))
    ReturnsStaticTag::Set(method);

  // Old-style constructor: a 7.x level, global namespace, no __construct.
  bool php7 = (languageLevel_ & 0xf0) == 0xf0 && (languageLevel_ & 0x1ff0) != 0x1ff0;
  if (php7 && method.Name().Name.Equals(type.Name().Name) && type.QualifiedName().Namespaces().empty() && !isInterface &&
      !isTrait && !Has(mm, 8)) {
    bool hasConstruct = false;
    // All members are searched, since __construct may be declared after the method being checked.
    for (size_t i = 0; i < type.Members().size(); ++i)
      if (auto* other = FastCast<MethodDecl>(type.Members()[i]))
        hasConstruct |= other->Name().Name.Equals(u"__construct");
    if (!hasConstruct) Report(method.HeadingSpan(), Err::Php4CtorDeprecated, {QualifiedText(type)});
  }

  // The length test comes first so that a one-letter name is never indexed past its end.
  if (methodName.size() > 1 && methodName[0] == u'_' && methodName[1] == u'_') AnalyzeMagicMethod(type, method, keys);

  // Interface methods are abstract whether or not the keyword is written.
  if (Has(mm, 0x20) || isInterface) {
    if (Has(mm, 0x20) && !Has(tm, 0x20) && !isTrait && !isInterface)
      Report(method.HeadingSpan(), Err::AbstractMethodInNonabstractClassError, {methodName, SimpleName(type)});
    // An interface method with any visibility other than public gets the interface error. Outside
    // interfaces only private is refused, and a trait may declare a private abstract method.
    if (isInterface && (Bits(mm) & 3) != 0)
      Report(method.HeadingSpan(), Errors::Errors::InterfaceMethodNotPublic, {QualifiedText(type), methodName});
    else if ((Bits(mm) & 3) == 1 && !isTrait)
      Report(method.HeadingSpan(), Errors::Errors::AbstractPrivateMethodDeclared);
    if (Has(mm, 0x40)) Report(method.HeadingSpan(), Errors::Errors::AbstractFinalMethodDeclared);
    if (method.Body())
      Report(method.HeadingSpan(), isInterface ? Errors::Errors::InterfaceBodyfulMethod : Errors::Errors::AbstractBodyfulMethod,
             {SimpleName(type), methodName});
  } else if (!isInterface && !method.Body()) {
    Report(method.HeadingSpan(), Errors::Errors::NonabstractBodylessMethod, {SimpleName(type), methodName});
  }
}

// Refuses a static method as well as a private or protected one, and passes "public function"
// along as the suggested replacement text.
void PhpNodesFactory::CheckPublicNonStatic(MethodDecl& method) {
  if (Has(method.Modifiers(), 8) || (Bits(method.Modifiers()) & 3) != 0)
    Report(method.HeadingSpan(), Errors::Warnings::MagicMethodMustBePublicNonstatic, {method.Name().Name.ToString()},
           u"public function");
}

// Compares the count from RealParamsCount with the one required and reports at the signature's
// span. Zero has a diagnostic of its own, without a number in its arguments.
void PhpNodesFactory::CheckMethodTakesExactlyArgs(TypeDecl& type, MethodDecl& method, int32_t count) {
  int32_t actual = RealParamsCount(method.Signature().FormalParams);
  Span at = method.Signature().Span;
  if (count > 0) {
    if (actual != count)
      Report(at, Err::MustTakeExactlyArgs,
             {QualifiedText(type), method.Name().Name.ToString(), std::u16string(1, static_cast<char16_t>(u'0' + count))});
  } else if (actual != 0) {
    Report(at, Errors::Errors::MethodCannotTakeArguments, {QualifiedText(type), method.Name().Name.ToString()});
  }
}

// Picks the rules by method name; a name that matches no branch passes unchecked, since PHP only
// reserves the double underscore. Several rules can fail for one method, and each is reported
// separately.
void PhpNodesFactory::AnalyzeMagicMethod(TypeDecl& type, MethodDecl& method, KeySet& keys) {
  const Name& name = method.Name().Name;
  bool isStatic = Has(method.Modifiers(), 8);
  TypeRef* returnType = method.ReturnType();
  std::u16string methodName = name.ToString();
  if (name.Equals(u"__construct")) {
    if (isStatic) Report(method.HeadingSpan(), Errors::Errors::ConstructCannotBeStatic, {SimpleName(type), methodName});
    if (returnType) Report(returnType->Span(), Err::MustNotDeclareReturnType, {methodName});
    // No argument count is checked for a constructor. Its parameters are examined for promotion
    // instead, which AnalyzeSignature leaves to this call.
    AnalyzeCtorSignature(method, type, keys);
  } else if (name.Equals(u"__destruct")) {
    CheckMethodTakesExactlyArgs(type, method, 0);
    if (isStatic) Report(method.HeadingSpan(), Errors::Errors::DestructCannotBeStatic, {SimpleName(type)});
    if (returnType) Report(returnType->Span(), Err::MustNotDeclareReturnType, {methodName});
  } else if (name.Equals(u"__tostring")) {
    CheckPublicNonStatic(method);
    CheckMethodTakesExactlyArgs(type, method, 0);
    if (returnType && !IsPrimitive(returnType, QualifiedName::StringName()))
      Report(returnType->Span(), Err::MethodMustReturnString, {methodName});
  } else if (name.Equals(u"__call")) {
    CheckPublicNonStatic(method);
    CheckMethodTakesExactlyArgs(type, method, 2);
  } else if (name.Equals(u"__callStatic")) {
    CheckMethodTakesExactlyArgs(type, method, 2);
    // The opposite of CheckPublicNonStatic: here a missing static is the error, along with a
    // visibility other than public.
    if (!isStatic || (Bits(method.Modifiers()) & 3) != 0)
      Report(method.HeadingSpan(), Errors::Warnings::CallStatMustBePublicStatic);
  } else if (name.Equals(u"__clone")) {
    // Visibility is left alone, because PHP accepts a private or protected __clone, a common way
    // to forbid copying.
    CheckMethodTakesExactlyArgs(type, method, 0);
    if (isStatic) Report(method.HeadingSpan(), Errors::Warnings::MagicMethodMustBePublicNonstatic, {methodName});
    if (returnType && !IsPrimitive(returnType, QualifiedName::VoidName()))
      Report(returnType->Span(), Err::MethodMustNotReturnValue, {methodName});
  } else if (name.Equals(u"__get") || name.Equals(u"__isset") || name.Equals(u"__unset") ||
             name.Equals(u"__unserialize")) {
    CheckPublicNonStatic(method);
    CheckMethodTakesExactlyArgs(type, method, 1);
  } else if (name.Equals(u"__set")) {
    CheckPublicNonStatic(method);
    CheckMethodTakesExactlyArgs(type, method, 2);
  } else if (name.Equals(u"__invoke")) {
    // The parameters are free, as they are whatever the object is called with.
    CheckPublicNonStatic(method);
  } else if (name.Equals(u"__sleep") || name.Equals(u"__wakeup")) {
    CheckMethodTakesExactlyArgs(type, method, 0);
  } else if (name.Equals(u"__serialize")) {
    CheckPublicNonStatic(method);
    CheckMethodTakesExactlyArgs(type, method, 0);
  }
}

// Checks each promoted parameter as the property it declares. One parameter can draw several
// reports, and its name is entered into the keys even after an earlier one, so that later
// duplicates are still found.
void PhpNodesFactory::AnalyzeCtorSignature(MethodDecl& method, TypeDecl& type, KeySet& keys) {
  const auto& params = method.Signature().FormalParams;
  bool abstractOrInterface = Has(method.Modifiers(), 0x20) || Has(type.Modifiers(), 0x80);
  for (size_t i = 0; i < params.size(); ++i) {
    auto* p = FastCast<FormalParamEx>(params[i]);
    // Also skips parameters for which the cast gave null.
    if (!IsPromoted(p)) continue;
    if (p->TypeHint() && !IsSupportedPropertyType(p->TypeHint())) Report(p->TypeHint()->Span(), Err::UnsupportedPropertyType);
    // Excludes the check above: that one needs a type, this one its absence on a readonly
    // parameter.
    if (!p->TypeHint() && Has(p->ConstructorPropertyFlags(), 4)) Report(p->NameSpan(), Err::ReadOnlyPropertyMustHaveType);
    if (p->IsVariadicParam()) Report(p->Span(), Err::CtorPropertyVariadic);
    if (abstractOrInterface) Report(p->Span(), Err::CtorPropertyInAbstractMember);
    std::u16string name = p->VarName().ToString();
    if (!keys.insert({0, name}).second) Report(p->NameSpan(), Err::FieldRedeclared, {QualifiedText(type), name});
  }
}

// Reports promoted parameters in a routine that cannot have them. A constructor returns early, as
// AnalyzeCtorSignature applies its own rules to them; for a routine that is not a method the cast
// gives null and the loop runs.
void PhpNodesFactory::AnalyzeSignature(const LangElement& routine, const Signature& signature) {
  auto* method = FastCast<const MethodDecl>(&routine);
  if (method && method->Name().Name.Equals(u"__construct")) return;
  for (size_t i = 0; i < signature.FormalParams.size(); ++i)
    if (IsPromoted(signature.FormalParams[i])) Report(signature.FormalParams[i]->Span(), Err::CtorPropertyNotConstructor);
}

}  // namespace Quillon::PHP::Syntax::Ast
