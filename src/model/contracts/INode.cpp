#include "model/contracts/INode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes {

NodePtr NodeExtensions::UnwrapAlias(NodePtr node) {
  constexpr NodeKind kindBits = NodeKind::LocalVariable | NodeKind::Function | NodeKind::Constant | NodeKind::IsTypeMember;
  // Alias chains come from user code (class_alias of an alias ...); a bound
  // keeps a cycle from looping.
  for (int step = 0; step < 8 && node; ++step) {
    const auto* alias = FastCast<const IAliasedNode>(node.get());
    if (alias == nullptr) break;
    NodePtr target = alias->AliasTarget();
    if (!target || (target->Kind() & kindBits) != (node->Kind() & kindBits)) break;
    node = std::move(target);
  }
  return node;
}

}  // namespace Quillon::PHP::Nodes
