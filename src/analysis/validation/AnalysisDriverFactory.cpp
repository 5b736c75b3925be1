/*
 * Maps a project's configured PHP version to one concrete validator, newly created on each call
 * and owned by the caller. The project entry point gathers the class graph and the environment,
 * settles for the base analysis when there is no PHP version to go by, and otherwise hands over to
 * the version entry point. That one folds major and minor into a single number and switches on it.
 */
#include "analysis/validation/AnalysisDriverFactory.h"

#include "analysis/validation/PhpVersionAnalysis.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Language::Nodes::Validation {

std::unique_ptr<BasePhpAnalysis> AnalysisDriverFactory::CreateAnalysisVisitor(const IValidationProject* project,
                                                                               bool reportUnknown) {
  if (!project) throw Platform::ArgumentNullException("project");
  const IClassLookup* graph = &project->ClassGraph();
  const auto environment = project->Environment();
  // A major version of 0 counts as no version, the same as a missing environment.
  if (!environment || environment->Version.Major == 0)
    return std::make_unique<BasePhpAnalysis>(graph, reportUnknown, project);
  if (!environment->IsPhp()) return std::make_unique<BasePhpAnalysis>(graph, reportUnknown, project);
  return CreatePhpAnalysisVisitor(environment->Version, graph, reportUnknown, project);
}

std::unique_ptr<BasePhpAnalysis> AnalysisDriverFactory::CreatePhpAnalysisVisitor(
    ::Quillon::PHP::Nodes::Environments::Version version, const IClassLookup* graph, bool reportUnknown,
    const IValidationProject* project) {
  // Version 7.4 becomes 704 and 8.0 becomes 800; the order holds only while the minor stays below
  // 100.
  const int32_t value = version.Major * 100 + version.Minor;
  // Takes in 5.3 (503) and 4.4 (404). The test on the major keeps a version such as 0.9 (9) out,
  // so it reaches the default.
  if (version.Major >= 1 && value < 504) return std::make_unique<Php54Analysis>(graph, reportUnknown, project);
  switch (value) {
    case 504: return std::make_unique<Php54Analysis>(graph, reportUnknown, project);
    case 505: return std::make_unique<Php55Analysis>(graph, reportUnknown, project);
    case 506: return std::make_unique<Php56Analysis>(graph, reportUnknown, project);
    case 700: return std::make_unique<Php70Analysis>(graph, reportUnknown, project);
    case 701: return std::make_unique<Php71Analysis>(graph, reportUnknown, project);
    case 702: return std::make_unique<Php72Analysis>(graph, reportUnknown, project);
    case 703: return std::make_unique<Php73Analysis>(graph, reportUnknown, project);
    case 704: return std::make_unique<Php74Analysis>(graph, reportUnknown, project);
    case 800: return std::make_unique<Php80Analysis>(graph, reportUnknown, project);
    case 801: return std::make_unique<Php81Analysis>(graph, reportUnknown, project);
    case 802: return std::make_unique<Php82Analysis>(graph, reportUnknown, project);
    case 803: return std::make_unique<Php83Analysis>(graph, reportUnknown, project);
    case 804: return std::make_unique<Php84Analysis>(graph, reportUnknown, project);
    case 805: return std::make_unique<Php85Analysis>(graph, reportUnknown, project);
    // Reached by 5.7 (507) and 8.6 (806), for example.
    default: return std::make_unique<BasePhpAnalysis>(graph, reportUnknown, project);
  }
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
