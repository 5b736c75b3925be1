/*
 * Decides when two type references are equal, carries them from one type context to another, and
 * hands out the shared instances of the primitive and special string types. Transfer asks the
 * target context, through AddToContext, for a new mask wherever a reference holds a nested one,
 * and returns the same pointer where nothing needs translating. Equals compares raw masks, so the
 * answer is meaningful only for two references held by the same context. Shapes are sorted by key
 * on construction, and the comparisons rely on that by walking both lists by index. Template
 * parameters go through Create, which has their constraint text parsed into a mask and then bound
 * with WithOfType.
 */
#include "analysis/types/TypeRefs.h"

#include <algorithm>
#include <typeinfo>

#include "analysis/types/TypeRefContext.h"
#include "analysis/types/MixedAwareUnion.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

namespace {

// Gives object{b, a} and object{a, b} the same item order, so index-by-index comparison finds them
// equal. The sort is stable, so items with a duplicate key keep the order they were given in.
void SortByKey(std::vector<TypeRefArrayItem>& items) {
  const auto byKey = [](const TypeRefArrayItem& a, const TypeRefArrayItem& b) { return a.Key < b.Key; };
  // Most come sorted already (the context sorts a shape's items before it
  // looks for the shape); the sort would still take a buffer.
  if (!std::is_sorted(items.begin(), items.end(), byKey)) std::stable_sort(items.begin(), items.end(), byKey);
}

// Tests the dynamic type, so a derived or base class does not match: a GenericClassTypeRef asked
// about a plain ClassTypeRef of the same name gets null here and answers false.
template <class T>
const T* Exactly(const ITypeRef& other) {
  return typeid(other) == typeid(T) ? FastCast<const T>(&other) : nullptr;
}

// These two masks mean the same in any context, so the Transfer methods pass them on without
// asking the target.
bool IsVoidOrMixed(TypeRefMask mask) { return mask.IsVoid() || mask.IsAnyType(); }

}  // namespace

// Null stands for an array without a shape. Two nulls are equal, but null and an empty list are
// not. Items are paired by index, so both lists must already be sorted by key.
bool ArrayItemsEqual(const std::vector<TypeRefArrayItem>* a, const std::vector<TypeRefArrayItem>* b) {
  if (a == b) return true;
  if (!a || !b || a->size() != b->size()) return false;
  // The masks first, then the keys as views, which test the lengths before the characters.
  for (size_t i = 0; i < a->size(); ++i)
    if ((*a)[i].Mask != (*b)[i].Mask || std::u16string_view((*a)[i].Key) != std::u16string_view((*b)[i].Key)) return false;
  return true;
}

// ---- ClassTypeRef ----

bool ClassTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = FastCast<const ClassTypeRef>(&other);
  return o && name_.Equals(o->name_);
}

bool GenericClassTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = Exactly<GenericClassTypeRef>(other);
  if (!o || !QualifiedName().Equals(o->QualifiedName())) return false;
  // The four-iterator form also compares the lengths, so Foo<int> and Foo<int, string> differ
  // instead of the second list being cut short. The order of the arguments counts.
  return std::equal(typeArguments_.begin(), typeArguments_.end(), o->typeArguments_.begin(), o->typeArguments_.end());
}

TypeRefPtr GenericClassTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                         int32_t depth) const {
  // Within one context the masks are already right, so the shared reference can be reused as it
  // is.
  if (&source == &target) return self;
  std::vector<TypeRefMask> arguments;
  arguments.reserve(typeArguments_.size());
  for (TypeRefMask argument : typeArguments_) arguments.push_back(target.AddToContext(source, argument, depth + 1));
  return std::make_shared<const GenericClassTypeRef>(QualifiedName(), std::move(arguments));
}

// ---- StructuredObjectTypeRef ----

StructuredObjectTypeRef::StructuredObjectTypeRef(std::vector<TypeRefArrayItem> properties)
    : ClassTypeRef(Syntax::QualifiedName::ObjectName()), properties_(std::move(properties)) {
  SortByKey(properties_);
}

bool StructuredObjectTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = Exactly<StructuredObjectTypeRef>(other);
  if (!o || o->properties_.size() != properties_.size()) return false;
  // The size check above keeps this index inside both lists; the pairing works because both
  // constructors sort.
  for (size_t i = 0; i < properties_.size(); ++i)
    if (properties_[i].Key != o->properties_[i].Key) return false;
  return true;
}

TypeRefPtr StructuredObjectTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                             int32_t depth) const {
  if (&source == &target || properties_.empty()) return self;
  // Works on a copy because other holders may share this reference.
  std::vector<TypeRefArrayItem> copied = properties_;
  bool changed = false;
  for (auto& item : copied) {
    TypeRefMask mask = target.AddToContext(source, item.Mask, depth + 1);
    // The comparison has to come before the assignment below, which overwrites the old mask. If
    // the target happens to give each property the mask it had, the original reference is kept and
    // no new shape is allocated.
    changed |= mask != item.Mask;
    item.Mask = mask;
  }
  if (!changed) return self;
  return std::make_shared<const StructuredObjectTypeRef>(std::move(copied));
}

