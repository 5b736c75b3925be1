// The checking node factory and its declaration checks over parsed snippets,
// and the parsed file unit with its comment data.
#include <gtest/gtest.h>

#include "parser/CheckingNodesFactory.h"
#include "parser/CodeSourceUnit.h"
#include "parser/DeclarationErrors.h"
#include "parser/ParsedFileUnit.h"
#include "phpdoc/DocBlock.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SemanticUtils.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace {

using namespace Quillon::PHP;
using namespace Quillon::PHP::Syntax;
using Quillon::PHP::Text::Span;

// What one call to a sink leaves behind. Args and Suggestion are owned strings, so a report can be
// read after the parse that raised it has ended.
struct Report {
  Span At;
  int32_t Id;
  std::vector<std::u16string> Args;
  std::u16string Suggestion;
};

// Stands in for both sink interfaces at once: the same object goes to the node factory and to the
// unit's Parse, so reports from either land in one list in the order they were raised.
class Sink final : public Errors::IErrorSink<Span>, public ISuggestingErrorSink {
 public:
  // The argument span is a borrowed view, so its strings are copied. Suggestion stays empty here,
  // which means a test reading Report.Suggestion cannot tell this call from a suggesting one that
  // was given an empty text.
  void Error(const Span& at, const Errors::ErrorInfo& info, std::span<const std::u16string> args) override {
    Reports.push_back({at, info.Id, std::vector<std::u16string>(args.begin(), args.end()), {}});
  }
  void ErrorWithSuggestion(const Span& at, const Errors::ErrorInfo& info, std::span<const std::u16string> args,
                           std::u16string_view suggestion) override {
    Reports.push_back({at, info.Id, std::vector<std::u16string>(args.begin(), args.end()), std::u16string(suggestion)});
  }
  // The comparison adds 0 or 1 per report, so a double report of one error shows up as 2.
  int Count(int32_t id) const {
    int n = 0;
    for (const auto& r : Reports) n += r.Id == id;
    return n;
  }
  // Points into Reports and gives null when the id was not reported. The pointer dies with the
  // sink and may dangle once another report makes the vector grow, so callers keep the parse
  // result alive and look up after parsing.
  const Report* First(int32_t id) const {
    for (const auto& r : Reports)
      if (r.Id == id) return &r;
    return nullptr;
  }
  std::vector<Report> Reports;
};

// Members are destroyed in reverse order: the factory goes first, then the unit, and the sink
// last, so the sink outlives both objects that were handed its address.
struct Checked {
  Sink sink;
  std::shared_ptr<CodeSourceUnit> unit;
  std::unique_ptr<Ast::PhpNodesFactory> factory;
};

// Parses a snippet with the checking factory. The level changes what the factory reports, not the
// grammar, which is Php84Set for all callers. The result lives on the heap because the factory is
// given the address of its sink, and that address must not move when the result is returned.
std::unique_ptr<Checked> Check(std::u16string code, int32_t level = 0x1fff0) {
  auto c = std::make_unique<Checked>();
  c->unit = std::make_shared<CodeSourceUnit>(std::move(code), u"t.php", LanguageFeatures::Php84Set);
  c->factory = std::make_unique<Ast::PhpNodesFactory>(c->unit, &c->sink);
  // Set before Parse, since the factory is at work while the tree is built and a later change
  // would come too late for its reports.
  c->factory->SetLanguageLevel(level);
  c->unit->Parse(c->factory.get(), &c->sink);
  return c;
}

// Table of snippets with one error id each. Rows expecting 0 sit beside rows that do report, and
// mark where a rule stops: two classes Foo and FOO clash, but a Foo declared inside an if does not
// clash with a later one.
TEST(CheckingFactoryTest, DeclarationErrors) {
  struct Case {
    const char16_t* code;
    int32_t id;
    // An exact count for this id; other ids in the same snippet are ignored. For $a, $A, $a it is
    // 1: property names differ by case, so just the third repeats one.
    int count;
  } cases[] = {
      {u"<?php use A\\Foo; class Foo {}", 2000, 1},
      {u"<?php class Foo {} class FOO {}", 2000, 1},
      {u"<?php if ($x) { class Foo {} } class Foo {}", 2000, 0},
      {u"<?php function f() {} function F() {}", 2001, 1},
      {u"<?php if ($x) { function f() {} } function f() {}", 2001, 0},
      {u"<?php const TRUE = 1;", 2002, 1},
      {u"<?php class A { const X = 1; const X = 2; }", 2002, 1},
      {u"<?php interface I { public $x; }", 2435, 1},
      {u"<?php class A { public $a; public $A; public $a; }", 2433, 1},
      {u"<?php class A { public function __construct(public $x) {} public $x; }", 2433, 1},
      {u"<?php class A { public function __construct(private readonly $x) {} }", 2431, 1},
      {u"<?php class A { public readonly $x; }", 2431, 1},
      {u"<?php class A { function __get($a, $b) {} }", 2408, 1},
      {u"<?php class A { function __destruct($x) {} }", 1045, 1},
      {u"<?php class self {}", 1091, 1},
      {u"<?php class Self {}", 1091, 1},
      {u"<?php interface I { function f() {} }", 1008, 1},
      {u"<?php interface I { function f(); }", 1008, 0},
      {u"<?php abstract class A { abstract private function f(); }", 1015, 1},
      {u"<?php trait T { abstract private function f(); }", 1015, 0},
      {u"<?php interface I { private function f(); }", 1016, 1},
      {u"<?php interface I { protected function f(); }", 1016, 1},
      {u"<?php interface I { private function f(); }", 1015, 0},
      {u"<?php interface I { public function f(); function g(); }", 1016, 0},
      {u"<?php class A { abstract function f(); }", 1407, 1},
      {u"<?php class A { function f(); }", 1010, 1},
      {u"<?php class A { public static function __callStatic($a, $b) {} }", 172, 0},
      {u"<?php class A { public function __callStatic($a, $b) {} }", 172, 1},
      {u"<?php class A { private function __get($a) {} }", 171, 1},
      {u"<?php function f(public $x) {}", 2416, 1},
      {u"<?php class A { public function __construct(public ...$x) {} }", 2417, 1},
      {u"<?php class A { public function __construct(public void $x) {} }", 2409, 1},
      {u"<?php class A { public function __construct(): void {} }", 2407, 1},
      {u"<?php enum E { case A; case A; }", 2445, 1},
      {u"<?php enum E { case A; const A = 1; }", 2445, 0},
      {u"<?php class A { function A() {} }", 6407, 0},
  };
  for (const auto& c : cases) {
    auto checked = Check(c.code);
    // Without a tree the rows that expect 0 would pass for the wrong reason, so a missing tree
    // ends the test.
    ASSERT_NE(checked->unit->Ast(), nullptr) << Quillon::Platform::Utf16ToUtf8(c.code);
    EXPECT_EQ(checked->sink.Count(c.id), c.count) << Quillon::Platform::Utf16ToUtf8(c.code);
  }
}

