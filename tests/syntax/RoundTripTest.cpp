// Parsed code: the semantic comparison over parsed snippets, and the printer's
// round trip over real code (print the tree, parse the text again, find the
// same tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <typeinfo>

#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"

namespace {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Syntax::CodeGenerator::CodeGeneratorExtensions;
using Quillon::PHP::Text::Span;
namespace fs = std::filesystem;

// Parses PHP snippets and whole source files, then checks the trees in two ways. The comparison
// tests take the first expression of each parsed snippet and ask the semantic comparer whether a
// pair means the same. The round-trip tests print a tree, parse the printed text again and walk
// both trees in step. The walk strips quoting wrappers, drops children that are not printed, and
// checks each pair for type, own data, declaration data and child count. Results travel as
// strings: empty for no difference, otherwise a message that names the place.
std::string U8(std::u16string_view s) { return Quillon::Platform::Utf16ToUtf8(s); }

// Counts the errors that reach it and keeps where the first one was, so that RoundTrip can tell a
// clean parse from a failed one and quote the text around the failure.
class CountingSink final : public Quillon::PHP::Errors::IErrorSink<Span> {
 public:
  void Error(const Span& position, const Quillon::PHP::Errors::ErrorInfo& info, std::span<const std::u16string>) override {
    // Warnings and notices of the parser do not make a syntax error.
    if (info.Id == 181 || info.Id == 9 || info.Id == 13) return;
    // The post-increment tests the old count, so only the first counted error sets the position;
    // later ones, often just consequences of it, raise the count alone.
    if (Errors++ == 0) First = position;
  }
  int Errors = 0;
  // Stays invalid while nothing was counted, which is why RoundTrip asks IsValid() before it reads
  // Start.
  Span First = Span::Invalid();
};

// The nodes are reached through raw pointers from Ast(), so callers hold the returned unit in a
// local for as long as they use them. Without a sink, errors in the snippet are not counted.
std::shared_ptr<CodeSourceUnit> Parse(std::u16string code, CountingSink* sink = nullptr) {
  return CodeSourceUnit::ParseCode(std::move(code), u"t.php", nullptr, sink);
}

// Gives the expression of the first top-level expression statement and passes over statements of
// other kinds, so `use A as C; C::B;` yields `C::B`. Null means no tree, or no such statement at
// the top level.
Expression* FirstExpression(const std::shared_ptr<CodeSourceUnit>& unit) {
  auto* root = unit->Ast();
  if (!root) return nullptr;
  for (size_t i = 0; i < root->Statements().size(); ++i)
    if (auto* s = dynamic_cast<ExpressionStmt*>(root->Statements()[i])) return s->Expression();
  return nullptr;
}

TEST(ParsedComparisonTest, Snippets) {
  // Only the first expression statement of each side is compared; what comes before it matters
  // through the names it resolves, as with the alias C for A.
  struct Case {
    std::u16string a, b;
    bool equal;
  } cases[] = {
      {u"<?php $a + 1;", u"<?php ($a) + 1;", true},
      {u"<?php foo();", u"<?php \\FOO();", true},
      {u"<?php $a + $b;", u"<?php $b + $a;", false},
      {u"<?php $a ?: $b;", u"<?php $a ?: $b;", true},
      {u"<?php f(x: 1);", u"<?php f(y: 1);", true},
      {u"<?php f(...$a);", u"<?php f($a);", false},
      {u"<?php $x;", u"<?php $X;", false},
      {u"<?php $a[1 + 2];", u"<?php $a[(1) + 2.0];", true},
      {u"<?php A::B;", u"<?php use A as C; C::B;", true},
      // Strings by value, whichever form holds the text.
      {u"<?php $a['k'];", u"<?php $a[\"k\"];", true},
      {u"<?php $a[\"k\\x41\"];", u"<?php $a['kA'];", true},
      {u"<?php $a['k'];", u"<?php $a['K'];", false},
      {u"<?php \"ab\" . $x;", u"<?php 'ab' . $x;", true},
      {u"<?php -$a;", u"<?php -($a);", true},
      {u"<?php $o->p;", u"<?php $o->q;", false},
      {u"<?php A::$b;", u"<?php A::$c;", false},
      {u"<?php A::B;", u"<?php A::C;", false},
      {u"<?php A::f(1);", u"<?php A::f(1);", true},
      {u"<?php A::f(1);", u"<?php A::g(1);", false},
      {u"<?php $a ? 1 : 2;", u"<?php $a ? 1 : 3;", false},
      {u"<?php new A(1);", u"<?php new A(2);", false},
      {u"<?php A::$x;", u"<?php A::$x;", true},
      {u"<?php A::$x;", u"<?php A::$y;", false},
      {u"<?php A::m($x);", u"<?php A::m($x);", true},
      {u"<?php A::m($x);", u"<?php A::m($y);", false},
      {u"<?php new A($x);", u"<?php new A($x);", true},
      {u"<?php new A($x);", u"<?php new B($x);", false},
      {u"<?php -$a;", u"<?php -$a;", true},
      {u"<?php -$a;", u"<?php -$b;", false},
      {u"<?php $o->p;", u"<?php $o->p;", true},
      {u"<?php $o->p;", u"<?php $q->p;", false},
      {u"<?php $a[1];", u"<?php $a[2];", false},
  };
  for (const auto& c : cases) {
    auto ua = Parse(c.a);
    auto ub = Parse(c.b);
    Expression* a = FirstExpression(ua);
    Expression* b = FirstExpression(ub);
    // Ends the whole test, not just this case: with a missing expression the comparison below
    // would no longer be about the snippets.
    ASSERT_TRUE(a && b) << U8(c.a);
    EXPECT_EQ(SemanticComparer::Instance().Equals(a, b), c.equal) << U8(c.a) << " vs " << U8(c.b);
    // The hash is checked in one direction only. Equal expressions must hash alike, while unequal
    // ones may collide, so a `false` case says nothing about hashes.
    if (c.equal) {
      EXPECT_EQ(SemanticComparer::Instance().GetHashCode(a), SemanticComparer::Instance().GetHashCode(b));
    }
  }
}

TEST(ParsedComparisonTest, CallShapes) {
  auto unit = Parse(u"<?php $o->Save(1); \\A\\B::make(2, 3); new \\A\\C(4);");
  // The unchecked cast holds because the source consists of three expression statements; the index
  // is their order in the text, from 0 for `$o->Save(1)` to 2 for `new \A\C(4)`.
  auto expr = [&](size_t i) { return static_cast<ExpressionStmt*>(unit->Ast()->Statements()[i])->Expression(); };
  ArrayRef<ActualParam> args;
  Expression* instance = nullptr;
  // The name is given as `save` while the source has `Save`: method names match without regard to
  // case.
  EXPECT_TRUE(SemanticEqualityExtensions::IsInstanceMethodCall(expr(0), Name(u"save"), args, instance));
  EXPECT_EQ(args.size(), 1u);
  EXPECT_NE(instance, nullptr);
  // Class and method both differ from the source in case (`a\b` and `MAKE` against `\A\B::make`)
  // and still match.
  EXPECT_TRUE(SemanticEqualityExtensions::IsStMtdCall(expr(1), QualifiedName::Parse(u"a\\b", true), Name(u"MAKE"), args));
  EXPECT_EQ(args.size(), 2u);
  // The method name fits here, so the refusal comes from the class alone.
  EXPECT_FALSE(SemanticEqualityExtensions::IsStMtdCall(expr(1), QualifiedName::Parse(u"A\\C", true), Name(u"make"), args));
  // The name is parsed with the fully qualified flag off, although the source writes `\A\C` with
  // its leading separator; the match must not depend on that flag.
  EXPECT_TRUE(SemanticEqualityExtensions::IsNewCall(expr(2), QualifiedName::Parse(u"A\\C", false), args));
  EXPECT_EQ(args.size(), 1u);
  // A method call on an object is not a function call, even when the name asked for is the name of
  // the method.
  EXPECT_FALSE(SemanticEqualityExtensions::IsFunctionCall(expr(0), QualifiedName::Parse(u"Save", false), args));
}

// ---- tree matching for the round trip ----

// Heredoc and nowdoc print as double-quoted strings: both sides compare by
// the parts they hold.
LangElement* Normal(LangElement* e) {
  // Loops because wrappers can sit inside one another. A null element fails the cast and comes
  // back as null, which FirstDifference needs, since it calls this before its null check.
  while (auto* enc = dynamic_cast<EncapsedExpression*>(e)) {
    // Other wrappers, such as parentheses, end the loop and stay in the tree, so they have to be
    // present on both sides.
    if (enc->OpenToken() != Tokens::T_START_HEREDOC && !dynamic_cast<EncapsedExpression::DoubleQuotedExpression*>(enc))
      break;
    e = enc->GetExpression();
  }
  return e;
}

// Doc comments and the attributes of declarations are not printed.
std::vector<LangElement*> PrintedChildren(LangElement* e) {
  std::vector<LangElement*> all = QueryExtensions::Children(e);
  std::vector<LangElement*> kept;
  // True for every element except a parameter. Attributes of parameters are therefore kept and
  // compared, while those hanging on anything else are dropped.
  bool declaration = !dynamic_cast<FormalParam*>(e);
  for (LangElement* c : all) {
    if (dynamic_cast<IDocBlock*>(c) || dynamic_cast<PHPDocStmt*>(c)) continue;
    if (declaration && dynamic_cast<AttributeGroup*>(c)) continue;
    kept.push_back(c);
  }
  return kept;
}

// Leaves are compared by the semantic comparison; inner nodes by what they
// hold themselves (operation, names), their children being compared in turn.
bool SameOwn(LangElement* a, LangElement* b, bool leaf) {
  // Short strings of symbols never compare equal by meaning (by design of the
  // comparison); the printer must still give back the very same bytes.
  if (auto* x = dynamic_cast<StringLiteral*>(a)) {
    // Raw literals give their stored bytes, other ones their text as UTF-8. That puts both forms
    // on one footing, so a literal may change its form between the two parses as long as its bytes
    // stay the same.
    auto bytes = [](StringLiteral* s) {
      if (auto* raw = dynamic_cast<StringLiteral::RawStringLiteral*>(s)) return raw->Value().ToBytes();
      return U8(s->ToString());
    };
    // The unchecked casts of `b` here and below rest on FirstDifference, which calls this only for
    // two elements of the same type or of one shared family. A call from elsewhere must ensure the
    // same.
    return bytes(x) == bytes(static_cast<StringLiteral*>(b));
  }
  // Restricted to leaves because the comparer judges a whole subtree. A variable use with
  // children, such as a property fetch with its object, goes on to the checks of operation and
  // name, and its children get their own turn in the walk.
  if (leaf && (dynamic_cast<Literal*>(a) || dynamic_cast<DirectVarUse*>(a) || dynamic_cast<GlobalConstUse*>(a) ||
               dynamic_cast<INamedTypeRef*>(a) || dynamic_cast<PrimitiveTypeRef*>(a)))
    return SemanticComparer::Instance().Equals(a, b);
  // `$a + $b` and `$a - $b` have children that match pairwise, so the operation has to tell them
  // apart. Statements and other elements that are no expressions skip this test.
  if (auto* x = dynamic_cast<Expression*>(a)) {
    if (x->Operation() != static_cast<Expression*>(b)->Operation()) return false;
  }
  // Reached by variable uses that have children; those without were settled by the semantic
  // comparison above.
  if (auto* x = dynamic_cast<DirectVarUse*>(a)) return x->VarName() == static_cast<DirectVarUse*>(b)->VarName();
  if (auto* x = dynamic_cast<DirectFcnCall*>(a))
    return x->FullName().ResolvedName.QualifiedName == static_cast<DirectFcnCall*>(b)->FullName().ResolvedName.QualifiedName;
  if (auto* x = dynamic_cast<DirectStMtdCall*>(a)) return x->MethodName() == static_cast<DirectStMtdCall*>(b)->MethodName();
  if (auto* x = dynamic_cast<DirectClassConstUse*>(a))
    return x->ConstantName() == static_cast<DirectClassConstUse*>(b)->ConstantName();
  if (auto* x = dynamic_cast<DirectStFldUse*>(a)) return x->PropertyName() == static_cast<DirectStFldUse*>(b)->PropertyName();
  if (auto* x = dynamic_cast<PseudoConstUse*>(a)) return x->Type() == static_cast<PseudoConstUse*>(b)->Type();
  if (auto* x = dynamic_cast<IncDecEx*>(a)) return x->GetFlags() == static_cast<IncDecEx*>(b)->GetFlags();
  // No data of its own is known for the remaining kinds: they are judged by type, by
  // SameDeclaration and by their children.
  return true;
}

// What the comparison has no rule for: names and flags of declarations.
bool SameDeclaration(const LangElement* a, const LangElement* b) {
  if (auto* x = dynamic_cast<const FunctionDecl*>(a)) {
    auto* y = static_cast<const FunctionDecl*>(b);
    // Only what the node holds itself is compared; parts that are child elements are met later in
    // the walk.
    return x->Name() == y->Name() && x->Signature().AliasReturn == y->Signature().AliasReturn;
  }
  if (auto* x = dynamic_cast<const MethodDecl*>(a)) {
    auto* y = static_cast<const MethodDecl*>(b);
    return x->Name().Name == y->Name().Name && x->Modifiers() == y->Modifiers();
  }
  if (auto* x = dynamic_cast<const NamedTypeDecl*>(a)) {
    auto* y = static_cast<const NamedTypeDecl*>(b);
    return x->Name().Name == y->Name().Name && x->Modifiers() == y->Modifiers();
  }
  if (auto* x = dynamic_cast<const FormalParam*>(a)) {
    auto* y = static_cast<const FormalParam*>(b);
    return x->VarName() == y->VarName() && x->AllFlags() == y->AllFlags();
  }
  // Has to come after the MethodDecl test: a method that is also a type member would otherwise be
  // accepted on its modifiers alone, with its name unchecked.
  if (auto* x = dynamic_cast<const TypeMemberDecl*>(a)) {
    return x->Modifiers() == static_cast<const TypeMemberDecl*>(b)->Modifiers();
  }
  if (auto* x = dynamic_cast<const ConstantDecl*>(a)) return x->Name() == static_cast<const ConstantDecl*>(b)->Name();
  if (auto* x = dynamic_cast<const FieldDecl*>(a)) return x->Name() == static_cast<const FieldDecl*>(b)->Name();
  return true;
}

// Compact variants of one node kind depend on how the source was written.
template <class Family>
bool SameFamily(LangElement* a, LangElement* b) {
  // Both sides must belong to the family; one alone is still a difference of type.
  return dynamic_cast<Family*>(a) && dynamic_cast<Family*>(b);
}

// Accepts null, because a null against an element is one of the differences reported. The number
// is the start offset in the text the element was parsed from, so in one message the left offset
// refers to the source and the right one to the printed text.
std::string Describe(LangElement* e) {
  std::string name = e ? typeid(*e).name() : "null";
  return name + " at " + (e ? std::to_string(e->Span().Start) : "-");
}

// The first element where the two trees differ, or "" when they match.
std::string FirstDifference(LangElement* left, LangElement* right) {
  // An explicit stack instead of recursion, so the depth of the trees does not use up the call
  // stack.
  std::vector<std::pair<LangElement*, LangElement*>> work{{left, right}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    a = Normal(a);
    b = Normal(b);
    // Two nulls match and end this branch; one null is a difference. The test must precede
    // `typeid(*a)`, which throws for a null pointer.
    if (!a || !b) {
      if (a != b) return Describe(a) + " vs " + Describe(b);
      continue;
    }
    if (typeid(*a) != typeid(*b) && !SameFamily<StringLiteral>(a, b) && !SameFamily<DirectFcnCall>(a, b) &&
        !SameFamily<DirectVarUse>(a, b))
      return Describe(a) + " vs " + Describe(b);
    std::vector<LangElement*> ca = PrintedChildren(a);
    std::vector<LangElement*> cb = PrintedChildren(b);
    // Whether the pair counts as a leaf is decided by the left side alone; a right side with extra
    // children is caught by the size check below.
    if (!SameOwn(a, b, ca.empty())) return "not equal: " + Describe(a) + " vs " + Describe(b);
    if (!SameDeclaration(a, b)) return "declaration differs: " + Describe(a) + " vs " + Describe(b);
    // The loop below indexes `cb` by the size of `ca`, so the sizes have to agree before it runs.
    if (ca.size() != cb.size())
      return "children " + std::to_string(ca.size()) + " vs " + std::to_string(cb.size()) + ": " + Describe(a);
    // Pushed last to first, so that the first child is popped next: children 0, 1, 2 go in as 2,
    // 1, 0. The walk thus follows the order of the children, and the difference returned is the
    // first one in that order. With no children the test `0 > 0` ends the loop at once.
    for (size_t i = ca.size(); i-- > 0;) work.emplace_back(ca[i], cb[i]);
  }
  return "";
}

// An empty result covers two cases: the trees match, or the source itself did not parse cleanly
// and is left out.
std::string RoundTrip(const std::u16string& code) {
  CountingSink firstErrors;
  auto first = Parse(code, &firstErrors);
  if (!first->Ast() || firstErrors.Errors > 0) return "";  // only code that parses cleanly
  std::u16string printed = CodeGeneratorExtensions::GenerateSource(first->Ast());
  CountingSink secondErrors;
  auto second = Parse(printed, &secondErrors);
  if (!second->Ast() || secondErrors.Errors > 0) {
    int32_t at = secondErrors.First.IsValid() ? secondErrors.First.Start : 0;
    // Quotes up to 120 code units around the error. An error at 200 shows the text from 140 on;
    // one at 30 would start at -30 and is held at 0.
    int32_t from = std::max(0, at - 60);
    return "printed text has a syntax error near: " + U8(printed.substr(from, 120));
  }
  return FirstDifference(first->Ast(), second->Ast());
}

TEST(PrinterRoundTripTest, Constructs) {
  const char16_t* snippets[] = {
      u"<?php $a - -1; $a . 1; 1 . 2; $a = -$b; $c = + +$d; $e = !!$f; $x = $a ? : $b;",
      u"<?php echo \"a $b {$c->d} ${e} \\n\\$\"; $y = `ls $dir`; $z = <<<EOT\n x $y\nEOT;\n",
      u"<?php $o->{'a' . 'b'}; ${'x'}; $$y; $o->$p; $o->$m(); A::$m(); A::$$v; $o?->p?->q();",
      u"<?php class A extends B implements C { public private(set) int $x = 1; const K = 1.0;"
      u" public function __construct(private readonly int $y = 2) {} abstract protected function f(): ?A; }",
      u"<?php namespace N; use A\\{B, function c, const D}; use E as F; function &g(int ...$a): int|string { return 1; }",
      u"<?php if ($a): f(); elseif ($b): g(); else: h(); endif; while ($a): endwhile; for (;;) {} foreach ($a as $k => &$v) {}",
      u"<?php switch ($a) { case 1: break; default: continue; } try {} catch (A|B $e) {} finally {} exit(1); die;",
      u"<?php $f = static fn($x) => $x * 2; $g = function () use (&$a, $b) { yield $a => $b; yield from f(); };",
      u"<?php enum Suit: string { case Hearts = 'H'; } $x = new class(1) extends B {}; $m = match ($a) { 1, 2 => 'x', default => 'y' };",
      u"<?php list(, $b) = $a; [$c, [$d]] = $e; $f = [...$g, 'k' => &$h]; declare(strict_types=1); goto l; l: print 1.0E+25;",
      u"a <?php echo 1 ?>\n<b> <?php echo 2;",
      // A keyword before a fully qualified name: written against it, the two would read back as one name.
      u"<?php namespace N; class A extends \\E implements \\I {} $x = new \\A; $y = $x instanceof \\A; echo \\f();",
  };
  // The expected value is the empty string, so a failing snippet shows the message of RoundTrip
  // next to its source.
  for (const char16_t* s : snippets) EXPECT_EQ(RoundTrip(s), "") << U8(s);
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the line ends as they are in the file, since they are part of strings and
  // inline text. A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrinterRoundTripTest, WordPressFiles) {
  const fs::path root = Quillon::Testing::kWordPressRoot;
  if (!fs::exists(root)) GTEST_SKIP() << "WordPress sources not installed";
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(
           root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".php") files.push_back(entry.path().string());
  }
  // The order in which a directory is listed is unspecified; sorting gives the workers the same
  // sequence on each run.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::vector<std::string> failures;
  auto worker = [&] {
    // The atomic increment hands each index to exactly one worker, and a worker stops at the first
    // index past the end. With 3 files and 8 workers, three indices are worked on and 3 to 10 only
    // end the loops.
    for (size_t i; (i = next++) < files.size();) {
      // Reading, parsing and printing happen outside the lock, which guards nothing but the shared
      // list of failures.
      std::string failure = RoundTrip(Quillon::Platform::Utf8ToUtf16(ReadFile(files[i])));
      if (!failure.empty()) {
        std::lock_guard<std::mutex> guard(lock);
        failures.push_back(files[i] + ": " + failure);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(worker);
  // After the joins no worker is left, so the list can be read below without the lock.
  for (auto& t : threads) t.join();
  // Failures arrive in whatever order the workers finish; sorted, the report and its cut at 20
  // entries are the same from run to run.
  std::sort(failures.begin(), failures.end());
  for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << files.size() << " files";
}

}  // namespace
