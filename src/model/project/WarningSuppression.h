#pragma once
// Diagnostics the user silenced in the source: the comment markers of other
// PHP checkers ("phpcs:", "@phpstan-ignore") and suppression tags in doc
// comments. Suppressed diagnostics stay in the list; they become hidden.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/flow/RoutineAnalysis.h"

namespace Quillon::PHP::Syntax {
class CodeComments;
}
namespace Quillon::PHP::Text {
class ILineBreaks;
}

namespace Quillon::PHP::Nodes::Project {

struct Suppression {
  // The code suppressed, or -1 for every code.
  int32_t Code = -1;
  int32_t Start = 0;
  // A negative length covers the whole file.
  int32_t Length = -1;
};

struct WarningSuppression {
  // Appends the suppressions of one file; no comments add nothing.
  static void AddSuppressedWarnings(std::vector<Suppression>& suppressions, const Syntax::CodeComments* comments,
                                    std::u16string_view text);
  // Over the line map of the file's text (a parsed unit keeps one).
  static void AddSuppressedWarnings(std::vector<Suppression>& suppressions, const Syntax::CodeComments* comments,
                                    const Text::ILineBreaks& lines);
  // Hides every covered diagnostic (spans that only touch count); answers how
  // many it changed.
  static int32_t RemoveSuppressed(ControlFlow::Analysis::ErrorList& diagnostics, const std::vector<Suppression>& suppressions);
  // PHP0421, php421, 421 and the PHPMD names of unused variables all give 421.
  static std::optional<int32_t> TryParseErrorCode(std::u16string_view text);
};

}  // namespace Quillon::PHP::Nodes::Project
