/*
 * Exercises a PHP document from its opening through edits, parsing and disposal, together with the
 * source unit that each parse leaves behind. An edit changes the content snapshot and leaves a
 * pending entry, which is parsed either on demand or by a set that waits for a pause in the
 * typing. The cases check what is kept and what is let go: the text, the tokens, the tree and the
 * recorded errors. The last one runs edits and parses on two threads, then compares text, errors
 * and heap use with a document opened once on the final text.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "server/PhpSourceUnit.h"
#include "server/PhpTextDocument.h"
#include "syntax/Statements.h"
#include "text/TextSnap.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared here by hand because under the address sanitizer its own allocator serves the heap, and
// the C library's statistics would not show those blocks.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Quillon::PHP::LanguageServer;
using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::LanguageServer::Protocol::TextDocumentItem;
using Quillon::Text::Snapshot::ReadOnlyTextSnap;
using Quillon::Text::Snapshot::TextSnap;

namespace {

// Builds the document as an editor's didOpen would, from a protocol item. Such a document keeps
// its text after a parse, unlike the one Temporary makes.
std::shared_ptr<PhpTextDocument> Open(const std::u16string& text, const std::u16string& uri = u"file:///w/a.php") {
  TextDocumentItem item;
  item.Uri = uri;
  item.LanguageId = u"php";
  item.Version = 1;
  item.Text = text;
  return std::make_shared<PhpTextDocument>(nullptr, item, PhpTextDocument::InitialFeatures, VersionStamp::NowTicks());
}

// Starts from a read-only snapshot instead of a protocol item. Such a document gives up its text
// after a good parse and has no node after a failed one.
std::shared_ptr<PhpTextDocument> Temporary(const std::u16string& text, const std::u16string& uri = u"file:///w/t.php") {
  return std::make_shared<PhpTextDocument>(nullptr, PhpTextDocument::ClientUri(uri),
                                           std::make_shared<ReadOnlyTextSnap>(text), PhpTextDocument::InitialFeatures,
                                           VersionStamp::NowTicks(), 0);
}

// Lines and characters count from zero, and the end is exclusive. Equal start and end make an
// insertion: in a line beginning with $abc, Change(1, 2, 1, 2, u"d") gives $adbc.
PhpTextDocument::ContentChange Change(int32_t line, int32_t character, int32_t endLine, int32_t endCharacter,
                                      std::u16string text) {
  PhpTextDocument::ContentChange change;
  change.range = Range{Position{line, character}, Position{endLine, endCharacter}};
  change.Text = std::move(text);
  return change;
}

// The range is left unset, which makes the change replace the entire text.
PhpTextDocument::ContentChange Whole(std::u16string text) {
  PhpTextDocument::ContentChange change;
  change.Text = std::move(text);
  return change;
}

// This is the text that gets parsed. For a Blade template it is the generated PHP, not what the
// editor shows.
std::u16string ContentText(const PhpTextDocument& document) {
  return std::u16string(document.ContentSnapshotValue()->Text().View());
}

TEST(PhpSourceUnitTest, PlainUnitAndItsReleasedForm) {
  auto document = Open(u"<?php\n$a = 1;\n");
  auto unit = std::make_shared<PhpSourceUnit>(*document);
  EXPECT_EQ(unit->Projection(), nullptr);
  EXPECT_EQ(unit->ProjectionMapping(), nullptr);
  EXPECT_EQ(unit->SourceSnapshot(), unit->ContentSnapshot());
  // The cast brings both sides to the same base type, so the comparison asks whether they are one
  // object.
  EXPECT_EQ(unit->SourceSnapshot().get(), static_cast<const Quillon::PHP::Text::ILineBreaks*>(unit->TextSnapshot().get()));
  std::vector<PhpSourceUnit::ErrorPtr> errors;
  int32_t recovery = -1;
  ASSERT_TRUE(unit->ParseUnit(nullptr, true, errors, recovery));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(unit->UnitFlags(), 0);
  std::u16string text;
  EXPECT_TRUE(unit->TryGetSnapshot(text));
  EXPECT_EQ(text, u"<?php\n$a = 1;\n");

  // From here on the unit has no text to give, but its tree stays, and the unit itself takes the
  // snapshot's place as the source of line breaks.
  unit->FreeSourceSnapshots();
  EXPECT_FALSE(unit->TryGetSnapshot(text));
  EXPECT_EQ(unit->TextSnapshot(), nullptr);
  EXPECT_FALSE(unit->TryGetSourceText(text));
  EXPECT_EQ(unit->SourceSnapshot().get(), static_cast<const Quillon::PHP::Text::ILineBreaks*>(unit.get()));
  // Positions keep converting through the line breaks.
  int32_t line = -1;
  EXPECT_TRUE(unit->SourceSnapshot()->TryGetLineAtPosition(7, line));
  EXPECT_EQ(line, 1);
  EXPECT_NE(unit->Ast(), nullptr);
}

TEST(PhpSourceUnitTest, SyntaxErrorsAndStrictTypesSetTheirFlags) {
  std::u16string broken = u"<?php\nfunction f( {\n";
  auto unit = std::make_shared<PhpSourceUnit>(*Temporary(broken));
  std::vector<PhpSourceUnit::ErrorPtr> errors;
  int32_t recovery = 0;
  unit->ParseUnit(nullptr, false, errors, recovery);
  // Masked, because other flags may be set beside this one. The strict-types case below compares
  // the whole value and so also rules out a syntax error.
  EXPECT_EQ(unit->UnitFlags() & PhpSourceUnit::HadSyntaxError, PhpSourceUnit::HadSyntaxError);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0]->Info().Code(), 2014);
  // The brace is at position 18, where a parameter or a closing parenthesis was due; the error may
  // not be reported before it.
  EXPECT_GE(errors[0]->Span().Start, static_cast<int32_t>(broken.find(u"{")));
  // The errors are kept with the unit for the model.
  EXPECT_EQ(Quillon::PHP::Nodes::Ast::AstHelpers::GetErrors(unit.get()).size(), errors.size());

  auto strict = std::make_shared<PhpSourceUnit>(*Temporary(u"<?php declare(strict_types=1);\n"));
  strict->ParseUnit(nullptr, false, errors, recovery);
  EXPECT_EQ(strict->UnitFlags(), PhpSourceUnit::StrictTypesFlag);
}

TEST(PhpSourceUnitTest, TypeDefsAreTheFilesOwnAliases) {
  auto unit = std::make_shared<PhpSourceUnit>(*Temporary(
      u"<?php\n/** @phpstan-type Num int|float */\n$a = 1;\n/** @phpstan-type Inner string */\nclass C {}\n"));
  std::vector<PhpSourceUnit::ErrorPtr> errors;
  int32_t recovery = 0;
  ASSERT_TRUE(unit->ParseUnit(nullptr, false, errors, recovery));
  auto aliases = unit->TypeDefs();
  // Num stands in a comment above a plain statement and belongs to the file. Inner is in the doc
  // comment of class C and must not be listed.
  ASSERT_EQ(aliases.size(), 1u);
  EXPECT_EQ(aliases[0]->IdentifierText(), u"Num");
}

