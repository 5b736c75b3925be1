// Positions and edit filters, code-action hints, PHP regions, glob matching
// and the small path helpers of the editor features.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "features/SimpleHtmlScaner.h"
#include "features/PathUtils2.h"
#include "features/completion/parser/TokensBuffer.h"
#include "features/editor/ErrorUtils.h"
#include "features/editor/ExcludeCollection.h"
#include "features/editor/LanguageServerErrors.h"
#include "features/editor/PhpArtifactsProvider.h"
#include "features/editor/SpanUtils.h"
#include "features/editor/SubPathMatchFactory.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/FakeConventions.h"
#include "text/LineBreaks.h"
#include "text/TextSnap.h"

using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::LanguageServer::Protocol::TextEdit;
using Quillon::PHP::CodeSense::Parser::TokensBuffer;
using Quillon::PHP::Editor::ExcludeCollection;
using Quillon::PHP::Editor::PathUtils2;
using Quillon::PHP::Editor::SimpleHtmlScaner;
using Quillon::PHP::Editor::SubPathPattern;
using Quillon::PHP::Features::Editor::DocumentView;
using Quillon::PHP::Features::Editor::ErrorUtils;
using Quillon::PHP::Features::Editor::PhpArtifactsProvider;
using Quillon::PHP::Features::Editor::StringUtils;
using Quillon::PHP::LanguageServer::EnumeratorExtension;
using Quillon::PHP::LanguageServer::SpanUtils;
using Quillon::PHP::Text::LineBreaks;
using Quillon::PHP::Text::Span;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Text::Snapshot::ReadOnlyTextSnap;
using Quillon::Text::Snapshot::TextSnap;
using Kind = PhpArtifactsProvider::LocationKind;

