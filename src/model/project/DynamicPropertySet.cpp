/*
 * Keeps the types that code assigns to properties at run time and answers with the union of all
 * assignments to a property. A write locks the shard of its source, then the shard of the class,
 * so the index by source and the assignments stay in step; a read takes only the class shard's
 * shared lock. Removing a file only marks its path. The next write, or a read that meets an
 * assignment from a marked file, runs Cleanup, which must be entered with no shard lock held.
 */
#include "model/project/DynamicPropertySet.h"

#include <algorithm>
#include <bit>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Project::Helpers {

namespace {
const std::u16string& Required(const std::optional<std::u16string>& value, const char* name) {
  if (!value) throw Platform::ArgumentNullException(name);
  return *value;
}
}  // namespace

// Both texts must be present, though either may be empty; the error names the first one found
// missing.
DynamicPropertySource::DynamicPropertySource(const std::optional<std::u16string>& sourceFile,
                                             const std::optional<std::u16string>& routineId)
    : DynamicPropertySource(Required(sourceFile, "sourceFile"), Required(routineId, "routineId")) {}

// The hash is taken from the members because the parameters are already moved from. This relies on
// SourceFile and RoutineId being declared before Hash.
DynamicPropertySource::DynamicPropertySource(std::u16string sourceFile, std::u16string routineId)
    : SourceFile(std::move(sourceFile)), RoutineId(std::move(routineId)), Hash(HashOf(SourceFile, RoutineId)) {}

// Must agree with the equality of sources: the path counts ignoring case, the routine by its exact
// text. So a.php and A.php with one routine id get one hash, and with it one shard and one entry.
size_t DynamicPropertySource::HashOf(std::u16string_view sourceFile, std::u16string_view routineId) {
  // One file's routines come one after another: its path's hash is kept.
  return FilePathComparer::HashOf(sourceFile) ^ (Platform::OrdinalHash()(routineId) * 31);
}

DynamicPropertyVar::DynamicPropertyVar(std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext> context,
                                       Syntax::QualifiedName memberOf, std::u16string name, TypeRef::TypeRefMask type)
    : context_(std::move(context)), memberOf_(std::move(memberOf)), name_(std::move(name)), type_(type) {}

// The kept mask has meaning only in the context it was built with, so it is carried over into the
// caller's context, which may gain types by it.
TypeRef::TypeRefMask DynamicPropertyVar::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext*,
                                                         int32_t) const {
  return ctx.AddToContext(*context_, type_, 0);
}

// Only the class name chooses the shard, so all properties of a class sit under one lock and
// GetProperties needs no other shard.
size_t DynamicPropertySet::ShardIndex(const Syntax::QualifiedName& className) const {
  return Syntax::QualifiedName::Hash()(className) % ShardCount;
}

// Takes the kept hash modulo the shard count, just as ReplaceSource does with its view's hash;
// both must reach the same shard for a source.
DynamicPropertySet::SourceShard& DynamicPropertySet::ShardOf(const DynamicPropertySource& source) const {
  return sources_[SourceHash()(source) % ShardCount];
}

// The flag is read first so that a lookup takes no second lock while nothing is marked. The set is
// tested again under its lock, since a cleanup may have dropped it in between.
bool DynamicPropertySet::IsDirty(const Property& property) const {
  if (!hasRemoved_.load(std::memory_order_acquire)) return false;
  std::shared_lock removed(removedLock_);
  if (!removed_) return false;
  for (const Assignment& assignment : property)
    if (removed_->contains(assignment.Source.SourceFile)) return true;
  return false;
}