// ---- arrays ----

bool ArrayTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = FastCast<const ArrayTypeRef>(&other);
  // ArrayItems is virtual, so this one method serves both array classes: a plain array answers
  // null and a keyed one its list. An array with keys therefore never equals a plain array, even
  // when the element masks agree.
  return o && o->elementType_ == elementType_ && ArrayItemsEqual(ArrayItems(), o->ArrayItems());
}

TypeRefPtr ArrayTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                  int32_t depth) const {
  // Covers the empty array too, whose element mask is 0.
  if (&source == &target || IsVoidOrMixed(elementType_)) return self;
  TypeRefMask element = target.AddToContext(source, elementType_, depth + 1);
  // An element type that widens to mixed in the target says no more than the plain array type,
  // whose ElementType is also AnyType, so the shared primitive replaces a new object.
  if (element.IsAnyType()) return PrimitiveTypeRef::Array();
  return std::make_shared<const ArrayTypeRef>(element);
}

ArrayTypeRefWithKeys::ArrayTypeRefWithKeys(TypeRefMask elementType, std::vector<TypeRefArrayItem> items)
    : ArrayTypeRef(elementType), items_(std::move(items)) {
  SortByKey(items_);
}

TypeRefPtr ArrayTypeRefWithKeys::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                          int32_t depth) const {
  if (&source == &target) return self;
  // Also true for a shape without items, which therefore comes back unchanged.
  if (std::all_of(items_.begin(), items_.end(), [](const TypeRefArrayItem& i) { return IsVoidOrMixed(i.Mask); })) return self;
  std::vector<TypeRefArrayItem> copied = items_;
  // The element mask is rebuilt from the translated items instead of being translated itself. It
  // starts at 0 and takes in one item at a time, so for array{id: int, name: string} it ends as
  // the merge of the target's int and string masks.
  TypeRefMask element = 0;
  for (auto& item : copied) {
    item.Mask = target.AddToContext(source, item.Mask, depth + 1);
    // Must follow the line above: the merge works in the target context, where the item's old mask
    // could denote other types.
    element = Detail::MergeMixedAware(target, element, item.Mask);
  }
  return std::make_shared<const ArrayTypeRefWithKeys>(element, std::move(copied));
}

// ---- primitives ----

namespace {

const Syntax::QualifiedName& PrimitiveName(TypeRefTypeCode code) {
  using Q = Syntax::QualifiedName;
  switch (code) {
    case TypeRefTypeCode::Null: return Q::NullName();
    case TypeRefTypeCode::Boolean: return Q::BoolName();
    case TypeRefTypeCode::Integer: return Q::IntName();
    case TypeRefTypeCode::Double: return Q::FloatName();
    case TypeRefTypeCode::String: return Q::StringName();
    case TypeRefTypeCode::Array: return Q::ArrayName();
    case TypeRefTypeCode::Object: return Q::ObjectName();
    case TypeRefTypeCode::Resource: return Q::ResourceName();
    case TypeRefTypeCode::Callable: return Q::CallableName();
    case TypeRefTypeCode::Mixed: return Q::MixedName();
    case TypeRefTypeCode::Never: return Q::NeverName();
    default:
      // Reached for None, for example, which has no primitive name. The constructor calls this
      // function, so such a reference is never built.
      throw Platform::ArgumentException("No primitive type has the code " + std::to_string(static_cast<int32_t>(code)) + ".",
                                        "code");
  }
}

// Each code instantiates its own function and so its own static, created on first use; the
// language makes that initialization safe between threads.
template <TypeRefTypeCode Code>
const TypeRefPtr& SharedPrimitive() {
  static const Platform::NoDestructor<TypeRefPtr> instance{std::make_shared<const PrimitiveTypeRef>(Code)};
  return instance.Get();
}

}  // namespace

PrimitiveTypeRef::PrimitiveTypeRef(TypeRefTypeCode code) : code_(code), name_(PrimitiveName(code)) {}

bool PrimitiveTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = FastCast<const PrimitiveTypeRef>(&other);
  return o && o->code_ == code_;
}

const TypeRefPtr& PrimitiveTypeRef::Null() { return SharedPrimitive<TypeRefTypeCode::Null>(); }
const TypeRefPtr& PrimitiveTypeRef::Boolean() { return SharedPrimitive<TypeRefTypeCode::Boolean>(); }
const TypeRefPtr& PrimitiveTypeRef::Integer() { return SharedPrimitive<TypeRefTypeCode::Integer>(); }
const TypeRefPtr& PrimitiveTypeRef::Double() { return SharedPrimitive<TypeRefTypeCode::Double>(); }
const TypeRefPtr& PrimitiveTypeRef::String() { return SharedPrimitive<TypeRefTypeCode::String>(); }
const TypeRefPtr& PrimitiveTypeRef::Array() { return SharedPrimitive<TypeRefTypeCode::Array>(); }
const TypeRefPtr& PrimitiveTypeRef::Object() { return SharedPrimitive<TypeRefTypeCode::Object>(); }
const TypeRefPtr& PrimitiveTypeRef::Resource() { return SharedPrimitive<TypeRefTypeCode::Resource>(); }
const TypeRefPtr& PrimitiveTypeRef::Callable() { return SharedPrimitive<TypeRefTypeCode::Callable>(); }
const TypeRefPtr& PrimitiveTypeRef::Mixed() { return SharedPrimitive<TypeRefTypeCode::Mixed>(); }

