#pragma once
// The pattern checker that the validation uses: a `Regex` constructed for
// each pattern, its parse failure turned into the validation's pattern error.
#include "analysis/validation/IPatternChecker.h"

namespace Quillon::Library::RegularExpressions {

class RegexPatternChecker final : public PHP::Language::Nodes::Validation::IPatternChecker {
 public:
  std::optional<PHP::Language::Nodes::Validation::PatternError> Check(std::string_view pattern) const override;
};

// Installs one process-wide RegexPatternChecker for the validation.
void InstallRegexPatternChecker();

}  // namespace Quillon::Library::RegularExpressions