TEST(CheckingFactoryTest, ArgumentsAndLevels) {
  auto get = Check(u"<?php class A { function __get($a, $b) {} }");
  const Report* r = get->sink.First(2408);
  ASSERT_NE(r, nullptr);
  // The arguments are the class, the method and the number of parameters wanted: the snippet
  // declares two, yet the last argument is 1.
  EXPECT_EQ(r->Args, (std::vector<std::u16string>{u"A", u"__get", u"1"}));

  auto alias = Check(u"<?php use A\\Foo; class Foo {}");
  r = alias->sink.First(2000);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Args, std::vector<std::u16string>{u"Foo"});
  // Traced through the text: "<?php " takes 6 characters, "use " 4, "A\Foo" 5 (the doubled
  // backslash is one character), "; " 2 and "class " 6, which puts Foo at 23 with length 3.
  EXPECT_EQ(r->At, Span(23, 3));  // the class name

  auto constant = Check(u"<?php const TRUE = 1; const B = 2; define('C', 3);");
  EXPECT_EQ(constant->sink.Count(2002), 1);
  EXPECT_EQ(constant->factory->Constants().size(), 2u);  // B and C, not TRUE

  // Old-style constructors are reported at a 7.x level only, and not when __construct exists.
  EXPECT_EQ(Check(u"<?php class A { function A() {} }", 0x7f0)->sink.Count(6407), 1);
  EXPECT_EQ(Check(u"<?php class A { function A() {} function __construct() {} }", 0x7f0)->sink.Count(6407), 0);
  // Inside a namespace PHP treats a method named like its class as an ordinary method, so the same
  // level that reports the first snippet stays silent here.
  EXPECT_EQ(Check(u"<?php namespace N; class A { function A() {} }", 0x7f0)->sink.Count(6407), 0);

  // One declaration of each kind, nested and not. The closure inside f goes to its own list and
  // not to Functions, while the anonymous class counts as a type next to A, hence 1, 2 and 1.
  auto recorded = Check(u"<?php function f() { $c = function () {}; } class A {} $o = new class {};");
  EXPECT_EQ(recorded->factory->Functions().size(), 1u);
  EXPECT_EQ(recorded->factory->Types().size(), 2u);
  EXPECT_EQ(recorded->factory->Closures().size(), 1u);
  // A factory without a sink is refused at construction, before it can meet an error it has
  // nowhere to report.
  EXPECT_THROW(Ast::PhpNodesFactory(recorded->unit, nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(CheckingFactoryTest, InterpolationDeprecationAndParentheses) {
  // The two levels differ in the single bit 0x4000, and with it the same snippet goes from no
  // report to one.
  EXPECT_EQ(Check(u"<?php echo \"${name}\";", 0x7ff0)->sink.Count(6403), 1);
  EXPECT_EQ(Check(u"<?php echo \"${name}\";", 0x3ff0)->sink.Count(6403), 0);

  Sink sink;
  auto unit = std::make_shared<CodeSourceUnit>(u"<?php ($a); (new A);", u"t.php", LanguageFeatures::Php84Set);
  Ast::PhpNodesFactory factory(unit, &sink);
  // Has to be set before the parse, which is why this test builds its own factory: Check parses
  // before it returns.
  factory.SetKeepParentheses(false);
  unit->Parse(&factory, &sink);
  ASSERT_NE(unit->Ast(), nullptr);
  // The cast is unchecked and holds because both statements of the snippet are plain expression
  // statements. Use it with such snippets alone.
  auto expr = [&](size_t i) { return static_cast<Ast::ExpressionStmt*>(unit->Ast()->Statements()[i])->Expression(); };
  // With parentheses not kept, ($a) becomes the bare variable with no wrapper node around it.
  EXPECT_NE(dynamic_cast<Ast::DirectVarUse*>(expr(0)), nullptr);
  EXPECT_NE(dynamic_cast<Ast::EncapsedExpression*>(expr(1)), nullptr);  // (new A) keeps its parentheses
}

// A function whose body calls func_get_args or func_num_args accepts more arguments than it lists,
// and the factory records this as an extra variadic parameter in the signature.
TEST(CheckingFactoryTest, ArgumentReadersGetAVariadicParameter) {
  // Returns name and variadic flag for each parameter of the first statement. Names are copied
  // into owned strings because the tree goes away with c when the lambda returns.
  auto params = [](const char16_t* code) {
    auto c = Check(code);
    auto* f = dynamic_cast<Ast::FunctionDecl*>(c->unit->Ast()->Statements()[0]);
    std::vector<std::pair<std::u16string, bool>> out;
    for (size_t i = 0; f && i < f->Signature().FormalParams.size(); ++i) {
      Ast::FormalParam* p = f->Signature().FormalParams[i];
      out.emplace_back(std::u16string(p->VarName().Value()), p->IsVariadicParam());
    }
    return out;
  };
  using P = std::vector<std::pair<std::u16string, bool>>;
  // The added parameter comes after the written ones, has an empty name and is variadic, so it can
  // be told from one in the source.
  EXPECT_EQ(params(u"<?php function f($a) { return func_get_args(); }"), (P{{u"a", false}, {u"", true}}));
  // A function that already ends in a variadic parameter gets no second one.
  EXPECT_EQ(params(u"<?php function f(...$rest) { return func_num_args(); }"), (P{{u"rest", true}}));
  EXPECT_EQ(params(u"<?php function f() { return 1; }"), P{});
  // The closure, built first, claims the call.
  EXPECT_EQ(params(u"<?php function f() { $g = function () { return func_get_args(); }; }"), P{});
}

// Result of parsing through AstSourceUnit. As in Checked, the sink is declared first so that it is
// destroyed after the unit and the factory that were given its address.
struct Unit {
  Sink sink;
  std::shared_ptr<AstSourceUnit> unit;
  std::unique_ptr<Ast::PhpNodesFactory> factory;
  // Starts at a value the parse is not expected to give, so a later 0 proves that Parse wrote it.
  int32_t recovery = -1;
};

// The state says where lexing begins: with ST_IN_SCRIPTING the text may start in the middle of PHP
// code, with no opening tag. The unit takes text and path by address, and both locals live until
// Parse has returned.
std::unique_ptr<Unit> ParseUnit(std::u16string text, LexicalStates state = LexicalStates::INITIAL) {
  auto u = std::make_unique<Unit>();
  std::u16string path = u"/p/a.php";
  u->unit = std::make_shared<AstSourceUnit>(&text, &path, LanguageFeatures::Php84Set, state);
  u->factory = std::make_unique<Ast::PhpNodesFactory>(u->unit, &u->sink);
  u->unit->Parse(u->factory.get(), &u->sink, u->recovery);
  return u;
}

TEST(ParsedFileUnitTest, ParsesOnce) {
  auto u = ParseUnit(u"<?php echo 1;");
  ASSERT_NE(u->unit->Ast(), nullptr);
  EXPECT_EQ(u->recovery, 0);
  std::u16string snapshot;
  // A successful parse leaves no snapshot to fetch.
  EXPECT_FALSE(u->unit->TryGetSnapshot(snapshot));
  Ast::GlobalCode* tree = u->unit->Ast();
  // Written as try and catch because the message is checked as well as the type. An exception of
  // another type passes this handler and fails the test.
  try {
    int32_t count;
    u->unit->Parse(u->factory.get(), &u->sink, count);
    // Reached when the second Parse returns normally; without this line such a run would pass
    // unnoticed.
    ADD_FAILURE() << "a second parse must fail";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Parse() expected to be called once only!");
  }
  // The refused call must leave the first tree in place, so the pointer itself is compared.
  EXPECT_EQ(u->unit->Ast(), tree);
  std::u16string path = u"p";
  EXPECT_THROW(AstSourceUnit(nullptr, &path, LanguageFeatures::Php84Set), Quillon::Platform::ArgumentNullException);
}

// The expected casing differs by construct: magic constants such as __LINE__ are to be upper case,
// while the class keyword after :: is to be lower case.
TEST(ParsedFileUnitTest, LetterCasingOfMagicConstants) {
  auto u = ParseUnit(u"<?php __line__; __LINE__; A::CLASS; A::class;");
  ASSERT_NE(u->unit->Ast(), nullptr);
  auto expr = [&](size_t i) { return static_cast<Ast::ExpressionStmt*>(u->unit->Ast()->Statements()[i])->Expression(); };
  EXPECT_TRUE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(0)));
  EXPECT_FALSE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(1)));
  // A::CLASS must still be recognised as the class-name construct; its casing is flagged but does
  // not turn it into an ordinary constant access.
  ASSERT_NE(dynamic_cast<Ast::PseudoClassConstUse*>(expr(2)), nullptr);
  EXPECT_TRUE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(2)));
  ASSERT_NE(dynamic_cast<Ast::PseudoClassConstUse*>(expr(3)), nullptr);
  EXPECT_FALSE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(3)));
}

