// Doc comments collected in source order and attached to the nodes they document.
#include <gtest/gtest.h>

#include <vector>

#include "parser/DocCommentContainer.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/TreeVisitor.h"

using namespace Quillon::PHP::Syntax;
using Quillon::PHP::Text::Span;

namespace {

struct TestStmt final : Ast::Statement {
  explicit TestStmt(Quillon::PHP::Text::Span span) : Statement(span) {}
  void VisitMe(TreeVisitor&) override {}
};

// Stands for the node factory: doc statements are test statements over the block's span.
struct TestFactory {
  std::vector<std::unique_ptr<TestStmt>> made;
  Ast::LangElement* PHPDoc(Span span, const std::shared_ptr<IDocBlock>&) {
    made.push_back(std::make_unique<TestStmt>(span));
    return made.back().get();
  }
};

std::shared_ptr<IDocBlock> Block(int32_t start, int32_t length) {
  return std::make_shared<Ast::PHPDocBlock>(Span(start, length), u"/** x */");
}

}  // namespace

TEST(LexerDocCommentTest, EmptyContainer) {
  DocCommentContainer c;
  EXPECT_EQ(c.Extent(), Span::Invalid());
  EXPECT_EQ(c.LastDocBlock(), nullptr);
  EXPECT_EQ(c.FindIndex(0), -1);
  EXPECT_EQ(DocCommentContainer::FindFirstIn(c.Blocks(), Span(0, 10)), 0);
  std::shared_ptr<IDocBlock> b;
  EXPECT_FALSE(c.TryReleaseIndexedBlock(-1, b));
  EXPECT_FALSE(c.TryReleaseIndexedBlock(0, b));
  TestStmt node(Span(5, 3));
  c.Annotate(node);
  EXPECT_EQ(Ast::PHPDocBlockHelper::GetDocComment(node), nullptr);
}

TEST(LexerDocCommentTest, AppendWidensOverWhiteSpaceBefore) {
  DocCommentContainer c;
  c.Append(Block(10, 8), Tokens::T_WHITESPACE, Span(6, 4));
  c.Append(Block(30, 8), Tokens::T_SEMI, Span(29, 1));
  EXPECT_EQ(c.Blocks()[0]->Extent(), Span(6, 12));
  EXPECT_EQ(c.Blocks()[1]->Extent(), Span(30, 8));
  EXPECT_EQ(c.Extent(), Span(6, 32));
  EXPECT_EQ(c.FindIndex(6), 0);
  EXPECT_EQ(c.FindIndex(20), -1);
  EXPECT_EQ(c.FindIndex(37), 1);
  EXPECT_EQ(c.FindIndex(38), -1);
}

TEST(LexerDocCommentTest, AnnotateTakesTheBlockRightBeforeTheNode) {
  DocCommentContainer c;
  auto block = c.Append(Block(0, 8), Tokens::END, Span());
  block->SetExtent(Span(0, 9));  // the adapter widened it over the line break after it
  TestStmt function(Span(9, 20));
  c.Annotate(function);
  EXPECT_EQ(Ast::PHPDocBlockHelper::GetDocComment(function), block);
  EXPECT_EQ(c.Count(), 0u);
  TestStmt again(Span(9, 20));
  c.Annotate(again);
  EXPECT_EQ(Ast::PHPDocBlockHelper::GetDocComment(again), nullptr);

  // A statement between the comment and the function keeps them apart.
  c.Append(Block(40, 8), Tokens::END, Span());
  TestStmt later(Span(60, 5));
  c.Annotate(later);
  EXPECT_EQ(c.Count(), 1u);

  // AnnotateSpan reaches a block that ends exactly where the node starts.
  TestStmt touching(Span(48, 5));
  c.AnnotateSpan(touching);
  EXPECT_NE(Ast::PHPDocBlockHelper::GetDocComment(touching), nullptr);
  EXPECT_EQ(c.Count(), 0u);
}

TEST(LexerDocCommentTest, MergePlacesBlocksBetweenStatements) {
  DocCommentContainer c;
  c.Append(Block(12, 6), Tokens::END, Span());  // between the statements
  c.Append(Block(25, 6), Tokens::END, Span());  // inside the second statement
  c.Append(Block(60, 6), Tokens::END, Span());  // after the last
  c.Append(Block(200, 6), Tokens::END, Span());  // outside the merged span
  TestStmt first(Span(0, 10)), second(Span(20, 20));
  std::vector<Ast::LangElement*> statements{&first, &second};
  TestFactory factory;
  c.Merge(Span(0, 100), statements, factory);
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_EQ(statements[0], &first);
  EXPECT_EQ(statements[1]->Span(), Span(12, 6));
  EXPECT_EQ(statements[2], &second);
  EXPECT_EQ(statements[3]->Span(), Span(60, 6));
  ASSERT_EQ(c.Count(), 1u);
  EXPECT_EQ(c.Blocks()[0]->Span(), Span(200, 6));

  // A span without doc comments changes nothing.
  c.Merge(Span(100, 50), statements, factory);
  EXPECT_EQ(statements.size(), 4u);
  EXPECT_EQ(c.Count(), 1u);
}