// Records one assignment and leaves the source's other assignments alone, unlike ReplaceSource. A
// missing file or routine throws before any lock is taken or anything is changed.
void DynamicPropertySet::SetProperty(const DynamicPropertyKey& key, const std::optional<std::u16string>& sourceFile,
                                     const std::optional<std::u16string>& routineId,
                                     ControlFlow::TypeRef::TypeRefContext& context, TypeRef::TypeRefMask mask) {
  DynamicPropertySource source(sourceFile, routineId);
  // Comes before the new assignment is stored, or a mark left from the file's earlier state would
  // drop the new assignment too. It also comes before the locks, because Cleanup takes the same
  // ones.
  CleanupIfMarked();
  SourceShard& sources = ShardOf(source);
  std::lock_guard sourceLock(sources.Lock);
  ClassShard& shard = ShardOf(key.ClassName);
  std::unique_lock write(shard.Lock);
  recorded_.store(true, std::memory_order_release);
  ClassProperties& entry = shard.Classes[key.ClassName];
  Property& property = entry.Properties[key.PropertyName];
  // Masks from different callers can be merged later only because each is first translated into
  // the class's own context. That may extend the context, hence the write lock.
  TypeRef::TypeRefMask type = entry.Context->AddToContext(context, mask, 0);
  // A second assignment from the same source replaces the type instead of adding to it: int and
  // then string leaves string. The index needs no change then, as it got the key when the
  // assignment was first stored.
  for (Assignment& assignment : property)
    if (assignment.Source == source) {
      assignment.Type = type;
      return;
    }
  // The index has to name each property the source assigned, or a later ReplaceSource would leave
  // that assignment behind.
  std::vector<DynamicPropertyKey>& keys = sources.Sources[source];
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  property.push_back({type, std::move(source)});
}

// Takes the source's old keys out of the index, rewrites each class shard that the old or new keys
// touch, and stores the new keys last.
void DynamicPropertySet::ReplaceSource(const std::u16string& sourceFile, const std::u16string& routineId,
                                       ControlFlow::TypeRef::TypeRefContext& context,
                                       const std::vector<std::pair<DynamicPropertyKey, TypeRef::TypeRefMask>>& properties) {
  const DynamicPropertySourceView view(sourceFile, routineId);
  CleanupIfMarked();
  SourceShard& sources = sources_[view.Hash % ShardCount];
  // Held throughout: the source's index entry and its assignments change together.
  std::lock_guard sourceLock(sources.Lock);
  std::vector<DynamicPropertyKey> old;
  if (auto found = sources.Sources.find(view); found != sources.Sources.end()) {
    old = std::move(found->second);
    sources.Sources.erase(found);
  }
  // Most routines assign none and never did.
  if (old.empty() && properties.empty()) return;
  DynamicPropertySource source(sourceFile, routineId, view.Hash);
  std::vector<DynamicPropertyKey> keys;
  // The index holds a key once even if the routine assigns the property several times. The
  // assignments themselves are added from the full list below, so the type of each repeat still
  // counts in the merged answer.
  for (const auto& [key, mask] : properties)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  // Each class shard the old or new keys fall in is written once, in shard
  // order: a reader of one property sees the source's old assignment or its
  // new one, never neither.
  // A bit per shard: the set comes out in shard order with no array to sort.
  static_assert(ShardCount <= 64);
  uint64_t touched = 0;
  for (const DynamicPropertyKey& key : old) touched |= uint64_t{1} << ShardIndex(key.ClassName);
  for (const DynamicPropertyKey& key : keys) touched |= uint64_t{1} << ShardIndex(key.ClassName);
  // Each round handles the lowest set bit and then clears it. Shards 3 and 10 give 0x408: the
  // first round takes index 3 and leaves 0x400, the second takes 10 and leaves 0.
  for (; touched != 0; touched &= touched - 1) {
    const auto index = static_cast<size_t>(std::countr_zero(touched));
    ClassShard& shard = classes_[index];
    std::unique_lock write(shard.Lock);
    for (const DynamicPropertyKey& key : old) {
      // Only the lock of the current shard is held, so keys of other shards wait for their own
      // round.
      if (ShardIndex(key.ClassName) != index) continue;
      auto cls = shard.Classes.find(key.ClassName);
      if (cls == shard.Classes.end()) continue;
      auto found = cls->second.Properties.find(key.PropertyName);
      if (found == cls->second.Properties.end()) continue;
      // A property left without assignments stays in the map; readers take an empty list as no
      // answer, and the next Cleanup removes it.
      std::erase_if(found->second, [&](const Assignment& assignment) { return assignment.Source == source; });
    }
    for (const auto& [key, mask] : properties) {
      if (ShardIndex(key.ClassName) != index) continue;
      recorded_.store(true, std::memory_order_release);
      ClassProperties& entry = shard.Classes[key.ClassName];
      entry.Properties[key.PropertyName].push_back({entry.Context->AddToContext(context, mask, 0), source});
    }
  }
  // The source is moved only now, since the rounds above compare with it and copy it. The old
  // entry is already erased, which matters because emplace would not overwrite it.
  if (!keys.empty()) sources.Sources.emplace(std::move(source), std::move(keys));
}

