#include "analysis/flow/LocalsState.h"

#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "syntax/Expressions.h"
#include "syntax/SyntaxArena.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis {

using namespace Syntax::Ast;
using Helpers::ExpressionValue;
using Helpers::ValueRef;

namespace {

constexpr int32_t Tracked = LocalsTable::TrackedVariables;

// Indexes from 64 on are not tracked: they take the "always initialized" path
// before any shift, since shifting a 64-bit set by 64 is undefined.
bool Tracks(int32_t index) { return index >= 0 && index < Tracked; }
uint64_t Bit(int32_t index) { return uint64_t(1) << index; }

// $x, "$x" and a member-kind use without an object: a variable of the routine.
const DirectVarUse* AsPlainVariable(const Expression* e) {
  auto* v = FastCast<const DirectVarUse>(e);
  return v && v->IsMemberOf() == nullptr ? v : nullptr;
}

// The shared facts of a copy: absent when empty, as a copy would be.
std::shared_ptr<LocalsState::ConstraintMap> ShareIfAny(const std::shared_ptr<LocalsState::ConstraintMap>& source) {
  if (!source || source->empty()) return nullptr;
  return source;
}

// Refill for shared facts: the target takes the source's, or keeps an empty
// set of its own when it had one.
void Refill(std::shared_ptr<LocalsState::ConstraintMap>& target, const std::shared_ptr<LocalsState::ConstraintMap>& source) {
  if (source && !source->empty()) {
    if (target != source) target = source;
    return;
  }
  if (!target) return;
  if (target.use_count() == 1) target->clear();
  else target = std::make_shared<LocalsState::ConstraintMap>();
}

bool ValuesEqual(const LocalsState::ConstraintValue& a, const LocalsState::ConstraintValue& b) {
  if (a.index() != b.index()) return false;
  if (auto* x = std::get_if<bool>(&a)) return *x == std::get<bool>(b);
  return std::get<ValueRef>(a) == std::get<ValueRef>(b);  // values are equal only as the same object
}

using ConstraintMap = LocalsState::ConstraintMap;
using ConstraintEntry = ConstraintMap::value_type;
using ConstrainKey = LocalsState::ConstrainKey;

// Subjects compare ignoring case; a variable's value has none.
bool SameSubject(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a.empty() || Platform::OrdinalIgnoreCase::Equals(a, b));
}

// The entry of the key in a list, or its end: the entries of the key's kind
// are found by halving, then their subjects compared.
template <class List>
auto FindEntry(List& list, int32_t kind, std::u16string_view subject) -> decltype(list.begin()) {
  auto it = std::lower_bound(list.begin(), list.end(), kind,
                             [](const ConstraintEntry& entry, int32_t k) { return entry.first.Kind < k; });
  for (; it != list.end() && it->first.Kind == kind; ++it)
    if (SameSubject(it->first.Subject, subject)) return it;
  return list.end();
}

// Removes the key's entry, if any, from the list; a list other states share
// is copied first. The copy holds the entry at the same place, so it is
// searched for once.
void EraseEntry(std::shared_ptr<ConstraintMap>& list, int32_t kind, std::u16string_view subject) {
  if (!list || list->empty()) return;
  const auto found = FindEntry(*list, kind, subject);
  if (found == list->end()) return;
  const auto at = found - list->begin();
  if (list.use_count() > 1) list = std::make_shared<ConstraintMap>(*list);
  list->erase(list->begin() + at);
}

// The value stored under the key: the entry's when the key is there (which
// keeps its first spelling), else a new entry after the others of its kind.
void PutEntry(ConstraintMap& list, ConstrainKey key, LocalsState::ConstraintValue value) {
  auto it = std::lower_bound(list.begin(), list.end(), key.Kind,
                             [](const ConstraintEntry& entry, int32_t k) { return entry.first.Kind < k; });
  for (; it != list.end() && it->first.Kind == key.Kind; ++it) {
    if (SameSubject(it->first.Subject, key.Subject)) {
      it->second = std::move(value);
      return;
    }
  }
  list.emplace(it, std::move(key), std::move(value));
}

