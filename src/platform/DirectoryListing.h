#pragma once
// Non-recursive listing of one directory and the wildcard rule of file
// patterns: '*' any run of characters (none included), '?' exactly one;
// everything else matches itself, letter case included. "*" and "*.*" take
// every name. Paths are UTF-8, as the file system has them.
#include <string>
#include <string_view>
#include <vector>

namespace Quillon::Platform {

bool MatchesWildcard(std::string_view name, std::string_view pattern);

// The full paths of the directory's files (links to files included) whose
// names match the pattern, in the order the file system lists them. A
// directory that cannot be read throws std::system_error.
std::vector<std::string> ListFiles(const std::string& directory, std::string_view pattern = "*");
// The full paths of its subdirectories (links to directories included).
std::vector<std::string> ListDirectories(const std::string& directory);

}  // namespace Quillon::Platform
