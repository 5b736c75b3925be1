#pragma once
// The node of one parsed file: the root of its declaration nodes, the routine
// of its top-level code for the flow analysis and the type context of that
// code (no self, no parent). One node per GlobalCode element: a new parse
// gives a new element and so a new node.
#include <atomic>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>
#include <optional>
#include <string>

#include "analysis/flow/IRoutine.h"
#include "model/ast/BaseAstNode.h"
#include "model/ast/NodeBlock.h"
#include "model/ast/RoutineSlots.h"
#include "model/contracts/Projects.h"
#include "model/contracts/TypeContexts.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
}

namespace Quillon::PHP::Nodes::Ast {

using TypeRefMask = TypeRef::TypeRefMask;

class FunctionNode;
class TypeNode;
class ConstantNode;

class GlobalCodeNode final : public BaseAstNode,
                             public Project::IFileInfo,
                             public Project::IFileDeclarations,
                             public TypeRef::ITypeContext {
 public:
  // Use GetNode; public for the shared pointer the element keeps.
  explicit GlobalCodeNode(Syntax::Ast::GlobalCode* globalCode);

  // The file's node, the same object on every call for the element; made
  // under the element's own lock the first time.
  static GlobalCodeNode* GetNode(Syntax::Ast::GlobalCode* globalCode);

  // The file's path; empty without a source unit.
  std::u16string_view Name() const override;
  NodeKind Kind() const override { return NodeKind::Unknown; }
  const Syntax::Ast::LangElement* Element() const override;
  Syntax::Ast::GlobalCode* GlobalCodeElement() const { return routine_.GlobalCode(); }

  ~GlobalCodeNode() override;

  // The file's declarations, built on first use and published once with a
  // compare-exchange from null; never null, the same array on every call.
  // The project's tables keep the functions and constants by their places
  // among the nodes (FunctionTable, ConstantTable): their arrays here are
  // made on the first call.
  std::span<const std::shared_ptr<const Tables::ITableFunction>> Functions() const override;
  std::span<const std::shared_ptr<const Tables::ITableType>> Types() const override;
  std::span<const std::shared_ptr<const Tables::ITableConstant>> Constants() const override;
  NodeList<FunctionNode> FunctionNodes() const;
  NodeList<TypeNode> TypeNodes() const;
  NodeList<ConstantNode> ConstantNodes() const;
  // One of the nodes FunctionNodes or ConstantNodes gave, as the tables hold
  // it: sharing the count of the nodes' block.
  std::shared_ptr<const Tables::ITableFunction> FunctionTable(const FunctionNode* node) const;
  std::shared_ptr<const Tables::ITableConstant> ConstantTable(const ConstantNode* node) const;

  // The place of one of the file's functions among its array's slots; null
  // slots for a node the published array does not hold.
  RoutineSlotsRef RoutineSlotsOf(const FunctionNode* node) const;

  // The file's top-level code as a routine.
  const ControlFlow::IRoutine& Routine() const { return routine_; }

  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                          const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const override;

 private:
  class GlobalCodeRoutine final : public ControlFlow::IRoutine {
   public:
    explicit GlobalCodeRoutine(Syntax::Ast::GlobalCode* globalCode) : globalCode_(globalCode) {}
    Syntax::Ast::GlobalCode* GlobalCode() const { return globalCode_; }
    Syntax::Ast::LangElement* Element() const override;
    Syntax::Ast::TypeDecl* TypeCtx() const override { return nullptr; }
    std::optional<Syntax::QualifiedName> NewScope() const override { return std::nullopt; }
    // Top-level code takes no parameters: one empty signature for every file.
    const Syntax::Ast::Signature& Signature() const override;
    std::optional<std::span<Syntax::Ast::Statement* const>> Body() const override;
    // From 0 over the whole text of the file.
    Text::Span BodySpan() const override;
    Syntax::Ast::TypeRef* ReturnType() const override { return nullptr; }
    Syntax::QualifiedNameRef Name() const override;
    const Syntax::NamingContext& NamingCtx() const override;
    Syntax::SourceUnit* SourceUnit() const override;

   private:
    Syntax::Ast::GlobalCode* globalCode_;
  };

  // The nodes, side by side in their block, and the same nodes as the table
  // contracts the caches read: in the block's tail, after the array's own
  // fields (Eager), or made on the first ask; every empty array is one
  // shared instance.
  template <class TNode, class TTable, bool Eager>
  class Members {
   public:
    using TablePtr = std::shared_ptr<const TTable>;
    // The tail `nodes` needs for the array.
    static NodeBlockTail Tail() { return {sizeof(Members), Eager ? sizeof(TablePtr) : 0}; }
    static const Members* Create(NodeRun<TNode> nodes);
    static void Destroy(const Members* members);
    NodeList<TNode> Nodes() const { return NodeList<TNode>(&owner_, static_cast<const TNode*>(owner_.get()), count_); }
    std::span<const TablePtr> Tables() const;
    TablePtr TableOf(const TNode* node) const { return TablePtr(owner_, node); }

    // The slots of the routines: functions only.
    const RoutineSlots& Routines() const { return routines_; }
    size_t Count() const { return count_; }
    const TNode* First() const { return static_cast<const TNode*>(owner_.get()); }

   private:
    Members() = default;
    // The eager array.
    TablePtr* MutableTables() const { return reinterpret_cast<TablePtr*>(const_cast<Members*>(this) + 1); }
    size_t count_ = 0;
    // Shares the count of the nodes' block and points at its first node.
    std::shared_ptr<const void> owner_;
    [[no_unique_address]] std::conditional_t<std::is_same_v<TNode, FunctionNode>, RoutineSlots, NoRoutineSlots> routines_;
    struct NoTables {};
    // The array made on the first ask, published with a compare-exchange.
    [[no_unique_address]] mutable std::conditional_t<Eager, NoTables, std::atomic<TablePtr*>> lazy_{};
  };
  using FunctionMembers = Members<FunctionNode, Tables::ITableFunction, false>;
  using TypeMembers = Members<TypeNode, Tables::ITableType, true>;
  using ConstantMembers = Members<ConstantNode, Tables::ITableConstant, false>;
  template <class TMembers, class Build>
  const TMembers& Get(std::atomic<const TMembers*>& slot, Build build) const;

  mutable std::atomic<const FunctionMembers*> functions_{nullptr};
  // The types' array is made with them: the sub-type tables read it of every file.
  mutable std::atomic<const TypeMembers*> types_{nullptr};
  mutable std::atomic<const ConstantMembers*> constants_{nullptr};
  // Holds the file's element for the node too.
  GlobalCodeRoutine routine_;
};

}  // namespace Quillon::PHP::Nodes::Ast
