#include "pcre/RegexPatternChecker.h"
#include "platform/NoDestructor.h"

#include "pcre/Regex.h"

namespace Quillon::Library::RegularExpressions {

using PHP::Language::Nodes::Validation::PatternError;

std::optional<PatternError> RegexPatternChecker::Check(std::string_view pattern) const {
  try {
    Regex regex(pattern);
    return std::nullopt;
  } catch (const RegexParseException& e) {
    return PatternError{e.Message(), e.Position()};
  }
}

void InstallRegexPatternChecker() {
  // Never destroyed: analysis threads may still ask it while the process ends.
  static const Platform::NoDestructor<RegexPatternChecker> checker;
  PHP::Language::Nodes::Validation::InstallPatternChecker(&checker.Get());
}

}  // namespace Quillon::Library::RegularExpressions
