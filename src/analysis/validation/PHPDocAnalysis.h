#pragma once
// The checks of one doc comment met during the validation walk: unknown tag
// names with a typo suggestion, the names inside type expressions (unknown
// classes, names an import could shorten, names that mean something else
// inside a namespace, void and null where no value has them, negations outside
// assertions), parameter names the documented function lacks, missing
// variable and type names, data-provider methods, and @extends/@implements
// tags that disagree with the class. Findings go to the observer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "analysis/validation/ICommonErrorObserver.h"
#include "analysis/validation/IValidationProject.h"
#include "analysis/validation/PhpDocErrors.h"
#include "phpdoc/parser/TypeNameFactory.h"
#include "platform/StringComparison.h"
#include "text/Names.h"
#include "text/PhpMemberAttributes.h"

namespace Quillon::PHP::Syntax::Ast {
class IDocBlock;
class LangElement;
class TypeDecl;
class MethodDecl;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::DocComments {
class CommonTag;
}

namespace Quillon::PHP::Language::Nodes::Validation {

struct PHPDocAnalysis {
  using TypoTable = std::unordered_map<std::u16string, std::u16string, Platform::OrdinalIgnoreCaseHash,
                                       Platform::OrdinalIgnoreCaseEqual>;

  static void AnalysePHPDoc(Syntax::Ast::IDocBlock& docBlock, const IClassLookup& graph, ICommonErrorObserver& observer,
                            bool reportUnknown);

  // The descriptor (6501 to 6503) and the suggested tag for a tag written as
  // `tag` ("@" and the name); null when there is nothing to suggest.
  static const PhpDocErrors::Descriptor* GetTypoSuggestion(std::u16string_view tag, std::u16string& suggestion);
  // Tags as commonly mistyped ("@parm") and what was meant.
  static const TypoTable& KnownTypos();
  // The method of the name (ignoring case) declared in the class or, through
  // the class lookup, in its base classes; its modifiers go to `modifiers`.
  static bool ResolveDataProviderMethod(const Syntax::Ast::TypeDecl& type, std::u16string_view name,
                                        const IClassLookup& graph, Syntax::PhpMemberAttributes& modifiers,
                                        const Syntax::Ast::MethodDecl** declaration);

  // What the type-expression parser reports to for one tag's type: names,
  // conditional subjects and negations. Builds nothing.
  struct TypeNameAnalysisHelper final : DocComments::DefaultTypeNameFactory<int32_t, int32_t> {
    ICommonErrorObserver& Observer;
    const DocComments::CommonTag& Tag;
    Syntax::Ast::IDocBlock& DocBlock;
    const IClassLookup& Graph;
    bool ReportUnknown;
    // Where the type text starts in the file; the parser's spans are relative to it.
    int32_t Offset;

    TypeNameAnalysisHelper(ICommonErrorObserver& observer, const DocComments::CommonTag& tag,
                           Syntax::Ast::IDocBlock& docBlock, const IClassLookup& graph, bool reportUnknown,
                           int32_t offset)
        : Observer(observer), Tag(tag), DocBlock(docBlock), Graph(graph), ReportUnknown(reportUnknown), Offset(offset) {}

    int32_t Type(const int32_t& argument, Text::Span span, std::u16string_view name, const Elements* typeArguments) override;
    int32_t ConditionalReturn(const int32_t& argument, Text::Span span,
                              const DocComments::ConditionOperation<int32_t>& condition, std::optional<bool> evaluation,
                              const int32_t& thenType, const int32_t& elseType) override;
    int32_t Negation(const int32_t& argument, Text::Span span, const int32_t& inner) override;
    // Compares an @extends or @implements name with the class's declaration;
    // true when it names neither the parent nor an interface (reported).
    bool CheckInvalidExtendsImplements(const Syntax::QualifiedName& name, Text::Span span);

    // Parses the text (starting at Offset) through this helper.
    void Parse(std::u16string_view text);
  };
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
