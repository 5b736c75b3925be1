// The validator chosen for a project, the walk's file-level checks
// (namespace placement, PSR-4 class names) and its robustness.
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::Environments::PhpEnvironmentId;
using PHP::Nodes::Environments::Version;

// Casts are tried from the lowest version up and the first to succeed names the object, so a class
// derived from one of a lower version would get that lower label. An object that matches none of
// them is "base".
std::string ClassOf(const V::BasePhpAnalysis& a) {
  if (dynamic_cast<const V::Php54Analysis*>(&a)) return "54";
  if (dynamic_cast<const V::Php55Analysis*>(&a)) return "55";
  if (dynamic_cast<const V::Php56Analysis*>(&a)) return "56";
  if (dynamic_cast<const V::Php70Analysis*>(&a)) return "70";
  if (dynamic_cast<const V::Php71Analysis*>(&a)) return "71";
  if (dynamic_cast<const V::Php72Analysis*>(&a)) return "72";
  if (dynamic_cast<const V::Php73Analysis*>(&a)) return "73";
  if (dynamic_cast<const V::Php74Analysis*>(&a)) return "74";
  if (dynamic_cast<const V::Php80Analysis*>(&a)) return "80";
  if (dynamic_cast<const V::Php81Analysis*>(&a)) return "81";
  if (dynamic_cast<const V::Php82Analysis*>(&a)) return "82";
  if (dynamic_cast<const V::Php83Analysis*>(&a)) return "83";
  if (dynamic_cast<const V::Php84Analysis*>(&a)) return "84";
  if (dynamic_cast<const V::Php85Analysis*>(&a)) return "85";
  return "base";
}

// The runtime name is compared without regard to case, and a missing or empty one counts as PHP,
// while "hack" gets the base class. Versions 4.4 and 5.3 are raised to the 5.4 class, but 0.3 is
// not. A gap or a version past the newest, such as 5.7, 7.5 or 8.6, falls back to the base class
// and not to a neighbour.
TEST(AnalysisDriverFactoryTest, PicksTheClassOfTheEnvironment) {
  struct Row {
    std::optional<std::u16string> runtime;
    int major, minor;
    bool hasEnvironment;
    std::string expected;
  } rows[] = {
      {u"php", 8, 1, true, "81"},   {u"PHP", 8, 1, true, "81"},  {u"pHp", 8, 1, true, "81"},
      {std::nullopt, 8, 2, true, "82"}, {u"", 7, 4, true, "74"}, {u"hack", 8, 1, true, "base"},
      {u"php", 7, 5, true, "base"}, {u"php", 9, 0, true, "base"}, {u"php", 0, 3, true, "base"},
      {u"php", 5, 3, true, "54"},   {u"php", 4, 4, true, "54"},  {u"php", 5, 4, true, "54"},
      {u"php", 5, 7, true, "base"}, {u"php", 8, 5, true, "85"},  {u"php", 8, 6, true, "base"},
      {u"php", 8, 1, false, "base"},
  };
  for (const auto& row : rows) {
    FakeProject project;
    // Without an environment the row's version goes unused: the last row names 8.1 and still
    // expects "base".
    if (row.hasEnvironment) {
      PhpEnvironmentId id;
      id.Runtime = row.runtime;
      id.Version = Version(row.major, row.minor);
      project.Env = id;
    }
    auto visitor = V::AnalysisDriverFactory::CreateAnalysisVisitor(&project, false);
    EXPECT_EQ(ClassOf(*visitor), row.expected) << row.major << "." << row.minor;
  }
  // The factory and the constructor both refuse null. EXPECT_THROW also accepts types derived from
  // std::exception, so the concrete type is left open.
  EXPECT_THROW(V::AnalysisDriverFactory::CreateAnalysisVisitor(nullptr, false), std::exception);
  EXPECT_THROW(V::BasePhpAnalysis(nullptr, false), std::exception);
}

