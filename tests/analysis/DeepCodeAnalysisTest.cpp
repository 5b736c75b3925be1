// Code of shapes that once ended the analysis, through the whole analysis of
// a file as an open document gets it.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
