#pragma once
// Small services over semantic nodes: equality and ordering, navigation up the
// chain of declaring nodes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/Locations.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeContexts.h"
#include "text/Span.h"
#include "analysis/flow/IRoutine.h"
#include "model/project/BaseNode.h"
#include "model/project/NodeHelpersLists.h"

namespace Quillon::PHP::Nodes {

struct NodeComparer {
  // Same object, or the same kind and names equal ignoring case (ordinal).
  static bool EqualsImpl(const INode* a, const INode* b);
  static bool EqualsImpl(std::u16string_view a, std::u16string_view b);
  // By kind, then by name ignoring case; null first.
  static int32_t CompareImpl(const INode* a, const INode* b);
};

}  // namespace Quillon::PHP::Nodes

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class FunctionDecl;
class TypeDecl;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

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

  // Positions, paths, summaries and calling types (NodeHelpersNodes.cpp).
  static bool TryGetPosition(const INode* node, int32_t& line, int32_t& column);
  static bool TryGetPosition(int32_t spanStart, const Syntax::SourceUnit* unit, int32_t& line, int32_t& column);
  // Index 0 is (0, 0); a negative index the invalid position.
  static LinePosition GetPositionFromIndex(std::u16string_view text, int32_t index);
  static PositionRange GetRangeFromSpan(std::u16string_view text, Text::Span span);
  // Through the unit's text projection (embedded PHP) into the source
  // document; a unit without one is its own source.
  static bool TryMapToSource(const Syntax::SourceUnit* unit, int32_t index, LinePosition& position);
  static bool TryMapToSource(const Syntax::SourceUnit* unit, Text::Span span, PositionRange& range);
  static bool TryGetFilePath(const INode* node, std::u16string& path);
  static bool TryGetNodeSpan(const INode* node, std::shared_ptr<const INodeSpan>& span);
  // The node's summary with "{@inheritdoc}" (or an empty summary) filled from
  // the base types' summaries; a private member keeps its own, a class does
  // not take an interface's. A null node names "node".
  static bool TryResolveSummary(const INode* node, const std::shared_ptr<const Tables::ITables>& tables, std::u16string& summary);
  static std::vector<Syntax::QualifiedName> GetCallingTypeNames(const TypeRef::ICallSiteContext* context);
  // The declaration carries the ignore tag, or is a polyfill.
  static bool IsIgnored(const Syntax::Ast::FunctionDecl* function);
  static bool IsIgnored(const Syntax::Ast::TypeDecl* type);
  // Declared conditionally under !function_exists (or !class_exists...) of its
  // own name while a reference of its project declares that name already.
  static bool IsPolyfill(const Syntax::Ast::FunctionDecl* function);
  static bool IsPolyfill(const Syntax::Ast::TypeDecl* type);

  template <class T>
  static std::vector<std::shared_ptr<const T>> EnumerateReferences(const std::shared_ptr<const Project::IReference>& start) {
    return NodeHelpersLists::EnumerateReferences<T>(start);
  }
  static std::vector<std::shared_ptr<const Project::IFileInfo>> EnumerateFiles(const std::shared_ptr<const Project::IReference>& start) {
    return NodeHelpersLists::EnumerateFiles(start);
  }
};

}  // namespace Quillon::PHP::Nodes::Helpers