// Looks keys up in one list in the order of their kinds, as they come from
// another list: one pass over the list for all of them.
class KeyCursor {
 public:
  explicit KeyCursor(const ConstraintMap& list) : at_(list.begin()), end_(list.end()) {}
  const ConstraintEntry* Find(const ConstrainKey& key) {
    while (at_ != end_ && at_->first.Kind < key.Kind) ++at_;
    for (auto run = at_; run != end_ && run->first.Kind == key.Kind; ++run)
      if (SameSubject(run->first.Subject, key.Subject)) return &*run;
    return nullptr;
  }

 private:
  ConstraintMap::const_iterator at_, end_;
};

bool ConstraintsEqual(const ConstraintMap* a, const ConstraintMap* b) {
  const size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  if (na == 0) return true;
  KeyCursor theirs(*b);
  for (const auto& [key, value] : *a) {
    const ConstraintEntry* found = theirs.Find(key);
    if (found == nullptr || !ValuesEqual(value, found->second)) return false;
  }
  return true;
}

using ExpressionTypeMap = LocalsState::ExpressionTypeMap;
using ExpressionTypeEntry = LocalsState::ExpressionTypeEntry;

uint32_t ExpressionHash(const Expression* expr) {
  return static_cast<uint32_t>(Syntax::SemanticComparer::Instance().GetHashCode(expr));
}

// The entry of the expression (by meaning), or nothing; hash is the
// expression's. The trees are compared only when the kept hashes agree.
template <class List>
auto FindExpression(List& list, const Expression* expr, uint32_t hash) -> decltype(list.data()) {
  const Syntax::SemanticComparer& comparer = Syntax::SemanticComparer::Instance();
  for (auto& entry : list)
    if (entry.Hash == hash && comparer.Equals(expr, entry.Expr)) return &entry;
  return nullptr;
}

// The mask stored for the expression: the entry's when the expression is
// there (which keeps its first node), else a new entry at the end.
void PutExpression(ExpressionTypeMap& list, Expression* expr, uint32_t hash, TypeRefMask mask) {
  if (ExpressionTypeEntry* found = FindExpression(list, expr, hash)) found->Mask = mask;
  else list.push_back(ExpressionTypeEntry{expr, mask, hash});
}

// A copy of some expression types, out of line: most states hold none, and
// the vector's copy inlined would keep a state's whole copy from being
// inlined where it is made.
[[gnu::noinline]] void CopyExpressionTypes(ExpressionTypeMap& target, const ExpressionTypeMap& source) {
  target = source;
}

// The same expressions with the same masks, in any order.
bool ExpressionTypesEqual(const ExpressionTypeMap& a, const ExpressionTypeMap& b) {
  if (a.size() != b.size()) return false;
  for (const ExpressionTypeEntry& entry : a) {
    const ExpressionTypeEntry* found = FindExpression(b, entry.Expr, entry.Hash);
    if (found == nullptr || found->Mask != entry.Mask) return false;
  }
  return true;
}

}  // namespace

// ---- this thread's spare room ----

namespace {

// The room of states and of long type arrays this thread gave back, for the
// next ones it makes. The lists are plain data, valid for the thread's whole
// life; their keeper hands the room back to the allocator when the thread's
// objects end, and room given back after that (by an object of the thread
// that ends later) goes straight back.
struct SpareRoom {
  static constexpr uint32_t States = 64;
  static constexpr uint32_t ArraysPerClass = 8;
  // Type arrays of 2^4 to 2^11 masks; longer ones are not kept.
  static constexpr uint8_t FirstClass = 4;
  static constexpr uint8_t LastClass = 11;
  static constexpr uint8_t Unclassed = 0xFF;

