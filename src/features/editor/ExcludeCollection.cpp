/*
 * Keeps the exclusion rules in an immutable snapshot that writers replace as a whole. Each change
 * copies the current state under the lock, edits the copy and then publishes it, so IsExcluded
 * works on one consistent set of names and matchers without locking.
 */
#include "features/editor/ExcludeCollection.h"

namespace Quillon::PHP::Editor {

ExcludeCollection::ExcludeCollection(std::vector<std::u16string> defaultNames) : defaultNames_(std::move(defaultNames)) {
  // Publishes the first snapshot, so state_ is not null when readers and the adding methods
  // dereference it.
  Clear();
}

void ExcludeCollection::Clear() {
  std::lock_guard<std::mutex> guard(writeLock_);
  auto state = std::make_shared<State>();
  state->Names.insert(defaultNames_.begin(), defaultNames_.end());
  state_.store(std::move(state));
}

void ExcludeCollection::AddExcludes(const std::vector<std::u16string>& patterns) {
  // The lock is taken before the state is loaded; otherwise two writers could copy the same
  // snapshot and one change would be lost.
  std::lock_guard<std::mutex> guard(writeLock_);
  auto state = std::make_shared<State>(*state_.load());
  for (const auto& pattern : patterns) AddExclude(pattern, *state);
  // The batch is published once, so a reader sees all of its patterns or none.
  state_.store(std::move(state));
}

void ExcludeCollection::AddExclude(std::u16string_view pattern) {
  std::lock_guard<std::mutex> guard(writeLock_);
  auto state = std::make_shared<State>(*state_.load());
  AddExclude(pattern, *state);
  state_.store(std::move(state));
}

void ExcludeCollection::AddExclude(std::u16string_view pattern, State& state) const {
  if (pattern.empty() || pattern == u"." || pattern == u"..") return;
  size_t open = pattern.find(u'{');
  if (open != std::u16string_view::npos) {
    // An opening brace without a closing one drops the whole pattern.
    size_t close = pattern.find(u'}', open);
    if (close == std::u16string_view::npos) return;
    std::u16string_view before = pattern.substr(0, open);
    std::u16string_view after = pattern.substr(close + 1);
    std::u16string_view body = pattern.substr(open + 1, close - open - 1);
    size_t start = 0;
    // The bound includes body.size() so that the part after the last comma is reached; the step
    // past the end then stops the loop.
    while (start <= body.size()) {
      size_t comma = body.find(u',', start);
      if (comma == std::u16string_view::npos) comma = body.size();
      std::u16string_view part = body.substr(start, comma - start);
      if (!part.empty()) {
        std::u16string expanded(before);
        expanded.append(part).append(after);
        AddExclude(expanded, state);
      }
      start = comma + 1;
    }
    return;
  }
  if (pattern.size() > 3 && pattern.substr(0, 2) == u"**" && (pattern[2] == u'/' || pattern[2] == u'\\')) {
    std::u16string_view name = pattern.substr(3);
    while (!name.empty() && name.front() == u'/') name.remove_prefix(1);
    while (!name.empty() && name.back() == u'/') name.remove_suffix(1);
    while (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
    while (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
    // Only a literal single segment can go to the names set, which compares whole segments
    // exactly.
    if (!name.empty() && name.find_first_of(u"*?/\\{[") == std::u16string_view::npos) {
      state.Names.emplace(name);
      // "**/name" matches exactly the paths with a segment of that name,
      // which the names set answers already.
      if (pattern.substr(3) == name) return;
    }
  }
  // A pattern that does not compile is skipped silently.
  if (auto matcher = SubPathPattern::Compile(pattern)) state.Matchers.push_back(std::move(*matcher));
}

bool ExcludeCollection::IsExcluded(std::u16string_view relativePath) const {
  auto state = state_.load();
  // The path is split once for the names and every pattern.
  const PathSegments segments(relativePath);
  const auto view = segments.View();
  if (!state->Names.empty())
    for (const auto segment : view)
      if (state->Names.find(segment) != state->Names.end()) return true;
  for (const auto& matcher : state->Matchers)
    if (matcher.Matches(view)) return true;
  return false;
}

}  // namespace Quillon::PHP::Editor
