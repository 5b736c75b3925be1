/*
 * Helpers the declaration nodes call to turn syntax elements and doc tags into types, texts, lines
 * and analysis results. They keep no state of their own: what they need comes from the element,
 * from the project reached through a file's source unit, or from the analysis context passed in.
 * Missing input mostly gives an empty, false or null answer rather than an exception. The routine
 * analysis is the delicate part, since it also reports to the pass that is asking how far its
 * answer can be relied on.
 */
#include "model/ast/NodeSupport.h"

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/BaseAstNode.h"
#include "model/contracts/TypeAliasRef.h"
#include "model/project/NodeHelpers.h"
#include "model/project/ProjectContainer.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "phpdoc/DocBlock.h"
#include "syntax/Declarations.h"
#include "syntax/SourceUnit.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;

TypeRef::TypeRefContext::ToStringProperties Support::StubFormat(const Syntax::NamingContext* naming) {
  TypeRef::TypeRefContext::ToStringProperties properties;
  properties.AnonymousAsObject = true;
  properties.Detailed = true;
  properties.EmptyStringLiteral = true;
  properties.Naming = naming;
  return properties;
}

// No naming context is passed, so the text does not depend on the imports of the file it is shown
// for.
std::u16string Support::StubText(const TypeRef::TypeRefContext& ctx, TypeRefMask mask) {
  return ctx.ToString(mask, StubFormat(nullptr), 3);
}

// Flattens the groups into one list in the order they are given: #[A, B] #[C] yields three
// entries. The pointers belong to the syntax tree and last no longer than it does.
std::vector<const SA::AttributeElement*> Support::AttributesOf(const SA::LangElement* element) {
  std::vector<const SA::AttributeElement*> result;
  if (!element) return result;
  for (SA::AttributeGroup* group : SA::AstExtensions::GetAttributes(*element))
    if (group)
      for (SA::AttributeElement* attribute : group->Attributes()) result.push_back(attribute);
  return result;
}

bool Support::HasNoReturnAttribute(const SA::LangElement* element) {
  if (!element) return false;
  return ControlFlow::Analysis::Helpers::SemanticUtils::NeverReturns(SA::AstExtensions::GetAttributes(*element));
}

// The alias is a local that holds the tag together with its naming and owner, and typeRef is a
// view into it, so both end with this call. Only an imported alias needs the project's tables; any
// other is resolved from the alias alone.
TypeRefMask Support::TemplateMask(TypeRef::TypeRefContext& ctx, const DocComments::TypeAliasTag* tag,
                                  const Syntax::NamingContext* naming, const TypeRef::ITypeContext* owner,
                                  const SA::GlobalCode* globalCode) {
  auto alias = TypeRef::TypeAliasRef::Create(tag, naming, owner);
  auto* typeRef = FastCast<const TypeRef::TypeAliasRef::TypeRef>(alias.get());
  using Extensions = ControlFlow::TypeRef::TypeRefContextExtensions;
  if (typeRef && typeRef->ImportedTypeName()) {
    const Project::IProjectContainer* project = globalCode ? AstHelpers::GetProject(globalCode->SourceUnit()) : nullptr;
    // The shared pointer stays in a local because only the raw pointer is passed on: it keeps the
    // tables alive until the mask is made.
    auto tables = project ? project->Tables() : nullptr;
    return Extensions::GetImportedTypeMask(ctx, tables.get(), alias.get(), nullptr);
  }
  return Extensions::GetTypeMask(ctx, alias.get(), nullptr);
}

