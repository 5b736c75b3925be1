// Real code: the outline of every WordPress file is well formed and names
// each class-like, method and function PHP's own tokenizer finds; a sample of
// them is found again by a workspace-symbol query of its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "features/editor/NodeUtils.h"
#include "NodeUtilsFixture.h"
#include "support/Corpus.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::NodeUtils;
using Symbol = Quillon::LanguageServer::Protocol::DocumentSymbol;
namespace Testing = Quillon::Testing;

// Per file "F <path>", then "N <name>" for each declared class-like, method and function.
const char* kDeclaredNames = R"PHP(<?php
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {
  $toks = array_values(array_filter(token_get_all(file_get_contents($f)), function ($t) {
    return !is_array($t) || !in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true);
  }));
  echo "F $f\n";
  for ($i = 0; $i < count($toks); $i++) {
    $t = $toks[$i];
    if (!is_array($t)) continue;
    $prev = $toks[$i - 1] ?? null;
    if (in_array($t[0], [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true)) {
      if (is_array($prev) && ($prev[0] === T_NEW || $prev[0] === T_DOUBLE_COLON)) continue;
      $next = $toks[$i + 1] ?? null;
      if (is_array($next) && $next[0] === T_STRING) echo "N {$next[1]}\n";
    } elseif ($t[0] === T_FUNCTION) {
      $j = $i + 1;
      // A by-reference function: "&" is a token of its own kind.
      $amp = $toks[$j] ?? null;
      if ($amp === '&' || (is_array($amp) && in_array($amp[0], [T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG, T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG], true))) $j++;
      $next = $toks[$j] ?? null;
      // A function named readonly comes as the keyword's token.
      if (is_array($next) && ($next[0] === T_STRING || $next[0] === T_READONLY)) echo "N {$next[1]}\n";
    }
  }
}
)PHP";

// Walks the outline depth first, adding the names to compare with the tokenizer's and noting each
// breach of form in faults. It never stops at a fault, so one run reports all those of a file. The
// parent is null at the top level, where no enclosing range exists to check against.
void Collect(const std::vector<Symbol>& symbols, std::vector<std::string>& names, std::string& faults, const Symbol* parent) {
  for (const auto& s : symbols) {
    const std::string name = N(s.name.value_or(u""));
    if (s.range.Start > s.selectionRange.Start || s.selectionRange.End > s.range.End) faults += " selection-outside:" + name;
    if (parent && (s.range.Start < parent->range.Start || parent->range.End < s.range.End)) faults += " child-outside:" + name;
    const int kind = static_cast<int>(s.kind);
    // Symbol kinds of the language server protocol: 5 class, 10 enum, 11 interface, 23 struct, 6
    // method, 12 function. Other kinds, such as properties and constants, are left out because the
    // PHP script does not print them.
    if (kind == 5 || kind == 10 || kind == 11 || kind == 23) names.push_back(name);
    // Names of methods and functions carry two characters at their end that the tokenizer's names
    // lack. The size check keeps the subtraction from wrapping round on a shorter name.
    if ((kind == 6 || kind == 12) && name.size() > 2) names.push_back(name.substr(0, name.size() - 2));
    if (s.children) {
      for (size_t i = 1; i < s.children->size(); ++i) {
        const auto& a = (*s.children)[i - 1];
        const auto& b = (*s.children)[i];
        // Members come kind by kind, each kind in source order.
        if (a.kind == b.kind && b.range.Start < a.range.Start) faults += " out-of-order:" + N(*b.name);
      }
      // Nested declarations land in the same flat list, as the script prints them without regard
      // to depth.
      Collect(*s.children, names, faults, &s);
    }
  }
}