// Inline text before the opening tag counts as code, even an HTML comment, while a shebang line, a
// declare, a doc comment and a lone semicolon do not. Code between two namespaces belongs to the
// first and is not reported.
TEST(NamespacePlacementTest, OnlyDeclarationsMayPrecedeANamespace) {
  struct Row {
    std::string code;
    std::string reportedText;  // empty: no report
  } rows[] = {
      {"<?php echo 1; namespace N;", "echo 1;"},
      {"<?php declare(strict_types=1); namespace N;", ""},
      {"#!/usr/bin/env php\n<?php namespace N;", ""},
      {"hello\n<?php namespace N;", "hello\n"},
      {"<!-- x -->\n<?php namespace N;", "<!-- x -->\n"},
      {"<?php /** doc */ namespace N;", ""},
      {"<?php ; namespace N;", ""},
      {"<?php namespace A; echo 1; namespace B;", ""},
      {"<?php $x = 1; namespace N;", "$x = 1;"},
  };
  for (const auto& row : rows) {
    auto v = Validate(0, 0, row.code);
    auto errors = v.Of(2432);
    if (row.reportedText.empty()) {
      EXPECT_TRUE(errors.empty()) << row.code;
    } else {
      // An assertion, because the lines below index errors[0].
      ASSERT_EQ(errors.size(), 1u) << row.code;
      EXPECT_EQ(v.Text(errors[0]->Span()), row.reportedText) << row.code;
      EXPECT_TRUE(errors[0]->Arguments().empty());
    }
  }
}

TEST(PsrClassNameTest, Psr4RuleNamesTheExpectedClassAndPath) {
  FakeComposer composer;
  composer.Root = u"/proj/";
  composer.Rule.Prefix = u"App\\";
  composer.Rule.Directory = u"src/";
  FakeProject project;
  project.Composer = &composer;

  // Each call builds a new visitor but captures project by reference, and project points at
  // composer, so a change to composer.Rule takes effect in the next run.
  auto run = [&](const std::string& code, const std::u16string& path) {
    V::BasePhpAnalysis visitor(&project.Graph, false, &project);
    return ValidateWith(visitor, code, path);
  };
  {
    auto v = run("<?php namespace App; class User {}", u"/proj/src/Person.php");
    auto errors = v.Of(6609);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(v.Text(errors[0]->Span()), "User");
    // The arguments cover both ways to make the two agree: the class as declared, the class the
    // path asks for, and the file name that would suit the declared class. The suggestion is the
    // simple name alone, like the span.
    EXPECT_EQ(errors[0]->Arguments()[0].ToString(), u"App\\User");
    EXPECT_EQ(errors[0]->Arguments()[1].ToString(), u"App\\Person");
    EXPECT_EQ(errors[0]->Arguments()[2].ToString(), u"User.php");
    EXPECT_EQ(errors[0]->Suggestion(), u"Person");
    EXPECT_EQ(errors[0]->Properties().GetProperty<V::PsrExpectedPath>().Path, u"/proj/src/User.php");
  }
  {
    // Namespace parts after the prefix are directories of the expected path.
    auto v = run("<?php namespace App\\Sub; class User {}", u"/proj/src/Sub/Person.php");
    auto errors = v.Of(6609);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->Properties().GetProperty<V::PsrExpectedPath>().Path, u"/proj/src/Sub/User.php");
    // Taking /proj/src/ and the extension off the path leaves Sub/Person, which after the prefix
    // becomes App\Sub\Person.
    EXPECT_EQ(errors[0]->Arguments()[1].ToString(), u"App\\Sub\\Person");
  }
  // A file name that differs from the class only in case is accepted.
  EXPECT_TRUE(run("<?php namespace App; class User {}", u"/proj/src/user.php").Of(6609).empty());
  // A second class in the file silences the check, even though neither is named Person.
  EXPECT_TRUE(run("<?php namespace App; class User {} class Other {}", u"/proj/src/Person.php").Of(6609).empty());
  // The rule applies only when the namespace lies under its prefix and, in the next line, the file
  // under its directory.
  EXPECT_TRUE(run("<?php namespace Other; class User {}", u"/proj/src/Person.php").Of(6609).empty());
  EXPECT_TRUE(run("<?php namespace App; class User {}", u"/elsewhere/Person.php").Of(6609).empty());
  // The same code and path that gave a report at the top give none once the rule is of the PSR-0
  // kind.
  composer.Rule.Kind = PHP::Composer::PsrRuleKind::Psr0;
  EXPECT_TRUE(run("<?php namespace App; class User {}", u"/proj/src/Person.php").Of(6609).empty());
  composer.Rule.Kind = PHP::Composer::PsrRuleKind::Psr4;
  // A file name that is no class name leaves the expected simple name empty.
  auto v = run("<?php namespace App; class User {}", u"/proj/src/my-user.php");
  ASSERT_EQ(v.Of(6609).size(), 1u);
  EXPECT_EQ(v.Of(6609)[0]->Arguments()[1].ToString(), u"App\\");
}

