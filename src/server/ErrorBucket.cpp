/*
 * Keeps the latest diagnostics of each document, slot by slot, and remembers which documents
 * changed until a publisher collects them. A producer's list goes through UpdateErrors, which
 * compares it with the stored snapshot, swaps the slot and marks the URI; GetDirtyErrors later
 * takes URIs out and pairs them with whatever is stored by then, so several changes in between go
 * out as one. Entries and dirty sets have separate locks, and where both are held the entry lock
 * comes first. The second half answers convention lookups with "off" for paths matched by the
 * settings' selectors, read from an immutable list that writers replace whole.
 */
#include "server/ErrorBucket.h"

#include "analysis/errors/ConventionUtils.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Utf.h"
#include "server/PhpSourceUnit.h"
#include "server/Resources.h"
#include "server/WorkspaceProject.h"

namespace Quillon::PHP::LanguageServer {

using ControlFlow::Analysis::Errors::AnalysisSeverity;
using ControlFlow::Analysis::Errors::ErrorKind;

namespace {

// One shared list serves each cleared slot, so clearing allocates no list. It is const, because
// many snapshots point to it at once.
const std::shared_ptr<const ErrorList>& EmptyList() {
  static const auto empty = std::make_shared<const ErrorList>();
  return empty;
}

}  // namespace

// ---- FileErrors ----

std::shared_ptr<const ErrorsSnapshot> FileErrors::Get(int slot) const {
  // The check comes before the cast, since a negative slot would turn into a huge index.
  if (slot < 0 || slot >= SlotCount) throw Platform::IndexOutOfRangeException();
  return slots_[static_cast<size_t>(slot)].load();
}

void FileErrors::Set(int slot, std::shared_ptr<const ErrorsSnapshot> snapshot) {
  if (slot < 0 || slot >= SlotCount) throw Platform::IndexOutOfRangeException();
  slots_[static_cast<size_t>(slot)].store(std::move(snapshot));
}

// Errors count only beside a unit, which UpdateErrors stores with each list that is not empty.
// Slots are loaded one after another, so without the bucket's lock the answer can mix older and
// newer slots.
bool FileErrors::IsEmpty() const {
  for (const auto& slot : slots_) {
    auto snapshot = slot.load();
    if (snapshot && snapshot->Unit && snapshot->HasErrors()) return false;
  }
  return true;
}

ErrorList FileErrors::AllErrors() const {
  ErrorList all;
  for (const auto& slot : slots_)
    if (auto snapshot = slot.load(); snapshot && snapshot->Errors)
      all.insert(all.end(), snapshot->Errors->begin(), snapshot->Errors->end());
  return all;
}

// ---- ErrorBucket ----

ErrorBucket::ErrorBucket(OpenInEditor isOpenInEditor, PriorityChanged priorityChanged)
    : isOpenInEditor_(std::move(isOpenInEditor)), priorityChanged_(std::move(priorityChanged)) {}

// Compares position by position, so the same errors in another order count as different. A null
// list equals only another null list, not an empty one.
bool ErrorBucket::ErrorsEqual(const ErrorList* a, const ErrorList* b) {
  if (a == b) return true;
  if (!a || !b || a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i) {
    const auto& x = (*a)[i];
    const auto& y = (*b)[i];
    // The same object, or null on both sides, needs no closer look; past the next check both
    // pointers can be dereferenced.
    if (x == y) continue;
    if (!x || !y) return false;
    if (x->Info().Code() != y->Info().Code() || x->Severity() != y->Severity() || x->Span().Start != y->Span().Start ||
        x->Span().Length != y->Span().Length)
      return false;
    // A changed message is a change: the client would go on showing the old text.
    if (x->ToString() != y->ToString()) return false;
  }
  return true;
}

bool ErrorBucket::UpdateErrors(const ErrorList& errors, int slot, const std::shared_ptr<const PhpSourceUnit>& unit,
                               bool priority) {
  if (!unit) throw Platform::ArgumentNullException("unit");
  if (slot < 0 || slot >= FileErrors::SlotCount) throw Platform::IndexOutOfRangeException();
  const ClientUri& uri = unit->Uri();
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = errors_.find(uri.ToString());
    // Nothing is stored and nothing arrives, so no entry is made for a document without errors.
    if (errors.empty() && it == errors_.end()) return false;
    if (it == errors_.end()) it = errors_.emplace(uri.ToString(), std::make_shared<FileErrors>(uri)).first;
    FileErrors& file = *it->second;
    auto old = file.Get(slot);
    if (old) {
      // Two empty lists are the same whatever unit wrote them (an empty
      // snapshot keeps no unit).
      if (errors.empty() && old->Errors && old->Errors->empty()) return false;
      // Equal errors from another unit are still stored and marked, so that the snapshot does not
      // go on holding the older unit.
      if (old->Unit.get() == unit.get() && ErrorsEqual(old->Errors.get(), &errors)) return false;
    }
    auto snapshot = std::make_shared<ErrorsSnapshot>();
    snapshot->Errors = errors.empty() ? EmptyList() : std::make_shared<const ErrorList>(errors);
    if (!errors.empty()) snapshot->Unit = unit;
    file.Set(slot, std::move(snapshot));
    // An empty list where none stood changes nothing the client sees: the
    // same diagnostics are not sent twice.
    if (errors.empty() && !old) return false;
    // Marking happens while lock_ is still held. A publisher that takes the URI at once must wait
    // for lock_ before it looks up the entry, and so sees the new slot.
    MarkDirty(uri, priority);
    // Once the last error is gone the entry goes too; the mark above still brings the document to
    // the publisher. A reader that already holds the FileErrors keeps it alive through its own
    // pointer.
    if (file.IsEmpty()) errors_.erase(it);
  }
  // Both locks are free here, so the callback may call GetDirtyErrors directly. Unchanged updates
  // returned earlier and never reach it.
  if (priority && priorityChanged_) priorityChanged_();
  return true;
}

