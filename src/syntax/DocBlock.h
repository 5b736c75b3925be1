#pragma once
// The doc-block types the lexer hands out, under the names its code uses; they
// are the tree's own (PHPDocBlock.h).
#include "syntax/PHPDocBlock.h"

namespace Quillon::PHP::Syntax {

using Ast::IDocBlock;
using Ast::IDocBlockFactory;
using Ast::PHPDocBlock;

}  // namespace Quillon::PHP::Syntax
