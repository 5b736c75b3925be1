// Folding ranges (use-statement runs from the tree, everything else from one
// pass over the tokens) and selection ranges (the chain of syntax levels
// around a caret).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "features/editor/PhpArtifactsProvider.h"
#include "features/folding/FoldingHelper.h"
#include "features/selection/SelectionRangeProvider.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/ParsedModelFile.h"
#include "text/LineBreaks.h"
#include "text/TextSnap.h"

using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::PHP::CodeSense::Parser::TokensBuffer;
using Quillon::PHP::Features::Editor::PhpArtifactsProvider;
using Quillon::PHP::Features::Folding::FoldingHelper;
using Quillon::PHP::Features::Folding::FoldingRange;
using Quillon::PHP::Features::Selection::SelectionRange;
using Quillon::PHP::Features::Selection::SelectionRangeProvider;
using Quillon::PHP::Syntax::LanguageFeatures;
using Quillon::PHP::Text::LineBreaks;
using Quillon::Text::Snapshot::TextSnap;

namespace {

// start line, start character, end line, end character, kind ("" for none)
using Fold = std::tuple<int, int, int, int, std::string>;

// Turns a range into a tuple that can be compared and printed. A missing kind becomes the empty
// string, so the expected values can write "" for it.
Fold ToFold(const FoldingRange& range) {
  return {range.StartLine, range.StartCharacter, range.EndLine, range.EndCharacter,
          range.Kind ? Quillon::Platform::Utf16ToUtf8(*range.Kind) : std::string()};
}

// Runs the token pass alone. The folds keep the order in which they were collected, so the
// expected lists below check that order as well.
std::vector<Fold> TokenFolds(const std::u16string& text) {
  TokensBuffer buffer(TextSnap::Create(nullptr, text, 0), LanguageFeatures::Php85Set);
  std::vector<FoldingRange> result;
  FoldingHelper::CollectFoldingRanges(&result, buffer, nullptr);
  std::vector<Fold> folds;
  for (const auto& range : result) folds.push_back(ToFold(range));
  return folds;
}

// Runs the tree pass alone. The snapshot is made from the same text that was parsed, so the
// offsets in the tree fit it.
std::vector<Fold> ImportFolds(const std::u16string& text) {
  auto file = Quillon::Testing::ParseFile(text);
  auto snapshot = TextSnap::Create(nullptr, text, 0);
  std::vector<FoldingRange> result;
  FoldingHelper::CollectFoldingRanges(&result, dynamic_cast<const Quillon::PHP::Syntax::ParsedUnit*>(file.unit.get()),
                                      snapshot, snapshot);
  std::vector<Fold> folds;
  for (const auto& range : result) folds.push_back(ToFold(range));
  return folds;
}

struct FoldCase {
  const char* name;
  std::u16string text;
  std::vector<Fold> expected;
};

TEST(FoldingTest, TokenPassFoldsByTheRules) {
  const std::vector<FoldCase> cases = {
      {"a five-line array( folds from just after its parenthesis", u"<?php\n$a = array(\n  1,\n  2,\n  3\n);\n",
       {{1, 11, 4, 0, ""}}},
      {"a two-line array( does not fold", u"<?php\n$a = array(1,\n 2);\n", {}},
      {"a call over many lines does not fold", u"<?php\nfoo(\n  1,\n  2,\n  3\n);\n", {}},
      {"a brace on its own line folds from the function's head",
       u"<?php\nfunction f()\n{\n  return 1;\n  return 2;\n}\n", {{1, 12, 4, 0, ""}}},
      {"a bracket pair folds like a brace", u"<?php\n$a = [\n  1,\n  2,\n];\n", {{1, 4, 3, 0, ""}}},
      {"if (...): ... endif; folds to the line before endif", u"<?php\nif ($x):\n  a();\n  b();\n  c();\nendif;\n",
       {{1, 8, 4, 0, ""}}},
      {"else: in the middle keeps the one fold", u"<?php\nif ($x):\n  a();\nelse:\n  c();\nendif;\n",
       {{1, 8, 4, 0, ""}}},
      {"an endif on the next line gives none", u"<?php\nif ($x):\nendif;\n", {}},
      {"foreach and switch colon blocks fold",
       u"<?php\nforeach ($a as $b):\n  a();\n  b();\nendforeach;\nswitch ($x):\n  case 1:\n    a();\nendswitch;\n",
       {{1, 19, 3, 0, ""}, {5, 12, 7, 0, ""}}},
      {"three line comments fold, ending at the third's end", u"<?php\n// a\n// bb\n// ccc\n$x = 1;\n",
       {{1, 0, 3, 6, "comment"}}},
      {"two line comments do not fold", u"<?php\n// a\n// b\n$x = 1;\n", {}},
      {"three line comments then a four-line block comment fold twice",
       u"<?php\n// a\n// b\n// c\n/* one\n two\n three\n four */\n$x = 1;\n",
       {{1, 0, 4, 6, "comment"}, {5, 0, 7, 8, "comment"}}},
      {"a comment after code neither opens nor extends a block", u"<?php\n$a = 1; // x\n$b = 1; // y\n$c = 1; // z\n$d;\n",
       {}},
      {"comments at the end of the text give no fold", u"<?php\n$a = 1;\n// a\n// b\n// c", {}},
      {"a region folds to the line before its end, regions do not nest",
       u"<?php\n$a = 1;\n$b = 1;\n#region Mapping\n$c = 1;\n#region inner\n$d = 1;\n$e = 1;\n$f = 1;\n#endregion\n#endregion\n",
       {{3, 0, 8, 0, "region"}}},
      {"region markers need the exact word right after the comment start",
       u"<?php\n// region a\n$a = 1;\n$b = 1;\n#Region\n$c = 1;\n$d = 1;\n//endregion\n", {}},
      {"a one-line region still folds", u"<?php\n//region\n$a = 1;\n//endregion\n", {{1, 0, 2, 0, "region"}}},
      {"a heredoc folds from three past <<< to its label's end",
       u"<?php\n$a = 1;\n$b = 2;\n$c = <<<EOT\n  one\n  two\n  three\n  four\n  five\n  EOT;\n",
       {{3, 8, 9, 5, ""}}},
      {"interpolation braces of a string do not count",
       u"<?php\nfunction f()\n{\n  $a = \"x{$b}y\";\n  return \"${c}\";\n}\n", {{1, 12, 4, 0, ""}}},
      {"unbalanced closers pop what is there", u"<?php\n}\n)\n]\n$a = [\n 1,\n 2\n];\n", {{4, 4, 6, 0, ""}}},
  };
  // The trace puts the case name into a failure, since the tuples alone do not show which text was
  // folded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TokenFolds(c.text), c.expected);
  }
}

