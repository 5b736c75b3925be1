/*
 * Writes the doc comment for a PHP declaration, either as an editor snippet with numbered tab
 * stops or as plain text. DeclarationResolver walks the syntax tree to the declaration and gathers
 * return, throw and yield expressions on the way; BuildText then chooses the settings and layout
 * by the kind of declaration and leaves functions and methods to BuildPHPDoc. Both write lines
 * into a SnippetContent, in which a literal dollar is kept escaped until one of its two renderers
 * resolves it. A separate helper at the end supplies snippets for single tags.
 */
#include "features/docblock/PHPDocSnippet.h"

#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <unordered_set>

#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "features/editor/PHPDocUtils.h"
#include "features/editor/SpanUtils.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/NodeSupport.h"
#include "model/contracts/Projects.h"
#include "model/project/ProjectContainer.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/DocTagsCatalog.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/SemanticUtils.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Features::DocSnippets {

namespace Ast = Syntax::Ast;
using Platform::OrdinalIgnoreCase;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsWhite(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string_view TrimEnd(std::u16string_view text) {
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

// Continues behind the inserted text, so a replacement that contains `from` is not replaced again.
// `from` must not be empty, or the search would match forever.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::u16string::npos; pos += to.size()) text.replace(pos, from.size(), to);
}

// Every "${digits:text}" replaced by its text (the text ends at the first "}").
std::u16string StripPlaceholders(const std::u16string& text) {
  std::u16string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == u'$' && i + 1 < text.size() && text[i + 1] == u'{') {
      size_t j = i + 2;
      while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') ++j;
      // At least one digit and a colon are required, so `${name}` is copied unchanged. `${1:int}
      // $x` becomes `int $x`, and `${2:}` vanishes.
      if (j > i + 2 && j < text.size() && text[j] == u':') {
        const size_t close = text.find(u'}', j + 1);
        if (close != std::u16string::npos) {
          result.append(text, j + 1, close - j - 1);
          i = close + 1;
          continue;
        }
      }
    }
    result.push_back(text[i++]);
  }
  return result;
}

// Gives the name without outer separators: `\App\Model\` becomes `App\Model`.
std::u16string NameText(const Syntax::QualifiedName& name) {
  std::u16string text = name.ToString();
  if (!text.empty() && text[0] == u'\\') text.erase(0, 1);
  // A namespace's name is all parts and no simple name.
  while (!text.empty() && text.back() == u'\\') text.pop_back();
  return text;
}

const Syntax::NamingContext* NamingOf(const Ast::LangElement* element) {
  return DocComments::DocCommentExtensions::GetNamingContext(element);
}

// Turns a missing expression, an unknown type and an empty type name into the same nullopt, so
// callers have a single case to test for.
std::optional<std::u16string> ExpressionType(const Ast::Expression* expression) {
  if (!expression) return std::nullopt;
  auto name = Nodes::Ast::AstHelpers::GetExpressionTypeName(expression);
  if (!name || name->empty()) return std::nullopt;
  return std::u16string(*name);
}

}  // namespace

// ---- SnippetContent ----

std::u16string SnippetContent::Placeholder(std::optional<std::u16string_view> text) {
  // Numbers start at 1 because `$0` marks the final cursor position in snippet syntax. They follow
  // the order of calls, so callers have to ask for placeholders in the order the user should tab
  // through them. A missing text gives an empty stop such as `${3:}`.
  ++counter_;
  std::u16string result = u"${";
  for (char c : std::to_string(counter_)) result.push_back(static_cast<char16_t>(c));
  result += u":";
  if (text) result += *text;
  result += u"}";
  return result;
}

void SnippetContent::AddLine(std::u16string_view line) {
  text_ += line;
  text_ += u"\n";
}

// A configured summary wins over the generated one and is written as it stands, without a
// placeholder. Configured but empty means no summary line at all, which differs from not being
// configured.
void SnippetContent::AddSummary(const std::optional<std::u16string>& generated, const PHPDocSnippetSetting* setting) {
  if (setting && setting->Summary) {
    if (setting->Summary->empty()) return;
    AddLine(u" * " + *setting->Summary);
    return;
  }
  if (!generated) return;
  AddLine(u" * " + Placeholder(*generated));
}

