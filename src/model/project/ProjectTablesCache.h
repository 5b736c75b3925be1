#pragma once
// The per-project index of everything the files declare under one kind of
// key: a map from key to the nodes of that key, kept current by the
// container's file events, with a record per file of what it put in so that a
// changed or removed file is taken out exactly. A subclass says which nodes a
// file gives (GetNodes), the key of a node (GetKey) and how the nodes of one
// key become one (MergeNodes).
//
// Nodes are shared pointers or small values; a node equals only itself (its
// operator==: identity for shared pointers). One lock guards the map, the
// file list and the file index; every writer takes it through the upgradeable
// mode. No code holds the locks of two caches at once: GetNodes runs before
// the lock is taken, and MergeNodes must not call back into a cache.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/contracts/Projects.h"
#include "model/contracts/Sequence.h"
#include "model/project/FileNodes.h"
#include "platform/Exceptions.h"
#include "platform/UpgradeableReaderWriterLock.h"

namespace Quillon::PHP::Nodes::Project {

template <class TNode, class TKey, class TKeyHash = std::hash<TKey>, class TKeyEqual = std::equal_to<TKey>>
class ProjectTablesCache {
 public:
  using NodeArray = std::vector<TNode>;

  ProjectTablesCache(const ProjectTablesCache&) = delete;
  ProjectTablesCache& operator=(const ProjectTablesCache&) = delete;
  virtual ~ProjectTablesCache() { Dispose(); }

  // The key's node: the default for none, the node itself for one, else
  // MergeNodes of the key's nodes in the order they were added.
  TNode GetNode(const TKey& key) const {
    NodeArray nodes;
    {
      Platform::UpgradeableReaderWriterLock::ReadScope read(lock_);
      auto it = map_.find(key);
      if (it == map_.end()) return TNode{};
      if (!it->second.list) return it->second.single;
      nodes = *it->second.list;
      // Merging under the read lock: what it merges is what the map held.
      return MergeNodes(nodes);
    }
  }

  // Every node of every file, newest file first, each file's nodes in
  // GetNodes order; nodes added with AddToDictionary are not listed. Walks a
  // snapshot of the file list taken under the read lock when enumeration
  // starts.
  Sequence<TNode> EnumerateNodes() const {
    return Sequence<TNode>([this]() -> typename Sequence<TNode>::Cursor {
      auto snapshot = std::make_shared<std::vector<std::shared_ptr<const NodeArray>>>();
      {
        Platform::UpgradeableReaderWriterLock::ReadScope read(lock_);
        snapshot->reserve(files_.size());
        for (const FileElement& element : files_) snapshot->push_back(element.nodes);
      }
      return [snapshot, file = size_t(0), index = size_t(0)]() mutable -> std::optional<TNode> {
        while (file < snapshot->size()) {
          const NodeArray& nodes = *(*snapshot)[file];
          if (index < nodes.size()) return nodes[index++];
          ++file;
          index = 0;
        }
        return std::nullopt;
      };
    });
  }

  bool IsEmpty() const {
    Platform::UpgradeableReaderWriterLock::ReadScope read(lock_);
    return files_.empty();
  }

  // Replaces everything the file of that path gave by the nodes.
  // Readers wait while the map changes, so what need not be done under the
  // write lock is not: the keys and the new file element are made before it,
  // and the replaced element (whose nodes may be the last owners of a file's
  // tree) is released after it.
  void UpdateNode(std::u16string_view path, NodeArray nodes) {
    FileList replaced, added;
    if (!nodes.empty()) {
      std::vector<TKey> keys = KeysOf(nodes);
      added.push_front(FileElement{std::make_shared<const NodeArray>(std::move(nodes)), std::move(keys)});
    }
    std::u16string key(path);
    {
      Platform::UpgradeableReaderWriterLock::UpgradeableScope scope(lock_);
      auto indexed = index_.find(path);
      if (added.empty() && indexed == index_.end()) return;
      scope.EnterWrite();
      if (indexed != index_.end()) {
        RemoveElement(indexed->second, replaced);
        index_.erase(indexed);
      }
      if (!added.empty()) {
        AddToMap(*added.front().nodes, added.front().keys);
        files_.splice(files_.begin(), added);
        index_.emplace(std::move(key), files_.begin());
      }
    }
    changes_.fetch_add(1);
  }

  void RemoveNode(std::u16string_view path) {
    FileList removed;
    {
      Platform::UpgradeableReaderWriterLock::UpgradeableScope scope(lock_);
      auto indexed = index_.find(path);
      if (indexed == index_.end()) return;
      scope.EnterWrite();
      RemoveElement(indexed->second, removed);
      index_.erase(indexed);
    }
    changes_.fetch_add(1);
  }

