// A typing slip inside a method: the members after it stay members. The
// parser closes what was left open when it meets the next member's
// visibility, reports the one error, and parses on as if the slip were not
// there.
#include <gtest/gtest.h>

#include <string>

#include "ParserTestSupport.h"

namespace ParserTesting {
namespace {

int SyntaxErrors(const RecordingSink& sink) {
  int n = 0;
  for (const auto& e : sink.Reported) n += e.Id == 2014;
  return n;
}

struct Slip {
  const char* Name;
  const char* Code;
  int Errors;       // syntax errors reported
  int Members;      // methods and properties the class keeps, after recovery
};

TEST(ParserResyncTest, MembersAfterAnOpenBlockStayMembers) {
  const Slip cases[] = {
      {"open if", "class A { function f() { if ($x) { return 1; } public function g() {} protected $p; private function h() {} }", 1, 4},
      {"open call", "class A { function f() { g(1, ; } public function g() {} }", 1, 2},
      {"open array", "class A { function f() { $a = [1, 2; } public function g() {} }", 1, 2},
      {"missing ;", "class A { function f() { $a = 1 } public function g() {} var $v; }", 1, 3},
      {"open closure", "class A { function f() { $c = function () { ; } public $q = 1; public function g() {} }", 1, 3},
      {"missing )", "class A { function f($piece) { if ( 10000 < strlen( $piece ) {\n foreach ($a as $b) { $r .= $b; }\n } else { $r = 1; }\n return $r; } public function g() {} }", 1, 2},
      {"stray )", "class A { function f($piece) { if ( 10000 < strlen( $piece ) ) ) {\n foreach ($a as $b) { $r .= $b; }\n } else { $r = 1; }\n return $r; } public function g() {} }", 1, 2},
      {"valid", "class A { function f() { if ($x) { return 1; } } public function g() {} }", 0, 2},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    ASSERT_TRUE(p->Unit) << c.Name;
    EXPECT_EQ(SyntaxErrors(p->Errors), c.Errors) << c.Name;
    int members = -1;
    for (auto* statement : p->Root()->Statements())
      if (auto* type = dynamic_cast<TypeDecl*>(statement)) members = static_cast<int>(type->Members().size());
    EXPECT_EQ(members, c.Members) << c.Name << "\n" << Print(p->Root());
  }
}

TEST(ParserResyncTest, TheErrorNamesTheMemberThatCameTooEarly) {
  auto p = ParsePhp("class A {\n function f() {\n if ($x) {\n return 1;\n }\n public function g() {}\n}");
  ASSERT_EQ(SyntaxErrors(p->Errors), 1);
  const auto& e = p->Errors.Reported.front();
  ASSERT_FALSE(e.Args.empty());
  EXPECT_NE(U8(e.Args[0]).find("'public'"), std::string::npos) << U8(e.Args[0]);
  // At the token itself.
  EXPECT_EQ(e.Position.Start, 52);
  EXPECT_EQ(e.Position.Length, 6);
}

}  // namespace
}  // namespace ParserTesting