// No value means no line, while an empty value gives the bare tag: ` * @name` without a trailing
// space.
void SnippetContent::AddTag(std::u16string_view name, const std::optional<std::u16string>& value) {
  if (!value || name.empty()) return;
  std::u16string line = u" * @";
  line += name;
  if (!value->empty()) line += u" ";
  line += *value;
  AddLine(line);
}

// Splits the collected text into lines and joins them again for the chosen layout. The text ends
// with a line feed, so the last piece is empty; the trim at the end removes what it leaves behind.
std::u16string SnippetContent::Indent(const std::u16string& text, bool singleLine) const {
  std::vector<std::u16string_view> lines;
  std::u16string_view rest(text);
  for (;;) {
    size_t end = 0;
    while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r') ++end;
    lines.push_back(rest.substr(0, end));
    if (end >= rest.size()) break;
    // A carriage return followed by a line feed counts as one break, not as two with an empty line
    // between.
    end += rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n' ? 2 : 1;
    rest.remove_prefix(end);
  }
  std::u16string result;
  if (singleLine) {
    result = indentation_;
    for (auto line : lines) {
      // The closing line loses just its blank. Stripped like the others it would lose its asterisk
      // too and leave a lone slash, so the comment would never end.
      if (line == u" */") {
        line.remove_prefix(1);
      } else {
        while (!line.empty() && (IsBlank(line.front()) || line.front() == u'*')) line.remove_prefix(1);
        line = TrimEnd(line);
      }
      result += line;
      result += u" ";
    }
  } else {
    // The first line is indented as well, so the result is meant to be inserted at the start of a
    // line.
    for (auto line : lines) {
      result += indentation_;
      result += TrimEnd(line);
      result += lineBreak_;
    }
  }
  // Removes the final line break or blank, leaving it to the caller what follows the comment.
  result.resize(TrimEnd(result).size());
  return result;
}

std::u16string SnippetContent::GetVsCodeSnippet(bool singleLine) const {
  // Without any line there is no snippet, not even the final cursor stop.
  if (text_.empty()) return {};
  std::u16string text = text_;
  // Both spellings of a literal dollar end up as `\$`: `$$x` is changed here and `\$x` already has
  // the form snippet syntax needs. Unescaped, `$x` would be read as a snippet variable.
  ReplaceAll(text, u"$$", u"\\$");
  return Indent(text, singleLine) + u"$0";
}

std::u16string SnippetContent::ToString(bool singleLine) const {
  std::u16string text = text_;
  // Escapes are resolved first, placeholders after: `${2:int} \$x` becomes `${2:int} $x` and then
  // `int $x`.
  ReplaceAll(text, u"$$", u"$");
  ReplaceAll(text, u"\\$", u"$");
  if (counter_ > 0) text = StripPlaceholders(text);
  return Indent(text, singleLine);
}

// ---- configured tags ----

void PHPDocSnippetSettingMethods::AddTags(SnippetContent& content, const PHPDocSnippetSetting* setting,
                                          const std::vector<GeneratedTag>& tags) {
  // Merges generated and configured tags, comparing names without case. Generated tags set the
  // order, a configured tag of the same name supplies the text in their place, and configured tags
  // nobody generated follow in the order of the settings.
  std::vector<std::u16string> names;
  auto known = [&names](std::u16string_view name) {
    for (const auto& n : names)
      if (OrdinalIgnoreCase::Equals(n, name)) return true;
    return false;
  };
  for (const auto& [name, value] : tags) {
    if (!known(name)) names.push_back(name);
    const PHPDocSnippetSetting::Tag* configured = nullptr;
    if (setting)
      for (const auto& tag : setting->Tags)
        if (OrdinalIgnoreCase::Equals(tag.Name, name)) {
          configured = &tag;
          break;
        }
    // A generated value that is replaced here has already used up its placeholder number. The gap
    // does no harm, since an editor visits the stops in rising order.
    if (configured)
      content.AddTag(configured->Name, configured->Value);
    else
      content.AddTag(name, value);
  }
  // Without settings, the generated tags are the whole result.
  if (!setting) return;
  for (const auto& tag : setting->Tags)
    if (!known(tag.Name)) content.AddTag(tag.Name, tag.Value);
}

// ---- DeclarationResolver ----

void DeclarationResolver::VisitTypeDecl(Ast::TypeDecl& x) {
  if (!Overlaps(x.Span())) return;
  // Once the type itself is the target its members are not visited, so a member cannot take its
  // place. A type that merely overlaps is searched for a member instead.
  if (StartsIn(x.Span())) {
    Found(&x);
    return;
  }
  VisitList(x.Members());
}

void DeclarationResolver::VisitNamedTypeDecl(Ast::NamedTypeDecl& x) { VisitTypeDecl(x); }
void DeclarationResolver::VisitAnonymousTypeDecl(Ast::AnonymousTypeDecl& x) { VisitTypeDecl(x); }

void DeclarationResolver::VisitFunctionDecl(Ast::FunctionDecl& x) {
  if (!Overlaps(x.Span())) return;
  if (StartsIn(x.Span())) {
    Found(&x);
    // Discards what was collected from enclosing code before this declaration; the visit of the
    // body below then collects the function's own expressions.
    returns_.clear();
    throws_.clear();
    yields_.clear();
  }
  VisitElement(x.Body());
}

void DeclarationResolver::VisitMethodDecl(Ast::MethodDecl& x) {
  if (!Overlaps(x.Span())) return;
  if (StartsIn(x.Span())) {
    Found(&x);
    // As for functions: the lists start afresh before the method's body is visited.
    returns_.clear();
    throws_.clear();
    yields_.clear();
  }
  VisitElement(x.Body());
}

void DeclarationResolver::VisitPropertyDecl(Ast::PropertyDecl& x) {
  if (StartsIn(x.Span())) {
    Found(&x);
    return;
  }
  TreeVisitor::VisitPropertyDecl(x);
}

void DeclarationResolver::VisitFieldDeclList(Ast::FieldDeclList& x) {
  const auto& fields = x.Fields();
  // For `public $a, $b;` the last field, `$b`, stands for the whole list. The list is handed along
  // because DeclarationStart has to return the position before `public`, not that of the field,
  // and because BuildText reads the type from it.
  if (Overlaps(x.Span()) && StartsIn(x.Span()) && fields.size() > 0) Found(fields[fields.size() - 1], &x);
  TreeVisitor::VisitFieldDeclList(x);
}

void DeclarationResolver::VisitConstDeclList(Ast::ConstDeclList& x) {
  const auto& constants = x.Constants();
  // Same rule as for fields: the last constant gives name and value, the list gives the position.
  if (Overlaps(x.Span()) && StartsIn(x.Span()) && constants.size() > 0) Found(constants[constants.size() - 1], &x);
  TreeVisitor::VisitConstDeclList(x);
}

void DeclarationResolver::VisitGlobalConstDeclList(Ast::GlobalConstDeclList& x) {
  const auto& constants = x.Constants();
  if (Overlaps(x.Span()) && StartsIn(x.Span()) && constants.size() > 0) Found(constants[constants.size() - 1], &x);
  TreeVisitor::VisitGlobalConstDeclList(x);
}

void DeclarationResolver::VisitEnumCaseDecl(Ast::EnumCaseDecl& x) {
  if (StartsIn(x.Span())) Found(&x);
  TreeVisitor::VisitEnumCaseDecl(x);
}

void DeclarationResolver::VisitGlobalStmt(Ast::GlobalStmt& x) {
  if (StartsIn(x.Span())) Found(&x);
  TreeVisitor::VisitGlobalStmt(x);
}

void DeclarationResolver::VisitNamespaceDecl(Ast::NamespaceDecl& x) {
  // A namespace that is itself the target ends the search here; otherwise the search goes on in
  // its body.
  if (StartsIn(x.Span())) {
    Found(&x);
    return;
  }
  VisitElement(x.Body());
}

void DeclarationResolver::VisitExpressionStmt(Ast::ExpressionStmt& x) {
  if (StartsIn(x.Span())) {
    if (auto* assign = FastCast<Ast::AssignEx>(x.Expression())) {
      auto* target = FastCast<Ast::DirectVarUse>(assign->Target());
      // Accepts `$count = 1;` as the declaration of a variable but not `$a->b = 1;`, whose target
      // belongs to another expression.
      if (target && !target->IsMemberOf()) Found(target);
    }
  }
  TreeVisitor::VisitExpressionStmt(x);
}

void DeclarationResolver::VisitDirectFcnCall(Ast::DirectFcnCall& x) {
  // The arguments are not looked into: a closure passed to a call is not
  // part of the routine's own flow.
  if (LanguageServer::SpanUtils::IsDefineCall(&x) && Overlaps(x.Span()) && StartsIn(x.Span())) Found(&x);
}