// The flags are bits that add up. A static call gives 4, and a recognised class adds its own bit:
// Blade::directive() gives 4 | 8 = 12. The V::make() row gives 4 | 16 = 20, which needs the alias
// V traced back through the use statement.
TEST(ParsedFileUnitTest, SpecialElements) {
  struct Case {
    const char16_t* code;
    int32_t flags;
  } cases[] = {
      {u"<?php f();", 0},
      {u"<?php A::f();", 4},
      {u"<?php Blade::directive();", 4 | 8},
      {u"<?php use Illuminate\\Support\\Facades\\View as V; V::make();", 4 | 16},
      {u"<?php $this->loadViewsFrom('x');", 32},
      {u"<?php class P { function configurePackage() {} }", 64},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseUnit(c.code)->unit->SpecialElements(), c.flags) << Quillon::Platform::Utf16ToUtf8(c.code);
}

TEST(ParsedFileUnitTest, StrictTypes) {
  EXPECT_TRUE(ParseUnit(u"<?php declare(strict_types=1);")->unit->StrictTypes());
  EXPECT_FALSE(ParseUnit(u"<?php declare(strict_types=0);")->unit->StrictTypes());
  // The flag is sticky: one declaration with 1 turns it on in either order, and a later 0 does not
  // clear it.
  EXPECT_TRUE(ParseUnit(u"<?php declare(strict_types=0); declare(strict_types=1);")->unit->StrictTypes());
  EXPECT_TRUE(ParseUnit(u"<?php declare(strict_types=1); declare(strict_types=0);")->unit->StrictTypes());
}

