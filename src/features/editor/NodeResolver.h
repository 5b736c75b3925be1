#pragma once
// Which semantic nodes the element at a caret stands for: the caret's
// context from the completion-context parser, looked up in the project's
// tables. Functions, types, constants, variables and the members of the
// expression before "->" or "::" (typed by the routine's flow analysis)
// resolve here; each result is bound to the call-site context it was
// reached through.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "features/completion/parser/NodeInfo.h"
#include "model/contracts/CallSiteContexts.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers

namespace Quillon::PHP::Features::Editor {

using CodeSense::Parser::ICodeSenseNodeInfo;

// A node and the call-site context through which it was reached (the shared
// empty context when none).
struct BoundNode {
  Nodes::NodePtr Node;
  Nodes::TypeRef::CallSiteContextPtr Context;

  BoundNode() = default;
  BoundNode(Nodes::NodePtr node, Nodes::TypeRef::CallSiteContextPtr context);
  // The node an alias stands for, with the same context.
  BoundNode Unalias() const;
};

// A variable of a routine: its type is what the routine's flow analysis
// gives it at the place it is used.
class LocalVariableNode final : public virtual Nodes::IVariableNode {
 public:
  // `file` keeps the tree the routine lives in.
  LocalVariableNode(std::u16string name, std::shared_ptr<const ControlFlow::IRoutine> routine, int32_t position,
                    std::shared_ptr<const Nodes::Tables::ITables> tables, std::shared_ptr<const void> file, bool isThis);

  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  Nodes::NodeKind Kind() const override { return isThis_ ? Nodes::NodeKind::ThisVariable : Nodes::NodeKind::LocalVariable; }
  std::optional<std::u16string> VariableKeyword() const override;
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  Nodes::TypeRef::TypeRefMask GetExpectedType(Nodes::TypeRef::TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext* access,
                                              int32_t flags) const override;
  const std::shared_ptr<const ControlFlow::IRoutine>& Routine() const { return routine_; }

 private:
  std::u16string name_;
  std::shared_ptr<const ControlFlow::IRoutine> routine_;
  int32_t position_;
  std::shared_ptr<const Nodes::Tables::ITables> tables_;
  std::shared_ptr<const void> file_;
  bool isThis_;
};

// A named argument of a call: the parameter of the callable it names.
class NamedArgNode final : public virtual Nodes::IVariableNode {
 public:
  NamedArgNode(std::shared_ptr<const Nodes::IFunctionNode> function, int32_t index);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return function_->GetParameterSummary(index_); }
  Nodes::NodeKind Kind() const override { return Nodes::NodeKind::NamedArgument; }
  std::optional<std::u16string> VariableKeyword() const override { return std::u16string(u"parameter"); }
  std::optional<std::u16string> InitialValue() const override { return function_->GetParameterInitValue(index_); }
  Nodes::TypeRef::TypeRefMask GetExpectedType(Nodes::TypeRef::TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext* access,
                                              int32_t flags) const override;
  const std::shared_ptr<const Nodes::IFunctionNode>& Function() const { return function_; }
  int32_t Index() const { return index_; }

 private:
  std::shared_ptr<const Nodes::IFunctionNode> function_;
  int32_t index_;
  std::u16string name_;
};

// The `class` constant every class has: a string of the class's name.
class PseudoClassConstNode final : public virtual Nodes::IConstantNode, public virtual Nodes::Tables::ITableTypeMember {
 public:
  explicit PseudoClassConstNode(Syntax::QualifiedName className) : className_(std::move(className)) {}
  std::u16string_view Name() const override { return u"class"; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  Nodes::NodeKind Kind() const override { return Nodes::NodeKind::ClassConstant; }
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(Syntax::Name(u"class"), className_); }
  std::optional<std::u16string> KnownType() const override { return std::u16string(u"string"); }
  std::optional<std::u16string> KnownValue() const override { return u"'" + className_.ToString() + u"'"; }
  Nodes::TypeRef::TypeRefMask GetType(Nodes::TypeRef::TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*) const override;
  bool TryGetValue(Nodes::ConstantValue& value) const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::Public; }
  Syntax::Name MemberName() const override { return Syntax::Name(u"class"); }
  Syntax::QualifiedName MemberOf() const override { return className_; }

 private:
  Syntax::QualifiedName className_;
};

class NodeResolver {
 public:
  NodeResolver() = delete;
  // The nodes the element of the context stands for; empty when it names nothing.
  static std::vector<BoundNode> ResolveNodes(const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                             const ICodeSenseNodeInfo& context, bool unalias);
  // The callables a call's argument list applies to: functions and methods
  // the callee names, or the constructor after `new`.
  static std::vector<BoundNode> ResolveCallable(const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                                const ICodeSenseNodeInfo& context);
  // Appends the constructor a `new` of the class reaches: mode 0 that of the
  // base class, 1 the class's own (inherited ones included), 2 those of its
  // subtypes first and then the class's own. Nothing for an interface or an
  // unknown class. True when the list grew.
  static bool ResolveConstructor(std::vector<BoundNode>& list, const Nodes::Tables::ITables& tables,
                                 ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                                 ControlFlow::TypeRef::Helpers::ClassRefNode* classNode, int32_t mode);
  // A merged node adds each of its parts; a null node adds nothing.
  static void AddToList(std::vector<BoundNode>& list, const Nodes::NodePtr& node, const Nodes::TypeRef::CallSiteContextPtr& context);
  // The classes of the expression before "->" or "::" (or of the names
  // before "::"), in order.
  static std::vector<ControlFlow::TypeRef::Helpers::ClassRefNode*> GetIsMemberOf(
      ControlFlow::TypeRef::Helpers::ClassRefGraph& graph, const std::shared_ptr<const Nodes::Tables::ITables>& tables,
      const ICodeSenseNodeInfo& context);
  // The node of a table entry, or the parts of a merged one.
  static std::vector<Nodes::NodePtr> NodesOf(const std::shared_ptr<const void>& entry, const Nodes::INode* asNode);
};

}  // namespace Quillon::PHP::Features::Editor
