#pragma once
// What one table-aware visitor has already looked up in the tables: the
// function a name calls and the properties and methods a name reaches on a
// receiver's classes. A walk meets the same names again and again (every use of
// $this->x, every loop's second visit, a second pass), and the tables, the
// routine and the class graph the answers come from stay the same while the
// visitor lives, so each is looked up once. Only the look-ups are kept, and
// the types that follow from declarations alone: the checks, and the types
// that analyses may still change, run at every use.
#include <cstdint>
#include <cstddef>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/flow/IDynamicTables.h"
#include "analysis/flow/PhpMemberResolution.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {
class IntrinsicFcnEntry;
}

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

// Memory for the tables of one memo at a time: bumped from a list of blocks
// that stays with the arena when its memo goes. A thread keeps a few emptied
// arenas for its next memos (more than one memo lives at a time while a
// callee's analysis runs inside a walk); what one memo put there is gone
// before the next gets it, since its tables are destroyed first.
class MemoArena final : public std::pmr::memory_resource {
 public:
  MemoArena(const MemoArena&) = delete;
  MemoArena& operator=(const MemoArena&) = delete;
  ~MemoArena() override;

  // A kept arena of the thread for the memo's life, given back emptied at its end.
  struct Lease {
    Lease() : Resource(Take()) {}
    ~Lease() { Give(Resource); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    MemoArena* const Resource;
  };

 private:
  struct Block {
    Block* Next;
    size_t Bytes;  // the room after the header
    std::byte* Room() { return reinterpret_cast<std::byte*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(std::max_align_t) == 0, "the room after a header stays aligned");

  MemoArena();
  static MemoArena* Take();
  static void Give(MemoArena* arena) noexcept;
  // Back at the start of the first block; the blocks past a bound go.
  void Rewind() noexcept;
  [[gnu::noinline]] void* Grow(size_t bytes, size_t alignment);
  void Enter(Block* block) {
    current_ = block;
    next_ = block->Room();
    end_ = next_ + block->Bytes;
  }

  void* do_allocate(size_t bytes, size_t alignment) override {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    if (at + bytes <= reinterpret_cast<uintptr_t>(end_)) [[likely]] {
      next_ = reinterpret_cast<std::byte*>(at + bytes);
      return reinterpret_cast<void*>(at);
    }
    return Grow(bytes, alignment);
  }
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  Block* current_ = nullptr;
  Block* first_ = nullptr;
  Block* last_ = nullptr;
  size_t reserved_ = 0;
};

struct TablesAnalysisMemo {
  using Resolution = Helpers::PhpMemberResolution;

  TablesAnalysisMemo() = default;
  TablesAnalysisMemo(const TablesAnalysisMemo&) = delete;
  TablesAnalysisMemo& operator=(const TablesAnalysisMemo&) = delete;

  // The tables below only grow while the visitor lives and all go with it, so
  // their nodes and bucket arrays come from one arena: taken by bumping a
  // pointer, never given back one by one. The arena is one the thread kept
  // from an earlier memo, with the blocks that memo's tables grew into: a
  // routine's memo takes nothing from the heap unless it outgrows them.
  // Declared before the tables, the arena outlives them.
  MemoArena::Lease Arena;

  // ---- functions: the name as written (resolved, with its global fallback) ----
  struct FunctionKey {
    Syntax::QualifiedName Resolved;
    std::optional<Syntax::QualifiedName> Fallback;
    bool operator==(const FunctionKey& other) const {
      if (!Resolved.Equals(other.Resolved) || Fallback.has_value() != other.Fallback.has_value()) return false;
      return !Fallback || Fallback->Equals(*other.Fallback);
    }
  };
  // The same name borrowed from the call, so that a name met before is found
  // without copying it into a key.
  struct FunctionKeyView {
    const Syntax::QualifiedName& Resolved;
    const std::optional<Syntax::QualifiedName>& Fallback;
  };
  struct FunctionKeyHash {
    using is_transparent = void;
    size_t operator()(const FunctionKey& key) const noexcept { return Syntax::QualifiedName::Hash{}(key.Resolved); }
    size_t operator()(const FunctionKeyView& key) const noexcept { return Syntax::QualifiedName::Hash{}(key.Resolved); }
  };
  struct FunctionKeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      if (!a.Resolved.Equals(b.Resolved) || a.Fallback.has_value() != b.Fallback.has_value()) return false;
      return !a.Fallback || a.Fallback->Equals(*b.Fallback);
    }
  };
  struct FoundFunction {
    std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> Function;
    // The function's own qualified name (when found), asked once.
    Syntax::QualifiedName Name;
    bool InTables = false;
    // Declared more than once: each call picks the declaration its arguments fit.
    bool Merged = false;
    // A global built-in the analysis itself may type (its name decides).
    const Helpers::IntrinsicFcnEntry* Intrinsic = nullptr;
  };
  std::pmr::unordered_map<FunctionKey, FoundFunction, FunctionKeyHash, FunctionKeyEqual> Functions{Arena.Resource};

