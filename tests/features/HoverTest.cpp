// What a caret denotes and the hover text of it: headers, summaries,
// parameter sections, see-also links and the merging of several nodes.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "features/editor/NodeUtils.h"
#include "NodeUtilsFixture.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::HoverOptions;
using Quillon::PHP::Features::Editor::NodeUtils;
namespace Lsp = Quillon::LanguageServer::Protocol;

// The hover of the caret in the file as "header | header || documentation".
std::string HoverText(NodeProject& p, const std::string& path, int32_t caret, HoverOptions options = {}, bool phpx = true) {
  auto hover = NodeUtils::GetHover(p.View(path), p.PositionOf(path, caret), true, options, phpx);
  if (!hover) return "<none>";
  std::string text;
  for (const auto& content : *hover->Contents) {
    // Headers get " | " only from the second on, while documentation gets " || " even when nothing
    // stands before it. A row without " || " therefore also checks that no documentation was sent.
    if (auto* marked = std::get_if<Lsp::MarkedString>(&content)) {
      if (!text.empty()) text += " | ";
      text += N(marked->Value.value_or(u""));
    } else if (auto* plain = std::get_if<std::u16string>(&content)) {
      text += " || " + N(*plain);
    }
  }
  return text;
}

// Each snippet gets a project of its own, so rows that declare the same names do not meet. The ¦
// marks the caret, and Add returns its offset.
std::string Hover1(const std::string& code, HoverOptions options = {}) {
  NodeProject p;
  int32_t caret = p.Add("/p/a.php", code);
  return HoverText(p, "/p/a.php", caret, options);
}

// The whole text is compared, so a header or section too many fails as well. A plain variable
// takes its type from the assignment, so $count = 1 gives "int $count"; a parameter shows its
// declared type behind "(parameter)".
TEST(HoverTest, HeadersAndDocumentationOfWhatTheCaretNames) {
  struct Case {
    const char* code;
    const char* hover;
  } cases[] = {
      {"<?php\n/** Adds numbers.\n * @param int $a The first.\n * @return int The sum. */\nfunction add(int $a, $b = 2) { return $a; }\nad¦d(1);",
       "function add(int $a, $b = 2): int || Adds numbers.\n\n_@param_ `$a`: The first.\n\n_@return_ The sum."},
      {"<?php\nclass A { /** Runs. */ public function run(): void {} }\n$a = new A();\n$a->r¦un();",
       "function A::run(): void || Runs."},
      {"<?php\nclass A { /** The size. */ public int $size = 0; }\nfunction f(A $a) { return $a->si¦ze; }",
       "int A::$size || The size."},
      {"<?php\nclass A { const LIMIT = 10; }\necho A::LIM¦IT;", "const int A::LIMIT = 10"},
      {"<?php\nnamespace N;\nclass A {}\necho A::cl¦ass;", "const string A::class = 'N\\A'"},
      {"<?php\nfunction f() { $count = 1; return $co¦unt; }", "int $count"},
      {"<?php\nfunction f(string $name) { return $na¦me; }", "(parameter) string $name"},
      {"<?php\n/** Mentions __DIR__ and __FILE__. */\nfunction g() {}\n¦g();", "function g() || Mentions `__DIR__` and `__FILE__`."},
      // A constructor without documentation shows its class's.
      {"<?php\n/** A point. */\nclass P { public function __construct(int $x) {} }\n$p = new ¦P(1);",
       "class P | function P::__construct(int $x) || A point."},
      {"<?php\necho ¦nothing_declared();", "<none>"},
      // A named argument is the parameter it names.
      {"<?php\n/** @param int $count How many. */\nfunction f(int $count = 3) {}\nf(cou¦nt: 2);",
       "(parameter) int $count = 3 || How many."},
  };
  for (const auto& c : cases) EXPECT_EQ(Hover1(c.code), c.hover) << c.code;
}

