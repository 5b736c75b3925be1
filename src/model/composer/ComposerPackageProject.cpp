// A package's files are read in parallel, 16 at a time, inside an arena of
// that size so that a large vendor tree cannot take the whole pool.
#include "model/composer/ComposerPackageProject.h"

#include <tbb/parallel_for_each.h>
#include <tbb/task_arena.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "analysis/PathUtils.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/config/EncodingDetector.h"
#include "model/library/LibraryNode.h"
#include "model/library/ManualNodes.h"
#include "model/phar/PharFile.h"
#include "model/project/DeclarationsStamp.h"
#include "model/project/ProjectExtension.h"
#include "model/project/ProjectContainerSerializer.h"
#include "parser/ParsedFileUnit.h"
#include "platform/ByteSource.h"
#include "platform/Exceptions.h"
#include "platform/PoolEdges.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Composer {

namespace {
using ControlFlow::PathUtils;
using Nodes::Project::FileNodePtr;
using Nodes::Project::IReference;
using Platform::StringComparison;
namespace fs = std::filesystem;

// The limit holds per arena, and ReadFileList makes one arena per call, so two packages being read
// at the same time have 16 slots each.
constexpr size_t ReadParallelism = 16;

std::mutex bladeMutex;
// Callers hold bladeMutex while they use the returned reference. The function object is allocated
// once and not deleted, so it is still there while other statics are destroyed at exit.
BladeBlockProjectionHelper::Transform& BladeTransform() {
  static BladeBlockProjectionHelper::Transform* transform = new BladeBlockProjectionHelper::Transform();
  return *transform;
}

// The size test must come first: for a text shorter than the suffix the subtraction would wrap
// around and substr would throw. The comparison is exact, so "a.php" ends with ".php" but "A.PHP"
// does not.
bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The references of a package folder, fixed when the folder is made.
class FixedReferences final : public Nodes::Providers::IProjectReferences {
 public:
  // The list is fixed here and the class raises no change event itself; ReferencesChanged exists
  // to satisfy the interface.
  explicit FixedReferences(std::vector<std::shared_ptr<const IReference>> references) : references_(std::move(references)) {}
  std::vector<std::shared_ptr<const IReference>> References() const override { return references_; }
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }

 private:
  std::vector<std::shared_ptr<const IReference>> references_;
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&> changed_;
};

// What a parsed file's node keeps alive: its unit and the factory whose
// declaration lists the unit's properties point into.
struct ParsedFile {
  // UpdateNode hands out a node pointer that shares ownership of this whole struct, so unit and
  // factory live exactly as long as somebody holds the node.
  std::shared_ptr<Syntax::SourceUnit> Unit;
  std::unique_ptr<Syntax::Ast::PhpNodesFactory> Factory;
};
}  // namespace

void BladeBlockProjectionHelper::SetTransformBladeTemplate(Transform transform) {
  std::lock_guard lock(bladeMutex);
  BladeTransform() = std::move(transform);
}

bool BladeBlockProjectionHelper::TransformBladeTemplate(const std::u16string& text, std::u16string& php) {
  Transform transform;
  {
    // The hook is copied under the lock and run after it is released. Up to 16 files of a package
    // can be converted at once, so holding the mutex during the conversion would make them wait
    // for each other; in return the installed transform must bear being called from several
    // threads.
    std::lock_guard lock(bladeMutex);
    transform = BladeTransform();
  }
  // The output is left untouched when no hook is set, so callers have to test the result before
  // they use php.
  if (!transform) return false;
  php = transform(text);
  return true;
}

// --- the package folder ---

ComposerPackageFolder::ComposerPackageFolder(const ComposerPackageProject& package,
                                             std::vector<std::shared_ptr<const IReference>> references)
    : package_(package), references_(std::make_shared<FixedReferences>(std::move(references))),
      nested_(std::make_unique<FolderComposerNodes>(this)) {}

// Disposal has to start here, while nested_ still exists; by the time the base destructor runs,
// the members of this class are gone.
ComposerPackageFolder::~ComposerPackageFolder() { Dispose(); }

// package_ is a plain reference, so name, directory and logger can be asked for only while the
// package lives. Whoever keeps the pointer from Folder() must not use it after the package is
// destroyed.
std::u16string ComposerPackageFolder::ProjectName() const { return package_.ProjectName(); }
std::u16string ComposerPackageFolder::ProjectDir() const { return package_.PackageDir(); }
Nodes::Providers::IProjectLogger* ComposerPackageFolder::Logger() const { return package_.Owner().Logger(); }

