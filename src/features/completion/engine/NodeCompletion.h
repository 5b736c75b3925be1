#pragma once
// The completion engine: which semantic nodes a recognised context offers.
// It dispatches on the context's usage flags and collects declarations of the
// project and its libraries, members, variables, keywords, magic constants
// and the completion-only nodes; naming and ordering are the list's business.
#include <memory>
#include <unordered_set>
#include <vector>

#include "features/completion/engine/NodeResolver.h"
#include "model/contracts/Sequence.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::CodeSense::Completion {

using NodeSeq = Nodes::Sequence<NodePtr>;

// Nodes in the order they came, one per name compared without case.
class NodeNameSet {
 public:
  bool Add(NodePtr node);
  bool Contains(std::u16string_view name) const { return names_.count(name) != 0; }
  const std::vector<NodePtr>& Items() const { return items_; }
  std::vector<NodePtr>& Items() { return items_; }
  size_t Size() const { return items_.size(); }

 private:
  std::unordered_set<std::u16string_view, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> names_;
  std::vector<NodePtr> items_;
};

struct NodeCompletion {
  // A null context is an argument-null error naming "info".
  static NodeSeq CompleteNodes(const TablesPtr& tables, const std::shared_ptr<const ICodeSenseNodeInfo>& info);
  // The values the argument at the caret expects; with hasConstantUse they stand alone.
  static std::vector<NodePtr> CollectExpectedNodes(const TablesPtr& tables, const ICodeSenseNodeInfo& info, bool& hasConstantUse);

  static NodeSeq GetLocals(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetLocalVariables(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  // Variables written near the caret that the analysis has not met.
  static void CollectVariablesFromTokens(Parser::TokensBuffer& buffer, int32_t caret, NodeNameSet& set,
                                         const std::shared_ptr<Tables::LocalsAtCaret>& locals);
  static NodeSeq GetKeywords(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetReserveds(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetPseudoConsts(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static NodeSeq GetTypeHints(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static NodeSeq AfterNew(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static NodeSeq AfterThrowNew(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static NodeSeq GetUseCompletion(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetNamespaceCompletion(const TablesPtr& tables);
  static std::vector<NodePtr> GetArrayIndexes(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> SuggestedPhpDocTags(const ICodeSenseNodeInfo& info);

  // Members (after "->", "::" and "::$"), methods by name, overrides.
  static NodeSeq GetTypeMembers(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetMethods(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetPossibleOverrides(const TablesPtr& tables, const ICodeSenseNodeInfo& info);
  static std::vector<NodePtr> GetFunctionStrings(const TablesPtr& tables, const ICodeSenseNodeInfo& info);

  static bool CanBeInstantiated(const Nodes::ITypeNode& type);
  static bool IsExceptionClass(const Nodes::ITypeNode& type, ClassRefGraph& graph);
};

}  // namespace Quillon::PHP::CodeSense::Completion
