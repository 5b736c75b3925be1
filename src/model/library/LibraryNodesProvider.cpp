/*
 * Turns library content into node trees and keeps package content on disk. Manual books become
 * nodes on first request and stay in books_ until the language changes; several books can also be
 * streamed into one library through a parallel pipeline. Package stubs are gzip files below a
 * cache root: TryCacheStub writes them and TryGetCachedStub reads them back, building nodes from
 * pieces as they arrive. Both get their path from PackageCachePath, which refuses names and
 * versions that do not fit the layout. Language, books and cache root are shared between threads,
 * each behind its own lock or atomic pointer.
 */
#include "model/library/LibraryNodesProvider.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <unicode/uchar.h>

#include "model/library/ContentJson.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryNodeLocation.h"
#include "model/library/ManualUtils.h"
#include "platform/Ascii.h"
#include "platform/StringComparison.h"
#include "platform/StringTables.h"
#include "platform/Utf.h"
#include "platform/Zlib.h"
#include "platform/FastCast.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/PoolEdges.h"

namespace Quillon::PHP::Nodes::Builtin {

namespace fs = std::filesystem;

namespace {

// A package file is a few megabytes at most, inflated a few tens; far
// beyond that a file is not one we wrote.
constexpr uintmax_t kMaxCompressedBytes = uintmax_t(128) << 20;
// 512 << 20 is 536,870,912 bytes. The limit holds for the summed lengths of the gzip members as
// well as for inflating in one pass.
constexpr size_t kMaxInflatedBytes = size_t(512) << 20;
constexpr std::u16string_view kSuffix = u".json.gz";

std::u16string ToLowerInvariant(std::u16string_view text) {
  std::u16string result(text);
  // Maps one UTF-16 unit at a time, so the length never changes. Surrogates, D800 to DFFF, are
  // left alone because half a pair is no character of its own.
  for (char16_t& c : result) {
    if (c < 0x80) c = Platform::AsciiToLower(c);
    else if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_tolower(c));
  }
  return result;
}

fs::path PathOf(std::u16string_view text) {
  std::string utf8 = Platform::Utf16ToUtf8(text);
  // A path made from a u8string takes the bytes as UTF-8; a plain string would be read in the
  // platform's narrow encoding.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::u16string TextOf(const fs::path& path) {
  std::u8string utf8 = path.u8string();
  return Platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// The slot is not destroyed at exit, so a thread still running then can load it. The first call
// works out the default root, which may create the user's data folder.
Platform::AtomicSharedPtr<const std::u16string>& CacheRootSlot() {
  static auto* slot = new Platform::AtomicSharedPtr<const std::u16string>(
      std::make_shared<const std::u16string>(LibraryNodesProvider::DefaultPackageCacheRoot()));
  return *slot;
}

bool IsLowerAlnum(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// One half of a Composer name: lower-case letters and digits, with ".", "_"
// and "-" only between them.
bool IsNameSegment(std::u16string_view segment) {
  // Checking both ends refuses "-a", "a." and "..", while "a-b" and "a.b" pass.
  if (segment.empty() || !IsLowerAlnum(segment.front()) || !IsLowerAlnum(segment.back())) return false;
  for (char16_t c : segment)
    if (!IsLowerAlnum(c) && c != u'.' && c != u'_' && c != u'-') return false;
  return true;
}

// The path lies strictly below the root, both made canonical (symbolic links
// resolved as far as the path exists).
bool LiesUnder(const fs::path& path, const fs::path& root) {
  std::error_code error;
  // An empty root stands for the working directory.
  fs::path canonicalRoot = fs::weakly_canonical(root.empty() ? fs::path(".") : root, error);
  if (error) return false;
  fs::path canonicalPath = fs::weakly_canonical(path, error);
  if (error) return false;
  auto r = canonicalRoot.begin(), p = canonicalPath.begin();
  // Compares part by part and not as text: the root "/c" holds "/c/a/b" but not "/cd/a".
  for (; r != canonicalRoot.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing separator of a folder path
    if (p == canonicalPath.end() || *r != *p) return false;
  }
  // Something must be left over, as the root does not lie below itself.
  return p != canonicalPath.end();
}

// A file name of the cache's own layout: name[.version].json.gz.
bool IsCacheFileName(std::u16string_view file) {
  if (!file.ends_with(kSuffix)) return false;
  std::u16string_view stem = file.substr(0, file.size() - kSuffix.size());
  if (IsNameSegment(stem)) return true;
  // The stem "tools.1.0-RC1" is no name segment because of its capitals, but splits at the first
  // dot into "tools" and "1.0-RC1". Each dot is tried, since both halves may contain dots
  // themselves.
  for (size_t dot = stem.find(u'.'); dot != std::u16string_view::npos; dot = stem.find(u'.', dot + 1)) {
    std::u16string_view version = stem.substr(dot + 1);
    if (IsNameSegment(stem.substr(0, dot)) && !version.empty() && LibraryNodesProvider::IsCacheableVersion(version))
      return true;
  }
  return false;
}

std::u16string PackageText(std::u16string_view name, std::u16string_view version) {
  std::u16string text(name);
  text += u'@';
  text += version;
  return text;
}

void Log(Providers::IProjectLogger* logger, int32_t level, const std::u16string& text) {
  if (logger) logger->Log(level, text);
}

std::u16string MessageOf(const std::exception& e) { return Platform::Utf8ToUtf16(e.what()); }

std::optional<fs::path> UserFolder(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  // Relative values are not meaningful for these variables.
  if (value && *value == '/') return fs::path(value);
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / fallbackBelowHome;
  return std::nullopt;
}

std::optional<fs::path> CreatedFolder(std::optional<fs::path> folder) {
  if (!folder) return std::nullopt;
  std::error_code error;
  // The result is not used, because it is false for a folder that already exists. The error and
  // the check of the path below decide.
  fs::create_directories(*folder, error);
  if (error || !fs::is_directory(*folder, error)) return std::nullopt;
  return folder;
}

// The file's bytes inflated: the members side by side when the file is made
// of listed members, else in one pass. Whatever goes wrong side by side is
// left to the one pass, so a broken file fails with the one pass's error.
std::vector<uint8_t> InflatePackageFile(std::span<const uint8_t> bytes) {
  std::vector<Platform::GzipMember> members = Platform::ListGzipMembers(bytes);
  // The stated lengths are added up before any memory is taken. A sum above the limit leaves the
  // file to the one pass, which has the same limit.
  size_t total = 0;
  for (const auto& member : members) total += member.InflatedLength;
  if (members.size() > 1 && total <= kMaxInflatedBytes) {
    std::vector<uint8_t> inflated(total);
    std::atomic<bool> failed{false};
    const Platform::ForkJoinEdges edges;
    // Each task writes at its own member's offset, so the tasks share the vector without a lock.
    tbb::parallel_for(size_t(0), members.size(), [&](size_t i) {
      const Platform::ForkJoinEdges::Task task(edges);
      // After one failure the result is thrown away, so members not yet begun are skipped. Relaxed
      // order is enough for such a hint; the deciding read comes after parallel_for has returned.
      if (failed.load(std::memory_order_relaxed)) return;
      try {
        Platform::InflateGzipMember(bytes, members[i], inflated.data() + members[i].InflatedOffset);
      } catch (const Platform::CompressedDataException&) {
        failed.store(true, std::memory_order_relaxed);
      }
    });
    edges.Joined();
    if (!failed.load()) return inflated;
  }
  return Platform::GzipDecompress(bytes, kMaxInflatedBytes);
}

// Anonymous pages that hold a file read whole, given back when it goes.
class FileBuffer {
 public:
  FileBuffer() = default;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  // The size must not be 0, which mmap refuses. Call it once per object: a second mapping would
  // overwrite the pointer to the first, and the destructor unmaps only one.
  bool Map(size_t size) {
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    data_ = data;
    size_ = size;
    return true;
  }
  uint8_t* Data() const { return static_cast<uint8_t*>(data_); }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Writes all bytes to the descriptor; false with errno set on failure.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  // A write may take only part of the bytes, so pointer and size move on by what was written. An
  // interrupted call is repeated.
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// A missing book becomes the empty name, which TryGetBook takes for the standard manual.
LibraryNodesProvider::LibraryName LibraryNodesProvider::LibraryName::Manual(std::optional<std::u16string_view> book,
                                                                            std::optional<std::u16string_view> language) {
  return LibraryName{u"ext", std::u16string(book.value_or(u"")), u"", std::u16string(language.value_or(u""))};
}

// The language takes no part in the comparison, so books_ cannot hold the same book in two
// languages. SetCurrentLanguageId therefore empties it.
bool LibraryNodesProvider::LibraryName::operator==(const LibraryName& other) const {
  return Platform::OrdinalIgnoreCase::Equals(Name, other.Name) && Platform::OrdinalIgnoreCase::Equals(Version, other.Version) &&
         Platform::OrdinalIgnoreCase::Equals(Kind, other.Kind);
}

// Leaving Kind out is allowed, since equal names still get equal hashes. The hash must ignore case
// just as operator== does, or lookups would miss.
size_t LibraryNodesProvider::LibraryName::GetHashCode() const {
  Platform::OrdinalIgnoreCaseHash hash;
  return hash(Name) ^ hash(Version);
}

LibraryNodesProvider& LibraryNodesProvider::Instance() {
  // Concurrent first calls wait for one construction, and the object is not destroyed at exit.
  static auto* instance = new LibraryNodesProvider();
  return *instance;
}

// The loaded pointer keeps the text alive until it is copied, even when another thread stores a
// new root meanwhile.
std::u16string LibraryNodesProvider::PackageCacheRoot() { return *CacheRootSlot().load(); }
// Affects later path lookups only; files below the earlier root stay where they are.
void LibraryNodesProvider::SetPackageCacheRoot(std::u16string root) {
  CacheRootSlot().store(std::make_shared<const std::u16string>(std::move(root)));
}

std::u16string LibraryNodesProvider::DefaultPackageCacheRoot() {
  return TextOf(PathOf(GetCacheRoot()) / "QUILLON" / "packages-cache");
}

std::u16string LibraryNodesProvider::GetCacheRoot() {
  // Takes the first folder that exists or can be created: data, then configuration. HOME itself
  // comes last, and without it the result is empty.
  if (auto data = CreatedFolder(UserFolder("XDG_DATA_HOME", ".local/share"))) return TextOf(*data);
  if (auto config = CreatedFolder(UserFolder("XDG_CONFIG_HOME", ".config"))) return TextOf(*config);
  const char* home = std::getenv("HOME");
  return home ? Platform::Utf8ToUtf16(home) : std::u16string();
}

bool LibraryNodesProvider::IsSpecialStub(std::u16string_view book) {
  return book == u"wordpress" || book == u"composer" || book == u"php-amqp";
}

std::vector<std::u16string> LibraryNodesProvider::GetBookNames() { return PHP::Manual::ManualProvider::GetBookNames(); }

std::vector<std::u16string> LibraryNodesProvider::AllReferencedExtensionsNames() {
  std::vector<std::u16string> names;
  for (auto& name : GetBookNames())
    if (!IsSpecialStub(name)) names.push_back(std::move(name));
  return names;
}

bool LibraryNodesProvider::TryGetContent(std::optional<std::u16string_view> book,
                                         std::shared_ptr<PHP::Manual::Model::Content>& content) {
  content.reset();
  // No name, the empty name and "default" mean the same manual and are all passed on as no name.
  if (book && (book->empty() || *book == u"default")) book.reset();
  try {
    // A failure to read counts as no content, so the caller sees only false and a null pointer.
    content = PHP::Manual::ManualProvider::GetManual(book);
  } catch (const std::exception&) {
    content.reset();
  }
  return content != nullptr;
}

// Lists are appended, so the order of calls is the order in the target and duplicates stay. For
// configs a later source replaces the value of an equal key.
void LibraryNodesProvider::Add(LibraryNodeContent& target, const PHP::Manual::Model::Content* source) {
  if (!source) return;
  auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  append(target.Functions, source->Functions);
  append(target.Types, source->Types);
  append(target.Constants, source->Constants);
  append(target.ClassAliases, source->ClassAliases);
  append(target.Services, source->Services);
  if (const auto* package = FastCast<const LibraryNodeContent>(source)) {
    if (package->configs && !package->configs->empty()) {
      if (!target.configs) target.configs.emplace();
      for (const auto& [key, value] : *package->configs) (*target.configs)[key] = value;
    }
    // An empty Components list in the source still creates one in the target, whereas empty
    // configs leave the target unset.
    if (package->Components) {
      if (!target.Components) target.Components.emplace();
      append(*target.Components, *package->Components);
    }
  }
}

bool LibraryNodesProvider::IsCacheablePackageName(std::u16string_view name) {
  // Splits at the first slash. A second one ends up in the second half and fails there, so "a/b/c"
  // is refused.
  size_t slash = name.find(u'/');
  if (slash == std::u16string_view::npos) return false;
  return IsNameSegment(name.substr(0, slash)) && IsNameSegment(name.substr(slash + 1));
}

// Capitals and the empty version are accepted: "1.0-RC1" and "" pass, "feature/x" and "1..2" do
// not.
bool LibraryNodesProvider::IsCacheableVersion(std::u16string_view version) {
  for (char16_t c : version)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'\0') return false;
  return version.find(u"..") == std::u16string_view::npos;
}

std::optional<std::u16string> LibraryNodesProvider::PackageCachePath(std::u16string_view name, std::u16string_view version) {
  if (!IsCacheablePackageName(name) || !IsCacheableVersion(version)) return std::nullopt;
  size_t slash = name.find(u'/');
  fs::path root = PathOf(PackageCacheRoot());
  fs::path path = root / PathOf(name.substr(0, slash)) / PathOf(StubId::ToJsonGzFileName(name.substr(slash + 1), version));
  // The name has been checked as text by now. This finds what text cannot show, such as a vendor
  // folder that is a symbolic link to a place outside the root.
  if (!LiesUnder(path, root)) return std::nullopt;
  return TextOf(path);
}

// Walks just the two levels that PackageCachePath lays out, vendor folders and their files, and
// deletes only files whose names fit. Emptied folders stay. The result counts the files really
// removed.
int32_t LibraryNodesProvider::ClearCache(Providers::IProjectLogger* logger) {
  std::u16string rootText = PackageCacheRoot();
  Log(logger, 0, u"Deleting " + rootText + u" ...");
  fs::path root = PathOf(rootText);
  int32_t deleted = 0;
  std::error_code error;
  fs::directory_iterator vendors(root, error);
  // A root that does not exist yet has nothing to delete.
  if (error) return 0;
  for (const auto& vendor : vendors) {
    // A linked folder may lead anywhere: only real vendor folders are walked.
    if (!vendor.is_directory(error) || vendor.is_symlink(error) || !IsNameSegment(TextOf(vendor.path().filename())))
      continue;
    fs::directory_iterator files(vendor.path(), error);
    if (error) continue;
    for (const auto& file : files) {
      if (!file.is_regular_file(error) || file.is_symlink(error) || !IsCacheFileName(TextOf(file.path().filename())))
        continue;
      std::error_code removeError;
      // remove gives false without an error when the file is already gone, for instance through
      // another process. That is neither counted nor logged.
      if (fs::remove(file.path(), removeError)) ++deleted;
      else if (removeError)
        Log(logger, 1, u"Failed to delete " + TextOf(file.path()) + u". " + Platform::Utf8ToUtf16(removeError.message()));
    }
  }
  return deleted;
}

std::u16string LibraryNodesProvider::CurrentLanguageId() const {
  {
    std::lock_guard lock(languageMutex_);
    // A language set by the caller comes before that of the user interface.
    if (languageId_) return *languageId_;
  }
  const std::string& culture = Platform::CultureInfo::CurrentUICulture().Name();
  if (culture.empty()) return u"en";
  // "de-DE" gives "de". Without a '-' find returns npos, and substr then takes the whole name.
  return ToLowerInvariant(Platform::Utf8ToUtf16(std::string_view(culture).substr(0, culture.find('-'))));
}

void LibraryNodesProvider::SetCurrentLanguageId(std::optional<std::u16string_view> language) {
  std::optional<std::u16string> value;
  // An absent or empty language clears the setting, so CurrentLanguageId follows the culture
  // again.
  if (language && !language->empty()) value = ToLowerInvariant(*language);
  {
    std::lock_guard lock(languageMutex_);
    // Setting the same language again keeps the books already built.
    if (value == languageId_) return;
    languageId_ = std::move(value);
  }
  // Taken after the language lock has been released, so the two mutexes are not nested. Callers
  // that hold a book keep it alive through their shared pointer.
  std::unique_lock lock(booksMutex_);
  books_.clear();
}

bool LibraryNodesProvider::TryGetBook(std::optional<std::u16string_view> book, std::shared_ptr<Library::LibraryNode>& node) {
  LibraryName key = LibraryName::Manual(book, CurrentLanguageId());
  {
    // Lookups share the lock. A stored null is an answer too: a book that could not be made is not
    // tried again until the books are cleared.
    std::shared_lock lock(booksMutex_);
    if (auto it = books_.find(key); it != books_.end()) {
      node = it->second;
      return node != nullptr;
    }
  }
  // Reading and building happen without a lock, so a slow book does not hold up lookups of others.
  // Two first requests may both do the work.
  std::shared_ptr<Library::LibraryNode> created;
  std::shared_ptr<PHP::Manual::Model::Content> content;
  try {
    if (TryGetContent(key.Name, content)) {
      auto location = std::make_shared<ManualHelp::PhpStubsNodesLocation>();
      if (key.Name.empty()) {
        auto manual = Library::PhpManualLibrary::Create(*content, u"standard", key.Language, location);
        manual->SetConsoleGlobalVariables();
        created = std::move(manual);
      } else {
        created = Library::LibraryNodeFromContent::Create(*content, key.Name, key.Language, location);
      }
    }
  } catch (const std::exception&) {
    // The failure is stored below as a null node.
    created.reset();
  }
  std::unique_lock lock(booksMutex_);
  // A concurrent first request may have stored its node: every caller gets the stored one.
  node = books_.emplace(std::move(key), std::move(created)).first->second;
  return node != nullptr;
}

std::shared_ptr<Library::LibraryNode> LibraryNodesProvider::GetNodeForBooks(const std::vector<std::u16string>* books,
                                                                            std::u16string language) const {
  // A null list counts as empty and gives a library without books.
  static const std::vector<std::u16string> none;
  const std::vector<std::u16string>& names = books ? *books : none;
  // The core manual needs another class, so this must be known before the library is created.
  bool withCore = false;
  for (const auto& name : names)
    if (name.empty() || Platform::OrdinalIgnoreCase::Equals(name, u"default")) withCore = true;
  auto read = [&names](size_t i) {
    std::shared_ptr<PHP::Manual::Model::Content> content;
    TryGetContent(names[i], content);
    return content;
  };
  // Lets the library read a book again by its position after the pipeline has dropped it. The
  // callback refers to locals, so it may be used only until this method returns.
  Library::LibraryNodeFromContent::Incremental incremental{
      [&read](size_t i) -> std::shared_ptr<const PHP::Manual::Model::Content> { return read(i); }};
  auto location = std::make_shared<ManualHelp::PhpStubsNodesLocation>();
  std::shared_ptr<Library::LibraryNodeFromContent> library;
  if (withCore) library = std::make_shared<Library::PhpManualLibrary>(std::move(incremental), u"manual", std::move(language), location);
  else library = std::make_shared<Library::LibraryNodeFromContent>(std::move(incremental), u"manual", std::move(language), location);

  // The books are read on the pool while the ones before them become nodes,
  // in the order of the names so every run builds the same library; a
  // book's records go (on the pool) once its nodes exist. At most one book
  // per worker is in flight, so the records of all books are never held at once.
  using Book = std::pair<size_t, std::shared_ptr<PHP::Manual::Model::Content>>;
  const size_t tokens =
      std::max<size_t>(1, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
  // Plain and not atomic, because only the first stage changes it and that stage is serial.
  size_t next = 0;
  // The pool passes the books between the stages in code the thread
  // sanitizer does not see: the hand-offs are marked for it.
  const Platform::PipelineEdges edges(names.size());
  const char nodesStage = 0, nextStage = 0;
  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order,
                                     [&](tbb::flow_control& control) -> size_t {
                                       const Platform::PipelineEdges::Stage stage(edges, next, &nextStage);
                                       // The pipeline ignores the value returned after stop. With
                                       // no names, the first call already stops.
                                       if (next == names.size()) control.stop();
                                       return next++;
                                     }) &
          tbb::make_filter<size_t, Book>(tbb::filter_mode::parallel,
                                         [&](size_t i) {
                                           const Platform::PipelineEdges::Stage stage(edges, i);
                                           return Book(i, read(i));
                                         }) &
          tbb::make_filter<Book, Book>(tbb::filter_mode::serial_in_order,
                                       [&](Book book) {
                                         const Platform::PipelineEdges::Stage stage(edges, book.first, &nodesStage);
                                         // The stage is serial and in order, so AddContent never
                                         // runs twice at once and book 1 comes before book 2 even
                                         // when book 2 was read first. A book without content is
                                         // skipped, and its number stays unused.
                                         if (book.second) library->AddContent(*book.second, book.first);
                                         return book;
                                       }) &
          tbb::make_filter<Book, void>(tbb::filter_mode::parallel, [&](Book book) {
            const Platform::PipelineEdges::Stage stage(edges, book.first);
            book.second.reset();
          }));
  edges.Joined();
  // Must follow the last AddContent, which is certain here as parallel_pipeline returns only when
  // all books are through.
  library->Finish();
  // The same flag chose the class above, so the static cast fits.
  if (withCore) static_cast<Library::PhpManualLibrary&>(*library).SetConsoleGlobalVariables();
  return library;
}

std::shared_ptr<Library::LibraryNode> LibraryNodesProvider::Merge(
    const std::vector<std::shared_ptr<const PHP::Manual::Model::Content>>& contents, std::u16string name,
    std::optional<std::u16string> location, std::shared_ptr<const Tables::ITables> tables) const {
  // Collects into a content of its own, so the sources stay unchanged. Null entries are skipped,
  // and the order of the contents is kept.
  LibraryNodeContent merged;
  for (const auto& content : contents) Add(merged, content.get());
  return Library::LibraryNodeFromContent::Create(merged, std::move(name), CurrentLanguageId(),
                                                 std::make_shared<Library::ComposerNodesLocation>(std::move(location)),
                                                 std::move(tables));
}

bool LibraryNodesProvider::TryCacheStub(std::u16string_view name, std::u16string_view version,
                                        const LibraryNodeContent* content) const {
  if (!content) return false;
  return TryCacheStub(name, version, LibraryNodeContentContext::ToJson(*content));
}

// False means that the name or version has no place in the cache; a failure to write is thrown
// instead.
bool LibraryNodesProvider::TryCacheStub(std::u16string_view name, std::u16string_view version, std::string_view json) const {
  auto target = PackageCachePath(name, version);
  if (!target) return false;
  fs::path path = PathOf(*target);
  std::error_code ignored;
  // An error here is not lost: without the folder, the open below fails and throws.
  fs::create_directories(path.parent_path(), ignored);

  // Compressed before the temporary file exists, so an exception here leaves nothing to clean up.
  // The division into members is what lets a reader inflate them side by side.
  std::vector<uint8_t> compressed = LibraryNodeContentContext::CompressInMembers(json);
  // A temporary file beside the target, renamed over it once complete: two
  // servers writing at once, or a crash while writing, never leave a
  // truncated file under the target's name.
  std::random_device random;
  fs::path temporary = path;
  temporary += "." + std::to_string(::getpid()) + "." + std::to_string(random()) + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create " + temporary.string());
  // fsync comes before the rename, so the bytes are handed to the disk before the target's name
  // can point to them.
  bool ok = WriteAll(fd, compressed.data(), compressed.size()) && ::fsync(fd) == 0;
  // Kept at once, because close may change errno.
  int writeError = errno;
  // close can report a late write error. It counts only when nothing failed before, so the first
  // error is the one thrown.
  if (::close(fd) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    writeError = errno;
  }
  if (!ok) {
    // At this point the target has not been replaced; an earlier stub under its name is still
    // there.
    fs::remove(temporary, ignored);
    throw std::system_error(writeError, std::generic_category(), "Cannot write " + path.string());
  }
  return true;
}

bool LibraryNodesProvider::TryGetCachedStub(Providers::IProjectLogger* logger, std::shared_ptr<const Tables::ITables> tables,
                                            std::optional<std::u16string> location, std::u16string_view name,
                                            std::u16string_view version, int32_t leastVersion,
                                            std::shared_ptr<Library::LibraryNode>& node,
                                            std::shared_ptr<LibraryNodeContent>& content) const {
  // Cleared first and set only on success, so a false result leaves both null.
  node.reset();
  content.reset();
  auto file = PackageCachePath(name, version);
  if (!file) return false;
  fs::path path = PathOf(*file);
  std::error_code error;
  // A package that was never cached is an ordinary miss and is not logged.
  if (!fs::is_regular_file(path, error)) return false;

  // Declared outside the try block because bytes points into its pages until the method ends.
  FileBuffer buffer;
  std::span<const uint8_t> bytes;
  try {
    // Read by the descriptor into pages of its own: a stream would set up a
    // buffer of its own, a vector would clear its bytes first, and a block
    // this large from the allocator first sorts out every small block freed
    // since its last large one (a library unloaded frees tens of thousands).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("The file cannot be opened.");
    // Closes the descriptor on every way out of the block, the exceptions below included.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status{};
    if (::fstat(fd, &status) != 0) throw std::runtime_error("The file cannot be opened.");
    const auto size = static_cast<uintmax_t>(status.st_size);
    if (size > kMaxCompressedBytes) throw std::runtime_error("The file is too large.");
    // One byte of room beyond the stated size tells a file that grew.
    if (!buffer.Map(static_cast<size_t>(size) + 1)) throw std::runtime_error("No memory for the file.");
    size_t read = 0;
    // For a file of 100 bytes there is room for 101. Reading stops at the end of the file or when
    // the extra byte is filled, so both 99 and 101 differ from the size and are refused below.
    while (read <= size) {
      const ssize_t n = ::read(fd, buffer.Data() + read, static_cast<size_t>(size) + 1 - read);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      read += static_cast<size_t>(n);
    }
    if (read != size) throw std::runtime_error("The file could not be read whole.");
    bytes = std::span<const uint8_t>(buffer.Data(), static_cast<size_t>(size));
  } catch (const std::exception& e) {
    Log(logger, 1, u"Error getting cached package " + PackageText(name, version) + u": " + MessageOf(e));
    return false;
  }

  // A large file's nodes are built from its pieces while the later ones are
  // still being read; the pieces are kept for an alias that asks for an
  // earlier one again. The file's members are read side by side, each
  // inflated and its records read in one task, when they are laid out for
  // it; else the file is inflated whole and read.
  auto nodesLocation = std::make_shared<Library::ComposerNodesLocation>(std::move(location));
  std::vector<std::shared_ptr<const PHP::Manual::Model::Content>> pieces;
  std::shared_ptr<Library::LibraryNodeFromContent> built;
  // The library is created with the first piece, so a file that hands over none creates none here.
  // Each piece is stored before AddContent runs, because the library may ask for it by its
  // ordinal, which is its place in pieces.
  const LibraryNodeContentContext::PieceSink sink = [&](const std::shared_ptr<const PHP::Manual::Model::Content>& piece) {
    if (!built)
      built = std::make_shared<Library::LibraryNodeFromContent>(
          Library::LibraryNodeFromContent::Incremental{[&pieces](size_t ordinal) -> std::shared_ptr<const PHP::Manual::Model::Content> {
            return ordinal < pieces.size() ? pieces[ordinal] : nullptr;
          }, true},
          std::u16string(name), CurrentLanguageId(), nodesLocation, tables);
    pieces.push_back(piece);
    built->AddContent(*piece, pieces.size() - 1);
  };
  auto finish = [&](std::shared_ptr<LibraryNodeContent> parsed, bool handedOver) {
    // Content below leastVersion is a miss without a log entry: nodes_v 3 with 4 asked for gives
    // false.
    if (!parsed || parsed->nodes_v < leastVersion) return false;
    // Nodes built from the pieces are used only when the reader says that the pieces stand for the
    // whole file. Otherwise the nodes are made anew from the parsed content.
    if (handedOver && built) {
      built->Finish();
      node = std::move(built);
    } else {
      node = Library::LibraryNodeFromContent::Create(*parsed, std::u16string(name), CurrentLanguageId(), nodesLocation, tables);
    }
    content = std::move(parsed);
    return true;
  };
  try {
    bool handedOver = false;
    // A null result leads on to inflating the whole file. A parsed file that is too old returns
    // false right here, without a second attempt.
    if (auto parsed = LibraryNodeContentContext::ReadMembers(bytes, sink, handedOver)) return finish(std::move(parsed), handedOver);
  } catch (const std::exception& e) {
    node.reset();
    content.reset();
    Log(logger, 1, u"Error deserializing package " + PackageText(name, version) + u": " + MessageOf(e));
    return false;
  }
  // What the sink was handed does not stand for the file.
  built.reset();
  // Emptied so that the ordinals of the next library start at 0 again.
  pieces.clear();

  std::vector<uint8_t> inflated;
  // Inflating and parsing have separate try blocks, so the log tells a broken gzip file from
  // content that cannot be read.
  try {
    inflated = InflatePackageFile(bytes);
  } catch (const std::exception& e) {
    Log(logger, 1, u"Error getting cached package " + PackageText(name, version) + u": " + MessageOf(e));
    return false;
  }
  try {
    bool handedOver = false;
    // The view points into inflated without a copy, so that vector must live until the content has
    // been read.
    auto parsed = LibraryNodeContentContext::ReadContent(
        std::string_view(reinterpret_cast<const char*>(inflated.data()), inflated.size()), sink, handedOver);
    return finish(std::move(parsed), handedOver);
  } catch (const std::exception& e) {
    node.reset();
    content.reset();
    Log(logger, 1, u"Error deserializing package " + PackageText(name, version) + u": " + MessageOf(e));
  }
  return false;
}

}  // namespace Quillon::PHP::Nodes::Builtin