namespace {

std::shared_ptr<TextSnap> Snap(std::u16string text) { return TextSnap::Create(nullptr, std::move(text), 0); }

TextEdit Edit(int line, int character, int endLine, int endCharacter, std::u16string text) {
  return TextEdit(Range(Position(line, character), Position(endLine, endCharacter)), std::move(text));
}

// The line breaks must be made from the very text that is scanned, because the offsets of both
// count in it.
std::vector<PhpArtifactsProvider::PhpArtifact> Artifacts(const std::u16string& text) {
  auto lines = LineBreaks::Create(text);
  return PhpArtifactsProvider::FromText(text, *lines);
}

// In this text c is at offset 3, d at 4 and the end at 5. Out-of-range input gets a defined answer
// here instead of an error: offset 99 becomes the end of the text, while a negative offset gives
// line -1, which no real offset gives.
TEST(SpanUtilsTest, PositionsOffsetsAndSpansAreTotal) {
  auto lines = LineBreaks::Create(u"ab\ncd");
  EXPECT_EQ(SpanUtils::ToPosition(3, *lines), Position(1, 0));
  EXPECT_EQ(SpanUtils::ToPosition(5, *lines), Position(1, 2));
  EXPECT_EQ(SpanUtils::ToPosition(99, *lines), Position(1, 2));
  EXPECT_EQ(SpanUtils::ToPosition(-4, *lines), Position(-1, 0));
  EXPECT_EQ(SpanUtils::GetPos(0, 7, *lines), 3);
  EXPECT_EQ(SpanUtils::GetPos(0, 2, *lines), 2);
  // A line after the last one gives the end of the text, and a negative line gives its start,
  // whatever the character is.
  EXPECT_EQ(SpanUtils::GetPos(5, 1, *lines), 5);
  EXPECT_EQ(SpanUtils::GetPos(-1, 3, *lines), 0);
  // An invalid span becomes the default range, which DefaultToNull then turns into no value.
  // Callers can so tell "no place" from a real range.
  EXPECT_EQ(SpanUtils::ToRange(Span::Invalid(), *lines), Range());
  EXPECT_FALSE(SpanUtils::DefaultToNull(SpanUtils::ToRange(Span::Invalid(), *lines)).has_value());
  EXPECT_EQ(SpanUtils::ToSpan(Range(Position(1, 1), Position(1, 1)), *lines), Span(4, 0));
  EXPECT_EQ(SpanUtils::ToSpan(Range(Position(0, 1), Position(1, 1)), *lines), Span(1, 3));
  EXPECT_TRUE(SpanUtils::IsSingleLine(Span(0, 2), *lines));
  EXPECT_FALSE(SpanUtils::IsSingleLine(Span(1, 3), *lines));
  EXPECT_FALSE(SpanUtils::IsSingleLine(Span::Invalid(), *lines));
  // The span would end at 21; it is cut at the text's end, 5, which leaves a length of 4.
  EXPECT_EQ(SpanUtils::SanitizeSpan(Span(1, 20), *lines), Span(1, 4));
  // Shifting an invalid span must leave it invalid, or it could turn into a span that looks real.
  EXPECT_EQ(SpanUtils::OffsetSpan(Span::Invalid(), 4), Span::Invalid());
  // Only the characters move, one inwards at each end; the lines stay.
  EXPECT_EQ(SpanUtils::ShrinkRange(Range(Position(0, 1), Position(2, 5)), 1), Range(Position(0, 2), Position(2, 4)));
  std::vector<int> list;
  int item = 7;
  // A failed pop also resets the item, so the 7 does not survive. A successful one takes the last
  // element, as from a stack.
  EXPECT_FALSE(EnumeratorExtension::TryPop(list, item));
  EXPECT_EQ(item, 0);
  list = {1, 2};
  EXPECT_TRUE(EnumeratorExtension::TryPop(list, item));
  EXPECT_EQ(item, 2);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(StringUtils::Slice(u"abcdef", Span(1, 3)), u"bcd");
  // Slice does not clamp as SanitizeSpan does: this span ends at 4 in a text of three characters,
  // so it throws.
  EXPECT_THROW(StringUtils::Slice(u"abc", Span(2, 2)), Quillon::Platform::ArgumentOutOfRangeException);
}

// Edit positions refer to the snapshot as it was before the edits. Replacing b and inserting
// before c turns "ab\ncd" into "aX\n>cd". A line that does not exist throws here, although GetPos
// accepts such a line and clamps it.
TEST(SpanUtilsTest, EditsApplyAndLinesOutsideTheTextAreRefused) {
  auto snapshot = Snap(u"ab\ncd");
  const TextEdit edits[] = {Edit(0, 1, 0, 2, u"X"), Edit(1, 0, 1, 0, u">")};
  auto next = SpanUtils::WithEdits(*snapshot, edits);
  EXPECT_EQ(next->GetText(Span(0, next->TextLength())), u"aX\n>cd");
  const TextEdit outside[] = {Edit(5, 0, 5, 1, u"")};
  try {
    SpanUtils::WithEdits(*snapshot, outside);
    // Reached only when the call returns normally; without it a missing exception would pass
    // unnoticed.
    FAIL() << "no error";
  } catch (const Quillon::Platform::ArgumentException& error) {
    EXPECT_STREQ(error.what(), "line 5 is outside of linebreaks ranges [0,1]");
  }
  // The edit itself lies within the text, so the refusal comes from the kind of snapshot: a
  // read-only one cannot produce a next version.
  ReadOnlyTextSnap readOnly(u"ab");
  const TextEdit first[] = {Edit(0, 0, 0, 1, u"")};
  EXPECT_THROW(SpanUtils::WithEdits(readOnly, first), Quillon::Platform::NotSupportedException);
  // Changes of one snapshot carried to its next version.
  std::vector<std::pair<Span, std::optional<std::u16string>>> changes{{Span(3, 2), std::nullopt}};
  auto carried = SpanUtils::ToTextEdits(changes, snapshot, next);
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].Range, Range(Position(1, 1), Position(1, 3)));
  EXPECT_EQ(carried[0].NewText, u"");
}

