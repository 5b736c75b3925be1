// A file's comment record (comments, directives, code blocks, doc comments)
// and its tree come out the same whether the collection sits between the
// lexer and the parser, forwarding every token, or the parser reads the lexer
// itself and tells the collection what it passes over, as a file's parse does.
#include <gtest/gtest.h>

#include <string>

#include "ParserTestSupport.h"
#include "parser/ParsedFileUnit.h"
#include "parser/TokensCollection.h"
#include "support/Corpus.h"

namespace ParserTesting {
namespace {

std::string SpanText(Span s) { return std::to_string(s.Start) + "+" + std::to_string(s.Length); }

std::string Describe(const ICodeComments& comments, GlobalCode* tree) {
  std::string out = "block:";
  for (Span s : comments.BlockComments()) out += " " + SpanText(s);
  out += "\nline:";
  for (Span s : comments.LineComments()) out += " " + SpanText(s);
  out += "\ncode:";
  for (const auto& [open, close] : comments.CodeBlocks()) out += " " + SpanText(open) + "-" + SpanText(close);
  out += "\ndirectives:";
  for (const auto& d : comments.Directives())
    out += " " + std::to_string(d.Kind) + ":" + U8(d.Prefix) + ":" + U8(d.Text) + "@" + SpanText(d.Span);
  out += "\ndoc:";
  for (const auto& doc : comments.PhpDocBlocks()) out += " " + SpanText(doc->Span()) + "/" + SpanText(doc->Extent());
  return out + "\n" + Print(tree, true);
}

// The collection on the way: every token passes through it.
std::string Forwarded(const std::u16string& text) {
  auto unit = std::make_shared<CodeSourceUnit>(text, u"f.php", LanguageFeatures::Php84Set);
  BasicNodesFactory factory(unit);
  Lexer lexer(unit->Code(), nullptr, nullptr, LanguageFeatures::Php84Set, &factory);
  TokensCollection tokens(&lexer, nullptr);
  Parser parser;
  GlobalCode* tree = parser.Parse(tokens, &factory, LanguageFeatures::Php84Set, nullptr, nullptr, &unit->Arena());
  std::string described = Describe(tokens, tree);
  lexer.Dispose();
  return described;
}

// A file's parse: the parser reads the lexer and tells the collection.
std::string FileParse(const std::u16string& text) {
  const std::u16string path = u"f.php";
  auto unit = std::make_shared<AstSourceUnit>(&text, &path, LanguageFeatures::Php84Set);
  BasicNodesFactory factory(unit);
  int32_t recovery = 0;
  unit->Parse(&factory, nullptr, recovery);
  return Describe(*unit->Comments(), unit->Ast());
}

TEST(FileCommentsTest, ParserToldOfPassedTokensRecordsWhatForwardingDoes) {
  const char* cases[] = {
      "<?php /** d */ function f() {} // a\n# b\n/* c */ ?>html<?= $x ?>\n<?php // phpcs:disable\n$y = 1;",
      "<?php\n// region one\n/** @var int $a */\n$a = 1;\n// endregion\n#[A /* in */ (1)] /** e */ function g() {}",
      "<?php class A { public /** x */ function f() {} } $a = array/** d */(1); fn/*c*/() => 1;",
      "plain html only",
      "<?php /* open to the end",
      "<?php function f( { /* c */ } // broken\n",
      "<?php echo 1; ?>a<?php echo 2; ?>",
      "<?php /* a */ __halt_compiler(); // not code ?> <?php // nor this",
      "<?php $s = <<<EOT\n// not a comment /* nor */\nEOT;\n# after\n",
  };
  for (const char* code : cases) {
    const std::u16string text = U16(code);
    EXPECT_EQ(FileParse(text), Forwarded(text)) << code;
  }
}

TEST(FileCommentsTest, WordPressFilesRecordAlike) {
  const auto files = Quillon::Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  size_t differing = 0;
  for (const std::string& file : files) {
    const std::u16string text = U16(Quillon::Testing::ReadBytes(file));
    if (FileParse(text) != Forwarded(text)) {
      ++differing;
      ADD_FAILURE() << file;
      if (differing > 5) break;
    }
  }
}

}  // namespace
}  // namespace ParserTesting
