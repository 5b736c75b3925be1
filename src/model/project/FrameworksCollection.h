#pragma once
// The frameworks a project uses, as one list that follows its framework
// providers. Every addition and removal is announced to the list's watchers
// on the changing thread, so the project can keep framework sessions and
// framework references in step.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "model/contracts/Frameworks.h"
#include "platform/Events.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::Project {

using FrameworkPtr = std::shared_ptr<const Frameworks::IPhpFramework>;

struct FrameworksCollectionChange {
  enum class Actions { Add, Remove, Replace, Move, Reset };
  Actions Action = Actions::Add;
  std::vector<FrameworkPtr> NewItems;
  std::vector<FrameworkPtr> OldItems;
};

class FrameworksCollection final : public Frameworks::IProjectFrameworks {
 public:
  explicit FrameworksCollection(const IProject* project) : project_(project) {}

  std::vector<FrameworkPtr> Frameworks() const override;
  // The content as one list that no later change alters, handed out without
  // the collection's lock or a copy: the flow analysis asks the frameworks at
  // every call it types.
  std::shared_ptr<const std::vector<FrameworkPtr>> Snapshot() const { return snapshot_.load(std::memory_order_acquire); }
  // Raised when the collection's content changed (with the project).
  Platform::HandlerList<const Frameworks::FrameworksChangedEventArgs&>& FrameworksChanged() override { return changed_; }
  // Each single change, raised on the changing thread inside the collection's lock.
  Platform::HandlerList<const FrameworksCollectionChange&>& CollectionChanged() { return collectionChanged_; }

  // Makes the content equal to the list: removes, front to back, what the
  // list lacks, then appends what the collection lacks; frameworks compare
  // by their own equality. The whole update is announced as one change.
  void SetTo(const std::vector<FrameworkPtr>& frameworks);
  // Empties the collection with one reset.
  void Clear();
  // Read without the lock or the snapshot's count: a project without
  // frameworks answers each call the analysis types from it.
  bool Empty() const { return empty_.load(std::memory_order_acquire); }
  // Serialises the filling of the collection.
  std::mutex& FillLock() { return fillMutex_; }

 private:
  const IProject* project_;
  mutable std::mutex mutex_;  // guards items_
  std::mutex fillMutex_;
  std::vector<FrameworkPtr> items_;
  // A copy of items_, replaced (under mutex_) whenever they change.
  Platform::AtomicSharedPtr<const std::vector<FrameworkPtr>> snapshot_{std::make_shared<const std::vector<FrameworkPtr>>()};
  // Whether items_ was empty when last published.
  std::atomic<bool> empty_{true};
  void Publish() {
    snapshot_.store(std::make_shared<const std::vector<FrameworkPtr>>(items_), std::memory_order_release);
    empty_.store(items_.empty(), std::memory_order_release);
  }
  Platform::HandlerList<const Frameworks::FrameworksChangedEventArgs&> changed_;
  Platform::HandlerList<const FrameworksCollectionChange&> collectionChanged_;
};

}  // namespace Quillon::PHP::Nodes::Project
