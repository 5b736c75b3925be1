/*
 * Sets up real folders, files and phar archives for tests and offers a project object that runs
 * over such a folder. A test usually creates the temporary directory first, writes files below it,
 * and then hands its UTF-16 path to the project. Declared in that order, the project is destroyed
 * before its folder is removed. Log calls reaching the project's logger are kept in memory under a
 * mutex, so a test can search them while other threads still log.
 */
#pragma once
// Folders on disk for the Composer tests: a temporary directory that goes
// away with the test, files written into it, and a project over it that
// records what it logs.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/project/ProjectContainer.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace Quillon::Testing::ComposerTests {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // The process id keeps parallel test processes apart and the counter keeps directories within
    // one process apart; it is atomic because tests may create them from several threads.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() / ("quillon-composer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can be reused, so a folder left by an earlier run that ended without cleanup is
    // emptied first.
    fs::remove_all(path_);
    fs::create_directories(path_);
    // Symlinks in the system's temporary path are resolved here, so paths built from path_ match
    // resolved ones. canonical needs an existing path, hence the order.
    path_ = fs::canonical(path_);
  }
  ~TempDir() {
    std::error_code error;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& Path() const { return path_; }
  std::u16string U16() const { return Platform::Utf8ToUtf16(path_.string()); }
  std::u16string U16(const std::string& relative) const { return Platform::Utf8ToUtf16((path_ / relative).string()); }

  void Write(const std::string& relative, const std::string& content) const {
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // Binary mode keeps line endings exactly as given.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
  }

 private:
  fs::path path_;
};

// Builds a .phar archive with PHP itself: a stub and the entries (name,
// text). False when php-cli is missing or refuses.
inline bool MakePhar(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string php = FindPhp();
  if (php.empty()) return false;
  fs::create_directories(archive.parent_path());
  const fs::path staging = archive.parent_path() / (archive.filename().string() + ".entries");
  std::string script = "<?php $p = new Phar($argv[1]);\n$p->setStub('<?php __HALT_COMPILER();');\n";
  int index = 0;
  for (const auto& [name, text] : entries) {
    // Staged files are named 0, 1, 2 and so on, so an entry name such as "src/a.php" needs no
    // subfolder here.
    const fs::path file = staging / std::to_string(index++);
    fs::create_directories(staging);
    std::ofstream(file, std::ios::binary) << text;
    // The name and path go into single-quoted PHP strings unescaped, so entry names must contain
    // no single quote.
    script += "$p->addFromString('" + name + "', file_get_contents('" + file.string() + "'));\n";
  }
  const fs::path scriptPath = archive.parent_path() / (archive.filename().string() + ".make.php");
  std::ofstream(scriptPath) << script;
  // PHP refuses to write phar archives while phar.readonly is on, and a script cannot turn it off
  // at run time, so it is set on the command line.
  const int status = std::system(("'" + php + "' -d phar.readonly=0 '" + scriptPath.string() + "' '" + archive.string() + "'").c_str());
  std::error_code error;
  fs::remove_all(staging, error);
  fs::remove(scriptPath, error);
  return status == 0 && fs::exists(archive);
}

class RecordingLogger final : public PHP::Nodes::Providers::IProjectLogger {
 public:
  void Log(int32_t level, const std::u16string& text) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(level, text);
  }
  std::vector<std::pair<int32_t, std::u16string>> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Contains(std::u16string_view part, int32_t level = -1) const {
    // Lines() locks and returns a copy, so the search runs without the mutex; locking here as well
    // would deadlock, as std::mutex is not recursive.
    for (const auto& [lineLevel, text] : Lines())
      if ((level < 0 || lineLevel == level) && text.find(part) != std::u16string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int32_t, std::u16string>> lines_;
};

// A project over a folder on disk with its Composer support on and the disk
// watcher off (tests report changes themselves).
class FolderProject : public PHP::Nodes::Project::Containers::ProjectContainer {
 public:
  explicit FolderProject(std::u16string dir) : dir_(std::move(dir)) {}
  // Disposing here, not in a base destructor, means the overrides, logger and dir_ still exist
  // while the project shuts down.
  ~FolderProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"folder"; }
  std::u16string ProjectDir() const override { return dir_; }
  bool EnableComposerNodes() const override { return true; }
  bool EnableFileSystemWatcher() const override { return false; }
  PHP::Nodes::Providers::IProjectLogger* Logger() const override { return &logger; }

  // Mutable because the const Logger() hands out a non-const pointer to it.
  mutable RecordingLogger logger;

 private:
  std::u16string dir_;
};

}  // namespace Quillon::Testing::ComposerTests
