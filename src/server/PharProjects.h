#pragma once
// The Phar archives found in a project's folders: each archive read once into
// its manifest (entry names, sizes, texts), kept by its path until the file
// goes or changes. The archive's own project of declarations grows over this.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/contracts/Projects.h"
#include "model/phar/PharFile.h"
#include "platform/Events.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::LanguageServer {

class PharProject {
 public:
  // The archive in `bytes`, or none when they are no archive this program
  // reads (the reason is not kept: a broken archive is skipped like a
  // broken file).
  static std::shared_ptr<PharProject> TryCreate(std::u16string_view path, std::span<const uint8_t> bytes);

  PharProject(std::u16string path, Phar::PharFile file) : path_(std::move(path)), file_(std::move(file)) {}
  const std::u16string& Path() const { return path_; }
  const Phar::PharFile& File() const { return file_; }
  // The text of the entry a path denotes: "phar://" and the archive's path,
  // or the archive's path alone, followed by '/' and the entry's name; the
  // archive's own path is its stub. None for another archive, a folder or
  // an entry without PHP code.
  std::optional<std::u16string> GetPharEntryContent(std::u16string_view path) const;

 private:
  std::u16string path_;
  Phar::PharFile file_;
};

// An archive the workspace serves: one found in its folders, or one that a
// reference (a Composer package, a library) holds.
class WorkspacePharFile {
 public:
  WorkspacePharFile() = default;
  explicit WorkspacePharFile(std::shared_ptr<PharProject> own) : own_(std::move(own)) {}
  explicit WorkspacePharFile(std::shared_ptr<Nodes::Project::IPharProject> referenced) : referenced_(std::move(referenced)) {}
  explicit operator bool() const { return own_ || referenced_; }
  // The archive of a workspace folder; null for a reference's.
  const std::shared_ptr<PharProject>& Own() const { return own_; }
  // The project of a reference's archive; null for the workspace's own.
  const std::shared_ptr<Nodes::Project::IPharProject>& Referenced() const { return referenced_; }
  std::optional<std::u16string> GetPharEntryContent(const std::u16string& path) const;

 private:
  std::shared_ptr<PharProject> own_;
  std::shared_ptr<Nodes::Project::IPharProject> referenced_;
};

class PharProjectsCollection {
 public:
  // Paths compare ignoring case, with '\\' read as '/'.
  void AddOrUpdate(std::shared_ptr<PharProject> project);
  bool Remove(std::u16string_view path);
  // Removes the archives in the directory and below it; how many went.
  size_t RemoveWithinDirectory(std::u16string_view directory);
  std::shared_ptr<PharProject> TryGet(std::u16string_view path) const;
  std::vector<std::shared_ptr<PharProject>> Projects() const;
  size_t Count() const;
  // Raised after a change of the set of archives.
  Platform::HandlerList<>& ReferencesChanged() { return referencesChanged_; }

 private:
  static std::u16string Key(std::u16string_view path);
  mutable std::mutex lock_;  // guards projects_
  std::unordered_map<std::u16string, std::shared_ptr<PharProject>, Platform::OrdinalIgnoreCaseHash,
                     Platform::OrdinalIgnoreCaseEqual>
      projects_;
  Platform::HandlerList<> referencesChanged_;
};

}  // namespace Quillon::PHP::LanguageServer