template <class F>
void DynamicPropertySet::LookUpProperty(const DynamicPropertyKey& key, F&& answer) {
  ClassShard& shard = ShardOf(key.ClassName);
  // dirty is set (and nothing answered) when the entry meets a removed file.
  auto look = [&](bool* dirty) {
    // The lock lives only as long as this call of the lambda. It must be released before Cleanup,
    // which takes the same shard's lock for writing.
    std::shared_lock read(shard.Lock);
    auto cls = shard.Classes.find(key.ClassName);
    if (cls == shard.Classes.end()) return;
    auto found = cls->second.Properties.find(key.PropertyName);
    if (found == cls->second.Properties.end()) return;
    if (dirty != nullptr && IsDirty(found->second)) {
      *dirty = true;
      return;
    }
    if (found->second.empty()) return;
    // Each bit stands for a type in the class's context, so the union is a plain OR: masks 0b001
    // and 0b100 give 0b101.
    uint64_t bits = 0;
    for (const Assignment& assignment : found->second) bits |= assignment.Type.Mask();
    answer(cls->second, TypeRef::TypeRefMask(bits));
  };
  bool dirty = false;
  look(&dirty);
  if (!dirty) return;
  // Cleaned once; a file marked meanwhile is cleaned at the next access.
  Cleanup();
  // Without the dirty flag the second look answers even if another file was marked meanwhile, so a
  // lookup cleans at most once and cannot loop.
  look(nullptr);
}

std::shared_ptr<const DynamicPropertyVar> DynamicPropertySet::GetProperty(const DynamicPropertyKey& key) {
  std::shared_ptr<const DynamicPropertyVar> result;
  LookUpProperty(key, [&](const ClassProperties& cls, TypeRef::TypeRefMask type) {
    result = std::make_shared<const DynamicPropertyVar>(cls.Context, key.ClassName, key.PropertyName, type);
  });
  return result;
}

bool DynamicPropertySet::GetPropertyType(const DynamicPropertyKey& key,
                                         std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context,
                                         TypeRef::TypeRefMask& type) {
  bool found = false;
  LookUpProperty(key, [&](const ClassProperties& cls, TypeRef::TypeRefMask merged) {
    context = cls.Context;
    type = merged;
    found = true;
  });
  return found;
}

std::vector<std::shared_ptr<const DynamicPropertyVar>> DynamicPropertySet::GetProperties(
    const Syntax::QualifiedName& className) {
  ClassShard& shard = ShardOf(className);
  auto look = [&](bool* dirty) {
    std::vector<std::shared_ptr<const DynamicPropertyVar>> result;
    std::shared_lock read(shard.Lock);
    auto cls = shard.Classes.find(className);
    if (cls == shard.Classes.end()) return result;
    // The whole class is checked before any node is made; one property with a marked file is
    // enough to clean up and start over.
    if (dirty != nullptr)
      for (const auto& [name, property] : cls->second.Properties)
        if (IsDirty(property)) {
          *dirty = true;
          return result;
        }
    for (const auto& [name, property] : cls->second.Properties) {
      if (property.empty()) continue;
      uint64_t bits = 0;
      for (const Assignment& assignment : property) bits |= assignment.Type.Mask();
      result.push_back(std::make_shared<const DynamicPropertyVar>(cls->second.Context, className, name, TypeRef::TypeRefMask(bits)));
    }
    return result;
  };
  bool dirty = false;
  auto result = look(&dirty);
  if (!dirty) return result;
  Cleanup();
  return look(nullptr);
}

