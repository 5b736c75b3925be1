#pragma once
// Classes that lend their members to another through @mixin: the record of one
// such class as the class graph collects it, and the contract of the
// declarations that name their mixins.
#include <cstdint>
#include <vector>

#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers

namespace Quillon::PHP::ControlFlow::Nodes {

using TypeRef::Helpers::ClassRefGraph;
using TypeRef::Helpers::ClassRefNode;

// A class node with the flags of the source that named it.
struct MixinClassRefNode {
  MixinClassRefNode(TypeRef::Helpers::ClassRefNode* classRefNode, int32_t flags) : ClassRefNode(classRefNode), Flags(flags) {
    if (!classRefNode) throw Platform::ArgumentNullException("classRefNode");
  }
  TypeRef::Helpers::ClassRefNode* ClassRefNode;
  int32_t Flags;
};

class IClassWithMixins {
 public:
  virtual ~IClassWithMixins() = default;
  // Appends the class nodes of the declaration's mixins. `reached` is the node
  // the lookup is at, `origin` the node it started from; both help resolve names.
  virtual void CollectMixins(std::vector<MixinClassRefNode>& list, ClassRefGraph& graph, ClassRefNode* reached,
                             ClassRefNode* origin) const = 0;
  // False when CollectMixins never appends anything: a look-up through the
  // class graph then skips the type's mixins at once.
  virtual bool MayHaveMixins() const { return true; }
};

struct ClassWithMixinsExtensions {
  // The declaration's mixins, with `flags` ORed into every entry it appended.
  static void CollectMixins(const IClassWithMixins& type, std::vector<MixinClassRefNode>& list, ClassRefGraph& graph,
                            ClassRefNode* reached, ClassRefNode* origin, int32_t flags) {
    const size_t before = list.size();
    type.CollectMixins(list, graph, reached, origin);
    for (size_t i = before; i < list.size(); ++i) {
      if (!list[i].ClassRefNode) throw Platform::ArgumentNullException("classRefNode");
      list[i].Flags |= flags;
    }
  }
};

}  // namespace Quillon::PHP::ControlFlow::Nodes
