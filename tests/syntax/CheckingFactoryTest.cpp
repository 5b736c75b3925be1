// The checking node factory and its declaration checks over parsed snippets,
// and the parsed file unit with its comment data.
#include <gtest/gtest.h>

#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/CheckingNodesFactory.h"
#include "syntax/Declarations.h"
#include "syntax/ParsedFileUnit.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"

namespace {

using namespace Quillon::PHP;
using namespace Quillon::PHP::Syntax;
using Quillon::PHP::Text::Span;

struct Report {
  Span At;
  int32_t Id;
  std::vector<std::u16string> Args;
};

class Sink final : public Errors::IErrorSink<Span> {
 public:
  void Error(const Span& at, const Errors::ErrorInfo& info, std::span<const std::u16string> args) override {
    Reports.push_back({at, info.Id, std::vector<std::u16string>(args.begin(), args.end())});
  }
  int Count(int32_t id) const {
    int n = 0;
    for (const auto& r : Reports) n += r.Id == id;
    return n;
  }
  const Report* First(int32_t id) const {
    for (const auto& r : Reports)
      if (r.Id == id) return &r;
    return nullptr;
  }
  std::vector<Report> Reports;
};

struct Checked {
  Sink sink;
  std::shared_ptr<CodeSourceUnit> unit;
  std::unique_ptr<Ast::PhpNodesFactory> factory;
};

std::unique_ptr<Checked> Check(std::u16string code, int32_t level = 0x1fff0) {
  auto c = std::make_unique<Checked>();
  c->unit = std::make_shared<CodeSourceUnit>(std::move(code), u"t.php", LanguageFeatures::Php84Set);
  c->factory = std::make_unique<Ast::PhpNodesFactory>(c->unit, &c->sink);
  c->factory->SetLanguageLevel(level);
  c->unit->Parse(c->factory.get(), &c->sink);
  return c;
}

TEST(CheckingFactoryTest, DeclarationErrors) {
  struct Case {
    const char16_t* code;
    int32_t id;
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
    ASSERT_NE(checked->unit->Ast(), nullptr) << Quillon::Platform::Utf16ToUtf8(c.code);
    EXPECT_EQ(checked->sink.Count(c.id), c.count) << Quillon::Platform::Utf16ToUtf8(c.code);
  }
}

TEST(CheckingFactoryTest, ArgumentsAndLevels) {
  auto get = Check(u"<?php class A { function __get($a, $b) {} }");
  const Report* r = get->sink.First(2408);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Args, (std::vector<std::u16string>{u"A", u"__get", u"1"}));

  auto alias = Check(u"<?php use A\\Foo; class Foo {}");
  r = alias->sink.First(2000);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Args, std::vector<std::u16string>{u"Foo"});
  EXPECT_EQ(r->At, Span(23, 3));  // the class name

  auto constant = Check(u"<?php const TRUE = 1; const B = 2; define('C', 3);");
  EXPECT_EQ(constant->sink.Count(2002), 1);
  EXPECT_EQ(constant->factory->Constants().size(), 2u);  // B and C, not TRUE

  // Old-style constructors are reported at a 7.x level only, and not when __construct exists.
  EXPECT_EQ(Check(u"<?php class A { function A() {} }", 0x7f0)->sink.Count(6407), 1);
  EXPECT_EQ(Check(u"<?php class A { function A() {} function __construct() {} }", 0x7f0)->sink.Count(6407), 0);
  EXPECT_EQ(Check(u"<?php namespace N; class A { function A() {} }", 0x7f0)->sink.Count(6407), 0);

  auto recorded = Check(u"<?php function f() { $c = function () {}; } class A {} $o = new class {};");
  EXPECT_EQ(recorded->factory->Functions().size(), 1u);
  EXPECT_EQ(recorded->factory->Types().size(), 2u);
  EXPECT_EQ(recorded->factory->Closures().size(), 1u);
  EXPECT_THROW(Ast::PhpNodesFactory(recorded->unit, nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(CheckingFactoryTest, InterpolationDeprecationAndParentheses) {
  EXPECT_EQ(Check(u"<?php echo \"${name}\";", 0x7ff0)->sink.Count(6403), 1);
  EXPECT_EQ(Check(u"<?php echo \"${name}\";", 0x3ff0)->sink.Count(6403), 0);

  Sink sink;
  auto unit = std::make_shared<CodeSourceUnit>(u"<?php ($a); (new A);", u"t.php", LanguageFeatures::Php84Set);
  Ast::PhpNodesFactory factory(unit, &sink);
  factory.SetKeepParentheses(false);
  unit->Parse(&factory, &sink);
  ASSERT_NE(unit->Ast(), nullptr);
  auto expr = [&](size_t i) { return static_cast<Ast::ExpressionStmt*>(unit->Ast()->Statements()[i])->Expression(); };
  EXPECT_NE(dynamic_cast<Ast::DirectVarUse*>(expr(0)), nullptr);
  EXPECT_NE(dynamic_cast<Ast::EncapsedExpression*>(expr(1)), nullptr);  // (new A) keeps its parentheses
}

TEST(CheckingFactoryTest, ArgumentReadersGetAVariadicParameter) {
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
  EXPECT_EQ(params(u"<?php function f($a) { return func_get_args(); }"), (P{{u"a", false}, {u"", true}}));
  EXPECT_EQ(params(u"<?php function f(...$rest) { return func_num_args(); }"), (P{{u"rest", true}}));
  EXPECT_EQ(params(u"<?php function f() { return 1; }"), P{});
  // The closure, built first, claims the call.
  EXPECT_EQ(params(u"<?php function f() { $g = function () { return func_get_args(); }; }"), P{});
}

struct Unit {
  Sink sink;
  std::shared_ptr<AstSourceUnit> unit;
  std::unique_ptr<Ast::PhpNodesFactory> factory;
  int32_t recovery = -1;
};

std::unique_ptr<Unit> ParseUnit(std::u16string text, Lexer::LexicalStates state = Lexer::LexicalStates::INITIAL) {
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
  EXPECT_FALSE(u->unit->TryGetSnapshot(snapshot));
  Ast::GlobalCode* tree = u->unit->Ast();
  try {
    int32_t count;
    u->unit->Parse(u->factory.get(), &u->sink, count);
    ADD_FAILURE() << "a second parse must fail";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Parse() expected to be called once only!");
  }
  EXPECT_EQ(u->unit->Ast(), tree);
  std::u16string path = u"p";
  EXPECT_THROW(AstSourceUnit(nullptr, &path, LanguageFeatures::Php84Set), Quillon::Platform::ArgumentNullException);
}

TEST(ParsedFileUnitTest, LetterCasingOfMagicConstants) {
  auto u = ParseUnit(u"<?php __line__; __LINE__; A::CLASS; A::class;");
  ASSERT_NE(u->unit->Ast(), nullptr);
  auto expr = [&](size_t i) { return static_cast<Ast::ExpressionStmt*>(u->unit->Ast()->Statements()[i])->Expression(); };
  EXPECT_TRUE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(0)));
  EXPECT_FALSE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(1)));
  ASSERT_NE(dynamic_cast<Ast::PseudoClassConstUse*>(expr(2)), nullptr);
  EXPECT_TRUE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(2)));
  ASSERT_NE(dynamic_cast<Ast::PseudoClassConstUse*>(expr(3)), nullptr);
  EXPECT_FALSE(Ast::AstHelpers::HasInvalidLetterCasing(*expr(3)));
}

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
  EXPECT_TRUE(ParseUnit(u"<?php declare(strict_types=0); declare(strict_types=1);")->unit->StrictTypes());
  EXPECT_TRUE(ParseUnit(u"<?php declare(strict_types=1); declare(strict_types=0);")->unit->StrictTypes());
}