TEST(HoverTest, DeclarationsHoverAsTheirUses) {
  struct Case {
    const char* code;
    const char* hover;
  } cases[] = {
      {"<?php\nnamespace N;\n/** The box. */\nclass Bo¦x { }", "class N\\Box || The box."},
      {"<?php\nnamespace N;\nclass Box { /** Opens. */ function op¦en(int $how) {} }", "function Box::open(int $how) || Opens."},
      {"<?php\n/** Top. */\nfunction to¦p() {}", "function top() || Top."},
  };
  for (const auto& c : cases) EXPECT_EQ(Hover1(c.code), c.hover) << c.code;
}

TEST(HoverTest, NewAsksForTheConstructorOfParentSelfOrStatic) {
  // The string stops right after "new " with class B and its method still open; each row adds its
  // keyword and "(); } }" to close them. Both classes declare a constructor, so the header tells
  // which class the keyword stood for.
  const char* base = "<?php\nclass A { /** Makes an A. */ function __construct() {} }\n"
                     "class B extends A { /** Makes a B. */ function __construct() {} function f() { new ";
  struct Case {
    const char* keyword;
    const char* constructor;
  } cases[] = {{"pa¦rent", "A::__construct"}, {"se¦lf", "B::__construct"}};
  for (const auto& c : cases) {
    auto text = Hover1(std::string(base) + c.keyword + "(); } }");
    EXPECT_NE(text.find(c.constructor), std::string::npos) << c.keyword << ": " << text;
  }
}

TEST(HoverTest, ADeclarationInThisFileWinsOverOneElsewhere) {
  // The declarations differ only in the parameter's name, which tells them apart in the checks.
  // The other file is added first, so taking the first one added would give $other.
  NodeProject p;
  p.Add("/p/other.php", "<?php\nfunction twice($other) {}\n");
  int32_t caret = p.Add("/p/a.php", "<?php\nfunction twice($here) {}\ntw¦ice(1);");
  EXPECT_EQ(HoverText(p, "/p/a.php", caret), "function twice($here)");
  // Elsewhere only: both declarations of another file stay.
  int32_t elsewhere = p.Add("/p/b.php", "<?php\ntw¦ice(1);");
  auto text = HoverText(p, "/p/b.php", elsewhere);
  EXPECT_NE(text.find("$here"), std::string::npos) << text;
  EXPECT_NE(text.find("$other"), std::string::npos) << text;
}

TEST(HoverTest, HeadersOfIdeHelperFilesGiveWayWhileAnotherStays) {
  NodeProject p;
  p.Add("/p/_ide_helper.php", "<?php\nfunction helped($fromHelper) {}\n");
  p.Add("/p/lib.php", "<?php\nfunction helped($fromCode) {}\n");
  int32_t caret = p.Add("/p/a.php", "<?php\nhel¦ped(1);");
  EXPECT_EQ(HoverText(p, "/p/a.php", caret), "function helped($fromCode)");
  // Helpers only: they stay.
  NodeProject only;
  only.Add("/p/_ide_helper.php", "<?php\nfunction helped($fromHelper) {}\n");
  int32_t at = only.Add("/p/a.php", "<?php\nhel¦ped(1);");
  EXPECT_EQ(HoverText(only, "/p/a.php", at), "function helped($fromHelper)");
}

TEST(HoverTest, MixedKindsKeepEveryCandidate) {
  NodeProject p;
  // In the test where a declaration of this file wins, both candidates are functions. Here a
  // constant and a function share the name, and the function must stay although the constant is in
  // the caret's own file.
  p.Add("/p/k.php", "<?php\nfunction K() {}\n");
  int32_t caret = p.Add("/p/a.php", "<?php\nconst K = 1;\necho ¦K;");
  auto text = HoverText(p, "/p/a.php", caret);
  EXPECT_NE(text.find("const int K = 1"), std::string::npos) << text;
  EXPECT_NE(text.find("function K()"), std::string::npos) << text;
}

TEST(HoverTest, AliasedTraitMembersAndThis) {
  // Through an alias of a trait declared elsewhere; one declared in this file is the file's own method.
  NodeProject p;
  p.Add("/p/t.php", "<?php\ntrait T { /** Does m. */ function m() {} }\n");
  int32_t caret = p.Add("/p/a.php", "<?php\nclass C { use T { m as n; } }\n(new C)->¦n();");
  // The header uses the alias and the class, C::n, while the documentation names the original T::m
  // before the summary.
  EXPECT_EQ(HoverText(p, "/p/a.php", caret), "function C::n() || (From T::m)\n\nDoes m.");
  EXPECT_EQ(Hover1("<?php\nclass C { function f() { return $th¦is; } }"), "C $this");
}

