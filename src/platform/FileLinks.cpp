/*
 * Resolves a linked directory in steps, each of which can end in false: confirm the link, follow
 * its chain, check the final target.
 */
#include "platform/FileLinks.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/Utf.h"

namespace Quillon::Platform {

bool TryResolveDirectoryLink(std::u16string_view path, std::u16string& target) {
  target.clear();
  try {
    std::string local = Utf16ToUtf8(path);
    struct stat st {};
    // lstat examines the link itself; stat would follow it and never report a link.
    if (::lstat(local.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    // realpath follows every link of the chain; a dangling or looping chain fails.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(local.c_str(), nullptr), &std::free);
    if (!resolved) return false;
    if (::stat(resolved.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    target = Utf8ToUtf16(resolved.get());
    return true;
  } catch (...) {
    // A conversion or allocation may throw; callers still see an empty target.
    target.clear();
    return false;
  }
}

}  // namespace Quillon::Platform