  // ---- what binding the arguments asks of a callee at every call, asked of
  // it once: which parameters it takes by reference (once per position), how
  // many it takes and how many it requires, and its expected type of the
  // first argument positions: the mask when the callee reads it from this visitor's context
  // alone (then every call site gets the same), else only that it must be
  // asked at each call. Found once per call, in an open-addressed table of
  // entries that stay where they are (an entry is held across the visits of
  // the arguments, which add entries of their own calls). Each entry holds
  // its callee, so that no other callee comes to the same address while the
  // visitor lives. ----
  struct CalleeFacts {
    static constexpr int32_t InlineExpected = 8;
    static constexpr int32_t RequiredUnknown = -1;
    // Params is kept in the room the bytes below leave free; a count too
    // large for it is asked at every call.
    static constexpr int16_t ParamsUnknown = std::numeric_limits<int16_t>::min();
    std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> Function;
    uint64_t ByRefAsked = 0;
    uint64_t ByRef = 0;
    int32_t Required = RequiredUnknown;
    // Bit i: the expected type at i was asked; beside it, whether the mask kept is its answer.
    uint8_t ExpectedAsked = 0;
    uint8_t ExpectedKept = 0;
    int16_t Params = ParamsUnknown;
    PHP::Nodes::TypeRef::TypeRefMask Expected[InlineExpected];
  };
  class CalleeTable {
   public:
    explicit CalleeTable(std::pmr::memory_resource* arena) : arena_(arena) {}
    CalleeTable(const CalleeTable&) = delete;
    CalleeTable& operator=(const CalleeTable&) = delete;
    ~CalleeTable() {
      for (size_t i = 0; i < capacity_; ++i)
        if (slots_[i] != nullptr) slots_[i]->~CalleeFacts();
    }
    CalleeFacts& Get(const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& function) {
      const void* key = function.get();
      if (capacity_ != 0)
        for (size_t i = Slot(key);; i = (i + 1) & (capacity_ - 1)) {
          CalleeFacts* entry = slots_[i];
          if (entry == nullptr) break;
          if (entry->Function.get() == key) return *entry;
        }
      return Add(function);
    }

   private:
    // Entries are taken from the arena a few at a time: first as many as
    // most routines call, then more.
    static constexpr size_t FirstEntries = 4;
    static constexpr size_t EntriesPerBlock = 16;
    size_t Slot(const void* function) const {
      const uint64_t h = reinterpret_cast<uintptr_t>(function) * 0x9E3779B97F4A7C15ull;
      return static_cast<size_t>(h >> 32) & (capacity_ - 1);
    }
    void Place(CalleeFacts* entry) {
      size_t i = Slot(entry->Function.get());
      while (slots_[i] != nullptr) i = (i + 1) & (capacity_ - 1);
      slots_[i] = entry;
    }
    [[gnu::noinline]] CalleeFacts& Add(const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& function) {
      if ((count_ + 1) * 2 > capacity_) {
        CalleeFacts** old = slots_;
        const size_t oldCapacity = capacity_;
        capacity_ = oldCapacity == 0 ? 16 : oldCapacity * 2;
        slots_ = static_cast<CalleeFacts**>(arena_->allocate(capacity_ * sizeof(CalleeFacts*), alignof(CalleeFacts*)));
        for (size_t i = 0; i < capacity_; ++i) slots_[i] = nullptr;
        for (size_t i = 0; i < oldCapacity; ++i)
          if (old[i] != nullptr) Place(old[i]);
      }
      if (free_ == freeEnd_) {
        const size_t entries = count_ == 0 ? FirstEntries : EntriesPerBlock;
        free_ = static_cast<CalleeFacts*>(arena_->allocate(entries * sizeof(CalleeFacts), alignof(CalleeFacts)));
        freeEnd_ = free_ + entries;
      }
      CalleeFacts* entry = ::new (static_cast<void*>(free_++)) CalleeFacts();
      entry->Function = function;
      Place(entry);
      ++count_;
      return *entry;
    }
    std::pmr::memory_resource* arena_;
    CalleeFacts** slots_ = nullptr;
    size_t capacity_ = 0;
    size_t count_ = 0;
    CalleeFacts* free_ = nullptr;
    CalleeFacts* freeEnd_ = nullptr;
  };
  CalleeTable Callees{Arena.Resource};

  // ---- global constants: keyed as functions are (a merged constant the
  // tables make at each ask is then made once) ----
  std::pmr::unordered_map<FunctionKey, std::shared_ptr<const PHP::Nodes::Tables::ITableConstant>, FunctionKeyHash, FunctionKeyEqual>
      Constants{Arena.Resource};

