#pragma once
// The variables of one routine, fixed before its analysis: their kinds in
// index order, the routine's own type table in which every mask of the
// analysis is made, the union of the types each variable takes anywhere, the
// variables that are references and the union of returned types.
//
// The table and its type table are shared (the routine node's result, every
// block state and completion's answer hold them), hence the shared pointers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/types/TypeRefContext.h"

namespace Quillon::PHP::ControlFlow {
class IRoutine;
}
namespace Quillon::PHP::Nodes::Tables {
class ITables;
}
namespace Quillon::PHP::Syntax::Ast {
class Expression;
}

namespace Quillon::PHP::ControlFlow::Analysis {

using TypeRef::TypeRefContext;
using TypeRef::TypeRefMask;

enum class VarKind : int32_t {
  Local = 0,
  Global = 1,
  Parameter = 2,
  UseVariable = 3,
  This = 4,
  Static = 5,
  ComponentData = 6,
};

struct LocalVariable {
  static constexpr int32_t KindMask = 7;
  static constexpr int32_t PromotedProperty = 8;
  static constexpr int32_t GlobalStatement = 16;

  struct VarInfo {
    int32_t Flags = 0;
    // Start of the name of the first occurrence; 0 for variables that are not in the text.
    int32_t SpanStart = 0;
    std::u16string VarName;

    VarKind Kind() const { return static_cast<VarKind>(Flags & KindMask); }
    bool IsPromotedProperty() const { return (Flags & PromotedProperty) != 0; }
    bool IsGlobalStatement() const { return (Flags & GlobalStatement) != 0; }
    bool IsEmpty() const { return VarName.empty() && Flags == 0 && SpanStart == 0; }
  };
};

// Whether two variable names are the same text. The analysis asks it at every
// variable use; the library's comparison of UTF-16 text goes one character at
// a time, this one four at a time.
inline bool SameVarName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const char16_t* p = a.data();
  const char16_t* q = b.data();
  size_t n = a.size();
  for (; n >= 4; n -= 4, p += 4, q += 4) {
    uint64_t x, y;
    std::memcpy(&x, p, sizeof x);
    std::memcpy(&y, q, sizeof y);
    if (x != y) return false;
  }
  for (; n != 0; --n)
    if (*p++ != *q++) return false;
  return true;
}

// A slot of a table of variable names by hash (open addressing, a
// power-of-two size, at most half full). The visitor that collects a
// routine's variables builds one, and the analysis' common state keeps it to
// look variables up by name at every use.
struct VarNameSlot {
  uint32_t Hash = 0;
  int32_t Index = -1;  // into the variables; -1: empty
  // The characters of the tree's name the entry was made from, null for a
  // name from elsewhere. Names in a parsed file share one text block per
  // spelling: a use whose name points at the same characters is the same
  // name without a comparison. Whoever keeps the slots keeps the tree names
  // alive, so the block cannot go and its address come to hold another text.
  const char16_t* Text = nullptr;
};

class LocalsState;

class LocalsTable {
 public:
  // Collects the routine's variables, makes its type table and the initial
  // state with parameters, $this, globals, statics, closure uses and Blade
  // data initialised. tables are the project's (also the Blade component-data
  // provider); extraNodes are further expressions whose variables count.
  static void Create(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables,
                     std::span<Syntax::Ast::Expression* const> extraNodes, std::shared_ptr<LocalsTable>& table,
                     std::unique_ptr<LocalsState>& state);

  // Per-variable bit sets cover the first 64 variables only.
  static constexpr int32_t TrackedVariables = 64;

  LocalsTable(std::shared_ptr<TypeRefContext> ctx, std::vector<LocalVariable::VarInfo> variables);
  virtual ~LocalsTable() = default;
  LocalsTable(const LocalsTable&) = delete;
  LocalsTable& operator=(const LocalsTable&) = delete;

  // Clears what the second pass computes again.
  virtual void StartSecondPass() { resultType_ = 0; }
  virtual void FlowThroughYield(TypeRefMask, TypeRefMask) {}
  virtual TypeRefMask GetResolvedResultType(const IRoutine& routine);

  TypeRefContext& TypeCtx() const { return *typeCtx_; }
  const std::shared_ptr<TypeRefContext>& SharedTypeCtx() const { return typeCtx_; }
  const std::vector<TypeRefMask>& VarTypes() const { return varTypes_; }
  const std::vector<LocalVariable::VarInfo>& Variables() const { return variables_; }
  int32_t Count() const { return static_cast<int32_t>(variables_.size()); }
  uint64_t ReferenceVars() const { return referenceVars_; }
  void SetAllReferences() { referenceVars_ = ~0ull; }
  TypeRefMask ResultType() const { return resultType_; }

  void AddVarType(int32_t index, TypeRefMask mask) {
    if (index >= 0 && index < Count()) varTypes_[static_cast<size_t>(index)] |= mask;
  }
  void ResetVarType(int32_t index) {
    if (index >= 0 && index < Count()) varTypes_[static_cast<size_t>(index)] = 0;
  }
  void SetReference(int32_t index) {
    if (index >= 0 && index < TrackedVariables) referenceVars_ |= uint64_t(1) << index;
  }
  bool IsReference(int32_t index) const {
    return index >= 0 && index < TrackedVariables && (referenceVars_ & (uint64_t(1) << index)) != 0;
  }
  void FlowThroughReturn(TypeRefMask mask) { resultType_ |= mask; }

  // Linear: tables are small and the block states keep a dictionary of their own.
  TypeRefMask GetVarType(std::u16string_view name) const;
  // An empty record when there is no such variable.
  LocalVariable::VarInfo GetVarInfo(std::u16string_view name) const;

  class LocalsTableWithYield;

 protected:
  TypeRefMask resultType_ = 0;

 private:
  std::shared_ptr<TypeRefContext> typeCtx_;
  std::vector<TypeRefMask> varTypes_;
  std::vector<LocalVariable::VarInfo> variables_;
  uint64_t referenceVars_ = 0;
};

// The table of a generator: it also collects what is yielded, and its result
// is a Generator of key, value, sent and returned types.
class LocalsTable::LocalsTableWithYield final : public LocalsTable {
 public:
  using LocalsTable::LocalsTable;

  void StartSecondPass() override {
    resultType_ = 0;
    yieldKeyType_ = 0;
    yieldValueType_ = 0;
  }
  void FlowThroughYield(TypeRefMask key, TypeRefMask value) override {
    yieldKeyType_ |= key;
    yieldValueType_ |= value;
  }
  TypeRefMask GetResolvedResultType(const IRoutine& routine) override;

  TypeRefMask YieldKeyType() const { return yieldKeyType_; }
  TypeRefMask YieldValueType() const { return yieldValueType_; }

 private:
  TypeRefMask yieldKeyType_ = 0;
  TypeRefMask yieldValueType_ = 0;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis
