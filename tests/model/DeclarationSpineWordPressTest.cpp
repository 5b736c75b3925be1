// Every WordPress file made into a unit, parsed, finished and given its file
// node; the functions that the polyfill tests accept are those a token-level
// reading by PHP itself pairs with an "! function_exists( 'same name' )" guard.
#include <gtest/gtest.h>

#include <set>

#include "analysis/types/NameUtils.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using Nodes::Ast::AstHelpers;
namespace SA = Syntax::Ast;

// Pairs each named function (not a method, not a closure) with the condition
// of the nearest enclosing if/elseif branch, braced or in the colon form, and
// prints those whose condition is exactly !function_exists('same name').
constexpr const char* kPolyfillScript = R"PHP(<?php
// Pairs each named function declaration with the condition of the nearest
// enclosing braced if/elseif branch and prints those guarded by
// !function_exists('same name').
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {
  $toks = array_values(array_filter(token_get_all(file_get_contents($f)), function ($t) {
    return !is_array($t) || !in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true);
  }));
  $n = count($toks);
  $stack = [];          // per open brace: ['kind' => 'if'|'class'|'other', 'cond' => tokens or null]
  $pendingCond = null;  // condition of an if/elseif whose block opens next
  $pendingClass = false;
  $pendingElse = false;
  for ($i = 0; $i < $n; $i++) {
    $t = $toks[$i];
    $id = is_array($t) ? $t[0] : $t;
    if ($id === T_IF || $id === T_ELSEIF) {
      // capture ( ... )
      $j = $i + 1; $depth = 0; $cond = [];
      for (; $j < $n; $j++) {
        $c = $toks[$j];
        if ($c === '(') { if ($depth++ > 0) $cond[] = $c; continue; }
        if ($c === ')') { if (--$depth === 0) break; $cond[] = $c; continue; }
        $cond[] = $c;
      }
      if ($id === T_ELSEIF && $stack && end($stack)['kind'] === 'altif') array_pop($stack);
      $next = $toks[$j + 1] ?? null;
      if ($next === ':') { $stack[] = ['kind' => 'altif', 'cond' => $cond]; $i = $j + 1; continue; }
      $pendingCond = $next === '{' ? $cond : null; $pendingElse = false; $i = $j; continue;
    }
    if ($id === T_ELSE) {
      if ($stack && end($stack)['kind'] === 'altif') array_pop($stack);
      if (($toks[$i + 1] ?? null) === ':') { $stack[] = ['kind' => 'altif', 'cond' => null]; $i++; continue; }
      $pendingElse = true; continue;
    }
    if ($id === T_ENDIF) { if ($stack && end($stack)['kind'] === 'altif') array_pop($stack); continue; }
    if (($id === T_CLASS || $id === T_INTERFACE || $id === T_TRAIT || (defined('T_ENUM') && $id === T_ENUM))) {
      $prev = $toks[$i - 1] ?? null;
      if (!(is_array($prev) && $prev[0] === T_DOUBLE_COLON)) $pendingClass = true;
      continue;
    }
    if ($t === '{' || $id === T_CURLY_OPEN || $id === T_DOLLAR_OPEN_CURLY_BRACES) {
      if ($t === '{' && $pendingCond !== null) $stack[] = ['kind' => 'if', 'cond' => $pendingCond];
      elseif ($t === '{' && $pendingElse) $stack[] = ['kind' => 'if', 'cond' => null];
      elseif ($t === '{' && $pendingClass) $stack[] = ['kind' => 'class', 'cond' => null];
      else $stack[] = ['kind' => 'other', 'cond' => null];
      $pendingCond = null; $pendingClass = false; $pendingElse = false;
      continue;
    }
    if ($t === '}') { array_pop($stack); continue; }
    if ($t === ';') { $pendingCond = null; $pendingElse = false; }
    if ($id === T_FUNCTION) {
      $j = $i + 1;
      if (($toks[$j] ?? null) === '&') $j++;
      $nameTok = $toks[$j] ?? null;
      if (!is_array($nameTok) || $nameTok[0] !== T_STRING) continue;  // a closure
      $name = $nameTok[1];
      $inClass = false; $cond = false;
      for ($k = count($stack) - 1; $k >= 0; $k--) {
        if ($stack[$k]['kind'] === 'class') { $inClass = true; break; }
        if ($stack[$k]['kind'] === 'if' || $stack[$k]['kind'] === 'altif') { $cond = $stack[$k]['cond']; break; }
      }
      if ($inClass) { $pendingCond = null; continue; }
      if (is_array($cond)) {
        $c = array_map(function ($x) { return is_array($x) ? $x[1] : $x; }, $cond);
        $fn = ltrim(strtolower($c[1] ?? ''), '\\');
        $ok = ($c[0] ?? '') === '!' && $fn === 'function_exists' && ($c[2] ?? '') === '('
            && is_array($cond[3] ?? null) && $cond[3][0] === T_CONSTANT_ENCAPSED_STRING
            && $c[count($c) - 1] === ')' && in_array($c[4] ?? '', [')', ','], true);
        if ($ok) {
          // only "!" call: the closing paren of the call must be the last token
          $depth = 0; $end = -1;
          for ($m = 2; $m < count($c); $m++) { if ($c[$m] === '(') $depth++; if ($c[$m] === ')' && --$depth === 0) { $end = $m; break; } }
          $lit = $cond[3][1];
          $value = substr($lit, 1, -1);
          if ($end === count($c) - 1 && $value === $name) echo $f, "\t", $name, "\n";
        }
      }
    }
  }
}
)PHP";

