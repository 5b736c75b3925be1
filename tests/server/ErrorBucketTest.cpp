/*
 * Drives the error bucket directly with hand-built units and errors, then checks the selectors
 * that switch error codes off for matching files. MakeUnit supplies a document with its unit and
 * Error supplies a short error to store against it. The bucket tests store errors and read them
 * back through GetDirtyErrors. That call also takes what it returns out of the dirty set, so the
 * order of the calls is part of what is tested. The last test goes through a workspace fixture and
 * reads the conventions a file ends up with.
 */
#include <gtest/gtest.h>

#include <set>

#include "analysis/errors/ConventionUtils.h"
#include "analysis/errors/Err.h"
#include "server/ErrorBucket.h"
#include "server/PhpSourceUnit.h"
#include "text/TextSnap.h"
#include "WorkspaceTestSupport.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::PHP::ControlFlow::ConventionUtils;
using Quillon::PHP::ControlFlow::Analysis::Errors::CommonError;
using Quillon::PHP::ControlFlow::Analysis::Errors::Err;
using Quillon::PHP::Text::Span;
using Quillon::Testing::WorkspaceFixture;
using Quillon::Text::Snapshot::ReadOnlyTextSnap;

namespace {

// The unit is built from a reference to the document, so the two travel together. Members are
// destroyed in reverse order, which releases the unit first.
struct Doc {
  std::shared_ptr<PhpTextDocument> document;
  std::shared_ptr<PhpSourceUnit> unit;
};

// A document and a unit of it; parsed (with a tree) unless told otherwise.
Doc MakeUnit(const std::u16string& uri, bool parse = true) {
  Doc d;
  d.document = std::make_shared<PhpTextDocument>(nullptr, ClientUri(uri), std::make_shared<ReadOnlyTextSnap>(u"<?php f();"),
                                                 PhpTextDocument::InitialFeatures, VersionStamp::NowTicks(), 0);
  d.unit = std::make_shared<PhpSourceUnit>(*d.document);
  if (parse) {
    std::vector<PhpSourceUnit::ErrorPtr> errors;
    int32_t recovery = 0;
    // Whatever errors the parse collects are dropped here; the tests hand their own errors to the
    // bucket.
    d.unit->ParseUnit(nullptr, false, errors, recovery);
  }
  return d;
}

// The code and the span length are fixed, so two results can differ only in start or argument.
// That lets a test change one of them at a time.
ErrorPtr Error(int32_t start, std::u16string argument = u"A") {
  return std::make_shared<CommonError>(Span(start, 1), Err::UnknownClass(), std::initializer_list<Quillon::Platform::MessageArgument>{argument});
}

// Returns a set because the order of a batch does not matter to the callers. Duplicates would
// collapse, so batch sizes are checked separately.
std::set<std::u16string> UrisOf(const std::vector<std::shared_ptr<const FileErrors>>& files) {
  std::set<std::u16string> uris;
  for (const auto& file : files) uris.insert(file->Uri().ToString());
  return uris;
}

TEST(ErrorBucketTest, StoresChangesMarksThemAndForgetsEmptyFiles) {
  ErrorBucket bucket;
  auto a = MakeUnit(u"file:///w/a.php");
  // Nothing to clear for a file that never had errors.
  EXPECT_FALSE(bucket.UpdateErrors({}, FileErrors::Analysis, a.unit, false));
  EXPECT_EQ(bucket.DirtyCount(), 0u);
  EXPECT_TRUE(bucket.GetDirtyErrors(512, false).empty());

  EXPECT_TRUE(bucket.UpdateErrors({Error(1)}, FileErrors::Analysis, a.unit, false));
  // The same errors from the same unit are not news; from a new parse they are.
  EXPECT_FALSE(bucket.UpdateErrors({Error(1)}, FileErrors::Analysis, a.unit, false));
  // Taking the batch clears the mark: the file comes out once and the next call finds nothing.
  EXPECT_EQ(UrisOf(bucket.GetDirtyErrors(512, false)), std::set<std::u16string>{u"file:///w/a.php"});
  EXPECT_TRUE(bucket.GetDirtyErrors(512, false).empty());

  // Emptied: marked, and the entry goes; the publisher gets four unwritten slots.
  EXPECT_TRUE(bucket.UpdateErrors({}, FileErrors::Analysis, a.unit, false));
  EXPECT_TRUE(bucket.IsEmpty());
  // The dirty mark outlives the bucket's entry. Without it the client would never hear that the
  // file's errors are gone.
  auto dirty = bucket.GetDirtyErrors(512, false);
  ASSERT_EQ(dirty.size(), 1u);
  for (int slot = 0; slot < FileErrors::SlotCount; ++slot) {
    auto snapshot = dirty[0]->Get(slot);
    EXPECT_TRUE(!snapshot || !snapshot->HasErrors());
  }
  // Slots run from 0 to 3, so 4 is the first index past the end.
  EXPECT_THROW(dirty[0]->Get(4), Quillon::Platform::IndexOutOfRangeException);
  EXPECT_TRUE(bucket.GetDirtyErrors(0, false).empty());
}

TEST(ErrorBucketTest, AChangedMessageIsPublishedAgain) {
  ErrorBucket bucket;
  auto a = MakeUnit(u"file:///w/a.php");
  ASSERT_TRUE(bucket.UpdateErrors({Error(1, u"Foo")}, FileErrors::Parser, a.unit, false));
  EXPECT_FALSE(bucket.UpdateErrors({Error(1, u"Foo")}, FileErrors::Parser, a.unit, false));
  // Same code, severity and span: only the text differs, and the client
  // would keep the old one.
  EXPECT_TRUE(bucket.UpdateErrors({Error(1, u"Bar")}, FileErrors::Parser, a.unit, false));
  // Here the text stays "Bar" and only the start moves from 1 to 2, which counts as a change too.
  EXPECT_TRUE(bucket.UpdateErrors({Error(2, u"Bar")}, FileErrors::Parser, a.unit, false));
}

TEST(ErrorBucketTest, OpenDocumentsComeFirst) {
  ErrorBucket bucket;
  std::vector<Doc> docs;
  for (int i = 0; i < 13; ++i) {
    docs.push_back(MakeUnit(u"file:///w/" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)) + u".php"));
    // The last argument marks the file as open, so files 0, 1 and 2 get priority and the other ten
    // do not.
    bucket.UpdateErrors({Error(1)}, FileErrors::Analysis, docs.back().unit, i < 3);
  }
  // A batch holding priority files is not topped up with normal ones: 3 come back although the
  // limit of 512 has room for all 13. The other 10 need a second call.
  EXPECT_EQ(bucket.GetDirtyErrors(512, false).size(), 3u);
  EXPECT_EQ(bucket.GetDirtyErrors(512, false).size(), 10u);
  EXPECT_TRUE(bucket.GetDirtyErrors(512, false).empty());
  // Bounded batches, and the priority-only request leaves the normal set alone.
  bucket.AllDirty();
  EXPECT_TRUE(bucket.GetDirtyErrors(512, true).empty());
  // AllDirty marked all 13 files as normal ones, so a limit of 5 leaves 8 for the next call.
  EXPECT_EQ(bucket.GetDirtyErrors(5, false).size(), 5u);
  EXPECT_EQ(bucket.GetDirtyErrors(512, false).size(), 8u);
  // Removing a node marks its file dirty again, even though the batches above had already drained
  // it.
  bucket.NodeRemoved(docs[0].unit->Uri());
  EXPECT_EQ(UrisOf(bucket.GetDirtyErrors(512, false)), std::set<std::u16string>{u"file:///w/0.php"});
}

