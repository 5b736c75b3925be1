// The names of parsed trees: their texts come from the lexer's table of the
// parsing thread, and must stay with the tree wherever it goes.
#include <gtest/gtest.h>

#include <thread>

#include "parser/Parser.h"
#include "syntax/CodeGenerator.h"

#include "ParserTestSupport.h"

namespace ParserTesting {
namespace {

// Every kind of name, some longer than the lexer's table keeps, a keyword as a
// method name, an alias and a namespace.
constexpr std::string_view kCode = R"(
namespace App\Sub;
use Other\Thing as Alias;
function helper_with_a_rather_long_name($firstArgument, $second) { return $firstArgument . $second; }
class Widget extends Alias {
  public function list($x) { return $this->items[$x] ?? Alias::make($x) ?? \strlen($x); }
}
$a_variable_name_that_is_longer_than_the_sixty_four_code_units_the_table_keeps = helper_with_a_rather_long_name($a, $B);
)";

const VariableName& FirstVariable(const Parsed& p) {
  auto* statement = NodeCast<ExpressionStmt>(p.Root()->Statements()[0]);
  auto* variable = statement ? NodeCast<DirectVarUse>(statement->Expression()) : nullptr;
  if (!variable) throw std::runtime_error("not a variable statement");
  return variable->VarName();
}

TEST(ParserTreeNamesTest, TreesKeepTheirNamesAfterTheParsingThreadEnds) {
  auto here = ParsePhp(kCode);
  ASSERT_TRUE(here->Root());
  const std::string expected = Print(here->Root());
  for (const char* name : {"helper_with_a_rather_long_name", "$firstArgument", "$B", "Widget",
                           "$a_variable_name_that_is_longer_than_the_sixty_four_code_units_the_table_keeps"}) {
    EXPECT_NE(expected.find(name), std::string::npos) << name;
  }
  std::unique_ptr<Parsed> there;
  std::thread([&] { there = ParsePhp(kCode); }).join();
  ASSERT_TRUE(there->Root());
  // The thread and its table are gone; the tree reads and prints the same.
  EXPECT_EQ(Print(there->Root()), expected);
  EXPECT_EQ(there->Errors.Reported.size(), here->Errors.Reported.size());
}

// The trees of one thread share one text for a name, and keep it when the
// other trees are gone; the case of a variable still tells names apart.
TEST(ParserTreeNamesTest, FilesOfOneThreadShareTheTextsOfTheirNames) {
  auto first = ParsePhp("$sharedAcrossFiles; $x = 1;");
  auto second = ParsePhp("$sharedAcrossFiles; function f() {}");
  auto other = ParsePhp("$SharedAcrossFiles;");
  const VariableName& a = FirstVariable(*first);
  const VariableName& b = FirstVariable(*second);
  EXPECT_EQ(a.Value().data(), b.Value().data());
  EXPECT_FALSE(FirstVariable(*other).Equals(a));
  first.reset();
  EXPECT_EQ(b.Value(), u"sharedAcrossFiles");
}

// The lexer's whole stream through a provider of a type the parser does not
// know, which it reads only through the values the lexer makes.
class ForwardedTokens final : public ITokenProvider<SemanticValueType, Span> {
 public:
  explicit ForwardedTokens(Lexer& lexer) : lexer_(lexer) {}
  Tokens GetNextToken() override { return lexer_.GetNextToken(); }
  const SemanticValueType& TokenValue() const override { return lexer_.TokenValue(); }
  Span TokenPosition() const override { return lexer_.TokenPosition(); }
  std::u16string_view TokenTextSpan() const override { return lexer_.TokenTextSpan(); }
  TokenSourceSlice TokenSource() const override { return lexer_.TokenSource(); }
  std::shared_ptr<IDocBlock> DocComment() const override { return lexer_.DocComment(); }
  void ReportError(std::span<const std::u16string> expected) override { lexer_.ReportError(expected); }

