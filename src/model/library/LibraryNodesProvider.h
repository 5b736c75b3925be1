#pragma once
// Where declaration data becomes libraries: the manual books (one library
// per book in the display language, cached), the merged root of the books
// a project uses, merged package contents, and the local cache of package
// symbol files (one gzip JSON file per package and version).
//
// Package names and versions come from a workspace's installed.json, so
// they are checked before they become a path: a name only in Composer's
// form (vendor/name of lower-case letters and digits, ".", "_" and "-"
// inside), a version without separators, "..", ":" or NUL, and the joined
// path must stay under the cache root. Anything else is never read from or
// written to the cache.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/contracts/Providers.h"
#include "model/contracts/Tables.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodeContent.h"

namespace Quillon::PHP::Nodes::Builtin {

class LibraryNodesProvider {
 public:
  // The key of the book cache: the language is carried, not compared.
  struct LibraryName {
    std::u16string Kind;
    std::u16string Name;
    std::u16string Version;
    std::u16string Language;
    static LibraryName Manual(std::optional<std::u16string_view> book, std::optional<std::u16string_view> language);
    bool operator==(const LibraryName& other) const;
    size_t GetHashCode() const;
  };

  static LibraryNodesProvider& Instance();

  // The cache folder; starts as the user data folder's QUILLON/packages-cache.
  static std::u16string PackageCacheRoot();
  static void SetPackageCacheRoot(std::u16string root);
  static std::u16string DefaultPackageCacheRoot();
  // $XDG_DATA_HOME or ~/.local/share, else $XDG_CONFIG_HOME or ~/.config
  // (each created when missing), else $HOME; empty when none is known.
  static std::u16string GetCacheRoot();

  // wordpress, composer and php-amqp: books, but never among all extensions.
  static bool IsSpecialStub(std::u16string_view book);
  static std::vector<std::u16string> GetBookNames();
  static std::vector<std::u16string> AllReferencedExtensionsNames();
  // The book read (null, empty or "default": the core book); false for any failure.
  static bool TryGetContent(std::optional<std::u16string_view> book, std::shared_ptr<PHP::Manual::Model::Content>& content);
  // Appends the source's lists; a package content also brings its
  // configuration values and Blade components.
  static void Add(LibraryNodeContent& target, const PHP::Manual::Model::Content* source);

  static bool IsCacheablePackageName(std::u16string_view name);
  static bool IsCacheableVersion(std::u16string_view version);
  // root/vendor/name.version.json.gz (name.json.gz without a version); none
  // for a name or version that may not become a path.
  static std::optional<std::u16string> PackageCachePath(std::u16string_view name, std::u16string_view version);
  // Deletes the files of the cache's own layout below the root and answers
  // how many; other files and every folder stay.
  static int32_t ClearCache(Providers::IProjectLogger* logger);

  // The language of library texts: the set one, else the display culture's
  // language ("en" for the invariant culture).
  std::u16string CurrentLanguageId() const;
  // Another language empties the book cache.
  void SetCurrentLanguageId(std::optional<std::u16string_view> language);

  // The book's library in the current language (null or empty: the core
  // book, named "standard", with the console variables). A book that cannot
  // be read stays a miss until the cache is emptied.
  bool TryGetBook(std::optional<std::u16string_view> book, std::shared_ptr<Library::LibraryNode>& node);
  // The root library of the books, named "manual": read in parallel and
  // made into nodes book by book in the order of the names, so every run
  // builds the same library and only the books in flight (one per worker)
  // are held as records; with the core book a manual library with the
  // console variables.
  std::shared_ptr<Library::LibraryNode> GetNodeForBooks(const std::vector<std::u16string>* books, std::u16string language) const;

  // One library per merged list of package contents.
  std::shared_ptr<Library::LibraryNode> Merge(const std::vector<std::shared_ptr<const PHP::Manual::Model::Content>>& contents,
                                              std::u16string name, std::optional<std::u16string> location,
                                              std::shared_ptr<const Tables::ITables> tables) const;

  // Writes the package file through a temporary file renamed over the
  // target, so no reader ever sees half a file. False for no content or a
  // name or version the cache does not take; write failures throw.
  bool TryCacheStub(std::u16string_view name, std::u16string_view version, const LibraryNodeContent* content) const;
  bool TryCacheStub(std::u16string_view name, std::u16string_view version, std::string_view json) const;
  // The cached package's library and content when its file is there, reads
  // and is at least the given format version. Failures go to the logger and
  // count as a miss.
  bool TryGetCachedStub(Providers::IProjectLogger* logger, std::shared_ptr<const Tables::ITables> tables,
                        std::optional<std::u16string> location, std::u16string_view name, std::u16string_view version,
                        int32_t leastVersion, std::shared_ptr<Library::LibraryNode>& node,
                        std::shared_ptr<LibraryNodeContent>& content) const;

 private:
  struct LibraryNameHash {
    size_t operator()(const LibraryName& name) const { return name.GetHashCode(); }
  };

  mutable std::mutex languageMutex_;
  std::optional<std::u16string> languageId_;
  mutable std::shared_mutex booksMutex_;
  std::unordered_map<LibraryName, std::shared_ptr<Library::LibraryNode>, LibraryNameHash> books_;
};

}  // namespace Quillon::PHP::Nodes::Builtin
