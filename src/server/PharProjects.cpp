/*
 * Opens PHP archives, serves the text of their entries and keeps the opened ones in a collection
 * keyed by path with forward slashes. A lookup strips the scheme and the archive's path, then
 * searches the manifest or falls back to the stub. The collection changes under its lock and
 * raises its event after releasing it, so handlers may query it.
 */
#include "server/PharProjects.h"

#include "platform/ByteSource.h"
#include "platform/Utf.h"

namespace Quillon::PHP::LanguageServer {

// Any failure while reading, such as a malformed archive, ends as null, so callers must check the
// result.
std::shared_ptr<PharProject> PharProject::TryCreate(std::u16string_view path, std::span<const uint8_t> bytes) {
  try {
    Platform::MemoryByteSource source(bytes);
    auto file = Phar::PharFile::ReadPharFile(Platform::Utf16ToUtf8(path), source);
    return std::make_shared<PharProject>(std::u16string(path), std::move(file));
  } catch (...) {
    return nullptr;
  }
}

namespace {
std::u16string ForwardSlashes(std::u16string_view path) {
  std::u16string result(path);
  for (auto& c : result)
    if (c == u'\\') c = u'/';
  return result;
}

// "/srv/tool.phar" gives "tool"; only the last extension goes. A name whose only dot comes first,
// like ".phar", stays whole.
std::u16string_view StemOf(std::u16string_view path) {
  if (size_t slash = path.find_last_of(u'/'); slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
  if (size_t dot = path.find_last_of(u'.'); dot != std::u16string_view::npos && dot > 0) path = path.substr(0, dot);
  return path;
}
}  // namespace

std::optional<std::u16string> PharProject::GetPharEntryContent(std::u16string_view path) const {
  std::u16string rest = ForwardSlashes(path);
  constexpr std::u16string_view scheme = u"phar://";
  if (Platform::OrdinalIgnoreCase::StartsWith(rest, scheme)) rest.erase(0, scheme.size());
  const std::u16string archive = ForwardSlashes(path_);
  if (!Platform::OrdinalIgnoreCase::StartsWith(rest, archive)) return std::nullopt;
  std::u16string_view name = std::u16string_view(rest).substr(archive.size());
  const std::u16string* text = nullptr;
  if (name.empty() || name == u"/") {
    if (file_.Stub()) text = &*file_.Stub();
  } else {
    // Refuses a neighbour that merely shares the prefix, such as "/srv/tool.phar2/A.php".
    if (name.front() != u'/') return std::nullopt;
    const Phar::Entry* entry = file_.GetManifest().Find(Platform::Utf16ToUtf8(name.substr(1)));
    // A directory entry yields no text and also blocks the stub's alias below, which needs the
    // name to be absent.
    if (entry != nullptr && !entry->IsDirectory) text = &entry->Content;
    // The stub also goes by the archive's name with ".php" when no entry has that name.
    else if (entry == nullptr && file_.Stub() &&
             Platform::OrdinalIgnoreCase::Equals(name.substr(1), std::u16string(StemOf(archive)) + u".php"))
      text = &*file_.Stub();
  }
  // Only entries with PHP code are files of the archive's project.
  if (text == nullptr || text->find(u"<?") == std::u16string::npos) return std::nullopt;
  return *text;
}

std::optional<std::u16string> WorkspacePharFile::GetPharEntryContent(const std::u16string& path) const {
  // When own_ is set its answer is final: a missing entry is not looked up in referenced_.
  if (own_) return own_->GetPharEntryContent(path);
  if (referenced_) return referenced_->GetPharEntryContent(&path);
  return std::nullopt;
}

std::u16string PharProjectsCollection::Key(std::u16string_view path) { return ForwardSlashes(path); }

void PharProjectsCollection::AddOrUpdate(std::shared_ptr<PharProject> project) {
  if (!project) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // An archive already stored under this key is replaced. The key is built while project is
    // still filled, because the pointer is moved from only in the assignment itself.
    projects_[Key(project->Path())] = std::move(project);
  }
  referencesChanged_.Invoke();
}

bool PharProjectsCollection::Remove(std::u16string_view path) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // An unknown path returns before the event, so listeners hear of real removals only.
    if (projects_.erase(Key(path)) == 0) return false;
  }
  referencesChanged_.Invoke();
  return true;
}

// Matches whole folder names: "/srv/lib/" is cut to "/srv/lib", which removes "/srv/lib/a.phar"
// but not "/srv/lib2/a.phar".
size_t PharProjectsCollection::RemoveWithinDirectory(std::u16string_view directory) {
  std::u16string prefix = Key(directory);
  while (!prefix.empty() && prefix.back() == u'/') prefix.pop_back();
  size_t removed = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = projects_.begin(); it != projects_.end();) {
      const auto& key = it->first;
      if (Platform::OrdinalIgnoreCase::StartsWith(key, prefix) && key.size() > prefix.size() && key[prefix.size()] == u'/') {
        it = projects_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
  }
  // One event covers the whole sweep, however many archives went.
  if (removed > 0) referencesChanged_.Invoke();
  return removed;
}

std::shared_ptr<PharProject> PharProjectsCollection::TryGet(std::u16string_view path) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = projects_.find(Key(path));
  return it == projects_.end() ? nullptr : it->second;
}

// Returns a copy, so callers can iterate without the lock, and the archives in it outlive a later
// removal.
std::vector<std::shared_ptr<PharProject>> PharProjectsCollection::Projects() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::shared_ptr<PharProject>> result;
  for (const auto& [key, project] : projects_) result.push_back(project);
  return result;
}

size_t PharProjectsCollection::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return projects_.size();
}

}  // namespace Quillon::PHP::LanguageServer
