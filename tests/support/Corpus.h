#pragma once
// The real code base the tests check against (Debian's wordpress package) and
// the PHP interpreter used as the reference, both installed by build.sh.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf.h"

namespace Quillon::Testing {

inline constexpr const char* kWordPressRoot = "/usr/share/wordpress";

// The folders the corpus is read from: the WordPress sources, or the
// colon-separated folders of QUILLON_CORPUS. The release build trains its
// profile feedback with the benchmarks pointed at other code than the
// WordPress sources they are measured on.
inline std::vector<std::string> CorpusRoots() {
  std::vector<std::string> roots;
  const char* listed = std::getenv("QUILLON_CORPUS");
  if (!listed || !*listed) return {kWordPressRoot};
  std::string_view rest = listed;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    if (colon != 0) roots.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return roots;
}

// Every .php file under the corpus folders, sorted; empty when none is there.
inline std::vector<std::string> WordPressFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& root : CorpusRoots()) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code fileEc;
      if (it->is_regular_file(fileEc) && it->path().extension() == ".php") files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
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

// Runs a PHP script with one argument, the path of a file that lists `files`
// one per line, and returns what it writes to standard output.
inline std::string RunPhpScript(const std::string& php, const std::string& script,
                                const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("quillon-php-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path scriptPath = dir / "script.php";
  fs::path listPath = dir / "files.txt";
  {
    std::ofstream s(scriptPath);
    s << script;
    std::ofstream l(listPath);
    for (const auto& f : files) l << f << "\n";
  }
  std::string cmd = "'" + php + "' -d memory_limit=-1 '" + scriptPath.string() + "' '" + listPath.string() + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  fs::remove_all(dir);
  return out;
}

// token_get_all() of every listed file: for each file a line "F <count> <path>",
// then per token a line "<name or C> <length>" followed by the token's bytes.
inline std::string PhpTokenDump(const std::string& php, const std::vector<std::string>& files) {
  return RunPhpScript(php,
                      "<?php\n"
                      "$out = fopen('php://stdout', 'w');\n"
                      "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {\n"
                      "  $toks = token_get_all(file_get_contents($f));\n"
                      "  $buf = 'F ' . count($toks) . ' ' . $f . \"\\n\";\n"
                      "  foreach ($toks as $t) {\n"
                      "    if (is_array($t)) $buf .= token_name($t[0]) . ' ' . strlen($t[1]) . \"\\n\" . $t[1];\n"
                      "    else $buf .= 'C ' . strlen($t) . \"\\n\" . $t;\n"
                      "  }\n"
                      "  fwrite($out, $buf);\n"
                      "}\n",
                      files);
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