  void* State[States];
  uint32_t StateCount = 0;
  TypeRefMask* Arrays[LastClass - FirstClass + 1][ArraysPerClass];
  uint32_t ArrayCount[LastClass - FirstClass + 1] = {};
  bool Closed = false;
};
thread_local SpareRoom spareRoom;

// Kept room is marked unusable for AddressSanitizer while it waits, so that a
// use of a state or array after its end is still caught.
void Hide(void* room, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __asan_poison_memory_region(room, size);
#else
  (void)room;
  (void)size;
#endif
}
void Reveal(void* room, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __asan_unpoison_memory_region(room, size);
#else
  (void)room;
  (void)size;
#endif
}
size_t ArrayBytes(uint8_t sizeClass) { return (size_t(1) << sizeClass) * sizeof(TypeRefMask); }

struct SpareRoomKeeper {
  SpareRoomKeeper() = default;
  SpareRoomKeeper(const SpareRoomKeeper&) = delete;
  SpareRoomKeeper& operator=(const SpareRoomKeeper&) = delete;
  ~SpareRoomKeeper() {
    SpareRoom& room = spareRoom;
    while (room.StateCount != 0) {
      void* state = room.State[--room.StateCount];
      Reveal(state, sizeof(LocalsState));
      ::operator delete(state);
    }
    for (uint32_t c = 0; c <= SpareRoom::LastClass - SpareRoom::FirstClass; ++c) {
      while (room.ArrayCount[c] != 0) {
        TypeRefMask* array = room.Arrays[c][--room.ArrayCount[c]];
        Reveal(array, ArrayBytes(static_cast<uint8_t>(c + SpareRoom::FirstClass)));
        ::operator delete(array);
      }
    }
    room.Closed = true;
  }
};

// Made once the lists first hold room to hand back.
void KeepSpareRoom() { thread_local SpareRoomKeeper keeper; }

}  // namespace

void* LocalsState::operator new(size_t size) {
  SpareRoom& room = spareRoom;
  if (size == sizeof(LocalsState) && room.StateCount != 0) {
    void* state = room.State[--room.StateCount];
    Reveal(state, size);
    return state;
  }
  return ::operator new(size);
}

void LocalsState::operator delete(void* state, size_t size) noexcept {
  if (state == nullptr) return;
  SpareRoom& room = spareRoom;
  if (size == sizeof(LocalsState) && room.StateCount < SpareRoom::States && !room.Closed) {
    if (room.StateCount == 0) KeepSpareRoom();
    Hide(state, size);
    room.State[room.StateCount++] = state;
    return;
  }
  ::operator delete(state);
}

// The masks are plain values: room from the allocator holds them as it is.
static_assert(std::is_trivially_copyable_v<TypeRefMask> && std::is_trivially_destructible_v<TypeRefMask>);

TypeRefMask* VarTypeArray::AllocateHeap(size_t count, uint8_t& sizeClass) {
  uint8_t c = SpareRoom::FirstClass;
  while (c <= SpareRoom::LastClass && (size_t(1) << c) < count) ++c;
  if (c > SpareRoom::LastClass) {
    sizeClass = SpareRoom::Unclassed;
    return static_cast<TypeRefMask*>(::operator new(count * sizeof(TypeRefMask)));
  }
  sizeClass = c;
  SpareRoom& room = spareRoom;
  uint32_t& kept = room.ArrayCount[c - SpareRoom::FirstClass];
  if (kept != 0) {
    TypeRefMask* array = room.Arrays[c - SpareRoom::FirstClass][--kept];
    Reveal(array, ArrayBytes(c));
    return array;
  }
  return static_cast<TypeRefMask*>(::operator new((size_t(1) << c) * sizeof(TypeRefMask)));
}

void VarTypeArray::FreeHeap(TypeRefMask* heap, uint8_t sizeClass) noexcept {
  SpareRoom& room = spareRoom;
  if (sizeClass != SpareRoom::Unclassed && !room.Closed) {
    uint32_t& kept = room.ArrayCount[sizeClass - SpareRoom::FirstClass];
    if (kept < SpareRoom::ArraysPerClass) {
      KeepSpareRoom();
      Hide(heap, ArrayBytes(sizeClass));
      room.Arrays[sizeClass - SpareRoom::FirstClass][kept++] = heap;
      return;
    }
  }
  ::operator delete(heap);
}

// ---- VarTypeArray ----

