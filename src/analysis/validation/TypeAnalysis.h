#pragma once
// The checks PHP makes when it links one class-like declaration: the names
// after extends, implements and use must be known and of the right kind, the
// properties' class hints must be known, and the member table (OverloadHelper)
// checks overrides and abstract members. The project's file analysis runs one
// per declaration after the routines' passes, into the file's error list.
#include <memory>
#include <span>

#include "analysis/validation/ICommonErrorObserver.h"
#include "analysis/validation/OverloadHelper.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::Nodes::Project {
class IProject;
}
namespace Quillon::PHP::Syntax::Ast {
class TypeRef;
class INamedTypeRef;
class TraitsUse;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Language::Nodes::Validation {

class TypeAnalysis final : public ICommonErrorObserver {
 public:
  // The tables and the calling thread's class graph of the project; a null
  // list is an argument-null error naming "errorSink".
  TypeAnalysis(const PHP::Nodes::Project::IProject& project, bool reportUnknown, ErrorList* errorSink);
  TypeAnalysis(std::shared_ptr<const PHP::Nodes::Tables::ITables> tables, std::shared_ptr<OverloadHelper::Graph> graph,
               bool reportUnknown, ErrorList* errorSink);

  std::shared_ptr<ControlFlow::Analysis::Errors::CommonError> OnError(
      std::shared_ptr<ControlFlow::Analysis::Errors::CommonError> error) override;

  void Analyse(const std::shared_ptr<const PHP::Nodes::Ast::TypeNode>& type);
  void CheckTypeHint(const Syntax::Ast::TypeRef* hint);
  void CheckUnknownType(const Syntax::Ast::TypeRef& hint);
  void AnalyseTraitUses(OverloadHelper& helper, std::span<Syntax::Ast::TraitsUse* const> uses);

 private:
  void ReportUnknown(const Syntax::Ast::TypeRef& reference, const Syntax::QualifiedName& name);

  std::shared_ptr<const PHP::Nodes::Tables::ITables> tables_;
  std::shared_ptr<OverloadHelper::Graph> graph_;
  ErrorList* errorSink_;
  bool reportUnknown_;
  // The declaration under analysis, which keeps its tree alive for the errors.
  std::shared_ptr<const PHP::Nodes::Ast::TypeNode> type_;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
