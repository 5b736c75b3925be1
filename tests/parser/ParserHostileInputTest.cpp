// The parser on hostile input: random token soups, random bytes and code
// units, every prefix of real files, and deeply nested constructs. Whatever it
// is given it must come back (no crash, no hang, no stack overflow), either
// with a tree or with a diagnostic, and every node of whatever tree it builds
// must lie inside the text and survive a full walk, the parent pass and the
// destruction of the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ParserTestSupport.h"
#include "support/Corpus.h"
#include "syntax/UpdateParents.h"

namespace ParserTesting {
namespace {

namespace fs = std::filesystem;

// Walks every element and checks that each valid span lies inside the text
// and inside the span of the nearest enclosing element that has one. Doc
// blocks and attribute groups stand before the declaration they belong to, a
// simple "namespace X;" spans its header only while its body follows it, and
// "new class(...) {...}" (with whatever expression holds it) ends at its
// arguments, before the class body, and a parameter ends before its hooks.
// The span of an operator node is found by walking down its operand chain, so
// in a chain thousands of levels deep only the upper levels and every
// thousandth one are checked; asking every level would take quadratic time.
class SpanChecker final : public TreeVisitor {
 public:
  explicit SpanChecker(const std::u16string& text) : text_(text) {}
  void VisitElement(LangElement* element) override {
    if (!element) return;
    ++Nodes;
    Span container = Span::Invalid();
    if (depth_ < 64 || depth_ % 1000 == 0) {
      Span s = element->Span();
      std::string kind = ClassName(element, typeid(*element));
      bool standsApart = kind.find("Doc") != std::string::npos || kind.find("Attribute") != std::string::npos ||
                         kind == "AnonymousTypeRef";
      int32_t length = static_cast<int32_t>(text_.size());
      if (s.IsValid() && (s.Start < 0 || s.Length < 0 || s.End() > length)) {
        Note(kind + "@" + std::to_string(s.Start) + ":" + std::to_string(s.Length) + " outside the text");
      } else if (s.IsValid() && !standsApart) {
        for (size_t i = ancestors_.size(); i-- > 0;) {
          const auto& [outer, outerKind] = ancestors_[i];
          if (!outer.IsValid()) continue;
          if (s.Start < outer.Start || s.End() > outer.End()) {
            Note(kind + " '" + Excerpt(s) + "' outside " + outerKind + " '" + Excerpt(outer) + "'");
          }
          break;
        }
      }
      bool contains = kind != "NamespaceDecl" && kind != "NewEx" && kind.find("FormalParam") == std::string::npos;
      if (s.IsValid() && contains && s.End() <= length && s.Start >= 0) container = s;
      ancestors_.emplace_back(container, kind);
    } else {
      ancestors_.emplace_back(container, std::string());
    }
    ++depth_;
    TreeVisitor::VisitElement(element);
    --depth_;
    ancestors_.pop_back();
  }
  size_t Nodes = 0;
  std::string FirstBad;

