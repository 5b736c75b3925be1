// Folding, selection, semantic token and signature help requests through the
// server's own dispatch: guards for closed documents and bad parameters, and
// the answers' wire form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Json.h"
#include "server/PhpLanguageServer.h"
#include "support/ServerFixture.h"

using QuillonTest::ServerFixture;

namespace {

// The id is 7 for every request, so the number of bodies sent before the call is what separates
// the new answer from older ones. If no answer comes, the empty string makes a later search for
// expected text fail.
std::string Request(ServerFixture& f, const std::string& method, const std::string& params) {
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":7,"method":")" + method + R"(","params":)" + params + "}");
  auto sent = f.Sent();
  for (size_t i = before; i < sent.size(); ++i)
    if (sent[i].find("\"id\":7") != std::string::npos) return sent[i];
  return "";
}

void Open(ServerFixture& f, const std::string& uri, const std::string& text) {
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
            R"(","languageId":"php","version":1,"text":)" + text + "}}}");
}

TEST(SignatureRequestsTest, CapabilitiesAnnounceTheFeatures) {
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{}}})");
  // The reply to initialize is taken to be the last body, so nothing may be sent after it; the
  // assertion guards back() against an empty list.
  const auto sent = f.output->Bodies();
  ASSERT_FALSE(sent.empty());
  const std::string& init = sent.back();
  EXPECT_NE(init.find(R"("foldingRangeProvider":true)"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("selectionRangeProvider":true)"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("signatureHelpProvider":{"triggerCharacters":["(",","]})"), std::string::npos) << init;
  // The start of the type legend is pinned here and the end of the modifier list below, since
  // token data refers to both by index.
  EXPECT_NE(init.find(R"("semanticTokensProvider":{"legend":{"tokenTypes":["namespace","type",)"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("documentation","defaultLibrary"]},"range":true,"full":true})"), std::string::npos) << init;
}

