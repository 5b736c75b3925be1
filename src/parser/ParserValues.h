#pragma once
// How the parser's own records and pooled lists travel in the object slot of a
// semantic value: in a box with a virtual destructor, so that a value dropped
// by error recovery still gives its list back to the pool, and a value read as
// the wrong kind fails as a bad cast instead of being misread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>

#include "parser/Parser.h"

namespace Quillon::PHP::Syntax {

namespace Detail {
// The blocks of the boxes: every reduction that makes a record or starts a
// list takes one and drops it a few reductions later, so the blocks are kept
// on free lists of the thread instead of going through malloc each time. A
// block freed on another thread simply joins that thread's lists.
// (A sanitized build skips the lists, so that the sanitizer sees every block's
// own allocation and release.)
struct RecordBlocks {
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool Pooled = false;
#else
  static constexpr bool Pooled = true;
#endif
  static constexpr size_t Granule = 16;
  static constexpr size_t MaxBytes = 256;
  static constexpr size_t ClassCount = MaxBytes / Granule;
  // A list is capped, so a burst of records does not keep its memory for good.
  static constexpr uint32_t MaxKept = 1024;
  struct FreeBlock {
    FreeBlock* Next;
  };
  // The free blocks of a thread per size class, linked through their first
  // word. Trivially destructible and constant-initialized, so the inline paths
  // below read it without a guard. State: 0 before the thread's first block
  // is kept, 1 while blocks are kept (the thread's exit then gives them back
  // to the system), 2 once they are gone (blocks go straight to the system).
  struct ThreadLists {
    FreeBlock* Heads[ClassCount];
    uint32_t Counts[ClassCount];
    uint8_t State;
  };

  static size_t ClassOf(size_t bytes) { return (bytes + Granule - 1) / Granule - 1; }
  static void* Take(size_t bytes);
  static void GiveBack(void* block, size_t bytes) noexcept;