 private:
  void Note(std::string what) {
    if (FirstBad.empty()) FirstBad = std::move(what);
  }
  std::string Excerpt(Span s) const {
    std::string t = U8(std::u16string_view(text_).substr(static_cast<size_t>(s.Start), static_cast<size_t>(std::min(s.Length, 50))));
    return t + "'@" + std::to_string(s.Start) + ":" + std::to_string(s.Length) + "'";
  }
  const std::u16string& text_;
  int32_t depth_ = 0;
  std::vector<std::pair<Span, std::string>> ancestors_;
};

struct Outcome {
  bool HasTree = false;
  int Errors = 0;       // diagnostics of error severity
  int SyntaxErrors = 0;
  size_t Nodes = 0;
  std::string BadSpan;  // the first node whose span leaves the text or its container
};

// Parses, walks, sets parents and destroys; what a caller can observe.
Outcome ParseAndWalk(const std::u16string& text, bool inScript = false,
                     LanguageFeatures features = LanguageFeatures::Php84Set) {
  Outcome out;
  RecordingSink sink;
  {
    auto unit = CodeSourceUnit::ParseCode(text, u"robust.php", nullptr, &sink, features,
                                          inScript ? LexicalStates::ST_IN_SCRIPTING : LexicalStates::INITIAL);
    if (GlobalCode* root = unit->Ast()) {
      out.HasTree = true;
      SpanChecker checker(text);
      checker.VisitElement(root);
      out.Nodes = checker.Nodes;
      out.BadSpan = checker.FirstBad;
      Quillon::PHP::Utilities::UpdateParentHelper::UpdateParents(root);
    }
  }  // the unit, and with it the tree, goes here
  for (const auto& e : sink.Reported) {
    if (e.Id == Errors::FatalErrors::SyntaxError.Id) ++out.SyntaxErrors;
    if (e.Id != Errors::Warnings::TooBigIntegerConversion.Id && e.Id != Errors::Warnings::TooBigDouble.Id &&
        e.Id != Errors::Warnings::AssignNewAsRefIsDeprecated.Id && e.Id != Errors::Warnings::MagicMethodMustBePublicNonstatic.Id &&
        e.Id != Errors::Warnings::CallStatMustBePublicStatic.Id) {
      ++out.Errors;
    }
  }
  return out;
}

// The checks every input must pass, whatever it is: a parse that builds no
// tree must say why, and a tree never points outside the text.
void ExpectSound(const Outcome& o, const std::string& what) {
  EXPECT_TRUE(o.HasTree || o.Errors > 0) << "no tree and no diagnostic for " << what;
  EXPECT_EQ(o.BadSpan, "") << "misplaced node for " << what;
}

std::string Shown(const std::u16string& text) {
  std::string s = U8(text);
  return s.size() > 300 ? s.substr(0, 300) + "..." : s;
}

// Pieces of PHP that provoke every corner of the grammar and the lexer when
// thrown together: keywords, operators, casts, string and heredoc openers,
// tags, comments and unterminated constructs.
const std::vector<std::string>& SoupPieces() {
  static const std::vector<std::string> pieces = {
      "<?php ", "?>", "<?=", "<?php\n", "html<b>", "$a", "$this", "$$b", "${'c'}", "foo", "\\N\\f", "N\\f", "namespace\\g",
      "namespace", "use", "function", "fn", "class", "interface", "trait", "enum", "extends", "implements", "new",
      "static", "self", "parent", "abstract", "final", "readonly", "public", "private", "protected", "var", "const",
      "if", "else", "elseif", "endif", "while", "endwhile", "do", "for", "endfor", "foreach", "endforeach", "as",
      "switch", "endswitch", "case", "default", "match", "break", "continue", "return", "yield", "yield from",
      "throw", "try", "catch", "finally", "echo", "print", "list", "array", "isset", "unset", "empty", "eval",
      "include", "require_once", "goto", "declare", "enddeclare", "__halt_compiler", "instanceof", "insteadof",
      "clone", "global", "exit", "and", "or", "xor", "(", ")", "[", "]", "{", "}", ";", ",", ":", "::", "->", "?->",
      "=>", "=", "+=", ".=", "?\?=", "**=", "==", "===", "!=", "<>", "!", "~", "+", "-", "*", "**", "/", "%", ".",
      "...", "&", "&&", "|", "||", "^", "?", "??", "<", "<=", "<=>", "<<", ">>", "@", "++", "--", "#[", "'str'",
      "\"a $b {$c[1]} ${d} $e->f $g[0]\"", "\"", "'", "`ls $a`", "<<<EOT\n", "\nEOT", "\n  EOT;\n", "<<<'N'\n",
      "<<<\"Q\"\n", "1", "0", "0x1F", "0b101", "0o17", "1_000", "1.5e3", "99999999999999999999999", ".5", "/* c */",
      "// c\n", "# c\n", "/** @var int $x */", "/*", "$", "\\", "int", "?string", "int|null", "A&B", "(A&B)|null",
      "mixed", "never", "void", "__CLASS__", "__LINE__", "__FUNCTION__", "(int)", "(string)", "(array)", "(unset)",
      "(bool)", "{$", "${", "\"unterminated {$a", "'unterminated", "\n", " ", "\t", "\r\n", "\x01", "\xC3\xA9",
      "\xFF", "\xF0\x9F\x98\x80", "get", "set", "private(set)", "T_STRING", "null", "true", "FALSE", "die", "static fn",
  };
  return pieces;
}

TEST(ParserHostileInputTest, RandomTokenSoupsGiveATreeOrADiagnostic) {
  const auto& pieces = SoupPieces();
  std::mt19937 random(20261221);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 80);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int round = 0; round < 4000; ++round) {
    std::string code = round % 2 == 0 ? "<?php " : "";
    for (int n = length(random); n > 0; --n) {
      code += pieces[pick(random)];
      if (coin(random) != 0) code += ' ';
    }
    std::u16string text = U16(code);
    // A quarter of the soups start inside a script, as a snippet does; the
    // language levels take turns, since keywords and types depend on them.
    static const LanguageFeatures levels[] = {LanguageFeatures::Php84Set, LanguageFeatures::Php70Set,
                                              LanguageFeatures::Php74Set, LanguageFeatures::Php81Set};
    Outcome o = ParseAndWalk(text, round % 4 == 1, levels[(round / 4) % 4]);
    ExpectSound(o, "soup " + std::to_string(round) + ": " + Shown(text));
    if (HasFailure()) break;
  }
}

