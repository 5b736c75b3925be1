// The scanning machine: end of input, positions, line-start tracking, saved line
// states, token categories, and lexers started in states that pop.
#include <gtest/gtest.h>

#include "LexerTestSupport.h"

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Testing;
using LS = Lexer::LexicalStates;
using Quillon::PHP::Text::Span;

// Runs short PHP texts through a Lexer and checks what comes with each token besides its kind: its
// position, its text, the line-start flag, and the state that can be saved and put back.
// GetNextToken moves the lexer on, and TokenPosition, TokenTextSpan and AtLineStart then describe
// the token just fetched, so a check has to come before the next fetch. Lexical state is carried
// over a Reset, or from one lexer to another, by a CompressedState.
TEST(LexerStateTest, EndOfInputRepeats) {
  Lexer empty(u"");
  EXPECT_EQ(empty.GetNextToken(), Tokens::END);
  EXPECT_EQ(empty.GetNextToken(), Tokens::END);

  Lexer one(u"<?php ;");
  while (one.GetNextToken() != Tokens::END) {
  }
  EXPECT_EQ(one.GetNextToken(), Tokens::END);
  EXPECT_EQ(one.TokenPosition(), Span(7, 0));
}

TEST(LexerStateTest, PositionsStartAtTheShift) {
  // The last argument shifts the first position. The open tag takes the blank after it and covers
  // 100 to 105, so echo begins at 106.
  Lexer lexer(u"<?php echo", nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 100);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_OPEN_TAG);
  EXPECT_EQ(lexer.TokenPosition(), Span(100, 6));
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_ECHO);
  EXPECT_EQ(lexer.TokenPosition(), Span(106, 4));
  EXPECT_EQ(lexer.TokenTextSpan(), u"echo");
  EXPECT_EQ(*lexer.TokenText(), u"echo");
}

// Every token starts where the one before it ended, whichever way it is
// fetched: one by one, or with the white space before it passed over (whose
// span then comes apart), and the line start after it is the same either way.
// After a Reset the positions start at 0.
TEST(LexerStateTest, PositionsFollowTheTokensWithOrWithoutWhite) {
  const std::u16string texts[] = {
      u"<?php\r\n\t\t$a = 'x';  # c\n\t/** d */ \n  f( $b ->c , \"q$d\" ) ;\n?>\nhtml<?= 1 ?>",
      u"<?php $x = <<<EOT\n  a {$y} b\n  EOT;\n echo `ls $z` ; // end",
      u"<?php\n\n\t \t \r\n        if($a){}\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tfunctionx ",
      u"<?php // c\n\t$a = <<<EOT\n x\n EOT;\n$b = <<<'N'\n\n  N\n;?>\n",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    Lexer single(text, nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 100);
    std::vector<std::pair<Tokens, Span>> tokens;
    std::vector<bool> lineStarts;
    // The running end of the tokens seen so far. Comparing each position with Span(at, length)
    // rules out both gaps and overlaps between tokens.
    int32_t at = 100;
    for (Tokens t; (t = single.GetNextToken()) != Tokens::END;) {
      ASSERT_EQ(single.TokenPosition(), Span(at, static_cast<int32_t>(single.TokenTextSpan().size())));
      at += single.TokenPosition().Length;
      tokens.emplace_back(t, single.TokenPosition());
      lineStarts.push_back(single.AtLineStart());
    }
    EXPECT_EQ(at, 100 + static_cast<int32_t>(text.size()));
    EXPECT_EQ(single.TokenPosition(), Span(at, 0));

    Lexer joined(text, nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 100);
    // Walks the list recorded by the one-by-one run. White space passed over uses up an entry of
    // its own, and the token returned with it uses up the next.
    size_t i = 0;
    for (;;) {
      Span white;
      const Tokens t = joined.GetNextTokenAfterWhite(white);
      if (white.Length != 0) {
        ASSERT_LT(i, tokens.size());
        EXPECT_EQ(tokens[i].first, Tokens::T_WHITESPACE);
        EXPECT_EQ(white, tokens[i].second);
        ++i;
      } else {
        // With no white space the span is empty but still has a place: the start of the token just
        // fetched, or the end of the text once the list is used up.
        EXPECT_EQ(white.Start, i < tokens.size() ? tokens[i].second.Start : at);
      }
      // END is checked only after the white space, so that a blank at the very end of a text, as
      // in the third one, is still compared.
      if (t == Tokens::END) break;
      ASSERT_LT(i, tokens.size());
      EXPECT_EQ(t, tokens[i].first);
      EXPECT_EQ(joined.TokenPosition(), tokens[i].second);
      EXPECT_EQ(joined.AtLineStart(), lineStarts[i]) << i;
      ++i;
    }
    EXPECT_EQ(i, tokens.size());

    single.Reset(text);
    ASSERT_NE(single.GetNextToken(), Tokens::END);
    EXPECT_EQ(single.TokenPosition().Start, 0);
  }
}