TEST(PhpTextDocumentTest, EditsAreClassifiedByTheirTokens) {
  struct Case {
    const char* Name;
    std::u16string Text;
    std::vector<PhpTextDocument::ContentChange> Changes;
    TextChangeSideEffect Effect;
  };
  // Each row isolates one reason for its class. A single letter typed inside a name has no side
  // effect, but two ranges, nine characters at once, a brace or a whole new text count as
  // destructive. Exchanging one operator for another lies in between.
  const Case cases[] = {
      {"letter in an identifier", u"<?php\n$abc = foo($x) + 1;\n", {Change(1, 2, 1, 2, u"d")}, TextChangeSideEffect::None},
      {"two ranges", u"<?php\n$abc = 1;\n", {Change(1, 2, 1, 2, u"d"), Change(1, 1, 1, 1, u"e")},
       TextChangeSideEffect::Destructive},
      {"nine characters", u"<?php\n$abc = 1;\n", {Change(1, 2, 1, 2, u"defghijkl")}, TextChangeSideEffect::Destructive},
      {"opening brace", u"<?php\nif ($a) x(); y(); z();\n", {Change(1, 8, 1, 8, u"{")}, TextChangeSideEffect::Destructive},
      {"whole text", u"<?php\n", {Whole(u"<?php\n$b;")}, TextChangeSideEffect::Destructive},
      {"operator to another", u"<?php\n$a = $b + $c + $d + $e;\n", {Change(1, 13, 1, 14, u"-")},
       TextChangeSideEffect::TokensDiffer},
  };
  for (const auto& c : cases) {
    auto document = Open(c.Text);
    ASSERT_TRUE(document->ApplyChanges(2, c.Changes)) << c.Name;
    auto dirty = document->DirtySnapshots();
    ASSERT_EQ(dirty.size(), 1u) << c.Name;
    EXPECT_EQ(dirty[0].Effect, c.Effect) << c.Name;
    EXPECT_EQ(dirty[0].Snapshot, document->ContentSnapshotValue()) << c.Name;
  }
  // The waiting entry carries the union of the effects of the edits it stands for.
  auto document = Open(u"<?php\n$abc = foo($x) + 1;\n");
  document->ApplyChanges(2, {Change(1, 2, 1, 2, u"d")});
  // Twelve characters at once are destructive. The single letter that follows lands inside the
  // variable's name, now shifted by twelve, and must not lower the effect already recorded.
  document->ApplyChanges(3, {Change(1, 0, 1, 0, u"XXXXXXXXXXXX")});
  document->ApplyChanges(4, {Change(1, 14, 1, 14, u"e")});
  auto dirty = document->DirtySnapshots();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0].Effect, TextChangeSideEffect::Destructive);
}