// Only an off comment opens a region, in either comment form and in any letter case; an on comment
// before it has no effect. A later off restarts the region, which is why $a is left unprotected in
// the third case. A region that is never closed runs to the end of the text.
TEST(SpanUtilsTest, FormatOffRegionsProtectWhatTheyEnclose) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> spans;  // the code each span holds, white space aside
  } cases[] = {
      {"off alone protects to the end", u"<?php\n/* @php-format off */\n$a=1;", {u"$a=1;"}},
      {"on, off, on", u"<?php\n// @php-format on\n$a;\n// @PHP-format OFF\n$b;\n// @php-format on\n$c;", {u"$b;"}},
      {"off, off, on starts after the second off",
       u"<?php\n// @php-format off\n$a;\n/* @php-format off */$b;\n// @php-format on\n", {u"$b;"}},
      {"doc comments do not count", u"<?php\n/** @php-format off */\n$a;", {}},
  };
  for (const auto& c : cases) {
    TokensBuffer tokens(Snap(c.text), Quillon::PHP::Syntax::LanguageFeatures::Php84Set);
    auto spans = SpanUtils::GetFormatIgnoreSpans(tokens);
    // An assertion, because the loop below uses the same index for both lists.
    ASSERT_EQ(spans.size(), c.spans.size()) << c.what;
    for (size_t i = 0; i < spans.size(); ++i) {
      std::u16string text = c.text.substr(spans[i].Start, spans[i].Length);
      // The spans take in the line breaks around the code. They are dropped here to keep the table
      // readable; the exact bounds are checked after the loop.
      std::erase_if(text, [](char16_t ch) { return ch == u'\n' || ch == u' '; });
      EXPECT_EQ(text, c.spans[i]) << c.what;
    }
  }
  // From the end of the off comment to the start of the on one.
  std::u16string text = u"<?php\n/* @php-format off */\n$b;\n/* @php-format on */\n";
  TokensBuffer tokens(Snap(text), Quillon::PHP::Syntax::LanguageFeatures::Php84Set);
  auto spans = SpanUtils::GetFormatIgnoreSpans(tokens);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(text.substr(spans[0].Start, spans[0].Length), u"\n$b;\n");
}