  // Nodes of no file: found by GetNode, never enumerated, kept through every
  // file event.
  void AddToDictionary(std::span<const TNode> nodes) {
    if (nodes.empty()) return;
    std::vector<TKey> keys = KeysOf(nodes);
    {
      Platform::UpgradeableReaderWriterLock::WriteScope write(lock_);
      AddToMap(nodes, keys);
    }
    changes_.fetch_add(1);
  }

  // Raised once after each change of the map.
  int32_t ChangeCount() const { return changes_.load(); }

  // Ends the updates; the map keeps its last contents.
  void Dispose() {
    if (!project_) return;
    project_->NodeUpdated().Unsubscribe(updatedToken_);
    project_->NodeRemoved().Unsubscribe(removedToken_);
    project_ = nullptr;
  }

 protected:
  explicit ProjectTablesCache(IProjectContainer* project) : project_(project) {
    if (project == nullptr) throw Platform::ArgumentNullException("project");
  }

  // Called by the most derived constructor, when GetNodes can run: subscribes
  // first, then indexes the files the container holds (an event that comes
  // meanwhile is applied on its own; applying a file twice is harmless).
  void Initialize() {
    updatedToken_ = project_->NodeUpdated().Subscribe(
        [this](const FileNodePtr& file, const std::u16string&, ContainerUpdateFlags) { OnNodeUpdated(file); });
    removedToken_ = project_->NodeRemoved().Subscribe([this](const std::u16string& path) { RemoveNode(path); });
    for (const FileNodePtr& file : project_->Files()) OnNodeUpdated(file);
  }

  virtual NodeArray GetNodes(const IFileInfo& file) const = 0;
  virtual TKey GetKey(const TNode& node) const = 0;
  virtual TNode MergeNodes(std::span<const TNode> nodes) const = 0;

  IProjectContainer* Project() const { return project_; }

 private:
  struct Entry {
    TNode single{};
    std::unique_ptr<NodeArray> list;  // from the second distinct node on
  };
  struct FileElement {
    std::shared_ptr<const NodeArray> nodes;
    // The nodes' keys, taken when they were added: a replaced file's nodes
    // may point into a tree that is gone by the time they are taken out.
    std::vector<TKey> keys;
  };
  using FileList = std::list<FileElement>;

  void OnNodeUpdated(const FileNodePtr& file) {
    if (!file) return;
    NodeArray nodes = GetNodes(*file);  // before any lock
    UpdateNode(FileNodes::GetPath(file.get()), std::move(nodes));
  }

  std::vector<TKey> KeysOf(std::span<const TNode> nodes) const {
    std::vector<TKey> keys;
    keys.reserve(nodes.size());
    for (const TNode& node : nodes) keys.push_back(GetKey(node));
    return keys;
  }

  void AddToMap(std::span<const TNode> nodes, const std::vector<TKey>& keys) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      const TNode& node = nodes[i];
      auto [it, added] = map_.try_emplace(keys[i]);
      Entry& entry = it->second;
      if (added) {
        entry.single = node;
      } else if (entry.list) {
        entry.list->push_back(node);
      } else if (!(entry.single == node)) {
        entry.list = std::make_unique<NodeArray>();
        entry.list->reserve(2);
        entry.list->push_back(std::move(entry.single));
        entry.list->push_back(node);
        entry.single = TNode{};
      }
    }
  }

  void RemoveFromMap(const TNode& node, const TKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    Entry& entry = it->second;
    if (!entry.list) {
      if (entry.single == node) map_.erase(it);
      return;
    }
    for (size_t i = 0; i < entry.list->size(); ++i) {
      if (!((*entry.list)[i] == node)) continue;
      entry.list->erase(entry.list->begin() + static_cast<std::ptrdiff_t>(i));
      // A list that shrinks to one node stays a list.
      if (entry.list->empty()) map_.erase(it);
      return;
    }
  }

  // Moves the element into `removed`, for the caller to release unlocked.
  void RemoveElement(typename FileList::iterator element, FileList& removed) {
    const NodeArray& nodes = *element->nodes;
    for (size_t i = 0; i < nodes.size(); ++i) RemoveFromMap(nodes[i], element->keys[i]);
    removed.splice(removed.begin(), files_, element);
  }

  IProjectContainer* project_;
  Platform::HandlerList<>::Token updatedToken_ = 0;
  Platform::HandlerList<>::Token removedToken_ = 0;
  mutable Platform::UpgradeableReaderWriterLock lock_;
  std::unordered_map<TKey, Entry, TKeyHash, TKeyEqual> map_;
  FileList files_;  // newest file first
  std::unordered_map<std::u16string, typename FileList::iterator, FilePathComparer::Hash, FilePathComparer::Equal> index_;
  std::atomic<int32_t> changes_{0};
};

}  // namespace Quillon::PHP::Nodes::Project
