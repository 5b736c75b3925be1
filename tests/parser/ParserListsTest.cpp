/*
 * Checks how pooled working lists become arena arrays, and how finished lists are cast or attached
 * to syntax nodes. A list is taken from the pool, filled, then moved into a call that copies it to
 * an array and gives the list back. The pool counts are compared with a value read earlier in the
 * same test, so the order of taking, reading and returning matters. The last test builds real
 * nodes with a factory, whose source unit also lends its arena.
 */
#include "parser/ParserLists.h"

#include <gtest/gtest.h>

#include <thread>

#include "syntax/NodesFactory.h"

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Text::Span;

namespace {
struct Item {
  int Value = 0;
};
}  // namespace

TEST(ParserListsTest, ListsGoBackToTheirPoolWhenTurnedIntoArrays) {
  SyntaxArena arena;
  auto& pool = ListPool<Item*>::Shared();
  EXPECT_TRUE(ParserLists::GetArrayAndFreeList<Item*>(arena, nullptr).empty());
  // Read before any list is taken. The rise by one below relies on NewList having to make its
  // list: taking a kept one would lower the count first.
  size_t before = pool.KeptCount();
  Item a{1}, b{2};
  auto list = ParserLists::NewList<Item*>(&a, &b);
  // A null passed here is dropped, so the size stays 2, while a true trailing comma appends a null
  // entry and makes it 3.
  ParserLists::AddNotNull<Item*>(list, nullptr);
  ParserLists::AddTrailingComma(list, false);
  EXPECT_EQ(list->size(), 2u);
  ParserLists::AddTrailingComma(list, true);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(list->back(), nullptr);
  ArrayRef<Item*> array = ParserLists::GetArrayAndFreeList(arena, std::move(list));
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array[1]->Value, 2);
  EXPECT_EQ(pool.KeptCount(), before + 1);
  // The next list is the one given back, emptied.
  auto again = ParserLists::NewList<Item*>();
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(pool.KeptCount(), before);
  // A list dropped half-way goes back as well.
  again.reset();
  EXPECT_EQ(pool.KeptCount(), before + 1);
}

// A thread keeps the lists it gives back for its next ones, the last first
// and emptied, and lets them go when it ends (the checked build's leak check
// sees any it would keep); they are not counted for any other thread.
TEST(ParserListsTest, AThreadKeepsItsOwnListsUntilItEnds) {
  auto& pool = ListPool<Item*>::Shared();
  const size_t mainKept = pool.KeptCount();
  std::thread([&pool] {
    auto a = ParserLists::NewList<Item*>();
    auto b = ParserLists::NewList<Item*>();
    // Both lists are out at this point, so giving them back adds exactly two.
    const size_t before = pool.KeptCount();
    a.reset();
    b.reset();
    EXPECT_EQ(pool.KeptCount(), before + 2);
    Item x{3};
    std::vector<Item*>* last = nullptr;
    {
      // This reuses the list b gave back and returns it still holding x, so d shows both the reuse
      // order and the emptying.
      auto c = ParserLists::NewList<Item*>(&x);
      last = c.get();
    }
    auto d = ParserLists::NewList<Item*>();
    // Only the address is compared; last is not dereferenced after its list went back.
    EXPECT_EQ(d.get(), last);
    EXPECT_TRUE(d->empty());
  }).join();
  EXPECT_EQ(pool.KeptCount(), mainKept);
}

TEST(ParserListsTest, CastingArraysAndAttributes) {
  auto unit = std::make_shared<SourceUnit>();
  BasicNodesFactory f(unit);
  LangElement* v = f.Variable(Span(0, 2), VariableName(u"a"), nullptr, true);
  auto list = ParserLists::NewList<LangElement*>(v);
  ArrayRef<Expression*> exprs = ParserLists::GetArrayAndFree<Expression*>(unit->Arena(), std::move(list));
  ASSERT_EQ(exprs.size(), 1u);
  EXPECT_EQ(exprs[0], v);
  auto wrong = ParserLists::NewList<LangElement*>(v);
  // The element type is checked at run time: a variable node is an Expression but no TypeRef.
  EXPECT_THROW(ParserLists::GetArrayAndFree<TypeRef*>(unit->Arena(), std::move(wrong)), std::bad_cast);

  LangElement* fn = f.Function(Span(0, 10), false, false, PhpMemberAttributes::None, nullptr, Name(u"f"), Span(9, 1),
                               {}, {}, Span::Invalid(), nullptr);
  EXPECT_EQ(ParserLists::FinalizeAttributes(unit->Arena(), fn, ParserLists::NewList<AttributeGroup*>()), fn);
  EXPECT_TRUE(AstExtensions::GetAttributes(*fn).empty());
  AttributeElement* attrs[] = {static_cast<AttributeElement*>(
      f.Attribute(Span(), f.TypeReference(Span(2, 1), QualifiedName::Parse(u"A", false)), CallSignature()))};
  auto* group = static_cast<AttributeGroup*>(f.AttributeGroup(Span(0, 4), std::span<AttributeElement* const>(attrs)));
  // The result is ignored because the group is attached to fn itself, which the lookups below
  // read.
  ParserLists::FinalizeAttributes(unit->Arena(), fn, ParserLists::NewList<AttributeGroup*>(group));
  ASSERT_EQ(AstExtensions::GetAttributes(*fn).size(), 1u);
  EXPECT_EQ(AstExtensions::GetAttributes(*fn)[0], group);
}
