// Composer's files of one project. Paths arrive as file URIs from the editor
// and as local paths from the disk, in either separator; every comparison
// here goes segment by segment, ignoring case, so both forms meet.
#include "model/composer/FolderComposerNodes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "analysis/PathUtils.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/project/FolderContentService.h"
#include "model/project/ProjectContainer.h"
#include "model/project/ProjectExtension.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Composer {

namespace {
using ControlFlow::PathUtils;
using Platform::StringComparison;
namespace fs = std::filesystem;

fs::path ToPath(std::u16string_view path) { return fs::path(Platform::Utf16ToUtf8(path)); }

bool IsBlank(const std::optional<std::u16string>& text) {
  // Missing, empty and whitespace-only settings all count as blank, so the caller falls back to
  // its default folder.
  if (!text) return true;
  for (char16_t c : *text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

// The directory joined with a relative folder, made a full path; an absolute
// folder stands by itself.
std::u16string JoinFull(std::u16string_view directory, std::u16string_view relative) {
  // Joining /p/app with ../lib/vendor/ gives /p/lib/vendor.
  fs::path folder = ToPath(relative);
  fs::path joined = folder.is_absolute() ? folder : ToPath(directory) / folder;
  std::error_code error;
  fs::path full = fs::absolute(joined, error);
  if (error) full = joined;
  // The normalizing works on the text alone: the folder need not exist and links are not followed.
  // Trailing separators go so that the result can serve as a table key, but a lone root separator
  // stays.
  std::u16string text = Platform::Utf8ToUtf16(full.lexically_normal().string());
  while (text.size() > 1 && (text.back() == u'/' || text.back() == u'\\')) text.pop_back();
  return text;
}

std::u16string Join(std::u16string_view a, std::u16string_view b) {
  // Plain text joining without any normalizing. An empty first part adds no separator, so the
  // result is then just the second part.
  std::u16string text(a);
  if (!text.empty() && text.back() != u'/' && text.back() != u'\\') text += u'/';
  text += b;
  return text;
}

std::optional<fs::file_time_type> LastWriteTime(const std::u16string& path) {
  // The error-code form does not throw when the file vanishes between the existence check and this
  // call; the caller gets no value instead.
  std::error_code error;
  auto time = fs::last_write_time(ToPath(path), error);
  if (error) return std::nullopt;
  return time;
}

std::chrono::system_clock::time_point ToSystem(fs::file_time_type time) {
  // Nodes keep their time on the system clock. The stored time and the one compared with it later
  // both come through this conversion, so an unchanged file compares as equal.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
}

bool FileExists(const std::u16string& path) {
  std::error_code error;
  return fs::is_regular_file(ToPath(path), error);
}

std::u16string_view FileName(std::u16string_view path) {
  // Accepts both separators. A path that ends in one gives an empty name.
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Copies: the enumerator may own the trimmed text its slices point into.
std::vector<std::u16string> Segments(std::u16string_view path) {
  std::vector<std::u16string> segments;
  PathUtils::SegmentEnumerator enumerator(path);
  while (enumerator.MoveNext()) segments.emplace_back(enumerator.Current());
  return segments;
}
}  // namespace

ComposerNode::ComposerNode(std::u16string installedJsonPath, std::optional<std::u16string> vendorDir,
                           std::chrono::system_clock::time_point lastWriteTimeUtc,
                           std::shared_ptr<const ComposerJsonModel> installed)
    : installedJsonPath_(std::move(installedJsonPath)), lastWriteTimeUtc_(lastWriteTimeUtc) {
  // The folder is optional in the signature so that a missing one can be reported, while an empty
  // string is accepted.
  if (!vendorDir) throw Platform::ArgumentNullException("vendorpath");
  if (!installed) throw Platform::ArgumentNullException("installed");
  vendorDir_ = std::move(*vendorDir);
  installed_ = std::move(installed);
}

FolderComposerNodes::FolderComposerNodes(Nodes::Project::Containers::ProjectContainer* project)
    : project_(project), nodes_(std::make_shared<const std::vector<ComposerNodePtr>>()),
      lastVendorChange_(std::chrono::system_clock::time_point::min().time_since_epoch().count()) {
  // The initializers above only store the pointer, so checking it here is early enough. They also
  // start the node list as an empty vector rather than null, which lets readers dereference it
  // unchecked, and the last change as the earliest time, which lets the cooldown pass at once.
  if (project == nullptr) throw Platform::ArgumentNullException("project");
}

FolderComposerNodes::~FolderComposerNodes() { Dispose(); }

void FolderComposerNodes::Initialize() {
  if (disposed_.load()) return;
  std::shared_ptr<Nodes::Project::IProjectFolderContentService> service = project_->ContentService();
  if (!service) return;
  // The workspace project serves as its own content service and reports the
  // editor's changes itself; a folder service over the disk needs its watcher.
  if (dynamic_cast<const void*>(service.get()) != dynamic_cast<const void*>(project_))
    if (auto* folder = FastCast<Nodes::Project::FolderContentService>(service.get())) folder->EnsureFsWatcher();
  // Subscribed before the first look at the disk, so a change made during that look is still
  // reported.
  fileEventToken_ = service->FileEvent().Subscribe(
      [this](const Nodes::Project::IProjectFolderContentService&, const Nodes::Project::FolderContentChangedEventArgs& e) { FileEvent(e); });
  contentService_ = std::move(service);
  std::u16string directory = PathUtils::TrimFileScheme(project_->ProjectDir());
  // Looks in the default place once, without waiting for an event. As this is no file event,
  // composer.json is not forcibly re-read and no vendor file change is raised; a node found here
  // is still announced.
  if (!directory.empty()) TryHandle(Join(Join(Join(directory, u"vendor"), u"composer"), u"installed.json"), false);
}

void FolderComposerNodes::FileEvent(const Nodes::Project::FolderContentChangedEventArgs& e) {
  if (!disposed_.load()) TryHandle(e.FullPath(), true);
}

void FolderComposerNodes::Dispose() {
  // Set before mutex_ is taken below. The methods that add nodes or directory entries test the
  // flag again under that mutex, so whatever they were doing ends first and nothing is added
  // later.
  if (disposed_.exchange(true)) return;
  if (contentService_) {
    contentService_->FileEvent().Unsubscribe(fileEventToken_);
    contentService_ = nullptr;
  }
  std::shared_ptr<const std::vector<ComposerNodePtr>> nodes;
  {
    std::lock_guard lock(mutex_);
    nodes = nodes_.exchange(std::make_shared<const std::vector<ComposerNodePtr>>());
  }
  // The list was swapped for an empty one under the lock, so the old nodes can be disposed here at
  // leisure. Disposing them is what stops the jobs that still read them.
  for (const auto& node : *nodes) node->Dispose();
  std::unique_lock table(tableMutex_);
  directories_.clear();
}

// Copies the current list. HandleInstalledJsonChanged publishes a new vector instead of altering
// this one, so no lock is needed.
std::vector<ComposerNodePtr> FolderComposerNodes::Nodes() const { return *nodes_.load(); }

std::chrono::system_clock::time_point FolderComposerNodes::LastVendorChange() const {
  // The time is kept as a bare tick count of the system clock so that it fits an atomic;
  // SetLastVendorChange does the reverse.
  return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(lastVendorChange_.load()));
}

void FolderComposerNodes::SetLastVendorChange(std::chrono::system_clock::time_point time) {
  lastVendorChange_.store(time.time_since_epoch().count());
}

std::shared_ptr<const FolderComposerNodes::ComposerJsonNode> FolderComposerNodes::GetComposerJson(std::u16string_view directory) const {
  std::shared_lock lock(tableMutex_);
  // The key is compared exactly, unlike the path tests elsewhere, so callers should pass the
  // directory in the form it was stored in. The entry stays valid after the lock is released,
  // because an update puts a new object in its place.
  auto it = directories_.find(std::u16string(directory));
  return it == directories_.end() ? nullptr : it->second;
}

void FolderComposerNodes::LogError(const std::u16string& text) const {
  if (auto* logger = project_->Logger()) logger->Log(1, text);
}

bool FolderComposerNodes::TryParseJson(const std::u16string& path, std::shared_ptr<const ComposerJsonModel>& model) const {
  model = nullptr;
  // A file that is still being written can fail to parse, so an exception leads to another try
  // after 10 ms: at most three tries and two pauses, each failure logged. A file that does not
  // exist ends the attempts without a log line.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!FileExists(path)) return false;
    try {
      std::ifstream file(ToPath(path), std::ios::binary);
      if (!file) throw std::runtime_error("The file could not be opened.");
      std::ostringstream content;
      content << file.rdbuf();
      std::string text = content.str();
      size_t start = text.find_first_not_of(" \t\r\n");
      // An installed.json may be a bare list of packages or an object holding one. The bare list
      // is wrapped into a model, so callers find it under Packages either way.
      if (start != std::string::npos && text[start] == '[') {
        auto wrapped = std::make_shared<ComposerJsonModel>();
        wrapped->Packages = ComposerJsonModel::ParsePackageList(text);
        model = std::move(wrapped);
      } else {
        model = ComposerJsonModel::Parse(text);
      }
      // A null model without an exception counts as a failure but is not tried again.
      return model != nullptr;
    } catch (const std::exception& error) {
      LogError(u"Parsing '" + path + u"' errored: " + Platform::Utf8ToUtf16(error.what()));
    }
    if (attempt < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool FolderComposerNodes::GetOrUpdateComposerJson(const std::u16string& directory, bool force,
                                                      std::shared_ptr<const ComposerJsonNode>& entry) {
  entry = nullptr;
  if (directory.empty()) return false;
  // Without force a known entry is returned without touching the disk. Force is for a
  // composer.json that was just reported as changed.
  if (!force) {
    entry = GetComposerJson(directory);
    if (entry) return true;
  }
  // Must not be called by a thread that already holds mutex_, since it is locked here.
  // HandleInstalledJsonChanged holds it and therefore calls only TryParseJson.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Another thread is reading composer files: wait for it and take what
    // it stored rather than reading the file a second time.
    lock.lock();
    lock.unlock();
    entry = GetComposerJson(directory);
    return entry != nullptr;
  }
  if (disposed_.load()) return false;
  std::shared_ptr<const ComposerJsonModel> model;
  const std::u16string composerJsonPath = Join(directory, u"composer.json");
  if (!TryParseJson(composerJsonPath, model)) {
    std::unique_lock table(tableMutex_);
    // A composer.json that is gone or unreadable takes its entry along, so files under its vendor
    // folder stop being recognized through it.
    directories_.erase(directory);
    return false;
  }
  auto node = std::make_shared<ComposerJsonNode>();
  node->Model = model;
  const auto& config = model->Config;
  // Settings are taken relative to the folder of composer.json. Without any, /p gives /p/vendor,
  // and from that /p/vendor/composer/installed.json.
  node->VendorDir = JoinFull(directory, config && !IsBlank(config->VendorDir) ? *config->VendorDir : u"vendor");
  node->BinDir = JoinFull(directory, config && !IsBlank(config->BinDir) ? *config->BinDir : u"vendor/bin");
  node->ComposerJsonPath = composerJsonPath;
  node->InstalledJsonPath = Join(Join(node->VendorDir, u"composer"), u"installed.json");
  node->PsrRules = model->EnumeratePsrAutoloadRules();
  entry = node;
  // The entry is filled in completely before it is published, so readers see either the old one or
  // the finished new one, and this lock is held only for the assignment.
  std::unique_lock table(tableMutex_);
  directories_[directory] = std::move(node);
  return true;
}

std::shared_ptr<const FolderComposerNodes::ComposerJsonNode> FolderComposerNodes::Discover(std::u16string_view root,
                                                                                                  std::u16string_view relative) {
  // Normalized the same way each time, so that one directory always leads to the same table key.
  std::u16string current = root.empty() ? std::u16string() : JoinFull(PathUtils::TrimFileScheme(root), u"");
  std::vector<std::u16string> segments = Segments(relative);
  // The last segment names the file itself, never a directory.
  for (size_t level = 0; level < segments.size(); ++level) {
    std::shared_ptr<const ComposerJsonNode> entry;
    if (GetOrUpdateComposerJson(current, false, entry)) return entry;
    if (level == 4) break;
    current = Join(current, segments[level]);
  }
  return nullptr;
}

bool FolderComposerNodes::IsVendorFile(std::u16string_view root, std::u16string_view path, std::u16string& installedJsonPath,
                                           std::u16string& vendorDir) {
  installedJsonPath.clear();
  vendorDir.clear();
  std::u16string relative;
  if (!PathUtils::IsSubPath(root, path, relative, StringComparison::OrdinalIgnoreCase)) return false;
  // Called for its effect on the table, not for its result. It takes tableMutex_ exclusively when
  // it stores an entry, so it has to finish before the shared lock below is taken.
  Discover(root, relative);
  std::shared_lock lock(tableMutex_);
  // Every known entry is tested, not just the one Discover came upon, so a composer.json learned
  // from an earlier event counts too.
  for (const auto& [directory, entry] : directories_)
    if (PathUtils::IsSubPath(entry->VendorDir, path, StringComparison::OrdinalIgnoreCase)) {
      installedJsonPath = entry->InstalledJsonPath;
      vendorDir = entry->VendorDir;
      return true;
    }
  return false;
}

bool FolderComposerNodes::IsVendorFile(std::u16string_view path, std::u16string& installedJsonPath, std::u16string& vendorDir) {
  for (const auto& root : RootDirs())
    if (IsVendorFile(root, path, installedJsonPath, vendorDir)) return true;
  // Cleared here as well, so that both outputs are empty on failure even when there is no root to
  // try.
  installedJsonPath.clear();
  vendorDir.clear();
  return false;
}

std::vector<std::u16string> FolderComposerNodes::RootDirs() const {
  std::vector<std::u16string> roots;
  Nodes::Helpers::ProjectRootDirsEnumerator enumerator(project_);
  while (enumerator.MoveNext()) roots.push_back(PathUtils::TrimFileScheme(*enumerator.Current()));
  return roots;
}

bool FolderComposerNodes::IsComposerCachePath(std::u16string_view path) {
  std::vector<std::u16string> segments = Segments(path);
  auto isHexName = [](const std::u16string& segment) {
    // Exactly eight lowercase hex digits count: vendor/composer/1a2b3c4d/src matches, 1A2B3C4D
    // does not. The names vendor and composer are compared with case as well.
    if (segment.size() != 8) return false;
    for (char16_t c : segment)
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
  };
  for (size_t i = 0; i + 2 < segments.size(); ++i)
    if (segments[i] == u"vendor" && segments[i + 1] == u"composer" && isHexName(segments[i + 2])) return true;
  return false;
}

bool FolderComposerNodes::IsInstallPathIgnored(const Nodes::Project::IProjectFolder& project, std::u16string_view vendorDir,
                                                   std::u16string_view packageDir) {
  // The vendor folder is tested first because it usually lies inside a root itself. With root /p
  // and vendor folder /p/vendor, /p/vendor/acme/lib gives true, /p/packages/lib gives false and
  // /other/lib, outside every root, gives true.
  if (PathUtils::IsSubPath(vendorDir, packageDir, StringComparison::OrdinalIgnoreCase)) return true;
  Nodes::Helpers::ProjectRootDirsEnumerator enumerator(&project);
  while (enumerator.MoveNext())
    if (PathUtils::IsSubPath(PathUtils::TrimFileScheme(*enumerator.Current()), packageDir, StringComparison::OrdinalIgnoreCase)) return false;
  return true;
}

bool FolderComposerNodes::IsPackageIgnored(std::u16string_view vendorPart, std::u16string_view namePart) {
  return vendorPart == u"phpstan" && namePart == u"php-8-stubs";
}

bool FolderComposerNodes::TryHandle(std::u16string_view pathOrUri, bool isFileEvent) {
  if (disposed_.load()) return false;
  const std::u16string path = PathUtils::TrimFileScheme(pathOrUri);
  // Re-read before the path is matched against the vendor folders, so that a changed vendor folder
  // setting already applies to this event.
  if (isFileEvent && FileName(path) == u"composer.json") {
    std::shared_ptr<const ComposerJsonNode> entry;
    GetOrUpdateComposerJson(std::u16string(PathUtils::GetDirectoryName(path)), true, entry);
  }
  std::u16string installedJsonPath, vendorDir;
  bool owned = false;
  for (const auto& root : RootDirs())
    if (IsVendorFile(root, path, installedJsonPath, vendorDir)) {
      owned = true;
      break;
    }
  if (!owned) return false;
  // Stands before the filters below, so even a file that is then left out restarts the cooldown.
  SetLastVendorChange(ComposerReferencesSetup::Now());
  const std::u16string_view fileName = FileName(path);
  // An event on a folder named vendor is handled like one on the list itself, because the list can
  // appear or vanish together with the folder.
  if (fileName == u"installed.json" || fileName == u"vendor") {
    HandleInstalledJsonChanged(installedJsonPath, vendorDir);
  } else {
    // Files the tools of the user's own workflow write into vendor.
    if (fileName == u".phpstorm.meta.php" || fileName == u"ide.json") return false;
    std::u16string relative;
    PathUtils::IsSubPath(vendorDir, path, relative, StringComparison::OrdinalIgnoreCase);
    // Segments count from the vendor folder: in acme/lib/src/A.php the first is acme and the
    // second lib. Under composer, a dot after the second segment's first character marks a loader
    // file, so composer/installed.php is left out while composer/1a2b3c4d/a.php goes on.
    std::vector<std::u16string> segments = Segments(relative);
    if (!segments.empty()) {
      if (segments[0] == u"_laravel_idea" || segments[0] == u"_laravel_ide") return false;
      // Composer's own loader files (autoload_real.php, installed.php, ...).
      if (segments.size() >= 2 && Platform::OrdinalIgnoreCase::Equals(segments[0], u"composer") &&
          segments[1].find(u'.', 1) != std::u16string::npos)
        return false;
      if (segments.size() >= 2) {
        // A package linked from elsewhere is edited as the user's code.
        std::u16string target;
        if (PathUtils::TryResolveLinkTarget(Join(Join(vendorDir, segments[0]), segments[1]), target)) return false;
      }
    }
  }
  // Runs after the list was handled, so Nodes() already contains a node that was just replaced,
  // and the event names the new one.
  if (isFileEvent && !vendorFileChanged_.Empty()) {
    for (const auto& node : Nodes())
      if (PathUtils::IsEqual(node->InstalledJsonPath(), installedJsonPath, StringComparison::OrdinalIgnoreCase)) {
        try {
          // The path is passed on as it came, possibly as a URI; ComposerReferences trims the
          // scheme itself.
          vendorFileChanged_.Invoke(*this, VendorFileChangeEventArgs{node, std::u16string(pathOrUri)});
        } catch (const std::exception& error) {
          LogError(u"Handling file change: " + Platform::Utf8ToUtf16(error.what()));
        }
        break;
      }
  }
  return true;
}

void FolderComposerNodes::HandleInstalledJsonChanged(const std::u16string& installedJsonPath, const std::u16string& vendorDir) {
  const bool exists = FileExists(installedJsonPath);
  ComposerNodePtr oldNode, newNode;
  {
    // Held from the search to the store, so two events for the same file cannot both add a node.
    std::lock_guard lock(mutex_);
    if (disposed_.load()) return;
    std::shared_ptr<const std::vector<ComposerNodePtr>> nodes = nodes_.load();
    size_t index = nodes->size();
    for (size_t i = 0; i < nodes->size(); ++i)
      if (PathUtils::IsEqual((*nodes)[i]->InstalledJsonPath(), installedJsonPath, StringComparison::OrdinalIgnoreCase)) {
        index = i;
        oldNode = (*nodes)[i];
        break;
      }
    std::optional<fs::file_time_type> writeTime = exists ? LastWriteTime(installedJsonPath) : std::nullopt;
    // Several events can follow a single write. If the file is not newer than the node, the node
    // stays and no one is notified, which saves reading all packages again.
    if (oldNode && exists && writeTime && oldNode->LastWriteTimeUtc() >= ToSystem(*writeTime)) return;
    std::shared_ptr<const ComposerJsonModel> model;
    // A list that is missing or cannot be parsed leaves newNode null, and the old node is then
    // removed rather than kept.
    if (exists && TryParseJson(installedJsonPath, model))
      newNode = std::make_shared<ComposerNode>(installedJsonPath, vendorDir, writeTime ? ToSystem(*writeTime) : ComposerReferencesSetup::Now(), model);
    if (!oldNode && !newNode) return;
    // Changes go into a copy, so a thread still walking the previous list is not disturbed. A
    // replaced node keeps its position.
    auto next = std::make_shared<std::vector<ComposerNodePtr>>(*nodes);
    if (oldNode) {
      oldNode->Dispose();
      if (newNode) (*next)[index] = newNode;
      else next->erase(next->begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      next->push_back(newNode);
    }
    nodes_.store(std::move(next));
  }
  // Raised after the lock is released, so a handler may call methods that take it. A null old node
  // means added, a null new node removed, and both set means replaced.
  nodeChanged_.Invoke(*this, ComposerNodeChangeEventArgs{oldNode, newNode});
}

bool FolderComposerNodes::TryGetPsrRule(const std::u16string& fileUri, std::u16string& directory, PsrRule& rule) const {
  directory.clear();
  rule = PsrRule();
  {
    // In a scope of its own, because GetComposerJson takes the same lock again below and one
    // thread must not hold it twice.
    std::shared_lock lock(tableMutex_);
    if (directories_.empty()) return false;
  }
  // The climb stops once the path is shorter than the project folder. With /p/app, six characters,
  // and the file /p/app/src/A.php, it tries the file's path, /p/app/src and /p/app, and ends at
  // /p.
  const size_t floor = PathUtils::TrimFileScheme(project_->ProjectDir()).size();
  const std::u16string path = PathUtils::TrimFileScheme(fileUri);
  std::u16string current = path;
  while (current.size() >= floor) {
    // The nearest composer.json decides. If none of its rules covers the file the answer is false,
    // and folders further up are not asked. Among its rules the first match in their listed order
    // is taken.
    if (auto entry = GetComposerJson(current)) {
      std::u16string relative;
      if (!entry->PsrRules.empty() && PathUtils::IsSubPath(current, path, relative, StringComparison::OrdinalIgnoreCase))
        for (const PsrRule& candidate : entry->PsrRules)
          if (PathUtils::IsSubPath(candidate.Directory, relative, StringComparison::OrdinalIgnoreCase)) {
            directory = current;
            rule = candidate;
            return true;
          }
      return false;
    }
    size_t slash = current.rfind(u'/');
    if (slash == std::u16string::npos) return false;
    current.resize(slash);
  }
  return false;
}

void FolderComposerNodes::ForceRefresh() {
  // Switched off before the events below start new jobs, so those do not ask the remote check. The
  // setting is static and so applies to every project in the process.
  ComposerReferencesSetup::Online.store(false);
  Nodes::Builtin::LibraryNodesProvider::ClearCache(project_->Logger());
  // Restarts the cooldown, so the new jobs wait for it before they read any files.
  SetLastVendorChange(ComposerReferencesSetup::Now());
  // The same node as old and new makes ComposerReferences drop its packages and create them
  // afresh. The node itself is not disposed, since the new job would then stop at once.
  for (const auto& node : Nodes()) nodeChanged_.Invoke(*this, ComposerNodeChangeEventArgs{node, node});
}

}  // namespace Quillon::PHP::Composer
