#pragma once
// The flow state of one block of a routine's graph: the type of every variable
// at that point, which variables may be initialized, facts learned from
// existence tests, the constant values of variables and the narrowed types of
// other expressions. All states of one analysis share a CommonState: what is
// true of the routine as a whole, and its variable table.
//
// Absent dictionaries stay absent: a merge runs on every edge of the graph, and
// most states never learn a fact.
#include <cstdint>
#include <cstring>
#include <memory>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/LocalsTable.h"
#include "syntax/SemanticComparison.h"
#include "text/Names.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Syntax {
class SyntaxArena;
}

namespace Quillon::PHP::ControlFlow::Analysis {

// The variables' types of one state, the first few in place: a state is
// copied on every edge of the graph, and most routines have a handful of
// variables, so most copies make no second allocation. The length is fixed
// once made. A longer array is on the heap, or in an arena that outlives it
// (the states a graph keeps on its blocks).
class VarTypeArray {
 public:
  static constexpr size_t InPlace = 12;

  VarTypeArray() = default;
  VarTypeArray(const VarTypeArray& other) : size_(other.size_) {
    if (size_ > InPlace) {
      heap_ = AllocateHeap(size_, heapClass_);
      ownsHeap_ = true;
      std::copy_n(other.data(), size_, heap_);
    } else {
      CopyInPlace(other);
    }
  }
  VarTypeArray(const VarTypeArray& other, Syntax::SyntaxArena& arena);
  VarTypeArray& operator=(const VarTypeArray&) = delete;
  ~VarTypeArray() {
    if (ownsHeap_) FreeHeap(heap_, heapClass_);
  }

  void assign(size_t count, TypeRefMask value);
  // The first count masks of other (which has as many) over this array's,
  // which has as many.
  void CopyPrefix(const VarTypeArray& other, size_t count);
  size_t size() const { return size_; }
  TypeRefMask* data() { return heap_ ? heap_ : inPlace_; }
  const TypeRefMask* data() const { return heap_ ? heap_ : inPlace_; }
  TypeRefMask& operator[](size_t i) { return data()[i]; }
  const TypeRefMask& operator[](size_t i) const { return data()[i]; }
  TypeRefMask* begin() { return data(); }
  TypeRefMask* end() { return data() + size_; }
  const TypeRefMask* begin() const { return data(); }
  const TypeRefMask* end() const { return data() + size_; }
  bool operator==(const VarTypeArray& other) const { return size_ == other.size_ && std::equal(begin(), end(), other.begin()); }

 private:
  // A short array copies its whole room at once, a fixed-length copy the
  // compiler inlines, where a copy of the used length calls memmove.
  void CopyInPlace(const VarTypeArray& other) {
    if (other.heap_ == nullptr) std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
    else std::copy_n(other.heap_, size_, inPlace_);
  }

  // Room on the heap for at least count masks, of the size class it gets;
  // taken from and given back to this thread's spare arrays of the class
  // (the states of one routine all have the same length).
  static TypeRefMask* AllocateHeap(size_t count, uint8_t& sizeClass);
  static void FreeHeap(TypeRefMask* heap, uint8_t sizeClass) noexcept;

  uint32_t size_ = 0;
  bool ownsHeap_ = false;
  uint8_t heapClass_ = 0;
  TypeRefMask* heap_ = nullptr;
  TypeRefMask inPlace_[InPlace];
};

class LocalsState {
 public:
  struct ConstrainKey {
    std::u16string Subject;
    int32_t Kind = 0;

    bool operator==(const ConstrainKey& other) const;
    size_t GetHashCode() const;
    struct Hash {
      size_t operator()(const ConstrainKey& k) const { return k.GetHashCode(); }
    };
  };
  // Existence facts are booleans; a variable's constant value is a value handle.
  using ConstraintValue = std::variant<bool, Helpers::ValueRef>;
  // The facts and values of a state, each key once, in the order of their
  // kinds (those of one kind in the order they came). A state holds a few:
  // one array is copied, searched and joined in one pass, where a hash table
  // made a node per entry on every copy a write or a join asked for.
  using ConstraintMap = std::vector<std::pair<ConstrainKey, ConstraintValue>>;
  // The narrowed types of expressions other than plain variables, each
  // expression once by meaning (Syntax::SemanticComparer), in the order they
  // were first set. A state holds a few, copied on every edge: one array is
  // copied in one allocation (none when empty), where a hash table made a
  // node per entry. Each entry keeps its expression's hash, so that a copy or
  // a join hashes no tree again, and a search compares the expressions only
  // when their hashes agree.
  struct ExpressionTypeEntry {
    Syntax::Ast::Expression* Expr = nullptr;
    TypeRefMask Mask;
    uint32_t Hash = 0;
  };
  using ExpressionTypeMap = std::vector<ExpressionTypeEntry>;

