#pragma once
// The per-project index of everything the files declare under one kind of
// key: a map from key to the nodes of that key, kept current by the
// container's file events, with a record per file of what it put in so that a
// changed or removed file is taken out exactly. A subclass says which nodes a
// file gives (GetNodes), the key of a node (GetKey) and how the nodes of one
// key become one (MergeNodes).
//
// Nodes are shared pointers or small values; a node equals only itself (its
// operator==: identity for shared pointers).
//
// Readers never wait: the map is an immutable snapshot (a fixed number of
// shards, each a sorted array of entries) that a writer replaces whole. The
// writer copies only the shards a file touches, publishes the new snapshot
// with one pointer store and frees the old one after a grace period, so a
// reader sees a file's nodes either all before or all after its update.
// Writers take turns on one mutex; no code holds the mutexes of two caches
// at once: GetNodes runs before it is taken, and MergeNodes runs after the
// reader has left the snapshot.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/contracts/Projects.h"
#include "model/contracts/Sequence.h"
#include "model/project/FileNodes.h"
#include "platform/Exceptions.h"
#include "platform/ReaderEpochs.h"

namespace Quillon::PHP::Nodes::Project {

// What the caches of one project share: a small number for each path any of
// them holds, so a path is stored once, not once per cache. A path is not
// copied: its number holds the file node it came from, which keeps the path
// as long as it lives, found through an open-addressed table of numbers. A
// path given without its file is kept by a small node of its own.
class TableCacheContext {
 public:
  // The path's number, made when no cache holds the path yet; each cache
  // that keeps a record of the path holds one reference.
  uint32_t Acquire(std::u16string_view path) {
    FileNodePtr none;
    return Acquire(path, none);
  }
  // The same for the path of the file, which is then the file's own text:
  // the number holds the file given last, so a replaced file's tree is not
  // kept beyond the update that replaced it; `file` gives back the file the
  // number held before, for the caller to let go of outside its locks.
  uint32_t Acquire(std::u16string_view path, FileNodePtr& file) {
    const bool own = file && FileNodes::GetPath(file.get()).data() == path.data();
    const uint32_t hash = HashOf(path);  // before the lock every cache of the project takes
    std::lock_guard lock(mutex_);
    size_t slot = 0;
    if (Lookup(path, hash, slot)) {
      const uint32_t id = slots_[slot] - 1;
      PathEntry& entry = paths_[id];
      ++entry.Refs;
      if (own) std::swap(entry.File, file);
      return id;
    }
    uint32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
    } else {
      id = static_cast<uint32_t>(paths_.size());
      // Grows by a quarter rather than doubling: the table lives as long as
      // the project, and its spare room is heap like any other.
      if (paths_.size() == paths_.capacity()) paths_.reserve(paths_.size() + paths_.size() / 4 + 16);
      paths_.emplace_back();
    }
    PathEntry& entry = paths_[id];
    if (own) entry.File = std::move(file);
    else entry.File = std::make_shared<const PathOnly>(path);
    entry.Hash = hash;
    entry.Refs = 1;
    ++live_;
    // At most three quarters of the slots taken or left as tombstones; a
    // rebuilt table holds the new path already.
    if ((used_ + 1) * 4 > slots_.size() * 3) {
      Rehash();
      return id;
    }
    if (slots_[slot] == 0) ++used_;
    slots_[slot] = id + 1;
    return id;
  }
  // The path's number with one more reference, as Acquire gives it, when a
  // cache holds the path already; false, and nothing held, when none does.
  bool Pin(std::u16string_view path, uint32_t& id) {
    const uint32_t hash = HashOf(path);
    std::lock_guard lock(mutex_);
    size_t slot = 0;
    if (!Lookup(path, hash, slot)) return false;
    id = slots_[slot] - 1;
    ++paths_[id].Refs;
    return true;
  }
  // Pin for a cache that takes a path out: false, and nothing held, also
  // when the cache of that holder bit (NewHolder) keeps no record of it.
  bool PinHeld(std::u16string_view path, uint32_t holder, uint32_t& id) {
    const uint32_t hash = HashOf(path);
    std::lock_guard lock(mutex_);
    size_t slot = 0;
    if (!Lookup(path, hash, slot)) return false;
    id = slots_[slot] - 1;
    PathEntry& entry = paths_[id];
    if (holder != 0 && (entry.Holders & holder) == 0) return false;
    ++entry.Refs;
    return true;
  }
  // A bit of its own for each of the first caches that share the context,
  // which they mark on the paths they keep records of; 0 once they are
  // used up, for a cache that then marks nothing and is never skipped.
  uint32_t NewHolder() {
    std::lock_guard lock(mutex_);
    if (holders_ == kHolderBits) return 0;
    return 1u << holders_++;
  }
  // Marks the paths a cache's records came to (true) or left (false), in
  // the order its writer applied them.
  void MarkHolders(uint32_t holder, std::span<const std::pair<uint32_t, bool>> marks) {
    if (holder == 0 || marks.empty()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [id, held] : marks) {
      PathEntry& entry = paths_[id];
      entry.Holders = held ? (entry.Holders | holder) : (entry.Holders & ~holder);
    }
  }
  // False when no cache holds the path.
  bool Find(std::u16string_view path, uint32_t& id) const {
    const uint32_t hash = HashOf(path);
    std::lock_guard lock(mutex_);
    size_t slot = 0;
    if (!Lookup(path, hash, slot)) return false;
    id = slots_[slot] - 1;
    return true;
  }
  // Lets go of `count` references; gives back the file the number held when
  // they were its last, for the caller to let go of outside its locks.
  FileNodePtr Release(uint32_t id, uint32_t count = 1) {
    if (count == 0) return nullptr;
    std::lock_guard lock(mutex_);
    PathEntry& entry = paths_[id];
    entry.Refs -= count;
    if (entry.Refs != 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = entry.Hash & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] != id + 1) continue;
      slots_[slot] = kTombstone;
      break;
    }
    FileNodePtr file = std::move(entry.File);
    entry = PathEntry{};
    free_.push_back(id);
    --live_;
    return file;
  }

 private:
  static constexpr uint32_t kTombstone = ~0u;
  static constexpr uint32_t kHolderBits = 8;
  static constexpr uint32_t kRefBits = 32 - kHolderBits;
  // A path given without a file.
  class PathOnly final : public IFileInfo, public IFileWithPath {
   public:
    explicit PathOnly(std::u16string_view path) : path_(path) {}
    std::u16string_view FilePath() const override { return path_; }

   private:
    std::u16string path_;
  };
  struct PathEntry {
    FileNodePtr File;  // whose path it is
    uint32_t Hash = 0;
    // The references, and the holder bits of the caches that keep a record
    // of the path: a path has a few references at a time, one per cache and
    // per update under way.
    uint32_t Refs : kRefBits = 0;
    uint32_t Holders : kHolderBits = 0;
  };

  static uint32_t HashOf(std::u16string_view path) { return static_cast<uint32_t>(FilePathComparer::HashOf(path)); }

  // The slot of the path's number, true; or false and the first free slot
  // on its probe.
  bool Lookup(std::u16string_view path, uint32_t hash, size_t& slot) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    size_t free = SIZE_MAX;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t value = slots_[i];
      if (value == 0) {
        slot = free == SIZE_MAX ? i : free;
        return false;
      }
      if (value == kTombstone) {
        if (free == SIZE_MAX) free = i;
        continue;
      }
      const PathEntry& entry = paths_[value - 1];
      if (entry.Hash != hash) continue;
      // Most look-ups give a path as it was stored: compared as it is before
      // the comparison that ignores case.
      const std::u16string_view held = FileNodes::GetPath(entry.File.get());
      if (SameText(held, path) || FilePathComparer::Equals(held, path)) {
        slot = i;
        return true;
      }
    }
  }
  static bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
  }
  void Rehash() {
    size_t size = 16;
    while (size < live_ * 2) size *= 2;  // at most half full after the rebuild
    std::vector<uint32_t> slots(size, 0);
    for (uint32_t id = 0; id < paths_.size(); ++id) {
      if (paths_[id].Refs == 0) continue;
      size_t i = paths_[id].Hash & (size - 1);
      while (slots[i] != 0) i = (i + 1) & (size - 1);
      slots[i] = id + 1;
    }
    slots_.swap(slots);
    used_ = live_;
  }

  mutable std::mutex mutex_;
  std::vector<PathEntry> paths_;  // by number
  std::vector<uint32_t> slots_;   // number + 1; 0 empty; a power of two long
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  size_t used_ = 0;  // slots not empty, tombstones included
  uint32_t holders_ = 0;  // holder bits given out
};

