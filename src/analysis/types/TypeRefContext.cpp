/*
 * Keeps the distinct type references of a context in one append-only table and represents a union
 * of them as a 64-bit mask, where bit i stands for entry i. Lookups search by hash, and a missing
 * type is appended and entered in masks kept per kind. Entries do not move, so a mask stays usable
 * while the table grows; a full table makes requests for a new type end in mixed. A mask from
 * another context has to pass through AddToContext first. The last part turns masks back into
 * text, recursing into nested types with a depth that limits the detail.
 */
#include "analysis/types/TypeRefContext.h"

#include <algorithm>
#include <array>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/MixedAwareUnion.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "platform/ForceInline.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

using Helpers::TypeHelpers;

namespace {

constexpr uint64_t kSlots = TypeRefMask::TypeSlotsMask;
constexpr uint64_t kHint = TypeRefMask::IsHintFlag;
constexpr uint64_t kSubclasses = TypeRefMask::IncludesSubclassesFlag;

// Neither of the two can be walked entry by entry, so callers settle them beforehand.
bool IsVoidOrMixed(TypeRefMask mask) { return mask.IsVoid() || mask.IsAnyType(); }

// Keys are compared as views: a view tests the lengths first, where the
// equality of two u16strings compares characters up to the shorter length.
bool SameKey(const std::u16string& a, const std::u16string& b) { return std::u16string_view(a) == std::u16string_view(b); }

// The mask of the first item of that key, 0 when none. A shape keeps its
// items sorted by key, so the equal keys are together and the first of them
// is where a binary search lands; a short list is scanned, which costs less
// than the ordered comparisons of the search.
TypeRefMask ItemOfKey(const std::vector<TypeRefArrayItem>& items, const std::u16string& key) {
  constexpr size_t kScanned = 8;
  const std::u16string_view wanted(key);
  if (items.size() <= kScanned) {
    for (const auto& item : items)
      if (std::u16string_view(item.Key) == wanted) return item.Mask;
    return 0;
  }
  const auto at = std::lower_bound(items.begin(), items.end(), wanted,
                                   [](const TypeRefArrayItem& item, std::u16string_view k) { return std::u16string_view(item.Key) < k; });
  return at != items.end() && std::u16string_view(at->Key) == wanted ? at->Mask : TypeRefMask(0);
}

}  // namespace

// ---- the table ----

TypeRefContext::~TypeRefContext() {
  // The inline slots are raw storage filled by construct_at, so exactly those below the count hold
  // an object to destroy. Overflow entries are destroyed by their owner.
  TypeRefPtr* slots = InlineSlots();
  const int32_t n = std::min(count_.load(std::memory_order_relaxed), InlineTypes);
  for (int32_t i = 0; i < n; ++i) std::destroy_at(slots + i);
}

namespace {

// The first of `count` slots, from the start, whose hash is `hash` and that
// `match` accepts (given the entry and its index in the table, the slots
// starting at index `first`); -1 when none. Hashes are compared four at a
// time; only slots below the count are read, so a reader never touches one
// being filled.
template <class Match>
QUILLON_FORCE_INLINE inline int32_t FindInSlots(const int32_t* hashes, const TypeRefPtr* entries, int32_t first, int32_t count,
                                                int32_t hash, Match& match) {
  // The index is shared by both loops: with 10 slots the vector loop takes 0 to 3 and 4 to 7, and
  // the plain loop finishes 8 and 9. Without SSE2 the plain loop does it all.
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi32(hash);
  // The bound keeps each load of four hashes within the counted slots.
  for (; i + 4 <= count; i += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hashes + i));
    // The comparison yields one bit per slot, and clearing the lowest set bit moves on to the next
    // candidate. A result of 1010 tries slot 1 and then slot 3, so the first match in table order
    // wins.
    for (auto equal = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)))); equal != 0;
         equal &= equal - 1) {
      const int32_t at = i + __builtin_ctz(equal);
      if (match(entries[at], first + at)) return at;
    }
  }
#endif
  for (; i < count; ++i)
    if (hashes[i] == hash && match(entries[i], first + i)) return i;
  return -1;
}

}  // namespace

template <class Match>
int32_t TypeRefContext::FindByHash(int32_t hash, Match&& match) const {
  // The count is read once and used for both halves, so entries added meanwhile are left out of
  // this search.
  const int32_t n = Count();
  const int32_t found = FindInSlots(inlineHashes_.data(), InlineSlots(), 0, std::min(n, InlineTypes), hash, match);
  // The overflow block exists only once the table has outgrown the inline slots, so the count must
  // be tested before it is dereferenced.
  if (found >= 0 || n <= InlineTypes) return found;
  const Overflow& overflow = *overflow_;
  const int32_t beyond = FindInSlots(overflow.Hashes.data(), overflow.Entries.data(), InlineTypes, n - InlineTypes, hash, match);
  // The second search counts from the start of the overflow block; adding InlineTypes gives the
  // index in the table.
  return beyond < 0 ? -1 : InlineTypes + beyond;
}

