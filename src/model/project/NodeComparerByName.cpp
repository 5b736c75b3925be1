/*
 * Orders nodes for name-sorted arrays and gives a looser equality and hash over the same nodes.
 * The node overload of Compare hands two qualified names to the part-by-part overload and plain
 * names to CompareText, where the case rule of the instance applies. Equality and hashing ignore
 * case for both instances, so two nodes can be equal here and still sort apart.
 */
#include "model/project/NodeComparerByName.h"

#include "model/contracts/Nodes.h"
#include "model/library/BaseLibraryNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes {

const NodeComparerByName& NodeComparerByName::OrdinalIgnoreCaseComparer() {
  static const NodeComparerByName instance(Platform::StringComparison::OrdinalIgnoreCase);
  return instance;
}

const NodeComparerByName& NodeComparerByName::OrdinalComparer() {
  static const NodeComparerByName instance(Platform::StringComparison::Ordinal);
  return instance;
}

int32_t NodeComparerByName::CompareText(std::u16string_view a, std::u16string_view b) const {
  int c = comparison_ == Platform::StringComparison::Ordinal ? Platform::Ordinal::Compare(a, b)
                                                             : Platform::OrdinalIgnoreCase::Compare(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Lines up a's parts with b's, where partOf runs on from b's namespaces to its name and then to
// empty text. For A\B against A\B\C both parts match, and one namespace against two gives -1; the
// other way round C meets empty text and gives 1.
int32_t NodeComparerByName::Compare(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b) const {
  auto as = a.Namespaces(), bs = b.Namespaces();
  auto partOf = [&](size_t i) -> std::u16string_view {
    if (i < bs.size()) return bs[i].Value();
    if (i == bs.size()) return b.Name().Value();
    return {};
  };
  for (size_t i = 0; i < as.size(); ++i)
    if (int32_t c = CompareText(as[i].Value(), partOf(i))) return c;
  if (int32_t c = CompareText(a.Name().Value(), partOf(as.size()))) return c;
  return as.size() < bs.size() ? -1 : 0;
}

int32_t NodeComparerByName::Compare(const INode* a, const INode* b) const {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  int32_t c;
  auto* qa = FastCast<const INodeWithQualifiedName>(a);
  auto* qb = FastCast<const INodeWithQualifiedName>(b);
  if (qa && qb) c = Compare(qa->QualifiedName(), qb->QualifiedName());
  else c = CompareText(a->Name(), b->Name());
  if (c != 0) return c;
  auto* la = FastCast<const Library::BaseLibraryNode>(a);
  auto* lb = FastCast<const Library::BaseLibraryNode>(b);
  if (!la || !lb) return 0;
  auto liveA = !la->Compatibility()->IsDeprecated() ? 1 : 0;
  auto liveB = !lb->Compatibility()->IsDeprecated() ? 1 : 0;
  // With a live and b deprecated this is 0 - 1 = -1, so the live node sorts first.
  return liveB - liveA;
}

bool NodeComparerByName::Equals(const INode* a, const INode* b) const {
  if (a == b) return true;
  if (!a || !b) return false;
  return Platform::OrdinalIgnoreCase::Equals(a->Name(), b->Name());
}

// Has to ignore case because Equals does: equal nodes must hash alike.
size_t NodeComparerByName::GetHashCode(const INode* node) const {
  return node ? Platform::OrdinalIgnoreCase::Hash(node->Name()) : 0;
}

}  // namespace Quillon::PHP::Nodes