template <class TNode, class TKey, class TKeyHash = std::hash<TKey>, class TKeyEqual = std::equal_to<TKey>>
class ProjectTablesCache {
 public:
  using NodeArray = std::vector<TNode>;

  ProjectTablesCache(const ProjectTablesCache&) = delete;
  ProjectTablesCache& operator=(const ProjectTablesCache&) = delete;
  virtual ~ProjectTablesCache() {
    Dispose();
    delete root_.load(std::memory_order_relaxed);
  }

  // The key's node: the default for none, the node itself for one, else
  // MergeNodes of the key's nodes in the order they were added.
  TNode GetNode(const TKey& key) const {
    NodeArray nodes;
    {
      Platform::ReaderEpochs::ReadScope read(epochs_);
      const Shard* shard = nullptr;
      const Entry* entry = Find(*root_.load(std::memory_order_acquire), HashOf(key), key, shard);
      if (entry == nullptr) return TNode{};
      // Most keys have one node: handed out as it is, with no array.
      if (!entry->IsList()) return NodeOf(entry->Ref());
      CollectRun(*shard, *entry, nodes);
    }
    // What it merges is what one snapshot held.
    return MergeNodes(nodes);
  }

  // The key's nodes in the order they were added, as one snapshot held them.
  NodeArray NodesUnder(const TKey& key) const {
    NodeArray nodes;
    CollectUnder(key, nodes);
    return nodes;
  }

  // Whether the key's nodes are these, in this order, as one snapshot holds
  // them: what NodesUnder would give compared, without copying it.
  bool HoldsExactly(const TKey& key, std::span<const TNode> nodes) const {
    Platform::ReaderEpochs::ReadScope read(epochs_);
    const Shard* shard = nullptr;
    const Entry* entry = Find(*root_.load(std::memory_order_acquire), HashOf(key), key, shard);
    if (entry == nullptr) return nodes.empty();
    const auto same = [&](const NodeRef& ref, const TNode& node) { return ref.IsPlace() ? NodeOf(ref) == node : ref.Node() == node; };
    if (!entry->IsList()) return nodes.size() == 1 && same(entry->Ref(), nodes.front());
    const auto run = shard->RunOf(*entry);
    if (run.size() != nodes.size()) return false;
    for (size_t i = 0; i < run.size(); ++i)
      if (!same(run[i], nodes[i])) return false;
    return true;
  }

  // Every node of every file, newest file first, each file's nodes in
  // GetNodes order; nodes added with AddToDictionary are not listed. Walks a
  // snapshot of the file records taken when enumeration starts.
  Sequence<TNode> EnumerateNodes() const {
    return Sequence<TNode>([this]() -> typename Sequence<TNode>::Cursor {
      // Each record beside its nodes, found once here.
      auto snapshot = std::make_shared<std::vector<std::pair<RecordPtr, Refs>>>();
      {
        WriterTurn turn(*this);
        std::vector<std::pair<uint32_t, const RecordPtr*>> order;
        order.reserve(files_.size());
        for (size_t i = 0; i < files_.size(); ++i)
          if (files_[i]) order.emplace_back(sequences_[i], &files_[i]);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        snapshot->reserve(order.size());
        for (const auto& item : order) snapshot->emplace_back(*item.second, NodesOf(**item.second));
      }
      return [snapshot, placeNode = placeNode_, file = size_t(0), index = size_t(0)]() mutable -> std::optional<TNode> {
        while (file < snapshot->size()) {
          const Refs& nodes = (*snapshot)[file].second;
          if (index < nodes.Count) return NodeOf(nodes[index++], placeNode);
          ++file;
          index = 0;
        }
        return std::nullopt;
      };
    });
  }

