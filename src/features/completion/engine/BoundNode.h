#pragma once
// A resolved node together with the call-site context through which it was
// reached (the class a member was found on, with its type arguments).
#include <memory>

#include "model/contracts/CallSiteContexts.h"
#include "model/contracts/INode.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::CodeSense::Completion {

using Nodes::NodePtr;

struct BoundNode {
  NodePtr Node;
  std::shared_ptr<const Nodes::TypeRef::ICallSiteContext> Context;

  explicit BoundNode(NodePtr node, std::shared_ptr<const Nodes::TypeRef::ICallSiteContext> context = nullptr)
      : Node(std::move(node)), Context(std::move(context)) {
    if (!Node) throw Platform::ArgumentNullException("node");
  }
  bool operator==(const BoundNode& other) const { return Node == other.Node && Context == other.Context; }
  // Follows aliases that keep the node's kind, at most 8 steps.
  BoundNode Unalias() const { return BoundNode(Nodes::NodeExtensions::UnwrapAlias(Node), Context); }
};

}  // namespace Quillon::PHP::CodeSense::Completion