int32_t TypeRefContext::GetTypeIndex(const ITypeRef& type) const {
  // Every reference equals itself, and the shared instances (the primitives)
  // are most often found as themselves: no call for those.
  return FindByHash(type.GetHashCode(), [&](const TypeRefPtr& entry, int32_t) { return entry.get() == &type || type.Equals(*entry); });
}

// The type must not be in the table yet, or it would get two bits that compare as different types.
// The slot is chosen from the count before it is filled, so two threads adding at once would write
// the same one: additions must not overlap.
int32_t TypeRefContext::AddToContextNoCheck(const TypeRefPtr& type) {
  const int32_t n = count_.load(std::memory_order_relaxed);
  if (n >= MaxTypes) return -1;  // the callers test the size; a full table must still never be written past
  // Only an array's element and items are ever read back (see
  // GetElementType); both are kept before the count lets readers at the slot.
  const bool array = type->IsArray();
  const uint64_t element = array ? type->ElementType().Mask() : 0;
  // Marks an array that has items, so that searches for plain arrays can skip it and key lookups
  // can find it.
  if (array && type->ArrayItems() != nullptr) Or(itemsArrayMask_, MaskOfIndex(n).Mask());
  if (n < InlineTypes) {
    std::construct_at(InlineSlots() + n, type);
    inlineHashes_[static_cast<size_t>(n)] = type->GetHashCode();
    inlineElements_[static_cast<size_t>(n)] = element;
  } else {
    // The block is allocated with the first entry that no longer fits inline, just before it is
    // written.
    if (n == InlineTypes) overflow_ = std::make_unique<Overflow>();
    const auto at = static_cast<size_t>(n - InlineTypes);
    overflow_->Entries[at] = type;
    overflow_->Hashes[at] = type->GetHashCode();
    overflow_->Elements[at] = element;
  }
  // Publishes the slot. The entry, its hash and its element are written before this; raising the
  // count earlier would let a reader open an unfinished slot.
  count_.fetch_add(1, std::memory_order_acq_rel);
  // The masks set here follow the count, so a bit found in them belongs to a slot that may already
  // be read.
  UpdateMasks(*type, n, array);
  return n;
}

// Returns -1 when the type is absent and the table is full.
int32_t TypeRefContext::AddToContext(const TypeRefPtr& type) {
  const int32_t index = GetTypeIndex(*type);
  if (index < 0 && Count() < MaxTypes) return AddToContextNoCheck(type);
  return index;
}

void TypeRefContext::UpdateMasks(const ITypeRef& type, int32_t index, bool array) {
  const uint64_t bit = MaskOfIndex(index).Mask();
  if (type.IsObject()) Or(isObjectMask_, bit);
  if (array) Or(isArrayMask_, bit);
  if (type.IsLambda()) Or(isLambdaMask_, bit);
  if (type.IsTemplateArgument()) Or(isTypeArgumentMask_, bit);
  // The rest applies to primitives, for which the position is remembered so that later uses need
  // no search.
  if (!type.IsPrimitiveType()) return;
  Or(isPrimitiveMask_, bit);
  const auto slot = static_cast<uint8_t>(index);
  switch (type.TypeCode()) {
    case TypeRefTypeCode::Null: nullIndex_.store(slot, std::memory_order_relaxed); break;
    case TypeRefTypeCode::Boolean: boolIndex_.store(slot, std::memory_order_relaxed); break;
    // Integer and double store their bit outright because each has a single entry. Strings below
    // have several kinds and gather their bits instead.
    case TypeRefTypeCode::Integer: isIntMask_.store(bit, std::memory_order_relaxed); break;
    case TypeRefTypeCode::Double: isDoubleMask_.store(bit, std::memory_order_relaxed); break;
    case TypeRefTypeCode::String:
      Or(isStringMask_, bit);
      // The plain string is recognised by identity: every string kind has the code too.
      if (&type == PrimitiveTypeRef::String().get()) simpleStringIndex_.store(slot, std::memory_order_relaxed);
      break;
    case TypeRefTypeCode::Resource: resourceIndex_.store(slot, std::memory_order_relaxed); break;
    case TypeRefTypeCode::Mixed: mixedIndex_.store(slot, std::memory_order_relaxed); break;
    default: break;
  }
}

