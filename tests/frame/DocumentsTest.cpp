/*
 * Tests open documents at two levels. The first half calls ApplyChanges on a document directly and
 * compares snapshots by pointer to see whether one was kept or replaced. The second half feeds
 * JSON notifications through a test server into the document collection, with a fixture that
 * records the events raised and the snapshot pairs they carry. At both levels a list of changes
 * applies in order and takes effect whole or not at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/TextDocument.h"
#include "platform/Exceptions.h"

using namespace Quillon::LanguageServer;
using Protocol::Position;
using Protocol::Range;
using Protocol::TextDocumentContentChangeEvent;
using TextDocument::ClientUri;
using Doc = TextDocument::TextDocument;

namespace {

// The arguments are start line, start column, end line and end column, counted from zero with the
// end excluded. Equal start and end make an insertion, and an empty text makes a deletion.
TextDocumentContentChangeEvent Change(int sl, int sc, int el, int ec, std::u16string text) {
  TextDocumentContentChangeEvent change;
  change.range = Range(Position(sl, sc), Position(el, ec));
  change.Text = std::move(text);
  return change;
}

// Leaving the range unset is what makes ApplyChanges replace the whole text.
TextDocumentContentChangeEvent Whole(std::u16string text) {
  TextDocumentContentChangeEvent change;
  change.Text = std::move(text);
  return change;
}

// The URI is fixed, so two documents made here share it and are still separate objects with their
// own snapshots.
std::shared_ptr<Doc> Open(std::u16string text, int version = 1) {
  Protocol::TextDocumentItem item;
  item.Uri = u"file:///w/a.php";
  item.Version = version;
  item.Text = std::move(text);
  return std::make_shared<Doc>(item);
}

// Copies the characters before the snapshot handle is released, so the result does not depend on
// how long the view stays valid.
std::u16string TextOf(const Doc& document) { return std::u16string(document.Snapshot()->Text().View()); }

}  // namespace

TEST(DocumentsTest, OpenedDocumentOwnsItsFirstSnapshot) {
  auto document = Open(u"<?php\n", 3);
  EXPECT_EQ(TextOf(*document), u"<?php\n");
  EXPECT_EQ(document->Snapshot()->Version(), 3);
  EXPECT_EQ(document->Snapshot()->Owner(), document.get());
  Protocol::TextDocumentItem noText;
  noText.Uri = u"file:///w/b.php";
  EXPECT_EQ(TextOf(Doc(noText)), u"");
  noText.Version = -1;
  // The braces matter: as a statement, Doc(noText); would declare a new variable called noText
  // instead of constructing from the existing one.
  EXPECT_THROW(Doc{noText}, Quillon::Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(Doc(ClientUri(u"file:///x"), nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(DocumentsTest, ChangesApplyInOrderAtOneVersion) {
  auto document = Open(u"abc\ndef\n");
  auto first = document->Snapshot();
  // The second range refers to the text the first change made.
  ASSERT_TRUE(document->ApplyChanges(5, {Change(0, 0, 0, 1, u"XY"), Change(0, 0, 0, 2, u"")}));
  // The first change turns abc into XYbc and the second removes XY. Measured against the original
  // text, columns 0 to 2 would have covered ab and left only c.
  EXPECT_EQ(TextOf(*document), u"bc\ndef\n");
  auto last = document->Snapshot();
  EXPECT_EQ(last->Version(), 5);
  // Each change in the list gets its own snapshot, linked from the one before, and they all carry
  // the version of the call. An old snapshot can thus be followed forward to the current one.
  auto middle = first->Next();
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->Version(), 5);
  EXPECT_EQ(middle->Next(), last);
  // Snapshots of one notification can still be told apart in order.
  EXPECT_LT(first->Sequence(), middle->Sequence());
  EXPECT_LT(middle->Sequence(), last->Sequence());

  ASSERT_TRUE(document->ApplyChanges(6, {Whole(u"new")}));
  EXPECT_EQ(TextOf(*document), u"new");
  // A column past the end of a line stays on that line.
  ASSERT_TRUE(document->ApplyChanges(7, {Change(0, 99, 0, 99, u"!")}));
  // Column 99 is cut to 3, the end of the line, so the insertion appends. A line number past the
  // end is an error instead, as a later test shows.
  EXPECT_EQ(TextOf(*document), u"new!");
}

TEST(DocumentsTest, NoOpChangesKeepTheSnapshotAndEmptyListsDoNothing) {
  auto document = Open(u"abc");
  auto before = document->Snapshot();
  // The result tells whether there was anything to apply, not whether the text changed: an empty
  // edit returns true and an empty list false. Since the snapshot is kept, it also keeps its old
  // version 1.
  EXPECT_TRUE(document->ApplyChanges(2, {Change(0, 1, 0, 1, u"")}));
  EXPECT_EQ(document->Snapshot(), before);
  EXPECT_FALSE(document->ApplyChanges(3, {}));
  EXPECT_EQ(document->Snapshot(), before);
}

// The first change in a list may not become visible before the last one has succeeded. Publishing
// step by step would leave the document out of step with what the caller believes it holds.
TEST(DocumentsTest, AFailingChangeLeavesTheDocumentAsItWas) {
  auto document = Open(u"one\ntwo\n");
  auto before = document->Snapshot();
  // The first change is fine, the second names a line the document lacks.
  EXPECT_ANY_THROW(document->ApplyChanges(9, {Change(0, 0, 0, 3, u"1"), Change(40, 0, 40, 1, u"x")}));
  EXPECT_EQ(document->Snapshot(), before);
  EXPECT_EQ(TextOf(*document), u"one\ntwo\n");
  EXPECT_EQ(before->Next(), nullptr);  // nothing was linked to the kept snapshot
  EXPECT_ANY_THROW(document->ApplyChanges(9, {Change(7, 0, 7, 0, u"x")}));
  EXPECT_EQ(document->Snapshot(), before);
  // A failed call must leave the document usable, so the next valid list applies to the kept text.
  ASSERT_TRUE(document->ApplyChanges(10, {Change(1, 0, 1, 3, u"2")}));
  EXPECT_EQ(TextOf(*document), u"one\n2\n");
}

TEST(DocumentsTest, APositionInsideASurrogatePairMovesToThePairsStart) {
  // "a", U+1F600 as two code units, "b".
  const std::u16string text = u"a\U0001F600b";
  struct Case {
    int start, end;
    std::u16string with, expected;
  };
  // The code units are a at 0, the pair at 1 and 2, and b at 3, with the end at 4. Column 2 lies
  // inside the pair and moves back to 1, for starts and ends alike. So 2-4 becomes 1-4 and
  // replaces the pair and b, while 1-2 becomes 1-1 and deletes nothing. No edit can leave half a
  // pair behind.
  const Case cases[] = {
      {2, 2, u"x", u"ax\U0001F600b"},      // an insertion between the halves goes before the pair
      {1, 2, u"", u"a\U0001F600b"},        // deleting the first half deletes nothing
      {2, 3, u"", u"ab"},                  // from inside the pair to after it: the whole pair
      {2, 4, u"-", u"a-"},
      {0, 2, u"", u"\U0001F600b"},
      {1, 3, u"\U0001F601", u"a\U0001F601b"},  // a whole pair is replaced as it is
  };
  for (const auto& c : cases) {
    // Each row gets a fresh document, so one row's edit cannot shift the columns of the next.
    auto document = Open(text);
    ASSERT_TRUE(document->ApplyChanges(2, {Change(0, c.start, 0, c.end, c.with)}));
    EXPECT_EQ(TextOf(*document), c.expected) << c.start << "-" << c.end;
  }
}

TEST(DocumentsTest, FirstChangeBetweenSnapshots) {
  auto document = Open(u"0123456789");
  auto v1 = document->Snapshot();
  document->ApplyChanges(2, {Change(0, 7, 0, 8, u"x")});
  auto v2 = document->Snapshot();
  document->ApplyChanges(3, {Change(0, 4, 0, 4, u"yy")});
  auto v3 = document->Snapshot();
  // The edits came at 7 and then at 4, and the lowest position over all the steps between the
  // snapshots is the answer, not the first or the last.
  EXPECT_EQ(Doc::DetermineFirstChange(v1.get(), v3.get()), 4);
  EXPECT_EQ(Doc::DetermineFirstChange(v1.get(), v2.get()), 7);
  // With no difference the result is the text length, here 10, rather than a negative marker.
  EXPECT_EQ(Doc::DetermineFirstChange(v2.get(), v2.get()), 10);
  // Snapshots of different documents are compared by their text.
  auto other = Open(u"0123x");
  EXPECT_EQ(Doc::DetermineFirstChange(v1.get(), other->Snapshot().get()), 4);
  EXPECT_THROW(Doc::DetermineFirstChange(nullptr, v1.get()), Quillon::Platform::ArgumentNullException);
}

// --- The open-document collection, driven through its notifications -------

#include "FrameTestServer.h"
#include "frame/TextDocumentCollection.h"
#include "platform/Utf.h"

namespace {

using Quillon::PHP::LSP::Text::TextDocumentCollection;

// Counts disposals in place of the base behaviour, which is not called. The inherited constructors
// let the factory build it straight from an opened item.
class CountingDocument final : public Doc {
 public:
  using Doc::Doc;
  void Dispose() override { ++disposals; }
  int disposals = 0;
};

// Keeps a share of every document it makes, in order of creation. A test can therefore still
// inspect a document after the collection has dropped it, with made[0] being the first one opened.
class CountingFactory final : public Quillon::PHP::LSP::Text::ITextDocumentFactory {
 public:
  std::shared_ptr<Doc> Create(const Protocol::TextDocumentItem& item) override {
    auto document = std::make_shared<CountingDocument>(item);
    made.push_back(document);
    return document;
  }
  std::vector<std::shared_ptr<CountingDocument>> made;
};

// The order of the members matters: the collection is given the factory's address, so the factory
// is declared first and is destroyed after it.
struct CollectionFixture {
  QuillonTest::FrameTestServer server;
  CountingFactory factory;
  TextDocumentCollection documents{&factory};
  std::vector<std::string> events;
  std::vector<std::pair<std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>, std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>>> changes;

  // The collection is hooked up before the server is initialised, and the listeners are added
  // before a test sends its first notification. They capture this, so a fixture must stay where it
  // was built and not be copied or moved.
  CollectionFixture() {
    documents.HookRPC(server);
    server.InitializeForTest();
    documents.DocumentOpened.Add([this](const TextDocumentCollection&, const auto& e) { events.push_back("opened " + Name(*e.Document)); });
    documents.DocumentClosed.Add([this](const TextDocumentCollection&, const auto& e) { events.push_back("closed " + Name(*e.Document)); });
    documents.DocumentChanged.Add([this](const TextDocumentCollection&, const auto& e) {
      events.push_back("changed " + Name(*e.Document));
      // Holding both snapshots by shared pointer keeps the replaced one readable after the
      // document has moved on.
      changes.emplace_back(e.OldSnapshot, e.NewSnapshot);
    });
  }
  // The name comes from the document's own URI, not from the notification, so events show the
  // spelling the document was opened or renamed with.
  static std::string Name(const Doc& d) { return Quillon::Platform::Utf16ToUtf8(d.Uri().ToString()); }
  // The URI and text are pasted into the JSON without escaping, so callers pass them already
  // escaped. For example "abc\\ndef" in a test reaches the parser as \n and becomes a line break.
  void Open(const std::string& uri, const std::string& text, int version = 1) {
    server.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                   R"(","languageId":"php","version":)" + std::to_string(version) + R"(,"text":")" + text + "\"}}}");
  }
  // The changes argument is a complete JSON array, so a test can send several changes, or ones
  // without a range, in one notification.
  void Change(const std::string& uri, int version, const std::string& changes) {
    server.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
                   R"(","version":)" + std::to_string(version) + R"(},"contentChanges":)" + changes + "}}");
  }
  void Close(const std::string& uri) {
    server.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + "\"}}}");
  }
  // Gives a null pointer when no document is open under the URI, which the tests use to check that
  // one has gone.
  std::shared_ptr<Doc> Get(const std::string& uri) const { return documents.TryGetDocument(ClientUri(Quillon::Platform::Utf8ToUtf16(uri))); }
};

std::string JsonRange(int sl, int sc, int el, int ec) {
  return R"({"start":{"line":)" + std::to_string(sl) + R"(,"character":)" + std::to_string(sc) + R"(},"end":{"line":)" +
         std::to_string(el) + R"(,"character":)" + std::to_string(ec) + "}}";
}

}  // namespace

TEST(DocumentsTest, CollectionFollowsOpenChangeClose) {
  CollectionFixture f;
  f.Open("file:///w/a.php", "abc\\ndef", 3);
  auto document = f.Get("FILE:///W/A.PHP");  // found whatever the letter case
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Snapshot()->Version(), 3);

  f.Change("file:///w/a.php", 3,
           "[{\"range\":" + JsonRange(1, 0, 1, 3) + R"(,"text":"xyz"},{"range":)" + JsonRange(0, 0, 0, 0) + R"(,"text":">"}])");
  EXPECT_EQ(TextOf(*document), u">abc\nxyz");
  EXPECT_EQ(document->Snapshot()->Version(), 4);  // the notification's version plus one
  // Two changes in one notification raise a single event, whose old snapshot is the text before
  // the first and whose new one is the text after the last.
  ASSERT_EQ(f.changes.size(), 1u);
  EXPECT_EQ(std::u16string(f.changes[0].first->Text().View()), u"abc\ndef");
  EXPECT_EQ(f.changes[0].second, document->Snapshot());

  // A change that changes nothing still reports, with the same snapshot on both sides.
  f.Change("file:///w/a.php", 4, "[{\"range\":" + JsonRange(0, 1, 0, 1) + R"(,"text":""}])");
  ASSERT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.changes[1].first, f.changes[1].second);
  f.Change("file:///w/a.php", 5, R"([{"text":"whole"}])");
  EXPECT_EQ(TextOf(*document), u"whole");

  // Not open: ignored.
  f.Change("file:///w/other.php", 1, R"([{"text":"x"}])");
  f.Close("file:///w/other.php");

  // Closing finds the document despite the different letter case, and the event below still
  // reports the spelling used when it was opened.
  f.Close("file:///w/A.php");
  EXPECT_FALSE(f.Get("file:///w/a.php"));
  EXPECT_EQ(f.factory.made[0]->disposals, 1);
  // The exact list also proves that the change and the close for the unopened file raised no
  // event. The check after it shows that they sent no message to the client either.
  EXPECT_EQ(f.events, (std::vector<std::string>{"opened file:///w/a.php", "changed file:///w/a.php",
                                                "changed file:///w/a.php", "changed file:///w/a.php",
                                                "closed file:///w/a.php"}));
  EXPECT_TRUE(f.server.Sent().empty());
}

TEST(DocumentsTest, ReopeningReplacesAndDisposesTheOldDocument) {
  CollectionFixture f;
  f.Open("file:///w/a.php", "one");
  f.Open("file:///w/a.php", "two");
  ASSERT_EQ(f.factory.made.size(), 2u);
  // The replaced document is disposed once and without a closed event, so listeners see two
  // openings in a row and must treat the second as a replacement.
  EXPECT_EQ(f.factory.made[0]->disposals, 1);
  EXPECT_EQ(TextOf(*f.Get("file:///w/a.php")), u"two");
  EXPECT_EQ(f.events, (std::vector<std::string>{"opened file:///w/a.php", "opened file:///w/a.php"}));
  EXPECT_EQ(f.documents.Count(), 1u);
}

TEST(DocumentsTest, AChangeThatCannotBeAppliedChangesNothingAndIsLogged) {
  CollectionFixture f;
  f.Open("file:///w/a.php", "line");
  auto before = f.Get("file:///w/a.php")->Snapshot();
  f.Change("file:///w/a.php", 1, "[{\"range\":" + JsonRange(0, 0, 0, 1) + R"(,"text":"L"},{"range":)" + JsonRange(9, 0, 9, 1) + R"(,"text":"?"}])");
  // The first change was valid on its own, but it is dropped along with the failing second one.
  EXPECT_EQ(f.Get("file:///w/a.php")->Snapshot(), before);
  EXPECT_TRUE(f.changes.empty());
  // Waits for the message instead of reading the sent list at once, and the size check guards the
  // indexing that follows.
  auto sent = f.server.WaitForSent(1);
  ASSERT_GE(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Find("method").StringEquals("window/logMessage"));
  EXPECT_EQ(sent[0].Find("params").Find("type").TryGetInt64(), 1);
  // The log says which document and which range.
  EXPECT_EQ(sent[0].Find("params").Find("message").GetStringUtf8(),
            "The changes to 'file:///w/a.php' could not be applied: the range 9:0-9:1 of change 2 of 2 lies outside "
            "the text, which has 1 line");
  // The next good change applies to the text the server kept.
  f.Change("file:///w/a.php", 2, "[{\"range\":" + JsonRange(0, 0, 0, 1) + R"(,"text":"L"}])");
  EXPECT_EQ(TextOf(*f.Get("file:///w/a.php")), u"Line");
}

TEST(DocumentsTest, TheWholeRangeOfVersionsIsTaken) {
  CollectionFixture f;
  f.Open("file:///w/a.php", "v", 2147483646);
  auto document = f.Get("file:///w/a.php");
  ASSERT_TRUE(document);
  f.Change("file:///w/a.php", 2147483646, R"([{"text":"w"}])");
  // 2147483646 plus one is exactly the largest 32-bit signed value. Adding one again would
  // overflow, which is undefined for signed integers in C++, so the next step must not add.
  EXPECT_EQ(document->Snapshot()->Version(), 2147483647);
  // The largest version has no successor: the snapshot keeps it.
  f.Change("file:///w/a.php", 2147483647, R"([{"text":"x"}])");
  EXPECT_EQ(TextOf(*document), u"x");
  EXPECT_EQ(document->Snapshot()->Version(), 2147483647);
  // A notification whose version is far below the current one is still applied: the version does
  // not decide whether a change is accepted.
  f.Change("file:///w/a.php", -2147483647 - 1, R"([{"text":"y"}])");
  EXPECT_EQ(TextOf(*document), u"y");
  EXPECT_TRUE(f.server.Sent().empty());
}

TEST(DocumentsTest, RenameMovesADocumentToItsNewUri) {
  CollectionFixture f;
  f.Open("file:///w/a.php", "x");
  // Renaming to the identical URI is refused and raises no event, whereas a new spelling that
  // differs only in letter case counts as a real rename.
  EXPECT_FALSE(f.documents.RenameDocument(ClientUri(u"file:///w/a.php"), ClientUri(u"file:///w/a.php")));
  EXPECT_TRUE(f.documents.RenameDocument(ClientUri(u"file:///w/a.php"), ClientUri(u"file:///w/A.php")));
  auto moved = f.Get("file:///w/a.php");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->Uri().ToString(), u"file:///w/A.php");
  // The same object is moved, not rebuilt through the factory, so references held elsewhere stay
  // current.
  EXPECT_EQ(moved, f.factory.made[0]);
  EXPECT_FALSE(f.documents.RenameDocument(ClientUri(u"file:///w/none.php"), ClientUri(u"file:///w/n.php")));
  // Listeners see a rename as a close under the old name followed by an opening under the new one.
  // The two refused renames add nothing to the list.
  EXPECT_EQ(f.events, (std::vector<std::string>{"opened file:///w/a.php", "closed file:///w/a.php", "opened file:///w/A.php"}));
}
