#include "features/completion/parser/CodeSenseTokensFacts.h"

#include <algorithm>

#include "analysis/flow/Routines.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::PHP::CodeSense {

using Syntax::Tokens;
using Syntax::TokenCategory;

namespace {
bool IsTrivia(TokenCategory category) {
  return category == TokenCategory::WhiteSpace || category == TokenCategory::Comment ||
         category == TokenCategory::LineComment;
}
bool Is(Tokens token, char16_t c) { return token == static_cast<Tokens>(c); }
}  // namespace

bool CodeSenseTokensFacts::IsIdentifier(Tokens token) {
  switch (token) {
    case Tokens::T_STRING:
    case Tokens::T_REQUIRE_ONCE:
    case Tokens::T_REQUIRE:
    case Tokens::T_EVAL:
    case Tokens::T_INCLUDE_ONCE:
    case Tokens::T_INCLUDE:
    case Tokens::T_PRINT:
    case Tokens::T_NEW:
    case Tokens::T_CLONE:
    case Tokens::T_ECHO:
    case Tokens::T_EXIT:
    case Tokens::T_STATIC:
    case Tokens::T_ISSET:
    case Tokens::T_EMPTY:
    case Tokens::T_UNSET:
    case Tokens::T_LIST:
    case Tokens::T_ARRAY:
    case Tokens::T_LINE:
    case Tokens::T_FILE:
    case Tokens::T_CALLABLE:
    case Tokens::T_CLASS_C:
    case Tokens::T_TRAIT_C:
    case Tokens::T_DIR:
    case Tokens::T_FUNC_C:
    case Tokens::T_METHOD_C:
    case Tokens::T_PROPERTY_C:
    case Tokens::T_NAMESPACE:
    case Tokens::T_NS_C:
      return true;
    default:
      return false;
  }
}

bool CodeSenseTokensFacts::IsAfterFirstOpeningTag(Reader& tokens, int32_t position) {
  if (position >= 128 || position <= 0) return false;
  tokens.Tokenize(position, Parser::TokensBuffer::Any);
  int32_t index = tokens.FindTokenIndex(position - 1);
  if (tokens[index].Token == Tokens::T_STRING) --index;
  for (; index >= 0; --index) {
    auto token = tokens[index];
    if (token.Token == Tokens::T_OPEN_TAG) return index < 8;
    if (!IsTrivia(token.Category)) return false;
  }
  return false;
}

int32_t CodeSenseTokensFacts::ResolveArgumentPlace(Reader& tokens, int32_t from, int32_t to) {
  int32_t parens = 0, brackets = 0, result = 0;
  for (int32_t i = from; i < to; ++i) {
    auto token = tokens[i];
    if (token.Token == Tokens::END) break;
    Tokens t = token.Token;
    if (Is(t, u'(')) {
      ++parens;
      result = -1;
    } else if (Is(t, u')')) {
      --parens;
      result = -1;
    } else if (Is(t, u'[')) {
      ++brackets;
      result = parens == 0 ? 1 : -1;
    } else if (Is(t, u']')) {
      --brackets;
      result = -1;
    } else if (Is(t, u',')) {
      result = brackets == 1 && parens == 0 ? 1 : -1;
    } else if (t == Tokens::T_DOUBLE_ARROW) {
      result = brackets == 1 && parens == 0 ? 2 : -1;
    } else if (Is(t, u':') || t == Tokens::T_DNUMBER || t == Tokens::T_LNUMBER || t == Tokens::T_STRING ||
               t == Tokens::T_CONSTANT_ENCAPSED_STRING || t == Tokens::T_NUM_STRING || IsTrivia(token.Category)) {
    } else {
      result = -1;
    }
  }
  return brackets >= 2 ? -1 : result;
}

std::optional<std::pair<std::u16string, Text::Span>> CodeSenseTokensFacts::GuessExpression(Reader& tokens,
                                                                                        int32_t index) {
  int32_t limit = index + 16;
  int32_t i = index;
  while (i < limit && tokens[i].Token != Tokens::END && IsTrivia(tokens[i].Category)) ++i;
  auto literal = tokens[i];
  if (i >= limit || literal.Token != Tokens::T_CONSTANT_ENCAPSED_STRING) return std::nullopt;
  ++i;
  while (i < limit && tokens[i].Token != Tokens::END && IsTrivia(tokens[i].Category)) ++i;
  if (i >= limit || !(Is(tokens[i].Token, u',') || Is(tokens[i].Token, u')'))) return std::nullopt;
  std::u16string_view text = tokens.TextOf(literal.Span);
  if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') return std::nullopt;
  return std::make_pair(std::u16string(text.substr(1, text.size() - 2)), literal.Span);
}