// Structures with random tokens in their holes reach deeper states of the
// grammar than a flat soup does.
TEST(ParserHostileInputTest, RandomFillingsOfRealStructures) {
  const auto& pieces = SoupPieces();
  static const std::vector<std::string> frames = {
      "class A { public function f(@) { @ } }",
      "function f(@): @ { return @; }",
      "$x = [@ => @, @];",
      "if (@) { @ } elseif (@): @ else { @ }",
      "match (@) { @ => @, default => @ };",
      "$s = \"x {$a[@]} @ ${b} $c->d\";",
      "$h = <<<EOT\n  @ {$a}\n  EOT;\n",
      "namespace A; use @; enum E: int { case A = @; @ }",
      "foreach (@ as @ => &$v): @ endforeach;",
      "$f = fn(@) => @; $g = function () use (@) { @ };",
      "#[@(@)] final readonly class B extends @ implements @ { public int $p { get => @; set { @ } } }",
      "try { @ } catch (@ | @ $e) { @ } finally { @ }",
      "switch (@): case @: @; default: @ endswitch;",
      "$a = new class(@) extends @ { use @ { @ insteadof @; } };",
  };
  std::mt19937 random(9);
  std::uniform_int_distribution<size_t> pickPiece(0, pieces.size() - 1);
  std::uniform_int_distribution<size_t> pickFrame(0, frames.size() - 1);
  std::uniform_int_distribution<int> fill(0, 3);
  for (int round = 0; round < 3000; ++round) {
    std::string code = "<?php\n";
    for (int k = 0; k < 3; ++k) {
      for (char c : frames[pickFrame(random)]) {
        if (c != '@') {
          code += c;
          continue;
        }
        for (int n = fill(random); n > 0; --n) code += pieces[pickPiece(random)] + " ";
      }
      code += '\n';
    }
    std::u16string text = U16(code);
    ExpectSound(ParseAndWalk(text), "filling " + std::to_string(round) + ": " + Shown(text));
    if (HasFailure()) break;
  }
}

