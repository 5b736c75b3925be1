// The predicates of TypeHelpers that relate classes through the class graph:
// visibility, assignability, callability, string conversion and the like.
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "analysis/flow/IRoutine.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

using SpecialNames = NameUtils::SpecialNames;

// Interfaces, abstract classes and traits are not instantiated themselves, so a value of such a
// type is an object of some other class. Callers pass this on as the flag that lets HasMethod look
// at subtypes as well.
bool IsAbstractLike(const ClassRefNode* node) { return node->IsInterface() || node->IsAbstract() || node->IsTrait(); }

// The entries of ClassesOf, read in place: the table only grows and its
// slots never move, so the predicates below need no copied list.
TypeRefContext::TypeRefEnumerable ClassEntries(const TypeRefContext& context, TypeRefMask mask) {
  // Taking the primitive bits out of the object bits leaves the class entries and drops the plain
  // object type: object bits 0110 and primitive bits 0011 leave 0100. GetTypes is empty for void
  // and mixed, so a loop over the result does not run for them.
  return context.GetTypes(mask, TypeRefMask(context.IsObjectMask().Mask() & ~context.IsPrimitiveMask().Mask()));
}

// Some class of the mask is the named class or derives from it.
bool AnyDerivesFrom(const TypeRefContext& context, TypeRefMask mask, ClassRefGraph& graph, const Syntax::QualifiedName& name) {
  for (const auto& type : ClassEntries(context, mask))
    if (graph.IsAssignableFrom(name, type->QualifiedName())) return true;
  return false;
}

// The bySubTypes flag widens the search for abstract-like classes only. A concrete class has to
// have the method itself or get it in the way HasMethod resolves without subtypes.
bool HasMethodOf(const TypeRefContext& context, TypeRefMask mask, ClassRefGraph& graph, const Syntax::Name& method, bool bySubTypes) {
  for (const auto& type : ClassEntries(context, mask)) {
    ClassRefNode* node = graph.GetNode(type->QualifiedName());
    if (node->HasMethod(method, bySubTypes && IsAbstractLike(node), graph)) return true;
  }
  return false;
}

}  // namespace

// With a null type the fields keep their defaults, which leaves no interface to walk.
TypeHelpers::ExtendsEnumerator::ExtendsEnumerator(const PHP::Nodes::Tables::ITableType* type) {
  if (!type) return;
  baseClass_ = type->BaseClassName();
  interfaces_ = type->Implements();
}

// A negative position means that the base class is still to come; after that it is the index of
// the next interface. Names without a value are stepped over: with no base class and interfaces A
// and B, the first call falls through to the loop and yields A, the second yields B and the third
// returns false.
bool TypeHelpers::ExtendsEnumerator::MoveNext() {
  if (position_ < 0) {
    position_ = 0;
    current_ = baseClass_;
    if (current_.HasValue()) return true;
  }
  while (position_ < static_cast<int32_t>(interfaces_.size())) {
    current_ = interfaces_[static_cast<size_t>(position_++)];
    if (current_.HasValue()) return true;
  }
  // Clearing the current name keeps the last interface from being read again after the end.
  current_ = {};
  return false;
}

// The list holds its own pointers, for callers that need to keep it; the predicates here walk the
// table in place instead.
std::vector<TypeRefPtr> TypeHelpers::ClassesOf(const TypeRefContext& context, TypeRefMask mask) {
  std::vector<TypeRefPtr> result;
  for (const auto& type : ClassEntries(context, mask)) result.push_back(type);
  return result;
}

// ---------------------------------------------------------------- visibility