TEST(PhpTextDocumentTest, LazyParsingWaitsForTypingToPause) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The set reads the time through this function, so the test moves the clock itself and never has
  // to sleep.
  DirtyDocumentsSet set([&] { return now; });
  auto document = Open(u"<?php\n$a = 1;\n");
  document->ApplyChanges(2, {Change(1, 1, 1, 1, u"b")});
  set.Add(document);
  now += std::chrono::milliseconds(100);
  document->ApplyChanges(3, {Change(1, 1, 1, 1, u"c")});
  set.Add(document);
  // The second Add restarts the pause. At this point 349 ms have passed since the first edit but
  // only 249 since the second, so nothing is parsed; one more millisecond completes the 250.
  now += std::chrono::milliseconds(249);
  EXPECT_FALSE(set.TryParseLazily());
  EXPECT_EQ(document->ParsedNodeValue(), nullptr);
  now += std::chrono::milliseconds(1);
  EXPECT_TRUE(set.TryParseLazily());
  ASSERT_NE(document->ParsedNodeValue(), nullptr);
  EXPECT_TRUE(document->DirtySnapshots().empty());
  EXPECT_EQ(document->ParsedUnit()->TextSnapshot(), document->ContentSnapshotValue());
  now += std::chrono::seconds(1);
  EXPECT_FALSE(set.TryParseLazily());  // parsed once
  // Parsing has taken the document out of the set, so there is nothing left to remove. A null
  // document also gets false.
  EXPECT_FALSE(set.TryRemove(document));
  EXPECT_FALSE(set.TryRemove(nullptr));
}