void DynamicPropertySet::RemoveProperties(std::u16string_view path) {
  // Nothing recorded: nothing to drop, and nothing is marked. A set that
  // never held a class answers without taking the shards' locks, which
  // every file event would otherwise pass through on every core.
  if (!recorded_.load(std::memory_order_acquire)) return;
  // The recorded flag stays set after the shards have been emptied again, so they are asked
  // themselves, one lock at a time and only up to the first that holds a class.
  bool empty = true;
  for (ClassShard& shard : classes_) {
    std::shared_lock read(shard.Lock);
    if (!shard.Classes.empty()) {
      empty = false;
      break;
    }
  }
  if (empty) return;
  std::unique_lock write(removedLock_);
  if (!removed_) removed_ = std::make_unique<RemovedFiles>();
  removed_->emplace(path);
  // Raised under the same lock under which Cleanup and Clear lower it, so the flag cannot drift
  // from the set.
  hasRemoved_.store(true, std::memory_order_release);
}

bool DynamicPropertySet::HasRemovedFiles() const {
  std::shared_lock read(removedLock_);
  return removed_ != nullptr;
}

void DynamicPropertySet::Cleanup() {
  // One cleanup at a time. A thread that waited here finds the set gone, or only the files marked
  // since.
  std::lock_guard cleaning(cleanupMutex_);
  // The files marked now; one marked while this runs stays for the next cleanup.
  RemovedFiles removed;
  {
    std::shared_lock read(removedLock_);
    if (!removed_) return;
    // Copied so that removedLock_ is free while the shards are locked; holding it would turn the
    // lock order around against readers, which take it inside a class shard's lock.
    removed = *removed_;
  }
  for (SourceShard& shard : sources_) {
    std::lock_guard lock(shard.Lock);
    std::erase_if(shard.Sources, [&](const auto& entry) { return removed.contains(entry.first.SourceFile); });
  }
  for (ClassShard& shard : classes_) {
    std::unique_lock write(shard.Lock);
    // Names are gathered and erased after the loop, because erasing inside it would invalidate the
    // iterator in use.
    std::vector<Syntax::QualifiedName> emptyClasses;
    for (auto& [className, entry] : shard.Classes) {
      std::vector<std::u16string> emptyProperties;
      for (auto& [name, property] : entry.Properties) {
        std::erase_if(property, [&](const Assignment& assignment) { return removed.contains(assignment.Source.SourceFile); });
        if (property.empty()) emptyProperties.push_back(name);
      }
      for (const std::u16string& name : emptyProperties) entry.Properties.erase(name);
      if (entry.Properties.empty()) emptyClasses.push_back(className);
    }
    for (const Syntax::QualifiedName& name : emptyClasses) shard.Classes.erase(name);
  }
  std::unique_lock write(removedLock_);
  // Only the copied files are unmarked. If a.php was copied and b.php marked during the run, b.php
  // stays and so does the flag. The set still exists here, as it is reset only under
  // cleanupMutex_.
  for (const std::u16string& file : removed) removed_->erase(file);
  if (removed_->empty()) {
    removed_.reset();
    hasRemoved_.store(false, std::memory_order_release);
  }
}

// Follows Cleanup's lock order. The marks go as well, since the assignments they were to drop are
// gone.
void DynamicPropertySet::Clear() {
  std::lock_guard cleaning(cleanupMutex_);
  for (SourceShard& shard : sources_) {
    std::lock_guard lock(shard.Lock);
    shard.Sources.clear();
  }
  for (ClassShard& shard : classes_) {
    std::unique_lock write(shard.Lock);
    shard.Classes.clear();
  }
  std::unique_lock write(removedLock_);
  removed_.reset();
  hasRemoved_.store(false, std::memory_order_release);
}

}  // namespace Quillon::PHP::Nodes::Project::Helpers