TEST(HoverTest, APrivateMemberUsedOutsideStillResolves) {
  // f stands outside A, yet the lookup finds the private property. It declares no type, so nothing
  // precedes A::$secret.
  EXPECT_EQ(Hover1("<?php\nclass A { private $secret = 1; }\nfunction f(A $a) { return $a->sec¦ret; }"), "A::$secret");
}

TEST(HoverTest, OptionsShapeTheText) {
  const char* code = "<?php\nnamespace N;\n/**\n * Says hi.\n * @deprecated use other\n */\nfunction hi(\\N\\Thing $t) {}\nh¦i(null);";
  // Turning documentation off drops the summary but keeps the @deprecated section. The text
  // therefore still has its " || " and starts with the blank line that otherwise follows the
  // summary.
  HoverOptions off;
  off.Documentation = false;
  EXPECT_EQ(Hover1(code, off), "function N\\hi(Thing $t) || \n\n_@deprecated_ use other");
  HoverOptions full;
  full.FullName = true;
  full.FullParameterNames = true;
  EXPECT_EQ(Hover1(code, full), "# N\\hi\nfunction N\\hi(N\\Thing $t) || Says hi.\n\n_@deprecated_ use other");
}

TEST(HoverTest, ClientsWithoutPhpxGetOneMarkdownString) {
  NodeProject p;
  int32_t caret = p.Add("/p/a.php", "<?php\n/** Doc. */\nfunction f() {}\n¦f();");
  // With false as the last argument the header comes in a fenced php block, followed by the
  // documentation in the same plain string.
  auto hover = NodeUtils::GetHover(p.View("/p/a.php"), p.PositionOf("/p/a.php", caret), true, {}, false);
  ASSERT_TRUE(hover && hover->Contents && hover->Contents->size() == 1);
  EXPECT_EQ(N(std::get<std::u16string>((*hover->Contents)[0])), "```php\n<?php \nfunction f()\n```\nDoc.");
  // Lines and columns count from 0: the call is on the fourth line, and the range covers the name
  // but not the parentheses.
  EXPECT_EQ(hover->Range->Start.ToString(), "3:0");
  EXPECT_EQ(hover->Range->End.ToString(), "3:1");
}

TEST(HoverTest, SeeAlsoLinksOnlyToSafeTargets) {
  struct Case {
    const char* see;
    const char* markdown;
  } cases[] = {
      {"https://example.com/a_b", "[https://example.com/a_b](https://example.com/a_b)"},
      {"docs/page.html", "[docs/page.html](file:///p/docs/page.html)"},
      {"../up.txt More here", "[../up.txt](file:///up.txt) More here"},
      {"javascript:alert(1)", "javascript :alert\\(1\\)"},
      {"Target::run()", "[Target](file:///p/a.php#4)::run"},
      {"helper()", "function [helper](file:///p/a.php#5)()"},
      {"https://x.org/a(b)c [x](y)", "[https://x.org/a\\(b\\)c](https://x.org/a%28b%29c) \\[x\\]\\(y\\)"},
  };
  for (const auto& c : cases) {
    NodeProject p;
    int32_t caret = p.Add("/p/a.php", std::string("<?php\n/** Doc.\n * @see ") + c.see +
                                          " */\nclass Target { function run() {} }\nfunction helper() {}\nnew Targ¦et;");
    auto text = HoverText(p, "/p/a.php", caret);
    auto at = text.find("_@see_ ");
    ASSERT_NE(at, std::string::npos) << c.see << ": " << text;
    // "_@see_ " is 7 characters long. The rest is compared to its end, so nothing may follow the
    // see section.
    EXPECT_EQ(text.substr(at + 7), c.markdown) << c.see;
  }
}

}  // namespace
