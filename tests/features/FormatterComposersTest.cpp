// The composer chain's frame: the head puts the source's white space and
// comments back between the walk's tokens, the printers print the document
// or a selection, and the run's builder answers the line break and widths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "features/formatter/Composers.h"
#include "support/Corpus.h"
#include "support/ParsedModelFile.h"
#include "text/TextSnap.h"

namespace Quillon::PHP::Formatter {
namespace {

using CodeSense::Parser::TokensBuffer;
using Syntax::Tokens;

std::shared_ptr<TokensBuffer> Buffer(const std::u16string& text) {
  // A static serves as the owner because the snapshot is given its address, which has to stay
  // valid after this function returns.
  static int owner;
  return std::make_shared<TokensBuffer>(::Quillon::Text::Snapshot::TextSnap::Create(&owner, text, 0),
                                        Syntax::LanguageFeatures::Php84Set);
}

// The open and close tags count as trivia too, so FeedWalk leaves them out and the head has to put
// them back just as it does blanks and comments.
bool IsTrivia(Tokens kind) {
  return kind == Tokens::T_WHITESPACE || kind == Tokens::T_COMMENT || kind == Tokens::T_DOC_COMMENT ||
         kind == Tokens::T_OPEN_TAG || kind == Tokens::T_CLOSE_TAG;
}

// What a walk hands the head: the grammar's tokens with their spans, then
// the end token.
void FeedWalk(IFormattingComposer& head, TokensBuffer& buffer, const std::u16string& text) {
  for (const auto& token : buffer.AllTokens()) {
    if (IsTrivia(token.Token)) continue;
    head.ConsumeToken(token.Token, std::u16string_view(text).substr(token.Span.Start, token.Span.Length), token.Span);
  }
  // END has no text and no real place in the source, hence the unchecked span of length 0. Trivia
  // behind the last grammar token has no later token to precede, so the head needs this call to
  // learn that the walk is over.
  head.ConsumeToken(Tokens::END, u"", Text::Span::Unchecked(PhpTokenVisitor::kEndTokenStart, 0));
}

TEST(FormatterComposersTest, HeadAndPrinterGiveTheSourceBackOverWordPress) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.texts.empty()) GTEST_SKIP() << "no WordPress sources";
  // Takes files 0, 3, 6 and so on, a third of the corpus.
  for (size_t f = 0; f < corpus.texts.size(); f += 3) {
    const std::u16string& text = corpus.texts[f];
    auto buffer = Buffer(text);
    PrintingComposer printer;
    // The head gets plain pointers to the buffer and the printer, so both are declared before it
    // and outlive it.
    MergingComposer head(buffer.get(), &printer);
    FeedWalk(head, *buffer, text);
    // Compared inside ASSERT_TRUE so that a failure prints the path instead of two whole source
    // files.
    ASSERT_TRUE(head.GetSourceCode() == text) << corpus.paths[f];
    EXPECT_EQ(head.SourceCodeSpan(), Text::Span::Invalid());
  }
}

TEST(FormatterComposersTest, ASemicolonTheSourceDoesNotHaveIsDropped) {
  const std::u16string text = u"<?php\nif ($a) { x() /* c */ ; }\n$b = 1 ?>\n<p>";
  auto buffer = Buffer(text);
  PrintingComposer printer;
  MergingComposer head(buffer.get(), &printer);
  for (const auto& token : buffer->AllTokens()) {
    if (IsTrivia(token.Token)) continue;
    auto piece = std::u16string_view(text).substr(token.Span.Start, token.Span.Length);
    head.ConsumeToken(token.Token, piece, token.Span);
    // The text has one number, the 1 of "$b = 1", so the extra semicolons are offered once. The
    // first claims the position right after the 1, where the source has a blank; the second has no
    // position. Both must be refused with false.
    if (token.Token == Tokens::T_LNUMBER) {
      // The walk's ';' for "$b = 1", which ends at the close tag.
      EXPECT_FALSE(head.ConsumeToken(Tokens::T_SEMI, u";", Text::Span(token.Span.End(), 1)));
      EXPECT_FALSE(head.ConsumeToken(Tokens::T_SEMI, u";", Text::Span::Invalid()));
    }
  }
  head.ConsumeToken(Tokens::END, u"", Text::Span::Unchecked(PhpTokenVisitor::kEndTokenStart, 0));
  EXPECT_EQ(head.GetSourceCode(), text) << "the ';' after the comment is kept, the supplied one dropped";
}