TEST(ParsedFileUnitTest, CodeBlocksAndComments) {
  auto one = ParseUnit(u"<?php echo 1;");
  ASSERT_EQ(one->unit->Comments()->CodeBlocks().size(), 1u);
  EXPECT_EQ(one->unit->Comments()->CodeBlocks()[0].first, Span(0, 6));
  EXPECT_EQ(one->unit->Comments()->CodeBlocks()[0].second.Start, 13);

  auto two = ParseUnit(u"a <?php b(); ?> c <?php d();");
  ASSERT_EQ(two->unit->Comments()->CodeBlocks().size(), 2u);
  EXPECT_EQ(two->unit->Comments()->CodeBlocks()[1].second.Start, 28);

  auto scripting = ParseUnit(u"echo 1; ?> x", Lexer::LexicalStates::ST_IN_SCRIPTING);
  ASSERT_EQ(scripting->unit->Comments()->CodeBlocks().size(), 1u);
  EXPECT_FALSE(scripting->unit->Comments()->CodeBlocks()[0].first.IsValid());

  auto comments = ParseUnit(u"<?php\n# phpcs:ignore\n/* phpcs:ignore */\n// #region Main\n/** doc */\nfunction f() {}");
  const auto& c = *comments->unit->Comments();
  EXPECT_EQ(c.LineComments().size(), 2u);
  EXPECT_EQ(c.BlockComments().size(), 1u);
  ASSERT_EQ(c.Directives().size(), 2u);
  EXPECT_EQ(c.Directives()[0].Kind, Phpcs);
  EXPECT_EQ(c.Directives()[1].Kind, Region);
  EXPECT_EQ(c.Directives()[1].Text, u"Main");
  // The checking factory collects the doc comments; the unit shows its list.
  EXPECT_EQ(c.PhpDocBlocks().size(), 1u);
  EXPECT_EQ(comments->factory->PhpDocBlocks().size(), 1u);
}

class ThrowingFactory final : public Ast::PhpNodesFactory {
 public:
  using PhpNodesFactory::PhpNodesFactory;
  Ast::LangElement* GlobalCode(Span, std::span<Ast::Statement* const>, std::shared_ptr<NamingContext>) override {
    throw std::runtime_error("factory broke");
  }
};

TEST(ParsedFileUnitTest, AThrowingParseIsReportedAndLeavesNoTree) {
  std::vector<std::string> reported;
  ParseFailureReporter::SetHandler([&](const std::u16string& path, const std::string& what) {
    reported.push_back(Quillon::Platform::Utf16ToUtf8(path) + ": " + what);
  });
  Sink sink;
  std::u16string text = u"<?php echo 1;", path = u"/p/broken.php";
  auto unit = std::make_shared<AstSourceUnit>(&text, &path, LanguageFeatures::Php84Set);
  ThrowingFactory factory(unit, &sink);
  int32_t count = -1;
  unit->Parse(&factory, &sink, count);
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