std::vector<std::shared_ptr<Nodes::Providers::IProjectReferences>> ComposerPackageFolder::ResolveReferences() const {
  return {references_};
}

std::vector<std::shared_ptr<const IReference>> ComposerPackageFolder::PackageReferences() const { return references_->References(); }

void ComposerPackageFolder::EnqueueNode(const FileNodePtr& node) {
  Analysis().AnalyseNode(node);
  Touch();
}

void ComposerPackageFolder::EnqueueNodes(Nodes::Sequence<FileNodePtr> nodes, bool filter) {
  // With filter set no node of the sequence is analysed; the folder is just touched.
  if (filter) {
    Touch();
    return;
  }
  for (const FileNodePtr& node : nodes) EnqueueNode(node);
}

void ComposerPackageFolder::Dispose() {
  // Explicit disposal and the destructor both arrive here, so a second call must do nothing. The
  // nested composer nodes were built on this folder's pointer and go first, while the container is
  // still intact.
  if (IsDisposed()) return;
  nested_->Dispose();
  ProjectContainer::Dispose();
}

// --- the package ---

ComposerPackageProject::ComposerPackageProject(Nodes::Project::Containers::ProjectContainer* owner, ComposerNodePtr composerNode,
                                               std::shared_ptr<const PackageModel> model)
    : owner_(owner), composerNode_(std::move(composerNode)), package_(std::move(model)),
      lastFileRead_(std::chrono::system_clock::time_point::min().time_since_epoch().count()) {
  // These checks come before the body's first use of the pointers: the path resolution below
  // dereferences both the node and the model. With several arguments missing, the node is reported
  // first, then the model, then the owner. The owner is kept as a raw pointer and must outlive the
  // package.
  if (!composerNode_) throw Platform::ArgumentNullException("composerNode");
  if (!package_) throw Platform::ArgumentNullException("model");
  if (owner_ == nullptr) throw Platform::ArgumentNullException("owner");
  packageDir_ = ResolveFullPackagePath(*composerNode_, *package_);
  // The source is set from the start, so the lookups that forward to Source() have an object to
  // call before any file was read.
  source_.store(Nodes::Library::LibraryNode::Empty());
  // A package installed outside the vendor folder is barred from the cache for good. With the
  // vendor folder "/app/vendor", a package in "/app/packages/lib" is barred and one in
  // "/app/vendor/acme/lib" is not.
  if (!PathUtils::IsSubPath(composerNode_->VendorDir(), packageDir_, StringComparison::OrdinalIgnoreCase)) DecideNotCacheable();
}

ComposerPackageProject::~ComposerPackageProject() { Dispose(); }

// For installed.json at "/app/vendor/composer/installed.json" and the install path "../acme/lib",
// the joined path "/app/vendor/composer/../acme/lib" is normalized to "/app/vendor/acme/lib".
// Without an install path, the vendor folder "/app/vendor" and the name "acme/lib" give the same
// result.
std::u16string ComposerPackageProject::ResolveFullPackagePath(const ComposerNode& node, const PackageModel& package) {
  fs::path path;
  try {
    if (package.InstallPath && !package.InstallPath->empty()) {
      fs::path installed(Platform::Utf16ToUtf8(node.InstalledJsonPath()));
      // Relative to the vendor/composer folder that holds installed.json.
      path = installed.parent_path() / fs::path(Platform::Utf16ToUtf8(*package.InstallPath));
    }
  } catch (const std::exception&) {
    // A path that cannot be built counts like a missing one, so the fallback of vendor folder plus
    // name applies.
    path.clear();
  }
  if (path.empty()) path = fs::path(Platform::Utf16ToUtf8(node.VendorDir())) / fs::path(Platform::Utf16ToUtf8(package.Name.value_or(u"")));
  std::error_code error;
  fs::path full = fs::absolute(path, error);
  if (error) full = path;
  // Normalizing keeps a trailing separator, so it is stripped afterwards: "/app/lib/" becomes
  // "/app/lib". A text of one character stays, which keeps the root "/" from turning into an empty
  // path.
  std::u16string text = Platform::Utf8ToUtf16(full.lexically_normal().string());
  while (text.size() > 1 && (text.back() == u'/' || text.back() == u'\\')) text.pop_back();
  return text;
}

bool ComposerPackageProject::HasPhpFileExtension(std::u16string_view name) {
  // Blade templates pass too, since ".blade.php" ends with ".php"; UpdateNode tells them apart
  // later. Upper-case extensions do not match.
  for (std::u16string_view extension : {u".php", u".php5", u".php8", u".inc", u".module"})
    if (EndsWith(name, extension)) return true;
  return false;
}