// Raw code units, lone surrogates and NULs included, and bytes that are not
// UTF-8: the lexer's worst case, seen through the parser.
TEST(ParserHostileInputTest, RandomCodeUnitsAndBytes) {
  std::mt19937 random(77);
  std::uniform_int_distribution<int> length(0, 400);
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  std::uniform_int_distribution<int> ascii(0, 127);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 1500; ++round) {
    std::u16string text = round % 3 == 0 ? u"<?php " : u"";
    int n = length(random);
    for (int i = 0; i < n; ++i) {
      // Mostly ASCII, so that real tokens form, with arbitrary units between.
      int c = round % 2 == 0 ? ascii(random) : (i % 5 == 0 ? unit(random) : ascii(random));
      text += static_cast<char16_t>(c);
    }
    ExpectSound(ParseAndWalk(text), "code units of round " + std::to_string(round));
    std::string bytes = "<?php ";
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(byte(random));
    ExpectSound(ParseAndWalk(U16(bytes)), "bytes of round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Newer syntax that the real files below lack, so that their prefixes are
// covered too.
constexpr const char* ModernCode = R"PHP(<?php
declare(strict_types=1);
namespace App\Models;
use Foo\{Bar, Baz as Qux};
use function strlen;
#[Attribute(Attribute::TARGET_CLASS)]
final readonly class Point implements \Stringable {
    public function __construct(public int $x = 0, protected ?int $y = null, int ...$rest) {}
    public function __toString(): string { return "($this->x, {$this->y}) ${rest}"; }
}
enum Suit: string { case Hearts = 'H'; case Spades = 'S';
    public function color(): string { return match ($this) { self::Hearts => 'Red', default => 'Black' }; } }
interface Shape { const SIDES = 0; public function area(): float; }
trait Counts { private static int $count = 0; public static function inc(): static { static::$count++; return new static; } }
abstract class Base { abstract protected function run(int|string $a, (A&B)|null $b): never; }
class Hooked { public string $name { get => strtoupper($this->name); set(string $v) { $this->name = $v; } } }
function gen(iterable $xs): \Generator { foreach ($xs as $k => &$v) { yield $k => $v; } yield from [1, 2]; }
$text = <<<EOT
    Hello {$user->name}, you have {$count[0]} messages
      indented $x->y and ${z}
    EOT;
$raw = <<<'RAW'
  no $interpolation here
  RAW;
$f = static fn(int $n): int => $n ** 2 <=> -$n % 3;
$g = function (&$a) use ($f, &$text): ?array { return [...$a, 'k' => $f(1), [$b, [, $c]] = [1, [2, 3]]]; };
list('a' => $p, 'b' => list($q)) = $arr;
$obj?->method()?->prop['k']::CONST;
if ($a): echo 1; elseif ($b): echo 2; else: echo 3; endif;
for ($i = 0, $j = 1; $i < 10; $i++, --$j) { continue 1; }
while (true): break; endwhile;
switch ($x) { case 1: case 2; default: }
try { throw new \Exception('x'); } catch (\TypeError | \ValueError $e) { } finally { }
$c = new class(1, ...$args) extends Base implements Shape { use Counts { inc as protected increment; } };
goto end;
end:
echo $a ?? $b ?: $c, `ls -l $dir`, (int)$s . (string)1.5e3 . 0x1F . 0b11 . 1_000;
__halt_compiler();
trailing data that is not PHP
)PHP";

// Every prefix of a small real file, and evenly spread prefixes of larger ones.
TEST(ParserHostileInputTest, PrefixesOfRealFiles) {
  std::vector<std::pair<std::string, std::u16string>> sources;
  sources.emplace_back("modern code", U16(ModernCode));
  const fs::path root = Quillon::Testing::kWordPressRoot;
  for (const char* file : {"wp-includes/class-wp-role.php", "wp-admin/includes/class-wp-site-icon.php",
                           "wp-includes/class-wp-block-parser.php"}) {
    if (fs::exists(root / file)) sources.emplace_back(file, U16(ReadFile(root / file)));
  }
  for (const auto& [name, text] : sources) {
    // The complete text is sound code: it must parse cleanly.
    Outcome whole = ParseAndWalk(text);
    EXPECT_TRUE(whole.HasTree) << name;
    EXPECT_EQ(whole.SyntaxErrors, 0) << name;
    ExpectSound(whole, name);
    // About 2,500 prefixes per text; all of them for small texts.
    size_t step = std::max<size_t>(1, text.size() / 2500);
    for (size_t n = 0; n < text.size(); n += step) {
      std::u16string prefix = text.substr(0, n);
      ExpectSound(ParseAndWalk(prefix), name + " cut at " + std::to_string(n));
      if (HasFailure()) return;
    }
  }
}

// The whole corpus: every element of every tree inside its container.
TEST(ParserHostileInputTest, WordPressTreesNestTheirSpans) {
  std::vector<std::string> files;
  const fs::path root = Quillon::Testing::kWordPressRoot;
  if (!fs::exists(root)) GTEST_SKIP() << "WordPress sources not installed";
  for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    if (entry.is_regular_file() && entry.path().extension() == ".php") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> bad(files.size());
  std::atomic<size_t> next{0};
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 8u); ++t) {
      threads.emplace_back([&] {
        for (size_t i = next++; i < files.size(); i = next++) bad[i] = ParseAndWalk(U16(ReadFile(files[i]))).BadSpan;
      });
    }
  }
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(bad[i], "") << files[i];
}