bool ErrorBucket::UpdateParserErrors(const ErrorList& errors, const std::shared_ptr<const PhpSourceUnit>& unit) {
  if (!unit) return false;
  // Without a tree, a closed document's old analysis errors would refer to text that no longer
  // parses. The result of this call is dropped: the return value speaks for the parser slot alone.
  if (!unit->Ast() && !IsOpen(*unit)) UpdateAnalysisErrors({}, unit);
  return UpdateErrors(errors, FileErrors::Parser, unit, IsOpen(*unit));
}

bool ErrorBucket::UpdateAnalysisErrors(const ErrorList& errors, const std::shared_ptr<const PhpSourceUnit>& unit) {
  if (!unit) return false;
  return UpdateErrors(errors, FileErrors::Analysis, unit, IsOpen(*unit));
}

void ErrorBucket::ClearSlot(const ClientUri& uri, int slot) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = errors_.find(uri.ToString());
  if (it == errors_.end()) return;
  auto old = it->second->Get(slot);
  // A slot that is unwritten or already empty is left alone, so repeated clearing does not send
  // the document out again.
  if (!old || !old->HasErrors()) return;
  auto snapshot = std::make_shared<ErrorsSnapshot>();
  snapshot->Errors = EmptyList();
  it->second->Set(slot, std::move(snapshot));
  MarkDirty(uri, false);
  if (it->second->IsEmpty()) errors_.erase(it);
}

void ErrorBucket::RemoveAnalysisErrors(const ClientUri& uri) { ClearSlot(uri, FileErrors::Analysis); }
void ErrorBucket::RemoveHints(const ClientUri& uri) { ClearSlot(uri, FileErrors::Hints); }

void ErrorBucket::NodeRemoved(const ClientUri& uri) { NodeRemoved(std::u16string_view(uri.ToString())); }

void ErrorBucket::NodeRemoved(std::u16string_view uriText) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = errors_.find(Key(uriText));
  if (it == errors_.end()) return;
  // Copied before the erase, which may destroy the FileErrors that owns the URI.
  ClientUri uri = it->second->Uri();
  errors_.erase(it);
  MarkDirty(uri, false);
}

void ErrorBucket::AllDirty() {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [key, file] : errors_) MarkDirty(file->Uri(), false);
}

// A URI enters a set once and keeps its first place in the order, however often it is marked. The
// two sets do not know of each other, so a document can wait in both.
void ErrorBucket::MarkDirty(const ClientUri& uri, bool priority) {
  std::lock_guard<std::mutex> guard(dirtyLock_);
  DirtySet& set = priority ? priority_ : dirty_;
  Key key = uri.ToString();
  if (set.Uris.emplace(key, uri).second) set.Order.push_back(std::move(key));
}

// One call draws from one set only. With 3 priority and 10 normal documents and a maximum of 5,
// the first call returns the 3 and the next one 5 of the normal ones.
std::vector<std::shared_ptr<const FileErrors>> ErrorBucket::GetDirtyErrors(int maximum, bool priorityOnly) {
  std::vector<std::shared_ptr<const FileErrors>> result;
  if (maximum <= 0) return result;
  std::vector<ClientUri> taken;
  {
    // This lock is released before lock_ is taken. Holding it across would reverse the order used
    // by the updating methods and could deadlock with them.
    std::lock_guard<std::mutex> guard(dirtyLock_);
    DirtySet& set = priorityOnly || !priority_.Uris.empty() ? priority_ : dirty_;
    size_t count = std::min(set.Order.size(), static_cast<size_t>(maximum));
    taken.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      // Order and Uris hold the same keys, as MarkDirty adds to both or to neither, so the
      // extraction finds its node. A change to one must be made to the other.
      auto node = set.Uris.extract(set.Order[i]);
      taken.push_back(std::move(node.mapped()));
    }
    set.Order.erase(set.Order.begin(), set.Order.begin() + static_cast<std::ptrdiff_t>(count));
  }
  result.reserve(taken.size());
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& uri : taken) {
    auto it = errors_.find(uri.ToString());
    // A document whose entry was dropped still goes out, with no errors, so its old diagnostics
    // can be cleared.
    result.push_back(it != errors_.end() ? std::shared_ptr<const FileErrors>(it->second)
                                         : std::make_shared<const FileErrors>(std::move(uri)));
  }
  return result;
}

