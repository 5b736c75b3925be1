#pragma once
// What the element at a caret stands for, and the building blocks the
// completion engine shares with it: the classes of the expression before
// "->" or "::", the type of an expression at the caret, the guessed parents
// of a trait, the values an argument expects, and paths.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "features/completion/engine/BoundNode.h"
#include "features/completion/engine/CompletionNodes.h"
#include "features/completion/parser/NodeInfo.h"
#include "model/contracts/Projects.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers

namespace Quillon::PHP::Syntax::Ast {
class Statement;
}

namespace Quillon::PHP::CodeSense::Completion {

using ClassRefGraph = ControlFlow::TypeRef::Helpers::ClassRefGraph;
using ClassRefNode = ControlFlow::TypeRef::Helpers::ClassRefNode;
using TablesPtr = std::shared_ptr<const Nodes::Project::INodesCollection>;
using Parser::ICodeSenseNodeInfo;

struct NodeResolver {
  // An object shape among the types of a member-of expression.
  struct StructuredObjectNode {
    std::shared_ptr<Nodes::TypeRef::TypeRefContext> TypeContext;
    std::vector<std::pair<std::u16string, Nodes::TypeRef::TypeRefMask>> Properties;
  };

  // The classes of the expression left of "->" or "::" (or of the context's
  // type names for a static access) and the object shapes among its types.
  static void GetIsMemberOf(ClassRefGraph& graph, const TablesPtr& tables, const ICodeSenseNodeInfo& info, int32_t flags,
                            std::vector<ClassRefNode*>& classes, std::vector<StructuredObjectNode>& shapes);
  static bool TryResolveClassNameFast(ClassRefGraph& graph, const ICodeSenseNodeInfo& info, ClassRefNode*& node);
  // The type of an expression at the context's caret; the context it is in goes out.
  static Nodes::TypeRef::TypeRefMask ResolveExpressionType(const TablesPtr& tables, const Parser::CodeSenseContext& context,
                                                           Syntax::Ast::Expression* expression, int32_t flags,
                                                           std::shared_ptr<Nodes::TypeRef::TypeRefContext>& typeContext);
  // The classes that a trait is used by, or its declared parent.
  static std::vector<ClassRefNode*> GuessTraitParentType(const TablesPtr& tables, ClassRefGraph& graph,
                                                         const Syntax::Ast::TypeDecl* trait);
  // The innermost statement, namespace or type declaration at a position of a statement list.
  static Syntax::Ast::LangElement* FindScopeBelow(std::span<Syntax::Ast::Statement* const> statements, int32_t position);
  // Library-internal nodes with no source of their own are never offered.
  static bool IsInternal(const Nodes::INode& node);

  // The values expected at the argument holding the caret; named arguments,
  // path arguments and the declare statement after the open tag.
  static void CollectExpectedNodes(std::vector<NodePtr>& list, const TablesPtr& tables, const ICodeSenseNodeInfo& info,
                                   bool& hasConstantUse, bool applyListedFilters);
  // The callables whose signature applies at the argument list around the caret.
  static std::vector<BoundNode> ResolveCallable(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<BoundNode> ResolveNodes(const TablesPtr& tables, const ICodeSenseNodeInfo& info);

  // The base directories a typed path is read against, and the path relative to them.
  static bool CollectPossibleBasePaths(const ICodeSenseNodeInfo& info, std::vector<std::u16string>& bases,
                                       std::u16string& relative);
  // The entries of the directory the typed path names, under the first base that lists.
  static std::vector<NodePtr> CompletePathNodes(const ICodeSenseNodeInfo& info);
};

}  // namespace Quillon::PHP::CodeSense::Completion