TEST(ParsedFileUnitTest, CodeBlocksAndComments) {
  auto one = ParseUnit(u"<?php echo 1;");
  ASSERT_EQ(one->unit->Comments()->CodeBlocks().size(), 1u);
  // The opening tag's span includes the blank after it: 5 characters for "<?php" plus 1.
  EXPECT_EQ(one->unit->Comments()->CodeBlocks()[0].first, Span(0, 6));
  // The block is never closed, so its end sits at the end of the text: 6 for the tag and 7 for
  // "echo 1;" make 13.
  EXPECT_EQ(one->unit->Comments()->CodeBlocks()[0].second.Start, 13);

  auto two = ParseUnit(u"a <?php b(); ?> c <?php d();");
  ASSERT_EQ(two->unit->Comments()->CodeBlocks().size(), 2u);
  // Here the second block is the open one, and its end is again the text length, 28, counted from
  // the start of the whole text and not of the block.
  EXPECT_EQ(two->unit->Comments()->CodeBlocks()[1].second.Start, 28);

  auto scripting = ParseUnit(u"echo 1; ?> x", LexicalStates::ST_IN_SCRIPTING);
  ASSERT_EQ(scripting->unit->Comments()->CodeBlocks().size(), 1u);
  // Code that starts in scripting state has no opening tag. The block is still recorded, with an
  // invalid span in the tag's place.
  EXPECT_FALSE(scripting->unit->Comments()->CodeBlocks()[0].first.IsValid());

  auto comments = ParseUnit(u"<?php\n# phpcs:ignore\n/* phpcs:ignore */\n// #region Main\n/** doc */\nfunction f() {}");
  const auto& c = *comments->unit->Comments();
  EXPECT_EQ(c.LineComments().size(), 2u);
  EXPECT_EQ(c.BlockComments().size(), 1u);
  // Two comments say phpcs:ignore and one says #region, yet two directives come out, so one of the
  // phpcs pair yields none.
  ASSERT_EQ(c.Directives().size(), 2u);
  EXPECT_EQ(c.Directives()[0].Kind, Phpcs);
  EXPECT_EQ(c.Directives()[1].Kind, Region);
  EXPECT_EQ(c.Directives()[1].Text, u"Main");
  // The checking factory collects the doc comments; the unit shows its list.
  EXPECT_EQ(c.PhpDocBlocks().size(), 1u);
  EXPECT_EQ(comments->factory->PhpDocBlocks().size(), 1u);
}

TEST(ParsedFileUnitTest, LineBreaksDataAndFrequentProperties) {
  std::u16string text = u"<?php\r\nclass A {}\nfunction f() {}\n";
  std::u16string path = u"/p/b.php";
  auto unit = std::make_shared<AstSourceUnit>(&text, &path, LanguageFeatures::Php84Set);
  ASSERT_NE(unit->Data(), nullptr);
  EXPECT_EQ(unit->Data()->FilePath, path);
  // Before the parse the unit still holds its input, which the checks after Parse then find
  // released.
  EXPECT_EQ(unit->PendingText()->size(), text.size());
  Sink sink;
  Ast::PhpNodesFactory factory(unit, &sink);
  int32_t recovery = -1;
  unit->Parse(&factory, &sink, recovery);
  // The input is gone with the parse; the line table stays.
  EXPECT_EQ(unit->Data(), nullptr);
  EXPECT_EQ(unit->PendingText(), nullptr);
  const Text::ILineBreaks& lines = *unit;
  // "\r\n" counts as one break, so the text has three breaks, the last of them at its very end.
  EXPECT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.TextLength(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(lines.EndOfLineBreak(0), 7);
  int32_t line = -1;
  ASSERT_TRUE(lines.TryGetLineAtPosition(text.find(u"function"), line));
  EXPECT_EQ(line, 2);

  // The declaration lists live in fields; other keys go to the bag.
  AstSourceUnit::TypeDeclarations types;
  EXPECT_FALSE(unit->TryGetProperty(types));
  auto stored = std::make_shared<const std::vector<Ast::TypeDecl*>>(factory.Types());
  unit->SetProperty(stored);
  ASSERT_TRUE(unit->TryGetProperty(types));
  // Compares pointers: the unit hands back the very list it was given and not a copy.
  EXPECT_EQ(types, stored);
  EXPECT_EQ(unit->Properties().Count(), 0u);
  auto functions = std::make_shared<const std::vector<Ast::FunctionDecl*>>(factory.Functions());
  unit->SetProperty(functions);
  EXPECT_EQ(unit->GetProperty<AstSourceUnit::FunctionDeclarations>()->size(), 1u);
  // Storing an empty pointer clears the field, and TryGetProperty then answers as if nothing had
  // been set.
  unit->SetProperty(AstSourceUnit::TypeDeclarations());
  EXPECT_FALSE(unit->TryGetProperty(types));
  unit->SetProperty(std::u16string(u"other"));
  // The function list is still set at this point, yet the bag counts just the string.
  EXPECT_EQ(unit->Properties().Count(), 1u);
}

// Fails at the root node, so the exception is thrown from inside the parse and not from the test's
// own code.
class ThrowingFactory final : public Ast::PhpNodesFactory {
 public:
  using PhpNodesFactory::PhpNodesFactory;
  Ast::LangElement* GlobalCode(Span, std::span<Ast::Statement* const>, std::shared_ptr<NamingContext>) override {
    throw std::runtime_error("factory broke");
  }
};

TEST(ParsedFileUnitTest, AThrowingParseIsReportedAndLeavesNoTree) {
  std::vector<std::string> reported;
  // The handler is set for the whole process and captures a local by reference. It must be removed
  // before the local goes out of scope.
  ParseFailureReporter::SetHandler([&](const std::u16string& path, const std::string& what) {
    reported.push_back(Quillon::Platform::Utf16ToUtf8(path) + ": " + what);
  });
  Sink sink;
  std::u16string text = u"<?php echo 1;", path = u"/p/broken.php";
  auto unit = std::make_shared<AstSourceUnit>(&text, &path, LanguageFeatures::Php84Set);
  ThrowingFactory factory(unit, &sink);
  int32_t count = -1;
  // The factory's exception does not leave Parse. It ends up in ParseFailure and in the handler,
  // and count is set to 0.
  unit->Parse(&factory, &sink, count);
  // Done before the checks, because a failed ASSERT returns from the test at once and would leave
  // the handler pointing at a dead vector.
  ParseFailureReporter::SetHandler(nullptr);
  EXPECT_EQ(unit->Ast(), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(unit->ParseFailure(), "factory broke");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "/p/broken.php: factory broke");
  std::u16string snapshot;
  EXPECT_FALSE(unit->TryGetSnapshot(snapshot));
}

}  // namespace

