// The texts, spans and version guards the call and target-version checks are
// built from.
#include <gtest/gtest.h>

#include "FlowStateTestSupport.h"
#include "FlowTestSupport.h"
#include "analysis/CheckAnalysisRules.h"
#include "syntax/Variables.h"

namespace {

using Quillon::PHP::ControlFlow::Analysis::Visitors::CheckAnalysisRules;
using Version = CheckAnalysisRules::Version;
namespace Ast = Quillon::PHP::Syntax::Ast;
using FlowTesting::U8;

// Bit i of the mask marks the parameter at index i, counted from zero, while the text counts from
// one. In 0b10110 bits 1 and 2 are neighbours and become the run 2..3, and bit 4 stands alone and
// is given by its name, $e.
TEST(CheckAnalysisRulesTest, MissingParametersAreRunsOrNames) {
  const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
  // An empty string tells the text builder that the name is not known. Bit 7 lies past the five
  // names, so its row expects the number 8 instead.
  auto named = [&](int32_t i) { return i < 5 ? std::u16string(names[i]) : std::u16string(); };
  struct Row {
    uint64_t missing;
    std::string expected;
  } rows[] = {
      {0b10110, "2..3,$e"},  // f($a, $b, $c, $d, $e) given only the first and the fourth
      {0b00001, "$a"},
      {0b11111, "1..5"},
      {0b10101, "$a,$c,$e"},
      {uint64_t(1) << 7, "8"},  // past the known names: the number
      {uint64_t(3) << 62, "63..64"},
  };
  // The last row sets bits 62 and 63, so a run that touches the top of the 64-bit mask must still
  // be closed, at 64.
  for (const Row& row : rows) EXPECT_EQ(U8(CheckAnalysisRules::MissingParametersText(row.missing, named)), row.expected) << row.missing;
  // Without a name callback even the first parameter falls back to its number.
  EXPECT_EQ(U8(CheckAnalysisRules::MissingParametersText(0b1, nullptr)), "1");
}

TEST(CheckAnalysisRulesTest, SurplusArgumentsKeepTheSeparatorInWhatIsRemoved) {
  auto p = FlowStateTesting::Parse(u"f(1, 2,  3);");
  auto* call = p->First<Ast::DirectFcnCall>();
  ASSERT_NE(call, nullptr);
  const auto& args = call->CallSignature().Parameters;
  std::span<const Ast::ActualParam> list(args.begin(), args.size());
  // One argument is accepted, so the surplus begins with the second. The error span covers only
  // the arguments, while the removal span also takes the comma before them, so that deleting it
  // leaves f(1).
  auto one = CheckAnalysisRules::SurplusArguments(list, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(U8(p->TextOf(one->Error)), "2,  3");
  EXPECT_EQ(U8(p->TextOf(one->Remove)), ", 2,  3");
  // With no argument accepted there is no comma in front of the surplus, and the removal starts at
  // the first argument.
  auto none = CheckAnalysisRules::SurplusArguments(list, 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(U8(p->TextOf(none->Remove)), "1, 2,  3");
  // Three arguments for three accepted places leave no surplus, which is an empty result and not
  // an empty span.
  EXPECT_FALSE(CheckAnalysisRules::SurplusArguments(list, 3));
}

TEST(CheckAnalysisRulesTest, VersionTexts) {
  // The "since" text drops the third part of a version, and a major version of 0 gives no text at
  // all.
  EXPECT_EQ(U8(CheckAnalysisRules::SinceVersionString(Version(8, 1, 3))), "8.1");
  EXPECT_EQ(U8(CheckAnalysisRules::SinceVersionString(Version(0, 5))), "");
  EXPECT_EQ(U8(CheckAnalysisRules::SinceVersionString(std::nullopt)), "");
  // A zero minor is left out only when the third part is zero too: 8.0 becomes "8", but 8.0.2 is
  // written in full.
  EXPECT_EQ(U8(CheckAnalysisRules::RemovedVersionString(Version(8, 0))), "8");
  EXPECT_EQ(U8(CheckAnalysisRules::RemovedVersionString(Version(7, 4))), "7.4");
  EXPECT_EQ(U8(CheckAnalysisRules::RemovedVersionString(Version(8, 0, 2))), "8.0.2");
  EXPECT_EQ(U8(CheckAnalysisRules::RemovedVersionString(std::nullopt)), "");
  EXPECT_EQ(CheckAnalysisRules::ParseVersionId(80100), Version(8, 1));
  EXPECT_EQ(CheckAnalysisRules::ParseVersionId(70400), Version(7, 4));
  // 50630 splits as 5 * 10000 + 6 * 100 + 30, and the last two digits are dropped.
  EXPECT_EQ(CheckAnalysisRules::ParseVersionId(50630), Version(5, 6));
}

// IsLower is true when the branch runs from the bound upwards and false when it runs below it.
// Swapping the operands mirrors the operator, so "80000 > PHP_VERSION_ID" is an upper bound just
// as "PHP_VERSION_ID < 80000" would be.
TEST(CheckAnalysisRulesTest, OnlyFourComparisonFormsAreVersionGuards) {
  struct Row {
    std::u16string condition;
    std::optional<std::pair<bool, Version>> expected;
  } rows[] = {
      {u"PHP_VERSION_ID >= 80000", std::pair{true, Version(8, 0)}},
      {u"80100 <= PHP_VERSION_ID", std::pair{true, Version(8, 1)}},
      {u"PHP_VERSION_ID < 70400", std::pair{false, Version(7, 4)}},
      {u"80000 > PHP_VERSION_ID", std::pair{false, Version(8, 0)}},
      {u"\\PHP_VERSION_ID >= 80000", std::pair{true, Version(8, 0)}},
      {u"PHP_VERSION_ID > 80000", std::nullopt},
      {u"PHP_VERSION_ID <= 80000", std::nullopt},
      {u"PHP_VERSION_ID == 80000", std::nullopt},
      {u"PHP_VERSION_ID >= 80000 && $x", std::nullopt},
      {u"PHP_VERSION >= 80000", std::nullopt},
      {u"PHP_VERSION_ID >= $v", std::nullopt},
  };
  for (const Row& row : rows) {
    auto p = FlowStateTesting::Parse(u"if (" + row.condition + u") { g(); }");
    // None of the conditions holds a call, so the last call found is the g() inside the branch.
    auto calls = p->All<Ast::DirectFcnCall>();
    ASSERT_FALSE(calls.empty());
    auto bound = CheckAnalysisRules::LookupPhpVersionCheck(calls.back());
    ASSERT_EQ(bound.has_value(), row.expected.has_value()) << U8(row.condition);
    if (!bound) continue;
    EXPECT_EQ(bound->IsLower, row.expected->first) << U8(row.condition);
    EXPECT_EQ(bound->Bound, row.expected->second) << U8(row.condition);
  }
  // Outside the branch, and across a function boundary, there is no guard.
  auto p = FlowStateTesting::Parse(u"g(); if (PHP_VERSION_ID >= 80000) { function h() { g(); } }");
  // The first g() stands before the if; the second is inside the branch but in the body of h,
  // where the search for a guard must stop.
  for (auto* call : p->All<Ast::DirectFcnCall>()) EXPECT_FALSE(CheckAnalysisRules::LookupPhpVersionCheck(call));
}

}  // namespace
