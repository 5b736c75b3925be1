#pragma once
// A routine's table of types: at most 62 entries, each one bit of a TypeRefMask
// made in this context. Beside the table it keeps one mask per category of entry
// and the slot of each special primitive, so that the questions the analysis asks
// all the time (a number? may it be null?) are one AND on the mask.
//
// The table takes no lock. Appends come from one thread at a time (its users
// serialise them); an append stores the entry and then raises the count with
// release order, and readers load the count with acquire order, so a reader
// never meets a slot that is not yet filled. The first 16 slots live in the
// context itself, the rest in one block made by the append that first needs
// it, before it raises the count past 16; neither ever moves, so no reader can
// hold a freed array. Most tables (a routine's, a doc comment's) stay within
// the inline slots, and a context is a quarter of the size it would be with
// room for all 62 entries inline.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/types/TypeRefs.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeContexts.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class MultipleTypeRef;
class IndirectTypeRef;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::TypeRef {

class TypeRefContext final : public PHP::Nodes::TypeRef::ITypeRefContext {
 public:
  static constexpr int32_t MaxTypes = 62;
  // The slots kept in the context itself; the others are in the overflow block.
  static constexpr int32_t InlineTypes = 16;
  static constexpr uint8_t NoIndex = 255;

  TypeRefContext() = default;
  ~TypeRefContext() override;
  TypeRefContext(const TypeRefContext&) = delete;
  TypeRefContext& operator=(const TypeRefContext&) = delete;

  // The bit of a slot; -1 (mixed) for every index outside 0-61, the not-found one included.
  static constexpr TypeRefMask MaskOfIndex(int32_t index) {
    return index >= 0 && index < MaxTypes ? TypeRefMask(uint64_t(1) << index) : TypeRefMask::AnyType();
  }

  // ---- the table ----
  int32_t Count() const { return count_.load(std::memory_order_acquire); }
  // The entry of a slot below Count.
  const TypeRefPtr& Entry(int32_t index) const {
    return index < InlineTypes ? InlineSlots()[index] : overflow_->Entries[static_cast<size_t>(index - InlineTypes)];
  }
  // The index of an equal entry, else of a new one; -1 when the table is full.
  int32_t AddToContext(const TypeRefPtr& type);
  // Appends without the equality or size test; callers test the size.
  int32_t AddToContextNoCheck(const TypeRefPtr& type);
  // The bit of AddToContext, or -1.
  TypeRefMask AddToContextMask(const TypeRefPtr& type) { return MaskOfIndex(AddToContext(type)); }
  // The same types in this context: -1 beyond depth 5 or when an entry does not fit.
  TypeRefMask AddToContext(const TypeRefContext& source, TypeRefMask mask, int32_t depth);
  // The first entry (from slot 0) that the given reference equals; -1 when none.
  int32_t GetTypeIndex(const ITypeRef& type) const;

  // ---- enumeration ----
  class TypeRefEnumerator {
   public:
    TypeRefEnumerator(const TypeRefContext* context, uint64_t bits) : context_(context), bits_(bits) {}
    // Both are asked in the inner loops of the analysis: inline.
    bool MoveNext() {
      if (bits_ == 0) return false;
      const int skip = __builtin_ctzll(bits_);
      index_ += skip + 1;
      bits_ = skip >= 63 ? 0 : bits_ >> (skip + 1);
      return true;
    }
    // An index at or beyond the table is an argument-out-of-range error naming "index".
    const TypeRefPtr& Current() const {
      if (!context_ || index_ < 0 || index_ >= context_->Count()) ThrowIndexOutOfRange();
      return context_->Entry(index_);
    }
    int32_t CurrentIndex() const { return index_; }

   private:
    [[noreturn]] static void ThrowIndexOutOfRange();
    const TypeRefContext* context_;
    uint64_t bits_;
    int32_t index_ = -1;
  };

  class TypeRefEnumerable {
   public:
    TypeRefEnumerable() = default;
    TypeRefEnumerable(const TypeRefContext* context, uint64_t bits) : context_(context), bits_(bits) {}
    TypeRefEnumerator GetEnumerator() const { return TypeRefEnumerator(context_, bits_); }
    uint64_t Bits() const { return bits_; }
    bool Empty() const { return bits_ == 0; }
    template <class F>
    bool Any(F&& predicate) const {
      for (auto e = GetEnumerator(); e.MoveNext();)
        if (predicate(*e.Current())) return true;
      return false;
    }
    // Some entry is a class type of that name.
    bool Any(const Syntax::QualifiedName& name) const;
    template <class F>
    auto Select(F&& selector) const {
      std::vector<decltype(selector(std::declval<const TypeRefPtr&>()))> result;
      result.reserve(static_cast<size_t>(__builtin_popcountll(bits_)));
      for (auto e = GetEnumerator(); e.MoveNext();) result.push_back(selector(e.Current()));
      return result;
    }

