#pragma once
// The real code base the tests check against (Debian's wordpress package) and
// the PHP interpreter used as the reference, both installed by build.sh.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Quillon::Testing {

inline constexpr const char* kWordPressRoot = "/usr/share/wordpress";

// Every .php file under the WordPress sources, sorted; empty when they are not installed.
inline std::vector<std::string> WordPressFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::is_directory(kWordPressRoot, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(
           kWordPressRoot, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied,
           ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && it->path().extension() == ".php") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The full path of the php command, or empty when it is not installed.
inline std::string FindPhp() {
  FILE* p = popen("command -v php 2>/dev/null", "r");
  if (!p) return {};
  char buf[4096];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace Quillon::Testing