void DeclarationResolver::VisitJumpStmt(Ast::JumpStmt& x) {
  // A bare `return;` is stored as null. BuildPHPDoc needs that entry: it separates a routine that
  // returns without a value from one with no return statement at all.
  if (x.Type() == Ast::JumpStmt::Types::Return) returns_.push_back(x.Expression());
}

void DeclarationResolver::VisitThrowEx(Ast::ThrowEx& x) {
  // Keeps the whole throw expression, from which BuildPHPDoc later takes the class, and goes on
  // into the operand, which may hold further expressions of interest.
  throws_.push_back(&x);
  VisitElement(x.GetExpression());
}

// Only whether the list is empty matters later, so what is yielded is not looked into.
void DeclarationResolver::VisitYieldEx(Ast::YieldEx& x) { yields_.push_back(&x); }
void DeclarationResolver::VisitYieldFromEx(Ast::YieldFromEx& x) { yields_.push_back(&x); }

// ---- PHPDocSnippet ----

bool PHPDocSnippet::IsHandledElement(const Ast::LangElement* element) {
  if (!element) return false;
  auto* e = const_cast<Ast::LangElement*>(element);
  return FastCast<Ast::FunctionDecl>(e) || FastCast<Ast::MethodDecl>(e) || FastCast<Ast::TypeDecl>(e) ||
         FastCast<Ast::ClassConstantDecl>(e) || FastCast<Ast::GlobalConstantDecl>(e) || FastCast<Ast::FieldDecl>(e) ||
         FastCast<Ast::FieldDeclList>(e) || FastCast<Ast::PropertyDecl>(e) || FastCast<Ast::NamespaceDecl>(e) ||
         FastCast<Ast::DirectVarUse>(e) || FastCast<Ast::GlobalStmt>(e) || LanguageServer::SpanUtils::IsDefineCall(e);
}

int32_t PHPDocSnippet::DeclarationStart() const {
  // Prefers the list over the single entry, so the comment goes above the whole statement. Returns
  // 0 when nothing was found, which is also a valid offset; a caller that must tell the two apart
  // has to check the declaration first.
  auto* element = resolver_.DeclarationList() ? resolver_.DeclarationList() : resolver_.Declaration();
  return element ? element->Span().Start : 0;
}