    // Range-for support.
    struct Sentinel {};
    class Iterator {
     public:
      explicit Iterator(TypeRefEnumerator e) : e_(e) { more_ = e_.MoveNext(); }
      const TypeRefPtr& operator*() const { return e_.Current(); }
      int32_t Index() const { return e_.CurrentIndex(); }
      Iterator& operator++() {
        more_ = e_.MoveNext();
        return *this;
      }
      bool operator!=(Sentinel) const { return more_; }
      bool operator==(Sentinel) const { return !more_; }

     private:
      TypeRefEnumerator e_;
      bool more_;
    };
    Iterator begin() const { return Iterator(GetEnumerator()); }
    Sentinel end() const { return {}; }

   private:
    const TypeRefContext* context_ = nullptr;
    uint64_t bits_ = 0;
  };

  // The entries of mask AND filter among the existing slots; empty for void or mixed.
  TypeRefEnumerable GetTypes(TypeRefMask mask, TypeRefMask filter = TypeRefMask::AnyType()) const;
  TypeRefEnumerable Types() const { return TypeRefEnumerable(this, ExistingBits()); }

  // ---- category masks ----
  TypeRefMask IsObjectMask() const { return Load(isObjectMask_); }
  TypeRefMask IsArrayMask() const { return Load(isArrayMask_); }
  TypeRefMask IsIntMask() const { return Load(isIntMask_); }
  TypeRefMask IsDoubleMask() const { return Load(isDoubleMask_); }
  TypeRefMask IsPrimitiveMask() const { return Load(isPrimitiveMask_); }
  TypeRefMask IsLambdaMask() const { return Load(isLambdaMask_); }
  TypeRefMask IsTypeArgumentMask() const { return Load(isTypeArgumentMask_); }
  TypeRefMask IsStringMask() const { return Load(isStringMask_); }
  TypeRefMask IsResourceMask() const { return IndexMask(resourceIndex_); }
  TypeRefMask IsNullMask() const { return IndexMask(nullIndex_); }
  TypeRefMask SimpleStringMask() const { return IndexMask(simpleStringIndex_); }
  TypeRefMask IsBoolMask() const { return IndexMask(boolIndex_); }
  TypeRefMask IsMixedMask() const { return IndexMask(mixedIndex_); }
  TypeRefMask IsNullableMask() const {
    return IsObjectMask() | IsArrayMask() | IsStringMask() | IsLambdaMask() | IsNullMask() | IsResourceMask();
  }
  TypeRefMask IsArrayKeyMask() const { return IsStringMask() | IsBoolMask() | IsIntMask() | IsDoubleMask() | IsResourceMask(); }

  // ---- first-use masks (-1 on a full table) ----
  TypeRefMask GetPrimitiveTypeRefMaskNoCheck(const TypeRefPtr& instance);
  // The five below are asked at nearly every literal and operator: a slot the
  // table has already is answered inline, the first use appends it.
  TypeRefMask GetStringTypeMask() {
    const TypeRefMask existing = IndexMask(simpleStringIndex_);
    return existing.Mask() != 0 ? existing : AddString();
  }
  TypeRefMask GetIntTypeMask() {
    const TypeRefMask existing = IsIntMask();
    return existing.Mask() != 0 ? existing : AddInt();
  }
  TypeRefMask GetBooleanTypeMask() {
    const TypeRefMask existing = IndexMask(boolIndex_);
    return existing.Mask() != 0 ? existing : AddBoolean();
  }
  TypeRefMask GetDoubleTypeMask() {
    const TypeRefMask existing = IsDoubleMask();
    return existing.Mask() != 0 ? existing : AddDouble();
  }
  TypeRefMask GetNullTypeMask() {
    const TypeRefMask existing = IndexMask(nullIndex_);
    return existing.Mask() != 0 ? existing : AddNull();
  }
  TypeRefMask GetNumberTypeMask() { return GetIntTypeMask() | GetDoubleTypeMask(); }
  // The bit of a shared instance by the rule "equal entry, else append" (-1 when full).
  TypeRefMask GetArrayTypeMask() { return AddToContextMask(PrimitiveTypeRef::Array()); }
  TypeRefMask GetObjectTypeMask() { return AddToContextMask(PrimitiveTypeRef::Object()); }
  TypeRefMask GetCallableTypeMask() { return AddToContextMask(PrimitiveTypeRef::Callable()); }
  TypeRefMask GetResourceTypeMask() { return AddToContextMask(PrimitiveTypeRef::Resource()); }
  // The mixed entry is only ever added through the equality look-up, so the
  // slot kept for it is the one that look-up would find.
  TypeRefMask GetMixedTypeMask() {
    const TypeRefMask existing = IndexMask(mixedIndex_);
    return existing.Mask() != 0 ? existing : AddToContextMask(PrimitiveTypeRef::Mixed());
  }

