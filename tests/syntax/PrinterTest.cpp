// The code printer over trees built through the node factory: the compact
// string printer, the whole-file printer, and text that must read back.
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "platform/Exceptions.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace {

using namespace TreeTesting;
using Quillon::PHP::Syntax::CodeGenerator::CodeGenerator;
using Quillon::PHP::Syntax::CodeGenerator::CodeGeneratorExtensions;

// Short builders over the shared node factory, so that a test reads as a tree beside the text it
// must print. The spans are made up and stand for no source text.
struct Printer : ::testing::Test {
  Fixture x;
  std::string Code(LangElement* e, const NamingContext* context = nullptr) {
    return U8(CodeGeneratorExtensions::GenerateCode(e, context));
  }
  // Takes the bare value, so the quotes and escapes in the expected strings are the printer's own
  // work: Str(u"a") comes out as 'a'.
  LangElement* Str(std::u16string value) { return x.f.Literal(Span(0, 3), LiteralValue(std::move(value)), u""); }
  LangElement* Bin(Tokens op, LangElement* l, LangElement* r) { return x.f.BinaryOperation(Span(0, 5), op, l, r); }
  LangElement* Neg(LangElement* e) { return x.f.UnaryOperation(Span(0, 2), Operations::Minus, e); }
  LangElement* Const(std::u16string_view name, bool fq = false) {
    QualifiedName q = QualifiedName::Parse(name, fq);
    return x.f.ConstUse(Span(0, static_cast<int32_t>(name.size())), TranslatedQualifiedName(q, Span(0, 1)));
  }
  TypeRef* Fq(std::u16string_view name) { return x.f.TypeReference(Span(0, 3), QualifiedName::Parse(name, true)); }
  LangElement* Call(std::u16string_view name, std::vector<ActualParam> args) {
    return x.f.Call(Span(0, 8), TranslatedQualifiedName(QualifiedName::Parse(name, false), Span(0, 1)),
                    x.Args(std::move(args), Span(1, 2)), nullptr);
  }
};