// Writes the comment of a function or method: summary first, then param, throws and return tags.
// The declaration must have been found already, as it is used without a check. `naming` points
// into `routine`, so the routine has to live until the last type name is written.
void PHPDocSnippet::BuildPHPDoc(SnippetContent& content, const PHPDocSnippetSetting& setting, bool fullyQualified) const {
  auto* element = resolver_.Declaration();
  auto routine = ControlFlow::RoutineFactory::CreateRoutine(element);
  const Syntax::NamingContext* naming = &routine->NamingCtx();
  content.AddLine(u"/**");
  auto* method = FastCast<Ast::MethodDecl>(element);
  std::u16string name;
  if (method)
    name = method->Name().Name.ToString();
  else
    name = NameText(routine->Name().QualifiedName);
  content.AddSummary(u"Summary of " + name, &setting);

  std::vector<PHPDocSnippetSettingMethods::GeneratedTag> tags;
  for (const Ast::FormalParam* param : routine->Signature().FormalParams) {
    // Whether the default value is null is passed along with the type hint, so that the documented
    // type can take a parameter like `int $x = null` into account.
    auto type = Editor::PHPDocUtils::ToPHPDocTypeName(
        param->TypeHint(), Syntax::SemanticEqualityExtensions::IsNullConstant(param->InitValue()), naming, fullyQualified);
    if (type && type->empty()) type.reset();
    // `int ...$ids` is documented as `int[]` and an untyped variadic as `array`. An untyped
    // ordinary parameter becomes `mixed`.
    if (param->IsVariadicParam())
      type = type ? *type + u"[]" : std::u16string(u"array");
    else if (!type)
      type = u"mixed";
    // The dollar of the variable is written in escaped form: after the summary took stop 1, `int
    // $x` gives `${2:int} \$x`.
    tags.emplace_back(u"param", content.Placeholder(*type) + u" \\$" + param->VarName().ToString());
  }

  std::vector<Syntax::QualifiedName> thrown;
  for (auto* expression : resolver_.Throws()) {
    auto* throwEx = FastCast<Ast::ThrowEx>(expression);
    // Only `throw new X` names its class in the source. For something like `throw $e` there is no
    // name to write, so it gets no tag.
    auto* created = throwEx ? FastCast<Ast::NewEx>(throwEx->GetExpression()) : nullptr;
    if (!created) continue;
    const Syntax::QualifiedName* className = nullptr;
    if (auto* plain = FastCast<Ast::ClassTypeRef>(created->ClassNameRef()))
      className = &plain->ClassName();
    else if (auto* translated = FastCast<Ast::TranslatedTypeRef>(created->ClassNameRef()))
      className = &translated->ClassName();
    if (!className) continue;
    // Each class is documented once, at the place of its first throw, however often it is thrown.
    bool seen = false;
    for (const auto& other : thrown)
      if (LanguageServer::SpanUtils::Equals(other, *className, true)) seen = true;
    if (seen) continue;
    thrown.push_back(*className);
    // The fully qualified form puts back the leading backslash that NameText removed, as in
    // `\App\Failure`; the other form is shortened with the imports in effect.
    std::u16string text = fullyQualified ? u"\\" + NameText(*className)
                                         : ControlFlow::NameUtils::ToShortString(*className, Syntax::AliasKind::Type, naming);
    tags.emplace_back(u"throws", text);
  }

  // Begins with the declared return type. The branches below keep it, replace it or fill it in,
  // and if it is still missing at the end no return tag is generated.
  std::optional<std::u16string> returnType =
      Editor::PHPDocUtils::ToPHPDocTypeName(routine->ReturnType(), false, naming, fullyQualified);
  if (returnType && returnType->empty()) returnType.reset();
  const auto& returns = resolver_.Returns();
  const bool yields = !resolver_.Yields().empty();
  bool returnsValue = false;
  // Null entries are bare returns and do not count as returning a value.
  for (auto* value : returns)
    if (value) returnsValue = true;
  const bool constructor = method && (OrdinalIgnoreCase::Equals(name, u"__construct") || OrdinalIgnoreCase::Equals(name, u"__destruct"));
  if (constructor && returns.empty()) {
    // The declared text alone: a constructor documents no result.
  } else if (!routine->Body()) {
    // An abstract or interface method has no flow to infer from: what it
    // declares stands.
  } else {
    std::shared_ptr<const ControlFlow::Analysis::LocalsTable> analysis;
    auto* container = dynamic_cast<Nodes::Project::IProjectContainer*>(project_);
    // Without a project container the analysis stays null, and every use of it below allows for
    // that.
    if (container) {
      bool final = false;
      analysis = Nodes::Ast::Support::SettledResult(*container, *routine, 0, final);
    }
    uint8_t marks = 0;
    const bool neverReturns =
        analysis && element && ControlFlow::NoReturnsFlagsProperty::TryGet(*element, marks) && (marks & (4 | 8 | 16)) != 0;
    // Generators are left out: calling one hands back an object even if its body never completes.
    if (neverReturns && !yields) {
      returnType = u"never";
    } else if (returnsValue || yields) {
      // An empty mask (a generator's result is made only on request, a
      // return inside a closure is not the routine's own) tells nothing:
      // the routine is then written as without an analysis.
      const auto mask = analysis ? analysis->ResultType() : ControlFlow::TypeRefMask::VoidType();
      if (analysis && !mask.IsVoid()) {
        // A method tagged as returning static gets `static` rather than the class name found by
        // the analysis, provided the result is a single type and it is no generator.
        if (method && Syntax::ReturnsStaticTag::IsSet(*method) && mask.IsSingleType() && !yields) {
          // Here and in the next branch the inferred type replaces a declared one. If the analysis
          // only knows that anything is possible, the declared type stays.
          returnType = u"static";
        } else if (!mask.IsAnyType()) {
          auto text = analysis->TypeCtx().ToString(mask, false, false, false, 0, naming);
          if (!text.empty()) returnType = std::move(text);
        }
      } else if (yields) {
        // Without a usable analysis a declared type is kept; only when it is absent does a
        // generator become `Generator`.
        if (!returnType)
          returnType = ControlFlow::NameUtils::ToShortString(Syntax::QualifiedName::Parse(u"Generator", true),
                                                             Syntax::AliasKind::Type, naming);
      } else if (!returnType) {
        // For `function f() { return 1; }` without analysis this gives `mixed`; with `: int`
        // declared, `int` would have stayed.
        returnType = u"mixed";
      }
    } else {
      // Reached when there is a body but no returned value and no yield.
      returnType = u"void";
    }
  }
  if (returnType) tags.emplace_back(u"return", content.Placeholder(*returnType));
  PHPDocSnippetSettingMethods::AddTags(content, &setting, tags);
  content.AddLine(u" */");
}

