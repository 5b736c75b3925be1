/*
 * Replaces or empties a project's framework list and announces each update as a single change.
 * Both writers alter the list under the mutex, publish a fresh copy for readers before leaving it,
 * and call the handlers only after the lock is released, so a handler can call back into the
 * collection without deadlock.
 */
#include "model/project/FrameworksCollection.h"

#include <algorithm>

namespace Quillon::PHP::Nodes::Project {

namespace {
// Two null pointers match, a null and a framework do not, and distinct objects match when Equals
// says so.
bool Contains(const std::vector<FrameworkPtr>& list, const FrameworkPtr& item) {
  return std::any_of(list.begin(), list.end(), [&](const FrameworkPtr& x) { return x == item || (x && item && x->Equals(*item)); });
}
}  // namespace

std::vector<FrameworkPtr> FrameworksCollection::Frameworks() const { return *Snapshot(); }

void FrameworksCollection::SetTo(const std::vector<FrameworkPtr>& frameworks) {
  // One change for the whole update, so that watchers which recompute on
  // every change (the project's references) do so once.
  FrameworksCollectionChange change;
  {
    std::lock_guard lock(mutex_);
    for (const FrameworkPtr& item : items_)
      if (!Contains(frameworks, item)) change.OldItems.push_back(item);
    // Erasing inside the loop above would invalidate its iterators, so removal waits for the scan
    // to end.
    for (const FrameworkPtr& item : change.OldItems) std::erase(items_, item);
    // Testing against the growing items_ also drops duplicates within the argument.
    for (const FrameworkPtr& item : frameworks)
      if (!Contains(items_, item)) {
        items_.push_back(item);
        change.NewItems.push_back(item);
      }
    if (!change.OldItems.empty() || !change.NewItems.empty()) Publish();
  }
  if (change.OldItems.empty() && change.NewItems.empty()) return;
  using Actions = FrameworksCollectionChange::Actions;
  // With A and B held and B and C given, A is old and C is new, so the action is Replace.
  change.Action = change.OldItems.empty() ? Actions::Add : change.NewItems.empty() ? Actions::Remove : Actions::Replace;
  collectionChanged_.Invoke(change);
  if (project_) changed_.Invoke(Frameworks::FrameworksChangedEventArgs(project_));
}

void FrameworksCollection::Clear() {
  std::vector<FrameworkPtr> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(items_);
    Publish();
  }
  collectionChanged_.Invoke({FrameworksCollectionChange::Actions::Reset, {}, std::move(old)});
}

}  // namespace Quillon::PHP::Nodes::Project
