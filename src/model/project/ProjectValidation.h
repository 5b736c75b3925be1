#pragma once
// What the validator of a PHP version asks of a project: classes by name
// (with their declarations where the project has them), the project's PHP
// environment and its Composer packages. The project's file analysis runs the
// validator through it after the routines' passes.
#include <memory>

#include "analysis/validation/IValidationProject.h"
#include "model/project/ProjectAnalysis.h"

namespace Quillon::PHP::Nodes::Project {

class ProjectTablesWithReferences;

class ProjectValidation final : public Language::Nodes::Validation::IValidationProject,
                                public Language::Nodes::Validation::IClassLookup {
 public:
  ProjectValidation(const Containers::ProjectContainer& project, const ProjectTablesWithReferences& tables)
      : project_(project), tables_(tables) {}

  const IClassLookup& ClassGraph() const override { return *this; }
  std::optional<Environments::PhpEnvironmentId> Environment() const override;
  const Composer::ComposerNodesCollection* ComposerNodes() const override;
  Result FindClass(const Syntax::QualifiedName& name) const override;

  // The file validators of a project's analysis: the validator chosen by the
  // project's PHP version over the file's tree, its errors added to the file's.
  // The declaration checks of one type: what PHP checks when it links the
  // class, against the project's tables and the thread's class graph.
  static ProjectAnalysis::TypeChecks TypeChecks(std::shared_ptr<const ProjectTablesWithReferences> tables);
  static ProjectAnalysis::FileValidators Validators(const Containers::ProjectContainer& project,
                                                    std::shared_ptr<const ProjectTablesWithReferences> tables);

 private:
  const Containers::ProjectContainer& project_;
  const ProjectTablesWithReferences& tables_;
  // Held while the validator runs, so that its answers stay valid.
  mutable std::shared_ptr<Composer::ComposerNodesCollection> composer_;
};

}  // namespace Quillon::PHP::Nodes::Project
