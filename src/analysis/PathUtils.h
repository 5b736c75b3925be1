#pragma once
// Path operations shared by the whole server.
#include <string>
#include <string_view>

namespace Quillon::PHP::ControlFlow {

class PathUtils {
 public:
  // True, with the full path of the final target, only when `path` is a
  // symbolic link whose final target is a directory. Not a link, a target
  // that is not a directory, a dangling link or any error of the file
  // system: false, and `target` is left empty. Never throws.
  static bool TryResolveLinkTarget(std::u16string_view path, std::u16string& target);
};

}  // namespace Quillon::PHP::ControlFlow