TEST(LexerStateTest, TokenTextOperations) {
  Lexer lexer(u"<?php $name;");
  lexer.GetNextToken();
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_VARIABLE);
  EXPECT_EQ(lexer.GetTokenChar(1), u'n');
  EXPECT_EQ(*lexer.GetTokenString(true), u"$name");
  EXPECT_EQ(*lexer.GetTokenSubstring(1, false), u"name");
  EXPECT_EQ(*lexer.GetTokenSubstring(1, 2, true), u"na");
  EXPECT_EQ(lexer.GetTokenSubstring(1, true), lexer.GetTokenSubstring(1, true));  // one shared string
  // $name has five units, so 4 is its last valid offset. The semicolon that follows in the text
  // must not be reachable through the token.
  EXPECT_THROW(lexer.GetTokenChar(5), Quillon::Platform::IndexOutOfRangeException);
  EXPECT_THROW(lexer.GetTokenChar(-1), Quillon::Platform::IndexOutOfRangeException);
  // From offset 3 only "me" is left, so a length of 3 runs one unit past the token.
  EXPECT_THROW(lexer.GetTokenSubstring(3, 3, false), Quillon::Platform::IndexOutOfRangeException);
  // The shared text is the current token's, however often it is asked for.
  EXPECT_EQ(*lexer.TokenText(), u"$name");
  EXPECT_EQ(*lexer.TokenText(), u"$name");
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_SEMI);
  EXPECT_EQ(*lexer.TokenText(), u";");
}

TEST(LexerStateTest, ReportErrorNamesTheCurrentToken) {
  RecordingErrorSink errors;
  Lexer lexer(u"<?php )", nullptr, &errors);
  lexer.GetNextToken();
  lexer.GetNextToken();
  // The report is about the token last fetched, here the parenthesis at offset 6, so the call has
  // to come before the next fetch.
  lexer.ReportError({});
  EXPECT_EQ(lexer.GetNextToken(), Tokens::END);
  lexer.ReportError({});
  ASSERT_EQ(errors.Errors.size(), 2u);
  EXPECT_EQ(errors.Errors[0].Id, 2014);
  EXPECT_EQ(errors.Errors[0].Argument, u"unexpected token ')'");
  EXPECT_EQ(errors.Errors[0].Position, Span(6, 1));
  EXPECT_EQ(errors.Errors[1].Argument, u"unexpected end of file (EOF)");
}

TEST(LexerStateTest, LineStartFollowsTheLastToken) {
  Lexer lexer(u"a\r\nb c", nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, LS::ST_IN_SCRIPTING);
  // A lexer started in scripting does not count as being at a line start, even at position 0.
  // After a Reset it does, as ResetStartsAtALineStart shows.
  EXPECT_FALSE(lexer.AtLineStart());
  lexer.GetNextToken();  // a
  EXPECT_FALSE(lexer.AtLineStart());
  lexer.GetNextToken();  // CR LF
  EXPECT_TRUE(lexer.AtLineStart());
  lexer.GetNextToken();  // b
  EXPECT_FALSE(lexer.AtLineStart());
}