  TypeRefMask GetArraysFromMask(TypeRefMask mask) const { return mask.IsAnyType() ? TypeRefMask(0) : mask & IsArrayMask(); }
  TypeRefMask GetObjectsFromMask(TypeRefMask mask) const { return mask.IsAnyType() ? TypeRefMask(0) : mask & IsObjectMask(); }
  TypeRefMask GetPrimitivesFromMask(TypeRefMask mask) const {
    return mask.IsAnyType() ? TypeRefMask(0) : mask & IsPrimitiveMask();
  }
  TypeRefMask WithoutNull(TypeRefMask mask) const {
    return mask.IsAnyType() ? mask : TypeRefMask(mask.Mask() & ~IsNullMask().Mask());
  }

  // ---- predicates ----
  bool IsNumber(TypeRefMask mask) const { return (mask & (IsIntMask() | IsDoubleMask())).Mask() != 0; }
  bool IsNumber(TypeRefMask mask, TypeRefMask& part) const {
    part = mask & (IsIntMask() | IsDoubleMask());
    return part.Mask() != 0 && !mask.IsAnyType();
  }
  bool IsString(TypeRefMask mask) const { return (mask & IsStringMask()).Mask() != 0; }
  bool IsString(TypeRefMask mask, TypeRefMask& part) const {
    part = mask & IsStringMask();
    return part.Mask() != 0 && !part.IsAnyType();
  }
  bool IsNumericString(TypeRefMask mask) const;
  bool IsBoolean(TypeRefMask mask) const { return (mask & IsBoolMask()).Mask() != 0; }
  bool IsInteger(TypeRefMask mask) const { return (mask & IsIntMask()).Mask() != 0 && !mask.IsAnyType(); }
  bool IsDouble(TypeRefMask mask) const { return (mask & IsDoubleMask()).Mask() != 0 && !mask.IsAnyType(); }
  bool IsNumberOrBool(TypeRefMask mask) const { return (mask & (IsIntMask() | IsDoubleMask() | IsBoolMask())).Mask() != 0; }
  bool IsObject(TypeRefMask mask) const { return (mask & IsObjectMask()).Mask() != 0; }
  bool IsObject(TypeRefMask mask, TypeRefMask& part) const {
    part = GetObjectsFromMask(mask);
    return part.Mask() != 0;
  }
  bool IsArray(TypeRefMask mask) const { return (mask & IsArrayMask()).Mask() != 0; }
  bool IsArray(TypeRefMask mask, TypeRefMask& part) const {
    part = GetArraysFromMask(mask);
    return part.Mask() != 0;
  }
  bool IsLambda(TypeRefMask mask) const { return (mask & IsLambdaMask()).Mask() != 0; }
  bool IsLambda(TypeRefMask mask, TypeRefMask& part) const {
    part = mask.IsAnyType() ? TypeRefMask(0) : mask & IsLambdaMask();
    return part.Mask() != 0;
  }
  bool IsTypeArgument(TypeRefMask mask) const {
    TypeRefMask part;
    return IsTypeArgument(mask, part);
  }
  bool IsTypeArgument(TypeRefMask mask, TypeRefMask& part) const {
    part = mask.IsAnyType() ? TypeRefMask(0) : mask & IsTypeArgumentMask();
    return part.Mask() != 0;
  }
  bool IsResource(TypeRefMask mask) const { return (mask & IsResourceMask()).Mask() != 0; }
  bool IsPrimitiveType(TypeRefMask mask) const { return (mask & IsPrimitiveMask()).Mask() != 0; }
  bool IsNull(TypeRefMask mask) const { return (mask & IsNullMask()).Mask() != 0 && !mask.IsAnyType(); }
  bool IsMixed(TypeRefMask mask) const { return mask.IsAnyType() || (mask & IsMixedMask()).Mask() != 0; }
  bool IsNullable(TypeRefMask mask) const { return (mask & IsNullableMask()).Mask() != 0; }
  bool IsArrayKey(TypeRefMask mask) const { return (mask & IsArrayKeyMask()).Mask() != 0; }
  bool IsAnObject(TypeRefMask mask) const { return (mask & IsObjectMask() & IsPrimitiveMask()).Mask() != 0; }

