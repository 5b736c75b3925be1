// A tree whose parents are linked as its nodes are made must end with exactly
// the links of the walk over the finished tree: the same parent for every node
// the arena holds, whether a walk reaches it or not. Each input is parsed twice
// by the same steps (so both arenas list the same objects at the same places),
// once per linking, and the two are compared object by object.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "parser/CheckingNodesFactory.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "syntax/NodesFactory.h"
#include "syntax/TreeVisitor.h"

namespace {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Text::Span;
namespace Errors = Quillon::PHP::Errors;

struct Recorded : Errors::IErrorSink<Span> {
  std::vector<std::string> lines;
  void Error(const Span& span, const Errors::ErrorInfo& info, std::span<const std::u16string>) override {
    lines.push_back(std::to_string(info.Id) + "@" + std::to_string(span.Start) + ":" + std::to_string(span.Length));
  }
};

struct Parsed {
  std::shared_ptr<CodeSourceUnit> unit;
  std::vector<ArenaObject*> objects;
  std::vector<std::string> diagnostics;
  bool threw = false;
};

enum class Factory { Basic, Checking };

Parsed Parse(const std::u16string& code, ParentLinking linking, Factory kind) {
  Parsed p;
  p.unit = std::make_shared<CodeSourceUnit>(code, u"links.php", LanguageFeatures::Php84Set);
  Recorded sink;
  std::unique_ptr<BasicNodesFactory> factory;
  if (kind == Factory::Basic) factory = std::make_unique<BasicNodesFactory>(p.unit);
  else factory = std::make_unique<PhpNodesFactory>(p.unit, &sink);
  factory->SetLinking(linking);
  try {
    p.unit->Parse(factory.get(), &sink);
  } catch (const std::exception&) {
    p.threw = true;
  }
  p.unit->Arena().ForEachObject([&](ArenaObject* o) { p.objects.push_back(o); });
  p.diagnostics = std::move(sink.lines);
  return p;
}

// The place of an element among the arena's objects; -1 for none, -2 for an
// object outside the arena (compared by address then).
struct Places {
  std::unordered_map<const void*, long> index;
  explicit Places(const Parsed& p) {
    for (size_t i = 0; i < p.objects.size(); ++i) index[dynamic_cast<const void*>(p.objects[i])] = static_cast<long>(i);
  }
  long Of(const LangElement* e) const {
    if (!e) return -1;
    auto it = index.find(dynamic_cast<const void*>(e));
    return it == index.end() ? -2 : it->second;
  }
};

// The direct children a node's traversal hands over.
class Children final : public TreeVisitor {
 public:
  std::vector<LangElement*> found;
  void VisitElement(LangElement* element) override {
    if (element) found.push_back(element);
  }
};

// Every element a reader of the tree can get to from the root: what the walk
// reaches, and the parts no walk goes through (doc comments of any element,
// attributes, a backing type, the hooks of a parameter that is no property).
std::unordered_map<const void*, bool> Reachable(GlobalCode* root) {
  std::unordered_map<const void*, bool> seen;
  std::vector<LangElement*> stack{root};
  auto add = [&](LangElement* e) {
    if (e && seen.emplace(dynamic_cast<const void*>(e), true).second) stack.push_back(e);
  };
  seen[dynamic_cast<const void*>(root)] = true;
  while (!stack.empty()) {
    LangElement* node = stack.back();
    stack.pop_back();
    Children children;
    node->VisitMe(children);
    for (LangElement* c : children.found) add(c);
    if (auto doc = PHPDocBlockHelper::GetDocComment(*node)) add(doc->AsLangElement());
    for (AttributeGroup* g : AstExtensions::GetAttributes(*node)) add(g);
    if (auto* type = dynamic_cast<TypeDecl*>(node)) add(AstExtensions::GetEnumBackingType(*type));
    if (auto* param = dynamic_cast<FormalParam*>(node)) {
      for (PropertyHookDecl* h : param->Hooks()) add(h);
    }
  }
  return seen;
}

// Returns the number of elements compared; reports the first difference.
size_t ExpectSameParents(const std::u16string& code, Factory kind, const std::string& what) {
  Parsed walked = Parse(code, ParentLinking::AfterParse, kind);
  Parsed built = Parse(code, ParentLinking::AsBuilt, kind);
  EXPECT_EQ(walked.threw, built.threw) << what;
  EXPECT_EQ(walked.diagnostics, built.diagnostics) << what;
  EXPECT_EQ(walked.unit->Ast() != nullptr, built.unit->Ast() != nullptr) << what;
  // Without a tree no node can be reached, and no walk links anything.
  if (!walked.unit->Ast()) return 0;
  if (walked.objects.size() != built.objects.size()) {
    ADD_FAILURE() << "the parses made different objects: " << what;
    return 0;
  }
  Places inWalked(walked), inBuilt(built);
  // Nodes the parser made and dropped (recovering from an error, say) are out
  // of every reader's reach, and no walk links them.
  auto reachable = Reachable(walked.unit->Ast());
  size_t elements = 0;
  for (size_t i = 0; i < walked.objects.size(); ++i) {
    ArenaObject* a = walked.objects[i];
    ArenaObject* b = built.objects[i];
    if (typeid(*a) != typeid(*b)) {
      ADD_FAILURE() << "object " << i << " differs in class: " << what;
      return elements;
    }
    auto* ea = dynamic_cast<LangElement*>(a);
    if (!ea || !reachable.count(dynamic_cast<const void*>(ea))) continue;
    auto* eb = dynamic_cast<LangElement*>(b);
    ++elements;
    long pa = inWalked.Of(ea->ContainingElement());
    long pb = inBuilt.Of(eb->ContainingElement());
    bool same = pa == pb && (pa != -2 || ea->ContainingElement() == eb->ContainingElement());
    if (!same) {
      auto* parent = eb->ContainingElement() ? eb->ContainingElement() : ea->ContainingElement();
      ADD_FAILURE() << "the parent of a " << typeid(*a).name() << " (object " << i << ") is object " << pb
                    << " instead of " << pa << " (a " << typeid(*parent).name() << "): " << what;
      return elements;
    }
  }
  return elements;
}

std::u16string U16(const std::string& s) { return Quillon::Platform::Utf8ToUtf16(s); }

// Constructs whose children hang where a walk goes in one case and not in the
// other, nodes the parser changes after making them, and doc comments in
// every place they attach.
const char* const Corners[] = {
    "<?php namespace A; function f() {} namespace B; class C {} namespace C;",
    "<?php namespace A { /** d */ function f() {} } namespace { $x = 1; }",
    "<?php enum E: int|string { case A = 1; } enum F: ?int {} enum G: (A&B)|null {} enum H: int {}",
    "<?php function f(int $x { get => $x + 1; set { $this->x = $value; } }, public $y { get => 2; }) {}",
    "<?php class A { public function __construct(private int $p { get => $p * 2; }) {} }",
    "<?php #[A(1, x: 2)] #[B] function f(#[C] $p) {} #[D] class K { #[E] const X = 1; #[F] public $p; "
    "#[G] public function m(#[H] int $q = 3) {} #[I] public int $h { get => 1; } } enum L { #[J] case M; }",
    "<?php $f = #[A] function () use ($a, &$b) { return $a; }; $g = #[B] static fn($x) => $x; "
    "$o = new #[C] class(1) extends P implements Q { #[D] public $z; };",
    "<?php if ($a): echo 1; elseif ($b): echo 2; else: echo 3; endif; if ($a) { } elseif ($b) { } else if ($c) {}",
    "<?php switch ($a) { case 1: /** d */ $x = 1; break; default: f(); } switch ($b): case 2: endswitch;",
    "<?php foreach ($a as /** @var int $k */ $k => /** @var X $v */ $v) {} foreach ($b as [$c, [$d]]) {}",
    "<?php /** @var A $a */ $a = f(); /** @var B */ $b->c = 1; $c[] = 2; list($d, , $e) = $f; [$g, 'k' => $h] = $i;",
    "<?php /** one */ /** two */ class A { /** p */ public $p; /** c */ const C = 1; /** m */ function m() {} "
    "/** trailing */ }",
    "<?php /** loose */ ; /** before nothing */",
    "<?php declare(strict_types=1); declare(ticks=1) { f(); } declare(ticks=2): g(); enddeclare;",
    "<?php use A\\B, C\\{D, E as F}; use function G\\h; use const I\\J;",
    "<?php trait T { } class A { use T, U { T::f insteadof U; U::f as protected g; h as i; } }",
    "<?php try { f(); } catch (A | B $e) { } catch (C) { } finally { g(); }",
    "<?php $a = match ($b) { 1, 2 => 'x', default => throw new E() }; $c = $d ?: $e ?? $f;",
    "<?php $s = \"a $b {$c->d[1]} ${e} {$f::$g} $h[0] $i->j\"; $t = <<<EOT\n  x {$a} $b[1]\n  EOT;\n"
    "$u = <<<'N'\n raw\n N;\n $v = `ls $w`;",
    "<?php static $a = 1, $b; global $c, $$d; unset($e[1], $f->g); echo $h, $i; print $j; isset($k, $l[2]);",
    "<?php A::$b; A::$$c; A::{'d'}(); A::e(...); $f->{'g'}; $h?->i?->j(); new $k; new ($l)(1); clone $m;",
    "<?php $a = (int) $b . -$c ** 2 <=> !$d instanceof E; $f .= $g <<= 1; $h = &$i; $j = &new K; $l++; --$m;",
    "<?php function &r(): static|null { yield 1 => 2; yield from g(); return; } abstract class X { "
    "abstract protected function f(?A $a = null, B&C ...$r): never; }",
    "<?php interface I extends J, K { const L = M::N; public function o(); }",
    "<?php goto a; a: while (1) { do { continue 2; } while (0); for ($i = 0, $j = 1; $i < 2; $i++, $j--); }",
    "<?php __halt_compiler(); garbage here",
    "<?php class A { public int $p { get => $this->p; set(int $v) { $this->p = $v; } } "
    "public function __construct(public readonly int $q = 1, protected ?A $r = null) {} }",
    "<?php $x = [1, 'a' => 2, ...$b, &$c, 'd' => &$e]; $y = array(1, 2,); $z = [, $f] = $g;",
    "<?php const A = 1, B = A + 1; define('C', 2); echo __LINE__, __CLASS__, A::class, $o::class;",
    "<?php ?>html<?= $a ?>more<?php echo 1 ?>",
    // Broken code: error recovery drops and remakes nodes.
    "<?php class { function ( { $a = ; } } if ( { } $b = [1, 2; f(1 2); namespace;",
    "<?php function f() { /** d */ return $x + } class C extends { public function }",
    "<?php $a = function() use { }; fn => 1; match { }; enum : int { case; }",
    "<?php #[A(] class B { #[] public $c } #[D",
    "<?php foreach ($a as $k => ) {} for (;;) foreach while ($x",
};

TEST(ParentLinkingTest, CornerConstructsGetTheWalksParents) {
  for (const char* code : Corners) {
    for (Factory kind : {Factory::Basic, Factory::Checking}) {
      ExpectSameParents(U16(code), kind, code);
    }
    if (HasFailure()) break;
  }
}

// The same over a real code base: WordPress files, and cut-off and
// shuffled pieces of them, which reach the parser's recovery paths.
TEST(ParentLinkingTest, WordPressTreesGetTheWalksParents) {
  const auto files = Quillon::Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  std::mt19937 random(1221);
  size_t elements = 0;
  // Every other file keeps the sanitized run short; the two factories take turns.
  for (size_t i = 0; i < files.size(); i += 2) {
    std::u16string text = U16(Quillon::Testing::ReadBytes(files[i]));
    Factory kind = i % 4 == 0 ? Factory::Basic : Factory::Checking;
    elements += ExpectSameParents(text, kind, files[i]);
    if (i % 8 == 0 && text.size() > 16) {
      // A prefix, and the file with a stretch cut out of its middle.
      std::uniform_int_distribution<size_t> at(8, text.size() - 1);
      size_t cut = at(random);
      ExpectSameParents(text.substr(0, cut), kind, files[i] + " cut at " + std::to_string(cut));
      size_t from = std::min(cut, text.size() - 1), length = std::min<size_t>(text.size() - from, 1 + cut % 97);
      std::u16string holed = text.substr(0, from) + text.substr(from + length);
      ExpectSameParents(holed, kind, files[i] + " without " + std::to_string(length) + " at " + std::to_string(from));
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(elements, 100000u);
}

}  // namespace
