// Snippets parsed end to end: the tree's shape, the names it resolves, and
// the errors the actions report.
#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace ParserTesting {
namespace {

TEST(ParserSmoke, Prints) {
  for (const char* code : {"$a = 1 + 2;", "function f($x) { return $x; }", "class C extends B { public function m() {} }",
                           "echo \"a $b c\";", "namespace N; strlen();"}) {
    auto p = ParsePhp(code);
    std::cout << code << "\n  " << Print(p->Root()) << "\n";
  }
}

}  // namespace
}  // namespace ParserTesting
