#pragma once
// The error sink, its empty form and the generic syntax error live with the
// parser's catalogue in SyntaxErrors.h.
#include "parser/SyntaxErrors.h"
