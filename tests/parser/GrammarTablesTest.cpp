#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "parser/GrammarTables.h"
#include "parser/PhpParserTables.h"

namespace Quillon::PHP::Syntax {
namespace {

namespace G = PhpGrammar;

constexpr int32_t K(Tokens token) { return static_cast<int32_t>(token); }

TEST(GrammarTablesTest, TablesHaveTheShapeOfTheGrammar) {
  const GrammarTables& t = G::Tables();
  ASSERT_EQ(t.StateCount(), 1228u);
  size_t withRow = 0, defaultOnly = 0, actionEntries = 0, maxEntries = 0;
  size_t withGotos = 0, gotoEntries = 0, errorStates = 0, errorShifts = 0;
  for (int32_t s = 0; s < static_cast<int32_t>(t.StateCount()); ++s) {
    std::span<const int16_t> entries = t.ActionEntries(s);
    if (t.HasActionRow(s)) {
      ++withRow;
      EXPECT_EQ(t.DefaultAction(s), 0);
      ASSERT_FALSE(entries.empty()) << "state " << s;
      actionEntries += entries.size() / 2;
      maxEntries = std::max(maxEntries, entries.size() / 2);
      for (size_t i = 0; i < entries.size(); i += 2) {
        if (entries[i] != K(Tokens::T_ERROR)) continue;
        ++errorStates;
        if (entries[i + 1] > 0) ++errorShifts;
      }
    } else {
      ++defaultOnly;
      EXPECT_NE(t.DefaultAction(s), 0);
      EXPECT_TRUE(entries.empty()) << "state " << s;
    }
    if (!t.GotoEntries(s).empty()) {
      ++withGotos;
      gotoEntries += t.GotoEntries(s).size() / 2;
    }
  }
  EXPECT_EQ(withRow, 708u);
  EXPECT_EQ(defaultOnly, 520u);
  EXPECT_EQ(actionEntries, 20435u);
  EXPECT_EQ(maxEntries, 123u);
  EXPECT_EQ(withGotos, 456u);
  EXPECT_EQ(gotoEntries, 5848u);
  EXPECT_EQ(errorStates, 106u);
  EXPECT_EQ(errorShifts, 5u);

  ASSERT_EQ(t.RuleCount(), 634u);
  size_t empty = 0, longest = 0;
  for (int32_t r = 1; r <= static_cast<int32_t>(t.RuleCount()); ++r) {
    EXPECT_LT(t.RuleLhs(r), 0) << "rule " << r;
    EXPECT_EQ(t.RuleRhs(r).size(), static_cast<size_t>(t.RuleLength(r))) << "rule " << r;
    if (t.RuleLength(r) == 0) ++empty;
    longest = std::max(longest, static_cast<size_t>(t.RuleLength(r)));
  }
  EXPECT_EQ(empty, 47u);
  EXPECT_EQ(longest, 15u);
}

// Where the engine goes over nonterminal k from `state`: the goto of the maps,
// and on from a state that only reduces an action-less rule of one symbol
// (which changes nothing but the state) to where that reduction goes.
int32_t FoldedGoto(const GrammarTables& t, int32_t state, int32_t k, const std::map<int32_t, int32_t>& gotos,
                   int& folds) {
  int32_t target = gotos.at(k);
  for (int steps = 0; !t.HasActionRow(target); ++steps) {
    const GrammarTables::RuleRow& rule = t.States[static_cast<size_t>(target)].Reduction;
    if (rule.Length != 1 || (rule.Shape & GrammarTables::NoAction) == 0) break;
    if (steps > 100) ADD_FAILURE() << "state " << state << ": the folding does not end";
    target = gotos.at(-static_cast<int32_t>(rule.Nonterminal));
    ++folds;
  }
  return target;
}

// Where the engine shifts to from `state`: the shift of the maps, and on from
// a state that only reduces an action-less rule of one symbol to the folded
// goto of `state` over its left-hand side (the shifting state is the one that
// reduction uncovers).
int32_t FoldedShift(const GrammarTables& t, int32_t state, int32_t target, const std::map<int32_t, int32_t>& gotos,
                    int& folds) {
  if (t.HasActionRow(target)) return target;
  const GrammarTables::RuleRow& rule = t.States[static_cast<size_t>(target)].Reduction;
  if (rule.Length != 1 || (rule.Shape & GrammarTables::NoAction) == 0) return target;
  ++folds;
  return FoldedGoto(t, state, -static_cast<int32_t>(rule.Nonterminal), gotos, folds);
}

// The packed rows give, for every state and every terminal number (and for
// numbers no terminal has), exactly the action of the state's map: its value
// for a listed terminal, an error for any other; a state without a row its
// default action for all. Shifts and gotos are folded over the states that
// only reduce an action-less rule of one symbol.
TEST(GrammarTablesTest, PackedLookupGivesExactlyTheActionsAndGotosOfTheMaps) {
  const GrammarTables& t = G::Tables();
  const int32_t terminalLimit = static_cast<int32_t>(t.TerminalColumns.size());
  ASSERT_GT(terminalLimit, K(Tokens::T_VOID_CAST));
  const int32_t nonterminals = static_cast<int32_t>(t.NonterminalNames.size());
  size_t checked = 0;
  int folds = 0, shiftFolds = 0;
  for (int32_t s = 0; s < static_cast<int32_t>(t.StateCount()); ++s) {
    std::map<int32_t, int32_t> actions, gotos;
    std::span<const int16_t> entries = t.ActionEntries(s);
    for (size_t i = 0; i < entries.size(); i += 2) {
      // Ascending terminals: the order an error report lists them in.
      if (i > 0) {
        ASSERT_LT(entries[i - 2], entries[i]) << "state " << s;
      }
      actions[entries[i]] = entries[i + 1];
    }
    std::span<const int16_t> gotoEntries = t.GotoEntries(s);
    for (size_t i = 0; i < gotoEntries.size(); i += 2) {
      ASSERT_LT(gotoEntries[i], 0);
      ASSERT_TRUE(gotos.emplace(gotoEntries[i], gotoEntries[i + 1]).second) << "state " << s;
    }
    for (int32_t terminal = -2; terminal < terminalLimit + 300; ++terminal) {
      int32_t expected = t.DefaultAction(s);
      if (t.HasActionRow(s)) {
        auto it = actions.find(terminal);
        expected = it == actions.end() ? 0 : it->second;
        if (expected > 0) expected = FoldedShift(t, s, expected, gotos, shiftFolds);
      }
      ASSERT_EQ(t.Action(s, terminal), expected) << "state " << s << " terminal " << terminal;
      ++checked;
    }
    // A reduction uncovers only states that have a goto over its nonterminal;
    // for the others the lookup is free to give any state.
    for (const auto& [k, target] : gotos) {
      ASSERT_LT(-k, nonterminals);
      const int32_t folded = FoldedGoto(t, s, k, gotos, folds);
      ASSERT_EQ(t.Goto(s, k), folded) << "state " << s << " nonterminal " << -k << " (goto " << target << ")";
      ASSERT_EQ(t.Goto(s, -k), folded) << "state " << s << " nonterminal " << -k;
      ++checked;
    }
  }
  EXPECT_GT(folds, 100);
  // T_STRING as a namespace name, T_FUNCTION as `function`, the keywords as
  // reserved names, ...
  EXPECT_GT(shiftFolds, 1000);
  // And every rule's record carries the gotos of its nonterminal.
  for (int32_t r = 1; r <= static_cast<int32_t>(t.RuleCount()); ++r) {
    const GrammarTables::RuleRow& rule = t.Rules[static_cast<size_t>(r)];
    const GrammarTables::NonterminalRow& nt = t.Nonterminals[rule.Nonterminal];
    EXPECT_EQ(rule.GotoBase, nt.GotoBase) << "rule " << r;
    EXPECT_EQ(rule.GotoDefault, nt.GotoDefault) << "rule " << r;
  }
  // A state that only reduces holds the same record as its rule; the others
  // hold none.
  for (int32_t s = 0; s < static_cast<int32_t>(t.StateCount()); ++s) {
    const GrammarTables::RuleRow& held = t.States[static_cast<size_t>(s)].Reduction;
    GrammarTables::RuleRow expected{};
    if (!t.HasActionRow(s)) {
      ASSERT_LT(t.DefaultAction(s), 0) << "state " << s;
      expected = t.Rules[static_cast<size_t>(-t.DefaultAction(s))];
    }
    EXPECT_EQ(held.GotoBase, expected.GotoBase) << "state " << s;
    EXPECT_EQ(held.GotoDefault, expected.GotoDefault) << "state " << s;
    EXPECT_EQ(held.Nonterminal, expected.Nonterminal) << "state " << s;
    EXPECT_EQ(held.Length, expected.Length) << "state " << s;
    EXPECT_EQ(held.Shape, expected.Shape) << "state " << s;
  }
  EXPECT_GT(checked, 1228u * 403u + 5848u);
  // A terminal no state has an action for has the column no row uses.
  EXPECT_EQ(t.TerminalColumns[static_cast<size_t>(K(Tokens::T_WHITESPACE))], t.NoColumn);
  EXPECT_NE(t.TerminalColumns[static_cast<size_t>(K(Tokens::T_STRING))], t.NoColumn);
}

TEST(GrammarTablesTest, RulesAndNonterminalsAreNumberedAsTheActionsExpect) {
  const GrammarTables& t = G::Tables();
  auto name = [&](int32_t symbol) { return std::string(t.NonterminalNames[static_cast<size_t>(-symbol)]); };
  ASSERT_EQ(t.NonterminalNames.size(), 189u);
  EXPECT_EQ(t.NonterminalNames[0], "");
  EXPECT_EQ(t.NonterminalNames[1], "property_name");
  EXPECT_EQ(t.NonterminalNames[188], "backup_lex_pos");

  // Accept rule, the mid-rule action before the start rule, and the start rule.
  EXPECT_EQ(name(t.RuleLhs(1)), "$accept");
  ASSERT_EQ(t.RuleLength(1), 2);
  EXPECT_EQ(t.RuleRhs(1)[1], 0);
  EXPECT_EQ(name(t.RuleLhs(2)), "@1");
  EXPECT_TRUE(t.RuleRhs(2).empty());
  EXPECT_EQ(name(t.RuleLhs(3)), "start");

  // Rules whose numbers the actions depend on, spread over the grammar.
  struct Case {
    int32_t Rule;
    const char* Lhs;
    int32_t Length;
  };
  for (const Case& c : std::initializer_list<Case>{{74, "reserved_non_modifiers", 1},
                                                   {85, "identifier", 1},
                                                   {89, "namespace_name", 1},
                                                   {165, "statement", 2},
                                                   {190, "function_declaration_statement", 15},
                                                   {275, "optional_type", 0},
                                                   {402, "@8", 0},
                                                   {403, "anonymous_class", 12},
                                                   {497, "inline_function", 15},
                                                   {504, "backup_fn_flags", 0},
                                                   {581, "simple_variable", 2},
                                                   {634, "isset_variable", 1}}) {
    EXPECT_EQ(name(t.RuleLhs(c.Rule)), c.Lhs) << "rule " << c.Rule;
    EXPECT_EQ(t.RuleLength(c.Rule), c.Length) << "rule " << c.Rule;
  }
  EXPECT_EQ(t.RuleRhs(85)[0], K(Tokens::T_STRING));
  EXPECT_EQ(t.RuleRhs(165)[1], K(Tokens::T_ERROR));
  EXPECT_EQ(t.RuleRhs(581)[0], '$');

  // The shape bits say whether a rule starts and ends with a terminal.
  for (int32_t r = 1; r <= static_cast<int32_t>(t.RuleCount()); ++r) {
    std::span<const int16_t> rhs = t.RuleRhs(r);
    const uint8_t shape = t.Rules[static_cast<size_t>(r)].Shape;
    EXPECT_EQ((shape & GrammarTables::FirstIsTerminal) != 0, !rhs.empty() && rhs.front() >= 0) << "rule " << r;
    EXPECT_EQ((shape & GrammarTables::LastIsTerminal) != 0, !rhs.empty() && rhs.back() >= 0) << "rule " << r;
  }
  // NoAction marks the rules the parser's actions leave to the engine.
  for (const auto& [rule, marked] : std::initializer_list<std::pair<int32_t, bool>>{
           {1, false},    // the accept rule
           {484, true},   // expr -> scalar
           {397, true},   // echo_expr -> expr
           {534, false},  // scalar -> T_LNUMBER makes a literal
           {396, false},  // echo_expr_list -> echo_expr starts a list
           {469, false},  // '(' expr ')' marks the parentheses
       }) {
    EXPECT_EQ((t.Rules[static_cast<size_t>(rule)].Shape & GrammarTables::NoAction) != 0, marked) << "rule " << rule;
  }
}

TEST(GrammarTablesTest, InitialAndAcceptingStates) {
  const GrammarTables& t = G::Tables();
  // State 0 reduces the empty mid-rule action before reading anything.
  EXPECT_FALSE(t.HasActionRow(0));
  EXPECT_EQ(t.DefaultAction(0), -2);
  // Exactly one state accepts, by default, and it is reached by shifting the end of input.
  int accepting = 0;
  int32_t acceptState = -1;
  for (int32_t s = 0; s < static_cast<int32_t>(t.StateCount()); ++s) {
    if (t.DefaultAction(s) == -1) {
      ++accepting;
      acceptState = s;
    }
  }
  ASSERT_EQ(accepting, 1);
  bool shiftedOnEnd = false;
  for (int32_t s = 0; s < static_cast<int32_t>(t.StateCount()); ++s) {
    if (t.HasActionRow(s) && t.Action(s, 0) == acceptState) shiftedOnEnd = true;
  }
  EXPECT_TRUE(shiftedOnEnd);
}

// Every state that refuses the end of input has a step towards finishing the
// input: a terminal it shifts, or a rule. A reduction by a rule of more than
// no symbols is one the state has a complete item of, so the state must be
// one that is entered over the rule's last symbol.
bool HasGoto(const GrammarTables& t, int32_t state, int32_t nonterminal, int32_t target) {
  std::span<const int16_t> gotos = t.GotoEntries(state);
  for (size_t i = 0; i < gotos.size(); i += 2) {
    if (gotos[i] == nonterminal && (target < 0 || gotos[i + 1] == target)) return true;
  }
  return false;
}

TEST(GrammarTablesTest, EveryStateThatRefusesTheEndOfInputHasACompletionStep) {
  const GrammarTables& t = G::Tables();
  size_t shifts = 0, reductions = 0;
  for (int32_t s = 0; s < static_cast<int32_t>(t.StateCount()); ++s) {
    const int32_t step = t.States[static_cast<size_t>(s)].CompletionStep;
    if (!t.HasActionRow(s)) {
      EXPECT_EQ(step, 0) << "state " << s;
      continue;
    }
    if (t.Action(s, 0) != 0) continue;
    ASSERT_NE(step, 0) << "state " << s;
    if (step > 0) {
      ++shifts;
      EXPECT_GT(t.Action(s, step), 0) << "state " << s << " inserts " << step;
    } else {
      ++reductions;
      ASSERT_LE(-step, static_cast<int32_t>(t.RuleCount())) << "state " << s;
      if (t.RuleLength(-step) == 0) {
        // An empty rule of the state's closure: the state has a goto over its nonterminal.
        EXPECT_TRUE(HasGoto(t, s, t.RuleLhs(-step), -1)) << "state " << s << " reduces " << -step;
      } else {
        // The state is entered over the rule's last symbol.
        const int32_t last = t.RuleRhs(-step).back();
        bool entered = false;
        for (int32_t p = 0; p < static_cast<int32_t>(t.StateCount()) && !entered; ++p) {
          entered = last >= 0 ? t.HasActionRow(p) && t.Action(p, last) == s : HasGoto(t, p, last, s);
        }
        EXPECT_TRUE(entered) << "state " << s << " reduces " << -step;
      }
    }
  }
  EXPECT_GT(shifts, 100u);
  EXPECT_GT(reductions, 100u);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The committed tables are what the generator makes of the grammar file.
TEST(GrammarTablesTest, GeneratedTablesAreUpToDate) {
  if (std::system("command -v bison >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bison or python3 not available";
  }
  const std::filesystem::path source = QUILLON_SOURCE_DIR;
  std::filesystem::path out = std::filesystem::temp_directory_path() /
                              ("quillon-tables-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               "-" + std::to_string(reinterpret_cast<uintptr_t>(&out)));
  std::filesystem::create_directories(out);
  std::string command = "python3 '" + (source / "tools/grammar/gen_tables.py").string() + "' --out '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"PhpParserTables.h", "PhpParserTables.cpp", "GrammarRules.h"}) {
    std::string fresh = ReadFile(out / name);
    ASSERT_FALSE(fresh.empty()) << name;
    EXPECT_TRUE(fresh == ReadFile(source / "src/parser" / name))
        << name << " differs from what tools/grammar/gen_tables.py generates; regenerate and commit it";
  }
  std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace Quillon::PHP::Syntax
