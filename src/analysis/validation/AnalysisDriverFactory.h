#pragma once
// Picks the validator for a project's PHP version.
#include <memory>

#include "analysis/validation/BasePhpAnalysis.h"

namespace Quillon::PHP::Language::Nodes::Validation {

struct AnalysisDriverFactory {
  // The validator for one file of the project; a null project is an
  // argument-null error ("project"). The project must outlive the visitor.
  static std::unique_ptr<BasePhpAnalysis> CreateAnalysisVisitor(const IValidationProject* project, bool reportUnknown);
  // The validator for a version: a class per supported minor version, from
  // 5.4 to 8.5. Older versions (major 1 or more) get the 5.4 validator, since
  // everything it reports is missing there too; minors without a class and
  // versions after 8.5 get the base analysis, which reports no version checks.
  static std::unique_ptr<BasePhpAnalysis> CreatePhpAnalysisVisitor(::Quillon::PHP::Nodes::Environments::Version version,
                                                                   const IClassLookup* graph, bool reportUnknown,
                                                                   const IValidationProject* project = nullptr);
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
