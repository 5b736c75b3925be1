// The remembered offsets of NodeCast must give the same pointer as dynamic_cast
// for every most-derived class, cross-casts to a second base (a non-zero
// offset) and refusals included, however the classes alternate.
#include <gtest/gtest.h>

#include "parser/CodeSourceUnit.h"
#include "syntax/NodeCast.h"
#include "syntax/SyntaxQueries.h"

using Quillon::PHP::Syntax::Ast::NodeCast;

namespace {

struct Base {
  virtual ~Base() = default;
  int Pad = 0;
};
struct Marker {
  virtual ~Marker() = default;
  long Tag = 7;
};
struct Plain : Base {};
struct Marked : Base, Marker {};
struct MarkedDeeper : Marked {
  double More = 0;
};
struct PaddedMarked : Base {
  char Room[40] = {};
};
struct LateMarked : PaddedMarked, Marker {};

TEST(NodeCastTest, AgreesWithDynamicCastAcrossClassesAndRepeats) {
  Plain plain;
  Marked marked;
  MarkedDeeper deeper;
  LateMarked late;
  Base* nodes[] = {&plain, &marked, &deeper, &late};
  for (int round = 0; round < 3; ++round) {
    for (Base* n : nodes) {
      EXPECT_EQ(NodeCast<Marker>(n), dynamic_cast<Marker*>(n));
      EXPECT_EQ(NodeCast<Marked>(n), dynamic_cast<Marked*>(n));
      EXPECT_EQ(NodeCast<const Marker>(static_cast<const Base*>(n)), dynamic_cast<const Marker*>(n));
      EXPECT_EQ(NodeCast<Base>(n), n);
    }
  }
  // The offsets differ per class: a second base sits further in for the
  // padded class, so one remembered offset would misplace the other.
  EXPECT_NE(reinterpret_cast<char*>(NodeCast<Marker>(static_cast<Base*>(&late))) - reinterpret_cast<char*>(&late),
            reinterpret_cast<char*>(NodeCast<Marker>(static_cast<Base*>(&marked))) - reinterpret_cast<char*>(&marked));
  EXPECT_EQ(NodeCast<Marker>(static_cast<Base*>(nullptr)), nullptr);
  EXPECT_EQ(NodeCast<Marker>(static_cast<Base*>(&plain)), nullptr);
}

}  // namespace

// Expressions and statements are cast through the element's own virtual
// functions; over every node of a file that must agree with dynamic_cast.

namespace {
namespace Ast = Quillon::PHP::Syntax::Ast;

TEST(NodeCastTest, ExpressionsAndStatementsAgreeWithDynamicCast) {
  auto unit = Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(
      u"<?php namespace N; use A\\B; #[Attr(1)] final class C extends D implements E { const X = 1; "
      u"public function __construct(private int $p = 2) {} function f(int|null $a, ...$b): ?static { "
      u"static $s; global $g; foreach ($a as $k => &$v) { yield $k => $v; } try { throw new X(); } "
      u"catch (Y $e) {} finally {} return match ($a) { 1, 2 => fn($x) => $x ** 2, default => null }; } } "
      u"$o?->p[0]::$q = \"a{$b}c\" . <<<EOT\n x $y\nEOT;\nlist('a' => $l) = [1, ...$m]; if ($a): echo 1; "
      u"elseif ($b): else: endif; switch ($c) { case 1: break; } do {} while (0); goto L; L: __halt_compiler();",
      u"c.php");
  ASSERT_NE(unit->Ast(), nullptr);
  size_t expressions = 0, statements = 0;
  std::vector<Ast::LangElement*> pending{unit->Ast()};
  while (!pending.empty()) {
    Ast::LangElement* e = pending.back();
    pending.pop_back();
    EXPECT_EQ(NodeCast<Ast::Expression>(e), dynamic_cast<Ast::Expression*>(e)) << typeid(*e).name();
    EXPECT_EQ(NodeCast<Ast::Statement>(e), dynamic_cast<Ast::Statement*>(e)) << typeid(*e).name();
    const Ast::LangElement* constant = e;
    EXPECT_EQ(NodeCast<const Ast::Expression>(constant), dynamic_cast<const Ast::Expression*>(constant));
    expressions += dynamic_cast<Ast::Expression*>(e) != nullptr;
    statements += dynamic_cast<Ast::Statement*>(e) != nullptr;
    for (Ast::LangElement* child : Quillon::PHP::Syntax::QueryExtensions::Children(e)) pending.push_back(child);
  }
  EXPECT_GT(expressions, 20u);
  EXPECT_GT(statements, 10u);
}

}  // namespace