TEST(PhpTextDocumentTest, ParseDirtyParsesOnlyWhatIsPending) {
  auto document = Open(u"<?php\n$a = 1;\n");
  // The result tells whether a pending edit was parsed, not whether a tree was made: this call
  // answers false and still leaves a node.
  EXPECT_FALSE(document->ParseDirty(u"test"));  // nothing pending: the content itself
  auto node = document->ParsedNodeValue();
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(document->ParseDirty(u"test"));
  // The same node shows that a call with nothing pending does not parse again.
  EXPECT_EQ(document->ParsedNodeValue(), node);

  document->ApplyChanges(2, {Change(1, 1, 1, 2, u"bb")});
  EXPECT_TRUE(document->ParseDirty(u"test"));
  EXPECT_NE(document->ParsedNodeValue(), node);

  // Another language level drops the tokens and the node.
  document->Tokens();
  // Setting the level the document already has must keep the tokens; only the different level set
  // next drops them.
  document->SetLanguageFeatures(PhpTextDocument::InitialFeatures);
  EXPECT_NE(document->TryGetTokens(), nullptr);
  document->SetLanguageFeatures(Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
  EXPECT_EQ(document->TryGetTokens(), nullptr);
  EXPECT_EQ(document->ParsedNodeValue(), nullptr);
  EXPECT_FALSE(document->ParseDirty(u"test"));
  EXPECT_NE(document->ParsedNodeValue(), nullptr);
}

TEST(PhpTextDocumentTest, AFailedParseLeavesATemporaryDocumentWithoutNode) {
  // The hook is static and so applies to every document. It makes each parse throw until it is
  // cleared.
  PhpTextDocument::SetParseHook([](const PhpSourceUnit&) { throw std::runtime_error("parser failure"); });
  auto temporary = Temporary(u"<?php\n$a = 1;\n");
  temporary->ParseDirty(u"test");
  EXPECT_EQ(temporary->ParsedNodeValue(), nullptr);
  auto editor = Open(u"<?php\n$a = 1;\n");
  editor->ParseDirty(u"test");
  // Cleared before the checks, because the good parse further down needs a working parser and an
  // ASSERT that fails would leave the hook in place for later tests.
  PhpTextDocument::SetParseHook(nullptr);
  ASSERT_NE(editor->ParsedNodeValue(), nullptr);
  // An editor's document gets an empty tree instead of none, so its readers still have a node. The
  // failure shows as a needed recovery, not as a syntax error.
  EXPECT_TRUE(editor->ParsedNodeValue()->GlobalCodeElement()->Statements().empty());
  EXPECT_TRUE(editor->LastParseNeededRecovery());
  EXPECT_FALSE(editor->LastParseHadSyntaxErrors());

  // A temporary document keeps the tree of a good parse, not the text.
  auto read = Temporary(u"<?php\nfunction f() {}\n");
  read->ParseDirty(u"ParseQueue");
  ASSERT_NE(read->ParsedUnit(), nullptr);
  EXPECT_EQ(read->ParsedUnit()->TextSnapshot(), nullptr);
  EXPECT_FALSE(read->OwnsSnapshot());
  EXPECT_TRUE(editor->OwnsSnapshot());
}

TEST(PhpTextDocumentTest, DisposeFreesOnceAndCancelsEveryTime) {
  auto document = Open(u"<?php\n$a = 1;\n");
  document->ParseDirty(u"test");
  auto unit = document->ParsedUnit();
  ASSERT_NE(unit->TextSnapshot(), nullptr);
  // The token is taken before Dispose, since each disposal cancels the one current at that moment.
  // The second call has no text left to free but must still cancel the token handed out after the
  // first.
  auto token = document->CurrentSnapshotToken();
  document->Dispose();
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_EQ(unit->TextSnapshot(), nullptr);
  auto again = document->CurrentSnapshotToken();
  document->Dispose();
  EXPECT_TRUE(again.IsCancellationRequested());
  EXPECT_TRUE(document->IsDisposed());
  // Still answers, and its parses keep no text.
  document->ApplyChanges(2, {Change(1, 1, 1, 1, u"b")});
  EXPECT_TRUE(document->ParseDirty(u"test"));
  EXPECT_EQ(document->ParsedUnit()->TextSnapshot(), nullptr);
}

TEST(PhpTextDocumentTest, BladeTemplatesAreParsedFromTheirProjection) {
  auto blade = Open(u"<p>{{ $name }}</p>", u"file:///w/x.blade.php");
  // Only the PHP inside the braces reaches the parser; the markup around it is left out of the
  // projection.
  EXPECT_EQ(ContentText(*blade), u"<?php\necho ( $name );\n?>\n");
  ASSERT_NE(blade->ProjectionMapping(), nullptr);
  blade->ParseDirty(u"test");
  auto unit = blade->ParsedUnit();
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->Projection(), nullptr);
  std::u16string source;
  ASSERT_TRUE(unit->TryGetSourceText(source));
  EXPECT_EQ(source, u"<p>{{ $name }}</p>");
  EXPECT_FALSE(blade->LastParseHadSyntaxErrors());
  // Edits go through the projection too.
  blade->ApplyChanges(2, {Change(0, 8, 0, 8, u"x")});
  EXPECT_EQ(ContentText(*blade), u"<?php\necho ( $nxame );\n?>\n");

  // The ending is compared with its case, so .Blade.php is an ordinary PHP file without a
  // projection.
  auto plain = Open(u"<p>{{ $name }}</p>", u"file:///w/x.Blade.php");
  EXPECT_EQ(ContentText(*plain), u"<p>{{ $name }}</p>");
  EXPECT_EQ(plain->ProjectionMapping(), nullptr);
}