  bool IsEmpty() const { return fileCount_.load(std::memory_order_acquire) == 0; }

  // Replaces everything the file of that path gave by the nodes. The keys
  // and the file's new record are made before the writer's mutex is taken,
  // and the replaced snapshot and records (whose nodes may be the last owners
  // of a file's tree) are released after it.
  void UpdateNode(std::u16string_view path, NodeArray nodes) {
    if (nodes.empty()) {
      RemoveNode(path);
      return;
    }
    Change change = Prepare(path, MakeRecord(std::move(nodes)));
    Change* changes[] = {&change};
    Submit(changes);
  }

  // Replaces everything the file's path gave by what the file gives now,
  // as on the container's update event.
  void UpdateFile(const FileNodePtr& file) {
    if (!file) return;
    RecordPtr record = RecordOf(file);  // before any lock
    const std::u16string_view path = FileNodes::GetPath(file.get());
    if (!record) {
      UpdateNode(path, {});
      return;
    }
    Change change = Prepare(file, std::move(record));
    Change* changes[] = {&change};
    Submit(changes);
  }

  void RemoveNode(std::u16string_view path) {
    Change change{path, RecordPtr()};
    // This cache keeps no record of the path: nothing to take out.
    if (!context_->PinHeld(path, holder_, change.Id)) return;
    Change* changes[] = {&change};
    Submit(changes);
  }

  // Nodes of no file: found by GetNode, never enumerated, kept through every
  // file event.
  void AddToDictionary(std::span<const TNode> nodes) {
    if (nodes.empty()) return;
    RecordPtr record = MakeRecord(NodeArray(nodes.begin(), nodes.end()));
    const std::vector<uint32_t> hashes = HashesOf(NodesOf(*record));
    std::unique_ptr<const Root> old;
    {
      WriterTurn turn(*this);
      Edit edit(*this);
      edit.Add(*record, hashes);
      dictionary_.push_back(std::move(record));
      old = edit.Publish();
    }
    Retire(std::move(old));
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
  // The caches of one project may share a context; without one the cache
  // makes its own.
  explicit ProjectTablesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr)
      : project_(project), context_(context ? std::move(context) : std::make_shared<TableCacheContext>()) {
    if (project == nullptr) throw Platform::ArgumentNullException("project");
    holder_ = context_->NewHolder();
    root_.store(new Root(), std::memory_order_release);
  }

  // Called by the most derived constructor, when GetNodes can run: subscribes
  // first, then indexes the files the container holds (an event that comes
  // meanwhile is applied on its own; applying a file twice is harmless).
  void Initialize() {
    updatedToken_ = project_->NodeUpdated().Subscribe(
        [this](const FileNodePtr& file, const std::u16string&, ContainerUpdateFlags) { UpdateFile(file); });
    removedToken_ = project_->NodeRemoved().Subscribe([this](const std::u16string& path) { RemoveNode(path); });
    // The files held now go in as one batch: one publication for all.
    std::vector<Change> changes;
    for (const FileNodePtr& file : project_->Files()) {
      if (!file) continue;
      RecordPtr record = RecordOf(file);
      if (!record) continue;
      changes.push_back(Prepare(file, std::move(record)));
    }
    if (changes.empty()) return;
    std::vector<Change*> pointers;
    for (Change& change : changes) pointers.push_back(&change);
    Submit(pointers);
  }

  virtual NodeArray GetNodes(const IFileInfo& file) const = 0;
  // The nodes of the file as the container holds it, which their holders
  // may keep alive; GetNodes of the file unless a cache says otherwise.
  virtual NodeArray GetFileNodes(const FileNodePtr& file) const { return GetNodes(*file); }
  // True when the file keeps its nodes in an array of its own, which lives
  // as long as the file, and `nodes` is that array; the cache then keeps the
  // file instead of a copy of each node. GetNodes gives the same nodes.
  virtual bool BorrowNodes(const IFileInfo& /*file*/, std::span<const TNode>& /*nodes*/) const { return false; }
  // A file's nodes where the file keeps them, with no TNode of their own:
  // Count places from First on, Stride bytes apart, each turned into its node
  // and its key by the functions LendsPlaces gave.
  struct LentPlaces {
    const std::byte* First = nullptr;
    size_t Count = 0;
    size_t Stride = 0;
  };
  // True when the file keeps its nodes so, which it does as long as it lives;
  // the cache then keeps the file and no node of its own. Asked before
  // BorrowNodes, only of a cache that called LendsPlaces; GetNodes gives the
  // same nodes.
  virtual bool LendPlaces(const IFileInfo& /*file*/, LentPlaces& /*places*/) const { return false; }
  using PlaceNodeFn = TNode (*)(const void* place);
  using PlaceKeyFn = TKey (*)(const void* place);
  // The node and the key of a lent place: called while the file that lent
  // it lives. Set by the subclass's constructor, before Initialize.
  void LendsPlaces(PlaceNodeFn node, PlaceKeyFn key) {
    placeNode_ = node;
    placeKey_ = key;
  }
  virtual TKey GetKey(const TNode& node) const = 0;
  virtual TNode MergeNodes(std::span<const TNode> nodes) const = 0;

  IProjectContainer* Project() const { return project_; }

 private:
  static constexpr size_t kShards = 64;

