#pragma once
// Walks over the references of projects and lookups over node lists.
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "text/Names.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

struct NodeHelpersLists {
  // Breadth first from the start, each reference once (by identity), those
  // of kind T in the order met.
  template <class T>
  static std::vector<std::shared_ptr<const T>> EnumerateReferences(const std::shared_ptr<const Project::IReference>& start) {
    std::vector<std::shared_ptr<const T>> result;
    std::deque<std::shared_ptr<const Project::IReference>> queue;
    std::unordered_set<const Project::IReference*> visited;
    if (start) queue.push_back(start);
    while (!queue.empty()) {
      auto next = std::move(queue.front());
      queue.pop_front();
      if (!next || !visited.insert(next.get()).second) continue;
      if (auto wanted = FastPointerCast<const T>(next)) result.push_back(std::move(wanted));
      for (auto& reference : next->References()) queue.push_back(std::move(reference));
    }
    return result;
  }

  // The files of every project reachable from the start.
  static std::vector<std::shared_ptr<const Project::IFileInfo>> EnumerateFiles(const std::shared_ptr<const Project::IReference>& start) {
    std::vector<std::shared_ptr<const Project::IFileInfo>> files;
    for (const auto& project : EnumerateReferences<Project::IProject>(start))
      for (const auto& file : project->Files()) files.push_back(file);
    return files;
  }

  // Keyed by qualified name; a later node of an equal name replaces the earlier.
  template <class T>
  static std::unordered_map<Syntax::QualifiedName, std::shared_ptr<const T>, Syntax::QualifiedName::Hash> ToDictionarySafe(
      std::span<const std::shared_ptr<const T>> nodes) {
    std::unordered_map<Syntax::QualifiedName, std::shared_ptr<const T>, Syntax::QualifiedName::Hash> map(nodes.size());
    for (const auto& node : nodes)
      if (node) map.insert_or_assign(node->QualifiedName(), node);
    return map;
  }

  // The first node named exactly so (case-sensitive).
  template <class Range>
  static auto FirstOrDefault(const Range& nodes, std::u16string_view name) -> std::remove_cvref_t<decltype(*std::begin(nodes))> {
    for (const auto& node : nodes)
      if (node && node->Name() == name) return node;
    return {};
  }
  // The first node of that qualified name (ignoring case).
  template <class Range>
  static auto FirstOrDefault(const Range& nodes, const Syntax::QualifiedName& name)
      -> std::remove_cvref_t<decltype(*std::begin(nodes))> {
    for (const auto& node : nodes)
      if (node && node->QualifiedName().Equals(name)) return node;
    return {};
  }
};

}  // namespace Quillon::PHP::Nodes::Helpers