// Doc comments read through the PHPDoc model: the factory makes every block
// with the PHPDoc factory and attaches foreach variables' and assignment
// targets' comments itself; declarations get theirs from the parser.
namespace {

// Adds matching nodes in pre-order: a node comes before those below it, and siblings come in the
// order Children gives. Tests index the result by source position and rely on this. The recursion
// is as deep as the tree.
template <class T>
void CollectAll(Ast::LangElement* e, std::vector<T*>& out) {
  // Lets callers pass a null root, and children that are null are skipped the same way.
  if (!e) return;
  if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
  for (Ast::LangElement* c : QueryExtensions::Children(e)) CollectAll(c, out);
}

// The root itself is included when it matches. The pointers do not own the nodes, so whatever
// holds the tree must stay alive while they are used.
template <class T>
std::vector<T*> All(Ast::LangElement* root) {
  std::vector<T*> out;
  CollectAll(root, out);
  return out;
}

// Reads the type named by the @return tag or the first @var tag. A missing block and a missing tag
// give different marker texts, so a failed comparison shows which step came up empty and nothing
// null is dereferenced.
std::u16string TagType(const std::shared_ptr<Ast::IDocBlock>& block, bool returnTag) {
  if (!block) return u"<no block>";
  // The cast in the first branch gives both arms of the conditional one common pointer type.
  DocComments::TypeVarDescTag* tag =
      returnTag ? static_cast<DocComments::TypeVarDescTag*>(DocComments::DocCommentExtensions::GetReturn(block.get()))
                : Ast::DocBlockExtensions::GetElementOfType<DocComments::VarTag>(*block);
  if (!tag) return u"<no tag>";
  return std::u16string(DocComments::ViewOf(DocComments::DocCommentExtensions::GetTypeNameString(tag)));
}

struct Documented {
  Sink sink;
  std::shared_ptr<AstSourceUnit> unit;
  std::unique_ptr<Ast::PhpNodesFactory> factory;
};

// Differs from ParseUnit in the factory's third argument: doc comments are built by the PHPDoc
// factory and so carry typed tags, which TagType needs.
std::unique_ptr<Documented> ParseDocumented(const std::u16string& code) {
  auto d = std::make_unique<Documented>();
  std::u16string path = u"d.php";
  d->unit = std::make_shared<AstSourceUnit>(&code, &path, LanguageFeatures::Php84Set);
  d->factory = std::make_unique<Ast::PhpNodesFactory>(d->unit, &d->sink, &DocComments::DocBlockFactory::Instance());
  int32_t recovery = 0;
  d->unit->Parse(d->factory.get(), &d->sink, recovery);
  return d;
}

}  // namespace