  // What one file put in. The record owns the nodes, or (when the file keeps
  // them in an array of its own) holds the file, whose array the cache asks
  // for again when it needs the nodes; the map's entries only point at the
  // nodes, so copying a shard copies no counts. A record lives until no
  // snapshot that points into it can still be read.
  //
  // One allocation: a header of two counts (references, nodes), then the
  // nodes or the file; counted by hand, as every cache holds a record per
  // file it indexes. The hashes of the keys are not kept: a file taken out
  // asks its nodes again. When the file was indexed the cache keeps beside
  // the record.
  class FileNodeList {
   public:
    static FileNodeList* Make(NodeArray&& nodes) {
      const size_t count = nodes.size();
      FileNodeList* record = Allocate(count, false);
      TNode* items = record->OwnItems();
      for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(items + i)) TNode(std::move(nodes[i]));
      return record;
    }
    // The nodes stay in the array the file keeps while it lives, which the
    // cache asks the file for again (BorrowNodes) rather than keep its place.
    // `places`: the file lends places (LendPlaces) rather than nodes.
    static FileNodeList* Borrow(FileNodePtr file, size_t count, bool places) {
      FileNodeList* record = Allocate(count, true);
      ::new (static_cast<void*>(record->LentPart())) Lent{std::move(file)};
      if (places) record->count_ |= kPlaces;
      return record;
    }
    FileNodeList(const FileNodeList&) = delete;
    FileNodeList& operator=(const FileNodeList&) = delete;

    size_t Size() const { return count_ & ~(kBorrowed | kPlaces); }
    bool LendsPlaces() const { return (count_ & kPlaces) != 0; }
    // The file whose array a borrowed record's nodes are, else null.
    const IFileInfo* Lender() const { return (count_ & kBorrowed) ? LentPart()->File.get() : nullptr; }
    // An owned record's nodes.
    std::span<const TNode> OwnNodes() const { return {OwnItems(), Size()}; }

    void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() const {
      if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      auto* self = const_cast<FileNodeList*>(this);
      if (count_ & kBorrowed) {
        self->LentPart()->~Lent();
      } else {
        TNode* items = self->OwnItems();
        for (size_t i = Size(); i-- > 0;) items[i].~TNode();
      }
      Free(self);
    }

   private:
    static constexpr uint32_t kBorrowed = 0x80000000u;
    static constexpr uint32_t kPlaces = 0x40000000u;
    // A borrowed record's file, which keeps the array.
    struct Lent {
      FileNodePtr File;
    };