bool TypeHelpers::IsVisible(const PHP::Nodes::Tables::ITableTypeMember* member, const Syntax::QualifiedName& declaringClass,
                            const Syntax::Ast::TypeDecl* scopeDeclaration, const std::optional<Syntax::QualifiedName>& scopeName,
                            ClassRefGraph& graph, int32_t visibility) {
  // Visibility 0 is open to every scope, 1 demands the declaring class itself, and any other value
  // goes through the inheritance test. A scope given by name takes precedence over a scope
  // declaration.
  if (visibility == 0) return true;
  if (scopeName) {
    // A name that is present but empty stands for no particular class and hides nothing. An absent
    // name is different: it falls through to the declaration below.
    if (scopeName->Name().IsEmpty() && scopeName->IsSimpleName()) return true;
    if (visibility == 1) return declaringClass.Equals(*scopeName);
    return IsProtectedVisible(member, declaringClass, *scopeName, graph);
  }
  // Without any scope only members of visibility 0 can be seen, and those have been answered
  // above.
  if (!scopeDeclaration) return false;
  // The body of a trait runs inside the classes that use it, and these are not known here, so no
  // member is ruled out.
  if ((static_cast<uint16_t>(scopeDeclaration->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Trait)) != 0) return true;
  const Syntax::QualifiedName scope = scopeDeclaration->QualifiedName();
  if (visibility == 1) return declaringClass.Equals(scope);
  return IsProtectedVisible(member, declaringClass, scope, graph);
}

