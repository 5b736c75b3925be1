#pragma once
// What the validation asks of the regular-expression pattern checker: whether
// PHP's preg functions would refuse a pattern, with the checker's message and
// the position in the whole pattern string. The checker itself sits above the
// analysis (src/pcre) and installs itself here when the program starts; until
// one is installed patterns go unchecked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quillon::PHP::Language::Nodes::Validation {

struct PatternError {
  std::string Message;
  // Zero-based byte index into the pattern string; none for the empty pattern.
  std::optional<int32_t> Position;
};

class IPatternChecker {
 public:
  virtual ~IPatternChecker() = default;
  // None when the pattern compiles. Only compiles: nothing is matched. Safe to
  // call from several threads at once.
  virtual std::optional<PatternError> Check(std::string_view pattern) const = 0;
};

// The checker in use for the whole process, or null. The installed checker
// must live until the end of the process.
const IPatternChecker* InstalledPatternChecker();
void InstallPatternChecker(const IPatternChecker* checker);

}  // namespace Quillon::PHP::Language::Nodes::Validation
