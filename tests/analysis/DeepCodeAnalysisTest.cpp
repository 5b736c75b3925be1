// Code of shapes that once ended the analysis, through the whole analysis of
// a file as an open document gets it.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "FlowChecksTestSupport.h"

namespace Quillon::Testing::FlowChecks {
namespace {

TEST(DeepCodeAnalysisTest, TraitsThatUseEachOtherBringTheirMembersOnce) {
  // Each member list ends where a trait meets one already on the way.
  Report cycle = Check(
      "<?php trait A { use B; function a() { return 1; } } trait B { use A; function b() { return 2; } }\n"
      "class C { use A; }\n(new C)->a(); (new C)->b(); (new C)->x();\n");
  ASSERT_EQ(cycle.Count(418), 1u) << cycle.Dump();
  EXPECT_EQ(cycle.Text(*cycle.Of(418).front()), "x");
  // A trait declared twice, each using itself (the second with a block).
  Report self = Check("<?php trait Co{use Co{}}trait Co{use Co;} class D { use Co; } (new D)->y();");
  EXPECT_LE(self.Count(418), 1u) << self.Dump();
}

TEST(DeepCodeAnalysisTest, ALongChainOfCallsIsAnalysedToTheDepthLimit) {
  // Each function's type asks for the next one's analysis: without a limit
  // on the chain of routines in progress the stack ends first.
  for (const bool methods : {false, true}) {
    const int n = 10000;
    std::string code = methods ? "<?php\nclass C {\n" : "<?php\n";
    for (int i = 0; i < n; ++i) {
      const std::string next = std::to_string(methods ? (i + 1) % n : i + 1);
      code += methods ? "  function m" + std::to_string(i) + "() { return $this->m" + next + "() + 1; }\n"
                      : "function f" + std::to_string(i) + "() { return f" + next + "() + 1; }\n";
    }
    code += methods ? "}\n" : "function f" + std::to_string(n) + "() { return 1; }\n";
    const auto start = std::chrono::steady_clock::now();
    Report report = Check(code);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "  " << (methods ? "ring of methods" : "chain of functions") << ": " << seconds << " s\n";
    EXPECT_EQ(report.Count(418), 0u);
  }
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
