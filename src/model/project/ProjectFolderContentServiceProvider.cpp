/*
 * Finds a folder's content service by elimination: unsuitable projects give null, a service the
 * project already offers comes next, and building one is the last resort.
 */
#include "model/project/ProjectFolderContentServiceProvider.h"

#include "model/project/FolderContentService.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

std::shared_ptr<IProjectFolderContentService> ProjectFolderContentServiceProvider::GetService(
    const IProjectFolder* project) {
  std::shared_ptr<IProjectFolderContentService> service;
  try {
    if (project == nullptr || project->ProjectDir().empty()) return nullptr;
    if (FastCast<const IPharProject>(project) != nullptr) return nullptr;
    if (const auto* withServices = FastCast<const IProject>(project)) {
      service = withServices->GetService<IProjectFolderContentService>();
      if (service) return service;
    }
    // Reached both for a folder that is no IProject and for an IProject whose lookup gave null;
    // nothing is cached here, so each such call builds another instance.
    service = std::make_shared<FolderContentService>(project->ProjectDir(), true);
  } catch (const std::exception&) {
    // What was made so far is the answer.
  }
  return service;
}

}  // namespace Quillon::PHP::Nodes::Project
