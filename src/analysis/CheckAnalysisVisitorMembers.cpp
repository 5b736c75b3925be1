// The checks of member access: members used on what is no object,
// visibility, instance methods called statically, writes to readonly
// properties, class constants reached through a subclass, calls and
// properties only magic methods answer, unknown properties and assignments
// to typed properties.
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/AstUtils.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Nodes.h"
#include "syntax/Declarations.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Errors::Err;
using Errors::MessageArgument;
using TypeRef::Helpers::ClassRefNode;
using TypeRef::Helpers::TypeHelpers;

namespace {

// Builds an error without reporting it, for checks that write to a sink handed in by the caller.
std::shared_ptr<Errors::CommonError> MakeError(Text::Span span, const std::shared_ptr<const Errors::ErrorInfo>& info,
                                               std::vector<MessageArgument> arguments = {}) {
  return std::make_shared<Errors::CommonError>(span, info, std::move(arguments));
}

// The two low bits hold the visibility: 0 is public, 1 private and 2 protected, the numbers that
// VisibilityWord turns into text.
int32_t VisibilityOf(Syntax::PhpMemberAttributes attributes) { return static_cast<int32_t>(attributes) & 3; }

// True if at least one bit of the flag is set.
bool Has(Syntax::PhpMemberAttributes attributes, Syntax::PhpMemberAttributes flag) {
  return (static_cast<int32_t>(attributes) & static_cast<int32_t>(flag)) != 0;
}

// self, static or parent as written (possibly translated to a name).
bool IsReservedReference(const Syntax::Ast::TypeRef* reference) {
  // Unwrapped first, because a self that was resolved to a class name must still count as self.
  if (auto* translated = FastCast<const TranslatedTypeRef>(reference)) reference = translated->WrittenType();
  return FastCast<const ReservedTypeRef>(reference) != nullptr;
}

// False also for a class the graph has no declaration of, so callers cannot tell a missing magic
// method from an unknown class.
bool HasMagic(ClassRefNode* node, const char16_t* name, TypeRef::Helpers::ClassRefGraph& graph) {
  return node != nullptr && node->TableType() && node->HasMethod(Syntax::Name(std::u16string_view(name)), false, graph);
}

}  // namespace

// ---- visibility ----

bool CheckAnalysisVisitor::IsMemberVisible(const PHP::Nodes::Tables::ITableTypeMember& member, const Syntax::QualifiedName& declaringClass,
                                           int32_t visibility) {
  // Public members need no scope, which spares the look-ups below.
  if (visibility == 0) return true;
  const TypeDecl* scope = Routine().TypeCtx();
  // A closure rebound to a class runs in that class's scope (an empty name:
  // bound to a class that cannot be told).
  std::optional<Syntax::QualifiedName> scopeName = Routine().NewScope();
  // The rebound scope wins over the class in which the closure is written. An empty name is still
  // a value, so it does not fall back to that class either.
  if (!scopeName && scope != nullptr) {
    // A trait's code runs in the scope of each class using it, whose own
    // private and protected members it may use.
    if (Has(scope->Modifiers(), Syntax::PhpMemberAttributes::Trait)) return true;
    scopeName = scope->QualifiedName();
  }
  // Code outside any class arrives here with neither a scope nor a scope name.
  return TypeHelpers::IsVisible(&member, declaringClass, scope, scopeName, ClassGraph(), visibility);
}

// Anything other than 1 and 2 reads as public.
std::u16string CheckAnalysisVisitor::VisibilityWord(int32_t visibility) {
  return visibility == 1 ? u"private" : visibility == 2 ? u"protected" : u"public";
}

// ---- methods ----

