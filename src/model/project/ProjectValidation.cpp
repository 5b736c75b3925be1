/*
 * Answers a validator's questions from a project's container and its tables, and builds the two
 * functions that run validation for the project's analysis. Both functions lock the tables anew at
 * each call and do nothing once these are gone. The file validator makes its own ProjectValidation
 * for each file, so what that object keeps lasts for one run.
 */
#include "model/project/ProjectValidation.h"

#include "analysis/validation/AnalysisDriverFactory.h"
#include "analysis/validation/TypeAnalysis.h"
#include "model/ast/TypeNode.h"
#include "model/project/ProjectContainer.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "syntax/Declarations.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace Validation = Language::Nodes::Validation;

// A project without an environment gives the same empty answer as an environment without an id.
std::optional<Environments::PhpEnvironmentId> ProjectValidation::Environment() const {
  auto environment = project_.Environment();
  return environment ? environment->EnvironmentId() : std::nullopt;
}

// Only a collection that was found is kept; after a null answer the project is asked again at the
// next call. The raw pointer is valid as long as this object.
const Composer::ComposerNodesCollection* ProjectValidation::ComposerNodes() const {
  if (!composer_) composer_ = project_.ComposerNodesCollection();
  return composer_.get();
}

// A class the tables know without a declaration of this project (a library's,
// or one merged over several files) is found without one.
Validation::IClassLookup::Result ProjectValidation::FindClass(const Syntax::QualifiedName& name) const {
  auto type = tables_.GetClass(name);
  if (!type) return {};
  const auto* node = FastCast<const Ast::TypeNode>(type.get());
  return {true, node ? node->Declaration() : nullptr};
}

ProjectAnalysis::TypeChecks ProjectValidation::TypeChecks(std::shared_ptr<const ProjectTablesWithReferences> tables) {
  // Held weakly, as the validators hold them.
  std::weak_ptr<const ProjectTablesWithReferences> weak = tables;
  return [weak](const std::shared_ptr<const Ast::TypeNode>& type, bool reportUnknown, ErrorList& diagnostics) {
    auto held = weak.lock();
    if (!held || !type) return;
    // The ITables pointer shares ownership with held, so the tables stay alive while the analysis
    // uses them.
    Validation::TypeAnalysis analysis(std::shared_ptr<const Tables::ITables>(held, held.get()), nullptr, reportUnknown, &diagnostics);
    analysis.Analyse(type);
  };
}

ProjectAnalysis::FileValidators ProjectValidation::Validators(const Containers::ProjectContainer& project,
                                                              std::shared_ptr<const ProjectTablesWithReferences> tables) {
  // The tables are held weakly: they belong to the analysis holding this function.
  std::weak_ptr<const ProjectTablesWithReferences> weak = tables;
  // The project is captured by reference and must outlive the returned function; only the tables
  // are checked for still being there.
  return [&project, weak](const Syntax::Ast::GlobalCode& file, bool reportUnknown, ErrorList& diagnostics) {
    auto held = weak.lock();
    if (!held) return;
    // Declared before the visitor, which gets its address, and so destroyed after it.
    ProjectValidation source(project, *held);
    auto visitor = Validation::AnalysisDriverFactory::CreateAnalysisVisitor(&source, reportUnknown);
    visitor->SetErrors(&diagnostics);
    visitor->VisitGlobalCode(const_cast<Syntax::Ast::GlobalCode&>(file));
  };
}

}  // namespace Quillon::PHP::Nodes::Project