// Translates a mask between tables: each entry is transferred, then found or added here, and its
// new bit is collected. Bit 3 there may well become bit 7 here.
TypeRefMask TypeRefContext::AddToContext(const TypeRefContext& source, TypeRefMask mask, int32_t depth) {
  // Void and mixed mean the same in every context, and a mask of this very context needs no
  // translation.
  if (IsVoidOrMixed(mask) || &source == this) return mask;
  // Gives up on deeply nested types, which also ends a type that contains itself.
  if (depth > 5) return TypeRefMask::AnyType();
  uint64_t result = 0;
  for (auto e = source.GetTypes(mask).GetEnumerator(); e.MoveNext();) {
    const TypeRefPtr& entry = e.Current();
    TypeRefPtr copied = entry->Transfer(entry, source, *this, depth);
    // The search must come after the transfer, as that may itself add the nested types to this
    // table.
    int32_t index = GetTypeIndex(*copied);
    if (index < 0 && Count() < MaxTypes) index = AddToContextNoCheck(copied);
    result |= MaskOfIndex(index).Mask();
  }
  // A mixed result must equal AnyTypeValue exactly, so its flag bits are not cleared; otherwise
  // both flags are copied from the source mask.
  const bool mixed = result == TypeRefMask::AnyTypeValue;
  if (mask.IsHint())
    result |= kHint;
  else if (!mixed)
    result &= ~kHint;
  if (mask.IncludesSubclasses())
    result |= kSubclasses;
  else if (!mixed)
    result &= ~kSubclasses;
  return result;
}

// ---- enumeration ----

void TypeRefContext::TypeRefEnumerator::ThrowIndexOutOfRange() { throw Platform::ArgumentOutOfRangeException("index"); }

// The cast restricts the match to class entries, so a primitive whose name happens to be equal is
// not counted.
bool TypeRefContext::TypeRefEnumerable::Any(const Syntax::QualifiedName& name) const {
  return Any([&](const ITypeRef& t) { return FastCast<const ClassTypeRef>(&t) && t.QualifiedName().Equals(name); });
}

// Mixed gives an empty enumeration, not the whole table, so callers that care about mixed must
// test for it themselves.
TypeRefContext::TypeRefEnumerable TypeRefContext::GetTypes(TypeRefMask mask, TypeRefMask filter) const {
  if (IsVoidOrMixed(mask)) return TypeRefEnumerable();
  // Flags and bits beyond the current count are dropped: with 10 entries, a mask with bits 1 and
  // 40 enumerates entry 1 only.
  const uint64_t bits = mask.Mask() & filter.Mask() & kSlots & ExistingBits();
  if (bits == 0) return TypeRefEnumerable();
  return TypeRefEnumerable(this, bits);
}

// ---- first-use masks ----

TypeRefMask TypeRefContext::GetPrimitiveTypeRefMaskNoCheck(const TypeRefPtr& instance) {
  // The caller must have made sure that the instance has no entry yet. A full table gives mixed.
  if (Count() >= MaxTypes) return TypeRefMask::AnyType();
  return MaskOfIndex(AddToContextNoCheck(instance));
}

// The instance comes as a function so that it is fetched only on first use. A zero mask for the
// index means that the type has not been added so far.
TypeRefMask TypeRefContext::FirstUse(const std::atomic<uint8_t>& index, const TypeRefPtr& (*instance)()) {
  TypeRefMask existing = IndexMask(index);
  return existing.Mask() != 0 ? existing : GetPrimitiveTypeRefMaskNoCheck(instance());
}

TypeRefMask TypeRefContext::AddString() { return FirstUse(simpleStringIndex_, &PrimitiveTypeRef::String); }
TypeRefMask TypeRefContext::AddBoolean() { return FirstUse(boolIndex_, &PrimitiveTypeRef::Boolean); }
TypeRefMask TypeRefContext::AddNull() { return FirstUse(nullIndex_, &PrimitiveTypeRef::Null); }
// Unlike the three above, this and AddDouble do not look for an existing entry. They may be called
// only while the type is absent, since a second call would append a duplicate and overwrite the
// remembered bit.
TypeRefMask TypeRefContext::AddInt() { return GetPrimitiveTypeRefMaskNoCheck(PrimitiveTypeRef::Integer()); }
TypeRefMask TypeRefContext::AddDouble() { return GetPrimitiveTypeRefMaskNoCheck(PrimitiveTypeRef::Double()); }

bool TypeRefContext::IsNumericString(TypeRefMask mask) const {
  // The numeric string is recognised by its shared instance, which copies between contexts must
  // therefore keep.
  return GetTypes(mask, IsStringMask()).Any([](const ITypeRef& t) { return &t == NumericStringTypeRef::Instance().get(); });
}

// ---- arrays ----

TypeRefMask TypeRefContext::GetArrayTypeMask(std::span<const TypeRefMask> typeArguments) {
  if (typeArguments.empty()) return GetArrayTypeMask();
  TypeRefMask element = 0;
  // With two arguments the first is the key type, which is not kept: array<int, User> becomes an
  // array of User. Any other number of arguments is united into one element type.
  if (typeArguments.size() == 2) {
    element = typeArguments[1];
  } else {
    for (TypeRefMask argument : typeArguments) element |= argument;
  }
  // Arguments without any type give the plain array; passing 0 on would give the empty array
  // instead.
  if (element.Mask() == 0) return GetArrayTypeMask();
  return GetArrayTypeMask(element);
}

