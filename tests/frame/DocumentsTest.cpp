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

TextDocumentContentChangeEvent Change(int sl, int sc, int el, int ec, std::u16string text) {
  TextDocumentContentChangeEvent change;
  change.range = Range(Position(sl, sc), Position(el, ec));
  change.Text = std::move(text);
  return change;
}

TextDocumentContentChangeEvent Whole(std::u16string text) {
  TextDocumentContentChangeEvent change;
  change.Text = std::move(text);
  return change;
}

std::shared_ptr<Doc> Open(std::u16string text, int version = 1) {
  Protocol::TextDocumentItem item;
  item.Uri = u"file:///w/a.php";
  item.Version = version;
  item.Text = std::move(text);
  return std::make_shared<Doc>(item);
}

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
  EXPECT_THROW(Doc{noText}, Quillon::Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(Doc(ClientUri(u"file:///x"), nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(DocumentsTest, ChangesApplyInOrderAtOneVersion) {
  auto document = Open(u"abc\ndef\n");
  auto first = document->Snapshot();
  // The second range refers to the text the first change made.
  ASSERT_TRUE(document->ApplyChanges(5, {Change(0, 0, 0, 1, u"XY"), Change(0, 0, 0, 2, u"")}));
  EXPECT_EQ(TextOf(*document), u"bc\ndef\n");
  auto last = document->Snapshot();
  EXPECT_EQ(last->Version(), 5);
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
  EXPECT_EQ(TextOf(*document), u"new!");
}

TEST(DocumentsTest, NoOpChangesKeepTheSnapshotAndEmptyListsDoNothing) {
  auto document = Open(u"abc");
  auto before = document->Snapshot();
  EXPECT_TRUE(document->ApplyChanges(2, {Change(0, 1, 0, 1, u"")}));
  EXPECT_EQ(document->Snapshot(), before);
  EXPECT_FALSE(document->ApplyChanges(3, {}));
  EXPECT_EQ(document->Snapshot(), before);
}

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
  ASSERT_TRUE(document->ApplyChanges(10, {Change(1, 0, 1, 3, u"2")}));
  EXPECT_EQ(TextOf(*document), u"one\n2\n");
}

TEST(DocumentsTest, FirstChangeBetweenSnapshots) {
  auto document = Open(u"0123456789");
  auto v1 = document->Snapshot();
  document->ApplyChanges(2, {Change(0, 7, 0, 8, u"x")});
  auto v2 = document->Snapshot();
  document->ApplyChanges(3, {Change(0, 4, 0, 4, u"yy")});
  auto v3 = document->Snapshot();
  EXPECT_EQ(Doc::DetermineFirstChange(v1.get(), v3.get()), 4);
  EXPECT_EQ(Doc::DetermineFirstChange(v1.get(), v2.get()), 7);
  EXPECT_EQ(Doc::DetermineFirstChange(v2.get(), v2.get()), 10);
  // Snapshots of different documents are compared by their text.
  auto other = Open(u"0123x");
  EXPECT_EQ(Doc::DetermineFirstChange(v1.get(), other->Snapshot().get()), 4);
  EXPECT_THROW(Doc::DetermineFirstChange(nullptr, v1.get()), Quillon::Platform::ArgumentNullException);
}