void CheckAnalysisVisitor::CheckMethodUse(const Syntax::Name& name, Text::Span nameSpan, TypeRefMask target, Text::Span) {
  TypeRefContext& ctx = TypeCtx();
  // These targets are objects, may turn out to be objects, or are unknown, so a method call on
  // them cannot be called wrong.
  if (target.IsVoid() || ctx.IsMixed(target) || ctx.IsObject(target) || ctx.IsLambda(target) || ctx.IsTypeArgument(target)) return;
  // A class named like a primitive type (a library's "Str", say) answers its methods on that type.
  for (const auto& type : ctx.GetTypes(ctx.GetPrimitivesFromMask(target))) {
    // One such class is enough to drop the report for the whole mask.
    if (Tables().GetClass(type->QualifiedName()) != nullptr) return;
  }
  AddError(nameSpan, Err::MethodOnNonObject(), {MessageArgument(std::u16string(name.Value())), MessageArgument(TypeText(target))});
}

// Tells whether Class::m() runs without an object. False means that the call goes to the current
// $this, so an instance method is fine there.
bool CheckAnalysisVisitor::IsStaticCallOf(const Syntax::Ast::TypeRef* reference) {
  if (reference == nullptr) return false;
  // parent::m(), self::m() and A::m() from an instance method of A or of a
  // subclass of A call on $this; so do they from a closure of such a method
  // that is not static, since the closure keeps the method's $this.
  const IRoutine* routine = &Routine();
  // Climbs from nested closures to the routine that holds them. A static closure, or one with no
  // parent routine, has no $this to pass on and ends the search.
  while (const auto* closure = FastCast<const LambdaFunctionExpr>(routine->Element())) {
    const auto* lambda = FastCast<const LambdaRoutine>(routine);
    if (closure->IsStatic() || lambda == nullptr || !lambda->Parent()) return true;
    routine = lambda->Parent().get();
  }
  const auto* method = FastCast<const MethodDecl>(routine->Element());
  // Only an instance method provides $this; plain functions, static methods and top-level code do
  // not.
  const bool instanceScope = method != nullptr && !Has(method->Modifiers(), Syntax::PhpMemberAttributes::Static);
  if (!instanceScope) return true;
  // From an instance method self, static and parent name the object's own class or one of its
  // ancestors, so no look-up is needed.
  if (IsReservedReference(reference)) return false;
  // $this::m() calls on $this as static::m() does.
  if (auto* indirect = FastCast<const IndirectTypeRef>(reference); indirect && Helpers::AstUtils::IsThisVariable(indirect->ClassNameVar()))
    return false;
  const TypeDecl* scope = Routine().TypeCtx();
  const std::optional<Syntax::QualifiedName> written = reference->QualifiedName();
  if (scope == nullptr || !written) return true;
  // In class B extends A, A::m() names a class that B can be assigned to and counts as a call on
  // $this. The same call from an unrelated class is static.
  return !ClassGraph().IsAssignableFrom(*written, scope->QualifiedName());
}

// Two independent tests on a resolved method: instance methods called statically, and visibility.
// One call can fail both. Errors go to the sink, which leaves it to the caller what becomes of
// them.
void CheckAnalysisVisitor::CheckMethodCall(Helpers::ICommonErrorSink& sink, const ITableFunction& method, ClassRefNode* declaring,
                                           ClassRefNode* context, Syntax::Ast::TypeRef* staticReference, Text::Span nameSpan) {
  // A function that is no type member has neither visibility nor a static flag to check.
  const auto* member = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(&method);
  if (member == nullptr) return;
  const Syntax::PhpMemberAttributes attributes = member->MemberAttributes();
  const bool isStaticCall = staticReference != nullptr && IsStaticCallOf(staticReference);
  // A class with __callStatic may answer the call itself, so it is not reported. Nor is a call
  // whose context class is missing, where this cannot be asked. Both spans must be valid because
  // the error is built from them.
  if (!Has(attributes, Syntax::PhpMemberAttributes::Static) && isStaticCall && context != nullptr &&
      !HasMagic(context, u"__callStatic", ClassGraph()) && staticReference->Span().IsValid() && nameSpan.IsValid()) {
    const Syntax::QualifiedName declaringName = declaring != nullptr ? declaring->Name() : member->MemberOf();
    // The error covers the whole A::m, from the class reference to the end of the method name.
    sink.Add(MakeError(Text::Span::FromBounds(staticReference->Span().Start, nameSpan.End()), Err::NonStaticMethodCalledStatically(),
                       {MessageArgument(declaringName.ToString()), MessageArgument(member->MemberName().ToString())}));
  }
  const int32_t visibility = VisibilityOf(attributes);
  if (visibility == 0) return;
  const Syntax::QualifiedName declaringName = declaring != nullptr ? declaring->Name() : member->MemberOf();
  if (IsMemberVisible(*member, declaringName, visibility)) return;
  // PHP hands a call to an inaccessible method to __callStatic or __call, depending on how it was
  // made, so the matching one excuses it.
  if (HasMagic(context, isStaticCall ? u"__callStatic" : u"__call", ClassGraph())) return;
  sink.Add(MakeError(nameSpan, Err::MemberAccess(),
                     {MessageArgument(VisibilityWord(visibility)),
                      MessageArgument(declaringName.ToString() + u"::" + member->MemberName().ToString() + u"()")}));
}