TEST(CheckingFactoryTest, DocCommentsCarryTypedTags) {
  auto d = ParseDocumented(
      u"<?php\n"
      u"/** @return int */\nfunction f() { return 1; }\n"
      u"/** @property string $name */\nclass C {}\n"
      u"foreach ($xs as /** @var K */ $k => /** @var V */ $v) {}\n"
      u"$a /** @var A */ = make();\n"
      u"$plain = 1;\n");
  ASSERT_NE(d->unit->Ast(), nullptr);
  // An error would mean the snippet was read differently from what the counts and indexes below
  // assume.
  ASSERT_TRUE(d->sink.Reports.empty());
  // Every block the factory made is a PHPDoc block, kept in source order.
  auto blocks = d->factory->PhpDocBlocks();
  // One each for f, C, $k, $v and the target $a.
  ASSERT_EQ(blocks.size(), 5u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_NE(dynamic_cast<DocComments::DocBlock*>(blocks[i].get()), nullptr);
    if (i) {
      EXPECT_LT(blocks[i - 1]->Span().Start, blocks[i]->Span().Start);
    }
  }

  auto functions = All<Ast::FunctionDecl>(d->unit->Ast());
  ASSERT_EQ(functions.size(), 1u);
  auto fdoc = Ast::PHPDocBlockHelper::GetDocComment(*functions[0]);
  EXPECT_EQ(TagType(fdoc, true), u"int");
  EXPECT_EQ(fdoc->ContainingElement(), functions[0]);

  auto types = All<Ast::NamedTypeDecl>(d->unit->Ast());
  ASSERT_EQ(types.size(), 1u);
  auto cdoc = Ast::PHPDocBlockHelper::GetDocComment(*types[0]);
  ASSERT_NE(cdoc, nullptr);
  EXPECT_NE(Ast::DocBlockExtensions::GetElementOfType<DocComments::PropertyTag>(*cdoc), nullptr);

  auto loops = All<Ast::ForeachStmt>(d->unit->Ast());
  ASSERT_EQ(loops.size(), 1u);
  Ast::ForeachVar* key = loops[0]->KeyVariable();
  Ast::ForeachVar* value = loops[0]->ValueVariable();
  ASSERT_TRUE(key && value);
  // A loop variable's block is stored as a property on the ForeachVar node and is fetched from
  // there, not through PHPDocBlockHelper as for the declarations.
  auto kdoc = key->GetPropertyOfType<std::shared_ptr<Ast::IDocBlock>>();
  auto vdoc = value->GetPropertyOfType<std::shared_ptr<Ast::IDocBlock>>();
  EXPECT_EQ(TagType(kdoc, false), u"K");
  EXPECT_EQ(TagType(vdoc, false), u"V");
  // The block hangs on the ForeachVar but names the variable inside it as its containing element.
  EXPECT_EQ(vdoc->ContainingElement(), value->Target());

  auto assignments = All<Ast::AssignEx>(d->unit->Ast());
  // The foreach variables are not assignment nodes, so these are $a and $plain.
  ASSERT_EQ(assignments.size(), 2u);
  auto adoc = Ast::PHPDocBlockHelper::GetDocComment(*assignments[0]->Target());
  EXPECT_EQ(TagType(adoc, false), u"A");
  EXPECT_EQ(adoc->ContainingElement(), assignments[0]->Target());
  // A comment elsewhere is not taken by a later target.
  EXPECT_EQ(Ast::PHPDocBlockHelper::GetDocComment(*assignments[1]->Target()), nullptr);
}