std::optional<std::u16string> ComposerPackageProject::DistType() const {
  return package_->Dist ? package_->Dist->Type : std::nullopt;
}

// The flag is set and not cleared again, so one reason against caching holds for the rest of the
// object's life.
void ComposerPackageProject::DecideNotCacheable() { decided_.store(true); }

// A version is needed because it is part of the cache lookup. "dev-main" is refused for its prefix
// and "1.2.0#abc" for the '#'. A package without dist data has no dist type, which compares
// unequal to "path" and so does not count against caching. The answer can change from true to
// false while files are read, when ReadFile meets one outside the package folder.
bool ComposerPackageProject::IsCacheableVersion() const {
  if (decided_.load()) return false;
  const auto& version = package_->Version;
  if (!version || version->find(u'#') != std::u16string::npos) return false;
  if (ComposerReferencesSetup::IsNeverCachedVersion(*version) || version->starts_with(u"dev-")) return false;
  if (DistType() == u"path") return false;
  return true;
}

// Until the first PHP file is read this is the smallest time the clock can express, so it compares
// as older than any real time.
std::chrono::system_clock::time_point ComposerPackageProject::LastFileRead() const {
  return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(lastFileRead_.load()));
}

void ComposerPackageProject::LogError(const std::u16string& text) const {
  if (auto* logger = owner_->Logger()) logger->Log(1, text);
}

std::vector<std::shared_ptr<const IReference>> ComposerPackageProject::GetReferencesForModel(Nodes::Builtin::LibraryNodesProvider& provider,
                                                                                         const PackagesByName& installed) const {
  std::vector<std::shared_ptr<const IReference>> references;
  auto add = [&references](std::shared_ptr<const IReference> reference) {
    // The linear search keeps each reference once, in the order of first mention: first the
    // default books, then what the require section adds. A null book or package is skipped.
    if (reference && std::find(references.begin(), references.end(), reference) == references.end())
      references.push_back(std::move(reference));
  };
  // The package's own files see PHP's default vocabulary whatever the owner selected.
  for (auto& book : Nodes::Builtin::ManualNodes::GetBookNodes(Nodes::Builtin::ManualNodes::DefaultStubs())) add(std::move(book));
  for (const auto& [key, constraint] : package_->Require) {
    if (key.size() > 3 && key.starts_with(u"ext-")) {
      // An extension is the manual book of its name, when there is one.
      std::shared_ptr<Nodes::Library::LibraryNode> book;
      if (provider.TryGetBook(std::u16string_view(key).substr(4), book)) add(std::move(book));
      continue;
    }
    // The plain "php" requirement names the language version, not a package; its vocabulary came
    // with the default books.
    if (key == u"php") continue;
    // The map ignores case, so "Acme/Lib" finds "acme/lib". Requirements that are not installed
    // are left out, and so is the package itself, whose own folder would otherwise hold a
    // reference back to it.
    auto it = installed.find(key);
    if (it == installed.end() || it->second.get() == this) continue;
    add(it->second);
  }
  return references;
}

bool ComposerPackageProject::IsCached() const {
  // The initial empty library is a LibraryNode as well, so the type test alone would report a
  // package that has read nothing as cached. A parsed folder fails the type test.
  auto source = Source();
  return source.get() != static_cast<const IReference*>(Nodes::Library::LibraryNode::Empty().get()) &&
         FastCast<const Nodes::Library::LibraryNode>(source.get()) != nullptr;
}

bool ComposerPackageProject::TryGetComposerPackageFromCache(Nodes::Builtin::LibraryNodesProvider& provider) {
  if (IsCached()) return true;
  // This test also ensures that the version is present before it is dereferenced below.
  if (!IsCacheableVersion()) return false;
  std::shared_ptr<Nodes::Library::LibraryNode> node;
  std::shared_ptr<Nodes::Builtin::LibraryNodeContent> content;
  if (!provider.TryGetCachedStub(owner_->Logger(), owner_->Tables(), packageDir_, *package_->Name, *package_->Version,
                                 Nodes::Builtin::LibraryNodeContent::CurrentVersion, node, content) ||
      !node)
    return false;
  // The source is replaced before the stamp advances, so code that looks again because of the new
  // stamp finds the cached library and not the old source.
  source_.store(node);
  Nodes::Project::DeclarationsStamp::Advance();
  content_.store(content);
  return true;
}