VarTypeArray::VarTypeArray(const VarTypeArray& other, Syntax::SyntaxArena& arena) : size_(other.size_) {
  static_assert(alignof(TypeRefMask) <= alignof(void*));
  if (size_ > InPlace) {
    heap_ = static_cast<TypeRefMask*>(arena.AllocateUnmanaged(size_ * sizeof(TypeRefMask)));
    std::copy_n(other.data(), size_, heap_);
  } else {
    CopyInPlace(other);
  }
}

void VarTypeArray::CopyPrefix(const VarTypeArray& other, size_t count) {
  if (heap_ == nullptr && count == size_) CopyInPlace(other);
  else std::copy_n(other.data(), count, data());
}

void VarTypeArray::assign(size_t count, TypeRefMask value) {
  if (count > InPlace && count > size_) {
    uint8_t sizeClass = 0;
    auto* fresh = AllocateHeap(count, sizeClass);
    if (ownsHeap_) FreeHeap(heap_, heapClass_);
    heap_ = fresh;
    heapClass_ = sizeClass;
    ownsHeap_ = true;
  }
  size_ = static_cast<uint32_t>(count);
  std::fill_n(data(), size_, value);
}

// ---- ConstrainKey ----

bool LocalsState::ConstrainKey::operator==(const ConstrainKey& other) const {
  return Kind == other.Kind && Platform::OrdinalIgnoreCase::Equals(Subject, other.Subject);
}

size_t LocalsState::ConstrainKey::GetHashCode() const {
  return static_cast<size_t>(static_cast<uint32_t>(Kind)) ^ Platform::OrdinalIgnoreCase::Hash(Subject);
}

// ---- CommonState ----

LocalsState::CommonState::CommonState(std::shared_ptr<LocalsTable> locals)
    : CommonState(std::move(locals), std::vector<Syntax::VariableName>()) {}

LocalsState::CommonState::CommonState(std::shared_ptr<LocalsTable> locals, std::vector<Syntax::VariableName> treeNames,
                                      std::vector<VarNameSlot> slots)
    : locals_(std::move(locals)), varSlots_(std::move(slots)), treeNames_(std::move(treeNames)) {
  if (!locals_) throw Platform::ArgumentNullException("locals");
  vars_ = locals_->Variables().data();
  if (!varSlots_.empty()) {
    slotMask_ = varSlots_.size() - 1;
    return;
  }
  BuildSlots();
}

LocalsState::CommonState::CommonState(std::shared_ptr<LocalsTable> locals, std::vector<Syntax::VariableName> treeNames)
    : CommonState(std::move(locals), std::move(treeNames), std::vector<VarNameSlot>()) {}

void LocalsState::CommonState::BuildSlots() {
  const auto& vars = locals_->Variables();
  size_t capacity = 8;
  while (capacity < vars.size() * 2) capacity *= 2;
  varSlots_.resize(capacity);
  const size_t mask = slotMask_ = capacity - 1;
  for (size_t i = 0; i < vars.size(); ++i) {
    // Only a tree name of the variable's own text may stand for it; its
    // hash is the ordinal one, kept in its block.
    const Syntax::VariableName* tree =
        i < treeNames_.size() && !treeNames_[i].IsEmpty() && SameVarName(treeNames_[i].Value(), vars[i].VarName)
            ? &treeNames_[i]
            : nullptr;
    const auto hash = static_cast<uint32_t>(tree != nullptr ? tree->GetHashCode() : Syntax::HashOrdinal(vars[i].VarName));
    size_t slot = hash & mask;
    bool present = false;
    for (; varSlots_[slot].Index >= 0; slot = (slot + 1) & mask) {
      const VarSlot& taken = varSlots_[slot];
      // A repeated name keeps its first index.
      if (taken.Hash == hash && SameVarName(vars_[taken.Index].VarName, vars[i].VarName)) {
        present = true;
        break;
      }
    }
    if (!present) varSlots_[slot] = VarSlot{hash, static_cast<int32_t>(i), tree != nullptr ? tree->Value().data() : nullptr};
  }
}