TEST(OutlineWordPressTest, EveryOutlineIsWellFormedAndNamesWhatTheTokenizerFinds) {
  const auto php = Testing::FindPhp();
  const auto files = Testing::WordPressFiles();
  if (php.empty() || files.empty()) GTEST_SKIP() << "php or the WordPress sources are not installed";
  std::map<std::string, std::vector<std::string>> expected;
  {
    // One PHP run serves all files; its output is read back as "F" lines that open a file and "N"
    // lines that belong to the last opened one.
    std::istringstream lines(Testing::RunPhpScript(php, kDeclaredNames, files));
    std::string line, current;
    while (std::getline(lines, line)) {
      // Indexing the map creates the entry even for a file that declares nothing. The count check
      // below relies on that.
      if (line.rfind("F ", 0) == 0) expected[current = line.substr(2)];
      else if (line.rfind("N ", 0) == 0) expected[current].push_back(line.substr(2));
    }
  }
  // A script that broke off early would leave files without an entry; stopping here keeps that
  // from looking like an outline fault.
  ASSERT_EQ(expected.size(), files.size());
  NodeProject p;
  std::vector<std::string> differing, malformed;
  std::vector<std::pair<std::string, bool>> sample;  // name, is a type
  size_t index = 0;
  for (const auto& path : files) {
    // The files stay in the project after their own check, because the workspace queries at the
    // end search all of them.
    p.Add(path, Testing::ReadBytes(path));
    auto symbols = NodeUtils::GetDocumentSymbols(p.View(path), true);
    std::vector<std::string> names;
    std::string faults;
    Collect(symbols, names, faults, nullptr);
    if (!faults.empty()) malformed.push_back(path + ":" + faults);
    auto want = expected[path];
    // The outline groups members by kind and the tokenizer goes in source order, so both lists are
    // sorted before they are compared. Repeated names still count: two against one is a
    // difference.
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    if (names != want) {
      std::vector<std::string> extra, lacking;
      // set_difference needs both ranges sorted, and keeps the surplus of a repeated name.
      std::set_difference(names.begin(), names.end(), want.begin(), want.end(), std::back_inserter(extra));
      std::set_difference(want.begin(), want.end(), names.begin(), names.end(), std::back_inserter(lacking));
      std::string detail = path + " extra:";
      for (const auto& e : extra) detail += " " + e;
      detail += " lacking:";
      for (const auto& l : lacking) detail += " " + l;
      differing.push_back(detail);
    }
    // Takes every 40th top-level symbol, counted across all files. Namespaces (kind 3) are not
    // counted, since the && stops before the increment. The flag is false for functions, whose
    // names still have their two closing characters.
    for (const auto& s : symbols)
      if (static_cast<int>(s.kind) != 3 && ++index % 40 == 0)
        sample.emplace_back(N(s.name.value_or(u"")), static_cast<int>(s.kind) != 12);
  }
  EXPECT_TRUE(malformed.empty()) << malformed.size() << " files, first: " << (malformed.empty() ? "" : malformed.front());
  std::string list;
  // At most ten files are listed, to keep a broad failure readable.
  for (size_t i = 0; i < differing.size() && i < 10; ++i) list += "\n  " + differing[i];
  EXPECT_TRUE(differing.empty()) << differing.size() << " files differ:" << list;

  // Each sampled class or function is found by a query of its name.
  std::shared_ptr<const Quillon::PHP::Nodes::Project::IReference> workspace(std::shared_ptr<void>(), &p.project);
  std::vector<std::string> missing;
  for (const auto& [name, isType] : sample) {
    std::string bare = isType ? name : name.substr(0, name.size() - 2);
    bool found = false;
    // A query may also return other symbols, so only an exact match of the name counts as found.
    for (const auto& info : NodeUtils::FindWorkspaceSymbols(workspace, &p.project, U(bare), nullptr))
      if (N(info.Name.value_or(u"")) == bare) found = true;
    if (!found) missing.push_back(bare);
  }
  // With an empty sample the next check would pass without a single query.
  EXPECT_FALSE(sample.empty());
  EXPECT_TRUE(missing.empty()) << missing.size() << " not found, first: " << (missing.empty() ? "" : missing.front());
}

}  // namespace