 private:
  Lexer& lexer_;
};

// A parse printed with its spans and errors, and as the source generated
// from it (which holds the names the print leaves out: methods', constants'),
// from the lexer itself (whose pending names and literals the parser takes
// without having values made) or forwarded.
std::string PrintParse(const std::u16string& code, bool forwarded) {
  auto unit = std::make_shared<CodeSourceUnit>(code, u"t.php", LanguageFeatures::Php84Set);
  Ast::BasicNodesFactory factory(unit);
  RecordingSink errors;
  Lexer lexer(unit->Code(), &Quillon::PHP::Text::Encoding::UTF8(), &errors, LanguageFeatures::Php84Set, &factory);
  ForwardedTokens tokens(lexer);
  Parser parser;
  GlobalCode* root = forwarded ? parser.Parse(tokens, &factory, LanguageFeatures::Php84Set, &errors,
                                              &Quillon::PHP::Text::Encoding::UTF8(), &unit->Arena())
                               : parser.Parse(&lexer, &factory, LanguageFeatures::Php84Set, &errors,
                                              &Quillon::PHP::Text::Encoding::UTF8(), &unit->Arena());
  std::string out = Print(root, true);
  if (root) out += "\nC " + U8(CodeGenerator::CodeGeneratorExtensions::GenerateSource(root));
  for (const auto& e : errors.Reported)
    out += "\nE " + std::to_string(e.Id) + " " + std::to_string(e.Position.Start) + " " +
           std::to_string(e.Position.Length);
  return out;
}

// Names of every kind (keywords as member names, a keyword before "\" that
// becomes a name part, long ones the thread's table does not keep), literals
// with and without escapes or a b prefix, and input broken in a few places.
TEST(ParserTreeNamesTest, TokenValuesTakenFromTheLexerMakeTheSameTrees) {
  const char* const cases[] = {
      R"(<?php namespace App\Sub; use Other\Thing as Alias, function Other\fn_name; const LIMIT = 10;
abstract class Widget extends Alias implements \Countable {
  public const list = 'x';
  public static function list(int $x, string ...$rest): ?static { return $this->items[$x] ?? Alias::make($x) ?? \strlen($x) ?? namespace\local($x); }
}
enum Suit: string { case Hearts = 'H'; }
$a = ['', "", 'plain', "double plain", 'it\'s', "tab\there", b'bytes', B"BYTES", "$interp and {$a->b}", 'x' . "y"];
$o->list; $o?->print(); Widget::list(1); Widget::class; new class {}; list\deeper(); $s = "x$arr[0]y$arr[name]z";
echo <<<EOT
  heredoc $a
  EOT;
function &refFn(array &$a = []) { static $cache; global $g; yield from $a; }
$a_variable_name_that_is_longer_than_the_sixty_four_code_units_the_table_keeps_for_its_names = 1;
)",
      "<?php function (( { $a = 'open; class { public function list( } $b->\n",
      "<?php echo 'a', \"b\" 'c'; Foo::bar(; $x = [1, 'two' => \"three\"",
      "<?php if ($a) { 'unterminated",
      // Tokens next to doc comments, inside attributes, keywords that look
      // at what follows or touch a "\", names that start like a binary
      // string, and code between tags.
      R"(<?php
/** One. */
  #[Attr(Name::Value, [1, 2]), Other]
  /** Two. */  final class Bar extends \Base\if\Thing {
    public(set) string $b; protected(set) int $c; private function yield() { yield $b; yield from bar(); return; }
  }
enum E { case A; } $e = enum\f() + namespace\g(); b'x'; b"y"; $b; bar; B; bee<1; @$x; ~$y; $$z;
?>text<?= $name ?> more <?php echo;)",
  };
  for (const char* c : cases) {
    const std::u16string code = U16(c);
    EXPECT_EQ(PrintParse(code, false), PrintParse(code, true)) << c;
  }
}