// A name that shares a kept tree name's text block is that name: it is the
// block's whole text, so its length is the same too.
int32_t LocalsState::CommonState::IndexOfProbing(const Syntax::VariableName& name) const {
  const std::u16string_view text = name.Value();
  const auto hash = static_cast<uint32_t>(name.GetHashCode());
  const size_t mask = slotMask_;
  for (size_t slot = hash & mask; varSlots_[slot].Index >= 0; slot = (slot + 1) & mask) {
    const VarSlot& taken = varSlots_[slot];
    if (taken.Hash != hash) continue;
    if (taken.Text == text.data() || SameVarName(vars_[taken.Index].VarName, text)) return taken.Index;
  }
  return -1;
}

int32_t LocalsState::CommonState::IndexOf(std::u16string_view name, uint32_t hash) const {
  const size_t mask = varSlots_.size() - 1;
  for (size_t slot = hash & mask; varSlots_[slot].Index >= 0; slot = (slot + 1) & mask) {
    const VarSlot& taken = varSlots_[slot];
    if (taken.Hash != hash) continue;
    const std::u16string& known = vars_[taken.Index].VarName;
    if (known.size() == name.size() && (taken.Text == name.data() || SameVarName(known, name))) return taken.Index;
  }
  return -1;
}

void LocalsState::CommonState::SetVarSummary(int32_t index, std::u16string summary) {
  if (index < 0 || summary.empty()) return;
  if (!varSummaries_) varSummaries_ = std::make_unique<std::unordered_map<int32_t, std::u16string>>();
  (*varSummaries_)[index] = std::move(summary);
}

const std::u16string* LocalsState::CommonState::GetVarSummary(int32_t index) const {
  if (!varSummaries_) return nullptr;
  auto it = varSummaries_->find(index);
  return it == varSummaries_->end() ? nullptr : &it->second;
}

void LocalsState::CommonState::AddIgnoredVar(std::u16string name) {
  if (!ignoredVars_) ignoredVars_ = std::make_unique<std::unordered_set<std::u16string>>();
  ignoredVars_->insert(std::move(name));
}

bool LocalsState::CommonState::IsIgnoredVar(std::u16string_view name) const {
  return ignoredVars_ && ignoredVars_->count(std::u16string(name)) != 0;
}

std::vector<LocalVariable::VarInfo> LocalsState::CommonState::GetUnusedVars() const {
  std::vector<LocalVariable::VarInfo> result;
  const auto& vars = locals_->Variables();
  const int32_t n = std::min(static_cast<int32_t>(vars.size()), Tracked);
  const uint64_t all = n == Tracked ? ~0ull : Bit(n) - 1;
  if ((usedVars_ & all) == all) return result;
  for (int32_t i = 0; i < n; ++i)
    if ((usedVars_ & Bit(i)) == 0 && (initializedVars_ & Bit(i)) != 0) result.push_back(vars[static_cast<size_t>(i)]);
  return result;
}

// ---- construction ----

LocalsState::LocalsState(std::shared_ptr<LocalsTable> locals, std::shared_ptr<CommonState> common)
    : common_(std::move(common)) {
  if (!locals) throw Platform::ArgumentNullException("locals");
  if (!common_) throw Platform::ArgumentNullException("common");
  varTypes_.assign(static_cast<size_t>(locals->Count()), TypeRefMask(0));
}

LocalsState::LocalsState(const LocalsState& other)
    : common_(other.common_),
      varTypes_(other.varTypes_),
      constraints_(ShareIfAny(other.constraints_)),
      initializedVars_(other.initializedVars_) {
  if (!other.expressionTypes_.empty()) CopyExpressionTypes(expressionTypes_, other.expressionTypes_);
}

LocalsState::LocalsState(const LocalsState& other, Syntax::SyntaxArena& arena)
    : common_(other.common_),
      varTypes_(other.varTypes_, arena),
      constraints_(ShareIfAny(other.constraints_)),
      initializedVars_(other.initializedVars_) {
  if (!other.expressionTypes_.empty()) CopyExpressionTypes(expressionTypes_, other.expressionTypes_);
}

