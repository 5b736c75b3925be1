#pragma once
// The lexer's start conditions, apart from the lexer, so that a source unit can
// name the state its text starts in without compiling the lexer's hot path.
#include <cstdint>

namespace Quillon::PHP::Syntax {

enum class LexicalStates : int32_t {
  INITIAL = 0,
  ST_IN_SCRIPTING = 1,
  ST_DOUBLE_QUOTES = 2,
  ST_SINGLE_QUOTES = 3,
  ST_BACKQUOTE = 4,
  ST_HEREDOC = 5,
  ST_NEWDOC = 6,
  ST_LOOKING_FOR_PROPERTY = 7,
  ST_LOOKING_FOR_VARNAME = 8,
  ST_DOC_COMMENT = 9,
  ST_COMMENT = 10,
  ST_ONE_LINE_COMMENT = 11,
  ST_VAR_OFFSET = 12,
  ST_END_HEREDOC = 13,
  ST_NOWDOC = 14,
  ST_HALT_COMPILER1 = 15,
  ST_HALT_COMPILER2 = 16,
  ST_HALT_COMPILER3 = 17,
  ST_IN_STRING = 18,
  ST_IN_SHELL = 19,
  ST_IN_HEREDOC = 20,
  // After "__halt_compiler();": the rest of the text is data.
  ST_AFTER_HALT_COMPILER = 21,
};

}  // namespace Quillon::PHP::Syntax