bool ComposerPackageProject::TrySerializeAstToContentModel() {
  auto folder = folder_.load();
  // A new stub is made only while the parsed folder is the current source and the version may be
  // cached. When a condition fails, content_ keeps what it had, so a package loaded from the cache
  // still answers true. Call it after the files were read: a file outside the folder rules out
  // caching only once ReadFile has met it.
  if (!disposed_.load() && folder && Source().get() == static_cast<const IReference*>(folder.get()) && IsCacheableVersion())
    content_.store(Nodes::Project::ProjectContainerSerializer::Serialize(folder.get()));
  return content_.load() != nullptr;
}

std::shared_ptr<ComposerPackageFolder> ComposerPackageProject::CreateFolder(Nodes::Builtin::LibraryNodesProvider& provider,
                                                                            const PackagesByName& installed) {
  // Null means there is nothing to parse, either because the cache supplied the library or because
  // the package was disposed; both ReadFiles overloads then stop without reading.
  if (TryGetComposerPackageFromCache(provider) || disposed_.load()) return nullptr;
  auto folder = std::make_shared<ComposerPackageFolder>(*this, GetReferencesForModel(provider, installed));
  // folder_ must be set before any file is read: UpdateNode puts nodes into it and does nothing
  // while it is null. The folder is published as source while still empty, so lookups made during
  // the reading can see part of the package.
  folder_.store(folder);
  source_.store(folder);
  Nodes::Project::DeclarationsStamp::Advance();
  return folder;
}

void ComposerPackageProject::ReadFiles(Nodes::Builtin::LibraryNodesProvider& provider, const PackagesByName& installed) {
  auto folder = CreateFolder(provider, installed);
  if (!folder) return;
  std::vector<std::u16string> files;
  // The listing is complete before the parallel reading starts. Without a content service the list
  // stays empty, and the package keeps an empty folder as its source.
  if (auto service = folder->ContentService())
    service->EnumerateFiles([&files](const std::u16string& path) { files.push_back(path); }, std::nullopt, u"*", nullptr, {});
  ReadFileList(files);
}

void ComposerPackageProject::ReadFiles(Nodes::Builtin::LibraryNodesProvider& provider, const PackagesByName& installed,
                                       const std::vector<std::u16string>& files) {
  if (CreateFolder(provider, installed)) ReadFileList(files);
}

void ComposerPackageProject::ReadFileList(const std::vector<std::u16string>& files) {
  tbb::task_arena arena(static_cast<int>(ReadParallelism));
  const Platform::ForkJoinEdges edges;
  // execute returns after the loop has finished, so the lambdas may capture the file list and
  // edges by reference.
  arena.execute([&] {
    tbb::parallel_for_each(files.begin(), files.end(), [this, &edges](const std::u16string& path) {
      const Platform::ForkJoinEdges::Task task(edges);
      // Checked per file, so disposing the package in the middle of a read skips the files not yet
      // started; those already running go on to the checks inside UpdateNode.
      if (!disposed_.load()) ReadFile(path);
    });
  });
  edges.Joined();
  std::this_thread::yield();
}

// Relative to the package folder, "tests/FooTest.php" and "src/test/Foo.php" are left out, while
// "src/Foo.php", "src/tests/Foo.php" and "Tests/Foo.php" are kept: the names are compared exactly
// and just at these two places. Files in a vendor folder of the package's own are refused first,
// as they belong to other packages.
bool ComposerPackageProject::IsIncludedFile(std::u16string_view path, bool& outside) const {
  outside = false;
  auto folder = folder_.load();
  std::u16string installed, vendor;
  if (folder && folder->NestedComposer().IsVendorFile(packageDir_, path, installed, vendor)) return false;
  std::u16string relative;
  if (!PathUtils::IsSubPath(packageDir_, path, relative, StringComparison::OrdinalIgnoreCase)) {
    // Such a file counts as included; the caller decides what being outside means. ReadFile takes
    // it as a reason not to cache the package.
    outside = true;
    return true;
  }
  PathUtils::SegmentEnumerator segments(relative);
  if (!segments.MoveNext()) return true;
  // Copied, because the enumerator moves on to the second segment while the first is still being
  // compared.
  const std::u16string first(segments.Current());
  if (first == u"tests") return false;
  if (first == u"src" && segments.MoveNext() && segments.Current() == u"test") return false;
  return true;
}