TypeRefMask TypeRefContext::ArrayOfMask(TypeRefMask element) {
  // The entries a new ArrayTypeRef(element) equals: plain arrays of the same
  // element type (one with keys has items, which the new one has not). The
  // element is never mixed here, so the primitive array, whose element is,
  // is never one of them.
  const uint64_t arrays = Load(isArrayMask_).Mask() & ~Load(itemsArrayMask_).Mask();
  // The temporary array serves only to compute the hash. Matches are decided from the stored masks
  // and elements, without opening the entries.
  const int32_t found = FindByHash(ArrayTypeRef(element).GetHashCode(), [&](const TypeRefPtr&, int32_t index) {
    return ((arrays >> index) & 1) != 0 && ElementOf(index) == element.Mask();
  });
  if (found >= 0) return MaskOfIndex(found);
  if (Count() >= MaxTypes) return TypeRefMask::AnyType();
  return MaskOfIndex(AddToContextNoCheck(std::make_shared<const ArrayTypeRef>(element)));
}

// Maps mixed to the plain array, void to the empty array and a single type to one entry. A union
// is split over several entries, so that array<int|string> need not take a slot of its own.
TypeRefMask TypeRefContext::GetArrayTypeMask(TypeRefMask element) {
  uint64_t result;
  if (element.IsAnyType()) {
    result = GetArrayTypeMask().Mask();
  } else if (element.IsVoid()) {
    result = ArrayOfMask(TypeRefMask(0)).Mask();
  } else if (element.IsSingleType()) {
    result = ArrayOfMask(element).Mask();
  } else {
    result = 0;
    uint64_t remaining = element.Mask();
    const uint64_t plain = ~Load(itemsArrayMask_).Mask();
    // Existing arrays are used first. With array<int|string> in the table, int|string|A takes that
    // entry and leaves only A for the loop below.
    for (uint64_t bits = IsArrayMask().Mask() & kSlots & ExistingBits(); bits != 0 && (remaining & kSlots) != 0; bits &= bits - 1) {
      const int32_t index = __builtin_ctzll(bits);
      const uint64_t entryElement = ElementOf(index);
      // The element must lie wholly within what remains, flags included, or the result would claim
      // types that were not asked for. Shapes are skipped because they promise more than an
      // element type.
      if (IsVoidOrMixed(entryElement) || (entryElement & remaining) != entryElement || ((plain >> index) & 1) == 0) continue;
      result |= MaskOfIndex(index).Mask();
      // Only type bits are removed, so the flags stay available for comparing further entries.
      remaining &= ~(entryElement & kSlots);
    }
    for (uint64_t bits = remaining & kSlots; bits != 0; bits &= bits - 1) {
      // Isolates the lowest set bit: 0110 gives 0010.
      const uint64_t single = bits & (~bits + 1);
      result |= ArrayOfMask(TypeRefMask(single)).Mask();
    }
  }
  // A full table has turned the result into mixed, which must be returned before the flags are
  // touched.
  if (result == TypeRefMask::AnyTypeValue) return result;
  // The hint flag passes from the element to the array, while the flag for subclasses concerns the
  // elements and is dropped.
  result = element.IsHint() ? (result | kHint) : (result & ~kHint);
  return result & ~kSubclasses;
}