bool CodeSenseTokensFacts::FindArgumentPlace(Reader& tokens, int32_t index, ArgumentPlace& place) {
  place = ArgumentPlace();
  int32_t depth = 1, brackets = 0;
  int32_t limit = std::max(0, index - 256);
  for (int32_t i = index; i >= limit; --i) {
    auto token = tokens[i];
    Tokens t = token.Token;
    if (t == Tokens::END && !token.Span.IsValid()) return false;
    if (Is(t, u'(') || t == Tokens::T_DOLLAR_OPEN_CURLY_BRACES || t == Tokens::T_CURLY_OPEN) {
      if (depth == 1) {
        place.OpeningIndex = i;
        if (place.ArgumentIndex == 0) place.Place = ResolveArgumentPlace(tokens, i + 1, index);
        place.GuessedArgument = GuessExpression(tokens, i + 1);
        return true;
      }
      --depth;
    } else if (Is(t, u')') || Is(t, u'}')) {
      ++depth;
    } else if (Is(t, u',')) {
      if (depth == 1 && brackets <= 0) {
        if (place.ArgumentIndex == 0) place.Place = ResolveArgumentPlace(tokens, i + 1, index);
        ++place.ArgumentIndex;
      }
    } else if (Is(t, u';') || t == Tokens::T_INLINE_HTML) {
      if (depth == 1) return false;
    } else if (Is(t, u'[')) {
      if (brackets == 0) place.ArgumentIndex = 0;
      --brackets;
    } else if (Is(t, u']')) {
      ++brackets;
    } else if (Is(t, u'{')) {
      if (depth == 1) return false;
      --depth;
    }
  }
  return false;
}

int32_t CodeSenseTokensFacts::FindIdentifier(Reader& tokens, int32_t index) {
  for (int32_t i = index - 1; i >= 0; --i) {
    auto token = tokens[i];
    if (token.Category == TokenCategory::Comment || token.Category == TokenCategory::WhiteSpace) continue;
    return IsIdentifier(token.Token) || token.Token == Tokens::T_VARIABLE ? i : -1;
  }
  return -1;
}

int32_t CodeSenseTokensFacts::FindSignatureStart(Reader& tokens, int32_t index, ArgumentPlace& place) {
  // Each round moves to an enclosing bracket, so the rounds are bounded by the index.
  for (int32_t from = index; from >= 0;) {
    if (!FindArgumentPlace(tokens, from, place)) return -1;
    int32_t name = FindIdentifier(tokens, place.OpeningIndex);
    if (name >= 0 || place.ArgumentIndex != 0) return name;
    place.Place = -1;
    from = place.OpeningIndex - 1;
  }
  return -1;
}

bool CodeSenseTokensFacts::MaybeNamedArgument(Reader& tokens, int32_t position, bool colonRequired,
                                              NamedArgument& result) {
  result = NamedArgument();
  tokens.Tokenize(position, Parser::TokensBuffer::Any);
  int32_t index = tokens.FindTokenIndex(position);
  int32_t i = index;
  for (; i > 0; --i) {
    auto token = tokens[i];
    if (token.Token == Tokens::T_STRING || IsTrivia(token.Category)) continue;
    break;
  }
  if (i <= 0) return false;
  Tokens before = tokens[i].Token;
  if (!(Is(before, u',') || Is(before, u'('))) return false;
  auto at = tokens[index];
  if (at.Token == Tokens::T_STRING) {
    result.TypedName = std::make_pair(at.Span.Start, std::u16string(tokens.TextOf(at.Span)));
    if (colonRequired && !Is(tokens[index + 1].Token, u':')) return false;
  } else if (colonRequired) {
    return false;
  }
  ArgumentPlace place;
  result.SignatureStart = FindSignatureStart(tokens, index, place);
  if (result.SignatureStart < 0) return false;
  ArgumentPlace direct;
  FindArgumentPlace(tokens, index, direct);
  result.ArgumentIndex = direct.ArgumentIndex;
  return true;
}

}  // namespace Quillon::PHP::CodeSense

