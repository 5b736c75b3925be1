#pragma once
// PHP's vocabulary that no manual book declares: the superglobals, the
// console variables, the magic methods, the constructs that look like
// functions, the language keywords with their snippets, the default books
// and the keys of $_SERVER. Summaries are localized texts read when asked,
// so they follow the language in force.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/library/KeywordNodes.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/LibraryNode.h"

namespace Quillon::PHP::Nodes::Builtin {

// A superglobal or console variable: its help page is the manual's page of
// reserved variables.
class BuiltinVariableNode final : public Library::LibraryVariableNode {
 public:
  using LibraryVariableNode::LibraryVariableNode;
  std::optional<std::u16string> F1HelpUrl() const override;
};

// A magic method of no class: what completion offers inside any class body.
// Its summary is a localized text, read when asked.
class BuiltinMethodNode final : public Library::LibraryMethodNode {
 public:
  BuiltinMethodNode(const Manual::Model::Function& record, std::function<std::u16string()> summary)
      : LibraryMethodNode(record, nullptr) {
    if (summary) StoreSummaryGetter(std::move(summary));
  }
  std::optional<std::u16string> Summary() const override;
};

struct ManualNodes {
  static const std::vector<std::shared_ptr<const BuiltinVariableNode>>& Superglobals();
  static const std::vector<std::shared_ptr<const BuiltinVariableNode>>& ConsoleAppGlobalVariables();
  static const std::vector<std::shared_ptr<const BuiltinMethodNode>>& MagicMethods();
  static const std::vector<std::shared_ptr<const Library::CommonKeywordNode>>& GlobalKeywords();
  // argv and argc owned by the node.
  static Library::LibraryNode::NodeList MakeConsoleGlobals(const BaseNode* owner);
  // include, include_once, require, require_once and clone, owned by the library.
  static Library::LibraryNode::NodeList GetFunctions(const Library::LibraryNode& owner);
  // The books' libraries in the current language, in order; a name without
  // a book is skipped.
  static std::vector<std::shared_ptr<Library::LibraryNode>> GetBookNodes(const std::vector<std::u16string>& names);
  // What an empty php.stubs setting means.
  static const std::vector<std::u16string>& DefaultStubs();
};

}  // namespace Quillon::PHP::Nodes::Builtin

namespace Quillon::PHP::Nodes::ManualHelp {

// The keys of $_SERVER with their types, compared exactly.
class ServerVariableProvider {
 public:
  static const ServerVariableProvider& Instance();
  // In their documented order.
  const std::vector<std::pair<std::u16string, std::u16string>>& Keys() const { return keys_; }
  const std::u16string* TypeOf(std::u16string_view key) const;

 private:
  ServerVariableProvider();
  std::vector<std::pair<std::u16string, std::u16string>> keys_;
};

}  // namespace Quillon::PHP::Nodes::ManualHelp
