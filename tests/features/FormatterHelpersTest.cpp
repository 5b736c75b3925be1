// The formatter's small helpers: the on-type range scan, token predicates,
// comment directives, span arithmetic, block re-indentation and the
// template-literal scanner.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "features/completion/parser/TokensBuffer.h"
#include "features/formatter/FormatOnTypeHelper.h"
#include "features/formatter/TokenHelpers.h"
#include "features/formatter/settings/FormatSettings.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "text/TextSnap.h"

namespace Quillon::PHP::Formatter {
namespace {

using CodeSense::Parser::TokensBuffer;
using Syntax::Tokens;

std::shared_ptr<TokensBuffer> Buffer(const std::u16string& text) {
  // Static, so that the address handed to the snapshot as its owner stays valid for the rest of
  // the run.
  static int owner;
  return std::make_shared<TokensBuffer>(::Quillon::Text::Snapshot::TextSnap::Create(&owner, text, 0),
                                        Syntax::LanguageFeatures::Php84Set);
}

// The range on-type formatting takes after the character at the last
// occurrence of `typed` in the text.
std::u16string RangeText(const std::u16string& text, char16_t typed) {
  auto buffer = Buffer(text);
  // The last occurrence is used, so a case may hold the typed character earlier in its text, as
  // "$b = 1;" does. The character has to occur, since the result is used as a position unchecked.
  int32_t at = static_cast<int32_t>(text.rfind(typed));
  FormatOnTypeHelper helper(*buffer, at);
  Text::Span range = helper.GetFormatRange();
  return text.substr(range.Start, range.Length);
}

TEST(FormatOnTypeHelperTest, RangeOfTheTypedStatementOrBlock) {
  struct Case {
    std::u16string text;
    char16_t typed;
    // The range runs back from the typed character to the start of its statement or block. A
    // closure's '}' starts it at "function" and not at "$f", while the ';' after a match takes the
    // assignment from "$r". In "foo(1]);" the stray ']' does not carry the range past the ';' of
    // "$a = 1".
    std::u16string range;
  } cases[] = {
      {u"<?php\n$b = 1;\n$x = foo(\n$a);", u';', u"$x = foo(\n$a);"},
      {u"<?php\n$b = 1;\nif ($a) {\n  x();\n}", u'}', u"if ($a) {\n  x();\n}"},
      {u"<?php\n$f = function ($a) use ($b) {\n  return $a;\n}", u'}', u"function ($a) use ($b) {\n  return $a;\n}"},
      {u"<?php\nx();\ndo {\n  y();\n}", u'}', u"do {\n  y();\n}"},
      {u"<?php ;", u';', u";"},
      {u"<?php\n$a = [1,\n 2];", u';', u"$a = [1,\n 2];"},
      {u"<?php\n$r = match ($a) {\n  1 => 2,\n};", u';', u"$r = match ($a) {\n  1 => 2,\n};"},
      // An unbalanced closing token ends the scan at the buffer's start with
      // what was recorded, at least the typed character.
      {u"<?php\n$a);", u';', u";"},
      {u"<?php\n}", u'}', u"}"},
      {u"<?php\n$a = 1;\nfoo(1]);", u';', u"foo(1]);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.text));
    EXPECT_EQ(RangeText(c.text, c.typed), c.range);
  }
}

TEST(FormatOnTypeHelperTest, OverWordPressEveryRangeEndsAtTheTypedCharacterAndStartsAtAToken) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.texts.empty()) GTEST_SKIP() << "no WordPress sources";
  size_t checked = 0;
  for (size_t f = 0; f < corpus.texts.size(); ++f) {
    const std::u16string& text = corpus.texts[f];
    auto buffer = Buffer(text);
    auto tokens = buffer->AllTokens();
    for (size_t i = 0; i < tokens.size(); ++i) {
      Tokens kind = tokens[i].Token;
      if (kind != Tokens::T_SEMI && kind != Tokens::T_RBRACE && kind != Tokens::T_COLON) continue;
      // Colons are checked only when they end a case or default label. The look back covers five
      // tokens and stops at ';' or '}', so the colon of "case 1:" counts and that of "$a ? 1 : 2"
      // after a finished statement does not.
      if (kind == Tokens::T_COLON) {
        bool afterCase = false;
        // The test back <= i keeps i - back from wrapping below zero for tokens near the start of
        // the file.
        for (size_t back = 1; back <= 5 && back <= i; ++back) {
          Tokens k = tokens[i - back].Token;
          if (k == Tokens::T_SEMI || k == Tokens::T_RBRACE) break;
          if (k == Tokens::T_CASE || k == Tokens::T_DEFAULT) afterCase = true;
        }
        if (!afterCase) continue;
      }
      const int32_t typed = tokens[i].Span.Start;
      FormatOnTypeHelper helper(*buffer, typed);
      Text::Span range = helper.GetFormatRange();
      // The end must be just past the typed character: on-type formatting may not touch what
      // follows it.
      ASSERT_EQ(range.End(), typed + 1) << corpus.paths[f] << " at " << typed;
      ASSERT_LE(range.Start, typed);
      int32_t index = buffer->FindTokenIndex(range.Start);
      ASSERT_GE(index, 0);
      // The index names the token found for that position, so comparing its start with the range's
      // proves that the range does not begin in the middle of a token.
      ASSERT_EQ((*buffer)[index].Span.Start, range.Start) << corpus.paths[f] << " at " << typed;
      ++checked;
    }
  }
  // Guards against a filter that lets hardly anything through, in which case the assertions above
  // would prove nothing.
  EXPECT_GT(checked, 1000u);
}

TEST(TokenHelpersTest, CommentDirectives) {
  struct Case {
    std::u16string comment, directive;
    bool is;
  } cases[] = {
      {u"// @formatter:off", u"@formatter:off", true},
      {u"#@php-format off", u"@php-format off", true},
      {u"//\t@FORMATTER:OFF -- generated", u"@formatter:off", true},
      {u"// x @formatter:off", u"@formatter:off", false},
      {u"// @formatter:offset", u"@formatter:off", false},
      {u"// @formatter:off2", u"@formatter:off", false},
      {u"/* @formatter:off */", u"@formatter:off", false},
      {u"//", u"@formatter:off", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TokenExtensions::IsCommentDirective(c.comment, c.directive), c.is) << Platform::Utf16ToUtf8(c.comment);
}

TEST(TokenHelpersTest, TokenPredicatesAndKeywords) {
  // The end of the file closes a line although its text is empty.
  EXPECT_TRUE(TokenExtensions::IsEndLine(Tokens::END, u""));
  EXPECT_TRUE(TokenExtensions::IsEndLine(Tokens::T_WHITESPACE, u"  \n  "));
  EXPECT_FALSE(TokenExtensions::IsEndLine(Tokens::T_WHITESPACE, u"  "));
  EXPECT_TRUE(TokenExtensions::IsEndLine(Tokens::T_COMMENT, u"// a\n"));
  EXPECT_FALSE(TokenExtensions::IsEndLine(Tokens::T_COMMENT, u"/* a\n b */"));
  // The kind decides before the text does: a token that is neither white space nor a comment ends
  // no line here, even if its text is a break.
  EXPECT_FALSE(TokenExtensions::IsEndLine(Tokens::T_STRING, u"\n"));
  EXPECT_TRUE(TokenExtensions::IsKeyword(Tokens::T_FUNCTION));
  EXPECT_TRUE(TokenExtensions::IsKeyword(Tokens::T_REQUIRE_ONCE));
  EXPECT_TRUE(TokenExtensions::IsKeyword(Tokens::T_READONLY));
  EXPECT_FALSE(TokenExtensions::IsKeyword(Tokens::T_STRING));
  EXPECT_FALSE(TokenExtensions::IsKeyword(Tokens::T_DOUBLE_ARROW));
  EXPECT_TRUE(TokenExtensions::IsEndControlStatement(Tokens::T_ENDFOREACH));
  EXPECT_TRUE(TokenExtensions::IsDelimiter(Tokens::T_DOUBLE_COLON));
  // The name is narrower than the rule: a closing square bracket counts as well.
  EXPECT_TRUE(TokenExtensions::IsRightParenthesis(Tokens::T_RBRACKET));
  // Adding or dropping a keyword in the table means changing this number too.
  EXPECT_EQ(TokenFacts::Count(), 77u);
  EXPECT_EQ(TokenFacts::TryGetKeyword(u"FUNCTION"), Tokens::T_FUNCTION);
  EXPECT_EQ(TokenFacts::TryGetKeyword(u"xor"), Tokens::T_LOGICAL_XOR);
  EXPECT_EQ(TokenFacts::TryGetKeyword(u"__Dir__"), Tokens::T_DIR);
  // The whole word has to match; a keyword as a mere prefix is not enough.
  EXPECT_EQ(TokenFacts::TryGetKeyword(u"functions"), std::nullopt);
  // "\r\n" counts once, then "\n" and a lone "\r" once each, which makes 3.
  EXPECT_EQ(NewLinesUtils::CountNewLines(u"a\r\nb\nc\rd"), 3);
  EXPECT_FALSE(NewLinesUtils::ContainsNewLine(u"abc"));
}

TEST(TokenHelpersTest, SpanArithmetic) {
  using Text::Span;
  const Span invalid = Span::Invalid();
  // The intermission is the gap from the end of the first span to the start of the second. Here
  // the first ends at 5 and the second starts at 3, so there is no gap and the result is invalid.
  EXPECT_EQ(SpanUtils::SpanIntermission(Span(0, 5), Span(3, 2)), invalid);
  EXPECT_EQ(SpanUtils::SpanIntermission(Span(0, 5), Span(7, 1)), Span(5, 2));
  EXPECT_EQ(SpanUtils::SpanIntermission(invalid, Span(7, 1)), invalid);
  EXPECT_EQ(SpanUtils::SpanIntermission(-1, Span(7, 1)), invalid);
  // With a position in place of the second span the gap runs from 5 up to 9, so its length is 4.
  EXPECT_EQ(SpanUtils::SpanIntermission(Span(0, 5), 9), Span(5, 4));
  EXPECT_EQ(SpanUtils::SafeSpan(-1, 2), invalid);
  EXPECT_EQ(SpanUtils::SafeCombineSpan(invalid, Span(3, 2)), Span(3, 2));
  EXPECT_EQ(SpanUtils::SafeCombineSpan(Span(3, 2), Span(8, 2)), Span(3, 7));
  // The spans must come in source order; they are not swapped, so a second span that lies before
  // the first gives an invalid result.
  EXPECT_EQ(SpanUtils::SafeCombineSpan(Span(8, 2), Span(1, 2)), invalid);
  // Empty spans are skipped like invalid ones. If (4, 0) took part, the result would start at 4
  // instead of 6.
  EXPECT_EQ(SpanUtils::CombineValid(invalid, Span(4, 0), Span(6, 2)), Span(6, 2));
  EXPECT_EQ(SpanUtils::CombineValid(Span(1, 1), Span(4, 2), Span(6, 0)), Span(1, 5));
  EXPECT_EQ(SpanUtils::StartOrInvalid(invalid), -1);
  EXPECT_EQ(SpanUtils::EndOrInvalid(Span(2, 3)), 5);
}

TEST(TokenHelpersTest, EmptyProviderGivesTheDefaults) {
  auto& provider = *EmptySourceTokenProvider::Instance();
  auto fallback = std::make_shared<Syntax::SourceToken>(Tokens::T_STRING, Text::Span(1, 2), -1, -1);
  // The very object passed as the fallback comes back, so callers need no special case for a
  // missing source.
  EXPECT_EQ(provider.GetTokenAt(Text::Span(0, 10), Tokens::T_STRING, fallback), fallback);
  EXPECT_EQ(provider.GetTokenText(fallback.get(), u"x"), u"x");
}

TEST(TokenHelpersTest, IndentBlockKeepsRelativeDepth) {
  static int owner;
  FormatSettings settings;  // four spaces a level
  auto snap = ::Quillon::Text::Snapshot::TextSnap::Create(
      &owner, u"    @if($a)\n            x\n                y\n   \n        @endif\nz", 0);
  auto result = SnapshotExtensions::IndentBlock(snap, &settings, 0, 4);
  ASSERT_NE(result, snap);
  EXPECT_EQ(std::u16string(result->Text().View()), u"    @if($a)\n        x\n            y\n\n    @endif\nz");
  // An empty or negative range gives back the same snapshot, so callers can compare pointers to
  // see whether anything changed.
  EXPECT_EQ(SnapshotExtensions::IndentBlock(snap, &settings, 3, 3), snap);
  EXPECT_EQ(SnapshotExtensions::IndentBlock(snap, &settings, -1, 3), snap);
  EXPECT_THROW(SnapshotExtensions::IndentBlock(nullptr, &settings, 0, 1), Platform::ArgumentNullException);
  EXPECT_THROW(SnapshotExtensions::IndentBlock(snap, nullptr, 0, 1), Platform::ArgumentNullException);
}

TEST(JsBacktickProcessorTest, QuotedBraceInsideAnInterpolationDoesNotCloseIt) {
  using State = JsBacktickProcessor::JavascriptState;
  JsBacktickProcessor js;
  const std::u16string line = u"var s = `a ${ f('}') } b`; x";
  // The second argument is the line's offset in the document, so the spans returned start at 100
  // and not at 0. Each call goes on where the previous one stopped.
  js.SetText(line, 100);
  auto [first, code] = js.ParseJavascript(true);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(first, Text::Span(100, 9));  // up to and with the back-tick
  EXPECT_EQ(js.State(), State::InBacktickString);
  js.ParseJavascript(true);  // "a ${"
  EXPECT_EQ(js.InterpolationDepth(), 1);
  js.ParseJavascript(true);  // " f('"
  EXPECT_EQ(js.State(), State::InString);
  js.ParseJavascript(true);  // "}'" : the quoted brace
  // The closing quote leads back to the template literal and not out of all strings, and the depth
  // stays 1 because the brace was string content.
  EXPECT_EQ(js.State(), State::InBacktickString);
  EXPECT_EQ(js.InterpolationDepth(), 1);
  js.ParseJavascript(true);  // ") }" closes the interpolation
  EXPECT_EQ(js.InterpolationDepth(), 0);
  js.ParseJavascript(true);  // " b`"
  EXPECT_EQ(js.State(), State::OutOfString);
  // The remaining "; x" has no back-tick, so the scan ends with the line at 128, and code 2 tells
  // this apart from the 1 of the first piece.
  auto [rest, endCode] = js.ParseJavascript(true);
  EXPECT_EQ(endCode, 2);
  EXPECT_EQ(rest.End(), 100 + static_cast<int32_t>(line.size()));
  // A template literal left open goes on at the next line.
  js.SetText(u"`multi", 0);
  js.ParseJavascript(true);
  js.ParseJavascript(true);
  EXPECT_EQ(js.State(), State::InBacktickString);
  // SetText replaces the text but keeps the state, so the back-tick in this line closes the
  // literal instead of opening one.
  js.SetText(u"line`", 10);
  EXPECT_EQ(js.ParseJavascript(true).first, Text::Span(10, 5));
  EXPECT_EQ(js.State(), State::OutOfString);
  // A state outside the enumeration has to be refused, not scanned as if it were one of the known
  // ones.
  js.SetStateForTest(static_cast<State>(7));
  EXPECT_THROW(js.ParseJavascript(true), Platform::InvalidOperationException);
}

}  // namespace
}  // namespace Quillon::PHP::Formatter