// Tags and inline HTML between them: a tag that takes a line break leaves the
// lexer at a line start; inline HTML before a tag does not, whatever it ends in.
TEST(LexerStateTest, LineStartAroundTags) {
  Lexer lexer(u"a?>\n<b>\n<?php ?>\r<?php\n?>", nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0,
              LS::ST_IN_SCRIPTING);
  // The same tag gives both answers: "<?php " takes a blank and leaves the flag unset, while
  // "<?php" with a line feed takes the break and sets it. A lone CR counts as a break too.
  const std::tuple<Tokens, std::u16string_view, bool> expected[] = {
      {Tokens::T_STRING, u"a", false},          {Tokens::T_CLOSE_TAG, u"?>\n", true},
      {Tokens::T_INLINE_HTML, u"<b>\n", false}, {Tokens::T_OPEN_TAG, u"<?php ", false},
      {Tokens::T_CLOSE_TAG, u"?>\r", true},     {Tokens::T_OPEN_TAG, u"<?php\n", true},
      {Tokens::T_CLOSE_TAG, u"?>", false},
  };
  for (const auto& [kind, text, lineStart] : expected) {
    EXPECT_EQ(lexer.GetNextToken(), kind) << Narrow(std::u16string(text));
    EXPECT_EQ(lexer.TokenTextSpan(), text);
    EXPECT_EQ(lexer.AtLineStart(), lineStart) << Narrow(std::u16string(text));
  }
  EXPECT_EQ(lexer.GetNextToken(), Tokens::END);
}

TEST(LexerStateTest, ResetStartsAtALineStart) {
  // The closing label at the very start of a text handed to Reset is recognised.
  Lexer lexer(u"<?php $x = <<<EOT\nabc\n");
  while (lexer.GetNextToken() != Tokens::END) {
  }
  ASSERT_EQ(lexer.CurrentLexicalState(), LS::ST_HEREDOC);
  // Saved before the Reset and restored after it, so that the new text is read as the continuation
  // of the heredoc, with EOT still the label to look for.
  Lexer::CompressedState saved(lexer);
  lexer.Reset(u"EOT;");
  lexer.RestoreCompressedState(saved);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_END_HEREDOC);
  EXPECT_EQ(lexer.TokenTextSpan(), u"EOT");
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_SEMI);
}

TEST(LexerStateTest, SavedStateKeepsTheStackTopFirst) {
  Lexer lexer(u"<?php \"{$a");
  while (lexer.GetNextToken() != Tokens::END) {
  }
  // Inside "{$ ... the stack holds the string state, then the interpolation state.
  EXPECT_EQ(lexer.CurrentLexicalState(), LS::ST_IN_SCRIPTING);
  Lexer::CompressedState saved(lexer);
  // The top comes first: the state that the closing brace returns to stands ahead of the one
  // beneath it.
  ASSERT_EQ(saved.StateStack, (std::vector<int32_t>{static_cast<int32_t>(LS::ST_IN_STRING), static_cast<int32_t>(LS::ST_DOUBLE_QUOTES)}));
  EXPECT_EQ(lexer.PreviousLexicalState(), static_cast<int32_t>(LS::ST_IN_STRING));

  Lexer other(u"");
  // An empty stack gives -1, which is why the value is compared as an int32_t and not as a state.
  EXPECT_EQ(other.PreviousLexicalState(), -1);
  other.Reset(u"} x\"");
  // This lexer never saw the opening quote. The restored stack alone makes the brace return to the
  // string, " x" come out as string text, and the last quote lead back to scripting.
  other.RestoreCompressedState(saved);
  EXPECT_EQ(other.PreviousLexicalState(), static_cast<int32_t>(LS::ST_IN_STRING));
  EXPECT_EQ(other.GetNextToken(), Tokens::T_RBRACE);
  EXPECT_EQ(other.GetNextToken(), Tokens::T_ENCAPSED_AND_WHITESPACE);
  EXPECT_EQ(other.GetNextToken(), Tokens::T_DOUBLE_QUOTES);
  EXPECT_EQ(other.CurrentLexicalState(), LS::ST_IN_SCRIPTING);
}