 private:
  [[gnu::noinline]] static void* TakeNew(size_t sizeClass);
  [[gnu::noinline]] static void GiveBackSlow(void* block, size_t sizeClass) noexcept;
};
extern constinit thread_local RecordBlocks::ThreadLists t_recordBlocks;

inline void* RecordBlocks::Take(size_t bytes) {
  const size_t c = ClassOf(bytes);
  ThreadLists& lists = t_recordBlocks;
  if (FreeBlock* b = lists.Heads[c]) {
    lists.Heads[c] = b->Next;
    --lists.Counts[c];
    return b;
  }
  return TakeNew(c);
}

inline void RecordBlocks::GiveBack(void* block, size_t bytes) noexcept {
  const size_t c = ClassOf(bytes);
  ThreadLists& lists = t_recordBlocks;
  if (lists.State == 1 && lists.Counts[c] < MaxKept) {
    auto* b = static_cast<FreeBlock*>(block);
    b->Next = lists.Heads[c];
    lists.Heads[c] = b;
    ++lists.Counts[c];
    return;
  }
  GiveBackSlow(block, c);
}

template <class T>
struct RecordAllocator {
  using value_type = T;
  RecordAllocator() noexcept = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}
  static_assert(alignof(T) <= RecordBlocks::Granule);
  T* allocate(size_t n) {
    if (RecordBlocks::Pooled && n == 1 && sizeof(T) <= RecordBlocks::MaxBytes)
      return static_cast<T*>(RecordBlocks::Take(sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (RecordBlocks::Pooled && n == 1 && sizeof(T) <= RecordBlocks::MaxBytes) RecordBlocks::GiveBack(p, sizeof(T));
    else std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const RecordAllocator<U>&) const noexcept {
    return true;
  }
};
}  // namespace Detail

struct ValueBoxBase {
  explicit ValueBoxBase(const void* tag) : Tag(tag) {}
  virtual ~ValueBoxBase() = default;
  const void* Tag;  // one address per boxed type: a cheap exact type test
};

template <class T>
struct ValueBox final : ValueBoxBase {
  static const void* TypeTag() {
    static const char tag = 0;
    return &tag;
  }
  explicit ValueBox(T value) : ValueBoxBase(TypeTag()), Value(std::move(value)) {}
  T Value;
};

template <class T>
void Parser::SetBox(T value) {
  std::shared_ptr<ValueBoxBase> box =
      std::allocate_shared<ValueBox<T>>(Detail::RecordAllocator<ValueBox<T>>(), std::move(value));
  const void* address = box.get();
  // Written in place and with the box's reference moved along, as SetNode does.
  SemanticValueType& result = ResultForOverwrite();
  result.SetLong(0);
  result.SetObject(ObjectRef(std::shared_ptr<const void>(std::move(box), address), ValueObjectKind::Other));
}

template <class T>
void Parser::SetRecord(T value) {
  using Box = ValueBox<T>;
  static_assert(sizeof(Box) <= ParserRecords::BlockBytes);
  // A record that owns nothing has nothing to end: it is not tracked.
  ValueBoxBase** tracked = std::is_trivially_destructible_v<T> ? nullptr : &records_.Track();
  auto* box = ::new (records_.Take((sizeof(Box) + 15) & ~size_t(15))) Box(std::move(value));
  if (tracked) *tracked = box;
  SemanticValueType& result = ResultForOverwrite();
  result.SetLong(0);
  result.SetBorrowed(static_cast<ValueBoxBase*>(box), ValueObjectKind::Other);
}

template <class T>
T* Parser::BoxOf(const SemanticValueType& v) {
  const ObjectRef& o = v.Object();
  if (!o) return nullptr;
  if (o.Kind != ValueObjectKind::Other) throw std::bad_cast();
  auto* base = static_cast<ValueBoxBase*>(const_cast<void*>(o.Get()));
  if (base->Tag != ValueBox<T>::TypeTag()) throw std::bad_cast();
  return &static_cast<ValueBox<T>*>(base)->Value;
}

template <class T>
T* Parser::TryBoxOf(const SemanticValueType& v) {
  const ObjectRef& o = v.Object();
  if (!o || o.Kind != ValueObjectKind::Other) return nullptr;
  auto* base = static_cast<ValueBoxBase*>(const_cast<void*>(o.Get()));
  return base->Tag == ValueBox<T>::TypeTag() ? &static_cast<ValueBox<T>*>(base)->Value : nullptr;
}

template <class T>
void Parser::NewListResult() {
  SetBox<PooledList<T>>(ParserLists::NewList<T>());
}

template <class T>
void Parser::NewListResult(T item) {
  SetBox<PooledList<T>>(ParserLists::NewList<T>(std::move(item)));
}

template <class T>
void Parser::AppendResult(int32_t listIndex, T item) {
  PooledList<T>* list = ListOf<T>(listIndex);
  if (!list) {
    NewListResult<T>(std::move(item));
    return;
  }
  (*list)->push_back(std::move(item));
  // The symbols of the rule are dropped after its action: the list's value
  // moves on instead of being copied (the list of $1 already is the result).
  if (listIndex == 1) {
    ResultForOverwrite();
  } else {
    ResultForOverwrite() = std::move(V(listIndex));
  }
}

template <class TNode>
TNode* Parser::FinalizeAttributes(TNode* node, PooledList<Ast::LangElement*>* attributes) {
  if (!node || !attributes || (*attributes)->empty()) return node;
  std::vector<Ast::AttributeGroup*> groups;
  for (Ast::LangElement* g : **attributes) {
    if (auto* group = Ast::NodeCast<Ast::AttributeGroup>(g)) groups.push_back(group);
  }
  (*attributes)->clear();
  Ast::AstExtensions::SetAttributes(*node, Arena().NewArray<Ast::AttributeGroup*>(groups));
  return node;
}

// The nodes of a pooled list as the span a factory operation takes.
inline Ast::NodeList AsNodes(PooledList<Ast::LangElement*>* list) {
  if (!list || !*list) return {};
  return Ast::NodeList((*list)->data(), (*list)->size());
}

}  // namespace Quillon::PHP::Syntax
