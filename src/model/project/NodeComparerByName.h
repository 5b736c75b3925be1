#pragma once
// Ordering of nodes by name, for the name-sorted member and symbol arrays of
// types and libraries, and the binary search over them. An array sorted with
// one instance must be searched with the same one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "model/contracts/INode.h"
#include "platform/StringComparison.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes {

class NodeComparerByName {
 public:
  // Functions, types and constants of a library; methods of types.
  static const NodeComparerByName& OrdinalIgnoreCaseComparer();
  // Global variables of a library; properties and class constants of types.
  static const NodeComparerByName& OrdinalComparer();

  // Namespace parts in turn, then the name; a name orders before the longer
  // names it is a prefix of.
  int32_t Compare(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b) const;
  // Qualified names when both have one, else names; among equal library
  // nodes the one not deprecated first.
  int32_t Compare(const INode* a, const INode* b) const;
  bool operator()(const INode* a, const INode* b) const { return Compare(a, b) < 0; }
  int32_t CompareText(std::u16string_view a, std::u16string_view b) const;

  // Names equal ignoring case, for both instances.
  bool Equals(const INode* a, const INode* b) const;
  size_t GetHashCode(const INode* node) const;

  // The nodes of the sorted array whose name equals `name`, as a sub-span.
  template <class P>
  static std::span<const P> BinarySearch(const NodeComparerByName& comparer, std::span<const P> array,
                                         std::u16string_view name) {
    if (array.empty() || name.empty()) return {};
    auto nameOf = [](const P& p) -> std::u16string_view { return p ? NodeOf(p)->Name() : std::u16string_view(); };
    if (array.size() == 1) return comparer.CompareText(nameOf(array[0]), name) == 0 ? array : std::span<const P>();
    size_t lo = 0, hi = array.size();
    size_t at = array.size();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      int32_t c = comparer.CompareText(name, nameOf(array[mid]));
      if (c == 0) {
        at = mid;
        break;
      }
      if (c < 0) hi = mid;
      else lo = mid + 1;
    }
    if (at == array.size()) return {};
    size_t first = at, last = at + 1;
    while (first > 0 && comparer.CompareText(nameOf(array[first - 1]), name) == 0) --first;
    while (last < array.size() && comparer.CompareText(nameOf(array[last]), name) == 0) ++last;
    return array.subspan(first, last - first);
  }

 private:
  explicit NodeComparerByName(Platform::StringComparison comparison) : comparison_(comparison) {}
  template <class P>
  static const INode* NodeOf(const P& p) {
    if constexpr (std::is_pointer_v<P>) return p;
    else return &*p;
  }

  Platform::StringComparison comparison_;
};

}  // namespace Quillon::PHP::Nodes
