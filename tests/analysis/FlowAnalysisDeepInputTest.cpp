// The analysis over very long and very deep input, with the sanitizers
// watching: long operator chains, deeply nested array literals, many ifs
// walked twice, and a type table that fills up.
#include <gtest/gtest.h>

#include "FlowAnalysisTestSupport.h"

namespace {

using namespace FlowAnalysisTesting;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FlowAnalysisDeepInputTest, LongChainsAndDeepLiterals) {
  Analysed concat = Analyse("$s = 'a'" + Repeat(" . $s", 9999) + ";");
  EXPECT_EQ(concat.AtExit(u"s"), "string");
  Analysed sum = Analyse("$n = 1" + Repeat(" + 1", 9999) + ";");
  EXPECT_EQ(sum.AtExit(u"n"), "int");
  Analysed coalesce = Analyse("$n = $a" + Repeat(" ?" "? $a", 2000) + " ?" "? 1;");
  EXPECT_EQ(coalesce.AtExit(u"n"), "int");

  // Long logical chains, and chains mixing && and ||, whose narrowing would
  // take exponential time: visited plainly, once per operand.
  Analysed all = Analyse("$r = $a" + Repeat(" && $a", 10000) + ";");
  EXPECT_EQ(all.AtExit(u"r"), "bool");
  Analysed any = Analyse("if ($a" + Repeat(" || $a", 10000) + ") { $x = 1; }");
  EXPECT_EQ(any.AtExit(u"x"), "int");
  std::string mixed = "$a";
  for (int i = 0; i < 60; ++i) mixed = "(" + mixed + (i % 2 ? " && $a" : " || $a") + ")";
  Analysed alternating = Analyse("if (" + mixed + ") { $x = 1; }");
  EXPECT_EQ(alternating.AtExit(u"x"), "int");

  // Items below the depth limit are mixed; the literals above it keep their structure.
  Analysed nested = Analyse("$a = " + Repeat("[", 600) + "1" + Repeat("]", 600) + ";");
  EXPECT_EQ(nested.AtExit(u"a"), "array[]");
  const std::string level512 = Repeat("[", 89) + "1" + Repeat("]", 89);
  EXPECT_EQ(nested.TypeOf(level512), "array");  // of mixed items
  EXPECT_EQ(nested.TypeOf(level512.substr(1, level512.size() - 2)), "void");  // never typed
}

TEST(FlowAnalysisDeepInputTest, ManyIfsInTwoPasses) {
  Analysed a = Analyse("function f($a) { static $s = 0; $b = 0; " + Repeat("if ($a) { $b++; } ", 20000) + "}", true);
  EXPECT_TRUE(a.Visitor->SecondPass());
  EXPECT_EQ(a.AtExit(u"b"), "int");
  for (const auto& [block, walks] : a.Visitor->Walks) ASSERT_LE(walks, 4);
}

TEST(FlowAnalysisDeepInputTest, AFullTypeTable) {
  // 70 classes and shapes: the table holds 62 entries, what does not fit is mixed.
  std::string code = "function f() { ";
  for (int i = 0; i < 70; ++i) code += "$v" + std::to_string(i) + " = new C" + std::to_string(i) + "; ";
  for (int i = 0; i < 70; ++i) code += "$s" + std::to_string(i) + " = ['k" + std::to_string(i) + "' => $v" + std::to_string(i) + "]; ";
  code += "$x = clone $v69; $y = (object) []; $z = [1] + $v0; $w = $s1 + $s2; $q = (array) $v3; $e = []; $e[] = [1]; }";
  Analysed a = Analyse(code, true);
  EXPECT_EQ(a.Ctx().Count(), 62);
  EXPECT_EQ(a.AtExit(u"v69"), "mixed");
  EXPECT_EQ(a.AtExit(u"x"), "mixed");
  EXPECT_EQ(a.AtExit(u"y"), "mixed");
  EXPECT_EQ(a.AtExit(u"s69"), "mixed");
}

}  // namespace