// Gives nullopt in three cases: no declaration was found, its kind has no layout here, or its
// settings are switched off. `snippet` chooses between the form with tab stops and plain text.
std::optional<std::u16string> PHPDocSnippet::BuildText(const PHPDocSnippetSettings& settings, std::u16string_view indentation,
                                                       bool snippet) const {
  auto* element = resolver_.Declaration();
  if (!element) return std::nullopt;
  SnippetContent content(u"\n", std::u16string(indentation));
  const PHPDocSnippetSetting* setting = nullptr;
  using Tags = std::vector<PHPDocSnippetSettingMethods::GeneratedTag>;
  // Reads `setting` by reference, so a branch has to assign it before calling this. A null setting
  // is allowed and means that nothing is configured.
  auto frame = [&](const std::optional<std::u16string>& summary, const Tags& tags, bool configuredTags) {
    content.AddLine(u"/**");
    content.AddSummary(summary, setting);
    if (configuredTags)
      PHPDocSnippetSettingMethods::AddTags(content, setting, tags);
    else
      for (const auto& [name, value] : tags) content.AddTag(name, value);
    content.AddLine(u" */");
  };
  if (FastCast<Ast::FunctionDecl>(element) || FastCast<Ast::MethodDecl>(element)) {
    setting = &settings.Function;
    BuildPHPDoc(content, *setting, settings.FullyQualified);
  } else if (auto* type = FastCast<Ast::TypeDecl>(element)) {
    setting = &settings.Class;
    std::optional<std::u16string> summary;
    // On a single line the generated summary is left out, so that the tags alone fill it; a
    // summary from the settings is still written.
    if (!setting->SingleLine) summary = u"Summary of " + type->Name().Name.ToString();
    frame(summary, {}, true);
  } else if (auto* constant = FastCast<Ast::ConstantDecl>(element)) {
    setting = &settings.Property;
    content.AddLine(u"/**");
    // The summary is added before the type's placeholder is requested, so it gets stop 1 and the
    // type stop 2. Swapping the two would make the cursor jump backwards.
    content.AddSummary(u"Summary of " + std::u16string(constant->Name()), setting);
    Tags tags;
    // A constant takes its type from its value; if none can be told, no var tag is generated.
    if (auto type = ExpressionType(constant->Initializer())) tags.emplace_back(u"var", content.Placeholder(*type));
    PHPDocSnippetSettingMethods::AddTags(content, setting, tags);
    content.AddLine(u" */");
  } else if (LanguageServer::SpanUtils::IsDefineCall(element)) {
    setting = &settings.Variable;
    frame(u"Summary", {}, false);
  } else if (auto* field = FastCast<Ast::FieldDecl>(element)) {
    setting = &settings.Property;
    auto* list = FastCast<Ast::FieldDeclList>(resolver_.DeclarationList());
    content.AddLine(u"/**");
    content.AddSummary(setting->SingleLine ? std::nullopt
                                           : std::optional<std::u16string>(u"Summary of " + field->Name().ToString()),
                       setting);
    std::optional<std::u16string> type;
    // The type is declared on the list, not on the single field. Without one the initial value
    // decides, and failing that the tag gets an empty stop to fill in.
    if (list) type = Editor::PHPDocUtils::ToPHPDocTypeName(list->Type(), false, NamingOf(list), false);
    if (type && type->empty()) type.reset();
    if (!type) type = ExpressionType(field->Initializer());
    PHPDocSnippetSettingMethods::AddTags(content, setting, {{u"var", content.Placeholder(type)}});
    content.AddLine(u" */");
  } else if (auto* property = FastCast<Ast::PropertyDecl>(element)) {
    setting = &settings.Property;
    content.AddLine(u"/**");
    content.AddSummary(setting->SingleLine ? std::nullopt
                                           : std::optional<std::u16string>(u"Summary of " + property->Name().ToString()),
                       setting);
    auto type = Editor::PHPDocUtils::ToPHPDocTypeName(property->Type(), false, NamingOf(property), false);
    if (type && type->empty()) type.reset();
    if (!type) type = ExpressionType(property->Initializer());
    // Unlike a field, a property with neither a declared nor a deducible type is written as
    // `mixed`.
    if (!type) type = u"mixed";
    PHPDocSnippetSettingMethods::AddTags(content, setting, {{u"var", content.Placeholder(type)}});
    content.AddLine(u" */");
  } else if (auto* enumCase = FastCast<Ast::EnumCaseDecl>(element)) {
    setting = &settings.Property;
    std::optional<std::u16string> summary;
    if (!setting->SingleLine) summary = u"Summary of " + enumCase->Name().ToString();
    frame(summary, {}, false);
  } else if (auto* ns = FastCast<Ast::NamespaceDecl>(element)) {
    // `setting` stays null for a namespace, so its comment cannot be configured or switched off
    // and always takes several lines.
    frame(u"Summary of namespace " + NameText(ns->QualifiedName().QualifiedName), {}, false);
  } else if (FastCast<Ast::DirectVarUse>(element)) {
    setting = &settings.Variable;
    content.AddLine(u"/**");
    content.AddSummary(std::nullopt, setting);
    PHPDocSnippetSettingMethods::AddTags(content, setting, {{u"var", content.Placeholder(u"mixed")}});
    content.AddLine(u" */");
  } else if (auto* global = FastCast<Ast::GlobalStmt>(element)) {
    setting = &settings.Variable;
    content.AddLine(u"/**");
    content.AddSummary(std::nullopt, setting);
    Tags tags;
    for (auto* variable : global->VarList())
      if (auto* direct = FastCast<Ast::DirectVarUse>(variable))
        tags.emplace_back(u"global", content.Placeholder(u"mixed") + u" $$" + direct->VarName().ToString());
    PHPDocSnippetSettingMethods::AddTags(content, setting, tags);
    content.AddLine(u" */");
  } else {
    return std::nullopt;
  }
  // Tested after the text is built, because only the branches above know which settings apply; the
  // text is then simply dropped.
  if (setting && !setting->Enable) return std::nullopt;
  const bool singleLine = setting ? setting->SingleLine : false;
  return snippet ? content.GetVsCodeSnippet(singleLine) : content.ToString(singleLine);
}