TEST(ValidationWalkTest, UnsetErrorsCollectNothing) {
  FakeClassLookup graph;
  auto visitor = MakeValidator(5, 4, graph, true);
  // Parsed with the 8.5 feature set although the validator is for 5.4, so that the enum reaches
  // the walk as an enum.
  auto unit = PHP::Syntax::CodeSourceUnit::ParseCode(
      u"<?php echo 1; namespace N; enum E: float { case A; } class C { static function f() {} }", u"t.php", nullptr,
      nullptr, PHP::Syntax::LanguageFeatures::Php85Set);
  ASSERT_TRUE(unit->Ast());
  EXPECT_EQ(visitor->Errors(), nullptr);
  // No expectation follows: the test passes when the walk gets through code with reportable parts,
  // such as the echo before the namespace, while Errors() is null.
  visitor->VisitGlobalCode(*unit->Ast());
}

}  // namespace
}  // namespace Quillon::Testing

namespace Quillon::Testing {
namespace {

// Records the calls the walk hands to the function call check. The override does not call the base
// method, so the base version of that check does not run.
class CallRecorder final : public V::BasePhpAnalysis {
 public:
  using V::BasePhpAnalysis::BasePhpAnalysis;
  std::vector<std::u16string> Calls;
  void CheckSimpleFunctionCall(PHP::Syntax::Ast::DirectFcnCall& x) override { Calls.push_back(x.SimpleName().ToString()); }
};

TEST(ValidationWalkTest, CallChainsAreFollowedAndOnlyPlainCallsChecked) {
  FakeClassLookup graph;
  CallRecorder visitor(&graph, false);
  ValidateWith(visitor, "<?php f(); \\g(); N\\h(); $o->m(); A::s(); f()->x(1)->y(k(2));");
  // N\h() is missing because its name is qualified, and method and static calls are not function
  // calls. In the last statement k comes before f: the walk starts at the outermost call, y,
  // visits its arguments, and then moves inward to the root of the chain.
  EXPECT_EQ(visitor.Calls, (std::vector<std::u16string>{u"f", u"g", u"k", u"f"}));
  // The arguments of every call of a chain are visited.
  auto v = Validate(5, 5, "<?php $a->b(2 ** 3)->c(1 ** 2)->d(...$e);");
  // One report for each link: the two ** operators and the unpacked argument all arrived in PHP
  // 5.6, one version after the validator's.
  EXPECT_EQ(v.Of(6401).size(), 3u);
  // A long chain of calls costs no recursion.
  std::string code = "<?php $a";
  // Each call is the target of the next, so the tree is 50,000 levels deep and one stack frame per
  // level could exhaust the stack.
  for (int i = 0; i < 50000; ++i) code += "->m(1)";
  code += ";";
  CallRecorder deep(&graph, false);
  ValidateWith(deep, code);
  EXPECT_TRUE(deep.Calls.empty());
}

}  // namespace
}  // namespace Quillon::Testing
