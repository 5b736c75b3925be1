#pragma once
// The folder-content service of a project whose kind the caller does not know.
#include <memory>

#include "model/contracts/Projects.h"
#include "model/project/IProjectFolderContentService.h"

namespace Quillon::PHP::Nodes::Project {

class ProjectFolderContentServiceProvider {
 public:
  // None for no project, a project without a directory and a phar archive;
  // a project's own service when it has one; else a new watching
  // FolderContentService over its directory (the caller owns it). Never throws.
  static std::shared_ptr<IProjectFolderContentService> GetService(const IProjectFolder* project);
};

}  // namespace Quillon::PHP::Nodes::Project