// Runs several filters over edits at and near the borders of protected places, since the borders
// decide whether an edit survives.
TEST(SpanUtilsTest, EditFiltersKeepOnlyWhatTheyMay) {
  const std::vector<Range> ignored = {Range(Position(1, 0), Position(2, 0)), Range(Position(4, 2), Position(4, 6))};
  const TextEdit edits[] = {Edit(1, 0, 1, 0, u"a"), Edit(1, 1, 1, 1, u"b"), Edit(4, 6, 4, 6, u"c"), Edit(0, 0, 5, 0, u"d"),
                            Edit(3, 0, 3, 1, u"e")};
  auto kept = SpanUtils::IgnoreEditsRanges(edits, &ignored);
  std::u16string texts;
  for (const auto& edit : kept) texts += edit.NewText;
  EXPECT_EQ(texts, u"ace");
  // A null list means that nothing is protected, so all five edits come back.
  EXPECT_EQ(SpanUtils::IgnoreEditsRanges(edits, nullptr).size(), 5u);

  // A line break right before a DOCTYPE that follows an HTML region goes.
  std::u16string text = u"<?php $a; ?><!DOCTYPE html>\n<html>";
  auto snapshot = Snap(text);
  auto artifacts = Artifacts(text);
  ASSERT_EQ(artifacts.size(), 1u);
  // One region from offset 0: the location is HTML.
  EXPECT_EQ(artifacts[0].locationKind(), Kind::HTML);
  // Offset 12 is where the PHP block ends and the DOCTYPE begins. Only the line break inserted
  // there is dropped; a space at the same place and a line break at the next line are both kept.
  const TextEdit doctype[] = {Edit(0, 12, 0, 12, u"\n"), Edit(0, 12, 0, 12, u" "), Edit(1, 0, 1, 0, u"\n")};
  auto filtered = SpanUtils::FilterUnwantedEdits(doctype, artifacts, *snapshot);
  ASSERT_EQ(filtered.size(), 2u);
  EXPECT_EQ(filtered[0].NewText, u" ");
  // Too little text after the DOCTYPE: the guard does not apply.
  std::u16string shortText = u"<?php ?><!DOCTYPE";
  EXPECT_EQ(SpanUtils::FilterUnwantedEdits(doctype, Artifacts(shortText), *Snap(shortText)).size(), 3u);

  // Inside a tag: insertions go, deletions stay, the tag's first character is outside.
  auto lines = LineBreaks::Create(text);
  // The block spans offsets 0 to 12. Offset 0 is before the open tag and 12 after the close tag,
  // so y and w stay. Offset 1 splits the open tag and 10 is where the close tag begins, so x and z
  // go.
  const TextEdit tags[] = {Edit(0, 1, 0, 1, u"x"), Edit(0, 1, 0, 2, u""), Edit(0, 0, 0, 0, u"y"), Edit(0, 10, 0, 10, u"z"),
                           Edit(0, 12, 0, 12, u"w")};
  std::u16string survivors;
  // A deletion has no text, so it is written as a dash to be visible among the survivors.
  for (const auto& edit : SpanUtils::FilterEditsInPhpTags(tags, artifacts, *lines)) survivors += edit.NewText.empty() ? u"-" : edit.NewText;
  EXPECT_EQ(survivors, u"-yw");

  // The HTML formatter's edits leave PHP code alone, to the end of an open block.
  std::u16string open = u"<p>\n<?php\n$a = 1;\n";
  auto openArtifacts = Artifacts(open);
  const TextEdit html[] = {Edit(0, 0, 0, 3, u"<p>"), Edit(2, 0, 2, 2, u"$b"), Edit(0, 3, 0, 3, u" ")};
  EXPECT_EQ(SpanUtils::IgnoreEditsInPhpCode(html, openArtifacts).size(), 2u);
}

class TitledAction final : public Quillon::PHP::Refactoring::CodeActions::ICodeAction {
 public:
  explicit TitledAction(std::u16string key) : info_(u"SortUses", std::move(key), 1) {}
  std::u16string Title() const override { return u"Sort uses"; }
  const Quillon::PHP::Refactoring::CodeActions::CodeActionInfo& Info() const override { return info_; }
  Quillon::PHP::Text::Span Span() const override { return {4, 3}; }
  // The replacement uses the same span as the action itself and does not look at the buffer or the
  // number.
  Quillon::PHP::Refactoring::CodeActions::TextReplacement Apply(TokensBuffer&, int32_t) const override {
    return {u"use A;", {4, 3}};
  }

 private:
  // Kept as a member because Info() returns a reference, which must stay valid as long as the
  // action does.
  Quillon::PHP::Refactoring::CodeActions::CodeActionInfo info_;
};