// Ten thousand levels of one construct. The sound form must parse with no
// error into a tree that can be walked, given parents and destroyed; a form
// broken at its innermost point must give a diagnostic.
TEST(ParserHostileInputTest, DeeplyNestedInputs) {
  struct Case {
    const char* Name;
    const char* Before;  // once
    const char* Open;    // repeated
    const char* Middle;  // once
    const char* Close;   // repeated
    const char* After;   // once
    const char* Broken;  // replaces Middle in the broken form
  };
  static const Case cases[] = {
      {"parentheses", "$x = ", "(", "1", ")", ";", "1;"},
      {"short arrays", "$x = ", "[", "1", "]", ";", "1 1"},
      {"long arrays", "$x = ", "array(", "1", ")", ";", "1 +"},
      {"keyed arrays", "$x = ", "['k' => ", "1", "]", ";", "=>"},
      {"calls", "", "f(", "$a", ")", ";", "$a $a"},
      {"blocks", "", "{", "echo 1;", "}", "", "echo 1"},
      {"ifs", "", "if ($a) {", "echo 1;", "}", "", "else"},
      {"alternative ifs", "", "if ($a):", "echo 1;", "endif;", "", "endif"},
      {"while loops", "", "while ($a) ", ";", "", "", "while"},
      {"closures", "", "$f = function () { ", "return 1;", " };", "", "return 1"},
      {"arrow functions", "$f = ", "fn() => ", "1", "", ";", ""},
      {"anonymous classes", "$x = ", "new class { function f() { return ", "1", "; } }", ";", "1 1"},
      {"matches", "$x = ", "match ($a) { default => ", "1", " }", ";", "default"},
      {"ternaries", "$x = ", "$a ? ", "1", " : 2", ";", "1 :"},
      {"negations", "$x = ", "!", "$a", "", ";", ""},
      {"unary minus", "$x = ", "- ", "1", "", ";", ""},
      {"casts", "$x = ", "(int)", "$a", "", ";", ""},
      {"assignments", "", "$a = ", "1", "", ";", "="},
      {"concatenations", "$x = $a", " . $a", "", "", ";", " ."},
      {"item accesses", "$x = $a", "[0]", "", "", ";", "["},
      {"property chains", "$x = $a", "->b", "", "", ";", "->"},
      {"method chains", "$x = $a", "->b()", "", "", ";", "->"},
      {"static call chains", "$x = $a", "::b()", "", "", ";", "::"},
      {"interpolated indexes", "$x = \"", "{$a[\"", "1", "\"]}", "\";", "1\"]"},
  };
  constexpr int depth = 10000;
  for (const Case& c : cases) {
    auto build = [&](const char* middle) {
      std::string code = std::string("<?php ") + c.Before;
      for (int i = 0; i < depth; ++i) code += c.Open;
      code += middle;
      for (int i = 0; i < depth; ++i) code += c.Close;
      return code + c.After;
    };
    std::u16string sound = U16(build(c.Middle));
    Outcome o = ParseAndWalk(sound);
    EXPECT_TRUE(o.HasTree) << c.Name;
    EXPECT_EQ(o.Errors, 0) << c.Name;
    EXPECT_GE(o.Nodes, static_cast<size_t>(depth)) << c.Name;
    ExpectSound(o, c.Name);

    std::u16string broken = U16(build(c.Broken));
    Outcome b = ParseAndWalk(broken);
    EXPECT_GT(b.SyntaxErrors, 0) << c.Name << " (broken)";
    ExpectSound(b, std::string(c.Name) + " (broken)");
  }
}

// Nesting with nothing to close it: ten thousand openers and the end of the
// file.
TEST(ParserHostileInputTest, UnclosedNestingReportsTheEndOfFile) {
  for (const char* open : {"(", "[", "{", "array(", "f(", "function () {", "\"{$a[", "if ($a):", "new class {"}) {
    std::string code = "<?php ";
    for (int i = 0; i < 10000; ++i) code += open;
    Outcome o = ParseAndWalk(U16(code));
    EXPECT_GT(o.SyntaxErrors, 0) << open;
    ExpectSound(o, open);
  }
}

}  // namespace
}  // namespace ParserTesting
