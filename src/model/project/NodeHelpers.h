#pragma once
// Small services over semantic nodes: equality and ordering, navigation up the
// chain of declaring nodes.
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/contracts/Nodes.h"
#include "analysis/flow/IRoutine.h"
#include "model/project/BaseNode.h"

namespace Quillon::PHP::Nodes {

struct NodeComparer {
  // Same object, or the same kind and names equal ignoring case (ordinal).
  static bool EqualsImpl(const INode* a, const INode* b);
  static bool EqualsImpl(std::u16string_view a, std::u16string_view b);
  // By kind, then by name ignoring case; null first.
  static int32_t CompareImpl(const INode* a, const INode* b);
};

}  // namespace Quillon::PHP::Nodes

namespace Quillon::PHP::Nodes::Helpers {

struct NodeHelpers {
  // The last node of the parent chain; a null node names "node".
  static const BaseNode* GetRoot(const BaseNode* node);
  // The nearest enclosing type node above the node (the node itself excluded), or null.
  static const ITypeNode* GetTypeScope(const BaseNode* node);
  // The routine that holds the element: the file's top-level code, a
  // function, method, property hook, or a closure (with the routine around
  // it); null for a detached element.
  static std::shared_ptr<ControlFlow::IRoutine> GetContainingRoutine(const Syntax::Ast::LangElement* element);
};

}  // namespace Quillon::PHP::Nodes::Helpers