  static constexpr int32_t ClassConstraint = 1;
  static constexpr int32_t ConstantConstraint = 2;
  static constexpr int32_t PropertyConstraint = 3;
  static constexpr int32_t FunctionConstraint = 4;
  // A variable's value entry: no subject, and a negative kind made from the
  // variable's index (facts have kinds 1-4), so that the key, made on every
  // assignment and copied with every state, is hashed and compared at once.
  static ConstrainKey VariableValueKey(int32_t index) { return ConstrainKey{std::u16string(), -1 - index}; }

  class CommonState {
   public:
    explicit CommonState(std::shared_ptr<LocalsTable> locals);
    // treeNames: by index, the tree's name each variable was first met as
    // (empty when none), or nothing. The state holds them, and a use whose
    // name shares one's text block is found without comparing characters.
    CommonState(std::shared_ptr<LocalsTable> locals, std::vector<Syntax::VariableName> treeNames);
    // The same with the table of names by hash already made over the
    // variables (the collecting visitor's, whose slots hold the text of
    // treeNames only); empty slots make it here.
    CommonState(std::shared_ptr<LocalsTable> locals, std::vector<Syntax::VariableName> treeNames,
                std::vector<VarNameSlot> slots);

    LocalsTable& Locals() const { return *locals_; }
    const std::shared_ptr<LocalsTable>& SharedLocals() const { return locals_; }
    // -1 for a name that is not a variable of the routine.
    int32_t IndexOf(std::u16string_view name) const { return IndexOf(name, static_cast<uint32_t>(Syntax::HashOrdinal(name))); }
    // The same for a name of the tree, whose hash is known. Asked at every
    // variable use: most uses share the text block of the name the slot was
    // made from, found at the first probe here without a call.
    int32_t IndexOf(const Syntax::VariableName& name) const {
      const auto hash = static_cast<uint32_t>(name.GetHashCode());
      const VarSlot& first = varSlots_[hash & slotMask_];
      if (first.Hash == hash && first.Text == name.Value().data()) return first.Index;
      return IndexOfProbing(name);
    }
    uint64_t UsedVars() const { return usedVars_; }
    uint64_t InitializedVars() const { return initializedVars_; }

    void SetUsed(int32_t index) {
      if (index >= 0 && index < LocalsTable::TrackedVariables) usedVars_ |= uint64_t(1) << index;
    }
    // `global $g` makes $g a reference without reading it.
    void ClearUsed(int32_t index) {
      if (index >= 0 && index < LocalsTable::TrackedVariables) usedVars_ &= ~(uint64_t(1) << index);
    }
    void SetInitialized(int32_t index) {
      if (index >= 0 && index < LocalsTable::TrackedVariables) initializedVars_ |= uint64_t(1) << index;
    }
    void SetVarSummary(int32_t index, std::u16string summary);
    const std::u16string* GetVarSummary(int32_t index) const;
    void AddIgnoredVar(std::u16string name);
    bool IsIgnoredVar(std::u16string_view name) const;
    // Assigned somewhere and never read; only the tracked variables.
    std::vector<LocalVariable::VarInfo> GetUnusedVars() const;
    // After eval every variable may have been read or written.
    void SetAll() { usedVars_ = initializedVars_ = ~0ull; }

   private:
    // hash: the name's ordinal hash (Syntax::HashOrdinal).
    int32_t IndexOf(std::u16string_view name, uint32_t hash) const;
    int32_t IndexOfProbing(const Syntax::VariableName& name) const;
    // Makes the table of names by hash over the variables and treeNames_.
    void BuildSlots();

    std::shared_ptr<LocalsTable> locals_;
    // Open addressing over the variables' names (the table's own, by index:
    // its list is fixed once made): the analysis looks a variable up by name
    // at every use; a probe here compares the kept hash before the text, with
    // no division and no node to chase.
    // The characters of a slot are those of a name in treeNames_, which keeps
    // them alive: no other text can come to stand at their address, and a
    // name of the same length there is this one.
    using VarSlot = VarNameSlot;
    const LocalVariable::VarInfo* vars_ = nullptr;
    std::vector<VarSlot> varSlots_;
    size_t slotMask_ = 0;  // varSlots_.size() - 1
    std::vector<Syntax::VariableName> treeNames_;
    std::unique_ptr<std::unordered_map<int32_t, std::u16string>> varSummaries_;
    std::unique_ptr<std::unordered_set<std::u16string>> ignoredVars_;
    uint64_t usedVars_ = 0;
    uint64_t initializedVars_ = 0;
  };

  LocalsState(std::shared_ptr<LocalsTable> locals, std::shared_ptr<CommonState> common);
  LocalsState(const LocalsState& other);
  // A copy whose variables' types, when they do not fit in place, live in the
  // arena: the arena must outlive the state.
  LocalsState(const LocalsState& other, Syntax::SyntaxArena& arena);
  // The join of two states of one routine; arrays of different length are an argument error.
  LocalsState(const LocalsState& a, const LocalsState& b);
  LocalsState& operator=(const LocalsState&) = delete;

  // States come and go on every branch and condition of a walk: their room
  // is taken from and given back to a short list of this thread's, where it
  // is still in the cache, before the allocator is asked.
  static void* operator new(size_t size);
  static void operator delete(void* room, size_t size) noexcept;