const TypeRefPtr& EmptyStringTypeRef::Instance() {
  static const Platform::NoDestructor<TypeRefPtr> instance{std::make_shared<const EmptyStringTypeRef>()};
  return instance.Get();
}

// The type carries no state, so any two instances are equal.
bool EmptyStringTypeRef::Equals(const ITypeRef& other) const { return FastCast<const EmptyStringTypeRef>(&other) != nullptr; }

// ---- string kinds ----

bool StringTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  // The hash covers only the constraint, so class-string<Foo> and interface-string<Foo> share a
  // hash code; this check on the kind is what keeps them apart.
  if (typeid(other) != typeid(*this)) return false;
  auto* o = FastCast<const StringTypeRef>(&other);
  return o && o->ofType_ == ofType_;
}

TypeRefPtr StringTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                   int32_t depth) const {
  if (IsVoidOrMixed(ofType_) || &source == &target) return self;
  // Create is virtual, so the result keeps its concrete kind: an enum-string stays an enum-string
  // with the translated constraint.
  return Create(target.AddToContext(source, ofType_, depth + 1));
}

// NumericStringTypeRef is left out because its constructor takes no constraint; its Create is
// written by hand below.
#define QUILLON_STRING_KIND_CREATE(Class) \
  TypeRefPtr Class::Create(TypeRefMask ofType) const { return std::make_shared<const Class>(ofType); }
QUILLON_STRING_KIND_CREATE(ClassStringTypeRef)
QUILLON_STRING_KIND_CREATE(InterfaceStringTypeRef)
QUILLON_STRING_KIND_CREATE(TraitStringTypeRef)
QUILLON_STRING_KIND_CREATE(EnumStringTypeRef)
QUILLON_STRING_KIND_CREATE(CallableStringTypeRef)
#undef QUILLON_STRING_KIND_CREATE

const TypeRefPtr& NumericStringTypeRef::Instance() {
  static const Platform::NoDestructor<TypeRefPtr> instance{std::make_shared<const NumericStringTypeRef>()};
  return instance.Get();
}

TypeRefPtr NumericStringTypeRef::Create(TypeRefMask) const { return std::make_shared<const NumericStringTypeRef>(); }

// ---- template arguments ----

TypeRefPtr TemplateArgumentTypeRef::Create(TypeRefContext& context, const PHP::Nodes::TypeRef::TypeAliasRef* alias,
                                           const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
  // The alias must not be null. The parameter starts without a constraint, and stays so when the
  // alias is not of the typed kind tested next.
  auto unbound = std::make_shared<const TemplateArgumentTypeRef>(alias->Name());
  auto* typed = FastCast<const PHP::Nodes::TypeRef::TypeAliasRef::TypeRef>(alias);
  if (!typed) return unbound;
  const TypeRefMask ofType = unbound->BindOfType(context, &typed->TypeText(), typed->NamingContext(), typed->Owner(), callSite);
  // Returns the unbound instance itself when the constraint resolved to AnyType.
  return unbound->WithOfType(unbound, ofType);
}

TypeRefMask TemplateArgumentTypeRef::BindOfType(TypeRefContext& context, const std::u16string* text,
                                                const Syntax::NamingContext* naming, const PHP::Nodes::TypeRef::ITypeContext* owner,
                                                const PHP::Nodes::TypeRef::ICallSiteContext* callSite) const {
  // A parameter constrained by its own name, as in "T of T", counts as unconstrained, and the text
  // never reaches the parser.
  if (!text || text->empty() || *text == name_.Value()) return TypeRefMask::AnyType();
  // Gives the parser an owner to work with when the declaration supplies none.
  if (!owner) owner = &TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  return Helpers::TypeRefMaskParser::GetTypeMask(context, *text, naming, owner, callSite);
}

TypeRefPtr TemplateArgumentTypeRef::WithOfType(const TypeRefPtr& self, TypeRefMask ofType) const {
  if (ofType == ofType_) return self;
  return std::make_shared<const TemplateArgumentTypeRef>(name_, ofType);
}

TypeRefPtr TemplateArgumentTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                             int32_t depth) const {
  // There is no shortcut for equal contexts here; WithOfType still returns self when the mask
  // comes back unchanged.
  return WithOfType(self, target.AddToContext(source, ofType_, depth + 1));
}

bool TemplateArgumentTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = FastCast<const TemplateArgumentTypeRef>(&other);
  // The hash uses the name alone, so two parameters T with different constraints collide there and
  // are told apart by the mask.
  return o && o->name_.Equals(name_) && o->ofType_ == ofType_;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