TEST(PhpTextDocumentTest, RepeatedVersionsStillUpdateTheContent) {
  auto document = Open(u"<?php\n");
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(document->ApplyChanges(7, {Change(1, 0, 1, 0, u"x")}));
  EXPECT_EQ(ContentText(*document), u"<?php\n" + std::u16string(100, u'x'));
  auto stamp = document->Stamp();
  // The stamp follows the snapshot's own version. The client's number stayed at 7 through all
  // hundred edits and could not tell them apart.
  EXPECT_EQ(stamp.Version, document->Snapshot()->Version());
  // An empty list is no change, even with a new version number.
  EXPECT_FALSE(document->ApplyChanges(8, {}));
}

std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = ::mallinfo2();
  // The C library maps large blocks separately and counts them in hblkhd, so both numbers are
  // needed to see a long text or a big token buffer.
  return info.uordblks + info.hblkhd;
#endif
}

Position PositionOf(const std::u16string& text, size_t offset) {
  int32_t line = 0;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i)
    if (text[i] == u'\n') {
      ++line;
      lineStart = i + 1;
    }
  return Position{line, static_cast<int32_t>(offset - lineStart)};
}

// Two parses create separate error objects, so errors are compared by code and place instead of by
// pointer.
struct ErrorKey {
  int32_t Id;
  int32_t Start;
  int32_t Length;
  bool operator==(const ErrorKey&) const = default;
};

std::vector<ErrorKey> ErrorsOf(const PhpSourceUnit* unit) {
  std::vector<ErrorKey> keys;
  for (const auto& error : Quillon::PHP::Nodes::Ast::AstHelpers::GetErrors(unit))
    keys.push_back(ErrorKey{error->Info().Code(), error->Span().Start, error->Span().Length});
  return keys;
}

// What a document holds: the heap it frees when it goes.
template <class Make>
std::size_t BytesHeldBy(Make make) {
  // The function must hand over the last reference. If anyone else still holds the document or its
  // unit, the reset frees less and the figure comes out too small.
  std::shared_ptr<PhpTextDocument> document = make();
  std::size_t with = HeapBytesInUse();
  document.reset();
  return with - HeapBytesInUse();
}