// The severity comes from the most specific key present: the action's own, then the key of the
// diagnostic code, then the general one, and Hint when none is set. In the last case both wider
// keys say warning, yet the action's key makes it an error.
TEST(ErrorUtilsHintTest, AnActionsKeyGradesItsHintOverTheGeneralAndTheCodesKeys) {
  using Quillon::LanguageServer::Protocol::DiagnosticSeverity;
  using Quillon::Tests::FakeConventions;
  // The message is built from the severity word and the action's title.
  auto hint = ErrorUtils::ToCommonError(std::make_shared<TitledAction>(u"php_sort_uses"));
  EXPECT_EQ(hint->Span(), Span(4, 3));
  EXPECT_EQ(hint->ToString(), u"Hint: Sort uses");
  EXPECT_THROW(ErrorUtils::ToCommonError(nullptr), Quillon::Platform::ArgumentNullException);
  // Maps every span to one fixed range that is not the default, because a default range stands for
  // a place that cannot be mapped.
  auto map = [](Span) { return Range(Position(0, 1), Position(0, 2)); };
  struct Case {
    const char* what;
    FakeConventions conventions;
    DiagnosticSeverity expected;
  } cases[] = {
      {"a hint by default", {}, DiagnosticSeverity::Hint},
      {"the general key", {{"php_diagnostic", "error"}}, DiagnosticSeverity::Error},
      {"the code's key over the general one", {{"php_diagnostic", "error"}, {"php_diagnostic_php7103", "warning"}},
       DiagnosticSeverity::Warning},
      {"the action's key over both", {{"php_diagnostic", "warning"}, {"php_diagnostic_php7103", "warning"}, {"php_sort_uses", "error"}},
       DiagnosticSeverity::Error},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorUtils::ToDiagnostic(*hint, map, &c.conventions).Severity, c.expected) << c.what;

  TokensBuffer tokens(Snap(u"<?php use B;"), Quillon::PHP::Syntax::LanguageFeatures::Php84Set);
  Span placeholder;
  // The placeholder is an output. It starts where the replacement starts, at 4, and takes the
  // length of the new text: "use A;" has six characters, while the replaced span had three.
  auto edits = SpanUtils::GetTextEdits(TitledAction(u""), tokens, map, 0, placeholder);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].NewText, u"use A;");
  EXPECT_EQ(placeholder, Span(4, 6));
  // When the mapper finds no place, there is no edit, and the placeholder from the previous call
  // is overwritten with an invalid span.
  edits = SpanUtils::GetTextEdits(TitledAction(u""), tokens, [](Span) { return Range(); }, 0, placeholder);
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(placeholder, Span::Invalid());
  EXPECT_EQ(Quillon::PHP::Features::Editor::LanguageServerErrors::FormattingSyntaxError()->Code(), 104);
}

// The kind of a region depends on the HTML before it. The second case checks that the closing
// script element ends the script, so the next block is plain HTML again. The separator lengths are
// those of the tags: 3 for "<?=", 5 for "<?php", 2 for "?>", and 0 on the right when the block is
// never closed. White space next to a tag is not counted.
TEST(PhpArtifactsTest, RegionsKnowWhereTheyStandInTheHtml) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<Kind> kinds;
    int left, right;  // of the first region
  } cases[] = {
      {"attribute", u"<div class=\"<?= $c ?>\">", {Kind::HtmlAttribute}, 3, 2},
      {"script, then HTML again", u"<script>var x = <?php echo 1; ?>;</script><?php ?>", {Kind::Script, Kind::HTML}, 5, 2},
      {"style", u"<style>a{} <?php ?></style>", {Kind::Style}, 5, 2},
      // The scanner takes no upper-case script element, but the location reads the name in any case.
      {"upper-case SCRIPT", u"<SCRIPT>x <?php ?></SCRIPT>", {Kind::Script}, 5, 2},
      {"comment", u"<p>x</p><!-- <?php ?> -->", {Kind::HTMLComment}, 5, 2},
      {"one block without a close tag", u"<?php\n$a = 1;\n", {Kind::HTML}, 5, 0},
      {"trailing spaces are no separator", u"x<?php   $a; ?>  ", {Kind::HTML}, 5, 2},
  };
  for (const auto& c : cases) {
    auto artifacts = Artifacts(c.text);
    // The counts must agree before the loop and the checks of the first region index into the
    // list.
    ASSERT_EQ(artifacts.size(), c.kinds.size()) << c.what;
    for (size_t i = 0; i < artifacts.size(); ++i) EXPECT_EQ(artifacts[i].locationKind(), c.kinds[i]) << c.what << " " << i;
    EXPECT_EQ(artifacts[0].leftSeparatorLength(), c.left) << c.what;
    EXPECT_EQ(artifacts[0].rightSeparatorLength(), c.right) << c.what;
  }
  auto open = Artifacts(u"<?php\n$a = 1;\n");
  // An unclosed block includes the final line break: 6 characters for the first line, 7 for the
  // statement and 1 for the break make 14.
  EXPECT_EQ(open[0].outerSpan(), Span(0, 14));
  EXPECT_EQ(PhpArtifactsProvider::GetPhpArtifacts(nullptr).size(), 0u);
  // A close tag without an open one adds nothing.
  std::vector<PhpArtifactsProvider::Region> regions;
  // Add reports by its result whether a region was added. The second call has a close tag at 5 to
  // 7 in a text of five characters, so it adds nothing either.
  EXPECT_FALSE(PhpArtifactsProvider::Add(regions, PhpArtifactsProvider::Language::PHP, Span::Invalid(), Span(0, 2), u"?>"));
  EXPECT_FALSE(PhpArtifactsProvider::Add(regions, PhpArtifactsProvider::Language::PHP, Span(0, 2), Span(5, 2), u"<?  ?"));
}