// ---- tag snippets ----

namespace {

std::u16string UserName() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system sets no limit, in which case a fixed size is used.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A missing entry is reported by a null `found` with return value 0, so both are tested. The
  // result is an empty name, which still leaves a usable empty stop in the snippets.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
  std::u16string name;
  // Copies the name out, since pw_name points into the local buffer. The cast keeps bytes above
  // 127 from being sign-extended.
  for (const char* c = found->pw_name; *c; ++c) name.push_back(static_cast<unsigned char>(*c));
  return name;
}

std::u16string YearUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  std::u16string year;
  // tm_year counts from 1900, so a value of 100 gives 2000.
  for (char c : std::to_string(parts.tm_year + 1900)) year.push_back(static_cast<char16_t>(c));
  return year;
}

}  // namespace

// Looks up the snippet for one tag name. The three names that need the user, the year or a layout
// of their own are compared exactly, case included, and come before the catalog. On false,
// `snippet` is left untouched.
bool PHPDocTagsHelper::TryGetTagSnippet(std::u16string_view name, std::u16string& snippet) {
  struct Table {
    std::u16string author, copyright, source;
  };
  // Built once: the user and the year stay as they were at the first use.
  static const Table table = [] {
    const std::u16string user = UserName();
    const std::u16string year = YearUtc();
    return Table{u"@author ${1:" + user + u"} <${2:email}>", u"@copyright ${1:" + year + u"} ${2:" + user + u"}",
                 u"@source ${1:location} ${2:description}"};
  }();
  if (name == u"author") {
    snippet = table.author;
    return true;
  }
  if (name == u"copyright") {
    snippet = table.copyright;
    return true;
  }
  if (name == u"source") {
    snippet = table.source;
    return true;
  }
  std::u16string_view found;
  if (!DocComments::DocTagsCatalog::Instance().TryGetTagSnippet(name, found)) return false;
  snippet = std::u16string(found);
  return true;
}

}  // namespace Quillon::PHP::Features::DocSnippets
