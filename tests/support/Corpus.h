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

#include "platform/Utf.h"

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

// The WordPress sources read once into memory as UTF-16, for benchmarks that
// must not time the disk.
struct WordPressCorpus {
  std::vector<std::string> paths;
  std::vector<std::u16string> texts;
  size_t bytes = 0;  // UTF-8 bytes on disk
};

inline const WordPressCorpus& WordPressTexts() {
  static const WordPressCorpus corpus = [] {
    WordPressCorpus c;
    c.paths = WordPressFiles();
    for (const auto& p : c.paths) {
      std::string bytes = ReadBytes(p);
      c.bytes += bytes.size();
      c.texts.push_back(Platform::Utf8ToUtf16(bytes));
    }
    return c;
  }();
  return corpus;
}

}  // namespace Quillon::Testing