// The view has content, source and tokens but no projected regions yet, so the regions are worked
// out from the tokens. The first block starts after "<b>" at 3 and is 11 long; "</b>" fills 14 to
// 18, where the second starts.
TEST(PhpArtifactsTest, ADocumentViewFallsBackToItsTokens) {
  std::u16string text = u"<b><?php $a ?></b><?= 1 ?>";
  auto snapshot = Snap(text);
  DocumentView view;
  view.Content = snapshot;
  view.Source = snapshot;
  view.Tokens = std::make_shared<TokensBuffer>(snapshot, Quillon::PHP::Syntax::LanguageFeatures::Php84Set);
  auto artifacts = PhpArtifactsProvider::GetPhpArtifacts(&view);
  ASSERT_EQ(artifacts.size(), 2u);
  EXPECT_EQ(artifacts[0].outerSpan(), Span(3, 11));
  EXPECT_EQ(artifacts[1].outerSpan(), Span(18, 8));
  EXPECT_EQ(artifacts[1].leftSeparatorLength(), 3);
  // A projected document answers its regions.
  view.Regions = std::vector<DocumentView::ProjectedRegion>{{4, Span(3, 2), Span(12, 2)}};
  artifacts = PhpArtifactsProvider::GetPhpArtifacts(&view);
  ASSERT_EQ(artifacts.size(), 1u);
  EXPECT_EQ(artifacts[0].language(), PhpArtifactsProvider::Language::Blade);
}

// Checks the state that the scanner is left in when the text runs out, and the sequence of token
// kinds. The end state matters because scanning can go on from it with a further piece of text.
TEST(HtmlScanerEdgesTest, StatesAndKindsAtTheEdges) {
  // Scans the whole text and returns the kind of each token together with the final state.
  auto kinds = [](std::u16string_view text) {
    SimpleHtmlScaner scanner(text, 0, static_cast<int32_t>(text.size()));
    std::vector<int32_t> result;
    while (scanner.Position() < scanner.End()) result.push_back(scanner.ParseHtml(true).Kind);
    return std::make_pair(result, scanner.CurrentState());
  };
  EXPECT_EQ(kinds(u"<!-- a").second, SimpleHtmlScaner::InComment);
  EXPECT_EQ(kinds(u"<!-- a -->").second, SimpleHtmlScaner::OutsideOfTag);
  EXPECT_EQ(kinds(u"<a b='x").second, SimpleHtmlScaner::SingleQuotedValue);
  EXPECT_EQ(kinds(u"<script>").second, SimpleHtmlScaner::ScriptContent);
  // Only the lower-case name switches the scanner to script content; after this one it is simply
  // outside the tag.
  EXPECT_EQ(kinds(u"<SCRIPT>").second, SimpleHtmlScaner::OutsideOfTag);
  EXPECT_EQ(kinds(u"<![CDATA[ x ]]>").first, (std::vector<int32_t>{8, 13, 9}));
  // Nine tokens for nine pieces: the blanks and the equals sign count as tokens too, so no
  // character is skipped.
  EXPECT_EQ(kinds(u"<a b=c d>").first, (std::vector<int32_t>{8, 6, 15, 4, 14, 5, 15, 4, 9}));
  EXPECT_EQ(kinds(u"<br/>").first, (std::vector<int32_t>{8, 6, 9}));
}