  // ---- members: the name (compared exactly), the receiver's mask, the class
  // reference of a static use, and one more thing the search depends on ----
  template <class TOther>
  struct MemberKey {
    Syntax::Name Name;
    uint64_t Mask = 0;
    const void* StaticReference = nullptr;
    TOther Other{};
    bool operator==(const MemberKey& other) const {
      return Mask == other.Mask && StaticReference == other.StaticReference && Other == other.Other &&
             Name.Value() == other.Name.Value();
    }
  };
  // The same key with the name borrowed from the use: a use met before finds
  // its entry without taking a count on the name's text (two atomic
  // operations on a text that every thread's uses of the name share).
  template <class TOther>
  struct MemberKeyView {
    const Syntax::Name& Name;
    uint64_t Mask = 0;
    const void* StaticReference = nullptr;
    TOther Other{};
  };
  template <class TOther>
  struct MemberKeyHash {
    using is_transparent = void;
    size_t operator()(const MemberKey<TOther>& key) const noexcept {
      return Combine(key.Name, key.Mask, key.StaticReference, key.Other);
    }
    size_t operator()(const MemberKeyView<TOther>& key) const noexcept {
      return Combine(key.Name, key.Mask, key.StaticReference, key.Other);
    }
    static size_t Combine(const Syntax::Name& name, uint64_t mask, const void* staticReference, TOther other) noexcept {
      size_t h = static_cast<uint32_t>(name.GetHashCode());
      h = h * 0x9E3779B97F4A7C15ull ^ mask;
      h = h * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(staticReference);
      return h * 0x9E3779B97F4A7C15ull ^ OtherBits(other);
    }
    static size_t OtherBits(const void* other) { return reinterpret_cast<uintptr_t>(other); }
    static size_t OtherBits(int32_t other) { return static_cast<uint32_t>(other); }
  };
  template <class TOther>
  struct MemberKeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return a.Mask == b.Mask && a.StaticReference == b.StaticReference && a.Other == b.Other && a.Name.Value() == b.Name.Value();
    }
  };
  template <class TMember>
  struct FoundMembers {
    Resolution::ResultList<TMember> Members;
    Resolution::MemberResolutionResult Result;
  };

  // Properties: the other thing is the magic method asked for. Beside the
  // classes found, what follows from them and the receiver alone, worked out
  // at the first use: the key the property's dynamic assignments are kept
  // under and whether the receiver is this routine's own class.
  using FieldKey = MemberKey<const void*>;
  using FieldKeyView = MemberKeyView<const void*>;
  struct FoundFields : FoundMembers<PHP::Nodes::Tables::ITableVar> {
    bool Settled = false;
    bool ThisType = false;
    Analysis::Tables::DynamicPropertyKey DynamicKey;
    // The members' merged type, kept when each came from the declaration
    // alone (hint, @var, relation attribute): read in this visitor's context
    // at the members' own call sites, it is the same at every use, since the
    // context only grows and an entry it has is found again.
    bool DeclaredKept = false;
    std::optional<PHP::Nodes::TypeRef::TypeRefMask> Declared;
  };
  std::pmr::unordered_map<FieldKey, FoundFields, MemberKeyHash<const void*>, MemberKeyEqual<const void*>> Fields{Arena.Resource};

  // Methods: what the candidates are sorted by of the arguments (how many
  // are given, or -1 when none can count).
  using MethodKey = MemberKey<int32_t>;
  using MethodKeyView = MemberKeyView<int32_t>;
  using FoundMethods = FoundMembers<PHP::Nodes::Tables::ITableFunction>;
  std::pmr::unordered_map<MethodKey, FoundMethods, MemberKeyHash<int32_t>, MemberKeyEqual<int32_t>> Methods{Arena.Resource};

  // ---- dynamic properties: a type the store keeps (a mask of the store's
  // context for the property's class) taken into this visitor's context. The
  // store's contexts only grow, so one mask of one always names the same
  // types; each entry holds its context, whose address is then not reused. ----
  struct StoredTypeKey {
    const TypeRef::TypeRefContext* Context = nullptr;
    uint64_t Mask = 0;
    bool operator==(const StoredTypeKey& other) const { return Context == other.Context && Mask == other.Mask; }
  };
  struct StoredTypeKeyHash {
    size_t operator()(const StoredTypeKey& key) const noexcept {
      return (reinterpret_cast<uintptr_t>(key.Context) * 0x9E3779B97F4A7C15ull) ^ key.Mask;
    }
  };
  struct StoredType {
    std::shared_ptr<const TypeRef::TypeRefContext> Context;
    PHP::Nodes::TypeRef::TypeRefMask Mask;
  };
  std::pmr::unordered_map<StoredTypeKey, StoredType, StoredTypeKeyHash> StoredTypes{Arena.Resource};

  // The set that carries the routines in progress into a callee's analysis,
  // kept between requests instead of made for each.
  std::unique_ptr<std::unordered_set<const Syntax::Ast::LangElement*>> SpareRecursion;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
