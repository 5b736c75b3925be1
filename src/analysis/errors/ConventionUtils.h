#pragma once
// How .editorconfig names and re-grades a diagnostic: the key of one code's
// setting and the severity a setting's text asks for. Nothing here reads files.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/errors/ErrorInfo.h"

namespace Quillon::PHP::ControlFlow {

class ConventionUtils {
 public:
  ConventionUtils() = delete;

  // The setting that applies to every code.
  static constexpr std::string_view GeneralKey = "php_diagnostic";

  // "php_diagnostic_php" and the code in at least four digits ("php_diagnostic_php0413").
  static std::string ConventionName(int32_t code);

  // The severity the setting's text names, or `defaultSeverity` when it names
  // none. Words are matched exactly, letter case included; "false:..." hides,
  // any other "prefix:" is dropped and the rest read again.
  static Analysis::Errors::AnalysisSeverity ParseSeverity(std::string_view text,
                                                          Analysis::Errors::AnalysisSeverity defaultSeverity);
};

}  // namespace Quillon::PHP::ControlFlow