TEST(PhpTextDocumentTest, StormOfEditsWithAConcurrentParserLosesNothing) {
  std::u16string text = u"<?php\nnamespace N;\n";
  for (int i = 0; i < 40; ++i)
    text += u"function f" + std::u16string(1, u'a' + i % 26) + u"($x) {\n  if ($x > 1) { return [$x, 'a']; }\n}\n";
  std::u16string expected = text;
  std::shared_ptr<PhpTextDocument> document = Open(text);
  const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  DirtyDocumentsSet set([later] { return later; });
  std::atomic<bool> done{false};
  std::thread parser([&] {
    int round = 0;
    while (!done.load()) {
      if (++round % 2) document->ParseDirty(u"test");
      else set.TryParseLazily();
      std::this_thread::yield();
    }
  });
  // The fixed seed repeats the same edits on each run; only their timing against the parser thread
  // varies.
  std::mt19937 random(41);
  const std::u16string pastes[] = {u"{", u"}", u"'", u"\"", u"/*", u"$y = 2;\n", u"function g() {}\n", u"\n", u"é",
                                   u"<<<EOT\nx\nEOT;\n"};
  int32_t version = 1;
  for (int step = 0; step < 10000; ++step) {
    std::vector<PhpTextDocument::ContentChange> changes;
    // The kind selects the edit: 0 sends an empty list, 1 sends two or three ranges, 2 to 5 type
    // one letter, and 6 to 9 paste a fragment, which kind 9 turns into a pure deletion about half
    // the time.
    int kind = static_cast<int>(random() % 10);
    if (kind == 0) {
      // An empty change list, as some editors send.
      EXPECT_FALSE(document->ApplyChanges(version, changes));
      continue;
    }
    int ranges = kind == 1 ? 2 + static_cast<int>(random() % 2) : 1;
    // Several ranges of one change list apply one after another.
    for (int r = 0; r < ranges; ++r) {
      // The added one lets an edit fall at the very end of the text. The length is then cut to
      // what remains after that point.
      size_t at = random() % (expected.size() + 1);
      size_t length = std::min<size_t>(random() % 4, expected.size() - at);
      std::u16string insert = kind < 6 ? std::u16string(1, static_cast<char16_t>(u'a' + random() % 26))
                                       : pastes[random() % std::size(pastes)];
      if (kind == 9 && random() % 2) insert.clear();
      // Both positions must be worked out before the replace below. They refer to the text as the
      // earlier ranges of the same list have left it, which is what expected holds at this point.
      Position start = PositionOf(expected, at), end = PositionOf(expected, at + length);
      changes.push_back(Change(start.Line, start.Character, end.Line, end.Character, insert));
      expected.replace(at, length, insert);
    }
    // Repeated versions, as some editors send.
    if (random() % 5) ++version;
    ASSERT_TRUE(document->ApplyChanges(version, changes)) << step;
    if (step % 16 == 0) set.Add(document);
  }
  // The last edit replaces the whole text, so that whatever the heuristics
  // skipped, the final text is parsed.
  document->ApplyChanges(++version, {Whole(expected)});
  done.store(true);
  // The thread uses the document and the set, so it must have ended before the document is
  // compared, moved and measured.
  parser.join();
  document->ParseDirty(u"test");

  EXPECT_EQ(std::u16string(document->Snapshot()->Text().View()), expected);
  EXPECT_EQ(ContentText(*document), expected);
  auto unit = document->ParsedUnit();
  ASSERT_NE(unit, nullptr);
  // Being the same object, not just equal text, shows that the tree belongs to the final content
  // and not to a state the parser thread met earlier.
  EXPECT_EQ(unit->TextSnapshot(), document->ContentSnapshotValue());
  auto fresh = Temporary(expected);
  fresh->ParseDirty(u"test");
  ASSERT_NE(fresh->ParsedUnit(), nullptr);
  // A parse of the same text in a new document is the reference: whatever order the threads ran
  // in, the errors must agree in code, place and sequence.
  EXPECT_EQ(ErrorsOf(unit.get()), ErrorsOf(fresh->ParsedUnit().get()));
  EXPECT_EQ(document->LastParseHadSyntaxErrors(), !ErrorsOf(fresh->ParsedUnit().get()).empty());
  // These references must go before the measuring. The unit would outlive its document and be
  // missing from the storm's figure.
  unit.reset();
  fresh.reset();

  // The document holds its text, its tokens and its one unit: no more than a
  // document that was opened on the final text and parsed once.
  auto stormTokens = document->Tokens();
  // The opened document below gets the same call, so both figures include the tokens to the same
  // extent.
  stormTokens->Tokenize(TokensBuffer::Any, TokensBuffer::Any);
  stormTokens.reset();
  // The set may still hold a reference from the last Add, which would keep the document alive
  // through the measuring.
  set.TryRemove(document);
  std::size_t storm = BytesHeldBy([&] { return std::move(document); });
  std::size_t opened = BytesHeldBy([&] {
    auto once = Open(expected);
    once->ParseDirty(u"test");
    once->Tokens()->Tokenize(TokensBuffer::Any, TokensBuffer::Any);
    return once;
  });
  // The lower bound shows that the document really was freed: its UTF-16 text alone takes two
  // bytes per unit.
  EXPECT_GT(storm, expected.size() * sizeof(char16_t));
  // A quarter plus 16 KiB is left for allocator differences. If the opened document holds 400,000
  // bytes, the limit is 516,384, so snapshots or units piling up over thousands of edits would
  // exceed it.
  EXPECT_LE(storm, opened + opened / 4 + 16 * 1024) << "storm " << storm << ", opened " << opened;
  RecordProperty("held_after_storm", std::to_string(storm));
  RecordProperty("held_after_one_parse", std::to_string(opened));
}

}  // namespace
