#pragma once
// The parser's diagnostic catalogue lives in SyntaxErrors.h; this name stays for
// the code that includes it from the lexer's side.
#include "parser/SyntaxErrors.h"
