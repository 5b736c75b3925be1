/*
 * Builds doc comment blocks from literal text and checks what they answer: their tags and summary,
 * the quick searches made on the raw text, and their place among syntax elements. Block gives a
 * text its offset in the file. A block is parsed on demand: FirstEntry runs the parse, while
 * MayDeclareTypeNames leaves it undone, so the order of calls decides what IsParsed reports. The
 * tags form one list, walked from FirstEntry through Next or by an enumerator that picks one tag
 * type. Two tests place blocks and statements under a containing element, through which
 * neighbouring blocks and namespaces are found.
 */
#include "phpdoc/DocBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "phpdoc/tags/DocTagsCatalog.h"
#include "phpdoc/tags/MethodTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/NodesFactory.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"

namespace Quillon::PHP::DocComments {
namespace {

using Syntax::Ast::IDocEntry;

std::string U8(std::u16string_view s) { return Platform::Utf16ToUtf8(s); }

std::shared_ptr<DocBlock> Block(std::u16string_view text, int32_t start = 0) {
  return std::make_shared<DocBlock>(Text::Span(start, static_cast<int32_t>(text.size())), text);
}

int Count(IDocBlock& b) {
  int n = 0;
  for (IDocEntry* e = b.FirstEntry(); e; e = e->Next()) ++n;
  return n;
}

TEST(DocBlockTest, InheritanceAndSummaries) {
  // A comment with no words and no tags counts as inheriting, like one that holds nothing but the
  // inheritdoc mark in either form; a further tag or words of its own end that. The brace form is
  // the summary and gives no entry, while the tag form is an entry and gives no summary.
  struct {
    std::u16string_view text;
    bool inherits;
    int entries;
    const char* summary;  // null: none
  } cases[] = {
      {u"/***/", true, 0, nullptr},
      {u"/** */", true, 0, nullptr},
      {u"/** {@inheritdoc} */", true, 0, "{@inheritdoc}"},
      {u"/** {@InheritDoc} */", true, 0, "{@InheritDoc}"},
      {u"/** @inheritDoc */", true, 1, nullptr},
      {u"/**\n * @inheritdoc\n * @return int\n */", false, 2, nullptr},
      {u"/**\n * Own words.\n * @inheritDoc\n */", false, 1, "Own words."},
  };
  for (const auto& c : cases) {
    auto b = Block(c.text);
    EXPECT_EQ(DocCommentExtensions::IsInheritDoc(b.get()), c.inherits) << U8(c.text);
    EXPECT_EQ(Count(*b), c.entries) << U8(c.text);
    auto summary = DocCommentExtensions::GetSummary(b.get());
    EXPECT_EQ(summary.has_value(), c.summary != nullptr) << U8(c.text);
    // The check before does not stop the test when it fails, so both sides are tested again before
    // either is read.
    if (summary && c.summary) {
      EXPECT_EQ(U8(*summary), c.summary);
    }
  }
  EXPECT_TRUE(DocCommentExtensions::IsInheritDoc(nullptr));
  EXPECT_FALSE(DocCommentExtensions::GetSummary(nullptr).has_value());
  EXPECT_EQ(DocCommentExtensions::GetReturn(nullptr), nullptr);
}

TEST(DocBlockTest, ReturnAndInternalTags) {
  auto b = Block(u"/**\n * @return int\n * @internal\n * @return string\n */", 40);
  // Of two @return tags the last one is returned, so the type is string and not int.
  ReturnTag* r = DocCommentExtensions::GetReturn(b.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(U8(ViewOf(r->TypeName())), "string");
  InternalTag* internal = nullptr;
  EXPECT_TRUE(DocCommentExtensions::HasInternalTag(b.get(), internal));
  EXPECT_NE(internal, nullptr);
  // spans inside the block are file spans
  EXPECT_EQ(b->FirstEntry()->Span().Start, 40 + 7);
  EXPECT_EQ(U8(ViewOf(DocCommentExtensions::GetTypeNameString(r))), "string");
  EXPECT_EQ(DocCommentExtensions::GetTypeNameString(nullptr), nullptr);
}

TEST(DocBlockTest, SummariesLongAndShortReadBackTheSame) {
  for (size_t length : {127u, 128u, 400u}) {
    std::u16string words;
    while (words.size() < length) words += u"abcde ";
    // The cut can leave a blank at the end, as a length of 126 would (21 times six units), and a
    // blank before the closing mark is no part of a summary. The loop below turns it into x, so
    // the text keeps its length and can be compared whole.
    words.resize(length);
    while (!words.empty() && words.back() == u' ') words.back() = u'x';
    auto b = Block(u"/** " + words + u" */");
    std::u16string summary;
    ASSERT_TRUE(b->HasSummary(summary));
    EXPECT_EQ(summary, words);
  }
}

TEST(DocBlockTest, TextAloneParsesAtOffsetZero) {
  DocBlock b(u"/** @var int */");
  EXPECT_FALSE(b.Span().IsValid());
  ASSERT_NE(b.FirstEntry(), nullptr);
  EXPECT_EQ(b.FirstEntry()->Span().Start, 4);
  EXPECT_TRUE(b.IsParsed());
}

TEST(DocBlockTest, ManyThreadsReadOneBlock) {
  std::u16string text = u"/**\n * The summary of it all.\n *\n * More words.\n";
  for (int i = 0; i < 40; ++i) text += u" * @param int $p" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" d\n";
  text += u" * @return string\n */";
  // The first read is the one that parses, so each round needs a fresh block for eight threads to
  // meet there.
  for (int round = 0; round < 20; ++round) {
    auto b = Block(text);
    std::atomic<int> start{0};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        // Each thread reports and then spins until all eight have done so, which brings them to
        // the unparsed block as close together as possible.
        start.fetch_add(1);
        while (start.load() < 8) {
        }
        std::u16string summary;
        if (!b->HasSummary(summary) || summary != u"The summary of it all.\n\nMore words.") bad.fetch_add(1);
        int params = 0;
        Syntax::Ast::DocBlockEntriesEnumerator<ParamTag> e(b->FirstEntry());
        while (e.MoveNext()) {
          if (ViewOf(e.Current()->TypeName()) != u"int") bad.fetch_add(1);
          ++params;
        }
        if (params != 40 || !DocCommentExtensions::GetReturn(b.get())) bad.fetch_add(1);
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // every thread saw the one published list
    EXPECT_EQ(b->FirstEntry(), b->FirstEntry());
  }
}

TEST(DocBlockTest, AttachingAndFindingBlocks) {
  using namespace Syntax;
  using namespace Syntax::Ast;
  auto unit = std::make_shared<SourceUnit>(u"/p/f.php");
  BasicNodesFactory f(unit);
  auto doc = DocBlockFactory::Instance().CreateDocBlock(Text::Span(0, 12), u"/** @var x */");
  auto* docStmt = static_cast<Statement*>(f.PHPDoc(Text::Span(0, 12), doc));
  auto* e1 = f.Literal(Text::Span(20, 1), int64_t{1}, u"1");
  auto* s1 = static_cast<Statement*>(f.ExpressionStmt(e1->Span(), e1));
  auto* e2 = f.Literal(Text::Span(30, 1), int64_t{2}, u"2");
  auto* s2 = static_cast<Statement*>(f.ExpressionStmt(e2->Span(), e2));
  auto naming = std::make_shared<NamingContext>(QualifiedName::Parse(u"App", false));
  // Creating the GlobalCode makes it the containing element of the statements, and its list gives
  // their order. The search for a block above an element relies on this: from e1 it goes to s1 and
  // then to docStmt, the statement before it.
  auto* global = static_cast<GlobalCode*>(f.GlobalCode(Text::Span(0, 40), std::vector<Statement*>{docStmt, s1, s2}, naming));
  ASSERT_EQ(s1->ContainingElement(), global);

  EXPECT_EQ(DocCommentExtensions::GuessPHPDocAbove(e1), doc);
  EXPECT_EQ(DocCommentExtensions::GuessPHPDocAbove(e2), nullptr);  // a statement, not a doc comment, stands before it
  EXPECT_EQ(DocCommentExtensions::GuessPHPDocAbove(docStmt), nullptr);  // the first statement

  // attach, replace, remove
  auto own = Block(u"/** own */");
  EXPECT_EQ(DocCommentExtensions::SetPHPDoc(s2, own), s2);
  EXPECT_EQ(DocCommentExtensions::GuessPHPDocAbove(s2), own);
  auto other = Block(u"/** other */");
  DocCommentExtensions::SetPHPDoc(s2, other);
  EXPECT_EQ(DocCommentExtensions::GuessPHPDocAbove(s2), other);
  // With its own block gone, s2 is left with the statement before it, s1, which is no doc comment,
  // so nothing is found.
  DocCommentExtensions::SetPHPDoc(s2, nullptr);
  EXPECT_EQ(DocCommentExtensions::GuessPHPDocAbove(s2), nullptr);
  EXPECT_EQ(DocCommentExtensions::SetPHPDoc(s2, nullptr), s2);
  EXPECT_THROW(DocCommentExtensions::SetPHPDoc(nullptr, own), Platform::ArgumentNullException);

  // the naming context comes from the file, and the documented element leads there
  own->SetContainingElement(s1);
  EXPECT_EQ(DocCommentExtensions::GetNamingContext(s1), unit->Naming().get());
  EXPECT_EQ(DocCommentExtensions::GetContainingElementOfType<GlobalCode>(own.get()), global);
  EXPECT_EQ(DocCommentExtensions::GetNamingContext(nullptr), nullptr);
}

TEST(DocBlockTest, TypesResolveInTheNamespaceOfTheDocumentedElement) {
  using namespace Syntax;
  using namespace Syntax::Ast;
  auto unit = std::make_shared<SourceUnit>(u"/p/f.php");
  BasicNodesFactory f(unit);
  const std::u16string_view parts[] = {u"App", u"Models"};
  auto naming = std::make_shared<NamingContext>(QualifiedName(parts, false, true));
  auto* ns = f.Namespace(Text::Span(0, 100), QualifiedName::Parse(u"App\\Models", false), Text::Span(10, 10), naming);
  auto block = Block(u"/** @method void f(User $u) */", 200);
  // The link is set before FirstEntry parses the block; through it the hint User becomes
  // App\Models\User. In the text User starts at index 19, so its file position is 219.
  block->SetContainingElement(ns);
  auto* m = dynamic_cast<MethodTag*>(block->FirstEntry());
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->FormalParameters().has_value());
  TypeRef* hint = (*m->FormalParameters())[0]->TypeHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(U8(hint->ToString()), "App\\Models\\User");
  EXPECT_EQ(hint->Span(), Text::Span(200 + 19, 4));
}

// A file's parse looks for type names declared at its top level without
// parsing every block: the quick test must never miss a tag that declares one.
TEST(DocBlockTest, MayDeclareTypeNamesNeverMissesATypeNameTag) {
  size_t aliasNames = 0;
  for (std::u16string_view name : DocTagsCatalog::Instance().TagNames()) {
    // The tags that declare a type name are taken from the catalog itself, so a newly added one is
    // covered without a change here. The count after the loop keeps the test from passing with
    // nothing tried.
    if (!dynamic_cast<TypeAliasTag*>(DocTagsCatalog::Instance().Create(name).get())) continue;
    ++aliasNames;
    std::u16string upper(name);
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    for (const std::u16string& written : {std::u16string(name), upper}) {
      auto b = Block(u"/**\n * @" + written + u" T = int\n */");
      EXPECT_TRUE(b->MayDeclareTypeNames()) << U8(written);
      EXPECT_FALSE(b->IsParsed()) << U8(written);
    }
  }
  EXPECT_GE(aliasNames, 4u);  // template, its variants, the type and import-type tags

  struct Case {
    const char16_t* text;
    bool may;
  } cases[] = {
      {u"/** @param int $a\n @return string */", false},
      {u"/** Content of the @type hash. */", false},
      {u"/** @var array{type: string} */", false},
      {u"/** Uses the Content-Type header. */", true},  // a needless parse, never a miss
      {u"/** @psalm-import-type Row from Table */", true},
  };
  for (const Case& c : cases) {
    auto b = Block(c.text);
    EXPECT_EQ(b->MayDeclareTypeNames(), c.may) << U8(c.text);
    EXPECT_FALSE(b->IsParsed());
  }
  // Once parsed the tags are at hand, and the answer is yes.
  auto parsed = Block(u"/** @param int $a */");
  parsed->EnsureParsed();
  EXPECT_TRUE(parsed->MayDeclareTypeNames());
}

// The mark is found in every place of the text, whatever surrounds it: after
// each length of prose (the scan takes units eight or four at a time), next to units
// that differ from '@' by one bit, and with the name cut off by the end.
TEST(DocBlockTest, MayHoldTagFindsTheTagWhereverItStands) {
  // Lengths 0 to 17 put the mark at each offset of an eight-unit step, twice over, and then past
  // the second step.
  for (size_t prose = 0; prose < 18; ++prose) {
    const std::u16string lead(prose, u'x');
    EXPECT_TRUE(Block(lead + u"@global $a")->MayHoldTag(u"global")) << prose;
    EXPECT_TRUE(Block(lead + u"@GLOBAL")->MayHoldTag(u"global")) << prose;
    EXPECT_FALSE(Block(lead + u"@globa")->MayHoldTag(u"global")) << prose;
    EXPECT_FALSE(Block(lead + u"global")->MayHoldTag(u"global")) << prose;
    // @param and @A fail first, and U+0140, whose low byte equals '@', stands right before the
    // real mark, so the scan must go on after a false hit without losing its place.
    EXPECT_TRUE(Block(lead + u"@param @A\u0140@ignore")->MayHoldTag(u"ignore")) << prose;
  }
  struct Case {
    const char16_t* text;
    bool may;
  } cases[] = {
      {u"", false},
      {u"@", false},
      {u"A\u0140\uC040\u4000@ignore", true},  // units that hold 0x40 in one byte
      {u"@@@@@@@@ignore", true},
      {u"@param int $a @return ignored", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Block(c.text)->MayHoldTag(u"ignore"), c.may) << U8(c.text);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