  // ---- arrays ----
  // A PHPDoc array with type arguments: two arguments give the second as element,
  // any other count the union of all.
  TypeRefMask GetArrayTypeMask(std::span<const TypeRefMask> typeArguments);
  TypeRefMask GetArrayTypeMask(TypeRefMask elementType);
  // An array shape; entries without a key only widen the element type.
  TypeRefMask GetArrayTypeMask(std::span<const TypeRefArrayItem> items);
  // mode 0: union; 1: mixed-aware union; 2: union without mixed elements.
  TypeRefMask GetElementType(TypeRefMask mask, uint8_t mode, const std::u16string* key) const;

  // ---- template arguments ----
  // Most masks hold no template argument: those are answered inline.
  TypeRefMask TypeArgumentsConstraints(TypeRefMask mask, bool skipMixed) const {
    if (mask.IsAnyType() || (mask & IsTypeArgumentMask()).Mask() == 0) return 0;
    return ConstraintsOfTypeArguments(mask, skipMixed);
  }
  TypeRefMask ReplaceTypeArgumentsConstraints(TypeRefMask mask, bool skipMixed) const;

  // ---- class types ----
  // The bit of the plain class of that name: the first class entry of the name, else a
  // new one (-1 when the table is full). The same as adding a new plain class, without
  // making one when the table has it.
  TypeRefMask GetClassTypeMask(const Syntax::QualifiedName& name);
  // Not yet added to the table.
  TypeRefPtr CreateClassTypeRef(const Syntax::QualifiedName& name, std::span<const TypeRefMask> typeArguments);
  // Iterator, IteratorAggregate and Traversable of one argument get the key int|string;
  // a Generator gets its four arguments; a namespaced Collection is an iterator when its
  // declaration (null when none is known) has two template parameters or none at all.
  static std::vector<TypeRefMask> CorrectTypeArguments(const Syntax::QualifiedName& name, TypeRefContext& context,
                                                      std::span<const TypeRefMask> typeArguments,
                                                      const PHP::Nodes::Tables::ITableWithTypeArguments* type);