LocalsState::LocalsState(const LocalsState& a, const LocalsState& b)
    : common_(a.common_), varTypes_(a.varTypes_), initializedVars_(a.initializedVars_ | b.initializedVars_) {
  if (a.varTypes_.size() != b.varTypes_.size())
    throw Platform::ArgumentException("The states belong to different routines.", "b");
  for (size_t i = 0; i < varTypes_.size(); ++i) varTypes_[i] |= b.varTypes_[i];
  if (a.constraints_ && b.constraints_) {
    constraints_ = std::make_shared<ConstraintMap>();
    KeyCursor theirs(*b.constraints_);
    for (const auto& entry : *a.constraints_)
      if (theirs.Find(entry.first) != nullptr) constraints_->push_back(entry);
  }
}

LocalsState& LocalsState::CreateOrCopyFrom(std::unique_ptr<LocalsState>& target, const LocalsState& source) {
  if (target) target->CopyFrom(source);
  else target = std::make_unique<LocalsState>(source);
  return *target;
}

// ---- variables ----

void LocalsState::SetVarInternal(int32_t index, TypeRefMask mask) {
  if (index < 0 || index >= static_cast<int32_t>(varTypes_.size())) return;
  common_->Locals().AddVarType(index, mask);
  varTypes_[static_cast<size_t>(index)] = mask;
  SetVarInitialized(index, mask != 0);
  RemoveVarValue(index);
}

void LocalsState::RemoveVarValue(int32_t index) {
  if (!constraints_ || constraints_->empty()) return;
  EraseEntry(constraints_, VariableValueKey(index).Kind, {});
}

LocalsState::ConstraintMap& LocalsState::OwnConstraints() {
  if (!constraints_) constraints_ = std::make_shared<ConstraintMap>();
  else if (constraints_.use_count() > 1) constraints_ = std::make_shared<ConstraintMap>(*constraints_);
  return *constraints_;
}

void LocalsState::SetVarValueInternal(int32_t index, ValueRef value) {
  if (index < 0) return;
  if (ExpressionValue::IsUnknown(value)) {
    RemoveVarValue(index);
    return;
  }
  PutEntry(OwnConstraints(), VariableValueKey(index), std::move(value));
}

bool LocalsState::IsVarInitialized(int32_t index) const {
  if (index >= Tracked) return true;
  return index >= 0 && (initializedVars_ & Bit(index)) != 0;
}

void LocalsState::SetVarInitialized(int32_t index, bool initialized) {
  if (!Tracks(index)) return;
  if (initialized) {
    initializedVars_ |= Bit(index);
    common_->SetInitialized(index);
  } else {
    initializedVars_ &= ~Bit(index);
  }
}

void LocalsState::SetVarRef(int32_t index) {
  if (index < 0) return;
  common_->Locals().SetReference(index);
  common_->SetUsed(index);
  SetVarInitialized(index, true);
}

TypeRefMask LocalsState::GetVarType(std::u16string_view name) const {
  const int32_t index = common_->IndexOf(name);
  return index < 0 ? TypeRefMask::AnyType() : varTypes_[static_cast<size_t>(index)];
}

TypeRefMask LocalsState::GetVarTypeAt(int32_t index, std::u16string_view name, bool markUsed) {
  if (index >= 0) {
    if (markUsed) common_->SetUsed(index);
    return varTypes_[static_cast<size_t>(index)];
  }
  if (name != u"this") return TypeRefMask::AnyType();
  const TypeRefMask object = common_->Locals().TypeCtx().GetObjectTypeMask();
  return object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
}

// ---- existence facts ----