// Three relations are enough: the scope derives from the declaring class, the declaring class
// derives from the scope, or the scope derives from a class that holds a prototype of the method.
// The last one serves siblings: if B declares f and both C and D extend B, code in D may call the
// f that C overrides.
bool TypeHelpers::IsProtectedVisible(const PHP::Nodes::Tables::ITableTypeMember* member, const Syntax::QualifiedName& declaringClass,
                                     const Syntax::QualifiedName& scopeClass, ClassRefGraph& graph) {
  if (graph.IsAssignableFrom(declaringClass, scopeClass)) return true;
  if (graph.IsAssignableFrom(scopeClass, declaringClass)) return true;
  // The prototype search is for methods only; a property or constant, or a null member, has to be
  // settled by the two tests above.
  if (!FastCast<const PHP::Nodes::Tables::ITableFunction>(member) || !member) return false;
  const Syntax::Name name = member->MemberName();
  auto prototypes = ClassRefGraphExtensions::TryFindPrototypes(graph, declaringClass, name);
  if (!prototypes || prototypes->empty()) return false;
  for (const auto& prototype : *prototypes) {
    // The member may turn up in its own prototype list and would add nothing there, so it is
    // passed over.
    if (prototype.get() == member) continue;
    if (graph.IsAssignableFrom(prototype->MemberOf(), scopeClass)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- assignability

bool TypeHelpers::IsStrictNumericConversion(TypeRefMask value, TypeRefMask target, const TypeRefContext& context) {
  // Widening an integer to a float is the one change of type allowed here. A float does not fit an
  // integer target, and a boolean fits only a boolean.
  return (context.IsInteger(value) && context.IsNumber(target)) || (context.IsDouble(value) && context.IsDouble(target)) ||
         (context.IsBoolean(value) && context.IsBoolean(target));
}

// Without a graph the methods of a class cannot be looked up, so the answer is false. An abstract
// class or interface counts as soon as a subtype supplies __toString.
bool TypeHelpers::IsObjectConvertibleToString(TypeRefMask mask, TypeRefContext& context, ClassRefGraph* graph) {
  if (!context.IsObject(mask) || !graph) return false;
  return HasMethodOf(context, mask, *graph, SpecialNames::__toString(), true);
}

bool TypeHelpers::IsImplicitConversionToString(TypeRefMask mask, TypeRefContext& context, ClassRefGraph* graph) {
  // The array bits are removed first, because an array has no implicit conversion to string. What
  // counts is a bit left over: for int|array the int bit remains and the answer is true.
  if (context.IsPrimitiveType(mask) && (mask.Mask() & ~context.GetArraysFromMask(mask).Mask()) != 0) return true;
  if (mask.IsVoid()) return true;
  return IsObjectConvertibleToString(mask, context, graph);
}

// Both masks must belong to the given context, since a bit is an index into its table. The tests
// go from a plain comparison of bits, through the conversions the mode allows, to the class graph,
// and the first one that holds decides. One fitting member of a union is therefore enough.
bool TypeHelpers::IsAssignableFrom(TypeRefMask target, TypeRefMask value, TypeRefContext& context, ClassRefGraph& graph, bool strict) {
  // The flags are masked off before comparing; otherwise two unrelated masks that both carry the
  // hint flag would seem to share a type.
  if ((target.Mask() & value.Mask() & TypeRefMask::TypeSlotsMask) != 0) return true;
  // Testing the union covers mixed on either side with one call.
  if (context.IsMixed(target | value)) return true;
  // The plain object type on one side fits any object on the other, without asking the graph.
  if (context.IsAnObject(target | value) && context.IsObject(target) && context.IsObject(value)) return true;
  if (context.IsArray(target) && context.IsArray(value)) return true;
  if (context.IsLambda(target) && IsCallable(value, context, &graph)) return true;
  if (strict) {
    if (IsStrictNumericConversion(value, target, context)) return true;
    if (context.IsString(target) && (context.IsString(value) || IsObjectConvertibleToString(value, context, &graph))) return true;
  } else {
    if (context.IsNumberOrBool(value) && context.IsNumberOrBool(target)) return true;
    if (context.IsString(target) && IsImplicitConversionToString(value, context, &graph)) return true;
    // A numeric string passes for an integer in the loose mode only.
    if (context.IsInteger(target) && context.IsNumericString(value)) return true;
  }
  // The same filter as in ClassEntries, needed here as a mask because the graph takes masks.
  const TypeRefMask filter = TypeRefMask(context.IsObjectMask().Mask() & ~context.IsPrimitiveMask().Mask());
  // Mixed does not name a class, so it contributes none instead of whatever the filter would let
  // through.
  const TypeRefMask targetClasses = target.IsAnyType() ? TypeRefMask(0) : target & filter;
  const TypeRefMask valueClasses = value.IsAnyType() ? TypeRefMask(0) : value & filter;
  if (!targetClasses.IsVoid() && !valueClasses.IsVoid()) {
    const std::optional<bool> answer = graph.IsAssignableFrom(context, targetClasses, context, valueClasses, true);
    // No answer means that the graph could not decide, and the assignment is then accepted.
    if (!answer || *answer) return true;
  }
  // A template parameter on either side is accepted, as its actual type is not known at this
  // point.
  return context.IsTypeArgument(target | value);
}

// Reads the whole text as a number, first as an integer and then as a double. Surrounding blanks
// are dropped: " +12 " gives integer 12 and value 12.0. For "1.5e3" the integer scan stops at the
// point and the double scan gives 1500 in both results. The outputs are zeroed first, so they hold
// 0 after a failure.
bool TypeHelpers::IsNumber(const std::u16string* text, double& value, int64_t& integer) {
  value = 0;
  integer = 0;
  if (!text) return false;
  std::string narrow;
  for (char16_t c : *text) {
    // Characters past ASCII end the attempt, so the narrowing below loses nothing.
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  size_t begin = 0, end = narrow.size();
  while (begin < end && isSpace(narrow[begin])) ++begin;
  while (end > begin && isSpace(narrow[end - 1])) --end;
  std::string_view trimmed(narrow.data() + begin, end - begin);
  if (trimmed.empty()) return false;
  std::string_view digits = trimmed;
  // std::from_chars accepts a leading minus but no plus, hence the plus is taken off by hand.
  if (digits.front() == '+') digits.remove_prefix(1);
  int64_t parsedInteger = 0;
  auto [integerEnd, integerError] = std::from_chars(digits.data(), digits.data() + digits.size(), parsedInteger);
  // The scan must reach the end of the text; "12abc" stops after 12 and is refused here and again
  // by the double scan. An integer too large for 64 bits reports an error and goes on as a double.
  if (integerError == std::errc() && integerEnd == digits.data() + digits.size() && !digits.empty() && digits.front() != '+') {
    integer = parsedInteger;
    value = static_cast<double>(parsedInteger);
    return true;
  }
  double parsed = 0;
  auto [doubleEnd, doubleError] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (doubleError != std::errc() || doubleEnd != digits.data() + digits.size() || digits.empty()) return false;
  value = parsed;
  // The bound lies just under 2^63, about 9.223e18, as converting a larger double to int64_t is
  // undefined. For 1e30 the integer is 0 while value keeps the number.
  integer = std::isfinite(parsed) && std::fabs(parsed) < 9.2e18 ? static_cast<int64_t>(std::trunc(parsed)) : 0;
  return true;
}

// ---------------------------------------------------------------- predicates on masks

bool TypeHelpers::IsEmptyArray(TypeRefMask mask, const TypeRefContext& context) {
  // The mask must consist of arrays alone, and each of them must have a void element type, which
  // marks an array without elements.
  if (mask.Mask() == 0 || mask != context.GetArraysFromMask(mask)) return false;
  for (const auto& type : context.GetTypes(mask))
    if (!type->ElementType().IsVoid()) return false;
  return true;
}

// Strings and arrays can name a function or an object with a method, so they pass without a look
// at their content, and the plain object type passes as well. Other objects need to derive from
// Closure or have an __invoke method, which takes a graph.
bool TypeHelpers::IsCallable(TypeRefMask mask, TypeRefContext& context, ClassRefGraph* graph) {
  if (context.IsLambda(mask) || context.IsString(mask) || context.IsArray(mask) || context.IsAnObject(mask)) return true;
  if (!graph) return false;
  for (const auto& type : ClassEntries(context, mask)) {
    const Syntax::QualifiedName name = type->QualifiedName();
    if (graph->IsAssignableFrom(SpecialNames::Closure(), name)) return true;
    ClassRefNode* node = graph->GetNode(name);
    if (node->HasMethod(Syntax::Name::SpecialMethodNames::Invoke(), IsAbstractLike(node), *graph)) return true;
    // In a hint the last part of the name is enough, so a Closure written inside some namespace
    // still counts.
    if (mask.IsHint() && name.Name().Equals(SpecialNames::Closure().Name())) return true;
  }
  return false;
}

bool TypeHelpers::HasArrayAccess(TypeRefMask mask, TypeRefContext& context, ClassRefGraph& graph) {
  // A void mask carries no type that could speak against the access.
  if (mask.IsVoid() && !mask.IsAnyType()) return true;
  if (context.IsArray(mask) || context.IsString(mask) || context.IsMixed(mask)) return true;
  if (context.IsObject(mask)) {
    for (const auto& type : ClassEntries(context, mask)) {
      const Syntax::QualifiedName name = type->QualifiedName();
      // An interface is accepted without ArrayAccess, because the class that implements it may
      // provide it.
      if (graph.IsAssignableFrom(SpecialNames::ArrayAccess(), name) || graph.IsAssignableFrom(SpecialNames::SimpleXMLElement(), name) ||
          graph.GetNode(name)->IsInterface())
        return true;
    }
  }
  return context.IsTypeArgument(mask);
}

// Subtypes are not searched, even for an abstract class: a destructor that only a derived class
// declares does not count.
bool TypeHelpers::HasDestructor(TypeRefMask mask, TypeRefContext& context, ClassRefGraph& graph) {
  for (const auto& type : ClassEntries(context, mask))
    if (graph.GetNode(type->QualifiedName())->HasMethod(Syntax::Name::SpecialMethodNames::Destruct(), false, graph)) return true;
  return false;
}

// Looser than IsTraversable: any object passes, since foreach can walk the visible properties of
// an object, and no graph is needed.
bool TypeHelpers::IsForeachable(TypeRefMask mask, const TypeRefContext& context) {
  return (mask.IsVoid() && !mask.IsAnyType()) || context.IsArray(mask) || context.IsObject(mask) || context.IsTypeArgument(mask) ||
         context.IsMixed(mask);
}

// An object has to derive from Traversable here; mixed and void pass because nothing is known
// against them.
bool TypeHelpers::IsTraversable(TypeRefMask mask, TypeRefContext& context, ClassRefGraph& graph) {
  if (mask.IsAnyType() || mask.IsVoid()) return true;
  if (context.IsArray(mask)) return true;
  return context.IsObject(mask) && AnyDerivesFrom(context, mask, graph, SpecialNames::Traversable());
}

// The two-argument IsString stores the string part of the mask, which must then equal the whole
// apart from the flags. The mask string|int fails, while string with the hint flag passes.
bool TypeHelpers::IsStringOnly(TypeRefMask mask, const TypeRefContext& context) {
  TypeRefMask strings;
  if (!context.IsString(mask, strings)) return false;
  return (strings.Mask() & TypeRefMask::TypeSlotsMask) == (mask.Mask() & TypeRefMask::TypeSlotsMask);
}

bool TypeHelpers::IsStringOrMixed(const Analysis::LocalsState* state, std::u16string_view variable, const TypeRefContext& context) {
  // The state answers mixed for a name it does not know, which must not count.
  if (!state || state->Common().IndexOf(variable) < 0) return false;
  const TypeRefMask mask = state->GetVarType(variable);
  return mask.IsAnyType() || context.IsString(mask);
}

bool TypeHelpers::IsThisType(const TypeRefContext& context, const IRoutine* routine, TypeRefMask mask) {
  // Mixed must be refused before the loop, and so must a routine without $this, for which the
  // declaring class says nothing.
  if (mask.IsAnyType() || mask.IsVoid() || !routine || !RoutineHelpers::HasThisVariable(*routine)) return false;
  const Syntax::Ast::TypeDecl* declaration = routine->TypeCtx();
  if (!declaration) return false;
  // Only the declaring class itself matches; a class derived from it does not.
  const Syntax::QualifiedName name = declaration->QualifiedName();
  for (const auto& type : ClassEntries(context, mask))
    if (type->QualifiedName().Equals(name)) return true;
  return false;
}

// ---------------------------------------------------------------- names

bool TypeHelpers::IsValidClassName(std::u16string_view text) {
  if (text.empty()) return false;
  const int8_t kind = u_charType(text.front());
  // The test uses Unicode categories, so digits and number letters of other scripts are refused at
  // the start too.
  if (kind == U_DECIMAL_DIGIT_NUMBER || kind == U_LETTER_NUMBER || kind == U_OTHER_NUMBER) return false;
  // The backslash is not in the list, so App\User passes, while "a.b" and "two words" do not.
  static constexpr std::u16string_view invalid = u" \t\r\n,./-<>(){}[]";
  return text.find_first_of(invalid) == std::u16string_view::npos;
}

bool TypeHelpers::IsThrowableTypeOrUnknown(const Syntax::QualifiedName& className, ClassRefGraph& graph) {
  // A class without a declaration in the graph gets the benefit of the doubt.
  if (!graph.GetNode(className)->TableType()) return true;
  // Exception is tested separately for class tables in which it is not linked to Throwable.
  return graph.IsAssignableFrom(SpecialNames::Throwable(), className) || graph.IsAssignableFrom(SpecialNames::Exception(), className);
}

// Merges the signatures of the Generator entries in the mask: two entries with keys int and string
// give the key int|string. Without such an entry the outputs are 0 and the answer is false, so
// callers can tell this from a signature of void types.
bool TypeHelpers::ResolveGeneratorSignature(TypeRefContext& context, TypeRefMask mask, TypeRefMask& key, TypeRefMask& value,
                                            TypeRefMask& send, TypeRefMask& result) {
  key = value = send = result = 0;
  bool found = false;
  for (const auto& type : ClassEntries(context, mask)) {
    if (!type->QualifiedName().Equals(SpecialNames::Generator())) continue;
    TypeRefMask k, v, s, r;
    const auto arguments = type->TypeArguments();
    ResolveGeneratorSignature(context, arguments, k, v, s, r);
    key |= k;
    value |= v;
    send |= s;
    result |= r;
    found = true;
  }
  return found;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
