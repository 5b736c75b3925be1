#pragma once
// The common base of the semantic nodes: the link to the declaring node and
// the defaults of the facets every node answers.
#include <optional>
#include <string>

#include "model/contracts/INode.h"
#include "model/contracts/Locations.h"

namespace Quillon::PHP::Nodes {

class BaseNode : public virtual INodeWithHelp, public virtual INodeWithSpan, public virtual IHasSummary {
 public:
  explicit BaseNode(const BaseNode* parent) : parent_(parent) {}
  BaseNode(const BaseNode&) = delete;
  BaseNode& operator=(const BaseNode&) = delete;
  ~BaseNode() override = default;

  // The declaring node: the file node of a top-level declaration, the type of a
  // member; null for a top node.
  const BaseNode* Parent() const { return parent_; }

  std::optional<std::u16string> Summary() const override {
    std::u16string text;
    if (TryGetSummary(text)) return text;
    return std::nullopt;
  }
  std::optional<std::u16string> F1HelpUrl() const override { return std::nullopt; }
  std::shared_ptr<const INodeSpan> NodeSpan() const override { return nullptr; }

  // Same kind and names equal ignoring case (or the same object).
  bool Equals(const BaseNode* other) const;
  bool Equals(std::u16string_view name) const;
  int32_t CompareTo(const BaseNode* other) const;

 private:
  const BaseNode* parent_;
};

}  // namespace Quillon::PHP::Nodes
