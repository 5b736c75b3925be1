#pragma once
// The doc comment made for a declaration when the user types "/**" on the
// line above it: a summary and the tags the declaration calls for (@param
// with the signature's types, @throws, @return from the flow analysis, @var,
// global), merged with the tags the user configured, as a snippet with
// numbered placeholders or as plain text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/docblock/PHPDocSnippetSetting.h"
#include "syntax/TreeVisitor.h"
#include "text/Span.h"

namespace Quillon::PHP::Nodes::Project {
class IProject;
}
namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class Expression;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Features::DocSnippets {

// The settings of the four families, as the server keeps them.
struct PHPDocSnippetSettings {
  PHPDocSnippetSetting Function;
  PHPDocSnippetSetting Class;
  PHPDocSnippetSetting Property;
  PHPDocSnippetSetting Variable;
  // Class names written in full ("\A\B"), else shortened against the
  // declaration's naming context.
  bool FullyQualified = false;
};

// The text of one doc comment as it is built: lines with "\n", placeholders
// numbered in order of creation, "$$" for a literal dollar.
class SnippetContent {
 public:
  SnippetContent(std::u16string lineBreak, std::u16string indentation)
      : lineBreak_(std::move(lineBreak)), indentation_(std::move(indentation)) {}

  std::u16string Placeholder(std::optional<std::u16string_view> text);
  void AddLine(std::u16string_view line);
  void AddSummary(const std::optional<std::u16string>& generated, const PHPDocSnippetSetting* setting);
  void AddTag(std::u16string_view name, const std::optional<std::u16string>& value);
  // The snippet text with "$0" at its end; empty for no content.
  std::u16string GetVsCodeSnippet(bool singleLine) const;
  // The plain text: placeholders replaced by their texts.
  std::u16string ToString(bool singleLine = false) const;
  int32_t PlaceholderCount() const { return counter_; }

 private:
  std::u16string Indent(const std::u16string& text, bool singleLine) const;

  std::u16string text_;
  std::u16string lineBreak_;
  std::u16string indentation_;
  int32_t counter_ = 0;
};

struct PHPDocSnippetSettingMethods {
  using GeneratedTag = std::pair<std::u16string, std::optional<std::u16string>>;
  // The generated tags in order, each replaced by the first configured tag of
  // its name (letter case ignored), then the configured tags that matched
  // none.
  static void AddTags(SnippetContent& content, const PHPDocSnippetSetting* setting, const std::vector<GeneratedTag>& tags);
};

// Finds the declaration that starts in the target span (one line of the
// text) and collects the returns, throws and yields of the walk.
class DeclarationResolver final : public Syntax::TreeVisitor {
 public:
  explicit DeclarationResolver(Text::Span target) : target_(target) {}

  Syntax::Ast::LangElement* Declaration() const { return declaration_; }
  // The list around a property of a property list or a class constant,
  // whose start is the declaration's position.
  Syntax::Ast::LangElement* DeclarationList() const { return list_; }
  // A `return;` gives a null entry.
  const std::vector<Syntax::Ast::Expression*>& Returns() const { return returns_; }
  const std::vector<Syntax::Ast::Expression*>& Throws() const { return throws_; }
  const std::vector<Syntax::Ast::Expression*>& Yields() const { return yields_; }

  void VisitTypeDecl(Syntax::Ast::TypeDecl& x) override;
  void VisitNamedTypeDecl(Syntax::Ast::NamedTypeDecl& x) override;
  void VisitAnonymousTypeDecl(Syntax::Ast::AnonymousTypeDecl& x) override;
  void VisitFunctionDecl(Syntax::Ast::FunctionDecl& x) override;
  void VisitMethodDecl(Syntax::Ast::MethodDecl& x) override;
  void VisitPropertyDecl(Syntax::Ast::PropertyDecl& x) override;
  void VisitFieldDeclList(Syntax::Ast::FieldDeclList& x) override;
  void VisitConstDeclList(Syntax::Ast::ConstDeclList& x) override;
  void VisitGlobalConstDeclList(Syntax::Ast::GlobalConstDeclList& x) override;
  void VisitEnumCaseDecl(Syntax::Ast::EnumCaseDecl& x) override;
  void VisitGlobalStmt(Syntax::Ast::GlobalStmt& x) override;
  void VisitNamespaceDecl(Syntax::Ast::NamespaceDecl& x) override;
  void VisitExpressionStmt(Syntax::Ast::ExpressionStmt& x) override;
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x) override;
  void VisitJumpStmt(Syntax::Ast::JumpStmt& x) override;
  void VisitThrowEx(Syntax::Ast::ThrowEx& x) override;
  void VisitYieldEx(Syntax::Ast::YieldEx& x) override;
  void VisitYieldFromEx(Syntax::Ast::YieldFromEx& x) override;
  void VisitDeclareStmt(Syntax::Ast::DeclareStmt&) override {}

 private:
  bool StartsIn(Text::Span span) const { return span.IsValid() && target_.Start <= span.Start && span.Start < target_.End(); }
  bool Overlaps(Text::Span span) const {
    return span.IsValid() && span.Start <= target_.End() && span.End() >= target_.Start;
  }
  void Found(Syntax::Ast::LangElement* declaration, Syntax::Ast::LangElement* list = nullptr) {
    declaration_ = declaration;
    list_ = list;
  }

  Text::Span target_;
  Syntax::Ast::LangElement* declaration_ = nullptr;
  Syntax::Ast::LangElement* list_ = nullptr;
  std::vector<Syntax::Ast::Expression*> returns_;
  std::vector<Syntax::Ast::Expression*> throws_;
  std::vector<Syntax::Ast::Expression*> yields_;
};

class PHPDocSnippet {
 public:
  // project: the document's project, used for the flow analysis when it is a
  // project container.
  PHPDocSnippet(Nodes::Project::IProject* project, const DeclarationResolver& resolver)
      : project_(project), resolver_(resolver) {}

  // The element kinds that get a doc comment.
  static bool IsHandledElement(const Syntax::Ast::LangElement* element);

  Syntax::Ast::LangElement* Declaration() const { return resolver_.Declaration(); }
  // Where the declaration starts (its list's start for a property of a list
  // and a class constant): the indentation of that line is the comment's.
  int32_t DeclarationStart() const;

  // The doc comment's text for the declaration, indented; none when the
  // family's setting is disabled or there is no declaration.
  std::optional<std::u16string> BuildText(const PHPDocSnippetSettings& settings, std::u16string_view indentation,
                                          bool snippet) const;

 private:
  void BuildPHPDoc(SnippetContent& content, const PHPDocSnippetSetting& setting, bool fullyQualified) const;

  Nodes::Project::IProject* project_;
  const DeclarationResolver& resolver_;
};

// The text that completion inserts for a tag name inside a doc comment.
class PHPDocTagsHelper {
 public:
  PHPDocTagsHelper() = delete;
  // The table's own tags (author with the user's name, copyright with the
  // year, source); any other name is asked of the tag catalogue.
  static bool TryGetTagSnippet(std::u16string_view name, std::u16string& snippet);
};

}  // namespace Quillon::PHP::Features::DocSnippets