std::optional<bool> LocalsState::Fact(int32_t kind, std::u16string_view subject) const {
  if (!constraints_ || constraints_->empty()) return std::nullopt;
  auto it = FindEntry(*constraints_, kind, subject);
  if (it == constraints_->end()) return std::nullopt;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

void LocalsState::SetConstraint(int32_t kind, std::u16string subject, bool value) {
  PutEntry(OwnConstraints(), ConstrainKey{std::move(subject), kind}, value);
}

void LocalsState::RemoveConstraint(int32_t kind, std::u16string_view subject) { EraseEntry(constraints_, kind, subject); }

std::optional<bool> LocalsState::MethodExists(TypeRefMask type, std::u16string_view method) const {
  if (type.IsVoid() || type.IsAnyType() || !constraints_ || constraints_->empty()) return std::nullopt;
  const TypeRefContext& ctx = common_->Locals().TypeCtx();
  const TypeRefMask classes(type.Mask() & ctx.IsObjectMask().Mask() & ~ctx.IsPrimitiveMask().Mask() &
                            TypeRefMask::TypeSlotsMask);
  for (const auto& t : ctx.GetTypes(classes)) {
    const std::u16string name = t->QualifiedName().ToString();
    if (name.empty() || method.empty()) continue;
    std::u16string subject = name;
    subject += u"::";
    subject += method;
    if (auto answer = FunctionExists(subject)) return answer;
  }
  return std::nullopt;
}

// ---- expression types ----

void LocalsState::SetExpressionType(Expression* expr, TypeRefMask mask) {
  while (auto* paren = FastCast<EncapsedExpression::ParenthesisExpression>(expr)) {
    expr = paren->GetExpression();
    if (!expr) return;
  }
  if (!expr) return;
  if (auto* v = AsPlainVariable(expr)) {
    SetVar(v->VarName().Value(), mask);
    return;
  }
  PutExpression(expressionTypes_, expr, ExpressionHash(expr), mask);
}

bool LocalsState::TryGetExpressionType(Expression* expr, TypeRefMask& mask) const {
  mask = 0;
  if (auto* v = AsPlainVariable(expr)) {
    mask = GetVarType(v->VarName().Value());
    return true;
  }
  if (!expr || expressionTypes_.empty()) return false;
  const ExpressionTypeEntry* found = FindExpression(expressionTypes_, expr, ExpressionHash(expr));
  if (found == nullptr) return false;
  mask = found->Mask;
  return true;
}

bool LocalsState::RemoveExpressionType(Expression* expr, bool includeContaining) {
  if (expressionTypes_.empty() || !expr) return false;
  if (!includeContaining) {
    if (AsPlainVariable(expr)) return false;
    const ExpressionTypeEntry* found = FindExpression(expressionTypes_, expr, ExpressionHash(expr));
    if (found == nullptr) return false;
    expressionTypes_.erase(expressionTypes_.begin() + (found - expressionTypes_.data()));
    return true;
  }
  return std::erase_if(expressionTypes_, [expr](const ExpressionTypeEntry& entry) {
           return Syntax::QueryExtensions::ContainsSameElement(entry.Expr, expr);
         }) != 0;
}

// ---- joining and copying ----

bool LocalsState::MergeFrom(const LocalsState& other) {
  if (&other == this) return false;
  const uint64_t initialized = initializedVars_ | other.initializedVars_;
  bool changed = initialized != initializedVars_;
  initializedVars_ = initialized;
  // Every edge of the graph merges: each mask is or-ed in and what grew is
  // collected without a branch per variable, a loop the compiler vectorises.
  const size_t n = std::min(varTypes_.size(), other.varTypes_.size());
  TypeRefMask* target = varTypes_.data();
  const TypeRefMask* source = other.varTypes_.data();
  uint64_t grown = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t before = target[i].Mask();
    const uint64_t merged = before | source[i].Mask();
    target[i] = TypeRefMask(merged);
    grown |= merged ^ before;
  }
  if (grown != 0) changed = true;
  // Most edges carry no facts, or the very list the target has: no call then.
  if (constraints_ && constraints_ != other.constraints_ && MergeConstraintsFrom(other)) changed = true;
  expressionTypes_.clear();  // facts about expressions hold only along the path that learned them
  return changed;
}

