#include "text/Tokens.h"

#include <array>
#include <utility>

#include "syntax/Declarations.h"
#include "syntax/PhpMemberAttributes.h"
#include "text/Lexer.h"

namespace Quillon::PHP::Syntax {

namespace {

constexpr int kTokenCount = 403;

struct TokenTables {
  std::array<TokenCategory, kTokenCount> categories{};
  std::array<std::string_view, kTokenCount> names{};
};

constexpr TokenTables BuildTables() {
  constexpr std::pair<int, std::string_view> names[] = {
      {0, "END"},
      {33, "T_EXCLAM"},
      {34, "T_DOUBLE_QUOTES"},
      {36, "T_DOLLAR"},
      {37, "T_PERCENT"},
      {39, "T_SINGLE_QUOTES"},
      {40, "T_LPAREN"},
      {41, "T_RPAREN"},
      {42, "T_MUL"},
      {43, "T_PLUS"},
      {44, "T_COMMA"},
      {45, "T_MINUS"},
      {46, "T_DOT"},
      {47, "T_SLASH"},
      {58, "T_COLON"},
      {59, "T_SEMI"},
      {60, "T_LT"},
      {61, "T_EQ"},
      {62, "T_GT"},
      {63, "T_QUESTION"},
      {64, "T_AT"},
      {91, "T_LBRACKET"},
      {93, "T_RBRACKET"},
      {94, "T_CARET"},
      {96, "T_BACKQUOTE"},
      {123, "T_LBRACE"},
      {124, "T_PIPE"},
      {125, "T_RBRACE"},
      {126, "T_TILDE"},
      {128, "PREC_ARROW_FUNCTION"},
      {182, "T_NOELSE"},
      {192, "T_PUBLIC_SET"},
      {193, "T_PROTECTED_SET"},
      {194, "T_PRIVATE_SET"},
      {257, "T_ERROR"},
      {258, "T_REQUIRE_ONCE"},
      {259, "T_REQUIRE"},
      {260, "T_EVAL"},
      {261, "T_INCLUDE_ONCE"},
      {262, "T_INCLUDE"},
      {263, "T_LOGICAL_OR"},
      {264, "T_LOGICAL_XOR"},
      {265, "T_LOGICAL_AND"},
      {266, "T_PRINT"},
      {267, "T_YIELD"},
      {268, "T_DOUBLE_ARROW"},
      {269, "T_YIELD_FROM"},
      {270, "T_PLUS_EQUAL"},
      {271, "T_MINUS_EQUAL"},
      {272, "T_SL_EQUAL"},
      {273, "T_XOR_EQUAL"},
      {274, "T_OR_EQUAL"},
      {275, "T_AND_EQUAL"},
      {276, "T_MOD_EQUAL"},
      {277, "T_CONCAT_EQUAL"},
      {278, "T_DIV_EQUAL"},
      {279, "T_MUL_EQUAL"},
      {280, "T_SR_EQUAL"},
      {281, "T_POW_EQUAL"},
      {282, "T_COALESCE_EQUAL"},
      {283, "T_COALESCE"},
      {284, "T_BOOLEAN_OR"},
      {285, "T_BOOLEAN_AND"},
      {286, "T_IS_NOT_IDENTICAL"},
      {287, "T_IS_IDENTICAL"},
      {288, "T_IS_NOT_EQUAL"},
      {289, "T_IS_EQUAL"},
      {290, "T_SPACESHIP"},
      {291, "T_IS_SMALLER_OR_EQUAL"},
      {292, "T_IS_GREATER_OR_EQUAL"},
      {293, "T_SL"},
      {294, "T_SR"},
      {295, "T_INSTANCEOF"},
      {296, "T_BOOL_CAST"},
      {297, "T_OBJECT_CAST"},
      {298, "T_ARRAY_CAST"},
      {299, "T_STRING_CAST"},
      {300, "T_DOUBLE_CAST"},
      {301, "T_INT_CAST"},
      {302, "T_DEC"},
      {303, "T_INC"},
      {304, "T_UNSET_CAST"},
      {305, "T_POW"},
      {306, "T_NEW"},
      {307, "T_CLONE"},
      {308, "T_ELSEIF"},
      {309, "T_ELSE"},
      {310, "T_ENDIF"},
      {311, "T_PUBLIC"},
      {312, "T_DNUMBER"},
      {313, "T_PRIVATE"},
      {314, "T_FINAL"},
      {315, "T_ABSTRACT"},
      {316, "T_ENCAPSED_AND_WHITESPACE"},
      {317, "T_LNUMBER"},
      {318, "T_STRING_VARNAME"},
      {319, "T_STRING"},
      {320, "T_VARIABLE"},
      {321, "T_INLINE_HTML"},
      {322, "T_IF"},
      {323, "T_CONSTANT_ENCAPSED_STRING"},
      {324, "T_ECHO"},
      {325, "T_NUM_STRING"},
      {326, "T_EXIT"},
      {327, "T_ENDWHILE"},
      {328, "T_FOR"},
      {329, "T_DO"},
      {330, "T_WHILE"},
      {331, "T_ENDFOREACH"},
      {332, "T_DECLARE"},
      {333, "T_ENDFOR"},
      {334, "T_FOREACH"},
      {335, "T_SWITCH"},
      {336, "T_ENDSWITCH"},
      {337, "T_ENDDECLARE"},
      {338, "T_AS"},
      {339, "T_BREAK"},
      {340, "T_CONTINUE"},
      {341, "T_CASE"},
      {342, "T_DEFAULT"},
      {343, "T_FN"},
      {344, "T_CONST"},
      {345, "T_GOTO"},
      {346, "T_FUNCTION"},
      {347, "T_CATCH"},
      {348, "T_RETURN"},
      {349, "T_TRY"},
      {350, "T_USE"},
      {351, "T_FINALLY"},
      {352, "T_THROW"},
      {353, "T_STATIC"},
      {354, "T_INSTEADOF"},
      {355, "T_GLOBAL"},
      {356, "T_VAR"},
      {357, "T_PROTECTED"},
      {358, "T_ISSET"},
      {359, "T_EMPTY"},
      {360, "T_UNSET"},
      {361, "T_CLASS"},
      {362, "T_TRAIT"},
      {363, "T_HALT_COMPILER"},
      {364, "T_EXTENDS"},
      {365, "T_IMPLEMENTS"},
      {366, "T_INTERFACE"},
      {367, "T_LIST"},
      {368, "T_ARRAY"},
      {369, "T_OBJECT_OPERATOR"},
      {370, "T_LINE"},
      {371, "T_FILE"},
      {372, "T_CALLABLE"},
      {373, "T_CLASS_C"},
      {374, "T_TRAIT_C"},
      {375, "T_DIR"},
      {376, "T_FUNC_C"},
      {377, "T_COMMENT"},
      {378, "T_METHOD_C"},
      {379, "T_OPEN_TAG"},
      {380, "T_OPEN_TAG_WITH_ECHO"},
      {381, "T_DOC_COMMENT"},
      {382, "T_WHITESPACE"},
      {383, "T_START_HEREDOC"},
      {384, "T_CLOSE_TAG"},
      {385, "T_DOLLAR_OPEN_CURLY_BRACES"},
      {386, "T_CURLY_OPEN"},
      {387, "T_END_HEREDOC"},
      {388, "T_ENUM"},
      {389, "T_PROPERTY_C"},
      {390, "T_DOUBLE_COLON"},
      {391, "T_NAMESPACE"},
      {392, "T_NS_C"},
      {393, "T_NS_SEPARATOR"},
      {394, "T_ELLIPSIS"},
      {395, "T_MATCH"},
      {396, "T_NULLSAFE_OBJECT_OPERATOR"},
      {397, "T_ATTRIBUTE"},
      {398, "T_READONLY"},
      {399, "T_PIPE_OPERATOR"},
      {400, "T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG"},
      {401, "T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG"},
      {402, "T_VOID_CAST"},
  };
  constexpr std::pair<int, TokenCategory> categories[] = {
      {33, TokenCategory::Operator},
      {34, TokenCategory::String},
      {36, TokenCategory::Operator},
      {37, TokenCategory::Operator},
      {40, TokenCategory::Delimiter},
      {41, TokenCategory::Delimiter},
      {42, TokenCategory::Operator},
      {43, TokenCategory::Operator},
      {44, TokenCategory::Delimiter},
      {45, TokenCategory::Operator},
      {46, TokenCategory::Operator},
      {47, TokenCategory::Operator},
      {58, TokenCategory::Operator},
      {59, TokenCategory::Delimiter},
      {60, TokenCategory::Operator},
      {61, TokenCategory::Operator},
      {62, TokenCategory::Operator},
      {63, TokenCategory::Operator},
      {64, TokenCategory::Operator},
      {91, TokenCategory::Delimiter},
      {93, TokenCategory::Delimiter},
      {94, TokenCategory::Operator},
      {96, TokenCategory::String},
      {123, TokenCategory::Delimiter},
      {124, TokenCategory::Operator},
      {125, TokenCategory::Delimiter},
      {126, TokenCategory::Operator},
      {192, TokenCategory::Keyword},
      {193, TokenCategory::Keyword},
      {194, TokenCategory::Keyword},
      {258, TokenCategory::Keyword},
      {259, TokenCategory::Keyword},
      {260, TokenCategory::Keyword},
      {261, TokenCategory::Keyword},
      {262, TokenCategory::Keyword},
      {263, TokenCategory::Keyword},
      {264, TokenCategory::Keyword},
      {265, TokenCategory::Keyword},
      {266, TokenCategory::Keyword},
      {267, TokenCategory::Keyword},
      {268, TokenCategory::Operator},
      {270, TokenCategory::Operator},
      {271, TokenCategory::Operator},
      {272, TokenCategory::Operator},
      {273, TokenCategory::Operator},
      {274, TokenCategory::Operator},
      {275, TokenCategory::Operator},
      {276, TokenCategory::Operator},
      {277, TokenCategory::Operator},
      {278, TokenCategory::Operator},
      {279, TokenCategory::Operator},
      {280, TokenCategory::Operator},
      {281, TokenCategory::Operator},
      {282, TokenCategory::Operator},
      {283, TokenCategory::Operator},
      {284, TokenCategory::Operator},
      {285, TokenCategory::Operator},
      {286, TokenCategory::Operator},
      {287, TokenCategory::Operator},
      {288, TokenCategory::Operator},
      {289, TokenCategory::Operator},
      {290, TokenCategory::Operator},
      {291, TokenCategory::Operator},
      {292, TokenCategory::Operator},
      {293, TokenCategory::Operator},
      {294, TokenCategory::Operator},
      {295, TokenCategory::Keyword},
      {296, TokenCategory::Operator},
      {297, TokenCategory::Operator},
      {298, TokenCategory::Operator},
      {299, TokenCategory::Operator},
      {300, TokenCategory::Operator},
      {301, TokenCategory::Operator},
      {302, TokenCategory::Operator},
      {303, TokenCategory::Operator},
      {304, TokenCategory::Operator},
      {305, TokenCategory::Operator},
      {306, TokenCategory::Keyword},
      {307, TokenCategory::Keyword},
      {308, TokenCategory::Keyword},
      {309, TokenCategory::Keyword},
      {310, TokenCategory::Keyword},
      {311, TokenCategory::Keyword},
      {312, TokenCategory::Number},
      {313, TokenCategory::Keyword},
      {314, TokenCategory::Keyword},
      {315, TokenCategory::Keyword},
      {316, TokenCategory::String},
      {317, TokenCategory::Number},
      {318, TokenCategory::Identifier},
      {319, TokenCategory::Identifier},
      {320, TokenCategory::Variable},
      {321, TokenCategory::Html},
      {322, TokenCategory::Keyword},
      {323, TokenCategory::String},
      {324, TokenCategory::Keyword},
      {325, TokenCategory::String},
      {326, TokenCategory::Keyword},
      {327, TokenCategory::Keyword},
      {328, TokenCategory::Keyword},
      {329, TokenCategory::Keyword},
      {330, TokenCategory::Keyword},
      {331, TokenCategory::Keyword},
      {333, TokenCategory::Keyword},
      {334, TokenCategory::Keyword},
      {335, TokenCategory::Keyword},
      {336, TokenCategory::Keyword},
      {338, TokenCategory::Keyword},
      {339, TokenCategory::Keyword},
      {340, TokenCategory::Keyword},
      {341, TokenCategory::Keyword},
      {342, TokenCategory::Keyword},
      {343, TokenCategory::Keyword},
      {344, TokenCategory::Keyword},
      {345, TokenCategory::Keyword},
      {346, TokenCategory::Keyword},
      {347, TokenCategory::Keyword},
      {348, TokenCategory::Keyword},
      {349, TokenCategory::Keyword},
      {350, TokenCategory::Keyword},
      {351, TokenCategory::Keyword},
      {352, TokenCategory::Keyword},
      {353, TokenCategory::Keyword},
      {354, TokenCategory::Keyword},
      {355, TokenCategory::Keyword},
      {356, TokenCategory::Keyword},
      {357, TokenCategory::Keyword},
      {358, TokenCategory::Keyword},
      {359, TokenCategory::Keyword},
      {360, TokenCategory::Keyword},
      {361, TokenCategory::Keyword},
      {362, TokenCategory::Keyword},
      {364, TokenCategory::Keyword},
      {365, TokenCategory::Keyword},
      {366, TokenCategory::Keyword},
      {367, TokenCategory::Keyword},
      {368, TokenCategory::Keyword},
      {369, TokenCategory::Operator},
      {370, TokenCategory::Keyword},
      {371, TokenCategory::Keyword},
      {372, TokenCategory::Keyword},
      {373, TokenCategory::Keyword},
      {374, TokenCategory::Keyword},
      {375, TokenCategory::Keyword},
      {376, TokenCategory::Keyword},
      {377, TokenCategory::Comment},
      {378, TokenCategory::Keyword},
      {379, TokenCategory::ScriptTags},
      {380, TokenCategory::ScriptTags},
      {381, TokenCategory::Comment},
      {382, TokenCategory::WhiteSpace},
      {383, TokenCategory::String},
      {384, TokenCategory::ScriptTags},
      {385, TokenCategory::StringCode},
      {386, TokenCategory::StringCode},
      {387, TokenCategory::String},
      {388, TokenCategory::Keyword},
      {390, TokenCategory::Operator},
      {391, TokenCategory::Keyword},
      {393, TokenCategory::Delimiter},
      {394, TokenCategory::Operator},
      {397, TokenCategory::Delimiter},
      {398, TokenCategory::Keyword},
      {400, TokenCategory::Operator},
      {401, TokenCategory::Operator},
  };
  TokenTables t;
  for (auto& c : t.categories) c = TokenCategory::Unknown;
  for (auto [v, n] : names) t.names[v] = n;
  for (auto [v, c] : categories) t.categories[v] = c;
  return t;
}

constexpr TokenTables kTables = BuildTables();

}  // namespace

Tokens TokensExtension::AsTypeKeywordToken(PhpMemberAttributes typeAttributes) {
  switch (static_cast<uint16_t>(typeAttributes) & 0x580) {
    case 0x80: return Tokens::T_INTERFACE;
    case 0x100: return Tokens::T_TRAIT;
    case 0x400: return Tokens::T_ENUM;
    default: return Tokens::T_CLASS;
  }
}

Tokens TokensExtension::AsToken(PhpMemberAttributes flag) {
  switch (static_cast<int16_t>(static_cast<uint16_t>(flag))) {
    case 0: return Tokens::T_PUBLIC;
    case 1: return Tokens::T_PRIVATE;
    case 2: return Tokens::T_PROTECTED;
    case 4: return Tokens::T_READONLY;
    case 8: return Tokens::T_STATIC;
    case 0x20: return Tokens::T_ABSTRACT;
    case 0x40: return Tokens::T_FINAL;
    case 0x80: return Tokens::T_INTERFACE;
    case 0x100: return Tokens::T_TRAIT;
    case 0x400: return Tokens::T_ENUM;
    case 0x1000: return Tokens::T_PUBLIC_SET;
    case 0x2000: return Tokens::T_PRIVATE_SET;
    case 0x4000: return Tokens::T_PROTECTED_SET;
    default: return Tokens::T_ERROR;
  }
}

Tokens TokensExtension::AsTypeKeywordToken(const Ast::TypeDecl& type) { return AsTypeKeywordToken(type.Modifiers()); }

bool TokensExtension::IsCast(Tokens token) {
  int v = static_cast<int>(token);
  return (v >= 296 && v <= 301) || v == 304;
}

TokenCategory TokensExtension::GetTokenCategory(Tokens token) {
  int v = static_cast<int>(token);
  if (v < 0 || v >= kTokenCount) return TokenCategory::Unknown;
  return kTables.categories[v];
}

TokenCategory TokensExtension::GetTokenCategory(Tokens token, const Lexer& lexer) {
  switch (token) {
    case Tokens::T_DOLLAR:
    case Tokens::T_OBJECT_OPERATOR:
    case Tokens::T_RBRACE:
    case Tokens::T_VARIABLE:
      return IsInString(lexer) ? TokenCategory::StringCode : GetTokenCategory(token);
    case Tokens::T_LBRACKET:
    case Tokens::T_RBRACKET:
    case Tokens::T_LBRACE:
    case Tokens::T_STRING:
      return IsInString(lexer) ? TokenCategory::String : GetTokenCategory(token);
    default:
      return GetTokenCategory(token);
  }
}

bool TokensExtension::IsInString(int32_t state) {
  switch (static_cast<Lexer::LexicalStates>(state)) {
    case Lexer::LexicalStates::ST_DOUBLE_QUOTES:
    case Lexer::LexicalStates::ST_BACKQUOTE:
    case Lexer::LexicalStates::ST_HEREDOC:
    case Lexer::LexicalStates::ST_IN_STRING:
    case Lexer::LexicalStates::ST_IN_SHELL:
    case Lexer::LexicalStates::ST_IN_HEREDOC:
      return true;
    default:
      return false;
  }
}

bool TokensExtension::IsInString(const Lexer& lexer) {
  int32_t state = static_cast<int32_t>(lexer.CurrentLexicalState());
  if (state == static_cast<int32_t>(Lexer::LexicalStates::ST_LOOKING_FOR_PROPERTY)) state = lexer.PreviousLexicalState();
  return IsInString(state);
}

std::string_view TokensExtension::TokenName(Tokens token) {
  int v = static_cast<int>(token);
  if (v < 0 || v >= kTokenCount) return {};
  return kTables.names[v];
}

}  // namespace Quillon::PHP::Syntax