TEST(ErrorBucketTest, AnOpenDocumentThatCannotBeParsedKeepsItsAnalysisErrors) {
  std::set<std::u16string> open{u"file:///w/open.php"};
  // The predicate captures the set by reference. The set is declared before the bucket and
  // therefore outlives it.
  ErrorBucket bucket([&](const PhpSourceUnit& unit) { return open.count(unit.Uri().ToString()) > 0; });
  for (const auto& uri : {u"file:///w/open.php", u"file:///w/closed.php"}) {
    auto parsed = MakeUnit(uri);
    bucket.UpdateAnalysisErrors({Error(1)}, parsed.unit);
    // A second unit for the same URI, this time without a tree. Storing its parser error is what
    // decides whether the earlier analysis errors stay.
    auto failed = MakeUnit(uri, false);
    bucket.UpdateParserErrors({Error(3)}, failed.unit);
    auto file = bucket.TryGet(ClientUri(std::u16string(uri)));
    ASSERT_NE(file, nullptr);
    auto analysis = file->Get(FileErrors::Analysis);
    // The open file keeps its analysis errors and the closed one loses them. The slot may be null,
    // hence the check before HasErrors.
    EXPECT_EQ(analysis && analysis->HasErrors(), open.count(uri) > 0) << Quillon::Platform::Utf16ToUtf8(uri);
    EXPECT_TRUE(file->Get(FileErrors::Parser)->HasErrors());
  }
}