TypeRefMask TypeRefContext::GetArrayTypeMask(std::span<const TypeRefArrayItem> items) {
  if (items.empty()) return GetArrayTypeMask();
  // An item without a known type counts as mixed.
  const auto maskOf = [&](size_t i) { return items[i].Mask.Mask() == 0 ? TypeRefMask::AnyType() : items[i].Mask; };
  // The keyed items by index, in the order the shape keeps them (by key, a
  // stable sort); a list literal has none. The same shape is made again and
  // again (each run of an array literal, each use of a documented shape), so
  // the table is searched with the items where they are and the shape is
  // built only when it is new.
  constexpr size_t kInlineKeys = 16;
  std::array<uint32_t, kInlineKeys> inlineOrder;
  std::vector<uint32_t> heapOrder;
  uint32_t* order = inlineOrder.data();
  size_t keyed = 0;
  TypeRefMask element = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Key.empty()) {
      // The first item past the inline buffer moves the order to the heap: at the 17th keyed item
      // the 16 indexes are copied over and the new one is appended.
      if (keyed == kInlineKeys) {
        heapOrder.reserve(items.size());
        heapOrder.assign(inlineOrder.begin(), inlineOrder.end());
      }
      if (keyed >= kInlineKeys)
        heapOrder.push_back(static_cast<uint32_t>(i));
      else
        inlineOrder[keyed] = static_cast<uint32_t>(i);
      ++keyed;
    }
    // Every item counts towards the element type, whether or not it has a key.
    element = Detail::MergeMixedAware(*this, element, maskOf(i));
  }
  // One key is enough to make a shape, which lists the keyed items only; those without a key are
  // visible just in the element type.
  if (keyed != 0) {
    const auto byKey = [&](uint32_t a, uint32_t b) { return items[a].Key < items[b].Key; };
    if (keyed > kInlineKeys) {
      order = heapOrder.data();
      std::stable_sort(order, order + keyed, byKey);
    } else {
      // A stable insertion sort: the library's stable sort would take a buffer.
      for (size_t k = 1; k < keyed; ++k) {
        // The comparison is strict, so items with equal keys keep their order and ItemOfKey finds
        // the first one given.
        const uint32_t moved = order[k];
        size_t at = k;
        for (; at > 0 && byKey(moved, order[at - 1]); --at) order[at] = order[at - 1];
        order[at] = moved;
      }
    }
    // The entries the new shape would equal: arrays of the same element type
    // whose items agree pairwise in key and mask.
    const int32_t found = FindByHash(ArrayTypeRef(element).GetHashCode(), [&](const TypeRefPtr& entry, int32_t) {
      auto* array = FastCast<const ArrayTypeRef>(entry.get());
      if (!array || array->ElementType() != element) return false;
      const std::vector<TypeRefArrayItem>* kept = array->ArrayItems();
      // The sizes are compared before the loop, which indexes both lists with the same k.
      if (!kept || kept->size() != keyed) return false;
      for (size_t k = 0; k < keyed; ++k)
        if ((*kept)[k].Mask != maskOf(order[k]) || !SameKey((*kept)[k].Key, items[order[k]].Key)) return false;
      return true;
    });
    if (found >= 0) return MaskOfIndex(found);
    if (Count() >= MaxTypes) return TypeRefMask::AnyType();
    std::vector<TypeRefArrayItem> sorted;
    sorted.reserve(keyed);
    // The items are stored in sorted order, on which both the binary search in ItemOfKey and the
    // pairwise comparison above depend.
    for (size_t k = 0; k < keyed; ++k) sorted.push_back(TypeRefArrayItem{items[order[k]].Key, maskOf(order[k])});
    return MaskOfIndex(AddToContextNoCheck(std::make_shared<const ArrayTypeRefWithKeys>(element, std::move(sorted))));
  }
  if (!IsVoidOrMixed(element)) {
    TypeRefMask mask = ArrayOfMask(element);
    // A full table makes ArrayOfMask answer mixed; the plain array below still records that the
    // value is an array, if it can be had.
    if (!mask.IsAnyType()) return mask;
  }
  return GetArrayTypeMask();
}

// Unites the element types of the arrays in the mask. Mode 0 lets a mixed element make the whole
// result mixed, mode 1 leaves the merging to MergeMixedAware and mode 2 passes over mixed
// elements. With a key, shapes answer with the item of that key and other arrays with their
// element type.
TypeRefMask TypeRefContext::GetElementType(TypeRefMask mask, uint8_t mode, const std::u16string* key) const {
  if (mask.IsAnyType()) return TypeRefMask::AnyType();
  const uint64_t arrays = mask.Mask() & IsArrayMask().Mask();
  // Without an array in the mask nothing is known about an element, so the answer is mixed.
  if (arrays == 0) return TypeRefMask::AnyType();
  TypeRefMask result = 0;
  // Only the shapes among the arrays are asked for their items.
  const uint64_t shapes = key ? Load(itemsArrayMask_).Mask() : 0;
  // The array slots of the mask that exist (the table only grows): read directly.
  for (uint64_t bits = arrays & kSlots & ExistingBits(); bits != 0; bits &= bits - 1) {
    const int32_t index = __builtin_ctzll(bits);
    const std::vector<TypeRefArrayItem>* items = (shapes >> index) & 1 ? Entry(index)->ArrayItems() : nullptr;
    // A key the shape does not list yields 0 and adds nothing, rather than falling back to the
    // element type.
    const TypeRefMask h = items && !items->empty() ? ItemOfKey(*items, *key) : TypeRefMask(ElementOf(index));
    switch (mode) {
      case 0: result |= h; break;
      // The merge takes a context it may change, hence the cast.
      case 1: result = Detail::MergeMixedAware(const_cast<TypeRefContext&>(*this), result, h); break;
      case 2:
        if (!h.IsAnyType()) result |= h;
        break;
      default: break;
    }
  }
  // If no type was found, as for the empty array, the result has no type bits but carries the hint
  // flag.
  return result.Mask() == 0 ? TypeRefMask(kHint) : result;
}

// ---- template arguments ----

TypeRefMask TypeRefContext::ConstraintsOfTypeArguments(TypeRefMask mask, bool skipMixed) const {
  TypeRefMask part;
  if (!IsTypeArgument(mask, part)) return 0;
  TypeRefMask result = 0;
  for (uint64_t bits = GetTypes(part).Bits(); bits != 0; bits &= bits - 1) {
    auto* argument = FastCast<const TemplateArgumentTypeRef>(Entry(__builtin_ctzll(bits)).get());
    if (!argument) continue;
    // An unconstrained parameter would make the whole union mixed, so callers may ask to leave it
    // out.
    if (skipMixed && argument->OfType().IsAnyType()) continue;
    result |= argument->OfType();
  }
  return result;
}

