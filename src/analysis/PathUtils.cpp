#include "analysis/PathUtils.h"

#include "platform/FileLinks.h"

namespace Quillon::PHP::ControlFlow {

bool PathUtils::TryResolveLinkTarget(std::u16string_view path, std::u16string& target) {
  return Platform::TryResolveDirectoryLink(path, target);
}

}  // namespace Quillon::PHP::ControlFlow