// The least an action needs for HintError to wrap it; the title is the part that shows up in the
// message.
class TitledAction final : public Quillon::PHP::Refactoring::CodeActions::ICodeAction {
 public:
  std::u16string Title() const override { return u"Remove unnecessary parentheses"; }
  const Quillon::PHP::Refactoring::CodeActions::CodeActionInfo& Info() const override { return info_; }
  // The return type is written in full because the method's own name hides the Span alias inside
  // the class.
  Quillon::PHP::Text::Span Span() const override { return {0, 1}; }

 private:
  Quillon::PHP::Refactoring::CodeActions::CodeActionInfo info_;
};

TEST(ErrorBucketTest, AHintReadsAsTheTitleOfItsAction) {
  HintError hint(std::make_shared<TitledAction>());
  EXPECT_EQ(hint.FormatString(), u"Hint: Remove unnecessary parentheses");
  EXPECT_EQ(hint.Code(), 7103);
  EXPECT_EQ(static_cast<int>(hint.DefaultSeverity()), -1);
  EXPECT_EQ(hint.ErrorCode(), u"PHP7103");
  EXPECT_THROW(HintError(nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(WorkspaceConventionsTest, SelectorsSwitchCodesOffForTheFilesTheyMatch) {
  WorkspaceFixture fixture;
  Quillon::Testing::TempDir dir;
  fixture.project->AddFolder(dir.Uri());
  auto& conventions = fixture.project->Conventions();
  int changes = 0;
  conventions.OnChange().Subscribe([&](const auto&) { ++changes; });
  conventions.ClearProblemsSelector();
  // Clearing when no selector is set changes nothing, so no event is raised.
  EXPECT_EQ(changes, 0);
  conventions.SetProblemsSelector(u"gen/**");
  // Codes are matched by number: the "PHP" prefix, the leading zero and the space are ignored, so
  // these two entries mean 413 and 406. The selector above names no codes and switches off every
  // code tried below.
  conventions.SetProblemsSelector(u"src/legacy", WorkspaceConventions::CodesPredicate({u"PHP0413", u" 406"}));
  conventions.SetProblemsSelector(u"   ");  // no matcher: ignored
  EXPECT_EQ(changes, 2);
  // Gives the setting's text, or "-" where the file has no setting for that code.
  auto value = [&](const std::string& relative, int32_t code) -> std::string {
    auto context = fixture.project->GetCodeConventions(dir.UriOf(relative), false);
    std::string text;
    return context->TryGetConvention(ConventionUtils::ConventionName(code), text) ? text : "-";
  };
  EXPECT_EQ(value("gen/a.php", 413), "off");
  EXPECT_EQ(value("gen/a.php", 7101), "off");
  EXPECT_EQ(value("src/legacy/a.php", 413), "off");
  EXPECT_EQ(value("src/legacy/a.php", 406), "off");
  EXPECT_EQ(value("src/legacy/a.php", 7101), "-");
  // The selector "src/legacy" covers files below that folder but not its sibling in "src".
  EXPECT_EQ(value("src/a.php", 413), "-");
  EXPECT_FALSE(fixture.project->GetCodeConventions(dir.UriOf("gen/a.php"), false)->IsEmpty());
  std::string unused;
  // With true as the second argument the selectors are left out, so the same file and code have no
  // setting.
  EXPECT_FALSE(fixture.project->GetCodeConventions(dir.UriOf("gen/a.php"), true)
                   ->TryGetConvention(ConventionUtils::ConventionName(413), unused));
  conventions.ClearProblemsSelector();
  // This time there were selectors to drop, so clearing raises one more event.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(value("gen/a.php", 413), "-");
}

}  // namespace
