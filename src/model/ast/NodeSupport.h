#pragma once
// Small pieces the declaration nodes share: the stub format of type texts,
// attributes of an element, template masks, the line of a node, the
// project's on-demand routine analysis, and ignored declarations.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Projects.h"

namespace Quillon::PHP::DocComments {
class TypeAliasTag;
}
namespace Quillon::PHP::ControlFlow {
class IRoutine;
namespace Analysis {
class LocalsTable;
}
}  // namespace Quillon::PHP::ControlFlow

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
class AttributeElement;
class LangElement;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Nodes::Ast {

using TypeRefMask = TypeRef::TypeRefMask;
class BaseAstNode;

struct Support {
  // Anonymous classes as object, structured types written out, the empty
  // string as '', null as a trailing member; names in full.
  static TypeRef::TypeRefContext::ToStringProperties StubFormat(const Syntax::NamingContext* naming);
  static std::u16string StubText(const TypeRef::TypeRefContext& ctx, TypeRefMask mask);
  static std::vector<const Syntax::Ast::AttributeElement*> AttributesOf(const Syntax::Ast::LangElement* element);
  static bool HasNoReturnAttribute(const Syntax::Ast::LangElement* element);
  // The mask of a @template, imported aliases through the file's project.
  static TypeRefMask TemplateMask(TypeRef::TypeRefContext& ctx, const DocComments::TypeAliasTag* tag,
                                  const Syntax::NamingContext* naming, const TypeRef::ITypeContext* owner,
                                  const Syntax::Ast::GlobalCode* globalCode);
  static std::shared_ptr<const ControlFlow::Analysis::LocalsTable> EnsureRoutineAnalysed(
      Project::IProjectContainer& project, const ControlFlow::IRoutine& routine, AnalysisContext& analysis);
  // For a reader outside any analysis: the routine's result made of settled
  // answers, the same whatever ran before (null outside a project's analysis);
  // final tells whether it is Final and of the tables' current version.
  static std::shared_ptr<const ControlFlow::Analysis::LocalsTable> SettledResult(Project::IProjectContainer& project,
                                                                              const ControlFlow::IRoutine& routine,
                                                                              uint64_t flags, bool& final);
  // The zero-based line of the node's start; false without a position.
  static bool TryGetLine(const BaseAstNode& node, int32_t& line);
  static bool TryGetLine(const Syntax::Ast::GlobalCode* globalCode, Text::Span span, int32_t& line);
  static std::u16string Numeral(int32_t value);
  // The name's text with its namespace as one name: the simple name itself
  // (its shared text, nothing copied) when it has no namespace.
  static Syntax::Name FullName(const Syntax::QualifiedName& name);
  // An ignore tag, or a function or type that polyfills a library one.
  static bool IsIgnored(const BaseAstNode* node);
  // The own summary, or the inherited one where it asks for it.
  static std::optional<std::u16string> ResolveSummary(const BaseAstNode& node);
};

}  // namespace Quillon::PHP::Nodes::Ast
