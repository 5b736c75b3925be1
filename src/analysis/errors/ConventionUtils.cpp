#include "analysis/errors/ConventionUtils.h"

#include <unordered_map>

namespace Quillon::PHP::ControlFlow {

using Analysis::Errors::AnalysisSeverity;

namespace {
std::string MakeName(int32_t code) {
  std::string digits = std::to_string(code);
  if (code >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "php_diagnostic_php" + digits;
}

// The codes asked for most often (on every publish of a file with such
// errors) keep their key; the map is filled once and then only read.
const std::unordered_map<int32_t, std::string>& Common() {
  static const std::unordered_map<int32_t, std::string> names = [] {
    std::unordered_map<int32_t, std::string> made;
    for (int32_t code : {406, 413, 417, 418, 419, 7101, 7102, 7104}) made.emplace(code, MakeName(code));
    return made;
  }();
  return names;
}
}  // namespace

std::string ConventionUtils::ConventionName(int32_t code) {
  auto it = Common().find(code);
  return it != Common().end() ? it->second : MakeName(code);
}

AnalysisSeverity ConventionUtils::ParseSeverity(std::string_view text, AnalysisSeverity defaultSeverity) {
  while (true) {
    if (text.empty()) return defaultSeverity;
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) break;
    if (text.substr(0, colon) == "false") return AnalysisSeverity::Hidden;
    text.remove_prefix(colon + 1);
  }
  if (text == "silent" || text == "none" || text == "off" || text == "hide" || text == "false")
    return AnalysisSeverity::Hidden;
  if (text == "fatalerror") return AnalysisSeverity::FatalError;
  if (text == "error" || text == "force") return AnalysisSeverity::Error;
  if (text == "warning") return AnalysisSeverity::Warning;
  if (text == "message" || text == "suggestion" || text == "autofix") return AnalysisSeverity::Message;
  // "true", "on" and unknown words keep the default.
  return defaultSeverity;
}

}  // namespace Quillon::PHP::ControlFlow
