#pragma once
// PHP's own verdict on preg patterns: each pattern is handed to preg_match
// on an empty subject and the warning PHP gives (if any) is returned.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Corpus.h"

namespace Quillon::Testing {

// One entry per pattern: the warning text, or none when PHP accepts it.
// Empty when php is not installed.
inline std::vector<std::optional<std::string>> PhpPatternWarnings(const std::vector<std::string>& patterns) {
  const std::string php = FindPhp();
  if (php.empty()) return {};
  static const char hex[] = "0123456789abcdef";
  std::vector<std::string> lines;
  for (const auto& p : patterns) {
    std::string line = "x";  // never an empty line
    for (unsigned char c : p) line += {hex[c >> 4], hex[c & 15]};
    lines.push_back(std::move(line));
  }
  const std::string out = RunPhpScript(php,
                                       "<?php\n"
                                       // Compiling only: the JIT's memory is not the pattern's fault.
                                       "ini_set('pcre.jit', '0');\n"
                                       "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $l) {\n"
                                       "  $m = null;\n"
                                       "  set_error_handler(function ($n, $s) use (&$m) { $m = $s; return true; });\n"
                                       "  preg_match(hex2bin(substr($l, 1)), '');\n"
                                       "  restore_error_handler();\n"
                                       "  echo $m === null ? '-' : '+' . str_replace(\"\\n\", ' ', $m), \"\\n\";\n"
                                       "}\n",
                                       lines);
  std::vector<std::optional<std::string>> verdicts;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) verdicts.push_back(line.starts_with('+') ? std::optional(line.substr(1)) : std::nullopt);
  return verdicts;
}

}  // namespace Quillon::Testing
