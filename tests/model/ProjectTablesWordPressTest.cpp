// The project's tables over all of WordPress agree with PHP's tokens: every
// function declared outside a class body and every named class-like that a
// reading of token_get_all finds is found by name, and a name declared in
// several files answers with one merged node over all of them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "analysis/flow/MergedTableNodes.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::Ast::AstHelpers;

// "F <path> <name>" per function outside class bodies (conditional ones too),
// "C <path> <name>" per named class-like, names qualified by the namespace.
constexpr const char* kNamesScript = R"PHP(<?php
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {
  $toks = array_values(array_filter(token_get_all(file_get_contents($f)), function ($t) {
    return !is_array($t) || !in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true);
  }));
  $n = count($toks);
  $id = function ($i) use ($toks) { $t = $toks[$i] ?? null; return is_array($t) ? $t[0] : $t; };
  $text = function ($i) use ($toks) { $t = $toks[$i] ?? ''; return is_array($t) ? $t[1] : $t; };
  $ns = ''; $stack = []; $pending = null; $paren = 0;
  for ($i = 0; $i < $n; $i++) {
    $k = $id($i);
    $inClass = false;
    foreach ($stack as $s) if ($s[0] === 'class' || $s[0] === 'anon') $inClass = true;
    if ($k === '(') { $paren++; continue; }
    if ($k === ')') { $paren--; continue; }
    if ($k === '{' || $k === T_CURLY_OPEN || $k === T_DOLLAR_OPEN_CURLY_BRACES) {
      $stack[] = [$pending ?? 'other', $paren]; $pending = null; $paren = 0; continue;
    }
    if ($k === '}') { $e = array_pop($stack); $paren = $e[1] ?? 0; continue; }
    if ($k === T_NAMESPACE && in_array($id($i + 1), [T_STRING, T_NAME_QUALIFIED, '{'], true)) {
      $ns = $id($i + 1) === '{' ? '' : $text($i + 1); continue;
    }
    if (in_array($k, [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true)) {
      if ($k === T_CLASS && $id($i - 1) === T_DOUBLE_COLON) continue;
      if ($k === T_CLASS && ($id($i - 1) === T_NEW || $id($i + 1) === '(' || $id($i + 1) === '{' || $id($i + 1) === T_EXTENDS || $id($i + 1) === T_IMPLEMENTS)) { $pending = 'anon'; continue; }
      echo "C $f ", ($ns === '' ? '' : $ns . '\\'), $text($i + 1), "\n";
      $pending = 'class'; continue;
    }
    if ($k === T_FUNCTION) {
      $j = $i + 1; if (in_array($id($j), ['&', T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG, T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG], true)) $j++;
      if ($id($j) === '(') continue;  // a closure
      if (!$inClass) echo "F $f ", ($ns === '' ? '' : $ns . '\\'), $text($j), "\n";
      $pending = 'other'; continue;
    }
    if ($k === ';') $pending = null;
  }
}
)PHP";

// Every corpus file goes through CreateUnit, Parse, FinalizeSourceUnitProperties and UpdateNode
// before the first lookup, because a name may be declared in a file that comes later. PHP then
// says what must be found, so the expected names do not depend on the parser being tested.
TEST(ProjectTablesWordPressTest, FunctionsAndClassesAreFoundByName) {
  const WordPressCorpus& corpus = WordPressTexts();
  const std::string php = FindPhp();
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  TestProject project;
  // Keeps the units to the end of the test, while the factory of a round is destroyed with that
  // round; the lookups below therefore run without the factories.
  std::vector<std::shared_ptr<PHP::Syntax::SourceUnit>> units;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    std::shared_ptr<PHP::Syntax::SourceUnit> unit;
    std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> factory;
    AstHelpers::CreateUnit(&project, corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), nullptr,
                           PHP::Syntax::LexicalStates::INITIAL, unit, factory);
    int32_t recovery = 0;
    // Parse has to run before Ast() is read below. The cast to a reference throws std::bad_cast
    // when the unit is of another kind, which ends the test instead of passing over the file.
    dynamic_cast<PHP::Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
    AstHelpers::FinalizeSourceUnitProperties(*unit, &project, factory.get(), {});
    auto* node = PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast());
    ASSERT_NE(node, nullptr) << corpus.paths[i];
    project.UpdateNode(ProjectNs::FileNodePtr(unit, node), u"", ProjectNs::ContainerUpdateFlags::None);
    // Moved last, since FileNodePtr above still needs the pointer.
    units.push_back(std::move(unit));
  }

  // Per kind and name (ignoring case, as PHP looks them up), the files declaring it.
  std::map<std::pair<char, std::string>, std::set<std::string>> declared;
  // The script reads its first argument as a list of paths and prints one line per declaration.
  std::istringstream lines(RunPhpScript(php, kNamesScript, corpus.paths));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, path, name;
    // Extraction splits at blanks, so a corpus path must not contain one. A line with fewer than
    // three fields, such as an empty one, is passed over.
    if (!(fields >> kind >> path >> name)) continue;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed. WP_Query becomes wp_query, so spellings that
    // differ in case share one key.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The kind is part of the key because PHP lets a function and a class share a name. The set
    // counts a file once: a function declared in both branches of an if gives one path, two files
    // give two.
    declared[{kind[0], name}].insert(path);
  }
  // A script that failed or printed too little stops the test here, before the lookups.
  ASSERT_GT(declared.size(), 3000u);

  size_t functions = 0, classes = 0, merged = 0;
  for (const auto& [key, files] : declared) {
    // Looks up the lowercased spelling, so a class written WP_Query is found only if the project
    // ignores case too.
    const auto name = PHP::Syntax::QualifiedName::Parse(Platform::Utf8ToUtf16(key.second), true);
    if (key.first == 'F') {
      auto function = project.GetFunction(name);
      ASSERT_NE(function, nullptr) << "function " << key.second;
      ++functions;
      if (files.size() > 1) {
        // The merged type is required only from two files on. A single path tells nothing about
        // the node, since the set has dropped repeats within one file.
        EXPECT_NE(dynamic_cast<const Quillon::PHP::ControlFlow::Analysis::Tables::MergedFunction*>(function.get()), nullptr) << key.second;
        ++merged;
      }
    } else {
      auto type = project.GetClass(name);
      ASSERT_NE(type, nullptr) << "class " << key.second;
      ++classes;
      if (files.size() > 1) {
        EXPECT_NE(dynamic_cast<const Quillon::PHP::ControlFlow::Analysis::Tables::MergedClass*>(type.get()), nullptr) << key.second;
        ++merged;
      }
    }
  }
  // Reaching this point means each name was found, so the two counters add up to declared.size().
  // The separate floors catch a script that reports one kind only: 3001 functions and no class
  // would pass the check above but fail here.
  EXPECT_GT(functions, 2500u);
  EXPECT_GT(classes, 400u);
  EXPECT_GT(merged, 0u);  // polyfills and compat shims declare some names twice
  // An unknown name has to give null, otherwise the null checks in the loop would prove nothing.
  EXPECT_EQ(project.GetFunction(PHP::Syntax::QualifiedName::Parse(u"no_such_wordpress_function", true)), nullptr);
  EXPECT_EQ(project.GetClass(PHP::Syntax::QualifiedName::Parse(u"No_Such_WordPress_Class", true)), nullptr);
  ::testing::Test::RecordProperty("functions", static_cast<int>(functions));
  ::testing::Test::RecordProperty("classes", static_cast<int>(classes));
  ::testing::Test::RecordProperty("merged", static_cast<int>(merged));
}

}  // namespace
}  // namespace Quillon::Testing