// Tokens stand side by side unless joining them would change how PHP reads them. Without its space
// $a- -1 would read as $a-- and 1, 1 . 2 as the number 1.2, $a. 2 as $a followed by .2, and new
// \Foo\Bar, in PHP 8, as one qualified name.
TEST_F(Printer, TokensNeverFuse) {
  struct Case {
    LangElement* tree;
    std::string expected;
  } cases[] = {
      {Bin(Tokens::T_MINUS, x.Var(u"a", 0), Neg(x.Int(1, 5, u"1"))), "$a- -1"},
      {Bin(Tokens::T_PLUS, x.Var(u"a", 0), x.f.UnaryOperation(Span(0, 2), Operations::Plus, x.Var(u"b", 0))), "$a+ +$b"},
      {Bin(Tokens::T_DOT, x.Int(1, 0, u"1"), x.Int(2, 4, u"2")), "1 . 2"},
      {Bin(Tokens::T_DOT, x.Var(u"a", 0), x.Int(2, 4, u"2")), "$a. 2"},
      {Bin(Tokens::T_LOGICAL_AND, x.Var(u"a", 0), Const(u"B")), "$a and B"},
      {x.f.New(Span(0, 9), x.Class(u"élan"), std::nullopt, Span::Invalid()), "new élan()"},
      {x.f.InstanceOf(Span(0, 9), x.Var(u"a", 0), x.Class(u"Foo")), "$a instanceof Foo"},
      {x.f.New(Span(0, 9), Fq(u"Foo\\Bar"), std::nullopt, Span::Invalid()), "new \\Foo\\Bar()"},
      {Call(u"f", {x.Arg(x.f.ClassConstUse(Span(2, 6), Fq(u"A\\B"), Name(u"C"), Span(7, 1)))}), "f( \\A\\B::C)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(c.tree), c.expected);
}

TEST_F(Printer, StatementsAndLiterals) {
  // A dollar sign or a minus cannot continue a keyword, so nothing has to part echo from $a or
  // return from -1.
  EXPECT_EQ(Code(x.f.Echo(Span(0, 8), std::vector<LangElement*>{x.Var(u"a", 5)})), "echo$a;");
  EXPECT_EQ(Code(x.f.Jump(Span(0, 10), JumpStmt::Types::Return, Neg(x.Int(1, 8, u"1")))), "return-1;");
  Ast::ArrayItem items[] = {x.f.ArrayItemValue(Span(1, 1), nullptr, x.Int(1, 1, u"1")),
                            x.f.ArrayItemValue(Span(4, 9), Str(u"a"), x.f.Literal(Span(0, 4), LiteralValue(true), u"true"))};
  EXPECT_EQ(Code(x.f.NewArray(Span(0, 14), items, false)), "[1,'a'=>true]");
  // The literal is printed from its value, not its source text: 0x1F is 1 * 16 + 15, so 31 is
  // expected.
  EXPECT_EQ(Code(x.Int(31, 0, u"0x1F")), "31");
  EXPECT_EQ(Code(Const(u"TRUE")), "TRUE");  // the resolved name's own letter case
  EXPECT_EQ(Code(x.f.ConditionalEx(Span(0, 5), x.Var(u"a", 0), nullptr, x.Var(u"b", 0))), "$a?:$b");
}

// PHP has to read each text as a float again, so a whole number keeps a .0, while an exponent
// already marks a float and needs none (1E+20). 1e14 and 0.00001 still print in plain digits;
// 0.000001 goes over to 1E-06. Infinity has no literal in PHP, but 1.0E+999 is too large for a
// double and reads back as infinity.
TEST_F(Printer, DoublesReadBackAsDoubles) {
  struct Case {
    double value;
    std::string expected;
  } cases[] = {{1.0, "1.0"}, {0.1, "0.1"}, {1.5, "1.5"}, {1e20, "1E+20"}, {1.5e-7, "1.5E-07"}, {123456.789, "123456.789"},
               {-2.0, "-2.0"}, {1e14, "100000000000000.0"}, {0.00001, "0.00001"}, {0.000001, "1E-06"}, {1.0 / 0.0, "1.0E+999"}};
  for (const auto& c : cases) EXPECT_EQ(U8(CodeGenerator::FormatDouble(c.value)), c.expected) << c.value;
}

TEST_F(Printer, InterpolationAndDynamicNames) {
  // The first part ends in a dollar sign right before the variable. Unescaped, it would join the
  // brace that follows into ${, which starts another kind of interpolation, so \$ is expected.
  LangElement* parts[] = {Str(u"a $"), x.Var(u"b", 4), Str(u"c\n")};
  LangElement* quoted = x.f.StringEncapsedExpression(Span(0, 12), x.f.Concat(Span(1, 10), parts), Tokens::T_DOUBLE_QUOTES);
  EXPECT_EQ(Code(quoted), "\"a \\${$b}c\\n\"");  // a name character follows: braces
  // The whole-file printer puts no separator inside the string either.
  EXPECT_EQ(U8(CodeGeneratorExtensions::GenerateSource(x.f.Echo(Span(0, 8), std::vector<LangElement*>{quoted}))),
            "<?php\necho \"a \\${$b}c\\n\";");

  LangElement* concatName[] = {Str(u"a"), Str(u"b")};
  LangElement* name = x.f.Concat(Span(4, 7), concatName);
  EXPECT_EQ(Code(x.f.Variable(Span(0, 12), name, x.Var(u"o", 0))), "$o->{'a'.'b'}");
  // A null object makes a plain variable: a string as its name needs ${...}, a variable as its
  // name gives $$x. With an object the inner variable follows the arrow, as in $o->$p.
  EXPECT_EQ(Code(x.f.Variable(Span(0, 12), Str(u"x"), static_cast<LangElement*>(nullptr))), "${'x'}");
  EXPECT_EQ(Code(x.f.Variable(Span(0, 3), x.Var(u"x", 1), static_cast<LangElement*>(nullptr))), "$$x");
  EXPECT_EQ(Code(x.f.Variable(Span(0, 6), x.Var(u"p", 4), x.Var(u"o", 0))), "$o->$p");
}

TEST_F(Printer, SetVisibilityAndModifiers) {
  LangElement* field = x.f.FieldDecl(Span(30, 2), VariableName(u"x"), nullptr);
  LangElement* fields[] = {field};
  // The modifiers are or-ed into one set of flags, so their printed order is the printer's choice.
  // The closing parenthesis of private(set) ends a token, so readonly needs no space after it. The
  // type belongs to the list and is printed once, ahead of the fields.
  LangElement* list = x.f.DeclList(Span(0, 33), PhpMemberAttributes::Public | PhpMemberAttributes::PrivateSet |
                                                    PhpMemberAttributes::ReadOnly, fields,
                                   x.f.PrimitiveTypeReference(Span(20, 6), PrimitiveTypeRef::PrimitiveType::String));
  EXPECT_EQ(Code(list), "public private(set)readonly string$x;");
}

TEST_F(Printer, NamesShortenedByTheNamingContext) {
  NamingContext context(QualifiedName::Parse(u"App\\Models", false));
  context.EnsureAliases()[Alias(AliasKind::Type, Name(u"Clock"))] = QualifiedName::Parse(u"Lib\\Time\\Clock", false);
  auto use = [&](std::u16string_view cls) {
    return x.f.ClassConstUse(Span(0, 9), Fq(cls), Name(u"X"), Span(8, 1));
  };
  // App\Models\User lies in the current namespace and loses that prefix; Lib\Time\Clock is
  // replaced by its alias. DateTime keeps its backslash, because a bare DateTime inside App\Models
  // would mean App\Models\DateTime.
  EXPECT_EQ(Code(use(u"App\\Models\\User"), &context), "User::X");
  EXPECT_EQ(Code(use(u"Lib\\Time\\Clock"), &context), "Clock::X");
  EXPECT_EQ(Code(use(u"DateTime"), &context), "\\DateTime::X");
  // self is a reserved word and no class name to look up, so neither the namespace nor the aliases
  // may touch it.
  EXPECT_EQ(Code(x.f.ClassConstUse(Span(0, 7), x.f.ReservedTypeReference(Span(0, 4), ReservedTypeRef::ReservedType::Self),
                                   Name(u"X"), Span(6, 1)),
                 &context),
            "self::X");
}

TEST_F(Printer, WholeFilePolicy) {
  LangElement* assign = x.f.Assignment(Span(0, 5), x.Var(u"a", 0), x.Int(1, 4, u"1"), Operations::AssignValue);
  LangElement* html = x.f.InlineHtml(Span(8, 6), u"\n<b>\n");
  // The HTML stands between two PHP statements, so the output has to show both the closing tag
  // before it and the new opening tag after it.
  GlobalCode* file = x.Finish({x.Stmt(assign), static_cast<Statement*>(html), x.Stmt(x.Var(u"b", 20))});
  // The line break after "?>" is swallowed by PHP, so the printer gives it one more.
  EXPECT_EQ(U8(CodeGeneratorExtensions::GenerateSource(file)), "<?php\n$a = 1;?>\n\n<b>\n<?php\n$b;");
}

// The tree leans to the left and is 100000 operators deep, so a printer that recursed once for
// each level could run out of stack.
TEST_F(Printer, DeepExpressionsPrint) {
  LangElement* e = x.Var(u"a", 0);
  for (int i = 0; i < 100000; ++i) e = Bin(Tokens::T_DOT, e, x.Var(u"b", 0));
  std::u16string text = CodeGeneratorExtensions::GenerateCode(e);
  // $a takes 2 characters and each of the 100000 steps adds the 3 of .$b, which makes 300002.
  EXPECT_EQ(text.size(), 2u + 100000u * 3u);
  EXPECT_THROW(CodeGeneratorExtensions::GenerateCode(nullptr), Quillon::Platform::ArgumentNullException);
}

}  // namespace

#include "parser/CodeSourceUnit.h"

namespace {

TEST(TraitUsePrinterTest, UsesWithTheirTags) {
  // The unit has to stay in scope to the end of the test, since type and uses are plain pointers
  // into its tree.
  auto unit = CodeSourceUnit::ParseCode(u"<?php class C { /** @use T<int> */ use T; use U; }", u"t.php");
  auto* type = dynamic_cast<TypeDecl*>(unit->Ast()->Statements()[0]);
  ASSERT_NE(type, nullptr);
  std::vector<TraitsUse*> uses;
  for (size_t i = 0; i < type->Members().size(); ++i)
    if (auto* u = dynamic_cast<TraitsUse*>(type->Members()[i])) uses.push_back(u);
  ASSERT_EQ(uses.size(), 2u);
  // The one-line doc comment comes back in the printer's own block layout. A line break parts the
  // two uses, but none follows the last one.
  EXPECT_EQ(U8(CodeGeneratorExtensions::GenerateCode(uses, nullptr)), "/**\n * @use T<int>\n */\nuse T;\nuse U;");
  EXPECT_EQ(U8(CodeGeneratorExtensions::GenerateCode(std::vector<TraitsUse*>{}, nullptr)), "");
  EXPECT_EQ(U8(CodeGeneratorExtensions::GenerateCode(std::vector<TraitsUse*>{uses[1]}, nullptr)), "use U;");
}

}  // namespace

namespace {

// Joins the compact print of all top-level statements with nothing between them. Code that gives
// no tree or no statements returns a marker text, so a row of the table fails with a readable
// mismatch and not on a null pointer.
std::string PrintedStatement(const char16_t* code) {
  auto unit = CodeSourceUnit::ParseCode(code, u"t.php");
  if (!unit->Ast() || unit->Ast()->Statements().size() == 0) return "<no tree>";
  std::u16string out;
  for (size_t i = 0; i < unit->Ast()->Statements().size(); ++i)
    out += CodeGeneratorExtensions::GenerateCode(unit->Ast()->Statements()[i]);
  return U8(out);
}

// A whole file prints its names as its naming context has them; the trait of
// an adaptation is one of them, as the names after "insteadof" are.
TEST(PrinterParsedTest, TraitAdaptationsKeepTheirNamesAsWritten) {
  // In the second row U and \M\U name the same trait in two ways, and each must stay as it was
  // written, although the import of M\U would allow the short name for both.
  struct Case {
    const char16_t* code;
    const char* expected;
  } cases[] = {
      {u"<?php namespace N; class A { use T { T::f as g; } }", "namespace N;\nclass A {\nuse T {\nT :: f as g;\n}\n}"},
      {u"<?php namespace N; use M\\U; class A { use T, U { U::f insteadof T; T::f as protected; \\M\\U::g as h; } }",
       "namespace N;\nuse M\\U;\nclass A {\nuse T, U {\nU :: f insteadof T;\nT :: f as protected;\\M\\U :: g as h;\n}\n}"},
  };
  for (const auto& c : cases) {
    auto unit = CodeSourceUnit::ParseCode(c.code, u"t.php");
    ASSERT_NE(unit->Ast(), nullptr);
    std::u16string printed = CodeGeneratorExtensions::GenerateSource(unit->Ast());
    EXPECT_EQ(U8(printed), std::string("<?php\n") + c.expected) << U8(c.code);
    // And it reads back as the same file.
    auto again = CodeSourceUnit::ParseCode(printed, u"t.php");
    ASSERT_NE(again->Ast(), nullptr);
    // Only the two printed texts are compared, so this shows that printing is stable after one
    // round, not that the trees are equal.
    EXPECT_EQ(CodeGeneratorExtensions::GenerateSource(again->Ast()), printed);
  }
}

// The output is no copy of the source. Redundant parts go, such as public before a method or an
// alias equal to the last part of the name, while "as b" stays because its letter case differs
// from B. Implied parts are written out: new Foo gets its parentheses and a promoted readonly
// parameter its public. A property keeps its public, since PHP needs some modifier there.
TEST(PrinterParsedTest, CompactForms) {
  struct Case {
    const char16_t* code;
    const char* expected;
  } cases[] = {
      {u"<?php $a[] = 1;", "$a[]=1;"},
      {u"<?php list(, $b) = $c;", "list(,$b)=$c;"},
      {u"<?php f(x: 1, ...$r);", "f(x:1,...$r);"},
      {u"<?php $g = f(...);", "$g=f(...);"},
      {u"<?php $f = static fn($x) => $x;", "$f=static fn($x)=>$x;"},
      {u"<?php $f = function () {};", "$f=function(){};"},
      {u"<?php $f = function () use (&$a, $b) {};", "$f=function()use(&$a,$b){};"},
      {u"<?php for (;;) {}", "for(;;){}"},
      {u"<?php for ($i = 0; $i < 3; $i++) {}", "for($i=0;$i<3;$i++){}"},
      {u"<?php if ($a): x(); elseif ($b): y(); else: z(); endif;", "if($a):x();elseif($b):y();else:z();endif;"},
      {u"<?php while ($a): f(); endwhile;", "while($a):f();endwhile;"},
      {u"<?php do { } while ($a);", "do{}while($a);"},
      {u"<?php switch ($a): case 1: break; endswitch;", "switch($a):case 1:break;endswitch;"},
      {u"<?php enum Suit: string { case Hearts = 'H'; }", "enum Suit:string{case Hearts='H';}"},
      {u"<?php $o = new class(1) extends B {};", "$o=new class(1)extends B{};"},
      {u"<?php $o = new class {};", "$o=new class{};"},
      {u"<?php class A { public $a = 1, $b; private static $c; public function f() {} }",
       "class A{public$a=1,$b;private static$c;function f(){}}"},
      {u"<?php use A\\B as B;", "use A\\B;"},
      {u"<?php use A\\B as C;", "use A\\B as C;"},
      {u"<?php use A\\B as b;", "use A\\B as b;"},
      {u"<?php use A\\{B\\C, D as E};", "use A\\{B\\C,D as E};"},
      {u"<?php use A\\{B, function c};", "use A\\{B,function c};"},
      {u"<?php declare(strict_types=1);", "declare(strict_types=1);"},
      {u"<?php function f(int $x = 1): ?array {}", "function f(int$x=1):?array{}"},
      {u"<?php class A { function __construct(private $x) {} }", "class A{function __construct(private$x){}}"},
      {u"<?php class A { function __construct(readonly int $x) {} }", "class A{function __construct(public readonly int$x){}}"},
      {u"<?php function f((A&B)|C $x) {}", "function f((A&B)|C$x){}"},
      {u"<?php echo 0x1F, TRUE, NULL;", "echo 31,TRUE,NULL;"},
      {u"<?php $x = new Foo;", "$x=new Foo();"},
      {u"<?php #[A] function f() {}", "function f(){}"},
      {u"<?php function f(#[A] $x) {}", "function f(#[A]$x){}"},
      {u"<?php $a?->b?->c();", "$a?->b?->c();"},
      {u"<?php $x = $a - -1 . 2;", "$x=$a- -1 . 2;"},
      {u"<?php $x = 1.0 + 2e3;", "$x=1.0+2000.0;"},
      {u"<?php class A { public private(set) int $x; }", "class A{public private(set)int$x;}"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintedStatement(c.code), c.expected) << U8(c.code);
}

}  // namespace