TEST(SignatureRequestsTest, SemanticTokensResolveTypesOfTheProject) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/t.php", R"("<?php\nnamespace Foo;\ninterface IBar {}\nenum E {}\nfunction f(\\Foo\\IBar $x, E $e, IBar $a, \\ArrayAccess $b) {}\n")");
  // Tokens come in fives: line delta, start delta, length, type, modifiers. After 4,16 for the
  // first IBar, 0,9 puts E at 25, 0,6 the second IBar at 31 and 0,10 ArrayAccess at 41, past its
  // backslash. Type 4 is the interface and 3 the enum.
  auto full = Request(f, "textDocument/semanticTokens/full", R"({"textDocument":{"uri":"file:///w/t.php"}})");
  // IBar (line 4, character 16) as interface, written in full or through
  // the namespace; E as enum; the built-in ArrayAccess as interface.
  EXPECT_NE(full.find(R"("result":{"data":[4,16,4,4,0,0,9,1,3,0,0,6,4,4,0,0,10,11,4,0]})"), std::string::npos) << full;
  auto range = Request(f, "textDocument/semanticTokens/range",
                       R"({"textDocument":{"uri":"file:///w/t.php"},"range":{"start":{"line":4,"character":24},"end":{"line":4,"character":27}}})");
  EXPECT_NE(range.find(R"("result":{"data":[4,25,1,3,0]})"), std::string::npos) << range;
  // A document that was never opened, and parameters of null, are answered with a null result and
  // not with an error.
  EXPECT_NE(Request(f, "textDocument/semanticTokens/full", R"({"textDocument":{"uri":"file:///w/closed.php"}})").find(R"("result":null)"),
            std::string::npos);
  EXPECT_NE(Request(f, "textDocument/semanticTokens/range", "null").find(R"("result":null)"), std::string::npos);
}

std::string Help(ServerFixture& f, const std::string& uri, int line, int character) {
  return Request(f, "textDocument/signatureHelp",
                 R"({"textDocument":{"uri":")" + uri + R"("},"position":{"line":)" + std::to_string(line) +
                     R"(,"character":)" + std::to_string(character) + "}}");
}

TEST(SignatureRequestsTest, SignatureHelpOfFunctionsAndMethods) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/sig.php", R"("<?php\nnamespace N;\n/**\n * Sums.\n * @param int $a first\n */\nfunction sum(int $a, string $b = 'x'): int { return 1; }\nfunction stop(): never { exit; }\nclass A { public function m(int $x, int $a) {} public static function make(): static { return new static; } }\nclass B { public function m(int $x, int $a) {} }\nfunction g(A|B $o, $p) {\n  sum(1, sum(2, |));\n  sum(b: 'y', a: 1);\n  $o->m(1, );\n  stop();\n  A::make();\n  sum([1, 2], function ($q, $r) {}, );\n}\n")");
  const std::string uri = "file:///w/sig.php";
  // The inner call wins; its second argument holds the caret.
  auto inner = Help(f, uri, 11, 16);
  EXPECT_NE(inner.find(R"("label":"sum(int $a, string $b = 'x'): int")"), std::string::npos) << inner;
  EXPECT_NE(inner.find(R"("activeParameter":1)"), std::string::npos) << inner;
  // The text comes from the @param line of the doc comment, and the parameter's name is put before
  // it in Markdown.
  EXPECT_NE(inner.find(R"("documentation":{"kind":"markdown","value":"__`$a`__: first"})"), std::string::npos) << inner;
  // A call without named arguments leaves this field out; the next one sends it, even though its
  // value is 0.
  EXPECT_EQ(inner.find("activeSignature"), std::string::npos) << inner;
  // The named argument picks the parameter, and the signature that has it.
  auto named = Help(f, uri, 12, 18);
  EXPECT_NE(named.find(R"("activeSignature":0,"activeParameter":0)"), std::string::npos) << named;
  // A call on A|B: the two equal methods listed once.
  auto both = Help(f, uri, 13, 11);
  EXPECT_NE(both.find(R"x("signatures":[{"label":"m(int $x, int $a): void")x"), std::string::npos) << both;
  // The inner search finds the first label and the outer one starts a character later, so a second
  // m( entry would be found.
  EXPECT_EQ(both.find(R"("label":"m()", both.find(R"("label":"m()") + 1), std::string::npos) << both;
  EXPECT_NE(both.find(R"("activeParameter":1)"), std::string::npos) << both;
  auto never = Help(f, uri, 14, 7);
  EXPECT_NE(never.find(R"("label":"stop(): never")"), std::string::npos) << never;
  // The static return type is shown as declared and is not replaced by A.
  EXPECT_NE(Help(f, uri, 15, 10).find(R"("label":"make(): static")"), std::string::npos);
  // Commas of arrays and closures do not count.
  EXPECT_NE(Help(f, uri, 16, 36).find(R"("activeParameter":2)"), std::string::npos);
  // Outside a call, closed documents, bad parameters: null.
  EXPECT_NE(Help(f, uri, 10, 3).find(R"("result":null)"), std::string::npos);
  EXPECT_NE(Help(f, "file:///w/closed.php", 1, 1).find(R"("result":null)"), std::string::npos);
  // A line far beyond the end of the document gives null as well.
  EXPECT_NE(Help(f, uri, 903, 1).find(R"("result":null)"), std::string::npos);
  EXPECT_NE(Request(f, "textDocument/signatureHelp", "null").find(R"("result":null)"), std::string::npos);
}

TEST(SignatureRequestsTest, MethodsOfAGlobalTypedByItsTag) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/g.php", R"("<?php\nclass DB { public function prepare(string $query, ...$args) {} }\n/**\n * @global DB $db\n */\nfunction h() {\n  global $db;\n  $db->prepare('x', 1, );\n}\n")");
  // Inside h() nothing assigns $db; its type comes from the @global tag in the doc comment above
  // the function.
  auto help = Help(f, "file:///w/g.php", 7, 23);
  EXPECT_NE(help.find(R"x("label":"prepare(string $query, ...$args): void")x"), std::string::npos) << help;
  // Two commas precede the caret, so the index is 2 although the label has two parameters; it is
  // not held at the variadic one.
  EXPECT_NE(help.find(R"("activeParameter":2)"), std::string::npos) << help;
  // A local made by "new" before the call, the last such assignment winning.
  Open(f, "file:///w/l.php", R"("<?php\nclass Q { public function get(string $key) {} }\nclass R { public function get(int $id, $d) {} }\n$q = new R();\n$q = new Q();\n$q->get();\n$q = new R();\n")");
  auto local = Help(f, "file:///w/l.php", 5, 8);
  EXPECT_NE(local.find(R"x("signatures":[{"label":"get(string $key): void")x"), std::string::npos) << local;
  EXPECT_EQ(local.find("$id"), std::string::npos) << local;
  // A property of $this, by its type hint or its @var tag.
  Open(f, "file:///w/p.php", R"("<?php\nclass P { public function get(string $key) {} }\nclass S {\n  private P $a;\n  /** @var P */\n  private $b;\n  function m() {\n    $this->a->get();\n    $this->b->get();\n  }\n}\n")");
  EXPECT_NE(Help(f, "file:///w/p.php", 7, 18).find(R"x("label":"get(string $key): void")x"), std::string::npos);
  EXPECT_NE(Help(f, "file:///w/p.php", 8, 18).find(R"x("label":"get(string $key): void")x"), std::string::npos);
}

TEST(SignatureRequestsTest, VariadicFormsStopOnErroneousSignatures) {
  ServerFixture f;
  f.Initialize();
  // Two variadic parameters before another one: erroneous, but the forms end.
  Open(f, "file:///w/v.php", R"("<?php\nfunction v(array $a, array ...$b, callable $c) {}\nfunction w(...$a, ...$b, $c) {}\nv(1, );\nw();\n")");
  auto v = Help(f, "file:///w/v.php", 3, 5);
  // A variadic parameter in front of another one is shown as two forms, first left out and then as
  // a plain single parameter without its dots.
  EXPECT_NE(v.find(R"x("signatures":[{"label":"v(array $a, callable $c): void")x"), std::string::npos) << v;
  EXPECT_NE(v.find(R"x({"label":"v(array $a, array $b, callable $c): void")x"), std::string::npos) << v;
  // Without $b, then without $a (the chain stops before omitting $b again), then all.
  auto w = Help(f, "file:///w/v.php", 4, 2);
  EXPECT_NE(w.find(R"x("signatures":[{"label":"w($b, $c): void")x"), std::string::npos) << w;
  // The leading ]},{ shows that this label follows another signature, which pins the order of the
  // forms and not just their presence.
  EXPECT_NE(w.find(R"x(]},{"label":"w($a, $c): void")x"), std::string::npos) << w;
  EXPECT_NE(w.find(R"x(]},{"label":"w($a, $b, $c): void")x"), std::string::npos) << w;
}