TEST(LexerStateTest, SavedStateHashes) {
  Lexer::CompressedState plain;
  plain.LexicalState = 1;
  // Pins the exact hash of a state whose other fields keep their defaults, so a change to the
  // formula shows up here.
  EXPECT_EQ(plain.GetHashCode(), 36774727 ^ 128);

  Lexer::CompressedState a = plain, b = plain;
  a.StateStack = {2, 18};
  b.StateStack = {18, 2};
  EXPECT_NE(a.GetHashCode(), b.GetHashCode());
  EXPECT_FALSE(a == b);
}

TEST(LexerStateTest, SavedHeredocLabelOutlivesItsText) {
  Lexer::CompressedState saved;
  {
    // The label stays set after the closing line, with the indentation measured there.
    std::u16string text = u"<?php <<<EOT\n  EOT;\n";
    Lexer lexer(text);
    while (lexer.GetNextToken() != Tokens::END) {
    }
    // The lexer and the text it reads both end with this block, while saved lives on, so the label
    // read below must not depend on either of them.
    saved = Lexer::CompressedState(lexer);
  }
  ASSERT_NE(saved.HereDocValue, nullptr);
  EXPECT_EQ(saved.HereDocValue->Label(), u"EOT");
  EXPECT_EQ(saved.HereDocValue->Indentation(), u"  ");
}

TEST(LexerStateTest, CategoriesInsideAndOutsideStrings) {
  Lexer code(u"<?php $a->b");
  code.GetNextToken();
  EXPECT_EQ(TokensExtension::GetTokenCategory(code.GetNextToken(), code), TokenCategory::Variable);
  EXPECT_EQ(TokensExtension::GetTokenCategory(code.GetNextToken(), code), TokenCategory::Operator);
  EXPECT_EQ(TokensExtension::GetTokenCategory(code.GetNextToken(), code), TokenCategory::Identifier);

  // The same $a->b inside an open string. T_VARIABLE was Variable above and is StringCode here, so
  // the category depends on the lexer's state as well as on the token.
  Lexer text(u"<?php \"$a->b x");
  text.GetNextToken();
  text.GetNextToken();  // the opening quote
  EXPECT_EQ(TokensExtension::GetTokenCategory(text.GetNextToken(), text), TokenCategory::StringCode);  // $a
  EXPECT_EQ(TokensExtension::GetTokenCategory(text.GetNextToken(), text), TokenCategory::StringCode);  // ->
  EXPECT_EQ(TokensExtension::GetTokenCategory(text.GetNextToken(), text), TokenCategory::String);      // b

  Lexer alone(u"x", nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, LS::ST_LOOKING_FOR_PROPERTY);
  EXPECT_FALSE(TokensExtension::IsInString(alone));
}

TEST(LexerStateTest, StatesThatPopNeverLoopWithAnEmptyStack) {
  struct Case {
    LS state;
    std::u16string text;
    std::vector<Tokens> expected;
  };
  // These states return to the one below them on the stack, and here there is none. For "(x" no
  // name is found, T_ERROR is given, and x still comes out as an ordinary name.
  const Case cases[] = {
      {LS::ST_LOOKING_FOR_PROPERTY, u"(x", {Tokens::T_ERROR, Tokens::T_STRING}},
      {LS::ST_LOOKING_FOR_VARNAME, u"(x", {Tokens::T_ERROR, Tokens::T_STRING}},
      {LS::ST_LOOKING_FOR_VARNAME, u"a}", {Tokens::T_STRING_VARNAME, Tokens::T_ERROR}},
      {LS::ST_IN_STRING, u"xy", {Tokens::T_ERROR, Tokens::T_STRING}},
      {LS::ST_IN_HEREDOC, u"-", {Tokens::T_ERROR}},
  };
  for (auto& c : cases) {
    std::vector<Tokens> kinds;
    // LexAll gives up after four tokens per unit plus 16, so for "-" it stops at 21. A lexer that
    // kept returning tokens on the spot would fail the comparison instead of hanging.
    for (auto& t : LexAll(c.text, LanguageFeatures::Php85Set, c.state)) kinds.push_back(t.Kind);
    EXPECT_EQ(kinds, c.expected) << static_cast<int>(c.state) << " " << Narrow(c.text);
  }
}