// A keyword as a method's name keeps the case it is written in, whatever
// case it had the time before, and the two words of one keyword token ("die"
// and "exit") stay apart.
class MethodNames final : public TreeVisitor {
 public:
  void VisitMethodDecl(MethodDecl& x) override {
    Names.push_back(U8(x.Name().Name.Value()));
    TreeVisitor::VisitMethodDecl(x);
  }
  std::vector<std::string> Names;
};

TEST(ParserTreeNamesTest, KeywordsAsNamesKeepTheCaseTheyAreWrittenIn) {
  const std::vector<std::string> names = {"list", "LIST", "List", "list", "die",      "exit",     "DIE",
                                          "Exit", "exit", "die",  "Array", "array",   "function", "Function",
                                          "ReadOnly", "readonly", "enum", "ENUM", "static", "Static", "static"};
  std::string code = "class K {\n";
  for (const std::string& n : names) code += "  function " + n + "() { return $this->" + n + "; }\n";
  code += "}\n";
  for (int round = 0; round < 2; ++round) {
    auto parsed = ParsePhp(code);
    ASSERT_TRUE(parsed->Root());
    MethodNames visitor;
    visitor.VisitElement(parsed->Root());
    EXPECT_EQ(visitor.Names, names);
  }
}

// More names than the thread's string table holds: the table starts over in
// the middle of the parse, while the class name (its declaration is reduced
// at the end) and the names of the method being read are still on the stack.
// Their strings live in the store before, which must stay good until they
// are read.
TEST(ParserTreeNamesTest, NamesStayRightWhenTheThreadsTableStartsOverDuringAParse) {
  std::string code = "<?php\nclass HolderOfManyMethods {\n";
  const size_t count = Quillon::PHP::Utilities::ThreadStringTable::MaxCount / 2 + 2000;
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    code += "function f" + n + "($p" + n + ") { return $p" + n + " . 's" + n + "'; }\n";
  }
  code += "}\n";
  const std::u16string text = U16(code);
  const std::string direct = PrintParse(text, false);
  // Two new names a method: the table started over at least once.
  EXPECT_LT(Quillon::PHP::Utilities::ThreadStringTable::OfThisThread().Count(), 2 * count);
  EXPECT_NE(direct.find("HolderOfManyMethods"), std::string::npos);
  EXPECT_NE(direct.find("$p" + std::to_string(count - 1)), std::string::npos);
  EXPECT_NE(direct.find("s" + std::to_string(count / 2)), std::string::npos);
  EXPECT_EQ(direct, PrintParse(text, true));
}

// A keyword's name is looked up only when an action reads it. Here a method
// called by a keyword stays on the stack while its body brings the thread's
// table to start over, and keywords read as member names come before, during
// and after that; each must be read as the text it was written with.
TEST(ParserTreeNamesTest, KeywordNamesReadLateStayRightWhenTheThreadsTableStartsOver) {
  std::string code = "<?php\nclass KeywordMethods {\n  public function LIST($o) {\n";
  const size_t count = Quillon::PHP::Utilities::ThreadStringTable::MaxCount / 2 + 2000;
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    code += "    $a" + n + " = f" + n + "($o->Default, K::new, $o->print());\n";
  }
  code += "  }\n  function foreach() { return $this->class; }\n}\n";
  const std::u16string text = U16(code);
  const std::string direct = PrintParse(text, false);
  EXPECT_LT(Quillon::PHP::Utilities::ThreadStringTable::OfThisThread().Count(), 2 * count);
  for (const char* name : {"LIST", "Default", "new", "print", "foreach", "class"})
    EXPECT_NE(direct.find(name), std::string::npos) << name;
  EXPECT_EQ(direct, PrintParse(text, true));

  auto parsed = ParsePhp(code.substr(6));
  ASSERT_TRUE(parsed->Root());
  MethodNames visitor;
  visitor.VisitElement(parsed->Root());
  EXPECT_EQ(visitor.Names, (std::vector<std::string>{"LIST", "foreach"}));
}

}  // namespace
}  // namespace ParserTesting
