#include "text/Tokens.h"

// The token queries that read the lexer's states or a type declaration; the
// token kinds themselves are declared below both, in text/.
#include "parser/Lexer.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Syntax {

Tokens TokensExtension::AsTypeKeywordToken(const Ast::TypeDecl& type) { return AsTypeKeywordToken(type.Modifiers()); }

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

}  // namespace Quillon::PHP::Syntax
