#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "parser/GrammarTables.h"
#include "parser/PhpParserTables.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax {
namespace {

namespace G = PhpGrammar;

constexpr int32_t K(Tokens token) { return static_cast<int32_t>(token); }

TEST(GrammarTablesTest, TablesHaveTheShapeOfTheGrammar) {
  const GrammarTables& t = G::Tables();
  ASSERT_EQ(t.States.size(), 1228u);
  size_t withMap = 0, defaultOnly = 0, actionEntries = 0, maxEntries = 0;
  size_t withGotos = 0, gotoEntries = 0, errorStates = 0, errorShifts = 0;
  for (const State& s : t.States) {
    if (const Int32Map* map = s.ActionMap()) {
      ++withMap;
      EXPECT_EQ(s.DefaultAction(), 0);
      actionEntries += map->Count();
      maxEntries = std::max(maxEntries, map->Count());
      int32_t action;
      if (map->TryGetValue(K(Tokens::T_ERROR), action)) {
        ++errorStates;
        if (action > 0) ++errorShifts;
      }
    } else {
      ++defaultOnly;
      EXPECT_NE(s.DefaultAction(), 0);
    }
    if (const Int32Map* gotos = s.GotoMap()) {
      ++withGotos;
      gotoEntries += gotos->Count();
    }
  }
  EXPECT_EQ(withMap, 708u);
  EXPECT_EQ(defaultOnly, 520u);
  EXPECT_EQ(actionEntries, 20435u);
  EXPECT_EQ(maxEntries, 123u);
  EXPECT_EQ(withGotos, 456u);
  EXPECT_EQ(gotoEntries, 5848u);
  EXPECT_EQ(errorStates, 106u);
  EXPECT_EQ(errorShifts, 5u);

  ASSERT_EQ(t.Rules.size(), 635u);  // slot 0 holds no rule
  size_t empty = 0, longest = 0;
  for (size_t r = 1; r < t.Rules.size(); ++r) {
    EXPECT_LT(t.Rules[r].Lhs, 0) << "rule " << r;
    if (t.Rules[r].Rhs.empty()) ++empty;
    longest = std::max(longest, t.Rules[r].Rhs.size());
  }
  EXPECT_EQ(empty, 47u);
  EXPECT_EQ(longest, 15u);
}

TEST(GrammarTablesTest, RulesAndNonterminalsAreNumberedAsTheActionsExpect) {
  const GrammarTables& t = G::Tables();
  auto name = [&](int32_t symbol) { return std::string(t.NonterminalNames.at(static_cast<size_t>(-symbol))); };
  ASSERT_EQ(t.NonterminalNames.size(), 189u);
  EXPECT_EQ(t.NonterminalNames[0], "");
  EXPECT_EQ(t.NonterminalNames[1], "property_name");
  EXPECT_EQ(t.NonterminalNames[188], "backup_lex_pos");

  // Accept rule, the mid-rule action before the start rule, and the start rule.
  EXPECT_EQ(name(t.Rules[1].Lhs), "$accept");
  EXPECT_EQ(t.Rules[1].Rhs.size(), 2u);
  EXPECT_EQ(t.Rules[1].Rhs[1], 0);
  EXPECT_EQ(name(t.Rules[2].Lhs), "@1");
  EXPECT_TRUE(t.Rules[2].Rhs.empty());
  EXPECT_EQ(name(t.Rules[3].Lhs), "start");

  // Rules whose numbers the actions depend on, spread over the grammar.
  struct Case {
    size_t Rule;
    const char* Lhs;
    size_t Length;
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
    EXPECT_EQ(name(t.Rules[c.Rule].Lhs), c.Lhs) << "rule " << c.Rule;
    EXPECT_EQ(t.Rules[c.Rule].Rhs.size(), c.Length) << "rule " << c.Rule;
  }
  EXPECT_EQ(t.Rules[85].Rhs[0], K(Tokens::T_STRING));
  EXPECT_EQ(t.Rules[165].Rhs[1], K(Tokens::T_ERROR));
  EXPECT_EQ(t.Rules[581].Rhs[0], '$');
}

TEST(GrammarTablesTest, InitialAndAcceptingStates) {
  const GrammarTables& t = G::Tables();
  // State 0 reduces the empty mid-rule action before reading anything.
  EXPECT_EQ(t.States[0].ActionMap(), nullptr);
  EXPECT_EQ(t.States[0].DefaultAction(), -2);
  // Exactly one state accepts, by default, and it is reached by shifting the end of input.
  int accepting = 0;
  int32_t acceptState = -1;
  for (size_t i = 0; i < t.States.size(); ++i) {
    if (t.States[i].DefaultAction() == -1) {
      ++accepting;
      acceptState = static_cast<int32_t>(i);
    }
  }
  ASSERT_EQ(accepting, 1);
  bool shiftedOnEnd = false;
  for (const State& s : t.States) {
    int32_t action;
    if (s.ActionMap() && s.ActionMap()->TryGetValue(0, action) && action == acceptState) shiftedOnEnd = true;
  }
  EXPECT_TRUE(shiftedOnEnd);
}

TEST(GrammarTablesTest, MapsKeepInsertionOrderAndRefuseDuplicates) {
  const int32_t pairs[] = {59, -3, 40, 12, 319, 7, -5, 9};
  State s(std::span<const int32_t>(pairs, 6), std::span<const int32_t>(pairs + 6, 2));
  ASSERT_NE(s.ActionMap(), nullptr);
  ASSERT_EQ(s.ActionMap()->Count(), 3u);
  EXPECT_EQ(s.ActionMap()->Entries()[0], (Int32Map::Entry{59, -3}));
  EXPECT_EQ(s.ActionMap()->Entries()[2], (Int32Map::Entry{319, 7}));
  int32_t value = 0;
  EXPECT_TRUE(s.ActionMap()->TryGetValue(40, value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(s.ActionMap()->TryGetValue(41, value));
  EXPECT_TRUE(s.GotoMap()->TryGetValue(-5, value));
  EXPECT_EQ(value, 9);

  // Many keys, including negative ones, all found after growing.
  Int32Map grown;
  for (int32_t k = -300; k < 300; ++k) grown.Add(k * 7, k);
  for (int32_t k = -300; k < 300; ++k) {
    ASSERT_TRUE(grown.TryGetValue(k * 7, value));
    EXPECT_EQ(value, k);
  }
  EXPECT_FALSE(grown.Contains(1));
  // The free-slot marker is no key: asking for it finds nothing, adding it fails.
  EXPECT_FALSE(grown.Contains(Int32Map::FreeKey));
  EXPECT_FALSE(Int32Map().Contains(Int32Map::FreeKey));
  EXPECT_THROW(grown.Add(Int32Map::FreeKey, 1), Platform::InvalidOperationException);

  const int32_t duplicate[] = {59, -3, 59, 4};
  EXPECT_THROW(State{std::span<const int32_t>(duplicate)}, Platform::InvalidOperationException);
  const int32_t odd[] = {59, -3, 40};
  EXPECT_THROW(State{std::span<const int32_t>(odd)}, Platform::InvalidOperationException);
  EXPECT_THROW(State{0}, Platform::InvalidOperationException);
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
  for (const char* name : {"PhpParserTables.h", "PhpParserTables.cpp"}) {
    std::string fresh = ReadFile(out / name);
    ASSERT_FALSE(fresh.empty()) << name;
    EXPECT_TRUE(fresh == ReadFile(source / "src/parser" / name))
        << name << " differs from what tools/grammar/gen_tables.py generates; regenerate and commit it";
  }
  std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace Quillon::PHP::Syntax