bool ComposerPackageProject::ReadBytes(const std::u16string& path, std::vector<uint8_t>& bytes) const {
  const fs::path file(Platform::Utf16ToUtf8(path));
  // Up to three attempts with 50 ms after the first and second, so a file that another process
  // holds for a moment still gets read, at the cost of at most 100 ms of waiting. Existence is
  // tested again each time: a file deleted meanwhile ends the loop at once and without a log
  // entry, while each failed read logs its own.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::error_code error;
    if (!fs::exists(file, error)) return false;
    try {
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("The file could not be opened.");
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) throw std::runtime_error("The file could not be read.");
      return true;
    } catch (const std::exception& failure) {
      LogError(u"Reading file '" + path + u"': " + Platform::Utf8ToUtf16(failure.what()));
    }
    // Drops a partly read file, so a failure does not leave half the bytes with the caller.
    bytes.clear();
    if (attempt < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// No text comes back for a missing file, for one that stays unreadable after the retries and for
// one whose decoding throws. UpdateNode treats these alike and removes the file's node.
std::optional<std::u16string> ComposerPackageProject::ReadText(const std::u16string& path) const {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, bytes)) return std::nullopt;
  try {
    std::u16string text;
    Utils::FileSystem::EncodingDetector::Instance().Detect(bytes, text);
    return text;
  } catch (const std::exception& failure) {
    LogError(u"Reading file '" + path + u"': " + Platform::Utf8ToUtf16(failure.what()));
  }
  return std::nullopt;
}

void ComposerPackageProject::ReadPharFile(const std::u16string& path) {
  std::vector<uint8_t> bytes;
  // An empty archive is dropped here without a message.
  if (!ReadBytes(path, bytes) || bytes.empty()) return;
  // A message, not an error: an archive in a package is normal.
  if (auto* logger = owner_->Logger()) logger->Log(0, u"Processing PHAR file '" + path + u"' ...");
  try {
    Platform::MemoryByteSource source(bytes);
    Phar::PharFile archive = Phar::PharFile::OpenPharFile(&source, Platform::Utf16ToUtf8(path));
    auto phar = std::make_shared<ComposerPharFile>(*this, archive);
    phar->Initialize(archive);
    // The archive is opened and its entries are handled before the lock is taken, so pharMutex_ is
    // held just for the insertion and other threads reading archives are not held up.
    std::lock_guard lock(pharMutex_);
    if (disposed_.load()) return;  // Dispose took the dictionary already
    if (!phars_) phars_ = std::make_unique<PharFiles>();
    (*phars_)[path] = std::move(phar);
  } catch (const std::exception& failure) {
    LogError(u"Processing PHAR file '" + path + u"' errored: " + Platform::Utf8ToUtf16(failure.what()));
  }
}

std::shared_ptr<Nodes::Project::IPharProject> ComposerPackageProject::GetPharFile(std::u16string_view path) const {
  {
    // The lock ends before the fallback below, so the library of the stub is not called while the
    // mutex is held. The map ignores the case of the path.
    std::lock_guard lock(pharMutex_);
    if (phars_)
      if (auto it = phars_->find(std::u16string(path)); it != phars_->end()) return it->second;
  }
  // Loaded from the cache, the package read no archive: the library of its
  // stub opens the archives below the package's folder.
  if (disposed_.load()) return nullptr;
  if (const auto* library = FastCast<const Nodes::Project::IProjectWithPharFiles>(Source().get())) return library->GetPharFile(path);
  return nullptr;
}

ComposerPackageProject::ComposerPharFile::ComposerPharFile(ComposerPackageProject& project, const Phar::PharFile& file)
    : PharProjectContainer(&file), project_(project) {}

FileNodePtr ComposerPackageProject::ComposerPharFile::CreateNode(const std::u16string& entryPath, const std::u16string& fullPath,
                                                                 const std::u16string& content) {
  if (!HasPhpFileExtension(entryPath) || project_.IsDisposed()) return nullptr;
  // The entry as if the archive were a folder of the package: its tests stay out like the package's own.
  bool outside = false;
  if (!project_.IsIncludedFile(ArchivePath() + u"/" + entryPath, outside)) return nullptr;
  // The entry is parsed into the package's folder under its full path, so its declarations are
  // found like those of an ordinary file. Null comes back when no node was made, for example for
  // an entry without "<?".
  FileNodePtr node = project_.UpdateNode(fullPath, content);
  if (node) SetEntryContent(*node, content);
  return node;
}