std::shared_ptr<const FileErrors> ErrorBucket::TryGet(const ClientUri& uri) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = errors_.find(uri.ToString());
  return it == errors_.end() ? nullptr : it->second;
}

std::vector<ErrorBucket::ClientUri> ErrorBucket::Uris() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<ClientUri> uris;
  uris.reserve(errors_.size());
  for (const auto& [key, file] : errors_) uris.push_back(file->Uri());
  return uris;
}

bool ErrorBucket::IsEmpty() const {
  std::lock_guard<std::mutex> guard(lock_);
  return errors_.empty();
}

size_t ErrorBucket::DirtyCount() const {
  std::lock_guard<std::mutex> guard(dirtyLock_);
  // A document waiting in both sets is counted twice.
  return dirty_.Uris.size() + priority_.Uris.size();
}

// ---- WorkspaceConventions ----

WorkspaceConventions::WorkspaceConventions(const WorkspaceProject* project)
    : project_(project), selectors_(std::make_shared<const Selectors>()) {
  // FileContext dereferences the project without a check, so null is refused here. The selectors
  // start as an empty list, not null, for the same reason.
  if (!project_) throw Platform::ArgumentNullException("project");
}

void WorkspaceConventions::SetProblemsSelector(std::u16string_view pathPattern, CodePredicate predicate) {
  Editor::SubPathMatchCallback matcher;
  if (!Editor::SubPathMatchFactory::TryCreateMatcher(pathPattern, matcher)) return;
  if (!predicate) predicate = [](std::string_view) { return true; };
  {
    std::lock_guard<std::mutex> guard(writeLock_);
    // Copy, extend, store: contexts made earlier keep reading their old list. The lock keeps two
    // writers from copying the same list and losing one addition.
    auto next = std::make_shared<Selectors>(*selectors_.load());
    next->emplace_back(std::move(matcher), std::move(predicate));
    selectors_.store(std::move(next));
  }
  // Raised after the lock is released, so a handler may change the selectors again without
  // deadlock.
  onChange_.Invoke(*this);
}

void WorkspaceConventions::ClearProblemsSelector() {
  {
    std::lock_guard<std::mutex> guard(writeLock_);
    if (selectors_.load()->empty()) return;
    selectors_.store(std::make_shared<const Selectors>());
  }
  onChange_.Invoke(*this);
}

// Turns " php0413 " into "0413", then 413, and compares against that number's convention name.
// Trimming moves a view only, so the caller's strings stay as they are.
WorkspaceConventions::CodePredicate WorkspaceConventions::CodesPredicate(const std::vector<std::u16string>& codes) {
  std::vector<std::string> names;
  for (std::u16string_view code : codes) {
    while (!code.empty() && code.front() == u' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == u' ') code.remove_suffix(1);
    if (code.size() > 3 && (code[0] == u'P' || code[0] == u'p') && (code[1] == u'H' || code[1] == u'h') &&
        (code[2] == u'P' || code[2] == u'p'))
      code.remove_prefix(3);
    int64_t number = 0;
    // Unusable codes are skipped. If none is left the predicate matches nothing, unlike a missing
    // predicate in SetProblemsSelector, which matches everything.
    if (code.empty() || Platform::TryParseInt64(code, number) != Platform::NumberParseStatus::Ok || number < 0 ||
        number > INT32_MAX)
      continue;
    names.push_back(ControlFlow::ConventionUtils::ConventionName(static_cast<int32_t>(number)));
  }
  return [names = std::move(names)](std::string_view name) {
    for (const auto& known : names)
      if (known == name) return true;
    return false;
  };
}

// Holds the selector list as it is now; later changes to the settings need a new context.
WorkspaceConventions::FileContext::FileContext(const WorkspaceConventions& conventions, std::u16string path)
    : selectors_(conventions.selectors_.load()), relative_(std::move(path)) {
  std::u16string relative;
  if (conventions.project_->HasFolderForDocument(relative_, nullptr, &relative)) relative_ = std::move(relative);
}

// Looks at paths only. A matching selector may still reject every name asked for in
// TryGetConvention.
bool WorkspaceConventions::FileContext::IsEmpty() const {
  for (const auto& [matcher, predicate] : *selectors_)
    if (matcher(relative_)) return false;
  return true;
}

// Each selector can only say "off", so the first match decides and their order does not matter.
// Without a match, value is left untouched.
bool WorkspaceConventions::FileContext::TryGetConvention(std::string_view name, std::string& value) const {
  for (const auto& [matcher, predicate] : *selectors_)
    if (matcher(relative_) && predicate(name)) {
      value = "off";
      return true;
    }
  return false;
}

}  // namespace Quillon::PHP::LanguageServer