TEST(SignatureRequestsTest, FoldingRanges) {
  ServerFixture f;
  f.Initialize();
  EXPECT_NE(Request(f, "textDocument/foldingRange", R"({"textDocument":{"uri":"file:///w/none.php"}})").find(R"("result":null)"),
            std::string::npos);
  EXPECT_NE(Request(f, "textDocument/foldingRange", "null").find(R"("result":null)"), std::string::npos);
  Open(f, "file:///w/a.php", R"("<?php\nuse A;\nuse B;\nfunction f()\n{\n  a();\n  b();\n}\n")");
  auto folds = Request(f, "textDocument/foldingRange", R"({"textDocument":{"uri":"file:///w/a.php"}})");
  // The group runs from the first use line to the end of the last: "use B;" has 6 characters.
  EXPECT_NE(folds.find(R"({"startLine":1,"startCharacter":0,"endLine":2,"endCharacter":6,"kind":"imports"})"), std::string::npos)
      << folds;
  EXPECT_NE(folds.find(R"({"startLine":3,"startCharacter":12,"endLine":6,"endCharacter":0})"), std::string::npos) << folds;
  // A template folds by its tokens alone.
  Open(f, "file:///w/v.blade.php", R"("<?php\nuse A;\nuse B;\n$a = [\n1,\n2,\n];\n")");
  // Open() sends the same language id for both documents, so the .blade.php ending of the address
  // is what sets them apart. The two use lines that folded as imports above must not do so here.
  auto blade = Request(f, "textDocument/foldingRange", R"({"textDocument":{"uri":"file:///w/v.blade.php"}})");
  EXPECT_EQ(blade.find("imports"), std::string::npos) << blade;
}

TEST(SignatureRequestsTest, SelectionRanges) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/s.php", R"("<b>x</b>\n<?php\nfunction f($a) {\n  return $a;\n}\n")");
  // Left unfinished on purpose: the requests below append their positions and the closing brace.
  const std::string uri = R"({"textDocument":{"uri":"file:///w/s.php"},"positions":)";
  // Outside code only: the empty array rather than nulls.
  auto none = Request(f, "textDocument/selectionRange", uri + R"([{"line":0,"character":1},{"line":0,"character":2},{"line":0,"character":4}]})");
  EXPECT_NE(none.find(R"("result":[])"), std::string::npos) << none;
  // One resolving among three: three entries, two null.
  auto some = Request(f, "textDocument/selectionRange", uri + R"([{"line":0,"character":1},{"line":3,"character":10},{"line":0,"character":4}]})");
  // The nulls keep the places of the positions that did not resolve, so answers can be matched to
  // positions by index.
  EXPECT_NE(some.find(R"("result":[null,{"range")"), std::string::npos) << some;
  EXPECT_NE(some.find(R"(},null])"), std::string::npos) << some;
  EXPECT_NE(Request(f, "textDocument/selectionRange", R"({"textDocument":{"uri":"file:///w/closed.php"},"positions":[{"line":0,"character":0}]})")
                .find(R"("result":[])"),
            std::string::npos);
  // No positions give an empty array too.
  EXPECT_NE(Request(f, "textDocument/selectionRange", uri + "[]}").find(R"("result":[])"), std::string::npos);
}

TEST(SignatureRequestsTest, TemplatesAnswerInTheirOwnText) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/t.blade.php", R"("<div>{{ $a }}</div>\n@php\n$b = strlen('x');\n@endphp\n")");
  // The closing brace is missing, so that a request can add its own members before ending the
  // object.
  const std::string doc = R"({"textDocument":{"uri":"file:///w/t.blade.php"})";
  // The statement of the @php block, in the template's own lines.
  auto selection = Request(f, "textDocument/selectionRange", doc + R"(,"positions":[{"line":2,"character":1}]})");
  EXPECT_NE(selection.find(R"("range":{"start":{"line":2,"character":0},"end":{"line":2,"character":17}})"), std::string::npos)
      << selection;
  auto help = Request(f, "textDocument/signatureHelp", doc + R"(,"position":{"line":2,"character":12}})");
  // Character 12 is directly behind "strlen(", and the function is a built-in, so the opened
  // template need not declare it.
  EXPECT_NE(help.find(R"("activeParameter":0)"), std::string::npos) << help;
  auto tokens = Request(f, "textDocument/semanticTokens/full", doc + "}");
  EXPECT_NE(tokens.find(R"("result":{"data":[)"), std::string::npos) << tokens;
}

}  // namespace