// Looks up blocks by position without any parse: the blocks are planted at made-up spans. The
// texts are 13 characters long but the spans say 10, so a miss at 41 shows that the lookup goes by
// span and not by text.
TEST(CheckingFactoryTest, DocBlockAtPositionAndArguments) {
  Sink sink;
  auto unit = std::make_shared<CodeSourceUnit>(u"<?php", u"p.php", LanguageFeatures::Php84Set);
  Ast::PhpNodesFactory factory(unit, &sink, &DocComments::DocBlockFactory::Instance());
  factory.CreateDocBlock(Span(10, 10), u"/** @var A */");
  factory.CreateDocBlock(Span(30, 10), u"/** @var B */");
  std::shared_ptr<Ast::IDocBlock> found;
  struct Case {
    Span at;
    // The blocks cover 10 to 20 and 30 to 40. Touching an edge is enough: 20 finds the first, and
    // 29 with length 1 ends at 30 and finds the second. A query from 15 to 35 meets both and gets
    // the later one. 25 to 27 lies in the gap and finds none.
    int32_t expectStart;  // -1: none
  } cases[] = {{Span(20, 0), 10}, {Span(25, 2), -1}, {Span(29, 1), 30}, {Span(40, 0), 30},
               {Span(41, 0), -1}, {Span(0, 9), -1},  {Span(15, 20), 30}};
  for (const Case& c : cases) {
    bool ok = factory.TryGetDocBlockAt(c.at, found);
    EXPECT_EQ(ok, c.expectStart >= 0) << c.at.Start;
    if (ok) {
      EXPECT_EQ(found->Span().Start, c.expectStart) << c.at.Start;
    }
  }
  // A negative position is rejected with an exception and not treated as a lookup that found
  // nothing.
  EXPECT_THROW(factory.TryAssociateDocBlockAt(*factory.Arena().New<Ast::PHPDocBlock>(Span(0, 1), u"x"), -1),
               Quillon::Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(Ast::PhpNodesFactory(unit, nullptr), Quillon::Platform::ArgumentNullException);
}

namespace {
// First node in tree order that could name a class, whether it does or not; the caller's question
// is exactly which of these do. Null when the snippet holds no such node.
Ast::Expression* FirstClassNaming(Ast::LangElement* root) {
  for (auto* e : All<Ast::Expression>(root)) {
    if (dynamic_cast<Ast::ClassConstUse*>(e) || dynamic_cast<Ast::PseudoConstUse*>(e)) return e;
  }
  return nullptr;
}
}  // namespace

TEST(CheckingFactoryTest, ClassNamingExpressions) {
  struct Case {
    const char16_t* code;
    // __CLASS__ has a fixed name inside a class. In a trait PHP resolves it to the class that uses
    // the trait, and outside a class there is nothing to name, so those rows expect null.
    const char16_t* type;  // null: not a class name
  } cases[] = {
      {u"<?php A\\B::class;", u"A\\B"},
      {u"<?php A::X;", nullptr},
      {u"<?php namespace N; class C { function f() { return __CLASS__; } }", u"N\\C"},
      {u"<?php trait T { function f() { return __CLASS__; } }", nullptr},
      {u"<?php interface I { const X = __CLASS__; }", nullptr},
      {u"<?php __CLASS__;", nullptr},
      {u"<?php class C { function f() { return __FUNCTION__; } }", nullptr},
  };
  for (const Case& c : cases) {
    auto checked = Check(c.code);
    ASSERT_NE(checked->unit->Ast(), nullptr) << Quillon::Platform::Utf16ToUtf8(c.code);
    Ast::Expression* e = FirstClassNaming(checked->unit->Ast());
    ASSERT_NE(e, nullptr) << Quillon::Platform::Utf16ToUtf8(c.code);
    // A non-null marker that is not dereferenced. When the answer is false the test expects null,
    // which proves that the call cleared the output and did not just leave it alone.
    Ast::TypeRef* type = reinterpret_cast<Ast::TypeRef*>(1);
    bool named = SyntaxFacts::IsClassConstUse(e, type);
    EXPECT_EQ(named, c.type != nullptr) << Quillon::Platform::Utf16ToUtf8(c.code);
    if (!c.type) {
      EXPECT_EQ(type, nullptr);
      continue;
    }
    ASSERT_NE(type, nullptr);
    auto* named_ = dynamic_cast<Ast::INamedTypeRef*>(type);
    ASSERT_NE(named_, nullptr);
    EXPECT_EQ(named_->ClassName().ToString(), c.type) << Quillon::Platform::Utf16ToUtf8(c.code);
    if (dynamic_cast<Ast::PseudoConstUse*>(e)) {
      // __CLASS__ has no type written in the source, so the reference takes the span of the
      // constant and names it as its containing element.
      EXPECT_EQ(type->Span(), e->Span());
      EXPECT_EQ(type->ContainingElement(), e);
    }
  }
}

// A hook finds its property in two places: a property declared in the class body, and a
// constructor parameter promoted to one. $z has no hook, so two hooks are found in all.
TEST(CheckingFactoryTest, PropertyOfAHook) {
  auto checked = Check(
      u"<?php class A {\n"
      u"  public int $x { get => 1; }\n"
      u"  public function __construct(public string $y { get => 'a'; }, $z = 0) {}\n"
      u"}");
  ASSERT_NE(checked->unit->Ast(), nullptr);
  auto hooks = All<Ast::PropertyHookDecl>(checked->unit->Ast());
  ASSERT_EQ(hooks.size(), 2u);
  struct Expect {
    const char16_t* name;
    const char16_t* type;
  } expected[] = {{u"x", u"int"}, {u"y", u"string"}};
  for (size_t i = 0; i < hooks.size(); ++i) {
    VariableNameRef name;
    Ast::TypeRef* type = nullptr;
    ASSERT_TRUE(SyntaxFacts::TryGetPropertyDesc(hooks[i], name, type));
    EXPECT_EQ(name.Name().ToString(), expected[i].name);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->ToString(), expected[i].type);
  }
  VariableNameRef name;
  Ast::TypeRef* type = nullptr;
  // Null is an accepted input and answers false.
  EXPECT_FALSE(SyntaxFacts::TryGetPropertyDesc(nullptr, name, type));
}

TEST(CheckingFactoryTest, MethodsReturningTheirOwnObject) {
  struct Case {
    const char16_t* method;
    bool tagged;
  } cases[] = {
      {u"function f() { return $this; }", true},
      {u"function f(): self { return new static(); }", true},
      {u"function f() { return new self; }", true},
      {u"function f() { return ($this); }", true},
      {u"function f() { $g = function () { return 1; }; return $this; }", true},
      {u"function f(): I { return $this; }", true},
      {u"function f(): J { return $this; }", false},
      {u"function f(): static { return $this; }", false},
      {u"function f(): int { return $this; }", false},
      {u"function f() { if ($a) { return $this; } return null; }", false},
      {u"function f() { if ($a) { return $this; } return; }", false},
      {u"function f() { return $this->x; }", false},
      {u"function f() { return new A; }", false},
      {u"function f() { }", false},
      {u"abstract function f();", false},
  };
  for (const Case& c : cases) {
    // The class is abstract so that the row with a method without a body is legal, and it holds no
    // other method, so the method list has exactly one entry.
    std::u16string code = u"<?php interface I {} interface J {} abstract class A implements I { ";
    code += c.method;
    code += u" }";
    auto checked = Check(code);
    ASSERT_NE(checked->unit->Ast(), nullptr) << Quillon::Platform::Utf16ToUtf8(c.method);
    auto methods = All<Ast::MethodDecl>(checked->unit->Ast());
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(ReturnsStaticTag::IsSet(*methods[0]), c.tagged) << Quillon::Platform::Utf16ToUtf8(c.method);
  }
}

