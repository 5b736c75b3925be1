/*
 * Answers questions about PHP source from fixed tables and from the shape of the syntax tree, with
 * no type inference. The token texts are built once, on first use, and shared from then on;
 * lookups hand out pointers or references into that table. Several lookups come in pairs: a Try
 * form that reports failure through its result, and a throwing form built on top of it. Node
 * queries read spans, parents and children of the elements passed in, and tolerate a null element
 * in most cases where an empty answer makes sense. IsClassConstUse is the exception to pure
 * reading, since it may allocate a new type reference in the tree's arena.
 */
#include "syntax/SyntaxFacts.h"

#include <unicode/uchar.h>

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {

using T = Tokens;

// Maps a token's numeric value to its fixed spelling. The texts are copied into owned strings, so
// the entries array may go away once the constructor ends.
struct TokenTextTable {
  std::unordered_map<int32_t, std::u16string> texts;
  TokenTextTable() {
    const std::pair<T, const char16_t*> entries[] = {
        // punctuation
        {T::T_COMMA, u","}, {T::T_SEMI, u";"}, {T::T_COLON, u":"}, {T::T_LPAREN, u"("}, {T::T_RPAREN, u")"},
        {T::T_LBRACE, u"{"}, {T::T_RBRACE, u"}"}, {T::T_LBRACKET, u"["}, {T::T_RBRACKET, u"]"},
        {T::T_ATTRIBUTE, u"#["}, {T::T_QUESTION, u"?"}, {T::T_AT, u"@"}, {T::T_DOLLAR, u"$"},
        {T::T_CURLY_OPEN, u"{$"}, {T::T_DOLLAR_OPEN_CURLY_BRACES, u"${"}, {T::T_NS_SEPARATOR, u"\\"},
        {T::T_ELLIPSIS, u"..."}, {T::T_DOUBLE_COLON, u"::"}, {T::T_OBJECT_OPERATOR, u"->"},
        {T::T_NULLSAFE_OBJECT_OPERATOR, u"?->"}, {T::T_DOUBLE_ARROW, u"=>"}, {T::T_BACKQUOTE, u"`"},
        {T::T_SINGLE_QUOTES, u"'"}, {T::T_DOUBLE_QUOTES, u"\""},
        // operators
        {T::T_EXCLAM, u"!"}, {T::T_PLUS, u"+"}, {T::T_MINUS, u"-"}, {T::T_MUL, u"*"}, {T::T_SLASH, u"/"},
        {T::T_PERCENT, u"%"}, {T::T_POW, u"**"}, {T::T_DOT, u"."}, {T::T_TILDE, u"~"}, {T::T_CARET, u"^"},
        {T::T_PIPE, u"|"}, {T::T_PIPE_OPERATOR, u"|>"}, {T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, u"&"},
        {T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {T::T_BOOLEAN_AND, u"&&"}, {T::T_BOOLEAN_OR, u"||"},
        {T::T_LOGICAL_AND, u"and"}, {T::T_LOGICAL_OR, u"or"}, {T::T_LOGICAL_XOR, u"xor"}, {T::T_SL, u"<<"},
        {T::T_SR, u">>"}, {T::T_LT, u"<"}, {T::T_GT, u">"}, {T::T_EQ, u"="}, {T::T_IS_EQUAL, u"=="},
        {T::T_IS_NOT_EQUAL, u"!="}, {T::T_IS_IDENTICAL, u"==="}, {T::T_IS_NOT_IDENTICAL, u"!=="},
        {T::T_IS_SMALLER_OR_EQUAL, u"<="}, {T::T_IS_GREATER_OR_EQUAL, u">="}, {T::T_SPACESHIP, u"<=>"},
        {T::T_COALESCE, u"??"}, {T::T_INSTANCEOF, u"instanceof"},
        // assignment operators
        {T::T_PLUS_EQUAL, u"+="}, {T::T_MINUS_EQUAL, u"-="}, {T::T_MUL_EQUAL, u"*="}, {T::T_POW_EQUAL, u"**="},
        {T::T_DIV_EQUAL, u"/="}, {T::T_MOD_EQUAL, u"%="}, {T::T_AND_EQUAL, u"&="}, {T::T_OR_EQUAL, u"|="},
        {T::T_XOR_EQUAL, u"^="}, {T::T_COALESCE_EQUAL, u"?\?="}, {T::T_CONCAT_EQUAL, u".="}, {T::T_SL_EQUAL, u"<<="},
        {T::T_SR_EQUAL, u">>="},
        // casts
        {T::T_BOOL_CAST, u"(bool)"}, {T::T_INT_CAST, u"(int)"}, {T::T_DOUBLE_CAST, u"(float)"},
        {T::T_STRING_CAST, u"(string)"}, {T::T_OBJECT_CAST, u"(object)"}, {T::T_ARRAY_CAST, u"(array)"},
        {T::T_UNSET_CAST, u"(unset)"}, {T::T_VOID_CAST, u"(void)"},
        // declarations and modifiers
        {T::T_GLOBAL, u"global"}, {T::T_STATIC, u"static"}, {T::T_FINAL, u"final"}, {T::T_ABSTRACT, u"abstract"},
        {T::T_FUNCTION, u"function"}, {T::T_FN, u"fn"}, {T::T_CONST, u"const"}, {T::T_VAR, u"var"},
        {T::T_PUBLIC, u"public"}, {T::T_PROTECTED, u"protected"}, {T::T_PRIVATE, u"private"},
        {T::T_PUBLIC_SET, u"public(set)"}, {T::T_PROTECTED_SET, u"protected(set)"}, {T::T_PRIVATE_SET, u"private(set)"},
        {T::T_READONLY, u"readonly"}, {T::T_EXTENDS, u"extends"}, {T::T_IMPLEMENTS, u"implements"},
        {T::T_CLASS, u"class"}, {T::T_INTERFACE, u"interface"}, {T::T_TRAIT, u"trait"}, {T::T_ENUM, u"enum"},
        {T::T_NAMESPACE, u"namespace"}, {T::T_USE, u"use"}, {T::T_INSTEADOF, u"insteadof"}, {T::T_AS, u"as"},
        {T::T_CALLABLE, u"callable"}, {T::T_ARRAY, u"array"}, {T::T_LIST, u"list"},
        // magic constants
        {T::T_LINE, u"__LINE__"}, {T::T_FILE, u"__FILE__"}, {T::T_DIR, u"__DIR__"}, {T::T_CLASS_C, u"__CLASS__"},
        {T::T_TRAIT_C, u"__TRAIT__"}, {T::T_FUNC_C, u"__FUNCTION__"}, {T::T_METHOD_C, u"__METHOD__"},
        {T::T_PROPERTY_C, u"__PROPERTY__"}, {T::T_NS_C, u"__NAMESPACE__"},
        // statements and expressions
        {T::T_IF, u"if"}, {T::T_ELSEIF, u"elseif"}, {T::T_ELSE, u"else"}, {T::T_ENDIF, u"endif"}, {T::T_DO, u"do"},
        {T::T_WHILE, u"while"}, {T::T_ENDWHILE, u"endwhile"}, {T::T_FOR, u"for"}, {T::T_ENDFOR, u"endfor"},
        {T::T_FOREACH, u"foreach"}, {T::T_ENDFOREACH, u"endforeach"}, {T::T_SWITCH, u"switch"},
        {T::T_ENDSWITCH, u"endswitch"}, {T::T_CASE, u"case"}, {T::T_DEFAULT, u"default"}, {T::T_MATCH, u"match"},
        {T::T_BREAK, u"break"}, {T::T_CONTINUE, u"continue"}, {T::T_RETURN, u"return"}, {T::T_GOTO, u"goto"},
        {T::T_YIELD, u"yield"}, {T::T_YIELD_FROM, u"yield from"}, {T::T_DECLARE, u"declare"},
        {T::T_ENDDECLARE, u"enddeclare"}, {T::T_THROW, u"throw"}, {T::T_TRY, u"try"}, {T::T_CATCH, u"catch"},
        {T::T_FINALLY, u"finally"}, {T::T_ECHO, u"echo"}, {T::T_PRINT, u"print"}, {T::T_NEW, u"new"},
        {T::T_CLONE, u"clone"}, {T::T_ISSET, u"isset"}, {T::T_UNSET, u"unset"}, {T::T_EMPTY, u"empty"},
        {T::T_EVAL, u"eval"}, {T::T_EXIT, u"exit"}, {T::T_INCLUDE, u"include"}, {T::T_INCLUDE_ONCE, u"include_once"},
        {T::T_REQUIRE, u"require"}, {T::T_REQUIRE_ONCE, u"require_once"}, {T::T_HALT_COMPILER, u"__halt_compiler"},
        // tags
        {T::T_OPEN_TAG, u"<?php"}, {T::T_OPEN_TAG_WITH_ECHO, u"<?="}, {T::T_CLOSE_TAG, u"?>"},
    };
    // emplace keeps the first entry for a key, so a second line for the same token would be
    // ignored silently rather than replace the text.
    for (const auto& [token, text] : entries) texts.emplace(static_cast<int32_t>(token), text);
  }
};

// The local static is initialized once even when several threads arrive together. Because the
// table is left allocated, text references given to callers stay valid until the process ends,
// including during the destruction of other statics.
const TokenTextTable& Table() {
  static const TokenTextTable* table = new TokenTextTable();  // read-only after this; never destroyed
  return *table;
}

// Decides whether a code point may begin an identifier segment; IsValidIdentifier uses the same
// test for later characters and adds digits there. ASCII is settled by comparison, and the
// remaining code points go by Unicode general category: U+00E9 is a lowercase letter and passes,
// while combining marks, symbols and unpaired surrogates fail.
bool IsIdentifierStart(char32_t c) {
  if (c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  // Whatever is left of ASCII here is neither a letter nor an underscore, so the ICU lookup is
  // skipped.
  if (c < 0x80) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

}  // namespace

// On success text points into the shared table, so the caller must not free it and can keep it. On
// a miss it is set to null, which means a stale pointer from an earlier call never survives.
bool SyntaxFacts::TryGetTokenText(Tokens token, const std::u16string*& text) {
  const auto& texts = Table().texts;
  auto it = texts.find(static_cast<int32_t>(token));
  if (it == texts.end()) {
    text = nullptr;
    return false;
  }
  text = &it->second;
  return true;
}

const std::u16string& SyntaxFacts::GetTokenText(Tokens token) {
  const std::u16string* text = nullptr;
  if (TryGetTokenText(token, text)) return *text;
  std::string_view name = TokensExtension::TokenName(token);
  // A token without a name is shown by its number, so the error message still identifies it.
  std::string shown = name.empty() ? std::to_string(static_cast<int32_t>(token)) : std::string(name);
  throw Platform::ArgumentException("GetTokenText(" + shown + ")");
}

// Kinds other than function and constant give an empty text, as an ordinary class import has no
// keyword after "use".
std::u16string_view SyntaxFacts::GetAliasKindText(AliasKind kind) {
  switch (kind) {
    case AliasKind::Function: return u"function";
    case AliasKind::Constant: return u"const";
    default: return u"";
  }
}

// Groups modifiers by the role they play in a declaration. Read visibility and set visibility are
// separate groups, because one property may carry both, as in "public private(set)". Tokens that
// are no modifier give None.
SyntaxFacts::ModifierKind SyntaxFacts::GetModifierKind(Tokens token) {
  switch (token) {
    case T::T_FINAL:
    case T::T_ABSTRACT: return ModifierKind::FinalOrAbstract;
    case T::T_PUBLIC:
    case T::T_PRIVATE:
    case T::T_PROTECTED: return ModifierKind::Visibility;
    case T::T_PUBLIC_SET:
    case T::T_PROTECTED_SET:
    case T::T_PRIVATE_SET: return ModifierKind::SetVisibility;
    case T::T_STATIC:
    case T::T_READONLY: return ModifierKind::StaticOrReadonly;
    default: return ModifierKind::None;
  }
}

// Recognizes a modifier by its spelling, ignoring ASCII case, so "PUBLIC" gives T_PUBLIC and
// Visibility. The whole word has to match: "public (set)" with a space inside is not found. On
// failure both outputs are reset to T::END and None.
bool SyntaxFacts::TryGetModifierKind(std::u16string_view word, Tokens& token, ModifierKind& kind) {
  static constexpr std::pair<std::u16string_view, T> words[] = {
      {u"final", T::T_FINAL},           {u"public", T::T_PUBLIC},
      {u"static", T::T_STATIC},         {u"private", T::T_PRIVATE},
      {u"abstract", T::T_ABSTRACT},     {u"readonly", T::T_READONLY},
      {u"protected", T::T_PROTECTED},   {u"public(set)", T::T_PUBLIC_SET},
      {u"private(set)", T::T_PRIVATE_SET}, {u"protected(set)", T::T_PROTECTED_SET},
  };
  for (const auto& [w, t] : words) {
    // Comparing the lengths first discards most candidates cheaply, and keeps "public" from being
    // confused with "public(set)".
    if (w.size() == word.size() && Platform::EqualsAsciiIgnoreCase(w, word)) {
      token = t;
      // The kind is derived from the token instead of being stored in the list, so a word can't
      // disagree with GetModifierKind.
      kind = GetModifierKind(t);
      return true;
    }
  }
  token = T::END;
  kind = ModifierKind::None;
  return false;
}

namespace {
// Isolates the three bits that hold the visibility for writing: 0x1000 public, 0x2000 private,
// 0x4000 protected. Zero means that none was declared.
uint16_t SetVisibilityBits(PhpMemberAttributes m) { return static_cast<uint16_t>(m) & 0x7000; }
}  // namespace

// Builds the source form from two independent bit groups, the low two bits for reading and the
// 0x7000 bits for writing. For example 0x2002 has low bits 2 and set bits 0x2000, giving
// "protected private(set)". With no low bits set the result begins with "public", which is PHP's
// default.
std::u16string SyntaxFacts::VisibilityString(PhpMemberAttributes modifiers) {
  std::u16string result;
  switch (static_cast<uint16_t>(modifiers) & 3) {
    case 1: result = u"private"; break;
    case 2: result = u"protected"; break;
    default: result = u"public"; break;
  }
  // A combination of several set bits, such as 0x3000, matches no case and adds nothing.
  switch (SetVisibilityBits(modifiers)) {
    case 0x1000: result += u" public(set)"; break;
    case 0x2000: result += u" private(set)"; break;
    case 0x4000: result += u" protected(set)"; break;
    default: break;
  }
  return result;
}

// Reduces a modifier set to a single visibility. When the set visibility is asked for but not
// declared, the read visibility is returned instead, since in that case PHP lets writing follow
// it.
PhpMemberAttributes SyntaxFacts::Visibility(PhpMemberAttributes modifiers, bool setVisibility) {
  if (setVisibility) {
    switch (SetVisibilityBits(modifiers)) {
      case 0x1000: return PhpMemberAttributes::Public;
      case 0x2000: return PhpMemberAttributes::Private;
      case 0x4000: return PhpMemberAttributes::Protected;
      default: break;
    }
  }
  // The mask drops static, final and all other flags, so the result can be compared directly with
  // a visibility value.
  return static_cast<PhpMemberAttributes>(static_cast<uint16_t>(modifiers) & 3);
}

bool SyntaxFacts::TryGetPseudoConstUseToken(PseudoConstUse::Types kind, Tokens& token) {
  using K = PseudoConstUse::Types;
  // There is no default case on purpose of coverage: a value outside the listed kinds falls
  // through to the failure path below the switch.
  switch (kind) {
    case K::Line: token = T::T_LINE; return true;
    case K::File: token = T::T_FILE; return true;
    case K::Class: token = T::T_CLASS_C; return true;
    case K::Trait: token = T::T_TRAIT_C; return true;
    case K::Function: token = T::T_FUNC_C; return true;
    case K::Method: token = T::T_METHOD_C; return true;
    case K::Property: token = T::T_PROPERTY_C; return true;
    case K::Namespace: token = T::T_NS_C; return true;
    case K::Dir: token = T::T_DIR; return true;
  }
  token = T::END;
  return false;
}

Tokens SyntaxFacts::GetPseudoConstUseToken(PseudoConstUse::Types kind) {
  Tokens token;
  // The token is left uninitialized above because the Try form assigns it on both its success and
  // its failure path.
  if (!TryGetPseudoConstUseToken(kind, token)) throw Platform::ArgumentException("kind");
  return token;
}

// Maps operations to operator tokens, many to one in places, so the operation can't be recovered
// from the token. Unary Plus and binary Add both give "+", and the sized integer casts all give
// "(int)". On failure the token is set to T::END.
bool SyntaxFacts::TryGetOperationToken(Operations operation, Tokens& token) {
  using O = Operations;
  switch (operation) {
    case O::Plus: case O::Add: token = T::T_PLUS; return true;
    case O::Minus: case O::Sub: token = T::T_MINUS; return true;
    case O::LogicNegation: token = T::T_EXCLAM; return true;
    case O::BitNegation: token = T::T_TILDE; return true;
    case O::AtSign: token = T::T_AT; return true;
    case O::Print: token = T::T_PRINT; return true;
    case O::Clone: token = T::T_CLONE; return true;
    case O::Match: token = T::T_MATCH; return true;
    case O::BoolCast: token = T::T_BOOL_CAST; return true;
    case O::Int8Cast: case O::Int16Cast: case O::Int32Cast: case O::Int64Cast:
    case O::UInt8Cast: case O::UInt16Cast: case O::UInt32Cast: case O::UInt64Cast: token = T::T_INT_CAST; return true;
    case O::DoubleCast: case O::FloatCast: case O::DecimalCast: token = T::T_DOUBLE_CAST; return true;
    case O::StringCast: case O::BinaryCast: case O::UnicodeCast: token = T::T_STRING_CAST; return true;
    case O::ObjectCast: token = T::T_OBJECT_CAST; return true;
    case O::ArrayCast: token = T::T_ARRAY_CAST; return true;
    case O::UnsetCast: token = T::T_UNSET_CAST; return true;
    case O::VoidCast: token = T::T_VOID_CAST; return true;
    // Xor maps to the word operator because PHP has no symbol for logical exclusive or. Or and And
    // map to "||" and "&&", not to the words "or" and "and", which bind more loosely; code that
    // prints from these tokens has to place parentheses for the symbolic forms.
    case O::Xor: token = T::T_LOGICAL_XOR; return true;
    case O::Or: token = T::T_BOOLEAN_OR; return true;
    case O::And: token = T::T_BOOLEAN_AND; return true;
    case O::BitOr: token = T::T_PIPE; return true;
    case O::BitXor: token = T::T_CARET; return true;
    // The choice between the two ampersand tokens depends on what follows in the source, which an
    // operation doesn't tell. Both have the same text, so printing is unaffected.
    case O::BitAnd: token = T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG; return true;
    case O::Equal: token = T::T_IS_EQUAL; return true;
    case O::NotEqual: token = T::T_IS_NOT_EQUAL; return true;
    case O::Identical: token = T::T_IS_IDENTICAL; return true;
    case O::NotIdentical: token = T::T_IS_NOT_IDENTICAL; return true;
    case O::LessThan: token = T::T_LT; return true;
    case O::GreaterThan: token = T::T_GT; return true;
    case O::LessThanOrEqual: token = T::T_IS_SMALLER_OR_EQUAL; return true;
    case O::GreaterThanOrEqual: token = T::T_IS_GREATER_OR_EQUAL; return true;
    case O::ShiftLeft: token = T::T_SL; return true;
    case O::ShiftRight: token = T::T_SR; return true;
    case O::Mul: token = T::T_MUL; return true;
    case O::Div: token = T::T_SLASH; return true;
    case O::Mod: token = T::T_PERCENT; return true;
    case O::Pow: token = T::T_POW; return true;
    case O::Concat: token = T::T_DOT; return true;
    case O::Spaceship: token = T::T_SPACESHIP; return true;
    case O::Coalesce: token = T::T_COALESCE; return true;
    case O::Pipe: token = T::T_PIPE_OPERATOR; return true;
    case O::List: token = T::T_LIST; return true;
    // A reference assignment gives the plain "=" as well; its "&" is not part of the answer.
    case O::AssignRef: case O::AssignValue: token = T::T_EQ; return true;
    case O::AssignAdd: token = T::T_PLUS_EQUAL; return true;
    case O::AssignSub: token = T::T_MINUS_EQUAL; return true;
    case O::AssignMul: token = T::T_MUL_EQUAL; return true;
    case O::AssignPow: token = T::T_POW_EQUAL; return true;
    case O::AssignDiv: token = T::T_DIV_EQUAL; return true;
    case O::AssignMod: token = T::T_MOD_EQUAL; return true;
    case O::AssignAnd: token = T::T_AND_EQUAL; return true;
    case O::AssignOr: token = T::T_OR_EQUAL; return true;
    case O::AssignXor: token = T::T_XOR_EQUAL; return true;
    case O::AssignShiftLeft: token = T::T_SL_EQUAL; return true;
    case O::AssignShiftRight: token = T::T_SR_EQUAL; return true;
    case O::AssignAppend: token = T::T_CONCAT_EQUAL; return true;
    case O::AssignCoalesce: token = T::T_COALESCE_EQUAL; return true;
    case O::Array: token = T::T_ARRAY; return true;
    default: token = T::END; return false;
  }
}

Tokens SyntaxFacts::GetOperationToken(Operations operation) {
  Tokens token;
  if (!TryGetOperationToken(operation, token)) throw Platform::ArgumentException("operation");
  return token;
}

// Scans the text as segments, with atStart marking that the next character begins one. "a1"
// passes, while "1a" fails because a digit may not open a segment. An empty text is never valid.
bool SyntaxFacts::IsValidIdentifier(std::u16string_view text, bool allowQualified) {
  if (text.empty()) return false;
  bool atStart = true;
  for (size_t i = 0; i < text.size();) {
    char32_t c = text[i];
    size_t width = 1;
    // Joins a surrogate pair into one code point before it is classified. For D835 DC00 the sum is
    // 0x10000 + (0x35 << 10) + 0 = 0x1D400, a letter. An unpaired surrogate keeps its own value,
    // is no letter, and makes the text invalid.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      width = 2;
    }
    if (c == U'\\') {
      if (!allowQualified) return false;
      // A separator opens a new segment, so the digit rule applies again: "A\1b" is refused even
      // though "A1b" is accepted.
      atStart = true;
    } else if (IsIdentifierStart(c)) {
      atStart = false;
    } else if (!atStart && c >= U'0' && c <= U'9') {
      // digits only after the first character of a segment
    } else {
      return false;
    }
    // Advancing by width steps over the low half of a pair, which would otherwise be tested alone
    // and rejected.
    i += width;
  }
  return true;
}

// Checks the parts one by one with separators disallowed, so a backslash stored inside a part, or
// an empty part, makes the whole name invalid.
bool SyntaxFacts::IsValid(const QualifiedName& name) {
  if (!IsValidIdentifier(name.Name().Value(), false)) return false;
  for (const Name& part : name.Namespaces())
    if (!IsValidIdentifier(part.Value(), false)) return false;
  return true;
}

bool SyntaxFacts::IsEmpty(const QualifiedName& name) { return name.Namespaces().empty() && name.Name().IsEmpty(); }

// Moves the start back over leading attributes and doc comment while the end stays fixed. With a
// declaration at 50 to 90, an attribute at 40 and a doc comment at 20, the result starts at 20
// with length 70. Null gives an invalid span, and an element whose own span is invalid gets that
// span back unchanged.
Text::Span SyntaxFacts::EntireSpan(const LangElement* element) {
  if (!element) return Text::Span::Invalid();
  Text::Span span = element->Span();
  if (!span.IsValid()) return span;
  // This test has to come before the declaration tests: an element that also matches one of those
  // would otherwise have its span widened.
  if (FastCast<const VarLikeConstructUse>(element)) return span;
  if (FastCast<const TypeMemberDecl>(element) || FastCast<const TypeDecl>(element) ||
      FastCast<const IFunctionDeclaration>(element)) {
    int32_t start = span.Start;
    ArrayRef<AttributeGroup*> attributes = AstExtensions::GetAttributes(*element);
    // The first attribute group alone is consulted, which relies on the groups being in source
    // order.
    if (attributes.size() > 0 && attributes[0] && attributes[0]->Span().IsValid()) start = attributes[0]->Span().Start;
    if (auto doc = PHPDocBlockHelper::GetDocComment(*element); doc && doc->Span().IsValid())
      start = std::min(start, doc->Span().Start);
    // The length is recomputed from the unchanged end, because moving the start without it would
    // shift the end as well.
    return Text::Span::Unchecked(start, span.End() - start);
  }
  // A namespace written with a semicolon has a span that ends at its header, so the end is
  // extended to that of the body. Taking the maximum leaves a braced namespace, which already
  // encloses its body, as it is.
  if (auto* ns = FastCast<const NamespaceDecl>(element); ns && ns->Body() && ns->Body()->Span().IsValid())
    return Text::Span::Unchecked(span.Start, std::max(span.End(), ns->Body()->Span().End()) - span.Start);
  return span;
}

// Direct variables, function calls and property declarations have their name span picked out here.
// Other elements, type and method declarations among them, yield their full span, so a caller
// can't assume that the result covers just a name.
Text::Span SyntaxFacts::NameSpan(const LangElement* element) {
  if (auto* v = FastCast<const DirectVarUse>(element)) return v->NameSpan();
  if (auto* c = FastCast<const FunctionCall>(element)) return c->NameSpan();
  if (auto* p = FastCast<const PropertyDecl>(element)) return p->NameSpan();
  return element ? element->Span() : Text::Span::Invalid();
}

// Null entries are skipped but still counted, so the result is a valid index into the original
// list.
int32_t SyntaxFacts::IndexOf(std::span<FormalParam* const> parameters, std::u16string_view name) {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i] && parameters[i]->VarName().Value() == name) return static_cast<int32_t>(i);
  return -1;
}

