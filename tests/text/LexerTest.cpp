/*
 * Checks that a fresh lexer returns the open tag first.
 */
#include <gtest/gtest.h>

#include "text/Lexer.h"

using namespace Quillon::PHP::Syntax;

TEST(LexerSmoke, Builds) {
  Lexer lexer(u"<?php echo 1;");
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_OPEN_TAG);
}
