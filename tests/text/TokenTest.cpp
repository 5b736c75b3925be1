// Token categories, modifier keywords and recorded tokens.
#include <gtest/gtest.h>

#include "text/PhpMemberAttributes.h"
#include "text/Tokens.h"

using namespace Quillon::PHP::Syntax;
using A = PhpMemberAttributes;

// Each row pairs a token with the category GetTokenCategory must return. The Unknown rows matter
// as much as the others: T_MATCH and T_YIELD_FROM are expected to have no category although T_FN
// is a Keyword, so filling in the mapping by analogy fails here.
TEST(TokenTest, Categories) {
  const std::pair<Tokens, TokenCategory> cases[] = {
      {Tokens::T_MATCH, TokenCategory::Unknown},       {Tokens::T_FN, TokenCategory::Keyword},
      {Tokens::T_YIELD_FROM, TokenCategory::Unknown},  {Tokens::T_NS_C, TokenCategory::Unknown},
      {Tokens::T_PUBLIC_SET, TokenCategory::Keyword},  {Tokens::T_SEMI, TokenCategory::Delimiter},
      {Tokens::T_AT, TokenCategory::Operator},         {Tokens::T_DOC_COMMENT, TokenCategory::Comment},
      {Tokens::T_INLINE_HTML, TokenCategory::Html},    {Tokens::T_CLOSE_TAG, TokenCategory::ScriptTags},
      {Tokens::T_CURLY_OPEN, TokenCategory::StringCode}, {Tokens::T_SINGLE_QUOTES, TokenCategory::Unknown},
      {Tokens::T_STRING, TokenCategory::Identifier},   {Tokens::T_VARIABLE, TokenCategory::Variable},
      {Tokens::T_ERROR, TokenCategory::Unknown},       {Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, TokenCategory::Operator},
      {static_cast<Tokens>(5000), TokenCategory::Unknown},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the streamed number tells which row failed.
  for (auto [token, category] : cases) EXPECT_EQ(TokensExtension::GetTokenCategory(token), category) << static_cast<int>(token);
}

TEST(TokenTest, ModifierKeywords) {
  EXPECT_EQ(TokensExtension::AsToken(A::Public), Tokens::T_PUBLIC);
  EXPECT_EQ(TokensExtension::AsToken(A::Static), Tokens::T_STATIC);  // public|static is 8
  // Two modifiers in one mask give T_ERROR; neither is preferred over the other.
  EXPECT_EQ(TokensExtension::AsToken(A::Private | A::Static), Tokens::T_ERROR);
  EXPECT_EQ(TokensExtension::AsToken(A::ReadOnly), Tokens::T_READONLY);
  EXPECT_EQ(TokensExtension::AsToken(A::ProtectedSet), Tokens::T_PROTECTED_SET);
  EXPECT_EQ(TokensExtension::AsTypeKeywordToken(A::Interface), Tokens::T_INTERFACE);
  // Unlike AsToken, a modifier beside the type kind does not disturb the result: Final is ignored
  // and Enum decides.
  EXPECT_EQ(TokensExtension::AsTypeKeywordToken(A::Enum | A::Final), Tokens::T_ENUM);
  // Two kinds at once match neither keyword and end in T_CLASS, the same answer as for a mask with
  // no kind, such as Abstract alone below.
  EXPECT_EQ(TokensExtension::AsTypeKeywordToken(A::Interface | A::Trait), Tokens::T_CLASS);
  EXPECT_EQ(TokensExtension::AsTypeKeywordToken(A::Abstract), Tokens::T_CLASS);
}

TEST(TokenTest, Casts) {
  EXPECT_TRUE(TokensExtension::IsCast(Tokens::T_BOOL_CAST));
  EXPECT_TRUE(TokensExtension::IsCast(Tokens::T_INT_CAST));
  EXPECT_TRUE(TokensExtension::IsCast(Tokens::T_UNSET_CAST));
  EXPECT_FALSE(TokensExtension::IsCast(Tokens::T_DEC));
  // T_VOID_CAST does not count as a cast here, so code that branches on IsCast has to handle it
  // separately.
  EXPECT_FALSE(TokensExtension::IsCast(Tokens::T_VOID_CAST));
}

TEST(TokenTest, SourceTokenLineAndCategory) {
  // The last two arguments are the line and the category. The same -5 means "no line" for the
  // first, read back as 0, but is kept as a real category by the second.
  SourceToken noLine(Tokens::T_ECHO, Quillon::PHP::Text::Span(3, 4), -5, -5);
  EXPECT_FALSE(noLine.HasLine());
  EXPECT_EQ(noLine.Line(), 0);
  EXPECT_TRUE(noLine.HasCategory());
  EXPECT_EQ(noLine.Category(), -5);

  SourceToken none(Tokens::T_ECHO, Quillon::PHP::Text::Span(3, 4), 0, -1);
  EXPECT_TRUE(none.HasLine());
  EXPECT_FALSE(none.HasCategory());
}