// True means that a PHP file was taken up, even if its text could not be read or parsed. An
// archive returns false although its entries may have been added, because its own bytes are not
// PHP source.
bool ComposerPackageProject::ReadFile(const std::u16string& path) {
  bool outside = false;
  if (!HasPhpFileExtension(path)) {
    if (EndsWith(path, u".phar") && IsIncludedFile(path, outside)) ReadPharFile(path);
    return false;
  }
  if (!IsIncludedFile(path, outside)) return false;
  // The cache is asked by package directory, name and version, none of which tells of a file
  // elsewhere; a stub holding its declarations would go stale unnoticed.
  if (outside) DecideNotCacheable();
  UpdateNode(path, ReadText(path));
  lastFileRead_.store(ComposerReferencesSetup::Now().time_since_epoch().count());
  return true;
}

FileNodePtr ComposerPackageProject::UpdateNode(const std::u16string& path, const std::optional<std::u16string>& text) {
  auto folder = folder_.load();
  // There is no folder before CreateFolder has run and none when the package came from the cache;
  // in both cases the text is ignored.
  if (!folder) return nullptr;
  // The replaced node's tree stays alive until the tables have dropped
  // their entries of it, which happens while the folder changes.
  const FileNodePtr previous = folder->GetNode(path);
  // Missing and empty text both mean that the file declares nothing any more, so its old node has
  // to leave the folder.
  if (!text || text->empty()) {
    folder->RemoveNode(path);
    return nullptr;
  }
  std::u16string php;
  // A template goes through the hook in place of the "<?" test, since it can consist of markup and
  // directives without a PHP tag. The node is later registered with the projected PHP, not with
  // the template's text.
  if (path.size() > 9 && EndsWith(path, u".blade.php")) {
    if (!BladeBlockProjectionHelper::TransformBladeTemplate(*text, php)) return nullptr;
  } else {
    if (text->find(u"<?") == std::u16string::npos) return nullptr;
    php = *text;
  }
  auto parsed = std::make_shared<ParsedFile>();
  // A failure is logged and not passed on, so one bad file does not end the parallel loop for the
  // others. Whether a tree exists is decided below; a failure that left none is therefore logged
  // twice.
  try {
    Nodes::Ast::AstHelpers::CreateUnit(folder.get(), php, path, nullptr, Syntax::LexicalStates::INITIAL, parsed->Unit, parsed->Factory);
    int32_t recovery = 0;
    dynamic_cast<Syntax::AstSourceUnit&>(*parsed->Unit).Parse(parsed->Factory.get(), nullptr, recovery);
    Nodes::Ast::AstHelpers::FinalizeSourceUnitProperties(*parsed->Unit, folder.get(), parsed->Factory.get(), {});
  } catch (const std::exception& failure) {
    LogError(u"Parsing '" + path + u"' errored: " + Platform::Utf8ToUtf16(failure.what()));
  }
  // The package can be disposed on another thread while the parser runs, so the folder is asked
  // again before it is changed.
  if (folder->IsDisposed()) return nullptr;
  Syntax::Ast::GlobalCode* tree = parsed->Unit ? parsed->Unit->Ast() : nullptr;
  if (tree == nullptr) {
    LogError(u"Parsing '" + path + u"' errored. ");
    return nullptr;
  }
  // The pointer shares ownership of parsed but points to the tree's node, so holding the node
  // keeps the unit and the factory alive.
  FileNodePtr node(parsed, Nodes::Ast::GlobalCodeNode::GetNode(tree));
  folder->UpdateNode(node, php, Nodes::Project::ContainerUpdateFlags::Added);
  return node;
}

// Changes are just noted here, so this is cheap enough for a file watcher. The path is the key, so
// ten reports of one file lead to one read.
void ComposerPackageProject::OnFileChanged(std::u16string_view path) {
  if (disposed_.load() || IsCached()) return;
  std::lock_guard lock(dirtyMutex_);
  dirty_[PathUtils::TrimFileScheme(path)] = true;
}

bool ComposerPackageProject::UpdateDirtyFiles() {
  std::unordered_map<std::u16string, bool> taken;
  {
    std::lock_guard lock(dirtyMutex_);
    if (dirty_.empty()) return false;
    // The swap empties dirty_ under the lock and the reading happens outside it. A change reported
    // meanwhile lands in the new map and is handled by the next update, not lost.
    taken.swap(dirty_);
  }
  auto folder = folder_.load();
  // The noted changes were taken, so the answer is true even though there is no live folder to
  // update.
  if (!folder || disposed_.load()) return true;
  for (const auto& [path, flag] : taken) {
    if (folder->IsDisposed()) return false;
    std::error_code error;
    // A changed directory can be reported as well; it has no text of its own to read.
    if (fs::is_directory(fs::path(Platform::Utf16ToUtf8(path)), error)) continue;
    // A deleted file reads as no text, which removes its node.
    ReadFile(path);
  }
  return true;
}

