#pragma once
// The PHP token kinds shared by the lexer, the grammar tables, the token buffer,
// the formatter and the colouring of tokens. The numbers are fixed: parse tables
// and recorded token streams store them, so members are never renumbered.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/Span.h"

namespace Quillon::PHP::Syntax {

enum class PhpMemberAttributes : uint16_t;
namespace Ast {
class TypeDecl;
}

// EOF collides with the C library's macro; the enumerator keeps its name, and
// code that includes <cstdio> spells the end of input Tokens::END.
#pragma push_macro("EOF")
#undef EOF
enum class Tokens : int32_t {
  END = 0,
  EOF = 0,
  T_EXCLAM = 33,
  T_DOUBLE_QUOTES = 34,
  T_DOLLAR = 36,
  T_PERCENT = 37,
  T_SINGLE_QUOTES = 39,
  T_LPAREN = 40,
  T_RPAREN = 41,
  T_MUL = 42,
  T_PLUS = 43,
  T_COMMA = 44,
  T_MINUS = 45,
  T_DOT = 46,
  T_SLASH = 47,
  T_COLON = 58,
  T_SEMI = 59,
  T_LT = 60,
  T_EQ = 61,
  T_GT = 62,
  T_QUESTION = 63,
  T_AT = 64,
  T_LBRACKET = 91,
  T_RBRACKET = 93,
  T_CARET = 94,
  T_BACKQUOTE = 96,
  T_LBRACE = 123,
  T_PIPE = 124,
  T_RBRACE = 125,
  T_TILDE = 126,
  PREC_ARROW_FUNCTION = 128,
  T_NOELSE = 182,
  T_PUBLIC_SET = 192,
  T_PROTECTED_SET = 193,
  T_PRIVATE_SET = 194,
  T_ERROR = 257,
  T_REQUIRE_ONCE = 258,
  T_REQUIRE = 259,
  T_EVAL = 260,
  T_INCLUDE_ONCE = 261,
  T_INCLUDE = 262,
  T_LOGICAL_OR = 263,
  T_LOGICAL_XOR = 264,
  T_LOGICAL_AND = 265,
  T_PRINT = 266,
  T_YIELD = 267,
  T_DOUBLE_ARROW = 268,
  T_YIELD_FROM = 269,
  T_PLUS_EQUAL = 270,
  T_MINUS_EQUAL = 271,
  T_SL_EQUAL = 272,
  T_XOR_EQUAL = 273,
  T_OR_EQUAL = 274,
  T_AND_EQUAL = 275,
  T_MOD_EQUAL = 276,
  T_CONCAT_EQUAL = 277,
  T_DIV_EQUAL = 278,
  T_MUL_EQUAL = 279,
  T_SR_EQUAL = 280,
  T_POW_EQUAL = 281,
  T_COALESCE_EQUAL = 282,
  T_COALESCE = 283,
  T_BOOLEAN_OR = 284,
  T_BOOLEAN_AND = 285,
  T_IS_NOT_IDENTICAL = 286,
  T_IS_IDENTICAL = 287,
  T_IS_NOT_EQUAL = 288,
  T_IS_EQUAL = 289,
  T_SPACESHIP = 290,
  T_IS_SMALLER_OR_EQUAL = 291,
  T_IS_GREATER_OR_EQUAL = 292,
  T_SL = 293,
  T_SR = 294,
  T_INSTANCEOF = 295,
  T_BOOL_CAST = 296,
  T_OBJECT_CAST = 297,
  T_ARRAY_CAST = 298,
  T_STRING_CAST = 299,
  T_DOUBLE_CAST = 300,
  T_INT_CAST = 301,
  T_DEC = 302,
  T_INC = 303,
  T_UNSET_CAST = 304,
  T_POW = 305,
  T_NEW = 306,
  T_CLONE = 307,
  T_ELSEIF = 308,
  T_ELSE = 309,
  T_ENDIF = 310,
  T_PUBLIC = 311,
  T_DNUMBER = 312,
  T_PRIVATE = 313,
  T_FINAL = 314,
  T_ABSTRACT = 315,
  T_ENCAPSED_AND_WHITESPACE = 316,
  T_LNUMBER = 317,
  T_STRING_VARNAME = 318,
  T_STRING = 319,
  T_VARIABLE = 320,
  T_INLINE_HTML = 321,
  T_IF = 322,
  T_CONSTANT_ENCAPSED_STRING = 323,
  T_ECHO = 324,
  T_NUM_STRING = 325,
  T_EXIT = 326,
  T_ENDWHILE = 327,
  T_FOR = 328,
  T_DO = 329,
  T_WHILE = 330,
  T_ENDFOREACH = 331,
  T_DECLARE = 332,
  T_ENDFOR = 333,
  T_FOREACH = 334,
  T_SWITCH = 335,
  T_ENDSWITCH = 336,
  T_ENDDECLARE = 337,
  T_AS = 338,
  T_BREAK = 339,
  T_CONTINUE = 340,
  T_CASE = 341,
  T_DEFAULT = 342,
  T_FN = 343,
  T_CONST = 344,
  T_GOTO = 345,
  T_FUNCTION = 346,
  T_CATCH = 347,
  T_RETURN = 348,
  T_TRY = 349,
  T_USE = 350,
  T_FINALLY = 351,
  T_THROW = 352,
  T_STATIC = 353,
  T_INSTEADOF = 354,
  T_GLOBAL = 355,
  T_VAR = 356,
  T_PROTECTED = 357,
  T_ISSET = 358,
  T_EMPTY = 359,
  T_UNSET = 360,
  T_CLASS = 361,
  T_TRAIT = 362,
  T_HALT_COMPILER = 363,
  T_EXTENDS = 364,
  T_IMPLEMENTS = 365,
  T_INTERFACE = 366,
  T_LIST = 367,
  T_ARRAY = 368,
  T_OBJECT_OPERATOR = 369,
  T_LINE = 370,
  T_FILE = 371,
  T_CALLABLE = 372,
  T_CLASS_C = 373,
  T_TRAIT_C = 374,
  T_DIR = 375,
  T_FUNC_C = 376,
  T_COMMENT = 377,
  T_METHOD_C = 378,
  T_OPEN_TAG = 379,
  T_OPEN_TAG_WITH_ECHO = 380,
  T_DOC_COMMENT = 381,
  T_WHITESPACE = 382,
  T_START_HEREDOC = 383,
  T_CLOSE_TAG = 384,
  T_DOLLAR_OPEN_CURLY_BRACES = 385,
  T_CURLY_OPEN = 386,
  T_END_HEREDOC = 387,
  T_ENUM = 388,
  T_PROPERTY_C = 389,
  T_DOUBLE_COLON = 390,
  T_NAMESPACE = 391,
  T_NS_C = 392,
  T_NS_SEPARATOR = 393,
  T_ELLIPSIS = 394,
  T_MATCH = 395,
  T_NULLSAFE_OBJECT_OPERATOR = 396,
  T_ATTRIBUTE = 397,
  T_READONLY = 398,
  T_PIPE_OPERATOR = 399,
  T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG = 400,
  T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG = 401,
  T_VOID_CAST = 402,
};
#pragma pop_macro("EOF")

// Colouring categories of tokens.
enum class TokenCategory : int32_t {
  Comment = 0,
  Delimiter = 1,
  Identifier = 2,
  Keyword = 3,
  LineComment = 4,
  Number = 5,
  Operator = 6,
  String = 7,
  Text = 8,
  Unknown = 9,
  WhiteSpace = 10,
  Variable = 11,
  ScriptTags = 12,
  StringCode = 13,
  Html = 14,
};

class Lexer;

// Mapping of modifiers and type declarations to keyword tokens, and the colouring
// category of a token.
struct TokensExtension {
  // The declaration keyword from the type-kind bits (0x80 interface, 0x100 trait,
  // 0x400 enum) of a type declaration's member attributes; anything else is a class.
  static Tokens AsTypeKeywordToken(PhpMemberAttributes typeAttributes);
  static Tokens AsTypeKeywordToken(const Ast::TypeDecl& type);
  // The keyword of exactly one modifier flag; combinations give T_ERROR.
  static Tokens AsToken(PhpMemberAttributes flag);
  static bool IsCast(Tokens token);
  // Category outside strings (the token's own row).
  static TokenCategory GetTokenCategory(Tokens token);
  // Category of a token just returned by the lexer: a few tokens colour differently
  // inside strings.
  static TokenCategory GetTokenCategory(Tokens token, const Lexer& lexer);
  static bool IsInString(int32_t lexicalState);
  static bool IsInString(const Lexer& lexer);
  // The member's name ("T_STRING", "T_SEMI", "END"), or empty for a value that is no member.
  static std::string_view TokenName(Tokens token);
};

// Read-only view of one recorded token, as the formatter consumes it.
class ISourceToken {
 public:
  virtual ~ISourceToken() = default;
  virtual Tokens Token() const = 0;
  virtual Text::Span Span() const = 0;
  virtual bool HasLine() const = 0;
  virtual int32_t Line() const = 0;
  virtual bool HasCategory() const = 0;
  virtual int32_t Category() const = 0;
};

class SourceToken final : public ISourceToken {
 public:
  // A negative line means no line; a category of exactly -1 means no category.
  SourceToken(Tokens token, Text::Span position, int32_t line, int32_t category)
      : token_(token),
        position_(position),
        hasLine_(line >= 0),
        line_(line >= 0 ? line : 0),
        hasCategory_(category != -1),
        category_(category != -1 ? category : 0) {}

  Tokens Token() const override { return token_; }
  Text::Span Span() const override { return position_; }
  bool HasLine() const override { return hasLine_; }
  int32_t Line() const override { return line_; }
  bool HasCategory() const override { return hasCategory_; }
  int32_t Category() const override { return category_; }

 private:
  Tokens token_;
  Text::Span position_;
  bool hasLine_;
  int32_t line_;
  bool hasCategory_;
  int32_t category_;
};

// Random access to recorded tokens by span, as the formatter reads them.
class ISourceTokenProvider {
 public:
  virtual ~ISourceTokenProvider() = default;
  // The first token of `kind` among those overlapping `span`; `defaultToken` when there is none.
  virtual std::shared_ptr<const ISourceToken> GetTokenAt(Text::Span span, Tokens kind,
                                                         std::shared_ptr<const ISourceToken> defaultToken) = 0;
  // The text of the token's span; `defaultText` for no token, a span of negative
  // length or one that ends past the text.
  virtual std::u16string GetTokenText(const ISourceToken* token, std::u16string_view defaultText) = 0;
};

}  // namespace Quillon::PHP::Syntax
