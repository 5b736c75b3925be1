#pragma once
// The properties that code assigns at run time, per class and property, with
// the file and routine of each assignment. A changed or removed file's
// assignments are dropped lazily, at the next access that meets them.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/flow/IDynamicTables.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/FileNodes.h"

namespace Quillon::PHP::Nodes::Project::Helpers {

using ControlFlow::Analysis::Tables::DynamicPropertyKey;

// Where an assignment is: the file (compared ignoring case) and the routine.
// Its hash is taken once, when it is made: every routine's analysis looks its
// source up in the store's index by source three times (its shard, its entry,
// its new entry), and a path hashed ignoring case costs a pass over it each.
struct DynamicPropertySource {
  DynamicPropertySource(const std::optional<std::u16string>& sourceFile, const std::optional<std::u16string>& routineId);
  DynamicPropertySource(std::u16string sourceFile, std::u16string routineId);
  DynamicPropertySource(std::u16string sourceFile, std::u16string routineId, size_t hash)
      : SourceFile(std::move(sourceFile)), RoutineId(std::move(routineId)), Hash(hash) {}
  std::u16string SourceFile;
  std::u16string RoutineId;
  // Of SourceFile ignoring case and RoutineId, as made.
  size_t Hash = 0;
  bool operator==(const DynamicPropertySource& other) const {
    return RoutineId == other.RoutineId && FilePathComparer::Equals(SourceFile, other.SourceFile);
  }
  static size_t HashOf(std::u16string_view sourceFile, std::u16string_view routineId);
};

// A source named by texts the caller holds: the index is searched with it,
// and an owned source is made only when one is stored.
struct DynamicPropertySourceView {
  DynamicPropertySourceView(std::u16string_view sourceFile, std::u16string_view routineId)
      : SourceFile(sourceFile), RoutineId(routineId), Hash(DynamicPropertySource::HashOf(sourceFile, routineId)) {}
  std::u16string_view SourceFile;
  std::u16string_view RoutineId;
  size_t Hash = 0;
};

// The answer node: a public instance field with the merged type of its assignments.
class DynamicPropertyVar final : public virtual IFieldNode {
 public:
  DynamicPropertyVar(std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext> context, Syntax::QualifiedName memberOf,
                     std::u16string name, TypeRef::TypeRefMask type);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Field; }
  std::optional<std::u16string> VariableKeyword() const override { return std::nullopt; }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  TypeRef::TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access,
                                       int32_t flags) const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override { return {}; }
  Syntax::Name MemberName() const override { return Syntax::Name(name_); }
  Syntax::QualifiedName MemberOf() const override { return memberOf_; }
  TypeRef::TypeRefMask Type() const { return type_; }
  // The context Type() is a mask of.
  const std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& Context() const { return context_; }

 private:
  std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext> context_;
  Syntax::QualifiedName memberOf_;
  std::u16string name_;
  TypeRef::TypeRefMask type_;
};

class DynamicPropertySet {
 public:
  void SetProperty(const DynamicPropertyKey& key, const std::optional<std::u16string>& sourceFile,
                   const std::optional<std::u16string>& routineId, ControlFlow::TypeRef::TypeRefContext& context,
                   TypeRef::TypeRefMask mask);
  // Everything one source assigned, replacing what it assigned before (an empty set removes it).
  void ReplaceSource(const std::u16string& sourceFile, const std::u16string& routineId, ControlFlow::TypeRef::TypeRefContext& context,
                     const std::vector<std::pair<DynamicPropertyKey, TypeRef::TypeRefMask>>& properties);
  std::shared_ptr<const DynamicPropertyVar> GetProperty(const DynamicPropertyKey& key);
  // The context and type GetProperty's answer would hold, without making it;
  // false (and nothing set) when it would be null.
  bool GetPropertyType(const DynamicPropertyKey& key, std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context,
                       TypeRef::TypeRefMask& type);
  std::vector<std::shared_ptr<const DynamicPropertyVar>> GetProperties(const Syntax::QualifiedName& className);
  // Marks the file's assignments as to be dropped.
  void RemoveProperties(std::u16string_view path);
  void Clear();
  // Whether anything is marked (tests).
  bool HasRemovedFiles() const;

 private:
  struct Assignment {
    TypeRef::TypeRefMask Type;
    DynamicPropertySource Source;
  };
  using Property = std::vector<Assignment>;
  struct ClassProperties {
    std::unordered_map<std::u16string, Property, Platform::OrdinalHash> Properties;
    // Every assignment's type is expressed in this context; shared with the
    // answers, which may outlive the entry. Written only under its shard's write lock.
    std::shared_ptr<ControlFlow::TypeRef::TypeRefContext> Context = std::make_shared<ControlFlow::TypeRef::TypeRefContext>();
  };
  using RemovedFiles = std::unordered_set<std::u16string, FilePathComparer::Hash, FilePathComparer::Equal>;
  struct SourceHash {
    using is_transparent = void;
    size_t operator()(const DynamicPropertySource& source) const { return source.Hash; }
    size_t operator()(const DynamicPropertySourceView& source) const { return source.Hash; }
  };
  struct SourceEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.RoutineId == b.RoutineId && FilePathComparer::Equals(a.SourceFile, b.SourceFile);
    }
  };
  // The keys each source has assigned, so that replacing a source's
  // assignments touches only those (every routine's analysis replaces its own).
  using SourceKeys = std::unordered_map<DynamicPropertySource, std::vector<DynamicPropertyKey>, SourceHash, SourceEqual>;

  // The analyses of all cores read and write here at once, so the classes
  // and the sources' index are split into shards with a lock each: one
  // thread's write holds up only the readers of its shard. Locks are taken
  // in the order cleanup, source shard, class shard, removed files, and
  // never two shards of one kind at once.
  static constexpr size_t ShardCount = 64;
  struct alignas(64) ClassShard {
    std::unordered_map<Syntax::QualifiedName, ClassProperties, Syntax::QualifiedName::Hash> Classes;
    mutable std::shared_mutex Lock;
  };
  struct alignas(64) SourceShard {
    SourceKeys Sources;
    std::mutex Lock;
  };
  ClassShard& ShardOf(const Syntax::QualifiedName& className) const { return classes_[ShardIndex(className)]; }
  SourceShard& ShardOf(const DynamicPropertySource& source) const;

  // Under the class shard's lock, read or write.
  bool IsDirty(const Property& property) const;
  // The class's entry and the merged type of the property's assignments,
  // cleaning up first when the entry meets a removed file; null when there is
  // no assignment. Calls `answer(classEntry, type)` under the shard's read lock.
  template <class F>
  void LookUpProperty(const DynamicPropertyKey& key, F&& answer);
  size_t ShardIndex(const Syntax::QualifiedName& className) const;
  // Drops the marked files' assignments; takes the locks itself.
  void Cleanup();
  void CleanupIfMarked() {
    if (hasRemoved_.load(std::memory_order_acquire)) Cleanup();
  }

  mutable std::array<ClassShard, ShardCount> classes_;
  mutable std::array<SourceShard, ShardCount> sources_;
  std::unique_ptr<RemovedFiles> removed_;  // guarded by removedLock_
  mutable std::shared_mutex removedLock_;
  std::atomic<bool> hasRemoved_{false};
  // Set before any class goes into a shard; never cleared.
  std::atomic<bool> recorded_{false};
  std::mutex cleanupMutex_;
};

}  // namespace Quillon::PHP::Nodes::Project::Helpers
