#pragma once
// Symbolic links of the local file system, for walks that must not loop
// through a linked directory.
#include <string>
#include <string_view>

namespace Quillon::Platform {

// True, with the full path of the final target, only when `path` is a
// symbolic link whose final target is a directory. Not a link, a target
// that is not a directory, a dangling link or any error of the file
// system: false, and `target` is left empty. Never throws.
bool TryResolveDirectoryLink(std::u16string_view path, std::u16string& target);

}  // namespace Quillon::Platform
