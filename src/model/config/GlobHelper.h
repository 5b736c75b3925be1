#pragma once
// Section names of .editorconfig files as predicates over file paths. The
// common shapes ("*.php", "vendor", "src/**") are answered by plain text
// tests; the rest is translated into a regular expression that is searched
// in the path, not anchored. Predicates are built once per distinct name
// and kept for the life of the process.
#include <functional>
#include <string>
#include <string_view>

namespace Quillon::Utils::EditorConfig {

// (file path, start index) -> whether the section applies. The start index
// is where the directory of the .editorconfig file ends in the path. Paths are UTF-8.
using MatchDelegate = std::function<bool(std::string_view filePath, size_t startIndex)>;

class GlobHelper {
 public:
  static MatchDelegate GlobToPredicate(std::string_view sectionName);

  // The regular expression a section name is translated into (for names
  // that no plain text test answers).
  static std::string TranslateToRegex(std::string_view sectionName);
};

}  // namespace Quillon::Utils::EditorConfig