namespace Quillon::PHP::CodeSense::Parser {

using Syntax::Name;
using Syntax::QualifiedName;

namespace {
bool IsWord(const QualifiedName& name, std::u16string_view word) {
  return name.IsSimpleName() && Syntax::EqualsIgnoreCase(name.Name().Value(), word);
}
bool HasNamespace(const Syntax::NamingContext* naming) { return naming && naming->CurrentNamespace.has_value(); }
}  // namespace

std::u16string QualifiedNameExtension::ToFQNString(const QualifiedName& name) { return u"\\" + name.ToString(); }

QualifiedName QualifiedNameExtension::MakeQN(const std::vector<std::u16string>& parts) {
  if (parts.empty()) return QualifiedName();
  std::vector<Name> namespaces;
  for (size_t i = 0; i + 1 < parts.size(); ++i) namespaces.emplace_back(parts[i]);
  return QualifiedName(Name(parts.back()), namespaces, false);
}

QualifiedName QualifiedNameExtension::Translate(const QualifiedName& name, const Syntax::NamingContext* naming,
                                                bool globalFallback) {
  if (name.IsFullyQualifiedName() || !naming) return name;
  bool hasAliases = naming->Aliases() && !naming->Aliases()->empty();
  if (!naming->CurrentNamespace && !hasAliases) return name;
  if (IsWord(name, u"parent") || IsWord(name, u"self") || IsWord(name, u"static")) return name;
  if (IsWord(name, u"true") || IsWord(name, u"false") || IsWord(name, u"null")) return name.WithFullyQualified(true);
  const Syntax::NamingContext::AliasMap* aliases = naming->Aliases();
  if (globalFallback && name.IsSimpleName()) {
    if (!naming->CurrentNamespace) return name.WithFullyQualified(true);
    aliases = nullptr;
  }
  QualifiedName translated;
  Syntax::TryTranslateAlias(name, Syntax::AliasKind::Type, aliases, naming->CurrentNamespace, translated);
  return translated;
}

Syntax::TranslatedQualifiedName QualifiedNameExtension::TranslateRoutineOrConst(const QualifiedName& name,
                                                                             Text::Span span,
                                                                             const Syntax::NamingContext* naming,
                                                                             Syntax::AliasKind kind) {
  if (name.IsFullyQualifiedName())
    return Syntax::TranslatedQualifiedName(Syntax::QualifiedNameRef(span, name), name, std::nullopt);
  if (name.IsSimpleName() && naming && naming->Aliases()) {
    auto it = naming->Aliases()->find(Syntax::Alias(kind, name.Name()));
    if (it != naming->Aliases()->end())
      return Syntax::TranslatedQualifiedName(Syntax::QualifiedNameRef(span, it->second.WithFullyQualified(true)), name,
                                             std::nullopt);
  }
  QualifiedName translated = Translate(name, naming, true);
  std::optional<QualifiedName> fallback;
  if (name.IsSimpleName() && HasNamespace(naming)) fallback = name.WithFullyQualified(true);
  return Syntax::TranslatedQualifiedName(Syntax::QualifiedNameRef(span, translated), name, fallback);
}

Syntax::TranslatedQualifiedName QualifiedNameExtension::TranslateFunctionName(const QualifiedName& name, Text::Span span,
                                                                           const Syntax::NamingContext* naming) {
  return TranslateRoutineOrConst(name, span, naming, Syntax::AliasKind::Function);
}

Syntax::TranslatedQualifiedName QualifiedNameExtension::TranslateConstName(const QualifiedName& name, Text::Span span,
                                                                        const Syntax::NamingContext* naming) {
  return TranslateRoutineOrConst(name, span, naming, Syntax::AliasKind::Constant);
}

bool QualifiedNameExtension::HasAlias(const Syntax::NamingContext* naming, const QualifiedName& name,
                                      Syntax::AliasKind kind, Name& alias) {
  alias = Name();
  if (!naming || !naming->Aliases()) return false;
  for (const auto& [key, target] : *naming->Aliases()) {
    if (key.Kind == kind && target == name) {
      alias = key.Name;
      return true;
    }
  }
  return false;
}

QualifiedName NameUtils::TranslateReserved(const QualifiedName& name, const Syntax::Ast::TypeDecl* type) {
  if (!type || !name.IsSimpleName()) return name;
  if (IsWord(name, u"self") || IsWord(name, u"static")) return type->QualifiedName();
  if (IsWord(name, u"parent") && type->BaseClass()) return type->BaseClass()->ClassName();
  return name;
}

std::vector<Name> NameUtils::ToNameArray(const QualifiedName& name) {
  std::vector<Name> parts(name.Namespaces().begin(), name.Namespaces().end());
  parts.push_back(name.Name());
  return parts;
}

namespace {

bool Holds(Text::Span span, int32_t position) {
  return span.IsValid() && span.Start <= position && position < span.End();
}

class ScopeWalker final : public Syntax::TreeVisitor {
 public:
  explicit ScopeWalker(FindScopeVisitor& scope) : scope_(scope) {}