// Random text: the scanner tiles every gap, the filters and the regions keep
// their bounds, and nothing fails.
TEST(RobustnessTest, RandomInputToTheScannerTheRegionsAndTheFilters) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(83);
  // The alphabet is made mostly of markup characters and the letters of script, style, php and
  // CDATA, which makes tags and half-finished tags likely.
  const std::u16string alphabet = u"<>/!-=\"' \n\tabsscriptstyle?php[]CDATA&;$";
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    const int length = static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    // A whole tag seldom arises by chance, so an open tag is put in every third round and a close
    // tag every fourth; round 0 gets both. Adding 1 to the size allows insertion at the end and
    // avoids a division by zero when the text is empty.
    if (round % 3 == 0) text.insert(random() % (text.size() + 1), u"<?php ");
    if (round % 4 == 0) text.insert(random() % (text.size() + 1), u"?>");
    // Pieces of any size, the state carried between them.
    SimpleHtmlScaner scanner;
    // The first is the start of the current piece; the second is the end of the last token,
    // counted over the whole text.
    int32_t at = 0, covered = 0;
    while (at < static_cast<int32_t>(text.size())) {
      // Each piece is 1 to 12 characters long, cut at the end of the text, so the loop always
      // moves forward and borders fall inside tags and comments.
      const int32_t end = std::min<int32_t>(static_cast<int32_t>(text.size()), at + 1 + static_cast<int32_t>(random() % 12));
      scanner.SetWindow(text, at, end, 0);
      // Empty tokens are allowed, but four in a row end the loop. A scanner that no longer
      // advances then fails the check on the covered length instead of hanging the test.
      int idle = 0;
      while (scanner.Position() < end && idle < 4) {
        auto token = scanner.ParseHtml(true);
        // Each token must start exactly where the previous one ended, also across pieces, so there
        // are neither gaps nor overlaps.
        ASSERT_EQ(token.Span.Start, covered) << Utf16ToUtf8(text);
        ASSERT_GE(token.Span.Length, 0);
        covered += token.Span.Length;
        idle = token.Span.Length == 0 ? idle + 1 : 0;
      }
      ASSERT_EQ(covered, end) << Utf16ToUtf8(text);
      at = end;
    }
    auto snapshot = Snap(text);
    auto artifacts = Artifacts(text);
    for (size_t i = 0; i < artifacts.size(); ++i) {
      ASSERT_LE(artifacts[i].outerSpan().End(), static_cast<int32_t>(text.size()));
      if (i > 0) {
        // Regions come in text order and do not overlap, though one may begin where the last
        // ended.
        ASSERT_GE(artifacts[i].outerSpan().Start, artifacts[i - 1].outerSpan().End());
      }
    }
    std::vector<TextEdit> edits;
    for (int i = 0; i < 8; ++i) {
      // Lines run from -1 to 2 and characters from -2 to 17, so many positions lie outside the
      // text. The end is made by adding to the start and never comes before it.
      const int l = static_cast<int>(random() % 4) - 1, c = static_cast<int>(random() % 20) - 2;
      edits.push_back(Edit(l, c, l + static_cast<int>(random() % 2), c + static_cast<int>(random() % 3), i % 2 ? u"\n" : u""));
    }
    // The results are ignored: these calls only have to return without throwing on such edits.
    SpanUtils::FilterEditsInPhpTags(edits, artifacts, *snapshot);
    SpanUtils::IgnoreEditsInPhpCode(edits, artifacts);
    SpanUtils::FilterUnwantedEdits(edits, artifacts, *snapshot);
  }
}