// Both readings are reduced to entries of path, tab and function name and compared as sets, so
// order does not matter and a function declared twice in one file counts once. The PHP side drops
// blanks and comments before matching: "if ( ! function_exists( 'foo' ) )" leaves the condition
// tokens !, function_exists, (, 'foo' and ). It is accepted because the call's closing parenthesis
// is the last token and the literal equals the name exactly; a further "&& ..." would make it
// fail.
TEST(DeclarationSpineWordPressTest, EveryFileGetsItsNodeAndPolyfillGuardsMatchPhp) {
  const WordPressCorpus& corpus = WordPressTexts();
  const std::string php = FindPhp();
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  std::set<std::string> ours;
  // paths and texts are parallel lists, so one index serves both.
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    // Declared outside the block below because the tree is still read after it; the unit must
    // outlive all the checks on its functions and conditions.
    std::shared_ptr<Syntax::SourceUnit> unit;
    std::unique_ptr<SA::PhpNodesFactory> factory;
    const std::u16string path = Platform::Utf8ToUtf16(corpus.paths[i]);
    // The order matters: the unit is created, then parsed with the factory made for it, then
    // finished, and only then are its declarations queried. The cast to a reference throws if the
    // unit is of another type, which this assertion reports together with the path.
    ASSERT_NO_THROW({
      AstHelpers::CreateUnit(nullptr, corpus.texts[i], path, nullptr, Syntax::Lexer::LexicalStates::INITIAL, unit,
                             factory);
      int32_t recovery = 0;
      dynamic_cast<Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
      AstHelpers::FinalizeSourceUnitProperties(*unit, nullptr, factory.get(), {});
    }) << corpus.paths[i];
    // Not throwing does not yet prove that there is a tree, and the following calls need one.
    ASSERT_NE(unit->Ast(), nullptr) << corpus.paths[i];
    Nodes::Ast::GlobalCodeNode* node = Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast());
    ASSERT_EQ(node->Name(), path);
    for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(unit->Ast())) {
      SA::Expression* condition = nullptr;
      // A function without a resolvable guard is no candidate and is left out, just as the script
      // prints nothing for it.
      if (!AstHelpers::TryResolveDeclarationCondition(f, condition)) continue;
      // The guard's string holds a full name, so the function's name is first completed with its
      // enclosing namespace. Comparing the short name alone would accept a guard that asks about a
      // global function of the same short name.
      const Syntax::QualifiedName name = ControlFlow::NameUtils::MakeQualifiedName(
          f->Name(), SA::AstExtensions::LookupContainingElement<SA::NamespaceDecl>(f));
      // The entry has to match the script's output byte for byte: the path as listed in the
      // corpus, a tab, and the name as spelled in the declaration, converted to UTF-8.
      if (AstHelpers::IsFunctionPolyfillCondition(condition, name))
        ours.insert(corpus.paths[i] + "\t" + Platform::Utf16ToUtf8(f->Name().Value()));
    }
  }
  std::set<std::string> theirs;
  // The script takes a file of paths, one per line, and prints each path unchanged before the
  // name, which is what makes its lines comparable with the entries above.
  std::istringstream lines(RunPhpScript(php, kPolyfillScript, corpus.paths));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) theirs.insert(line);
  // If the script printed nothing, for instance because it did not run, two empty sets would agree
  // and the test would pass without comparing anything.
  ASSERT_FALSE(theirs.empty());
  std::vector<std::string> onlyOurs, onlyTheirs;
  // set_difference needs sorted ranges, which std::set provides. It works in one direction only,
  // so it is called twice with the operands swapped.
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
  // ADD_FAILURE does not end the test, so one run lists every disagreement in both directions.
  for (const auto& d : onlyOurs) ADD_FAILURE() << "only accepted here: " << d;
  for (const auto& d : onlyTheirs) ADD_FAILURE() << "only paired by PHP: " << d;
  // Equal sets have equal sizes, so this adds no new condition; on a mismatch it puts the two
  // totals next to the single entries.
  EXPECT_EQ(ours.size(), theirs.size());
}

}  // namespace
}  // namespace Quillon::Testing