TEST(FoldingTest, NestingIsBoundedAndLateLinesAreNotScanned) {
  // Twenty nested arrays: only levels with fewer than 16 left open fold.
  std::u16string nested = u"<?php\n$a = ";
  // The first closer leaves 19 arrays open, the next ones 18, 17 and 16, so the four innermost
  // give no fold. The remaining closers leave 15 down to 0 open, which makes the 16 folds expected
  // below.
  for (int i = 0; i < 20; ++i) nested += u"[\n";
  nested += u"1\n";
  for (int i = 0; i < 20; ++i) nested += u"]\n";
  const auto folds = TokenFolds(nested);
  EXPECT_EQ(folds.size(), 16u);
  std::u16string late = u"<?php\n";
  for (int i = 0; i < 15998; ++i) late += u"\n";
  late += u"$a = [\n1,\n2,\n3,\n];\n";
  EXPECT_TRUE(TokenFolds(late).empty());
  // The result vector is a required argument: a null pointer is rejected with an exception even
  // for a text that has no folds.
  std::vector<FoldingRange>* none = nullptr;
  TokensBuffer buffer(TextSnap::Create(nullptr, u"<?php", 0), LanguageFeatures::Php85Set);
  EXPECT_THROW(FoldingHelper::CollectFoldingRanges(none, buffer, nullptr), Quillon::Platform::ArgumentNullException);
}