Text::Span SyntaxFacts::PropertyNameSpan(const VariableNameRef* name) {
  if (!name || name->Name().IsEmpty()) return Text::Span::Invalid();
  // The length is taken from the name's text in UTF-16 units, not from the node, so the span
  // covers exactly as many characters as the name has.
  return Text::Span::Unchecked(name->Start(), static_cast<int32_t>(name->Name().Value().size()));
}

// Covers a branch from its start up to the start of its body. A branch starting at 10 with a body
// at 20 gives start 10 and length 10. A missing body, or one that begins before the branch, gives
// an empty span at the branch's start.
Text::Span SyntaxFacts::HeaderSpan(const ConditionalStmt* branch) {
  if (!branch) throw Platform::ArgumentNullException("stmt");
  Text::Span span = branch->Span();
  if (!branch->Statement()) return Text::Span::Unchecked(span.Start, 0);
  int32_t end = branch->Statement()->Span().Start;
  return Text::Span::Unchecked(span.Start, end >= span.Start ? end - span.Start : 0);
}

// Climbs from the element to the nearest "if" that holds it in one of its branch bodies. An
// element inside the condition itself doesn't count for that "if", since the body is what is
// compared. For an "else" branch the result is true with a null condition, so callers must check
// both.
bool SyntaxFacts::IsConditional(const LangElement* element, Expression*& condition) {
  condition = nullptr;
  for (const LangElement* current = element; current; current = current->ContainingElement()) {
    // Stops at a function boundary: an "if" around a declaration says nothing about whether code
    // inside the function runs conditionally. The element itself is tested too, so a function
    // declaration always gives false.
    if (FastCast<const IFunctionDeclaration>(current)) return false;
    if (auto* ifStmt = FastCast<IfStmt>(current->ContainingElement())) {
      for (ConditionalStmt* c = ifStmt->Conditions(); c; c = c->Next()) {
        if (c->Statement() == current) {
          condition = c->Condition();
          return true;
        }
      }
    }
  }
  return false;
}

