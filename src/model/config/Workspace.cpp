/*
 * Finds the .editorconfig sections that apply to a file by walking from its directory up to the
 * root, reading each directory's file through a shared cache. Invalidation drops cache entries and
 * then raises the change count, which a FileContext compares with the count of its stored sections
 * to decide whether to resolve again. The cache lock is held just for map access, not while files
 * are read or handlers run.
 */
#include "model/config/Workspace.h"

#include <filesystem>

#include "model/config/GlobHelper.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::Utils::EditorConfig {

namespace {

using IniParser::Model::IniData;
using IniParser::Model::SectionData;
using Platform::OrdinalIgnoreCase;

constexpr std::string_view kFileName = ".editorconfig";

std::string FullPath(std::string_view path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) full = std::filesystem::path(path);
  // Normalizing works on the text alone: "/w/x/../a" becomes "/w/a" without a look at the disk.
  return full.lexically_normal().string();
}

// "/w/" becomes "/w", and "/" becomes empty, a prefix that every path passes.
std::string TrimTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return OrdinalIgnoreCase::StartsWith(Platform::Utf8ToUtf16(text), Platform::Utf8ToUtf16(prefix));
}

// The directory part of a path as text ("/w/a.php" -> "/w", "/a" -> "/",
// "/" -> none).
std::optional<std::string_view> DirectoryName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return std::nullopt;
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

}  // namespace

Workspace::Workspace(std::string_view rootFolder, FileReaderCreator fileReaderCreator)
    : root_(TrimTrailingSlashes(FullPath(rootFolder))), fileReaderCreator_(std::move(fileReaderCreator)), cache_(31) {
  if (!fileReaderCreator_) throw Platform::ArgumentNullException("fileReaderCreator");
}

Workspace::~Workspace() { Dispose(); }

std::vector<std::shared_ptr<const SectionData>> Workspace::ResolveSections(std::string_view filePath) {
  // Filled from the nearest directory outwards, the order TryGetConvention relies on. For
  // /w/src/a.php under root /w the walk visits /w/src, then /w, and stops at "/".
  std::vector<std::shared_ptr<const SectionData>> found;
  // A plain text prefix: /w2/a.php passes the test of the root /w.
  for (auto dir = DirectoryName(filePath); dir && StartsWithIgnoreCase(*dir, root_); dir = DirectoryName(*dir)) {
    auto data = GetIniData(*dir);
    if (!data) continue;
    for (const SectionData& section : data->Sections) {
      MatchDelegate predicate = GlobHelper::GlobToPredicate(section.SectionName);
      // The pointer to the section shares ownership of the whole IniData, so a result stays valid
      // after its cache entry is erased.
      if (predicate(filePath, dir->size())) found.emplace_back(data, &section);
    }
  }
  return found;
}

std::shared_ptr<const IniData> Workspace::GetIniData(std::string_view directory) {
  std::string full = FullPath(directory);
  if (full.empty() || full.back() != '/') full += '/';
  full += kFileName;
  if (!StartsWithIgnoreCase(full, root_)) return nullptr;
  {
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(full);
    // A hit may hold null: that directory was tried before and has no data.
    if (it != cache_.end()) return it->second.data;
  }
  // Read outside the lock: two threads may read the same file, one result is kept.
  std::shared_ptr<const IniData> data;
  try {
    if (std::optional<std::string> text = fileReaderCreator_(full)) {
      IniParser::Parser::IniDataParser parser;
      data = std::make_shared<const IniData>(parser.Parse(*text));
    }
  } catch (const std::exception&) {
    data = nullptr;  // an unreadable or rejected file contributes nothing
  }
  std::lock_guard lock(cacheMutex_);
  // If another thread stored the entry first, try_emplace keeps that one and both callers get the
  // same object.
  return cache_.try_emplace(full, Entry{data}).first->second.data;
}

void Workspace::Changed() {
  changeCount_.fetch_add(1);
  if (!disposed_.load()) RaiseQuietly<const IConventionProvider&>(onChange_, *this);
}

bool Workspace::InvalidateEditorConfigFile(std::string_view path, bool acceptAny) {
  bool removed;
  {
    std::lock_guard lock(cacheMutex_);
    // The path is looked up as given, so it must already have the full, normalized form GetIniData
    // uses as its key; letter case does not matter.
    removed = cache_.erase(std::string(path)) != 0;
  }
  // With acceptAny, an .editorconfig path that was not cached still counts as a change.
  if (!removed && (!acceptAny || !OrdinalIgnoreCase::EndsWith(Platform::Utf8ToUtf16(path), u".editorconfig")))
    return false;
  // Raised after the erase, so a context that sees the new count cannot resolve from the erased
  // entry.
  Changed();
  return true;
}

bool Workspace::InvalidateDirectory(std::string_view directory) {
  if (directory.empty()) return false;
  // The closing slash keeps "/w/src" from matching "/w/src2/.editorconfig".
  std::string prefix = TrimTrailingSlashes(FullPath(directory)) + "/";
  bool counted = false;
  {
    std::lock_guard lock(cacheMutex_);
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (StartsWithIgnoreCase(it->first, prefix)) {
        // Entries without data are erased too, but alone they raise no change.
        counted |= it->second.data != nullptr;
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!counted) return false;
  Changed();
  return true;
}

void Workspace::Dispose() {
  if (disposed_.exchange(true)) return;
  // Handlers stay subscribed but are never called again.
  RaiseQuietly<const Workspace&>(onDisposed_, *this);
  // Locked after the event, because a handler that calls GetIniData would otherwise deadlock on
  // this non-recursive mutex.
  std::lock_guard lock(cacheMutex_);
  cache_.clear();
}

FileContext::FileContext(std::shared_ptr<Workspace> workspace, std::string fileName)
    : workspace_(std::move(workspace)), fileName_(std::move(fileName)) {
  if (!workspace_) throw Platform::ArgumentNullException("workspace");
  if (fileName_.empty()) throw Platform::ArgumentNullException("fileName");
}

std::shared_ptr<const std::vector<std::shared_ptr<const SectionData>>> FileContext::Sections() const {
  // Read before resolving: a change that arrives meanwhile leaves the older count stored, so the
  // next call resolves again.
  int32_t count = workspace_->ChangeCount();
  {
    std::lock_guard lock(mutex_);
    if (resolvedAt_ == count && sections_) return sections_;
  }
  auto resolved =
      std::make_shared<const std::vector<std::shared_ptr<const SectionData>>>(workspace_->ResolveSections(fileName_));
  std::lock_guard lock(mutex_);
  sections_ = resolved;
  resolvedAt_ = count;
  return resolved;
}

bool FileContext::IsEmpty() const { return Sections()->empty(); }

bool FileContext::TryGetConvention(std::string_view name, std::string& value) const {
  for (const auto& section : *Sections()) {
    // A matching section that lacks the key does not end the search; value is left untouched when
    // none sets it.
    if (const auto* key = section->Keys.GetKeyData(name)) {
      value = key->Value;
      return true;
    }
  }
  return false;
}

}  // namespace Quillon::Utils::EditorConfig
