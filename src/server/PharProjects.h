#pragma once
// The Phar archives found in a project's folders: each archive read once into
// its manifest (entry names, sizes, texts), kept by its path until the file
// goes or changes. The archive's own project of declarations grows over this.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

 private:
  std::u16string path_;
  Phar::PharFile file_;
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