// Keeps the other types and swaps each parameter for its constraint: int|T with T constrained to A
// becomes int|A.
TypeRefMask TypeRefContext::ReplaceTypeArgumentsConstraints(TypeRefMask mask, bool skipMixed) const {
  TypeRefMask part;
  if (!IsTypeArgument(mask, part)) return mask;
  TypeRefMask result(mask.Mask() & ~part.Mask());
  for (auto e = GetTypes(part).GetEnumerator(); e.MoveNext();) {
    auto* argument = FastCast<const TemplateArgumentTypeRef>(e.Current().get());
    // With skipMixed an unconstrained parameter stays in the mask as itself, where the method
    // above leaves it out.
    if (argument && !(skipMixed && argument->OfType().IsAnyType()))
      result |= argument->OfType();
    else
      result |= MaskOfIndex(e.CurrentIndex());
  }
  return result;
}

// ---- class types ----

TypeRefMask TypeRefContext::GetClassTypeMask(const Syntax::QualifiedName& name) {
  // Searching with the hash of the name works because a class reference hashes as its name does.
  // No reference has to be built unless the class is new.
  const int32_t found = FindByHash(name.GetHashCode(), [&](const TypeRefPtr& entry, int32_t) {
    auto* type = FastCast<const ClassTypeRef>(entry.get());
    return type && type->ClassName().Equals(name);
  });
  if (found >= 0) return MaskOfIndex(found);
  if (Count() >= MaxTypes) return TypeRefMask::AnyType();
  return MaskOfIndex(AddToContextNoCheck(std::make_shared<const ClassTypeRef>(name)));
}

TypeRefPtr TypeRefContext::CreateClassTypeRef(const Syntax::QualifiedName& name, std::span<const TypeRefMask> typeArguments) {
  if (typeArguments.empty()) return std::make_shared<const ClassTypeRef>(name);
  std::vector<TypeRefMask> arguments;
  // Only a simple name can be one of the built-in classes whose short argument lists are
  // completed; qualified names keep their arguments as written.
  if (name.IsSimpleName())
    arguments = CorrectTypeArguments(name, *this, typeArguments, nullptr);
  else
    arguments.assign(typeArguments.begin(), typeArguments.end());
  return std::make_shared<const GenericClassTypeRef>(name, std::move(arguments));
}

// Completes abbreviated arguments, so that the position of each argument has one meaning
// afterwards.
std::vector<TypeRefMask> TypeRefContext::CorrectTypeArguments(const Syntax::QualifiedName& name, TypeRefContext& context,
                                                              std::span<const TypeRefMask> typeArguments,
                                                              const PHP::Nodes::Tables::ITableWithTypeArguments* type) {
  using Special = NameUtils::SpecialNames;
  std::vector<TypeRefMask> arguments(typeArguments.begin(), typeArguments.end());
  const auto iterator = [&] {
    // A lone argument is the value type and the key becomes int|string: Iterator<User> turns into
    // Iterator<int|string, User>. Two arguments stay as they are.
    if (arguments.size() == 1) arguments = {context.GetIntTypeMask() | context.GetStringTypeMask(), arguments[0]};
  };
  if (!name.IsSimpleName()) {
    if (type && name.Name().Equals(Special::Collection().Name())) {
      const auto declared = type->TypeArguments();
      // A qualified Collection is completed only when its declaration is at hand and has no
      // parameters or exactly two; with one declared parameter the lone argument is already
      // complete.
      if (declared.empty() || PHP::Nodes::TypeRef::TypeAliasRefExtensions::CountTemplateTypes(declared) == 2) iterator();
    }
    return arguments;
  }
  const Syntax::Name& simple = name.Name();
  if (simple.Equals(Special::Iterator().Name()) || simple.Equals(Special::IteratorAggregate().Name()) ||
      simple.Equals(Special::Traversable().Name())) {
    iterator();
  } else if (simple.Equals(Special::Generator().Name()) && arguments.size() != 4) {
    // Shorter forms of Generator are spread to key, value, send and result, in that order, the
    // layout read back later.
    TypeRefMask key, value, send, result;
    TypeHelpers::ResolveGeneratorSignature(context, arguments, key, value, send, result);
    arguments = {key, value, send, result};
  }
  return arguments;
}

// ---- text ----

TypeRefContext::ToStringProperties TypeRefContext::ToStringProperties::With(std::optional<bool> anonymousAsObject,
                                                                           std::optional<bool> plainArrays,
                                                                           std::optional<bool> detailed,
                                                                           std::optional<bool> emptyStringLiteral,
                                                                           std::optional<int32_t> nullFormat,
                                                                           const Syntax::NamingContext* naming,
                                                                           std::optional<int32_t> nameFormat) const {
  // An empty option or a null naming context leaves the value as it is, so a naming context cannot
  // be removed through this method.
  ToStringProperties copy = *this;
  if (anonymousAsObject) copy.AnonymousAsObject = *anonymousAsObject;
  if (plainArrays) copy.PlainArrays = *plainArrays;
  if (detailed) copy.Detailed = *detailed;
  if (emptyStringLiteral) copy.EmptyStringLiteral = *emptyStringLiteral;
  if (nullFormat) copy.NullFormat = *nullFormat;
  if (naming) copy.Naming = naming;
  if (nameFormat) copy.NameFormat = *nameFormat;
  return copy;
}

