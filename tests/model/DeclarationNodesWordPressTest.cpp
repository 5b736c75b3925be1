// Every WordPress file becomes a file node with every member array built, and
// the counts of its declarations agree with a reading of PHP's own tokens:
// functions outside class bodies, named class-likes, and per class-like its
// methods, properties (promoted ones too), class constants and enum cases.
// Every node writes its stub record without raising.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "model/ast/AstHelpers.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using Nodes::Ast::AstHelpers;
namespace SA = Syntax::Ast;

// Per file "F <path> <functions> <class-likes>", per named class-like
// "C <path> <name> <methods> <properties> <constants> <cases>".
constexpr const char* kCountScript = R"PHP(<?php
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {
  $toks = array_values(array_filter(token_get_all(file_get_contents($f)), function ($t) {
    return !is_array($t) || !in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true);
  }));
  $n = count($toks);
  $id = function ($i) use ($toks) { $t = $toks[$i] ?? null; return is_array($t) ? $t[0] : $t; };
  $text = function ($i) use ($toks) { $t = $toks[$i] ?? ''; return is_array($t) ? $t[1] : $t; };
  $stack = [];      // per open brace: 'class', 'anon' or 'other'
  $pending = null;  // what the next "{" opens
  $functions = 0; $classes = []; $current = [];
  $paren = 0;
  for ($i = 0; $i < $n; $i++) {
    $k = $id($i);
    $top = $stack ? end($stack)[0] : 'file';
    if ($k === '(') { $paren++; continue; }
    if ($k === ')') { $paren--; continue; }
    if ($k === '{' || $k === T_CURLY_OPEN || $k === T_DOLLAR_OPEN_CURLY_BRACES) {
      $stack[] = [$pending ?? 'other', $pending === 'class' ? count($classes) - 1 : -1, $paren];
      $pending = null; $paren = 0; continue;
    }
    if ($k === '}') { $e = array_pop($stack); $paren = $e[2] ?? 0; continue; }
    if (in_array($k, [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true)) {
      if ($k === T_CLASS && ($id($i - 1) === T_DOUBLE_COLON)) continue;
      if ($k === T_CLASS && ($id($i - 1) === T_NEW || $id($i - 1) === T_ATTRIBUTE || $id($i + 1) === '(' || $id($i + 1) === '{' || $id($i + 1) === T_EXTENDS || $id($i + 1) === T_IMPLEMENTS)) { $pending = 'anon'; continue; }
      $classes[] = [$text($i + 1), 0, 0, 0, 0];
      $pending = 'class'; continue;
    }
    $inClass = $top === 'class' && $paren === 0;
    $ci = $stack ? end($stack)[1] : -1;
    if ($k === T_FUNCTION) {
      $j = $i + 1; if ($id($j) === '&' || $id($j) === T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG || $id($j) === T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG) $j++;
      if ($id($j) === '(') continue;  // a closure
      if ($top === 'class' && $paren === 0) {
        $classes[$ci][1]++;
        if (strtolower($text($j)) === '__construct') {
          // promoted parameters: a modifier before the variable within one parameter
          $d = 0; $mod = false;
          for ($p = $j + 1; $p < $n; $p++) {
            $q = $id($p);
            if ($q === '(') { $d++; continue; }
            if ($q === ')') { if (--$d === 0) break; continue; }
            if ($d === 1 && $q === ',') { $mod = false; continue; }
            if ($d === 1 && in_array($q, [T_PUBLIC, T_PROTECTED, T_PRIVATE, T_READONLY], true)) $mod = true;
            if ($d === 1 && $q === T_VARIABLE && $mod) { $classes[$ci][2]++; $mod = false; }
          }
        }
      } elseif ($top !== 'anon' || $paren > 0) {
        $functions++;
      }
      // the body (or the ";" of an abstract method) opens a plain block
      $pending = 'other';
      continue;
    }
    if (!$inClass) {
      if ($k === ';' || $k === T_FN) $pending = null;
      continue;
    }
    if ($k === T_VARIABLE) { $classes[$ci][2]++; continue; }
    if ($k === T_CASE) { $classes[$ci][4]++; continue; }
    if ($k === T_CONST) {
      $d = 0;
      for ($p = $i + 1; $p < $n; $p++) {
        $q = $id($p);
        if ($q === '(' || $q === '[') $d++;
        if ($q === ')' || $q === ']') $d--;
        if ($q === ';' && $d === 0) break;
        if ($q === '=' && $d === 0) $classes[$ci][3]++;
      }
      $i = $p; continue;
    }
    if ($k === ';') $pending = null;
  }
  echo "F $f $functions ", count($classes), "\n";
  foreach ($classes as $c) echo "C $f $c[0] $c[1] $c[2] $c[3] $c[4]\n";
}
)PHP";