bool LocalsState::MergeConstraintsFrom(const LocalsState& other) {
  if (!constraints_) return false;
  if (!other.constraints_) {
    constraints_.reset();
    return true;
  }
  if (constraints_->empty() || constraints_ == other.constraints_) return false;
  // Both lists go by kind: one pass over each finds what the other lacks.
  KeyCursor theirs(*other.constraints_);
  auto lost = constraints_->begin();
  while (lost != constraints_->end() && theirs.Find(lost->first) != nullptr) ++lost;
  if (lost == constraints_->end()) return false;
  if (constraints_.use_count() == 1) {
    auto out = lost;
    for (auto it = std::next(lost); it != constraints_->end(); ++it)
      if (theirs.Find(it->first) != nullptr) *out++ = std::move(*it);
    constraints_->erase(out, constraints_->end());
    return true;
  }
  // Shared with other states: a new list of the entries both sides have, with
  // no copy of those about to go. The entries before the first lost one are
  // known to be kept.
  auto kept = std::make_shared<ConstraintMap>();
  kept->reserve(constraints_->size() - 1);
  kept->insert(kept->end(), constraints_->cbegin(), ConstraintMap::const_iterator(lost));
  for (auto it = std::next(lost); it != constraints_->end(); ++it)
    if (theirs.Find(it->first) != nullptr) kept->push_back(*it);
  constraints_ = std::move(kept);
  return true;
}

void LocalsState::CopyFrom(const LocalsState& other) {
  if (&other == this) return;
  initializedVars_ = other.initializedVars_;
  varTypes_.CopyPrefix(other.varTypes_, std::min(varTypes_.size(), other.varTypes_.size()));
  Refill(constraints_, other.constraints_);
  // Assigning keeps the target's room: most copies allocate nothing.
  if (!other.expressionTypes_.empty()) CopyExpressionTypes(expressionTypes_, other.expressionTypes_);
  else expressionTypes_.clear();
}

void LocalsState::TakeOver(std::unique_ptr<LocalsState>& target, std::unique_ptr<LocalsState>& source) {
  if (target == source) return;
  if (target->common_ != source->common_ || target->varTypes_.size() != source->varTypes_.size()) {
    target->CopyFrom(*source);
    return;
  }
  // The variables' types and which are initialized go with the state.
  std::swap(target, source);
  LocalsState& taken = *target;
  LocalsState& left = *source;
  // Facts: a copy of some shares them, and the state left needs a list only
  // as a mark that it had one. A copy of none keeps the target's list emptied,
  // or its lack of one.
  if (taken.constraints_ && !taken.constraints_->empty()) {
    if (!left.constraints_) left.constraints_ = taken.constraints_;
  } else {
    std::swap(taken.constraints_, left.constraints_);
    if (taken.constraints_ && !taken.constraints_->empty()) {
      if (taken.constraints_.use_count() == 1) taken.constraints_->clear();
      else taken.constraints_ = std::make_shared<ConstraintMap>();
    }
  }
  // The expression types went with the state: a copy would hold the same.
}

void LocalsState::TransferConstraintsFrom(const LocalsState& other) {
  if (&other == this) return;
  Refill(constraints_, other.constraints_);
  if (other.expressionTypes_.empty()) return;
  TypeRefContext& target = common_->Locals().TypeCtx();
  const TypeRefContext& source = other.common_->Locals().TypeCtx();
  for (const ExpressionTypeEntry& entry : other.expressionTypes_)
    PutExpression(expressionTypes_, entry.Expr, entry.Hash,
                  &target == &source ? entry.Mask : target.AddToContext(source, entry.Mask, 0));
}

void LocalsState::FlowThroughEval() {
  initializedVars_ = ~0ull;
  common_->SetAll();
  common_->Locals().SetAllReferences();
  constraints_.reset();
  for (auto& mask : varTypes_) mask = TypeRefMask(mask.Mask() | TypeRefMask::IsHintFlag);
}

// ---- equality ----

bool LocalsState::Equals(const LocalsState& other) const {
  if (&other == this) return true;
  if (common_ != other.common_ || initializedVars_ != other.initializedVars_ || varTypes_ != other.varTypes_)
    return false;
  return (constraints_ == other.constraints_ || ConstraintsEqual(constraints_.get(), other.constraints_.get())) &&
         ExpressionTypesEqual(expressionTypes_, other.expressionTypes_);
}

size_t LocalsState::GetHashCode() const {
  size_t hash = std::hash<const LocalsTable*>()(&common_->Locals());
  for (const TypeRefMask& mask : varTypes_) {
    hash ^= static_cast<uint32_t>(mask.Mask());
    hash ^= static_cast<uint32_t>(mask.Mask() >> 32);
  }
  return hash;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
