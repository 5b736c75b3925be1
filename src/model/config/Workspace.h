#pragma once
// The .editorconfig conventions of one root folder. A Workspace reads and
// caches the .editorconfig file of each directory below its root; a
// FileContext answers, for one file, the raw value of a key: the nearest
// directory wins, and within one file the first section that applies and
// sets the key. Values are not interpreted here; consumers build their own
// keys. Paths and values are UTF-8.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/config/IConventionContext.h"
#include "model/config/IniParser.h"
#include "platform/Disposable.h"
#include "platform/Events.h"
#include "platform/StringComparison.h"

namespace Quillon::Utils::EditorConfig {

class Workspace;

// The whole text of a file, or none when it cannot be read.
using FileReaderCreator = std::function<std::optional<std::string>(const std::string& path)>;

// Raises an event; a handler's exception is dropped (a failing subscriber
// must not break the file reading or watching that raised it).
template <typename... Args>
void RaiseQuietly(const Platform::HandlerList<Args...>& handlers, Args... args) {
  if (handlers.Empty()) return;
  try {
    handlers.Invoke(args...);
  } catch (...) {
  }
}

// How owners reach a convention source: its change event and invalidation
// of a directory's files.
class IConventionProvider {
 public:
  virtual ~IConventionProvider() = default;
  virtual Platform::HandlerList<const IConventionProvider&>& OnChange() = 0;
  virtual bool InvalidateDirectory(std::string_view directory) = 0;
};

class Workspace final : public IConventionProvider, public Platform::IDisposable {
 public:
  Workspace(std::string_view rootFolder, FileReaderCreator fileReaderCreator);
  ~Workspace() override;

  const std::string& Root() const { return root_; }
  int32_t ChangeCount() const { return changeCount_.load(); }

  // Every section that applies to the file, nearest directory first, file
  // order within one .editorconfig.
  std::vector<std::shared_ptr<const IniParser::Model::SectionData>> ResolveSections(std::string_view filePath);
  // The parsed .editorconfig of a directory, read once and cached (a missing
  // or unreadable file is cached as none).
  std::shared_ptr<const IniParser::Model::IniData> GetIniData(std::string_view directory);

  bool InvalidateEditorConfigFile(std::string_view path, bool acceptAny);
  bool InvalidateDirectory(std::string_view directory) override;

  Platform::HandlerList<const IConventionProvider&>& OnChange() override { return onChange_; }
  Platform::HandlerList<const Workspace&>& OnDisposed() { return onDisposed_; }

  void Dispose() override;

 private:
  struct Entry {
    std::shared_ptr<const IniParser::Model::IniData> data;  // null: no data
  };
  void Changed();

  std::string root_;
  FileReaderCreator fileReaderCreator_;
  std::mutex cacheMutex_;  // guards cache_
  std::unordered_map<std::string, Entry, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> cache_;
  Platform::HandlerList<const IConventionProvider&> onChange_;
  Platform::HandlerList<const Workspace&> onDisposed_;
  std::atomic<int32_t> changeCount_{0};
  std::atomic<bool> disposed_{false};
};

class FileContext final : public IConventionContext {
 public:
  FileContext(std::shared_ptr<Workspace> workspace, std::string fileName);

  bool IsEmpty() const override;
  bool TryGetConvention(std::string_view name, std::string& value) const override;

 private:
  // Re-resolves after any change in the workspace. Two threads resolving at
  // once produce equal lists; the lock only keeps the swap whole.
  std::shared_ptr<const std::vector<std::shared_ptr<const IniParser::Model::SectionData>>> Sections() const;

  std::shared_ptr<Workspace> workspace_;
  std::string fileName_;
  mutable std::mutex mutex_;  // guards sections_ and resolvedAt_
  mutable std::shared_ptr<const std::vector<std::shared_ptr<const IniParser::Model::SectionData>>> sections_;
  mutable int64_t resolvedAt_ = -1;
};

}  // namespace Quillon::Utils::EditorConfig
