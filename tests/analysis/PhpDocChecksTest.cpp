// The doc-comment checks: tag typos, type names, parameter names, data
// providers and the @extends/@implements tags, each with its code, span,
// argument and suggestion.
#include <gtest/gtest.h>

#include "ValidationRows.h"
#include "ValidationTestSupport.h"
#include "analysis/validation/PHPDocAnalysis.h"
#include "platform/Utf.h"

namespace Quillon::Testing {
namespace {

using Row = ReportRow;

// Classes the lookup knows, for the rows that look names up.
const FakeClassLookup& Graph() {
  // Built once and shared by all rows. A null declaration still makes the name known, which is
  // enough for rows that only ask whether a class exists. Keys are full names without a leading
  // backslash.
  static const FakeClassLookup graph = [] {
    FakeClassLookup g;
    for (const char16_t* name : {u"Base", u"Other", u"Iface", u"App\\Known", u"Global", u"Lib\\Thing"}) g.Classes[name] = nullptr;
    return g;
  }();
  return graph;
}

// Each row gets a validator of its own, so no answer carries over from one row to the next. Where
// a row expects 0 findings, it asserts that this code stays silent for the source.
void CheckRows(const std::vector<Row>& rows, bool reportUnknown) {
  for (const auto& row : rows) {
    auto visitor = MakeValidator(8, 2, Graph(), reportUnknown);
    const Validated v = ValidateWith(*visitor, row.code);
    CheckReports(v, row);
    // Every doc-comment code is of the doc-comment kind.
    for (const auto& e : v.Errors) {
      const bool docCode = e->Info().Code() >= 6501 && e->Info().Code() <= 6513;
      // Reads as an implication: codes from 6501 to 6513 must be of the doc-comment kind, while
      // others such as 413 or 417 pass whatever their kind.
      EXPECT_TRUE(!docCode || e->Info().Kind() == PHP::ControlFlow::Analysis::Errors::ErrorKind::PhpDoc) << row.code;
    }
  }
}

// The code depends on how the tag is wrong: a misspelling gives 6501, a type name used as a tag
// gives 6502 and is moved behind @var, and a wrong form of a known tag gives 6503. A tag that
// resembles nothing known gets no 6503.
TEST(PhpDocChecksTest, TagNames) {
  CheckRows({
      {"<?php /** @parm int $a */ function f($a) {}", 6501, 1, "@parm", "@parm", "@param"},
      {"<?php /** @int */ function f() {}", 6502, 1, "@int", "@int", "@var int"},
      {"<?php /** @returns int */ function f() {}", 6503, 1, "@returns", "@returns", "@return"},
      {"<?php /** @throw E */ function f() {}", 6503, 1, "@throw", "", "@throws"},
      {"<?php /** @whatever */ function f() {}", 6503, 0, "", "", ""},
      {"<?php /** @param int $a */ function f($a) {}", 6501, 0, "", "", ""},
      // An imported annotation class is no typo.
      {"<?php use A\\Parm; /** @parm */ function f() {}", 6501, 0, "", "", ""},
  }, false);
  // Each typo is a message with its text.
  auto v = Validate(8, 2, "<?php /** @parm int $a */ function f($a) {}");
  // Asserted rather than expected, because the lines below index the first finding.
  ASSERT_EQ(v.Of(6501).size(), 1u);
  EXPECT_EQ(v.Of(6501)[0]->Severity(), PHP::ControlFlow::Analysis::Errors::AnalysisSeverity::Message);
  EXPECT_EQ(Platform::Utf16ToUtf8(v.Of(6501)[0]->ToString()), "'@parm' tag is not defined. Did you mean '@param'?");
}

// These findings need no class lookup. The same type can be right or wrong depending on its tag:
// void is refused for @param but accepted for @return, and a leading ! is refused in @param but
// accepted in @psalm-assert. An unknown parameter is reported with the dollar sign in the span but
// not in the argument. It is also found inside a conditional return type, and not reported where
// the comment stands before a plain statement.
TEST(PhpDocChecksTest, TypesAndParameters) {
  CheckRows({
      {"<?php /** @param void $x */ function f($x) {}", 6505, 1, "void", "void", ""},
      {"<?php /** @var null */ $a = 1;", 6505, 1, "null", "null", ""},
      {"<?php /** @return void */ function f() {}", 6505, 0, "", "", ""},
      {"<?php /** @param int $y */ function f($x) {}", 6508, 1, "$y", "y", ""},
      {"<?php /** @param int $x */ function f($x) {}", 6508, 0, "", "", ""},
      {"<?php class C { /** @param int $y */ function m($x) {} }", 6508, 1, "$y", "y", ""},
      {"<?php /** @param int $y */ $a = 1;", 6508, 0, "", "", ""},
      {"<?php /** @return ($y is int ? int : string) */ function f($x) {}", 6508, 1, "$y", "y", ""},
      {"<?php /** @return \\int */ function f() {}", 6513, 1, "\\int", "\\int", "int"},
      {"<?php use Lib\\Thing; /** @return \\Lib\\Thing */ function f() {}", 6513, 1, "\\Lib\\Thing", "\\Lib\\Thing", "Thing"},
      {"<?php /** @param !int $x */ function f($x) {}", 6505, 1, "!", "!", ""},
      {"<?php /** @psalm-assert !int $x */ function f($x) {}", 6505, 0, "", "", ""},
      {"<?php /** @property int */ class C {}", 6507, 1, "@property", "", ""},
      // A template parameter written fully qualified.
      {"<?php /** @template T */ function f() { /** @var \\T $x */ $x = 1; }", 6505, 1, "\\T", "\\T", "T"},
  }, false);
}

// With lookups on, a name is resolved in its namespace first: in App, Known is found as App\Known,
// while Global exists only at the root and gets the suggestion \Global. The fake lookup compares
// by exact case, so BASE is missing although Base is known, whereas the built-in STRING is
// accepted in any case. A missing data provider is reported in a class but not in a trait, since
// the class that uses the trait may supply the method.
TEST(PhpDocChecksTest, ClassNamesWhenLookedUp) {
  CheckRows({
      {"<?php /** @return callback */ function f() {}", 6504, 1, "callback", "callback", "callable"},
      {"<?php /** @return dynamic */ function f() {}", 6504, 1, "", "dynamic", "mixed"},
      {"<?php /** @return Base */ function f() {}", 413, 0, "", "", ""},
      {"<?php /** @return Missing */ function f() {}", 413, 1, "Missing", "Missing", ""},
      {"<?php /** @return STRING */ function f() {}", 413, 0, "", "", ""},
      // A name met again in the file is answered as the first time, and a
      // spelling the lookup tells apart is looked up on its own.
      {"<?php /** @return Missing */ function f() {} /** @return Missing */ function g() {}", 413, 2, "Missing", "Missing", ""},
      {"<?php /** @return Base */ function f() {} /** @return BASE */ function g() {}", 413, 1, "BASE", "BASE", ""},
      {"<?php namespace App; /** @return Global */ function f() {}", 6506, 1, "Global", "Global", "\\Global"},
      {"<?php namespace App; /** @return Known */ function f() {}", 6506, 0, "", "", ""},
      {"<?php /** @implements Base */ class C extends Base {}", 6510, 1, "@implements", "extends", "@extends"},
      {"<?php /** @extends Iface */ class C implements Iface {}", 6510, 1, "@extends", "implements", "@implements"},
      {"<?php /** @extends Other */ class C extends Base {}", 6509, 1, "Other", "extends", ""},
      {"<?php /** @extends Base */ class C extends Base {}", 6509, 0, "", "", ""},
      {"<?php /** @phpstan-require-extends Base */ class C {}", 6511, 1, "", "", ""},
      {"<?php /** @phpstan-require-extends Base */ trait T {}", 6511, 0, "", "", ""},
      {"<?php /** @phpstan-require-extends */ class C {}", 6512, 1, "", "", ""},
      {"<?php class T { /** @dataProvider nope */ function t() {} }", 417, 1, "nope", "", ""},
      {"<?php trait T { /** @dataProvider nope */ function t() {} }", 417, 0, "", "", ""},
  }, true);
  // A provider of a base class is found through the class lookup.
  const std::string code = "<?php class B { function p() {} } class T extends B { /** @dataProvider p */ function t() {} }";
  // This result has to stay alive for the rest of the test: the graph below holds a bare pointer
  // to a class declaration inside its syntax tree.
  auto first = Validate(8, 2, code);
  FakeClassLookup graph;
  // Class B is the first statement of the source. Unlike the null entries of the shared graph,
  // this one needs a real declaration, because its methods are searched for p.
  graph.Classes[u"B"] = dynamic_cast<const PHP::Syntax::Ast::TypeDecl*>(first.Unit->Ast()->Statements()[0]);
  // The cast gives null if the statement is not a type declaration, and B would then be known but
  // have no methods to search.
  ASSERT_NE(graph.Classes[u"B"], nullptr);
  auto visitor = MakeValidator(8, 2, graph, true);
  EXPECT_TRUE(ValidateWith(*visitor, code).Of(417).empty());
  // With B gone from the lookup the provider is reported, although the same source declares B.
  // That shows the base class is reached through the lookup and not by searching the file. A new
  // validator is made after the change, so the earlier answer for B plays no part.
  graph.Classes.clear();
  auto unresolved = MakeValidator(8, 2, graph, true);
  EXPECT_EQ(ValidateWith(*unresolved, code).Of(417).size(), 1u);
  // Without lookups no class name is reported.
  CheckRows({
      {"<?php /** @return callback */ function f() {}", 6504, 0, "", "", ""},
      {"<?php /** @return Missing */ function f() {}", 413, 0, "", "", ""},
      {"<?php /** @implements Base */ class C extends Base {}", 6510, 0, "", "", ""},
  }, false);
}

}  // namespace
}  // namespace Quillon::Testing
