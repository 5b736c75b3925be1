#include "pcre/RegexPatternChecker.h"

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
  static const RegexPatternChecker checker;
  PHP::Language::Nodes::Validation::InstallPatternChecker(&checker);
}

}  // namespace Quillon::Library::RegularExpressions