// Reports a call that a magic method answers. Only the object part of the target type is named in
// the message; a target without objects gives no report.
void CheckAnalysisVisitor::CheckMethodCalledViaMagic(const Syntax::QualifiedNameRef& name, TypeRefMask target, const ITableFunction& magic,
                                                     ClassRefNode* declaring) {
  const TypeRefMask objects = TypeCtx().GetObjectsFromMask(target);
  if (objects.IsVoid()) return;
  const auto* member = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(&magic);
  // The class named is the declaring node if there is one, then the class the member belongs to,
  // and last the function's own name.
  const Syntax::QualifiedName declaringName =
      declaring != nullptr ? declaring->Name() : member != nullptr ? member->MemberOf() : magic.QualifiedName();
  const std::u16string magicName = member != nullptr ? member->MemberName().ToString() : magic.QualifiedName().Name().ToString();
  AddError(name.Span, Err::MethodCalledViaMagic(),
           {MessageArgument(TypeText(objects)), MessageArgument(name.QualifiedName.Name().ToString()),
            MessageArgument(declaringName.ToString()), MessageArgument(magicName)});
}

void CheckAnalysisVisitor::CheckMethodCalledViaMagic(const Syntax::QualifiedNameRef& name, TypeRefMask target, const CallTarget& magic) {
  // A call target without a resolved member is skipped, since the other overload needs a method to
  // refer to.
  if (magic.Member) CheckMethodCalledViaMagic(name, target, *magic.Member, magic.DeclaringNode);
}

// ---- properties ----

void CheckAnalysisVisitor::CheckPropertyUse(std::u16string_view, Text::Span nameSpan, TypeRefMask target, Text::Span) {
  TypeRefContext& ctx = TypeCtx();
  // The same exceptions as for methods on a non-object, but without the look-up of classes named
  // like primitive types.
  if (target.IsVoid() || ctx.IsMixed(target) || ctx.IsObject(target) || ctx.IsLambda(target) || ctx.IsTypeArgument(target)) return;
  AddError(nameSpan, Err::PropertyOnNonObject(), {MessageArgument(TypeText(target))});
}