std::u16string TypeRefContext::ToString(TypeRefMask mask, bool anonymousAsObject, bool plainArrays, bool detailed,
                                        int32_t nullFormat, const Syntax::NamingContext* naming, int32_t nameFormat,
                                        int32_t depth) const {
  if (mask.IsVoid()) return std::u16string(TypeRefMask::VoidTypeName);
  if (mask.IsAnyType()) return std::u16string(Helpers::PHPDoc::MixedTypeName);
  ToStringProperties properties;
  properties.Naming = naming;
  properties.NullFormat = nullFormat;
  properties.NameFormat = nameFormat;
  properties.AnonymousAsObject = anonymousAsObject;
  properties.PlainArrays = plainArrays;
  properties.Detailed = detailed;
  // The literal form of the empty string belongs to the detailed text and has no switch here.
  properties.EmptyStringLiteral = detailed;
  return ToString(mask, properties, depth);
}

namespace {

// Format 0 shortens the name by the naming context, 2 writes it in full and any other value keeps
// the last part only.
std::u16string ClassName(const Syntax::QualifiedName& name, const TypeRefContext::ToStringProperties& o) {
  switch (o.NameFormat) {
    case 0: return NameUtils::ToShortString(name, Syntax::AliasKind::Type, o.Naming);
    case 2: return name.ToString();
    default: return name.Name().ToString();
  }
}

// Compares code units in upper case, without regard to locale. When one text is a prefix of the
// other the shorter goes first, so "Foo" precedes "foobar".
bool LessIgnoreCase(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Syntax::UpperInvariant(a[i]), y = Syntax::UpperInvariant(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

// Arrays and plain objects are taken out of the mask first, because several of their entries may
// share one text. The remaining entries are written one by one, then all parts are sorted and
// joined. The parameter n is the depth left for nested detail.
std::u16string TypeRefContext::ToString(TypeRefMask mask, const ToStringProperties& o, int32_t n) const {
  if (mask.IsVoid()) return std::u16string(TypeRefMask::VoidTypeName);
  if (mask.IsAnyType()) return std::u16string(Helpers::PHPDoc::MixedTypeName);
  const int32_t d = n - 1;
  // Within another type an anonymous class is written as object, whatever the outer setting.
  const ToStringProperties inner = o.With(true);
  const ToStringProperties constraint = o.With(true, true);
  std::vector<std::u16string> texts;
  uint64_t m = mask.Mask();

  // Arrays: shapes, element arrays, plain arrays.
  const uint64_t a = m & IsArrayMask().Mask();
  if (a != 0) {
    if (!o.Detailed || o.PlainArrays || n < 1) {
      texts.emplace_back(u"array");
    } else {
      TypeRefMask written = 0;
      StructuredTypeToString(u"array", a, texts, written, o, d);
      // Shapes have been written separately. What is left shares one text: int[] for a single
      // element type, array<int|string> for a union.
      const uint64_t rest = a & ~written.Mask();
      if (rest != 0) {
        const TypeRefMask e = GetElementType(rest, 0, nullptr);
        if (e.IsSingleType())
          texts.push_back(ToString(e, inner, d) + u"[]");
        else if (!IsVoidOrMixed(e))
          texts.push_back(u"array<" + ToString(e, inner, d) + u">");
        else
          texts.emplace_back(u"array");
      }
    }
    // Removes the arrays so that the loop over the entries does not write them again.
    m &= ~a;
  }

  // The object primitive and object shapes.
  uint64_t b = m & IsObjectMask().Mask() & IsPrimitiveMask().Mask();
  if (b != 0) {
    if (o.Detailed && n > 0) {
      TypeRefMask written = 0;
      StructuredTypeToString(u"object", b, texts, written, o, d);
      b &= ~written.Mask();
      m &= ~written.Mask();
    }
    // Whatever was not written as a shape appears as one single object.
    if (b != 0) {
      texts.emplace_back(TypeRefMask::ObjectTypeName);
      m &= ~b;
    }
  }

  // Null is held back from the sorted parts, since its form depends on NullFormat and on how many
  // other types there are.
  bool nullSeen = false;
  for (auto e = GetTypes(m).GetEnumerator(); e.MoveNext();) {
    const ITypeRef& entry = *e.Current();
    // Tested first, because an anonymous class would otherwise be written under its own name as a
    // class.
    if (o.AnonymousAsObject && TypeHelpers::IsAnonymousType(&entry)) {
      texts.emplace_back(TypeRefMask::ObjectTypeName);
    } else if (auto* primitive = FastCast<const PrimitiveTypeRef>(&entry)) {
      if (primitive->TypeCode() == TypeRefTypeCode::Null)
        nullSeen = true;
      else
        texts.push_back(primitive->QualifiedName().Name().ToString());
    } else if (entry.IsTemplateArgument()) {
      texts.push_back(entry.QualifiedName().ToString());
    } else if (auto* kind = o.Detailed ? FastCast<const StringTypeRef>(&entry) : nullptr) {
      std::u16string text(kind->SpecialName());
      if (!IsVoidOrMixed(kind->OfType())) text += u"<" + ToString(kind->OfType(), constraint, d) + u">";
      texts.push_back(std::move(text));
    } else if (o.EmptyStringLiteral && FastCast<const EmptyStringTypeRef>(&entry)) {
      texts.emplace_back(u"''");
    } else if (auto* lambda = FastCast<const LambdaTypeRef>(&entry)) {
      // The signature is worth writing only if it has parameters or a known return type. The outer
      // parentheses keep its return type apart from the | of a surrounding union.
      if (o.Detailed && (!lambda->Parameters().empty() || !lambda->ReturnType().IsAnyType())) {
        std::u16string text = u"(callable";
        if (!lambda->Parameters().empty()) {
          text += u'(';
          for (size_t i = 0; i < lambda->Parameters().size(); ++i) {
            if (i > 0) text += u',';
            text += ToString(lambda->GetParameterType(static_cast<int32_t>(i)), inner, d);
            const auto& name = lambda->Parameters()[i].ParamName;
            if (!name.empty()) text += u" $" + name;
          }
          text += u')';
        }
        if (!lambda->ReturnType().IsAnyType()) text += u":" + ToString(lambda->ReturnType(), inner, d);
        text += u')';
        texts.push_back(std::move(text));
      } else if (!IsVoidOrMixed(lambda->ThisType())) {
        texts.push_back(u"callable(" + ToString(lambda->ThisType(), inner, d) + u" $this)");
      } else {
        texts.emplace_back(u"callable");
      }
    } else {
      std::u16string text = ClassName(entry.QualifiedName(), o);
      // At depth 0 the arguments are left out, which stops the nesting of generic types.
      if (o.Detailed && n > 0 && (!entry.TypeArguments().empty() || FastCast<const GenericClassTypeRef>(&entry))) {
        text += u'<';
        bool first = true;
        for (TypeRefMask argument : entry.TypeArguments()) {
          if (!first) text += u", ";
          first = false;
          text += ToString(argument, inner, d);
        }
        text += u'>';
      }
      texts.push_back(std::move(text));
    }
  }

  // A single text needs no sorting and can be moved out, as the list is local.
  if (texts.size() == 1 && !nullSeen) return std::move(texts[0]);
  // Sorting makes the text independent of the order in which types entered the table.
  std::sort(texts.begin(), texts.end(), LessIgnoreCase);
  std::u16string result;
  const std::u16string* previous = nullptr;
  for (const auto& text : texts) {
    // Equal neighbours are written once, for example two anonymous classes that both read as
    // object.
    if (previous && *previous == text) continue;
    if (!result.empty()) result += u'|';
    result += text;
    previous = &text;
  }
  if (nullSeen) {
    // Format 2 writes ?User for one other type, but A|B|null for several. Format 0 appends null in
    // each case, and other formats leave it out.
    if (o.NullFormat == 2 && texts.size() == 1) {
      result.insert(result.begin(), u'?');
    } else if (o.NullFormat == 0 || o.NullFormat == 2) {
      if (!result.empty()) result += u'|';
      result += u"null";
    }
  }
  // Reached when null was the only type and the format omits it.
  if (result.empty()) return std::u16string(TypeRefMask::VoidTypeName);
  return result;
}

// Appends a text such as array{id: int, name: string} for each entry that has items or properties
// and sets its bit in written. The caller subtracts these bits and writes the rest in another way,
// so an entry without items must stay unmarked.
bool TypeRefContext::StructuredTypeToString(std::u16string_view prefix, TypeRefMask mask, std::vector<std::u16string>& output,
                                            TypeRefMask& written, const ToStringProperties& o, int32_t depth) const {
  written = 0;
  if (IsVoidOrMixed(mask)) return false;
  for (auto e = GetTypes(mask).GetEnumerator(); e.MoveNext();) {
    const ITypeRef* entry = e.Current().get();
    const std::vector<TypeRefArrayItem>* pairs = nullptr;
    if (auto* object = FastCast<const StructuredObjectTypeRef>(entry))
      pairs = &object->Properties();
    else if (FastCast<const ArrayTypeRefWithKeys>(entry))
      pairs = entry->ArrayItems();
    if (!pairs || pairs->empty()) continue;
    written |= MaskOfIndex(e.CurrentIndex());
    std::u16string text(prefix);
    text += u'{';
    for (size_t i = 0; i < pairs->size(); ++i) {
      if (i > 0) text += u", ";
      const auto& pair = (*pairs)[i];
      // An item without a key shows its type alone.
      if (!pair.Key.empty()) text += pair.Key + u": ";
      // The options are passed on unchanged and only the depth shrinks, so nested shapes are
      // spelled out until it is used up.
      text += ToString(pair.Mask, o, depth - 1);
    }
    text += u'}';
    output.push_back(std::move(text));
  }
  return true;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