// With many stars, a matcher that tries each way of dividing the text needs time that grows
// explosively, above all when the match fails at the very end. The long cases therefore come in
// pairs that differ in the last character, one failing and one matching.
TEST(ExcludePatternsTest, PathologicalPatternsMatchInBoundedTime) {
  struct Case {
    std::u16string pattern, path;
    bool matches;
  } cases[] = {
      {u"*a*a*a*a*a*a*a*a*a*a*a*a*b", std::u16string(60, u'a'), false},
      {u"*a*a*a*a*a*a*a*a*a*a*a*a*b", std::u16string(60, u'a').append(u"b"), true},
      {u"**/**/**/**/**/**/**/**/**/x", u"a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/y", false},
      {u"**/**/**/**/**/**/**/**/**/x", u"a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/x", true},
      // A star before more pattern never takes all that remains.
      {u"a**", u"a", false},
      {u"a*", u"a", true},
      {u"a*b*", u"ab", true},
      {u"[ab]*[!c]", u"bxd", true},
      {u"[ab]*[!c]", u"bxc", false},
  };
  for (const auto& c : cases) {
    auto pattern = SubPathPattern::Compile(c.pattern);
    // Compile can return no pattern, so the result is checked before it is used.
    ASSERT_TRUE(pattern.has_value());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pattern->Matches(c.path), c.matches) << Utf16ToUtf8(c.pattern + u" " + c.path);
    // The limit is far above what a bounded matcher needs, but runaway backtracking would exceed
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << Utf16ToUtf8(c.pattern);
  }
  // search.exclude {"**/vendor": true, "tmp": false}: only the true entries are patterns.
  ExcludeCollection search;
  search.AddExcludes({u"**/vendor"});
  // The pattern names the directory, yet a file below it is excluded too.
  EXPECT_TRUE(search.IsExcluded(u"lib/vendor/a.php"));
  EXPECT_FALSE(search.IsExcluded(u"tmp/a.php"));
  const std::vector<std::u16string> files = {u"/w/src/a.php", u"/w/vendor/b.php", u"/x/vendor/c.php"};
  // The callback tells whether a file belongs to the root and, if so, writes its relative path:
  // "/w/vendor/b.php" gives "vendor/b.php", which the pattern matches with no directory in front.
  // A file outside the root has no relative path to test and is kept, even though it lies under a
  // vendor directory.
  auto kept = Quillon::PHP::Editor::ExcludeCollectionExtensions::Exclude<std::u16string>(
      files, search, [](const std::u16string& file, std::u16string& relative) {
        if (!file.starts_with(u"/w/")) return false;
        relative = file.substr(3);
        return true;
      });
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"/w/src/a.php", u"/x/vendor/c.php"}));
}

// Changing a file name replaces what follows the last slash, or the whole text when there is none.
// The helper check needs more than the folder: routes.php is in the same folder as a helper file
// and is not one itself.
TEST(PathUtils2MoreTest, NamesHelpersAndTimes) {
  EXPECT_EQ(PathUtils2::ChangeFileName(u"file:///p/src/Foo.php", u"Bar.php"), u"file:///p/src/Bar.php");
  EXPECT_EQ(PathUtils2::ChangeFileName(u"Foo.php", u"Bar.php"), u"Bar.php");
  EXPECT_TRUE(PathUtils2::IsIdeHelper(u"/p/_ide_helper.php"));
  EXPECT_TRUE(PathUtils2::IsIdeHelper(u"/p/_laravel_idea/_ide_helper_models.php"));
  EXPECT_FALSE(PathUtils2::IsIdeHelper(u"/p/_laravel_idea/routes.php"));
  EXPECT_TRUE(PathUtils2::IsDirectorySeparator(u'/'));
  // A backslash is not taken as a separator.
  EXPECT_FALSE(PathUtils2::IsDirectorySeparator(u'\\'));
  // Read before the calls, so a time that falls back to the present cannot be earlier than this
  // one.
  const auto now = std::chrono::system_clock::now();
  EXPECT_GE(PathUtils2::LastWriteTimeOrNow(u"/no/such/file.php"), now);
  // This needs the file to exist where the test runs: for a missing file the present time would
  // come back, which is not before now.
  EXPECT_LT(PathUtils2::LastWriteTimeOrNow(u"/usr/share/wordpress/index.php"), now);
}

}  // namespace