TEST(FormatterComposersTest, SelectionPrintsFromTheTokenBeforeToTheLastSelectedToken) {
  const std::u16string text = u"<?php\n$a = 1;\n  $b = 2;\n$c = 3;\n";
  // Here b is 16 and the white-space token "\n  " before it starts at 13, which is where the
  // expected spans with b - 3 come from.
  const int32_t b = static_cast<int32_t>(text.find(u"$b"));
  // A token belongs to the selection when its start lies inside. The second case selects 14 to 17,
  // which holds the start of "$b" but not its end, and the token is still printed whole: span 13
  // with length 5.
  struct Case {
    Text::Span selection;
    std::u16string printed;
    Text::Span span;
  } cases[] = {
      {Text::Span(b, 7), u"\n  $b = 2;", Text::Span(b - 3, 10)},
      {Text::Span(b - 2, 3), u"\n  $b", Text::Span(b - 3, 5)},
      {Text::Span(b + 2, 1), u" ", Text::Span(b + 2, 1)},
      {Text::Span(b + 1, 1), u"", Text::Span::Invalid()},  // no token starts in it
  };
  for (const auto& c : cases) {
    auto buffer = Buffer(text);
    TokenPrintingComposer printer(c.selection);
    MergingComposer head(buffer.get(), &printer);
    FeedWalk(head, *buffer, text);
    EXPECT_EQ(head.GetSourceCode(), c.printed);
    EXPECT_EQ(head.SourceCodeSpan(), c.span);
  }
}

TEST(FormatterComposersTest, TheRunsLineBreakAndWidths) {
  struct Case {
    std::u16string text;
    std::optional<NewLineType> setting;
    std::u16string newLine;
  } cases[] = {
      {u"<?php\r\n$a;\n", NewLineType::Inherit, u"\r\n"}, {u"<?php\r\n$a;\n", std::nullopt, u"\r\n"},
      {u"<?php $a;", NewLineType::Inherit, u"\n"},        {u"<?php\n$a;", NewLineType::CR, u"\r"},
      {u"<?php\n$a;", NewLineType::CRLF, u"\r\n"},
  };
  for (const auto& c : cases) {
    auto file = Testing::ParseFile(c.text);
    auto buffer = Buffer(c.text);
    auto settings = std::make_shared<FormatSettings>();
    // Without a setting the store stays empty, and the outcome has to equal Inherit: the first
    // line break of the source wins, or "\n" if it has none.
    if (c.setting) settings->SetSettingValue("NewLine", *c.setting);
    TreeContext context(file.Code());
    PhpComposerBuilder builder(std::make_shared<CachingReadOnlyFormatSettings>(settings), buffer.get(), &context);
    EXPECT_EQ(builder.NewLineString(), c.newLine);
    EXPECT_EQ(builder.NewLinesString(3, c.newLine), c.newLine + c.newLine + c.newLine);
    EXPECT_EQ(builder.NewLinesString(12, u"\n"), std::u16string(12, u'\n'));
    EXPECT_EQ(builder.NewLinesString(0, u"\n"), u"");
  }
  auto settings = std::make_shared<FormatSettings>();
  settings->SetSettingValue("InsertSpaces", false);
  // A builder without buffer and context still answers questions that need the settings alone;
  // asking it for the token provider or the line breaks throws.
  PhpComposerBuilder builder(settings, nullptr, nullptr);
  EXPECT_EQ(builder.GetIndentationString(2, 1), u"\t\t ");
  // A negative number of extra spaces with no levels to take them from gives an empty string, not
  // an error.
  EXPECT_EQ(builder.GetIndentationString(0, -3), u"");
  EXPECT_EQ(builder.GetService<IWhiteSpaceService>(), &builder);
  EXPECT_THROW(builder.SourceTokenProvider(), Platform::InvalidOperationException);
  EXPECT_THROW(builder.LineBreaks(), Platform::InvalidOperationException);
  EXPECT_THROW(builder.Register<TreeContext>(nullptr), Platform::ArgumentNullException);
}

}  // namespace
}  // namespace Quillon::PHP::Formatter
