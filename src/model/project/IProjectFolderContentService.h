#pragma once
// How the package and framework support find the files of a project's folder
// and follow their changes, whoever serves them: a FolderContentService over
// the disk, or the workspace with change reports from the editor.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/project/FolderContentChangedEventArgs.h"
#include "platform/Cancellation.h"
#include "platform/Events.h"

namespace Quillon::PHP::Nodes::Project {

class IProjectFolderContentService {
 public:
  using FileCallback = std::function<void(const std::u16string& fullPath)>;
  using FileFilter = std::function<bool(const std::u16string& fullPath)>;
  using FileEventHandlers =
      Platform::HandlerList<const IProjectFolderContentService&, const FolderContentChangedEventArgs&>;

  virtual ~IProjectFolderContentService() = default;

  // Calls back with every accepted file below the start directory (the root
  // when none), tool folders left out; stops when the token is cancelled.
  virtual void EnumerateFiles(const FileCallback& callback, const std::optional<std::u16string>& startDirectory,
                              std::u16string_view pattern, const FileFilter& filter,
                              const Platform::CancellationToken& token) const = 0;

  // Changes of files in the folder (kind 0 added, 1 changed, 2 removed).
  virtual FileEventHandlers& FileEvent() = 0;
};

}  // namespace Quillon::PHP::Nodes::Project