// Checks a property that was found: first its visibility, then writes to readonly ones. The two
// are separate, so one write may be reported for both.
void CheckAnalysisVisitor::CheckPropertyUse(const PHP::Nodes::Tables::ITableVar& property, const Syntax::QualifiedName& declaringClass,
                                            Text::Span nameSpan, Access access, bool) {
  const auto* member = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(&property);
  if (member == nullptr) return;
  const Syntax::PhpMemberAttributes attributes = member->MemberAttributes();
  const bool write = access.IsWrite();
  // Reading and writing can have different visibility, as in public private(set), so the kind of
  // access decides which one is tested.
  const int32_t visibility = VisibilityOf(Syntax::SyntaxFacts::Visibility(attributes, write));
  if (visibility != 0 && !IsMemberVisible(*member, declaringClass, visibility)) {
    ClassRefNode* node = ClassGraph().GetNode(declaringClass);
    // PHP passes a write to an inaccessible property to __set and a read to __get, so the one that
    // fits the access prevents the error.
    if (!HasMagic(node, write ? u"__set" : u"__get", ClassGraph()))
      AddError(nameSpan, Err::MemberAccess(),
               {MessageArgument(VisibilityWord(visibility)),
                MessageArgument(declaringClass.ToString() + u"::$" + std::u16string(property.Name()))});
  }
  // Reads of readonly properties need no further check.
  if (!write || !Has(attributes, Syntax::PhpMemberAttributes::ReadOnly)) return;
  // Written from the declaring class or a class derived from it: its own state.
  const TypeDecl* scope = Routine().TypeCtx();
  if (scope != nullptr && FastCast<const MethodDecl>(Routine().Element()) != nullptr &&
      ClassGraph().IsAssignableFrom(declaringClass, scope->QualifiedName()))
    return;
  AddError(nameSpan, Err::ReadOnlyPropertyWritten(),
           {MessageArgument(declaringClass.ToString()), MessageArgument(std::u16string(property.Name()))});
}

// Searches the classes of the target and all their ancestors for a property declared in a doc
// comment, and stops at the first one.
bool CheckAnalysisVisitor::HasDocCommentPropertyInHierarchy(TypeRefMask target) {
  TypeRefContext& ctx = TypeCtx();
  std::vector<ClassRefNode*> pending;
  // Nodes are marked when they are queued, so an interface reached by two paths is visited once
  // and a class that inherits from itself by mistake cannot loop forever.
  std::unordered_set<ClassRefNode*> seen;
  for (const auto& type : TypeHelpers::ClassesOf(ctx, target)) {
    ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
    if (node != nullptr && seen.insert(node).second) pending.push_back(node);
  }
  while (!pending.empty()) {
    ClassRefNode* node = pending.back();
    pending.pop_back();
    if (auto* declared = FastCast<const PHP::Nodes::ITypeNodeEx>(node->TableType().get())) {
      for (const auto& field : declared->GetFields(nullptr, PHP::Nodes::MemberSources::PhpDoc))
        if (field && FastCast<const PHP::Nodes::INodeFromDocComment>(field.get()) != nullptr) return true;
    }
    // The bases found here are queued in turn, so the search goes up beyond the direct parents.
    for (ClassRefNode* base : node->BaseTypes())
      if (base != nullptr && seen.insert(base).second) pending.push_back(base);
  }
  return false;
}

void CheckAnalysisVisitor::ReportUnknownPropertyUse(Text::Span nameSpan, std::u16string_view name, TypeRefMask target, bool isStatic) {
  // A class that documents some of its properties is taken to document all;
  // others are read and written freely.
  if (!HasDocCommentPropertyInHierarchy(target)) return;
  ReportUnknownProperty(nameSpan, name, target, isStatic, nullptr);
}

// Unlike ReportUnknownPropertyUse this does not ask for documented properties: the access is known
// to end in a magic method, which is passed on and named in the error.
void CheckAnalysisVisitor::CheckGetterSetterPropertyUse(TypeRefMask target, Text::Span nameSpan, std::u16string_view name, bool hasStaticReference,
                                                        Access, const ITableFunction& magic, TypeRefMask result) {
  ReportUnknownProperty(nameSpan, name, target, hasStaticReference, &magic, result);
}

