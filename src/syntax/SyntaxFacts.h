#pragma once
// Small fixed facts about PHP syntax: the text of every token that has one,
// modifier words, the operator token of each operation, identifier rules,
// span helpers and questions about nodes that need no types.
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/AstNode.h"
#include "syntax/Expressions.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax {

namespace Ast {
class ConditionalStmt;
class IfStmt;
class LambdaFunctionExpr;
class FormalParam;
class PropertyHookDecl;
struct ActualParam;
}  // namespace Ast

class SyntaxFacts {
 public:
  enum class ModifierKind : int32_t { None = 0, FinalOrAbstract = 1, Visibility = 2, SetVisibility = 3, StaticOrReadonly = 4 };

  // The fixed source text of a token; an argument error "GetTokenText(<name>)"
  // for a token whose text varies or that has none.
  static const std::u16string& GetTokenText(Tokens token);
  static bool TryGetTokenText(Tokens token, const std::u16string*& text);
  static std::u16string_view GetAliasKindText(AliasKind kind);

  static ModifierKind GetModifierKind(Tokens token);
  static bool TryGetModifierKind(std::u16string_view word, Tokens& token, ModifierKind& kind);
  static std::u16string VisibilityString(PhpMemberAttributes modifiers);
  static PhpMemberAttributes Visibility(PhpMemberAttributes modifiers, bool setVisibility);

  static bool TryGetPseudoConstUseToken(Ast::PseudoConstUse::Types kind, Tokens& token);
  static Tokens GetPseudoConstUseToken(Ast::PseudoConstUse::Types kind);
  // The operator token that writes an operation; an argument error for
  // operations without one (ConcatN, Conditional, AssignPrepend, operands).
  static Tokens GetOperationToken(Ast::Operations operation);
  static bool TryGetOperationToken(Ast::Operations operation, Tokens& token);

  static bool IsValidIdentifier(std::u16string_view text, bool allowQualified);
  static bool IsValid(const QualifiedName& name);
  static bool IsEmpty(const QualifiedName& name);

  // The span including what belongs to the element before its start
  // (attributes, doc comment) and, for a namespace, its body.
  static Text::Span EntireSpan(const Ast::LangElement* element);
  // The span of the element's name where it has one, else its span.
  static Text::Span NameSpan(const Ast::LangElement* element);
  static Text::Span PropertyNameSpan(const VariableNameRef* name);
  static Text::Span HeaderSpan(const Ast::ConditionalStmt* branch);

  static bool IsConditional(const Ast::LangElement* element, Ast::Expression*& condition);
  static std::vector<Ast::ConditionalStmt*> FlatternConditions(const Ast::IfStmt* ifStmt);
  static int32_t FindArgument(const ArrayRef<Ast::ActualParam>* arguments, std::u16string_view name, int32_t position);
  static Ast::Expression* GetParamExpr(const ArrayRef<Ast::ActualParam>* arguments, int32_t position,
                                       std::u16string_view name);

  // The index of the first parameter named name (without "$"), or -1.
  static int32_t IndexOf(std::span<Ast::FormalParam* const> parameters, std::u16string_view name);
  // A static closure without use variables (not an arrow function).
  static bool IsConstantExpression(const Ast::LambdaFunctionExpr* lambda);
  // Whether the expression may stand where PHP needs a constant expression;
  // offending lists what makes it not constant, in walk order.
  static bool IsConstantExpression(Ast::Expression* expression, std::vector<Ast::LangElement*>& offending);

  // Whether the expression names a class by «X::class» or «__CLASS__», and
  // which. For «__CLASS__» inside a class a new type reference is made in the
  // expression's tree (its containing element is the expression).
  static bool IsClassConstUse(Ast::Expression* expression, Ast::TypeRef*& type);
  // The name and type of the property a hook belongs to: a property
  // declaration, or a promoted constructor parameter (no type for the compact
  // parameter form).
  static bool TryGetPropertyDesc(const Ast::PropertyHookDecl* hook, VariableNameRef& name, Ast::TypeRef*& type);
};

struct SpanExtensions {
  // The last `length` characters of the span.
  static Text::Span SliceEnd(Text::Span span, int32_t length);
};

}  // namespace Quillon::PHP::Syntax
