// Semantic tokens: what the tree walk colours (type hints, class names, doc
// comments, heredoc interpolations), the colour modes, range requests, the
// depth bound, and the relative encoding with its clean-up of overlapping
// and multi-line tokens.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "features/editor/SpanUtils.h"
#include "features/tokens/SemanticTokensProvider.h"
#include "support/ParsedModelFile.h"
#include "text/LineBreaks.h"

using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::PHP::Features::Tokens::SemanticTokensProvider;
using Quillon::PHP::Features::Tokens::SourceSemanticToken;
using Quillon::PHP::LanguageServer::SpanUtils;
using Quillon::PHP::Text::LineBreaks;
using Quillon::PHP::Text::Span;

namespace {

// line, character, length, type, modifiers
using Tok = std::tuple<int, int, int, int, int>;

std::vector<Tok> Decode(const std::vector<uint32_t>& data) {
  std::vector<Tok> tokens;
  int line = 0, character = 0;
  for (size_t i = 0; i + 4 < data.size(); i += 5) {
    if (data[i] != 0) character = 0;
    line += static_cast<int>(data[i]);
    character += static_cast<int>(data[i + 1]);
    tokens.emplace_back(line, character, static_cast<int>(data[i + 2]), static_cast<int>(data[i + 3]),
                        static_cast<int>(data[i + 4]));
  }
  return tokens;
}

std::vector<Tok> TokensOf(const std::u16string& text, int colorMode = 0, std::optional<Range> range = std::nullopt) {
  auto file = Quillon::Testing::ParseFile(text);
  auto lines = LineBreaks::Create(text);
  std::optional<Span> restriction;
  if (range) restriction = SpanUtils::ToSpan(*range, *lines);
  auto tokens = SemanticTokensProvider::CollectTokens(file.Code(), nullptr, colorMode, restriction);
  auto data = SemanticTokensProvider::GetData(
      tokens, [&](Span span) { return SpanUtils::ToRange(span, *lines); }, [](int32_t) { return 100; });
  return Decode(data);
}

constexpr int Keyword = 15, Type = 1, Variable = 8, TypeParameter = 6, Decorator = 22, Number = 19, Property = 9, Doc = 256;

TEST(SemanticTokensTest, LegendNamesInOrder) {
  auto types = SemanticTokensProvider::GetTokenTypes();
  ASSERT_EQ(types.size(), 23u);
  EXPECT_EQ(types[1], u"type");
  EXPECT_EQ(types[6], u"typeParameter");
  EXPECT_EQ(types[15], u"keyword");
  EXPECT_EQ(types[22], u"decorator");
  auto modifiers = SemanticTokensProvider::GetTokenModifiers();
  ASSERT_EQ(modifiers.size(), 10u);
  EXPECT_EQ(modifiers[8], u"documentation");
  EXPECT_EQ(modifiers[9], u"defaultLibrary");
}

TEST(SemanticTokensTest, CodeAndDocComments) {
  const std::u16string text =
      u"<?php\n"
      u"namespace N;\n"
      u"use A\\B as C;\n"
      u"/**\n"
      u" * @template T\n"
      u" * @param int[] $a the list\n"
      u" * @param C|T $c\n"
      u" * @return array{x: int}\n"
      u" */\n"
      u"function f(int $a, C $c, \\Foo\\IBar $d): Local {}\n";
  const std::vector<Tok> expected = {
      {4, 3, 9, Keyword, 0},             // @template
      {4, 13, 1, TypeParameter, Doc},    // T
      {5, 3, 6, Keyword, 0},             // @param
      {5, 10, 3, Keyword, Doc},          // int
      {5, 13, 2, Keyword, 0},            // []
      {5, 16, 2, Variable, Doc},         // $a
      {6, 3, 6, Keyword, 0},             // @param
      {6, 10, 1, Type, Doc},             // C, through the alias
      {6, 12, 1, TypeParameter, 0},      // T, the template
      {6, 14, 2, Variable, Doc},         // $c
      {7, 3, 7, Keyword, 0},             // @return
      {7, 11, 5, Keyword, 0},            // array of the shape
      {7, 17, 1, Property, 0},           // x
      {7, 20, 3, Keyword, Doc},          // int
      {9, 11, 3, Keyword, 0},            // int in code
      {9, 19, 1, Type, 0},               // C
      {9, 30, 4, Type, 0},               // IBar alone
      {9, 40, 5, Type, 0},               // Local
  };
  EXPECT_EQ(TokensOf(text), expected);
  // "simple": one token per doc type, none for type hints in code.
  const std::vector<Tok> simple = {
      {4, 3, 9, Keyword, 0}, {4, 13, 1, TypeParameter, Doc}, {5, 3, 6, Keyword, 0}, {5, 10, 5, Type, Doc},
      {5, 16, 2, Variable, Doc}, {6, 3, 6, Keyword, 0}, {6, 10, 3, Type, Doc}, {6, 14, 2, Variable, Doc},
      {7, 3, 7, Keyword, 0}, {7, 11, 13, Type, Doc},
  };
  EXPECT_EQ(TokensOf(text, 1), simple);
  // "disable": no doc tokens and no type hints either.
  EXPECT_EQ(TokensOf(text, 2), std::vector<Tok>{});
  // A range gives only what meets it, relative from its first token.
  EXPECT_EQ(TokensOf(text, 0, Range(Position(9, 20), Position(9, 33))), (std::vector<Tok>{{9, 30, 4, Type, 0}}));
}

TEST(SemanticTokensTest, HeredocInterpolationsTraitDocsAndDepth) {
  const std::u16string text = u"<?php\n$s = <<<EOT\n  a {$x[1]} b\n  EOT;\nclass K {\n  /** @var int */\n  use T;\n}\n";
  const std::vector<Tok> expected = {
      {2, 4, 1, Decorator, 0}, {2, 5, 2, Variable, 0}, {2, 8, 1, Number, 0}, {2, 10, 1, Decorator, 0},
      {5, 6, 4, Keyword, 0},   {5, 11, 3, Keyword, Doc}, {6, 6, 1, Type, 0},
  };
  EXPECT_EQ(TokensOf(text), expected);
  // 1,100 nested calls: the outer levels are walked, the innermost is not.
  std::u16string deep = u"<?php\n";
  for (int i = 0; i < 1100; ++i) deep += u"f(";
  deep += u"function (int $a) {}";
  for (int i = 0; i < 1100; ++i) deep += u")";
  deep += u";\nfunction g(int $b) {}\n";
  EXPECT_EQ(TokensOf(deep), (std::vector<Tok>{{2, 11, 3, Keyword, 0}}));
}

TEST(SemanticTokensTest, EncodingDropsOverlapsAndCutsLines) {
  const std::u16string text = u"<?php\nabc def\nghi\n";
  auto lines = LineBreaks::Create(text);
  std::vector<SourceSemanticToken> tokens = {
      {Span(10, 3), 2, 0},   // "def"
      {Span(6, 3), 1, 0},    // "abc": sorted first
      {Span(7, 4), 3, 0},    // starts inside "abc": dropped
      {Span(6, 2), 4, 0},    // same start as "abc": dropped
      {Span(10, 6), 5, 0},   // "def\ngh" starts where "def" does: dropped
      {Span(0, 0), 6, 0},    // maps to the start of the text: dropped
  };
  auto data = SemanticTokensProvider::GetData(
      tokens, [&](Span span) { return SpanUtils::ToRange(span, *lines); }, [](int32_t) { return 7; });
  EXPECT_EQ(Decode(data), (std::vector<Tok>{{1, 0, 3, 1, 0}, {1, 4, 3, 2, 0}}));
  // A token over a line break becomes one per line, each without the break.
  std::vector<SourceSemanticToken> crossing = {{Span(10, 6), 1, Doc}};
  auto cut = SemanticTokensProvider::GetData(
      crossing, [&](Span span) { return SpanUtils::ToRange(span, *lines); }, [](int32_t line) { return line == 1 ? 7 : 3; });
  EXPECT_EQ(Decode(cut), (std::vector<Tok>{{1, 4, 3, 1, Doc}, {2, 0, 2, 1, Doc}}));
}

}  // namespace