// Both sides are reduced to text: for a path, one "F" line followed by its "C" lines, held in a
// map from path to block. Agreement is plain string equality, so spelling, spacing and the order
// of the class-likes matter as much as the numbers: TypeNodes has to yield named types in the
// order the script meets their declarations.
TEST(DeclarationNodesWordPressTest, MemberCountsAgreeWithPhpTokens) {
  const WordPressCorpus& corpus = WordPressTexts();
  const std::string php = FindPhp();
  // An empty path list or an empty php path ends the test as skipped, so a machine without them
  // reports no failure.
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  std::map<std::string, std::string> ours;
  size_t serialised = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    std::shared_ptr<Syntax::SourceUnit> unit;
    std::unique_ptr<SA::PhpNodesFactory> factory;
    const std::u16string path = Platform::Utf8ToUtf16(corpus.paths[i]);
    AstHelpers::CreateUnit(nullptr, corpus.texts[i], path, nullptr, Syntax::LexicalStates::INITIAL, unit, factory);
    int32_t recovery = 0;
    // The cast is to a reference, so a unit of another type throws std::bad_cast here instead of
    // giving a null pointer. The factory must outlive this call and the finalising one, as both
    // get its raw pointer.
    dynamic_cast<Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
    AstHelpers::FinalizeSourceUnitProperties(*unit, nullptr, factory.get(), {});
    ASSERT_NE(unit->Ast(), nullptr) << corpus.paths[i];
    auto* file = Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast());
    size_t named = 0;
    std::ostringstream classes;
    for (const auto& type : file->TypeNodes()) {
      // The script marks such a class 'anon' and adds no entry to $classes, so it must stay out of
      // both the total and the "C" lines here.
      if (type->IsAnonymous()) continue;
      ++named;
      size_t constants = 0, cases = 0;
      // Both operands are size_t variables, so the conditional picks the variable itself and ++
      // changes it. Enum cases share this array with class constants; a null from the cast means
      // an ordinary constant. An enum with two cases and one const ends with cases 2 and constants
      // 1.
      for (const auto& constant : type->ClassConstantsFromDecls())
        (dynamic_cast<const Nodes::Ast::EnumCaseNode*>(constant.get()) ? cases : constants)++;
      // The four numbers follow the script's $c[1] to $c[4]. A class with two methods, three
      // properties and one constant gives "C <path> <name> 2 3 1 0".
      classes << "C " << corpus.paths[i] << " " << Platform::Utf16ToUtf8(type->Declaration()->Name().Name.Value()) << " "
              << type->MethodsFromDecls().size() << " " << type->FieldsFromDecls().size() << " " << constants << " " << cases
              << "\n";
      // The braces make the loops one statement for the macro. If a node throws, the ASSERT form
      // returns from the test at once, before any counts are compared.
      ASSERT_NO_THROW({
        type->Serialize();
        for (const auto& method : type->MethodsFromDecls()) method->Serialize();
        for (const auto& field : type->FieldsFromDecls()) field->Serialize();
        for (const auto& constant : type->ClassConstantsFromDecls()) constant->Serialize();
      }) << corpus.paths[i];
      ++serialised;
    }
    ASSERT_NO_THROW({
      for (const auto& function : file->FunctionNodes()) function->Serialize();
      for (const auto& constant : file->ConstantNodes()) constant->Serialize();
    }) << corpus.paths[i];
    std::ostringstream line;
    // The "C" lines are gathered in a stream of their own because the "F" line, which the script
    // echoes first, needs the total that is known only after the loop.
    line << "F " << corpus.paths[i] << " " << file->FunctionNodes().size() << " " << named << "\n" << classes.str();
    ours[corpus.paths[i]] = line.str();
  }
  std::map<std::string, std::string> theirs;
  std::istringstream lines(RunPhpScript(php, kCountScript, corpus.paths));
  for (std::string line; std::getline(lines, line);) {
    // Shorter lines hold nothing after the tag and its space; skipping them also keeps substr(2)
    // within the string.
    if (line.size() < 3) continue;
    const std::string rest = line.substr(2);
    // The path ends at the first space, so corpus paths must not contain one. "F /a/b.php 3 1"
    // gives "/a/b.php".
    const std::string path = rest.substr(0, rest.find(' '));
    // getline drops the newline, so it is put back to match the blocks built from the nodes.
    theirs[path] += line + "\n";
  }
  // This has to stay ahead of the comparison loop: theirs[path] there inserts an empty entry for
  // an absent path, which would hide a missing file from a later size check.
  ASSERT_EQ(theirs.size(), corpus.paths.size());
  size_t differing = 0;
  for (const auto& [path, text] : ours) {
    if (theirs[path] == text) continue;
    ++differing;
    // A non-fatal failure, so the loop goes on and one run lists all the differing files.
    ADD_FAILURE() << "counts differ in " << path << "\nhere:\n" << text << "php tokens:\n" << theirs[path];
  }
  EXPECT_EQ(differing, 0u);
  // A corpus with hardly any class-likes could agree without proving much, so more than 400 must
  // have been written out.
  EXPECT_GT(serialised, 400u);
}

}  // namespace
}  // namespace Quillon::Testing
