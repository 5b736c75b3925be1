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
#include "model/ast/RoutineDocSlots.h"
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
  std::span<const std::shared_ptr<const Tables::ITableFunction>> Functions() const override;
  std::span<const std::shared_ptr<const Tables::ITableType>> Types() const override;
  std::span<const std::shared_ptr<const Tables::ITableConstant>> Constants() const override;
  NodeList<FunctionNode> FunctionNodes() const;
  NodeList<TypeNode> TypeNodes() const;
  NodeList<ConstantNode> ConstantNodes() const;

  // The doc-types slot of one of the file's functions; null for a node the
  // published array does not hold.
  std::atomic<const RoutineDocTypes*>* DocTypesSlotOf(const FunctionNode* node) const;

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
  // contracts the caches read, in the block's tail; every empty array is one
  // shared instance.
  template <class TNode, class TTable>
  class Members {
   public:
    // The tail `nodes` needs for the array.
    static NodeBlockTail Tail() { return {sizeof(Members), sizeof(std::shared_ptr<const TTable>)}; }
    static const Members* Create(NodeRun<TNode> nodes);
    static void Destroy(const Members* members);
    NodeList<TNode> Nodes() const { return NodeList<TNode>(&owner_, static_cast<const TNode*>(owner_.get()), count_); }
    // Right after the array's own fields.
    std::span<const std::shared_ptr<const TTable>> Tables() const {
      return {reinterpret_cast<const std::shared_ptr<const TTable>*>(this + 1), count_};
    }

    // The slot of the node at `index`: functions only.
    std::atomic<const RoutineDocTypes*>& DocTypesSlot(size_t index) const { return docTypes_.At(index, count_); }
    size_t Count() const { return count_; }
    const TNode* First() const { return static_cast<const TNode*>(owner_.get()); }

   private:
    Members() = default;
    std::shared_ptr<const TTable>* MutableTables() { return reinterpret_cast<std::shared_ptr<const TTable>*>(this + 1); }
    size_t count_ = 0;
    // Shares the count of the nodes' block and points at its first node.
    std::shared_ptr<const void> owner_;
    [[no_unique_address]] std::conditional_t<std::is_same_v<TNode, FunctionNode>, RoutineDocSlots, NoRoutineDocSlots> docTypes_;
  };
  template <class TNode, class TTable>
  using MembersSlot = std::atomic<const Members<TNode, TTable>*>;
  template <class TNode, class TTable, class Build>
  const Members<TNode, TTable>& Get(MembersSlot<TNode, TTable>& slot, Build build) const;

  mutable MembersSlot<FunctionNode, Tables::ITableFunction> functions_{nullptr};
  mutable MembersSlot<TypeNode, Tables::ITableType> types_{nullptr};
  mutable MembersSlot<ConstantNode, Tables::ITableConstant> constants_{nullptr};
  // Holds the file's element for the node too.
  GlobalCodeRoutine routine_;
};

}  // namespace Quillon::PHP::Nodes::Ast
