/*
 * Compares nodes by kind and case-folded name, and climbs the parent chain to the root or to the
 * enclosing type. The members of BaseNode only forward to NodeComparer, so equality and order
 * share one folding rule and an order of 0 means the nodes are equal.
 */
#include "model/project/NodeHelpers.h"

#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes {

namespace {
// Folds ASCII letters only, so names that differ in the case of an accented letter stay different.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Folding to lower case decides where the characters between Z and a go: an underscore (95) sorts
// before every letter, as a is 97. When one text is a prefix of the other, the shorter comes
// first.
int32_t CompareIgnoreCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

bool NodeComparer::EqualsImpl(std::u16string_view a, std::u16string_view b) { return CompareIgnoreCase(a, b) == 0; }

bool NodeComparer::EqualsImpl(const INode* a, const INode* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Kind() == b->Kind() && EqualsImpl(a->Name(), b->Name());
}

int32_t NodeComparer::CompareImpl(const INode* a, const INode* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  if (a->Kind() != b->Kind()) return a->Kind() < b->Kind() ? -1 : 1;
  return CompareIgnoreCase(a->Name(), b->Name());
}

bool BaseNode::Equals(const BaseNode* other) const { return NodeComparer::EqualsImpl(this, other); }
bool BaseNode::Equals(std::u16string_view name) const { return NodeComparer::EqualsImpl(Name(), name); }
int32_t BaseNode::CompareTo(const BaseNode* other) const { return NodeComparer::CompareImpl(this, other); }

}  // namespace Quillon::PHP::Nodes

namespace Quillon::PHP::Nodes::Helpers {

const BaseNode* NodeHelpers::GetRoot(const BaseNode* node) {
  if (!node) throw Platform::ArgumentNullException("node");
  while (node->Parent()) node = node->Parent();
  return node;
}

// The walk starts at the parent, so a type node yields the type around it, not itself.
const ITypeNode* NodeHelpers::GetTypeScope(const BaseNode* node) {
  for (const BaseNode* n = node ? node->Parent() : nullptr; n; n = n->Parent()) {
    if (auto* type = FastCast<const ITypeNode>(n)) return type;
  }
  return nullptr;
}

}  // namespace Quillon::PHP::Nodes::Helpers