  // ---- type hints ----
  // The mask of a syntax-tree hint; no hint is -1.
  TypeRefMask GetTypeMask(const Syntax::Ast::TypeRef* hint, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                          const PHP::Nodes::TypeRef::ICallSiteContext* callSite) override;
  TypeRefMask GetTypeMaskFromUnion(const Syntax::Ast::MultipleTypeRef* hint, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                   const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // new $x: the class a variable names.
  TypeRefMask GetTypeMaskFromIndirectType(const Syntax::Ast::IndirectTypeRef* hint, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                          bool useExpressionType);
  // self, parent or static; any other name is an argument error.
  TypeRefMask GetTypeMaskOfReservedClassName(const Syntax::Name& name, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                             const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                             std::span<const TypeRefMask> typeArguments);
  // By code: 0 parent, 1 self, 2 static.
  TypeRefMask GetTypeMaskOfReservedClassName(int32_t code, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                             const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                             std::span<const TypeRefMask> typeArguments);

  // ---- text ----
  struct ToStringProperties {
    const Syntax::NamingContext* Naming = nullptr;
    int32_t NullFormat = 0;
    int32_t NameFormat = 0;
    bool AnonymousAsObject = false;
    bool PlainArrays = false;
    bool Detailed = false;
    bool EmptyStringLiteral = false;

    ToStringProperties With(std::optional<bool> anonymousAsObject, std::optional<bool> plainArrays = std::nullopt,
                            std::optional<bool> detailed = std::nullopt, std::optional<bool> emptyStringLiteral = std::nullopt,
                            std::optional<int32_t> nullFormat = std::nullopt, const Syntax::NamingContext* naming = nullptr,
                            std::optional<int32_t> nameFormat = std::nullopt) const;
  };
  std::u16string ToString(TypeRefMask mask, const ToStringProperties& properties, int32_t depth) const;
  std::u16string ToString(TypeRefMask mask, bool anonymousAsObject = false, bool plainArrays = false, bool detailed = false,
                          int32_t nullFormat = 0, const Syntax::NamingContext* naming = nullptr, int32_t nameFormat = 0,
                          int32_t depth = 3) const;
  bool StructuredTypeToString(std::u16string_view prefix, TypeRefMask mask, std::vector<std::u16string>& output,
                              TypeRefMask& written, const ToStringProperties& properties, int32_t depth) const;

 private:
  static TypeRefMask Load(const std::atomic<uint64_t>& mask) { return mask.load(std::memory_order_relaxed); }
  static TypeRefMask IndexMask(const std::atomic<uint8_t>& index) {
    const uint8_t i = index.load(std::memory_order_relaxed);
    return i == NoIndex ? TypeRefMask(0) : MaskOfIndex(i);
  }
  uint64_t ExistingBits() const {
    const int32_t n = Count();
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
  }
  static void Or(std::atomic<uint64_t>& mask, uint64_t bit) { mask.fetch_or(bit, std::memory_order_relaxed); }
  void UpdateMasks(const ITypeRef& type, int32_t index, bool array);
  // TypeArgumentsConstraints of a mask with template arguments.
  TypeRefMask ConstraintsOfTypeArguments(TypeRefMask mask, bool skipMixed) const;
  // The slot's bit, else the bit of the shared instance, asked for only then.
  TypeRefMask FirstUse(const std::atomic<uint8_t>& index, const TypeRefPtr& (*instance)());
  // First uses of the primitives: append the shared instance.
  TypeRefMask AddString();
  TypeRefMask AddInt();
  TypeRefMask AddBoolean();
  TypeRefMask AddDouble();
  TypeRefMask AddNull();
  // The bit of an ArrayTypeRef of that element type by the rule "equal entry,
  // else append", making the reference only when it is appended.
  TypeRefMask ArrayOfMask(TypeRefMask element);

  std::atomic<uint64_t> isObjectMask_{0};
  std::atomic<uint64_t> isArrayMask_{0};
  std::atomic<uint64_t> isIntMask_{0};
  std::atomic<uint64_t> isDoubleMask_{0};
  std::atomic<uint64_t> isPrimitiveMask_{0};
  std::atomic<uint64_t> isLambdaMask_{0};
  std::atomic<uint64_t> isTypeArgumentMask_{0};
  std::atomic<uint64_t> isStringMask_{0};
  // The arrays that have a list of items (the shapes, array{...}).
  std::atomic<uint64_t> itemsArrayMask_{0};
  std::atomic<uint8_t> resourceIndex_{NoIndex};
  std::atomic<uint8_t> nullIndex_{NoIndex};
  std::atomic<uint8_t> simpleStringIndex_{NoIndex};
  std::atomic<uint8_t> boolIndex_{NoIndex};
  std::atomic<uint8_t> mixedIndex_{NoIndex};
  std::atomic<int32_t> count_{0};
  // The first entry from slot 0 whose hash is `hash` and that `match` accepts; -1 when none.
  template <class Match>
  int32_t FindByHash(int32_t hash, Match&& match) const;

  // Slots 16 to 61 with their hashes; an overflow block is only made for a
  // table that outgrows the inline slots, and its empty entries cost nothing
  // to end.
  struct Overflow {
    std::array<int32_t, MaxTypes - InlineTypes> Hashes;
    std::array<TypeRefPtr, MaxTypes - InlineTypes> Entries;
    std::array<uint64_t, MaxTypes - InlineTypes> Elements;
  };
  // The element type of an array entry, kept as it enters (entries never
  // change): the element type of a mask reads it instead of asking each
  // array through its pointer.
  uint64_t ElementOf(int32_t index) const {
    return index < InlineTypes ? inlineElements_[static_cast<size_t>(index)] : overflow_->Elements[static_cast<size_t>(index - InlineTypes)];
  }
  // The hash code of each entry: equal references have equal hashes, so most of the
  // scans of GetTypeIndex never call Equals.
  // Inline slots are constructed as they are appended and only those are destroyed.
  const TypeRefPtr* InlineSlots() const { return std::launder(reinterpret_cast<const TypeRefPtr*>(inlineEntries_)); }
  TypeRefPtr* InlineSlots() { return std::launder(reinterpret_cast<TypeRefPtr*>(inlineEntries_)); }
  std::array<int32_t, InlineTypes> inlineHashes_;
  std::array<uint64_t, InlineTypes> inlineElements_;
  alignas(TypeRefPtr) unsigned char inlineEntries_[InlineTypes * sizeof(TypeRefPtr)];
  // Set by the append of slot 16, before the count says the slot is there.
  std::unique_ptr<Overflow> overflow_;
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