TEST(CheckingFactoryTest, ConstantDeclarations) {
  auto checked = Check(
      u"<?php namespace N;\n"
      u"/** the answer */\nconst A = 42;\n"
      u"define('B', 2);\n"
      u"define('C');\n"
      u"define('X::Y', 1);\n"
      u"$o->define('D', 1);\n");
  ASSERT_NE(checked->unit->Ast(), nullptr);
  const auto& constants = checked->factory->Constants();
  // define('X::Y', 1) is left out because of the :: in its name, and $o->define() because it is a
  // method call and not the function.
  ASSERT_EQ(constants.size(), 2u);  // A, B: define('C') without a value declares nothing
  struct Expect {
    const char16_t* name;
    bool resolved;
    bool hasValue;
  } expected[] = {{u"N\\A", true, true}, {u"B", true, true}};
  for (size_t i = 0; i < constants.size(); ++i) {
    Ast::ConstantDeclarationInfo info{constants[i]};
    QualifiedNameRef name;
    Ast::Expression* value = nullptr;
    std::shared_ptr<Ast::IDocBlock> doc;
    EXPECT_EQ(info.TryResolveConstant(name, value, doc), expected[i].resolved) << i;
    EXPECT_EQ(name.QualifiedName.ToString(), expected[i].name) << i;
    EXPECT_EQ(value != nullptr, expected[i].hasValue) << i;
    // The comment belongs to the const statement that follows it; the define call gets no block.
    EXPECT_EQ(doc != nullptr, i == 0) << i;
  }
  Ast::ConstantDeclarationInfo other{checked->unit->Ast()};
  // Filled in beforehand so that the last check can show that a failed resolve empties the name.
  QualifiedNameRef name(Span(0, 1), QualifiedName(Name(u"x")));
  Ast::Expression* value = nullptr;
  std::shared_ptr<Ast::IDocBlock> doc;
  EXPECT_FALSE(other.TryResolveConstant(name, value, doc));
  EXPECT_FALSE(name.HasValue());
}

// An empty suggestion means the error is reported without a replacement. "${name}" can be
// rewritten as $name, while an index or a call inside the braces gets none. For the static __get
// the proposed text drops static.
TEST(CheckingFactoryTest, Suggestions) {
  struct Case {
    const char16_t* code;
    int32_t id;
    const char16_t* suggestion;
  } cases[] = {
      {u"<?php echo \"${name}\";", 6403, u"$name"},
      {u"<?php echo \"${name['k']}\";", 6403, u""},
      {u"<?php echo \"${f()}\";", 6403, u""},
      {u"<?php class A { static function __get($n) {} }", 171, u"public function"},
  };
  for (const Case& c : cases) {
    // The interpolation rows need a level at which 6403 is raised; with 0x3ff0 there would be no
    // report to look at.
    auto checked = Check(c.code, 0x7ff0);
    const Report* r = checked->sink.First(c.id);
    ASSERT_NE(r, nullptr) << Quillon::Platform::Utf16ToUtf8(c.code);
    EXPECT_EQ(r->Suggestion, c.suggestion) << Quillon::Platform::Utf16ToUtf8(c.code);
  }
}

TEST(CheckingFactoryTest, LiteralTextsAreSharedAndDisposeForgetsTheParse) {
  auto text = [](Ast::Literal* e) { return e->SharedText(); };
  auto checked = Check(u"<?php /** d */ f(7, 07, '', \"\", 'abc', 'abc', 1.50, \"a\\n\", \"a\\n\", 12); define('K', 1);");
  ASSERT_NE(checked->unit->Ast(), nullptr);
  auto literals = All<Ast::Literal>(checked->unit->Ast());
  // Ten arguments of f plus the two of define. The indexes below count in that order.
  ASSERT_EQ(literals.size(), 12u);
  EXPECT_EQ(text(literals[0]), nullptr);  // a single digit says it all
  // Unlike 12 further down, a one-digit literal gives an empty source text, so a reader has to
  // fall back on its value.
  EXPECT_EQ(literals[0]->SourceText(), u"");
  // The leading zero is lost in the value 7, so the text has to be kept.
  EXPECT_EQ(literals[1]->SourceText(), u"07");
  EXPECT_EQ(literals[2]->SourceText(), u"''");
  EXPECT_EQ(literals[3]->SourceText(), u"\"\"");
  EXPECT_EQ(literals[4]->SourceText(), u"'abc'");
  // A quoted text without escapes, or plain digits, is said by the literal
  // from its value: no string kept at all.
  EXPECT_EQ(text(literals[4]), nullptr);
  EXPECT_EQ(literals[5]->SourceText(), u"'abc'");
  EXPECT_EQ(literals[9]->SourceText(), u"12");
  EXPECT_EQ(text(literals[9]), nullptr);
  EXPECT_EQ(literals[6]->SourceText(), u"1.50");
  // Texts the value cannot say share one string.
  ASSERT_NE(text(literals[7]), nullptr);
  // Pointer comparison: the two literals hold the same string and not equal copies.
  EXPECT_EQ(text(literals[7]), text(literals[8]));
  EXPECT_EQ(literals[7]->SourceText(), u"\"a\\n\"");

  Ast::PhpNodesFactory& factory = *checked->factory;
  EXPECT_EQ(factory.GetOrAdd(u"zq-text"), factory.GetOrAdd(u"zq-text"));
  ASSERT_EQ(factory.PhpDocBlocks().size(), 1u);
  factory.Dispose();
  EXPECT_TRUE(factory.PhpDocBlocks().empty());
  // Dispose drops the doc blocks but leaves the recorded constants, here K.
  EXPECT_EQ(factory.Constants().size(), 1u);
  // Usable again after disposal: the table is borrowed anew.
  EXPECT_EQ(*factory.GetOrAdd(u"zq-text"), u"zq-text");

  Sink sink;
  auto unit = std::make_shared<CodeSourceUnit>(u"<?php f('abc', 07);", u"n.php", LanguageFeatures::Php84Set);
  Ast::PhpNodesFactory bare(unit, &sink);
  // Set before the parse. With it off, even 'abc', whose text could be rebuilt from the value,
  // answers with an empty source text.
  bare.SetKeepLiteralText(false);
  unit->Parse(&bare, &sink);
  for (auto* literal : All<Ast::Literal>(unit->Ast())) EXPECT_EQ(literal->SourceText(), u"");
}