    explicit FileNodeList(uint32_t count) : count_(count) {}
    ~FileNodeList() = default;
    static FileNodeList* Allocate(size_t count, bool borrowed) {
      if (count >= kPlaces) throw std::length_error("too many nodes in one file");
      void* raw = ::operator new(PayloadOffset() + (borrowed ? sizeof(Lent) : count * sizeof(TNode)));
      return ::new (raw) FileNodeList(static_cast<uint32_t>(count) | (borrowed ? kBorrowed : 0));
    }
    static void Free(FileNodeList* record) {
      record->~FileNodeList();
      ::operator delete(static_cast<void*>(record));
    }
    template <class T>
    static constexpr size_t AlignUp(size_t offset) {
      return (offset + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    static constexpr size_t PayloadOffset() { return AlignUp<TNode>(AlignUp<Lent>(sizeof(FileNodeList))); }
    std::byte* Bytes() const { return reinterpret_cast<std::byte*>(const_cast<FileNodeList*>(this)); }
    TNode* OwnItems() const { return reinterpret_cast<TNode*>(Bytes() + PayloadOffset()); }
    Lent* LentPart() const { return reinterpret_cast<Lent*>(Bytes() + PayloadOffset()); }

    mutable std::atomic<uint32_t> refs_{1};
    uint32_t count_;  // | kBorrowed
  };
  // An owning reference to a record.
  class RecordPtr {
   public:
    RecordPtr() = default;
    explicit RecordPtr(const FileNodeList* adopted) : record_(adopted) {}
    RecordPtr(const RecordPtr& other) : record_(other.record_) {
      if (record_) record_->AddRef();
    }
    RecordPtr(RecordPtr&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    RecordPtr& operator=(RecordPtr other) noexcept {
      std::swap(record_, other.record_);
      return *this;
    }
    ~RecordPtr() {
      if (record_) record_->Release();
    }
    const FileNodeList* get() const { return record_; }
    const FileNodeList& operator*() const { return *record_; }
    const FileNodeList* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

   private:
    const FileNodeList* record_ = nullptr;
  };
  // A node where its record keeps it: in the record, in the array of the
  // file the record holds, or as a place the file lent (the address with
  // kPlaceBit set). Each place is one record's node.
  static constexpr uintptr_t kPlaceBit = 2;
  struct NodeRef {
    uintptr_t Bits = 0;
    static NodeRef Of(const TNode& node) { return NodeRef{reinterpret_cast<uintptr_t>(&node)}; }
    static NodeRef Place(const void* place) { return NodeRef{reinterpret_cast<uintptr_t>(place) | kPlaceBit}; }
    bool IsPlace() const { return (Bits & kPlaceBit) != 0; }
    // Of a ref that is no place.
    const TNode& Node() const { return *reinterpret_cast<const TNode*>(Bits); }
    const void* PlaceAddress() const { return reinterpret_cast<const void*>(Bits & ~kPlaceBit); }
    bool operator==(const NodeRef& other) const { return Bits == other.Bits; }
  };
  // A record's nodes as refs: Count from First on, Stride bytes apart, each
  // a TNode or (Places) a lent place.
  struct Refs {
    const std::byte* First = nullptr;
    size_t Count = 0;
    size_t Stride = sizeof(TNode);
    bool Places = false;
    static Refs Of(std::span<const TNode> nodes) {
      return Refs{reinterpret_cast<const std::byte*>(nodes.data()), nodes.size(), sizeof(TNode), false};
    }
    NodeRef operator[](size_t index) const {
      const std::byte* at = First + index * Stride;
      return Places ? NodeRef::Place(at) : NodeRef{reinterpret_cast<uintptr_t>(at)};
    }
  };
  static TNode NodeOf(const NodeRef& ref, PlaceNodeFn placeNode) { return ref.IsPlace() ? placeNode(ref.PlaceAddress()) : ref.Node(); }
  TNode NodeOf(const NodeRef& ref) const { return NodeOf(ref, placeNode_); }
  TKey KeyOf(const NodeRef& ref) const { return ref.IsPlace() ? placeKey_(ref.PlaceAddress()) : GetKey(ref.Node()); }
  // Whether two refs are of equal nodes: a node equals only itself, so two
  // refs of one kind compare their places.
  bool SameNode(const NodeRef& a, const NodeRef& b) const {
    if (a.IsPlace() == b.IsPlace()) return a.IsPlace() ? a == b : a.Node() == b.Node();
    return NodeOf(a) == NodeOf(b);
  }
  // A key and its nodes: one node alone (its place), or from the second
  // distinct node on a run of places in the shard's array of runs, which
  // stays a run when it shrinks to one. The key itself is asked of the first
  // node when a look-up meets the entry's hash. Twelve bytes: the place is
  // kept as two halves; a run is its start, shifted, with the lowest bit set,
  // which no node's address has, and its length.
  static_assert(alignof(TNode) >= 4 && sizeof(uintptr_t) <= 2 * sizeof(uint32_t));
  struct Entry {
    uint32_t Hash = 0;
    uint32_t Low = 0;
    uint32_t High = 0;
    static Entry Single(uint32_t hash, const NodeRef& ref) {
      const auto bits = static_cast<uint64_t>(ref.Bits);
      return Entry{hash, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    }
    static Entry OfRun(uint32_t hash, size_t start, size_t length) {
      if (start >= (size_t{1} << 31)) throw std::length_error("too many places under shared names");
      return Entry{hash, static_cast<uint32_t>(start << 1) | 1u, static_cast<uint32_t>(length)};
    }
    bool IsList() const { return (Low & 1) != 0; }
    size_t Start() const { return Low >> 1; }
    size_t Length() const { return High; }
    NodeRef Ref() const {
      return NodeRef{static_cast<uintptr_t>((static_cast<uint64_t>(High) << 32) | Low)};
    }
  };
  struct Shard {
    std::vector<Entry> Entries;  // by hash
    // The places of the entries that hold more than one node, each entry's
    // a run; a copy being edited may leave runs no entry uses, which
    // publishing packs away.
    std::vector<NodeRef> Runs;

    std::span<const NodeRef> RunOf(const Entry& entry) const { return {Runs.data() + entry.Start(), entry.Length()}; }
    NodeRef First(const Entry& entry) const { return entry.IsList() ? Runs[entry.Start()] : entry.Ref(); }
    bool Refers(const Entry& entry, const NodeRef& ref) const {
      if (!entry.IsList()) return entry.Ref() == ref;
      const auto run = RunOf(entry);
      return std::find(run.begin(), run.end(), ref) != run.end();
    }
    bool HoldsNode(const ProjectTablesCache& cache, const Entry& entry, const NodeRef& node) const {
      if (!entry.IsList()) return cache.SameNode(entry.Ref(), node);
      const auto run = RunOf(entry);
      return std::any_of(run.begin(), run.end(), [&](const NodeRef& ref) { return cache.SameNode(ref, node); });
    }
  };
  struct Root {
    std::array<std::shared_ptr<const Shard>, kShards> Shards;
  };

  static auto LowerBound(std::vector<Entry>& entries, uint32_t hash) {
    return std::lower_bound(entries.begin(), entries.end(), hash, [](const Entry& e, uint32_t h) { return e.Hash < h; });
  }
  static auto LowerBound(const std::vector<Entry>& entries, uint32_t hash) {
    return std::lower_bound(entries.begin(), entries.end(), hash, [](const Entry& e, uint32_t h) { return e.Hash < h; });
  }

  // The entry of the key in the snapshot, and its shard.
  const Entry* Find(const Root& root, uint32_t hash, const TKey& key, const Shard*& found) const {
    const Shard* shard = root.Shards[ShardOf(hash)].get();
    if (shard == nullptr) return nullptr;
    for (auto it = LowerBound(shard->Entries, hash); it != shard->Entries.end() && it->Hash == hash; ++it) {
      if (TKeyEqual{}(KeyOf(shard->First(*it)), key)) {
        found = shard;
        return &*it;
      }
    }
    return nullptr;
  }

  enum class Held { None, OneFile, List };
  // Fills `nodes` with the key's nodes as one snapshot held them: none, the
  // single node of one file's own entry, or the nodes of a list entry.
  Held CollectUnder(const TKey& key, NodeArray& nodes) const {
    Platform::ReaderEpochs::ReadScope read(epochs_);
    const Shard* shard = nullptr;
    const Entry* entry = Find(*root_.load(std::memory_order_acquire), HashOf(key), key, shard);
    if (entry == nullptr) return Held::None;
    if (!entry->IsList()) {
      nodes.push_back(NodeOf(entry->Ref()));
      return Held::OneFile;
    }
    CollectRun(*shard, *entry, nodes);
    return Held::List;
  }
  void CollectRun(const Shard& shard, const Entry& entry, NodeArray& nodes) const {
    const auto run = shard.RunOf(entry);
    nodes.reserve(run.size());
    for (const NodeRef& ref : run) nodes.push_back(NodeOf(ref));
  }

  RecordPtr MakeRecord(NodeArray nodes) const {
    return RecordPtr(FileNodeList::Make(std::move(nodes)));
  }
  // The file's record: null when it gives no nodes.
  RecordPtr RecordOf(const FileNodePtr& file) const {
    if (LentPlaces places; placeNode_ && LendPlaces(*file, places)) {
      if (places.Count == 0) return RecordPtr();
      if (places.Count == 1) return MakeRecord(NodeArray{placeNode_(places.First)});
      return RecordPtr(FileNodeList::Borrow(file, places.Count, true));
    }
    std::span<const TNode> lent;
    if (BorrowNodes(*file, lent)) {
      if (lent.empty()) return RecordPtr();
      // A lone node is copied: no larger than holding the file, and found
      // without asking the file.
      if (lent.size() == 1) return MakeRecord(NodeArray(lent.begin(), lent.end()));
      return RecordPtr(FileNodeList::Borrow(file, lent.size(), false));
    }
    NodeArray nodes = GetFileNodes(file);
    return nodes.empty() ? RecordPtr() : MakeRecord(std::move(nodes));
  }

  static uint32_t HashOf(const TKey& key) { return static_cast<uint32_t>(TKeyHash{}(key)); }
  std::vector<uint32_t> HashesOf(const Refs& nodes) const {
    std::vector<uint32_t> hashes(nodes.Count);
    for (size_t i = 0; i < hashes.size(); ++i) hashes[i] = HashOf(KeyOf(nodes[i]));
    return hashes;
  }
  // The record's nodes: its own, or those the file it holds keeps as long as
  // it lives (its array, or its places).
  Refs NodesOf(const FileNodeList& record) const {
    const IFileInfo* file = record.Lender();
    if (file == nullptr) return Refs::Of(record.OwnNodes());
    if (record.LendsPlaces()) {
      LentPlaces places;
      LendPlaces(*file, places);
      return Refs{places.First, std::min(places.Count, record.Size()), places.Stride, true};
    }
    std::span<const TNode> lent;
    BorrowNodes(*file, lent);
    return Refs::Of(lent.first(std::min(lent.size(), record.Size())));
  }
  static size_t ShardOf(uint32_t hash) { return (hash * 0x9E3779B1u) >> 26; }

  // One change of the map: the shards it touches are copied once, changed,
  // and published together in a new snapshot.
  class Edit {
   public:
    explicit Edit(ProjectTablesCache& cache) : cache_(cache), root_(cache.root_.load(std::memory_order_relaxed)) {}

    // Counts, before any Add, the entries the file may add.
    void Plan(std::span<const uint32_t> hashes) {
      for (uint32_t hash : hashes) ++planned_[ShardOf(hash)];
    }

    // The file's nodes, the hashes of their keys beside.
    void Add(const FileNodeList& file, std::span<const uint32_t> hashes) {
      const Refs nodes = cache_.NodesOf(file);
      for (size_t i = 0; i < nodes.Count && i < hashes.size(); ++i) {
        const NodeRef node = nodes[i];
        const uint32_t hash = hashes[i];
        Shard& shard = Mutable(hash);
        std::vector<Entry>& entries = shard.Entries;
        auto end = LowerBound(entries, hash);
        if (end != entries.end() && end->Hash == hash) {
          // Rare: the key again, or another key of the same hash.
          const TKey key = cache_.KeyOf(node);
          while (end != entries.end() && end->Hash == hash && !TKeyEqual{}(cache_.KeyOf(shard.First(*end)), key)) ++end;
        }
        if (end == entries.end() || end->Hash != hash) {
          entries.insert(end, Entry::Single(hash, node));
          continue;
        }
        Entry& entry = *end;
        if (shard.HoldsNode(cache_, entry, node)) continue;  // a node equals only itself: once under a key
        std::vector<NodeRef>& runs = shard.Runs;
        if (!entry.IsList()) {
          const size_t start = runs.size();
          runs.push_back(entry.Ref());
          runs.push_back(node);
          entry = Entry::OfRun(hash, start, 2);
        } else if (entry.Start() + entry.Length() == runs.size()) {
          // The last run grows where it is.
          runs.push_back(node);
          entry.High += 1;
        } else {
          // Any other moves to the end; its old places wait for publishing.
          const size_t start = runs.size(), length = entry.Length();
          runs.reserve(start + length + 1);
          for (size_t k = 0; k < length; ++k) runs.push_back(runs[entry.Start() + k]);
          runs.push_back(node);
          entry = Entry::OfRun(hash, start, length + 1);
          unused_[ShardOf(hash)] += length;
        }
      }
    }

    // Takes out every place of the file's record: each from the entry under
    // its key's hash that points at it.
    void Remove(const FileNodeList& file) {
      const Refs nodes = cache_.NodesOf(file);
      for (size_t i = 0; i < nodes.Count; ++i) {
        const NodeRef ref = nodes[i];
        const uint32_t hash = HashOf(cache_.KeyOf(ref));
        if (!Holds(hash, ref)) continue;
        Shard& shard = Mutable(hash);
        std::vector<Entry>& entries = shard.Entries;
        for (auto it = LowerBound(entries, hash); it != entries.end() && it->Hash == hash; ++it) {
          if (!shard.Refers(*it, ref)) continue;
          if (!it->IsList()) {
            entries.erase(it);
          } else if (it->Length() == 1) {
            ++unused_[ShardOf(hash)];
            entries.erase(it);
          } else {
            // The run closes up in place, the copy being this edit's own.
            NodeRef* run = shard.Runs.data() + it->Start();
            std::remove(run, run + it->Length(), ref);
            it->High -= 1;
            ++unused_[ShardOf(hash)];
          }
          break;
        }
      }
    }

    // Publishes the new snapshot and hands back the old one, which readers
    // may still be in: the caller frees it with Retire once it has let go of
    // the writer's mutex.
    std::unique_ptr<const Root> Publish() {
      if (!next_) return nullptr;
      for (size_t s = 0; s < kShards; ++s) {
        if (!shards_[s]) continue;
        Shard& shard = *shards_[s];
        if (unused_[s] != 0) Pack(shard, unused_[s]);
        // A snapshot lives long and is never grown: no spare room.
        if (shard.Entries.capacity() > shard.Entries.size()) shard.Entries.shrink_to_fit();
        if (shard.Runs.capacity() > shard.Runs.size()) shard.Runs.shrink_to_fit();
        if (shard.Entries.empty()) next_->Shards[s] = nullptr;
        else next_->Shards[s] = std::move(shards_[s]);
      }
      cache_.root_.store(next_.release(), std::memory_order_seq_cst);
      return std::unique_ptr<const Root>(root_);
    }

   private:
    // The runs laid end to end again in the order of their entries.
    static void Pack(Shard& shard, size_t unused) {
      std::vector<NodeRef> runs;
      runs.reserve(shard.Runs.size() - unused);
      for (Entry& entry : shard.Entries) {
        if (!entry.IsList()) continue;
        const size_t start = runs.size();
        const auto run = shard.RunOf(entry);
        runs.insert(runs.end(), run.begin(), run.end());
        entry = Entry::OfRun(entry.Hash, start, run.size());
      }
      shard.Runs.swap(runs);
    }

    // Whether the shard of the hash may hold the place: copied already, or
    // holding it in the published snapshot.
    bool Holds(uint32_t hash, const NodeRef& ref) const {
      const size_t s = ShardOf(hash);
      if (shards_[s]) return true;
      const Shard* shard = root_->Shards[s].get();
      if (shard == nullptr) return false;
      for (auto it = LowerBound(shard->Entries, hash); it != shard->Entries.end() && it->Hash == hash; ++it)
        if (shard->Refers(*it, ref)) return true;
      return false;
    }

    // The shard of the hash in the new snapshot: the published one copied on
    // first use.
    Shard& Mutable(uint32_t hash) {
      const size_t s = ShardOf(hash);
      if (!next_) next_ = std::make_unique<Root>(*root_);
      if (!shards_[s]) {
        shards_[s] = std::make_shared<Shard>();
        Shard& copy = *shards_[s];
        const Shard* shard = root_->Shards[s].get();
        copy.Entries.reserve((shard ? shard->Entries.size() : 0) + std::max<uint32_t>(planned_[s], 1));
        if (shard) {
          copy.Entries = shard->Entries;
          copy.Runs = shard->Runs;
        }
      }
      return *shards_[s];
    }

    ProjectTablesCache& cache_;
    const Root* root_;
    std::unique_ptr<Root> next_;
    // Made shared, so that publishing hands the copy on as it is.
    std::array<std::shared_ptr<Shard>, kShards> shards_;
    // Entries the batch may add to each shard, so that a copy is made
    // large enough once.
    std::array<uint32_t, kShards> planned_{};
    // Places in each copied shard's runs that no entry uses any more.
    std::array<size_t, kShards> unused_{};
  };

  // One file's update waiting for the writer: its new record, null when
  // the file's nodes only go. The path's number is found before the writer's
  // mutex is taken, with a reference of the change's own that keeps it the
  // path's; the writer says how many references the change lets go of once
  // applied (its own, and the cache's when the file's record went). The
  // writer sets Releases, then Done once the change is published, and
  // touches the change no more: its submitter may then leave.
  struct Change {
    Change(std::u16string_view path, RecordPtr added) : Path(path), Added(std::move(added)) {}
    Change(Change&& other) noexcept
        : Path(other.Path), Added(std::move(other.Added)), File(std::move(other.File)), Hashes(std::move(other.Hashes)),
          Id(other.Id), Releases(other.Releases), Done(other.Done.load(std::memory_order_relaxed)) {}
    std::u16string_view Path;
    RecordPtr Added;
    FileNodePtr File;  // the file the path is of, when the change came with one
    std::vector<uint32_t> Hashes;  // of the added nodes' keys
    uint32_t Id = 0;
    uint32_t Releases = 1;
    std::atomic<bool> Done{false};
  };
  // The change that adds the record, its keys hashed and its path numbered
  // before any lock of this cache.
  Change Prepare(std::u16string_view path, RecordPtr record, FileNodePtr file = nullptr) const {
    Change change{path, std::move(record)};
    change.File = std::move(file);
    if (change.Added) change.Hashes = HashesOf(NodesOf(*change.Added));
    // The number holds the file given last; the one it held before goes
    // with the change, after the locks.
    change.Id = context_->Acquire(path, change.File);
    return change;
  }
  // The same for a file: its path is the file's own.
  Change Prepare(const FileNodePtr& file, RecordPtr record) const {
    return Prepare(FileNodes::GetPath(file.get()), std::move(record), file);
  }

  // Writers combine: each queues its changes, then tries the writer's mutex;
  // whoever holds it applies every change queued so far to one copy of each
  // shard they touch and publishes once. A writer that finds the mutex held
  // does not queue up behind it: it sleeps until the holder lets go, all
  // such writers woken at once, and leaves when its changes are done, else
  // tries again. A reader sees each file wholly before or wholly after its
  // update, as a batch is one publication.
  void Submit(std::span<Change* const> changes) {
    {
      std::lock_guard lock(queueMutex_);
      queue_.insert(queue_.end(), changes.begin(), changes.end());
    }
    // One batch takes all of them: the last is done when all are.
    const Change& last = *changes.back();
    std::vector<RecordPtr> released;
    std::unique_ptr<const Root> old;
    while (!last.Done.load(std::memory_order_acquire)) {
      const uint32_t turn = turns_.load(std::memory_order_acquire);
      if (writer_.try_lock()) {
        // Queued before the mutex was taken: this batch applies them, unless
        // one before it did.
        if (!last.Done.load(std::memory_order_relaxed)) ApplyQueued(released, old);
        UnlockWriter();
        break;
      }
      if (last.Done.load(std::memory_order_acquire)) break;
      turns_.wait(turn, std::memory_order_acquire);
    }
    Retire(std::move(old));
    // The references the changes held, and those of records that went,
    // after the writer's mutex.
    for (Change* change : changes) {
      const FileNodePtr last = context_->Release(change->Id, std::exchange(change->Releases, 0));
    }
  }

  // Applies every change queued so far as one publication, under the
  // writer's mutex.
  void ApplyQueued(std::vector<RecordPtr>& released, std::unique_ptr<const Root>& old) {
    std::vector<Change*> batch;
    {
      std::lock_guard queued(queueMutex_);
      batch.swap(queue_);
    }
    Edit edit(*this);
    for (Change* change : batch)
      if (change->Added) edit.Plan(change->Hashes);
    int32_t applied = 0;
    std::vector<std::pair<uint32_t, bool>> marks;
    for (Change* change : batch)
      if (Apply(*change, edit, released, marks)) ++applied;
    context_->MarkHolders(holder_, marks);
    old = edit.Publish();
    if (applied != 0) changes_.fetch_add(applied);
    // Published and counted: each submitter may go on from here.
    for (Change* change : batch) change->Done.store(true, std::memory_order_release);
  }

  // The writer's mutex held for a scope. Every release of it moves turns_
  // on and wakes the writers waiting for their changes, so that one whose
  // changes the holder did not take tries the mutex again.
  class WriterTurn {
   public:
    explicit WriterTurn(const ProjectTablesCache& cache) : cache_(cache) { cache_.writer_.lock(); }
    ~WriterTurn() { cache_.UnlockWriter(); }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

   private:
    const ProjectTablesCache& cache_;
  };
  void UnlockWriter() const {
    writer_.unlock();
    turns_.fetch_add(1, std::memory_order_release);
    turns_.notify_all();
  }

  // False when the change finds nothing to do.
  // A record that comes or goes is noted in `marks`.
  bool Apply(Change& change, Edit& edit, std::vector<RecordPtr>& released, std::vector<std::pair<uint32_t, bool>>& marks) {
    const uint32_t id = change.Id;
    if (!change.Added) {
      auto place = std::lower_bound(fileIds_.begin(), fileIds_.end(), id);
      if (place == fileIds_.end() || *place != id) return false;
      const auto at = place - fileIds_.begin();
      edit.Remove(*files_[static_cast<size_t>(at)]);
      released.push_back(std::move(files_[static_cast<size_t>(at)]));
      files_.erase(files_.begin() + at);
      sequences_.erase(sequences_.begin() + at);
      fileIds_.erase(place);
      change.Releases = 2;  // the cache's reference goes with the change's own
      marks.emplace_back(id, false);
      fileCount_.fetch_sub(1, std::memory_order_release);
      return true;
    }
    auto place = std::lower_bound(fileIds_.begin(), fileIds_.end(), id);
    const auto at = place - fileIds_.begin();
    const uint32_t sequence = NextSequence();
    if (place != fileIds_.end() && *place == id) {
      // The cache holds the path already: the change's reference goes.
      sequences_[static_cast<size_t>(at)] = sequence;
      RecordPtr& record = files_[static_cast<size_t>(at)];
      edit.Remove(*record);
      edit.Add(*change.Added, change.Hashes);
      released.push_back(std::exchange(record, std::move(change.Added)));
      return true;
    }
    Grow(fileIds_);
    Grow(files_);
    Grow(sequences_);
    fileIds_.insert(fileIds_.begin() + at, id);
    sequences_.insert(sequences_.begin() + at, sequence);
    edit.Add(*change.Added, change.Hashes);
    files_.insert(files_.begin() + at, std::move(change.Added));
    change.Releases = 0;  // the change's reference is now the cache's
    marks.emplace_back(id, true);
    fileCount_.fetch_add(1, std::memory_order_release);
    return true;
  }

  // The order of the files' updates, newest highest; numbered again from
  // one, in the same order, once the count has run out.
  uint32_t NextSequence() {
    if (sequence_ == UINT32_MAX) {
      std::vector<uint32_t> order(sequences_.size());
      for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return sequences_[a] < sequences_[b]; });
      sequence_ = 0;
      for (uint32_t i : order) sequences_[i] = ++sequence_;
    }
    return ++sequence_;
  }

  // Room for one more, grown by a quarter: the arrays live as long as the
  // cache.
  template <class T>
  static void Grow(std::vector<T>& items) {
    if (items.size() == items.capacity()) items.reserve(items.size() + items.size() / 4 + 4);
  }

  // Frees a replaced snapshot once no reader can still be in it.
  void Retire(std::unique_ptr<const Root> old) {
    if (!old) return;
    epochs_.Synchronize();
    old.reset();
  }

  IProjectContainer* project_;
  std::shared_ptr<TableCacheContext> context_;
  uint32_t holder_ = 0;  // this cache's bit on the paths it keeps records of
  PlaceNodeFn placeNode_ = nullptr;
  PlaceKeyFn placeKey_ = nullptr;
  Platform::HandlerList<>::Token updatedToken_ = 0;
  Platform::HandlerList<>::Token removedToken_ = 0;
  std::atomic<const Root*> root_{nullptr};
  Platform::ReaderEpochs epochs_;
  mutable std::mutex writer_;
  mutable std::atomic<uint32_t> turns_{0};  // moved on by every release of writer_
  std::mutex queueMutex_;  // guards queue_; taken alone or inside writer_
  std::vector<Change*> queue_;
  // The numbers (in the shared context) of the paths this cache holds
  // records of, in order, and beside them the records.
  std::vector<uint32_t> fileIds_;
  std::vector<RecordPtr> files_;
  std::vector<uint32_t> sequences_;  // of each file's last update, beside its record
  std::vector<RecordPtr> dictionary_;  // AddToDictionary's nodes
  uint32_t sequence_ = 0;
  std::atomic<size_t> fileCount_{0};
  std::atomic<int32_t> changes_{0};
};

}  // namespace Quillon::PHP::Nodes::Project