std::shared_ptr<const ControlFlow::Analysis::LocalsTable> Support::EnsureRoutineAnalysed(
    Project::IProjectContainer& project, const ControlFlow::IRoutine& routine, AnalysisContext& analysis) {
  using ControlFlow::Analysis::RoutineAnalysis;
  const SA::LangElement* element = routine.Element();
  // Routines already under analysis in this query are not analysed again:
  // the asking pass and those between are in a cycle of calls.
  if (analysis.analysingRoutines && analysis.analysingRoutines->count(element)) {
    // The null answer alone would look like a routine without a result, so the open callee is
    // noted for the passes that depend on it.
    RoutineAnalysis::NoteOpenCallee(element);
    return nullptr;
  }
  // Only the concrete container has an analysis to run; any other implementation of the interface
  // gives null.
  auto* container = FastCast<Project::Containers::ProjectContainer>(&project);
  if (!container) return nullptr;
  auto result = container->Analysis().EnsureRoutineAnalysed(routine, analysis, static_cast<int32_t>(analysis.analysisFlags));
  // The pass asking (if any) keeps its own result unsettled when this one is
  // missing, stale, still running or itself incomplete. A routine of a cycle
  // answers another pass unknown, whether its pass is open or has ended, so
  // that each routine of a cycle reads the same of the others whichever of
  // them was asked first; a pass of that same cycle joins it.
  if (element && RoutineAnalysis::RunsOnThisThread()) {
    ControlFlow::RoutineAnalysisStatus status;
    const bool known = ControlFlow::RoutineAnalysisStatus::TryGet(*element, status);
    if (known && status.Running) {
      // The order of the cases matters: a running callee is noted as running even if its result is
      // also missing or of an older tables version. The result, if any, is still returned.
      RoutineAnalysis::NoteRunningCallee(*element);
    } else if (!result || !known || !status.Complete || status.TablesVersion != container->Analysis().Tables().Version()) {
      // A status made against another tables version counts as unsettled even if it is complete.
      // The asking pass still gets the result to work with, but is told not to settle on it.
      RoutineAnalysis::NoteUnsettledAnswer(element);
    } else if (!status.Final) {
      // Here the result is present, complete and current but not final, which marks a member of a
      // cycle. It is withheld on purpose, as handing it out would make answers depend on which
      // routine was asked first.
      RoutineAnalysis::NoteCycleMember(status);
      return nullptr;
    }
  }
  return result;
}

// The line is set to 0 before any check, so a false return leaves 0 there, which is also a valid
// first line: callers must test the return value.
bool Support::TryGetLine(const SA::GlobalCode* globalCode, Text::Span span, int32_t& line) {
  line = 0;
  if (!globalCode || !span.IsValid()) return false;
  auto* lines = FastCast<const Text::ILineBreaks>(globalCode->SourceUnit());
  if (!lines) return false;
  line = Text::TextUtils::GetLineFromPosition(*lines, span.Start);
  return true;
}

bool Support::TryGetLine(const BaseAstNode& node, int32_t& line) { return TryGetLine(node.GlobalCode(), node.Span(), line); }

Syntax::Name Support::FullName(const Syntax::QualifiedName& name) {
  if (name.Namespaces().empty()) return name.Name();
  return Syntax::Name(name.ToString());
}

std::u16string Support::Numeral(int32_t value) { return Text::TextUtils::GetNumeral(value); }

// Functions and types go to their own checks, which look at more than the tag. Everything else, a
// method or constant for example, is ignored only by an ignore tag in its doc comment. A node
// without an element is not ignored.
bool Support::IsIgnored(const BaseAstNode* node) {
  const SA::LangElement* element = node ? node->Element() : nullptr;
  if (!element) return false;
  if (auto* function = FastCast<const SA::FunctionDecl>(element)) return Helpers::NodeHelpers::IsIgnored(function);
  if (auto* type = FastCast<const SA::TypeDecl>(element)) return Helpers::NodeHelpers::IsIgnored(type);
  SA::IDocBlock* doc = SA::PHPDocBlockHelper::FindDocComment(*element);
  return doc && SA::DocBlockExtensions::GetElementOfType<DocComments::IgnoreTag>(*doc) != nullptr;
}

// The node must have a global code, which is used here without a check. A missing project is
// allowed and passes null tables.
std::optional<std::u16string> Support::ResolveSummary(const BaseAstNode& node) {
  const Project::IProjectContainer* project = AstHelpers::GetProject(node.GlobalCode()->SourceUnit());
  std::u16string summary;
  if (!Helpers::NodeHelpers::TryResolveSummary(&node, project ? project->Tables() : nullptr, summary)) return std::nullopt;
  return summary;
}

}  // namespace Quillon::PHP::Nodes::Ast