// A run goes from the start of its first use statement to the end of its last. In the first text
// that is 1:0 to 3:8, and the declare between the two statements does not break it.
TEST(FoldingTest, UseStatementRunsFoldAsImports) {
  EXPECT_EQ(ImportFolds(u"<?php\nuse A\\B;\ndeclare(ticks=1);\nuse C\\D;\nclass X {}\n"),
            (std::vector<Fold>{{1, 0, 3, 8, "imports"}}));
  // The function splits the statements into two runs of one, and a single use statement does not
  // fold.
  EXPECT_EQ(ImportFolds(u"<?php\nuse A\\B;\nfunction f() {}\nuse C\\D;\n"), std::vector<Fold>{});
  // One grouped use is still a single statement, so it does not fold as imports even though it
  // covers several lines.
  EXPECT_EQ(ImportFolds(u"<?php\nuse A\\{\n  B,\n  C\n};\n"), std::vector<Fold>{});
  // A namespace body folds on its own, before the list around it.
  EXPECT_EQ(ImportFolds(u"<?php\nnamespace N {\nuse A;\nuse B;\n}\n"), (std::vector<Fold>{{2, 0, 3, 6, "imports"}}));
  EXPECT_EQ(ImportFolds(u"<?php\nnamespace N;\nuse A;\n?>html<?php\nuse B;\nf();\n"),
            (std::vector<Fold>{{2, 0, 4, 6, "imports"}}));
}

// The ranges of a chain, innermost first, as "line:char-line:char".
std::vector<std::string> Chain(const std::shared_ptr<SelectionRange>& range) {
  // Follows the parent links outwards until there are none. A null chain gives an empty list, so a
  // caller that reads front() relies on a selection having been found.
  std::vector<std::string> levels;
  for (auto* level = range.get(); level; level = level->Parent.get())
    levels.push_back(std::to_string(level->Range.Start.Line) + ":" + std::to_string(level->Range.Start.Character) + "-" +
                     std::to_string(level->Range.End.Line) + ":" + std::to_string(level->Range.End.Character));
  return levels;
}

// Parses the text, turns the caret into an offset and asks for its chain. The parsed file and the
// line table are gone once this returns, so the levels must carry plain positions and not refer
// back to the tree.
std::shared_ptr<SelectionRange> SelectAt(const std::u16string& text, int line, int character) {
  auto file = Quillon::Testing::ParseFile(text);
  auto lines = LineBreaks::Create(text);
  auto regions = PhpArtifactsProvider::FromText(text, *lines);
  const int32_t offset = Quillon::PHP::LanguageServer::SpanUtils::GetPos(Position(line, character), *lines);
  return SelectionRangeProvider::ResolveAt(file.Code(), regions, offset, *lines);
}

TEST(SelectionRangeTest, ParameterOfDocumentedMethodGrowsThroughListMethodAndComment) {
  const std::u16string text =
      u"<?php\nclass A {\n  /**\n   * Doc.\n   */\n  public function m(int $a, $b) {\n    return 1;\n  }\n}\n";
  // The caret on "$b": the parameter, the list, the method, the method with
  // its comment, the class.
  EXPECT_EQ(Chain(SelectAt(text, 5, 29)),
            (std::vector<std::string>{"5:28-5:30", "5:19-5:31", "5:2-7:3", "2:2-7:3", "1:0-8:1"}));
  // On the type hint of the first parameter: the type, then the parameter.
  const auto chain = Chain(SelectAt(text, 5, 20));
  // An ASSERT, because the next lines index the first three levels and a shorter chain must stop
  // the test here.
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(chain[0], "5:20-5:23");
  EXPECT_EQ(chain[1], "5:20-5:26");
  EXPECT_EQ(chain[2], "5:19-5:31");
}

// Covers carets at places where the choice of level is least obvious. Apart from the HTML case,
// which expects no chain, only the innermost level is compared, so the outer levels are left open.
TEST(SelectionRangeTest, EdgesOfRegionsAndElements) {
  // HTML outside PHP has no selection.
  EXPECT_EQ(SelectAt(u"<b>html</b>\n<?php $a = 1; ?>\n<i>x</i>\n", 0, 3), nullptr);
  // After a simple namespace statement the statement is reached.
  EXPECT_EQ(Chain(SelectAt(u"<?php\nnamespace N;\n$a = 1;\n", 2, 1)).front(), "2:0-2:7");
  // At the end of a statement the next one is chosen, not the ended one.
  EXPECT_EQ(Chain(SelectAt(u"<?php\n$a = 1;$b = 2;\n", 1, 7)).front(), "1:7-1:14");
  // Inside a doc comment before a function the comment is a level.
  EXPECT_EQ(Chain(SelectAt(u"<?php\n/** Doc. */\nfunction f() {}\n", 1, 5)).front(), "1:0-1:11");
}

}  // namespace
