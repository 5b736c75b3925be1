// Expression typing after the worklist reached its fixed point: snippets, the
// type text of one expression (or of a variable at the end), compared as sets
// of union members.
#include <gtest/gtest.h>

#include "FlowAnalysisTestSupport.h"

namespace {

using namespace FlowAnalysisTesting;

struct Case {
  const char* Code;
  const char* Probe;     // an expression as written, its last occurrence
  const char* Expected;  // a type text; union order does not matter
};

void Check(const std::vector<Case>& cases, Options options = {}) {
  for (const Case& c : cases) {
    Analysed a = Analyse(c.Code, false, options);
    EXPECT_EQ(Members(a.TypeOf(c.Probe)), Members(c.Expected)) << c.Code << "  probe " << c.Probe;
  }
}

TEST(ExpressionAnalysisTest, LiteralsAndConstants) {
  Check({
      {"$x = '42';", "'42'", "string|int"},
      {"$x = ' 4.5 ';", "' 4.5 '", "string|float"},
      {"$x = '0x1A';", "'0x1A'", "string"},
      {"$x = 'NaN';", "'NaN'", "string"},
      {"$x = 'INF';", "'INF'", "string"},
      {"$x = '1_000';", "'1_000'", "string"},
      {"$x = ' 1e3 ';", "' 1e3 '", "string|float"},
      {"$x = '.5';", "'.5'", "string|float"},
      {"$x = '5.';", "'5.'", "string|float"},
      {"$x = '99999999999999999999';", "'99999999999999999999'", "string|float"},
      {"$x = TRUE;", "TRUE", "bool"},
      {"$x = \\false;", "\\false", "bool"},
      {"$x = NULL;", "NULL", "null"},
      {"$x = Foo\\true;", "Foo\\true", "mixed"},
      {"$x = 1.5;", "1.5", "float"},
  });
  Options strict;
  strict.Strict = true;
  Check({{"$x = '42';", "'42'", "string"}, {"$x = ' 4.5 ';", "' 4.5 '", "string"}}, strict);
}

}  // namespace
