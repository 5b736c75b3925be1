/*
 * Builds the change event, throwing on a missing path but keeping an empty path or an unknown kind
 * as given.
 */
#include "model/project/FolderContentChangedEventArgs.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Project {

FolderContentChangedEventArgs::FolderContentChangedEventArgs(ChangeKind kind, const std::optional<std::u16string>& fullPath)
    : kind_(kind) {
  if (!fullPath) throw Platform::ArgumentNullException("fullpath");
  fullPath_ = *fullPath;
}

}  // namespace Quillon::PHP::Nodes::Project