  void VisitElement(Syntax::Ast::LangElement* element) override {
    if (!element) return;
    // Only the subtrees around the position matter; a declaration is also
    // entered for its doc comment, which stands before its span.
    Text::Span span = element->Span();
    if (span.IsValid() && !(span.Start <= scope_.Position && scope_.Position <= span.End()) &&
        !InDocComment(*element) && !dynamic_cast<Syntax::Ast::NamespaceDecl*>(element))
      return;
    TreeVisitor::VisitElement(element);
  }
  void VisitNamespaceDecl(Syntax::Ast::NamespaceDecl& x) override {
    Text::Span span = x.Span();
    if (scope_.Position < span.Start) return;
    if (!x.IsSimpleSyntax() && span.IsValid() && scope_.Position > span.End()) return;
    if (x.Naming()) scope_.NamingContext = x.Naming();
    TreeVisitor::VisitNamespaceDecl(x);
  }
  void VisitNamedTypeDecl(Syntax::Ast::NamedTypeDecl& x) override { Type(x, [&] { TreeVisitor::VisitNamedTypeDecl(x); }); }
  void VisitAnonymousTypeDecl(Syntax::Ast::AnonymousTypeDecl& x) override {
    Type(x, [&] { TreeVisitor::VisitAnonymousTypeDecl(x); });
  }
  void VisitFunctionDecl(Syntax::Ast::FunctionDecl& x) override {
    if (Holds(x.Span(), scope_.Position)) {
      scope_.Routine = ControlFlow::RoutineFactory::CreateRoutine(&x);
      TreeVisitor::VisitFunctionDecl(x);
    } else if (InDocComment(x)) {
      scope_.Routine = ControlFlow::RoutineFactory::CreateRoutine(&x);
    }
  }
  void VisitMethodDecl(Syntax::Ast::MethodDecl& x) override {
    if (Holds(x.Span(), scope_.Position)) {
      scope_.Routine = ControlFlow::RoutineFactory::CreateRoutine(&x);
      TreeVisitor::VisitMethodDecl(x);
    } else if (InDocComment(x)) {
      scope_.Routine = ControlFlow::RoutineFactory::CreateRoutine(&x);
    }
  }
  void VisitPropertyDecl(Syntax::Ast::PropertyDecl& x) override {
    if (Holds(x.Span(), scope_.Position)) {
      scope_.PropertyDecl = &x;
      TreeVisitor::VisitPropertyDecl(x);
    }
  }
  void VisitPropertyHookDecl(Syntax::Ast::PropertyHookDecl& x) override {
    if (x.Body() && Holds(x.Body()->Span(), scope_.Position)) {
      scope_.Routine = ControlFlow::RoutineFactory::CreateRoutine(&x);
      TreeVisitor::VisitPropertyHookDecl(x);
    }
  }
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override {
    if (Holds(x.Span(), scope_.Position)) {
      scope_.Routine = ControlFlow::RoutineFactory::CreateRoutine(x, scope_.Routine);
      TreeVisitor::VisitLambdaFunctionExpr(x);
    }
  }

 private:
  template <class Visit>
  void Type(Syntax::Ast::TypeDecl& x, Visit visit) {
    if (Holds(x.Span(), scope_.Position)) {
      scope_.TypeDecl = &x;
      visit();
    } else if (InDocComment(x)) {
      scope_.TypeDecl = &x;
    }
  }
  bool InDocComment(const Syntax::Ast::LangElement& element) const {
    auto* doc = Syntax::Ast::PHPDocBlockHelper::FindDocComment(element);
    return doc && Holds(doc->Span(), scope_.Position);
  }
  FindScopeVisitor& scope_;
};

}  // namespace

FindScopeVisitor FindScopeVisitor::FindScope(Syntax::Ast::GlobalCode& globalCode, int32_t position) {
  FindScopeVisitor scope;
  scope.Position = position;
  scope.Routine = ControlFlow::RoutineFactory::CreateRoutine(globalCode);
  if (auto* unit = globalCode.SourceUnit()) scope.NamingContext = unit->Naming();
  if (!scope.NamingContext) scope.NamingContext = std::make_shared<Syntax::NamingContext>();
  ScopeWalker walker(scope);
  walker.VisitGlobalCode(globalCode);
  return scope;
}

}  // namespace Quillon::PHP::CodeSense::Parser