// This and the plain lookups below forward to the current source, so their answers change when the
// empty library gives way to the folder or the cached stub. Source() returns a shared pointer,
// which keeps the source alive for the call even if another thread replaces it.
int32_t ComposerPackageProject::Version() const { return Source()->Version(); }
std::shared_ptr<const Nodes::Tables::ITableType> ComposerPackageProject::GetClass(const Syntax::QualifiedName& name) const {
  // Held in a local because the folder pointer below is a plain cast of it and has to stay valid
  // to the end of the method.
  auto source = Source();
  if (auto found = source->GetClass(name)) return found;
  // A class the package declares under another name (class_alias): its
  // folder's class-alias framework knows it.
  const auto* folder = FastCast<const ComposerPackageFolder>(source.get());
  if (folder == nullptr || folder->IsDisposed()) return nullptr;
  // Runs before the frameworks are asked. If several frameworks know class aliases, the last one
  // in the list answers.
  folder->EnsureReferences();
  std::shared_ptr<const Nodes::Frameworks::IClassAliasesFramework> aliases;
  if (auto* frameworks = folder->Frameworks())
    for (const auto& framework : frameworks->Frameworks())
      if (auto typed = FastPointerCast<const Nodes::Frameworks::IClassAliasesFramework>(framework)) aliases = std::move(typed);
  return aliases ? aliases->GetClass(name) : nullptr;
}
std::shared_ptr<const Nodes::Tables::ITableFunction> ComposerPackageProject::GetFunction(const Syntax::QualifiedName& name) const {
  return Source()->GetFunction(name);
}
std::shared_ptr<const Nodes::Tables::ITableConstant> ComposerPackageProject::GetConstant(const Syntax::QualifiedName& name) const {
  return Source()->GetConstant(name);
}
std::shared_ptr<const Nodes::Tables::ITableVar> ComposerPackageProject::GetGlobalVar(std::u16string_view name) const {
  return Source()->GetGlobalVar(name);
}
std::shared_ptr<const Nodes::Project::IFileInfo> ComposerPackageProject::GetFile(std::u16string_view path) const {
  return Source()->GetFile(path);
}
Nodes::Sequence<std::shared_ptr<const Nodes::IFunctionNode>> ComposerPackageProject::Functions() const { return Source()->Functions(); }
Nodes::Sequence<std::shared_ptr<const Nodes::ITypeNode>> ComposerPackageProject::Types() const { return Source()->Types(); }
Nodes::Sequence<std::shared_ptr<const Nodes::IConstantNode>> ComposerPackageProject::Constants() const { return Source()->Constants(); }
Nodes::Sequence<std::shared_ptr<const Nodes::IVariableNode>> ComposerPackageProject::GlobalVars() const { return Source()->GlobalVars(); }

std::vector<std::shared_ptr<const Nodes::Tables::ITableType>> ComposerPackageProject::GetSubTypes(const Syntax::QualifiedName& name) const {
  auto source = Source();
  // A source without an inheritance graph yields an empty list, not an error.
  if (auto* graph = FastCast<const ControlFlow::Analysis::Tables::ITypeInheritanceGraph>(source.get())) return graph->GetSubTypes(name);
  return {};
}
std::vector<std::shared_ptr<const Nodes::Tables::ITableType>> ComposerPackageProject::GetTraitUsers(const Syntax::QualifiedName& name) const {
  auto source = Source();
  if (auto* graph = FastCast<const ControlFlow::Analysis::Tables::ITypeInheritanceGraph>(source.get())) return graph->GetTraitUsers(name);
  return {};
}

std::shared_ptr<const Nodes::Frameworks::ILaravelFramework> ComposerPackageProject::LaravelFramework() const {
  auto source = Source();
  // For a parsed package the framework is looked up among those of its folder. Any source that is
  // not such a container is asked whether it is the framework itself, which is how a cached stub
  // answers.
  if (const auto* folder = FastCast<const Nodes::Project::IProjectFolder>(source.get()))
    if (FastCast<const Nodes::Project::Containers::ProjectContainer>(folder) != nullptr)
      return Nodes::Helpers::ProjectExtension::TryGetFramework<Nodes::Frameworks::ILaravelFramework>(folder);
  if (auto* laravel = FastCast<const Nodes::Frameworks::ILaravelFramework>(source.get()))
    return std::shared_ptr<const Nodes::Frameworks::ILaravelFramework>(source, laravel);
  return nullptr;
}