  static LocalsState& CreateOrCopyFrom(std::unique_ptr<LocalsState>& target, const LocalsState& source);

  CommonState& Common() const { return *common_; }
  const std::shared_ptr<CommonState>& SharedCommon() const { return common_; }
  std::span<const TypeRefMask> VarTypes() const { return {varTypes_.data(), varTypes_.size()}; }
  uint64_t InitializedVars() const { return initializedVars_; }
  const ConstraintMap* Constraints() const { return constraints_.get(); }
  // Nothing when the state holds no expression type.
  const ExpressionTypeMap* ExpressionTypes() const { return expressionTypes_.empty() ? nullptr : &expressionTypes_; }

  // By index; a negative index stands for a name that is no variable and does nothing.
  void SetVarInternal(int32_t index, TypeRefMask mask);
  void SetVarValueInternal(int32_t index, Helpers::ValueRef value);
  bool IsVarInitialized(int32_t index) const;
  void SetVarInitialized(int32_t index, bool initialized);
  void SetVarRef(int32_t index);

  // By name.
  void SetVar(std::u16string_view name, TypeRefMask mask) { SetVarInternal(common_->IndexOf(name), mask); }
  void SetVarValue(std::u16string_view name, Helpers::ValueRef value) {
    SetVarValueInternal(common_->IndexOf(name), std::move(value));
  }
  void SetVarInitialized(std::u16string_view name, bool initialized) {
    SetVarInitialized(common_->IndexOf(name), initialized);
  }
  void SetVarRef(std::u16string_view name) { SetVarRef(common_->IndexOf(name)); }
  void SetVarUsed(std::u16string_view name) { common_->SetUsed(common_->IndexOf(name)); }
  const std::u16string* GetVarSummary(std::u16string_view name) const {
    return common_->GetVarSummary(common_->IndexOf(name));
  }
  // -1 for a name that is no variable.
  TypeRefMask GetVarType(std::u16string_view name) const;
  // "this" that is no variable is an object of any class.
  TypeRefMask GetVarType(std::u16string_view name, bool markUsed) { return GetVarTypeAt(common_->IndexOf(name), name, markUsed); }
  TypeRefMask GetVarType(const Syntax::VariableName& name, bool markUsed) {
    return GetVarTypeAt(common_->IndexOf(name), name.Value(), markUsed);
  }
  // The same with the name's index found (CommonState::IndexOf).
  TypeRefMask GetVarTypeAt(int32_t index, std::u16string_view name, bool markUsed);

  std::optional<bool> ClassExists(std::u16string_view name) const { return Fact(ClassConstraint, name); }
  std::optional<bool> ConstantExists(std::u16string_view name) const { return Fact(ConstantConstraint, name); }
  std::optional<bool> PropertyExists(std::u16string_view name) const { return Fact(PropertyConstraint, name); }
  std::optional<bool> FunctionExists(std::u16string_view name) const { return Fact(FunctionConstraint, name); }
  std::optional<bool> MethodExists(TypeRefMask type, std::u16string_view method) const;
  // Records an existence fact (kinds 1-4).
  void SetConstraint(int32_t kind, std::u16string subject, bool value);
  void RemoveConstraint(int32_t kind, std::u16string_view subject);

  void SetExpressionType(Syntax::Ast::Expression* expr, TypeRefMask mask);
  bool TryGetExpressionType(Syntax::Ast::Expression* expr, TypeRefMask& mask) const;
  bool RemoveExpressionType(Syntax::Ast::Expression* expr, bool includeContaining);

  bool MergeFrom(const LocalsState& other);
  bool MergeConstraintsFrom(const LocalsState& other);
  void CopyFrom(const LocalsState& other);
  // Leaves target as target->CopyFrom(*source) would, by handing it source's
  // state instead of copying it: source is left with target's old state, set
  // so that a copy into it later gives what a copy into its old state would
  // (whether it holds an empty list of facts or none decides what a copy of an
  // empty one makes, and so what a later join reports as changed). States of
  // different routines or lengths are copied.
  static void TakeOver(std::unique_ptr<LocalsState>& target, std::unique_ptr<LocalsState>& source);
  // A closure's state starting from its parent's: the expression types cross type tables.
  void TransferConstraintsFrom(const LocalsState& other);
  void FlowThroughEval();

  bool Equals(const LocalsState& other) const;
  bool operator==(const LocalsState& other) const { return Equals(other); }
  size_t GetHashCode() const;

 private:
  std::optional<bool> Fact(int32_t kind, std::u16string_view subject) const;
  // The facts to write to: made when absent, this state's own copy when shared.
  ConstraintMap& OwnConstraints();
  void RemoveVarValue(int32_t index);

  std::shared_ptr<CommonState> common_;
  VarTypeArray varTypes_;
  // Shared between copies until one of them writes: states are copied on every
  // edge of the graph, and their facts and values seldom change on the way.
  std::shared_ptr<ConstraintMap> constraints_;
  ExpressionTypeMap expressionTypes_;
  uint64_t initializedVars_ = 0;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis
