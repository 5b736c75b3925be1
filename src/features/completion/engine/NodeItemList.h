#pragma once
// The completion list: each candidate's display text (its name, "$" and the
// name, the name relative to the typed namespace, a use alias, a leading
// backslash, a namespace segment), duplicates and excluded nodes dropped,
// and the order the editor shows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features/completion/parser/NodeInfo.h"
#include "model/contracts/INode.h"
#include "model/contracts/Sequence.h"

namespace Quillon::PHP::CodeSense::Completion {

struct NodeItem {
  std::u16string Name;
  Nodes::NodePtr Node;
  // 0 an ordinary item, 3 a name that needs an import to be reached as written.
  uint8_t Kind = 0;
};

class NodeItemList {
 public:
  // comparer: 0 by node, 1 by kind and display text, 2 also by qualified name.
  void ResolveDisplayText(const Nodes::Sequence<Nodes::NodePtr>& nodes, const Parser::ICodeSenseNodeInfo& context,
                          bool addFullyQualifiedOnly, int32_t comparer, bool sort);
  const std::vector<NodeItem>& Items() const { return items_; }
  // The nodes that got an item of their own, in the order first listed.
  const std::vector<Nodes::NodePtr>& Nodes() const { return nodes_; }

  // Ignores a leading "$" and compares at most 16 characters; the kind breaks ties.
  static int Compare(const NodeItem& a, const NodeItem& b);

 private:
  class Builder;
  std::vector<NodeItem> items_;
  std::vector<Nodes::NodePtr> nodes_;
};

}  // namespace Quillon::PHP::CodeSense::Completion