// T and Item are deduced from the member pointer passed in. For a parsed folder the results of all
// its frameworks of kind T are joined in their order, with duplicates kept: two frameworks giving
// 2 and 3 items yield 5. Any other source is asked directly, and one that is not a T gives an
// empty list.
template <class T, class Item>
std::vector<Item> ComposerPackageProject::Collect(std::vector<Item> (T::*getter)() const) const {
  std::vector<Item> items;
  auto source = Source();
  if (const auto* folder = FastCast<const Nodes::Project::Containers::ProjectContainer>(source.get())) {
    if (auto* frameworks = folder->Frameworks())
      for (const auto& framework : frameworks->Frameworks())
        if (const auto* typed = FastCast<const T>(framework.get())) {
          auto more = (typed->*getter)();
          items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
  } else if (const auto* typed = FastCast<const T>(source.get())) {
    items = (typed->*getter)();
  }
  return items;
}

bool ComposerPackageProject::TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const {
  // Cleared first, so without a Laravel framework the caller gets an empty name and not what the
  // variable held before.
  className = Syntax::QualifiedName();
  auto laravel = LaravelFramework();
  return laravel && laravel->TryResolveServiceClass(service, className);
}

bool ComposerPackageProject::TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                                         std::optional<std::u16string>& alias) const {
  className = Syntax::QualifiedName();
  alias.reset();
  auto laravel = LaravelFramework();
  return laravel && laravel->TryResolveServiceDefinition(service, className, alias);
}

bool ComposerPackageProject::TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const {
  value = nullptr;
  auto laravel = LaravelFramework();
  // A framework that reports success with a null expression counts as a failure, so after true the
  // value can be dereferenced.
  if (!laravel || !laravel->TryGetConfigValue(key, value) || value == nullptr) {
    value = nullptr;
    return false;
  }
  return true;
}

bool ComposerPackageProject::TryGetModelAttributes(const std::u16string& key,
                                                   std::vector<std::pair<std::u16string, std::u16string>>& attributes) const {
  attributes.clear();
  auto laravel = LaravelFramework();
  return laravel && laravel->TryGetModelAttributes(key, attributes);
}

std::vector<std::u16string> ComposerPackageProject::Services() const { return Collect(&Nodes::Frameworks::ILaravelFramework::Services); }
std::vector<std::u16string> ComposerPackageProject::Configs() const { return Collect(&Nodes::Frameworks::ILaravelFramework::Configs); }
std::vector<std::u16string> ComposerPackageProject::Paths() const { return Collect(&Nodes::Frameworks::ILaravelFramework::Paths); }
std::vector<Nodes::Frameworks::Blade::BladeComponentMeta> ComposerPackageProject::Views() const {
  return Collect(&Nodes::Frameworks::Blade::IBladeComponentsProvider::Views);
}
std::vector<Nodes::Frameworks::Blade::BladeComponentMeta> ComposerPackageProject::Components() const {
  return Collect(&Nodes::Frameworks::Blade::IBladeComponentsProvider::Components);
}
std::vector<Nodes::Frameworks::Blade::BladeComponentMeta> ComposerPackageProject::LivewireViews() const {
  return Collect(&Nodes::Frameworks::Blade::IBladeComponentsProvider::LivewireViews);
}

void ComposerPackageProject::Dispose() {
  // The exchange lets exactly one caller through, even when explicit disposal and another thread
  // meet. The flag is set before any lock is taken: an archive being added at this moment either
  // sees it under pharMutex_ and is dropped, or is already in the map and is taken by the swap
  // below.
  if (disposed_.exchange(true)) return;
  {
    std::lock_guard lock(dirtyMutex_);
    dirty_.clear();
  }
  content_.store(nullptr);
  if (auto folder = folder_.load()) folder->Dispose();
  std::unique_ptr<PharFiles> phars;
  {
    std::lock_guard lock(pharMutex_);
    // The map is taken out under the lock and its archives are disposed after it, so GetPharFile
    // is not blocked meanwhile.
    phars.swap(phars_);
  }
  if (phars)
    for (auto& [path, phar] : *phars) {
      // The destructor runs this method as well, where an escaping exception would end the
      // process. Catching per archive also lets the remaining ones be disposed.
      try {
        phar->Dispose();
      } catch (...) {
      }
    }
}

}  // namespace Quillon::PHP::Composer