// Flattens "else if" chains into one list. For "if (a) … else if (b) … else …" the outer list is a
// and an else whose body is another "if"; the result is a, b and the final else. An else whose
// body is a block stays one entry, even if the block contains just an "if".
std::vector<ConditionalStmt*> SyntaxFacts::FlatternConditions(const IfStmt* ifStmt) {
  if (!ifStmt) throw Platform::ArgumentNullException("if");
  std::vector<ConditionalStmt*> result;
  ConditionalStmt* c = ifStmt->Conditions();
  while (c) {
    if (!c->Condition()) {
      if (auto* inner = FastCast<IfStmt>(c->Statement())) {
        // The else that merely wraps the inner "if" is not added, and its successors are not
        // visited; an else ends its chain, so nothing is lost.
        c = inner->Conditions();
        continue;
      }
    }
    result.push_back(c);
    c = c->Next();
  }
  return result;
}

// Follows PHP's argument rules: an unnamed argument at the position wins, otherwise the names are
// searched. For f(b: 2) with name "b" and position 1, the position is out of range and the search
// returns 0. A negative position searches by name alone.
int32_t SyntaxFacts::FindArgument(const ArrayRef<ActualParam>* arguments, std::u16string_view name, int32_t position) {
  if (!arguments) return -1;
  // A named argument at this index may belong to a different parameter, so the position counts
  // only when the argument has no name.
  if (position >= 0 && static_cast<size_t>(position) < arguments->size() && !(*arguments)[position].Name())
    return position;
  for (size_t i = 0; i < arguments->size(); ++i) {
    auto n = (*arguments)[i].Name();
    if (n && n->Name().Value() == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Takes position before name, while FindArgument takes them the other way round. Null means that
// the argument was not passed.
Expression* SyntaxFacts::GetParamExpr(const ArrayRef<ActualParam>* arguments, int32_t position, std::u16string_view name) {
  int32_t i = FindArgument(arguments, name, position);
  return i < 0 ? nullptr : (*arguments)[i].GetExpression();
}

bool SyntaxFacts::IsConstantExpression(const LambdaFunctionExpr* lambda) {
  if (!lambda) throw Platform::ArgumentNullException("lambda");
  // An arrow function is told apart by its body being an expression instead of a block. It is
  // refused because it captures outer variables implicitly, even with an empty use list.
  bool isArrow = FastCast<const Expression>(lambda->Body()) != nullptr;
  return lambda->IsStatic() && lambda->UseParams().size() == 0 && !isArrow;
}

bool SyntaxFacts::IsConstantExpression(Expression* expression, std::vector<LangElement*>& offending) {
  // The list is cleared first, so it holds the findings of this call alone and its emptiness can
  // serve as the result.
  offending.clear();
  // A missing expression counts as constant, as with a parameter that has no default. Literals and
  // global constants return before any walk.
  if (!expression || FastCast<ILiteral>(expression) || FastCast<GlobalConstUse>(expression)) return true;
  // A closure is judged as a whole, because variables and calls in its body run later and don't
  // make the closure itself non-constant.
  if (auto* lambda = FastCast<LambdaFunctionExpr>(expression)) {
    if (!IsConstantExpression(lambda)) offending.push_back(lambda);
    return offending.empty();
  }
  QueryExtensions::ForEachInScope(expression, [&offending](LangElement* e) {
    if (auto* x = FastCast<Expression>(e)) {
      switch (x->Operation()) {
        case Operations::DirectVarUse:
          // A variable use that is a member of another expression is a property name, not a
          // variable read, so it is not reported itself.
          if (!static_cast<DirectVarUse*>(x)->IsMemberOf()) offending.push_back(x);
          break;
        case Operations::IndirectVarUse:
        case Operations::IndirectStaticFieldUse:
        case Operations::IndirectCall:
        case Operations::IndirectStaticCall:
        // Calls and side effects are refused by PHP in constant expressions
        // ("Constant expression contains invalid operations").
        case Operations::DirectCall:
        case Operations::DirectStaticCall:
        case Operations::IncDec:
        case Operations::AssignRef:
        case Operations::AssignValue:
        case Operations::AssignAdd:
        case Operations::AssignSub:
        case Operations::AssignMul:
        case Operations::AssignPow:
        case Operations::AssignDiv:
        case Operations::AssignMod:
        case Operations::AssignAnd:
        case Operations::AssignOr:
        case Operations::AssignXor:
        case Operations::AssignShiftLeft:
        case Operations::AssignShiftRight:
        case Operations::AssignAppend:
        case Operations::AssignPrepend:
        case Operations::AssignCoalesce:
        case Operations::Inclusion:
        case Operations::Isset:
        case Operations::Empty:
        case Operations::Eval:
        case Operations::Exit:
        case Operations::ShellCommand:
        case Operations::Yield:
        case Operations::Throw:
        case Operations::Print:
        case Operations::InstanceOf:
          offending.push_back(x);
          break;
        // Operations not listed are accepted, so a new operation that PHP refuses in constant
        // expressions has to be added above.
        default:
          break;
      }
    } else if (auto* r = FastCast<ReservedTypeRef>(e)) {
      // "static" depends on the class called at run time, so it can't be resolved in a constant
      // expression, unlike "self" or a named class.
      if (r->Type() == ReservedTypeRef::ReservedType::Static) offending.push_back(r);
    }
  });
  return offending.empty();
}

// For a span at 10 with length 8 and a slice of 3, the end is 18 and the result starts at 15. An
// invalid span is returned before the length is checked, so it never throws.
Text::Span SpanExtensions::SliceEnd(Text::Span span, int32_t length) {
  if (!span.IsValid()) return span;
  if (length > span.Length) throw Platform::ArgumentOutOfRangeException("length");
  return Text::Span(span.End() - length, length);
}

}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::Syntax {

// Handles two forms. For "X::class" the type is the node already in the tree; for "__CLASS__"
// there is no such node and one is built from the enclosing declaration. The type is null whenever
// the result is false.
bool SyntaxFacts::IsClassConstUse(Ast::Expression* expression, Ast::TypeRef*& type) {
  type = nullptr;
  if (auto* use = FastCast<Ast::ClassConstUse>(expression)) {
    bool named = false;
    if (auto* pseudo = FastCast<Ast::PseudoClassConstUse>(use)) named = pseudo->Type() == 0;
    else if (auto* direct = FastCast<Ast::DirectClassConstUse>(use)) named = direct->ConstantName() == u"class";
    // Another constant of a class, such as X::FOO, is a class constant use too but names no class.
    if (!named) return false;
    type = use->TargetType();
    return true;
  }
  auto* magic = FastCast<Ast::PseudoConstUse>(expression);
  if (!magic || magic->Type() != Ast::PseudoConstUse::Types::Class) return false;
  const auto* decl = Ast::AstExtensions::LookupContainingElement<Ast::TypeDecl>(expression);
  if (!decl) return false;
  constexpr uint32_t notAClass = 0x80 | 0x100 | 0x400;  // interface, trait, enum
  // In a trait "__CLASS__" stands for the class that uses the trait, so the enclosing declaration
  // would be the wrong answer. Interfaces and enums are turned down as well.
  if ((static_cast<uint32_t>(decl->Modifiers()) & notAClass) != 0) return false;
  SourceUnit* unit = expression->ContainingSourceUnit();
  if (!unit) return false;  // a detached expression has no tree to make the reference in
  // The node belongs to the unit's arena and must not be deleted or used after it. Each call makes
  // another one, so callers should compare such references by meaning, not by pointer. The parent
  // link set next lets lookups climb from it, though the expression doesn't list it as a child.
  auto* ref = unit->Arena().New<Ast::ClassTypeRef>(expression->Span(), decl->QualifiedName());
  ref->SetContainingElement(expression);
  type = ref;
  return true;
}

// Outputs are reset first, so they are empty whenever the result is false. A hook whose parent is
// neither a property nor a parameter gives false.
bool SyntaxFacts::TryGetPropertyDesc(const Ast::PropertyHookDecl* hook, VariableNameRef& name, Ast::TypeRef*& type) {
  name = VariableNameRef();
  type = nullptr;
  if (!hook) return false;
  Ast::LangElement* owner = hook->ContainingElement();
  if (auto* property = FastCast<Ast::PropertyDecl>(owner)) {
    name = VariableNameRef(property->NameSpan(), property->Name());
    type = property->Type();
    return true;
  }
  if (auto* param = FastCast<Ast::FormalParam>(owner)) {
    name = param->Name();
    type = param->TypeHint();  // null for the compact form
    return true;
  }
  return false;
}

}  // namespace Quillon::PHP::Syntax