// The common end of both reports. With a magic method the error says who answers the access,
// without one it says that the property is unknown.
void CheckAnalysisVisitor::ReportUnknownProperty(Text::Span nameSpan, std::u16string_view name, TypeRefMask target, bool,
                                                 const ITableFunction* magic, TypeRefMask magicType) {
  if (!HasFlag(AnalysisCheckFlags::UnknownProperties) || !IsUnknownMemberWorthReporting(target)) return;
  TypeRefContext& ctx = TypeCtx();
  // A property_exists test on $this silences the report whether it is known to have succeeded or
  // failed; having an outcome for the name is enough.
  if (TypeHelpers::IsThisType(ctx, &Routine(), target) && CurrentState() != nullptr && CurrentState()->PropertyExists(name).has_value())
    return;
  std::vector<std::u16string> receivers;
  // One entry for each class in the target type, so for a target of type A or B the error names
  // both.
  for (const auto& type : TypeHelpers::ClassesOf(ctx, target)) receivers.push_back(type->QualifiedName().ToString());
  if (magic != nullptr) {
    const auto* member = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(magic);
    const Syntax::QualifiedName declaring = member != nullptr ? member->MemberOf() : magic->QualifiedName();
    const std::u16string magicName = member != nullptr ? member->MemberName().ToString() : magic->QualifiedName().Name().ToString();
    // The type text stays empty when the result of the magic method is unknown or could be
    // anything, since it would tell the reader nothing.
    AddError(std::make_shared<Errors::MagicMethodPropertyError>(nameSpan, receivers, std::u16string(name), declaring, magicName, 0,
                                                                magicType.IsVoid() || magicType.IsAnyType() ? std::u16string() : TypeText(magicType)));
    return;
  }
  AddError(std::make_shared<Errors::UnknownPropertyError>(nameSpan, std::move(receivers), std::u16string(name)));
}

// Compares the type of the assigned value with the declared type of the property. If either is
// unknown or allows anything, there is nothing to compare.
void CheckAnalysisVisitor::CheckPropertyAssignment(std::u16string_view, Text::Span, TypeRefMask, Text::Span, TypeRefMask declared,
                                                   TypeRefMask assigned, Text::Span valueSpan) {
  if (assigned.IsVoid() || assigned.IsAnyType() || declared.IsVoid() || declared.IsAnyType()) return;
  // Strict mode matters here because PHP converts scalar values for typed properties only without
  // it.
  if (TypeHelpers::IsAssignableFrom(declared, assigned, TypeCtx(), ClassGraph(), IsStrictMode())) return;
  // The value is marked, not the property, and the message takes the found type first and the
  // declared one second.
  AddError(valueSpan, Err::TypeMismatch(), {MessageArgument(TypeText(assigned)), MessageArgument(TypeText(declared))});
}

// ---- class constants ----

void CheckAnalysisVisitor::CheckClassConstantUse(Syntax::Ast::TypeRef* classReference, const PHP::Nodes::Tables::ITableConstant& constant,
                                                 ClassRefNode* declaring, Text::Span nameSpan) {
  const auto* member = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(&constant);
  // Without a node and a member the name stays empty, which ends the check for access through a
  // subclass further down.
  const Syntax::QualifiedName declaringName =
      declaring != nullptr ? declaring->Name() : member != nullptr ? member->MemberOf() : Syntax::QualifiedName();
  if (member != nullptr) {
    const int32_t visibility = VisibilityOf(member->MemberAttributes());
    if (visibility != 0 && !IsMemberVisible(*member, declaringName, visibility))
      AddError(nameSpan, Err::MemberAccess(),
               {MessageArgument(VisibilityWord(visibility)), MessageArgument(declaringName.ToString() + u"::" + member->MemberName().ToString())});
  }
  auto* named = FastCast<INamedTypeRef>(classReference);
  // A constant read through self, static or parent is not reported, even if an ancestor declares
  // it.
  if (named == nullptr || IsReservedReference(classReference) || declaringName.Name().IsEmpty()) return;
  // If A declares X and B extends A, then A::X matches and passes, while B::X goes on and is
  // reported on the B.
  if (named->ClassName() == declaringName) return;
  ErrorPtr error = AddError(classReference->Span(), Err::ClassConstViaChild(), {MessageArgument(declaringName.ToString())});
  if (!error) return;
  // The suggested class name is shortened by the naming context at the reference, so it suits the
  // namespace and imports in force there.
  const auto naming = NameUtils::GetNamingContext(classReference);
  error->SetSuggestion(NameUtils::ToShortString(declaringName, Syntax::AliasKind::Type, naming.get()));
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
