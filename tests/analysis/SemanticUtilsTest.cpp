// Semantic predicates: attributes, deprecation, never-returning routines,
// versions, parameter counts, reachability, needless parentheses and the
// small AST helpers.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "analysis/flow/AstUtils.h"
#include "analysis/flow/ExpectedArgumentPlace.h"
#include "analysis/flow/SemanticUtils.h"
#include "model/contracts/INode.h"
#include "phpdoc/DocBlock.h"
#include "model/contracts/Tables.h"
#include "platform/Exceptions.h"
#include "syntax/PHPDocBlock.h"

namespace {

using namespace FlowTesting;
using Quillon::PHP::ControlFlow::Analysis::Helpers::AstUtils;
using Quillon::PHP::ControlFlow::Analysis::Helpers::SemanticUtils;
using Quillon::PHP::ControlFlow::Nodes::ExpectedArgumentPlace;
using Quillon::PHP::Nodes::Environments::PhpEnvironmentId;
using Quillon::PHP::Nodes::Environments::Version;

// Runs semantic predicates over small PHP snippets, mostly as tables of code and expected answer.
// Parse adds the opening tag, FirstOf picks the first node of the wanted type, and the predicate
// is called on that node or on its signature, attributes or doc comment. Reachability and static
// returns depend on control flow, so their test builds a graph with Build and reads statements
// from its blocks. Each test holds the parsed unit or built graph in a local while it uses nodes
// taken from it.
std::shared_ptr<CodeSourceUnit> Parse(const std::string& code) {
  return CodeSourceUnit::ParseCode(U16("<?php " + code), u"s.php");
}

// Finds the first node of type T, a parent before its children. The search doesn't descend into a
// match, so with nested matches the outermost is returned; without a match the result is null.
template <class T>
class FirstOf final : public TreeVisitor {
 public:
  static T* In(LangElement* root) {
    FirstOf f;
    f.VisitElement(root);
    return f.found;
  }
  void VisitElement(LangElement* e) override {
    // Once something is found, later visits return at once, so a following sibling can't replace
    // the first match.
    if (found || !e) return;
    if (auto* t = dynamic_cast<T*>(e)) {
      found = t;
      return;
    }
    // The qualified call runs the base walk into the children; an unqualified one would come back
    // to this override without end.
    TreeVisitor::VisitElement(e);
  }
  T* found = nullptr;
};

PhpEnvironmentId Php(int major, int minor, const char16_t* runtime = u"php") {
  PhpEnvironmentId id;
  id.Runtime = std::u16string(runtime);
  id.Version = Version(major, minor);
  return id;
}

TEST(SemanticUtilsTest, DeprecationFromAttributesAndDocComments) {
  struct Case {
    const char* Code;
    bool Deprecated;
    // Left empty when the argument is absent or isn't literal text: a reason of $x still makes the
    // function deprecated but gives no reason.
    std::optional<std::u16string> Reason, Replacement;
  } cases[] = {
      {"#[Deprecated(\"a\", \"b\")] function f() {}", true, u"a", u"b"},
      {"#[Deprecated(replacement: \"b\")] function f() {}", true, std::nullopt, u"b"},
      {"#[\\Deprecated(reason: $x)] function f() {}", true, std::nullopt, std::nullopt},
      {"/** @deprecated use g() */ function f() {}", true, u"use g()", std::nullopt},
      {"/** @return int */ function f() {}", false, std::nullopt, std::nullopt},
      {"#[Other] function f() {}", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto unit = Parse(c.Code);
    // Declared inside the loop so that a value set by one row can't satisfy the next.
    std::optional<std::u16string> reason, replacement;
    EXPECT_EQ(SemanticUtils::IsDeprecated(FirstOf<FunctionDecl>::In(unit->Ast()), reason, replacement), c.Deprecated)
        << c.Code;
    EXPECT_EQ(reason, c.Reason) << c.Code;
    EXPECT_EQ(replacement, c.Replacement) << c.Code;
  }
  std::optional<std::u16string> r, s;
  EXPECT_FALSE(SemanticUtils::IsDeprecated(nullptr, r, s));
}

TEST(SemanticUtilsTest, NeverReturningRoutines) {
  struct Case {
    const char* Code;
    // The doc comment type is matched by exact case, so Never isn't never, and the attribute
    // counts only without arguments: NoReturn() does, NoReturn(1) doesn't.
    bool Never;
  } cases[] = {
      {"/** @return never-return */ function f() {}", true},
      {"/** @return never */ function f() {}", true},
      {"/** @return Never */ function f() {}", false},
      {"#[NoReturn] function f() {}", true},
      {"#[NoReturn()] function f() {}", true},
      {"#[NoReturn(1)] function f() {}", false},
      {"function f(): never {}", true},
      {"function f(): void {}", false},
  };
  for (const Case& c : cases) {
    auto unit = Parse(c.Code);
    FunctionDecl* f = FirstOf<FunctionDecl>::In(unit->Ast());
    ASSERT_NE(f, nullptr) << c.Code;
    // A row states its answer in one place at most, so the overloads also meet a missing return
    // type, a missing doc comment or an empty attribute list, and must answer false for them.
    bool never = SemanticUtils::NeverReturns(f->ReturnType()) ||
                 SemanticUtils::NeverReturns(PHPDocBlockHelper::GetDocComment(*f).get()) ||
                 SemanticUtils::NeverReturns(AstExtensions::GetAttributes(*f));
    EXPECT_EQ(never, c.Never) << c.Code;
  }
}

TEST(SemanticUtilsTest, NeverReturningByTheFullDocCommentModel) {
  struct Case {
    const char16_t* Doc;
    bool Never;
    bool Deprecated;
  } cases[] = {
      {u"/** @return never-return */", true, false},
      {u"/** @return Never */", false, false},
      {u"/**\n * @deprecated since 2\n * @return never\n */", true, true},
  };
  for (const Case& c : cases) {
    std::u16string text = c.Doc;
    auto doc = Quillon::PHP::DocComments::DocBlockFactory::Instance().CreateDocBlock(Span(0, static_cast<int32_t>(text.size())), text);
    EXPECT_EQ(SemanticUtils::NeverReturns(doc.get()), c.Never) << U8(text);
    auto unit = Parse("function f() {}");
    FunctionDecl* f = FirstOf<FunctionDecl>::In(unit->Ast());
    // The block is created apart from the function and attached here, so IsDeprecated has to read
    // it from the attached model; the snippet itself has no comment.
    Quillon::PHP::DocComments::DocCommentExtensions::SetPHPDoc(f, doc);
    std::optional<std::u16string> reason, replacement;
    EXPECT_EQ(SemanticUtils::IsDeprecated(f, reason, replacement), c.Deprecated) << U8(text);
    if (c.Deprecated) {
      EXPECT_EQ(reason, std::optional<std::u16string>(u"since 2"));
    }
  }
}

TEST(SemanticUtilsTest, AttributesByNameAndByQualifiedName) {
  // B is an alias of A\B, so B\C resolves to A\B\C. X has no alias and falls into the current
  // namespace as N\X.
  auto unit = Parse("namespace N; use A\\B; #[B\\C, X] function f() {}");
  FunctionDecl* f = FirstOf<FunctionDecl>::In(unit->Ast());
  auto groups = AstExtensions::GetAttributes(*f);
  AttributeElement* found = nullptr;
  // The plain name is compared with the last part of the attribute's name, ignoring case, so c
  // finds B\C.
  EXPECT_TRUE(SemanticUtils::HasAttribute(groups, u"c", &found));
  EXPECT_NE(found, nullptr);
  // found still holds the previous match here, which shows that a failed lookup resets it to null.
  EXPECT_FALSE(SemanticUtils::HasAttribute(groups, u"", &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(SemanticUtils::HasAttribute(groups, QualifiedName::Parse(u"A\\B\\C", true)));
  EXPECT_TRUE(SemanticUtils::HasAttribute(groups, QualifiedName::Parse(u"N\\X", true)));
  EXPECT_FALSE(SemanticUtils::HasAttribute(groups, QualifiedName::Parse(u"X", true)));
  EXPECT_FALSE(SemanticUtils::HasAttribute(SemanticUtils::AttributeGroups(), QualifiedName::Parse(u"X", true)));
}

TEST(SemanticUtilsTest, VersionsParametersAndPlaces) {
  EXPECT_EQ(SemanticUtils::IsPhpVersionOrHigher(Php(8, 4), 8, 4), true);
  EXPECT_EQ(SemanticUtils::IsPhpVersionOrHigher(Php(8, 4), 8, 5), false);
  // The major version decides first: 9.0 is higher than 8.5 although its minor number is lower.
  EXPECT_EQ(SemanticUtils::IsPhpVersionOrHigher(Php(9, 0), 8, 5), true);
  // No value means that the question can't be answered, either because the version is 0.0 or
  // because the runtime isn't php.
  EXPECT_EQ(SemanticUtils::IsPhpVersionOrHigher(Php(0, 0), 8, 0), std::nullopt);
  EXPECT_EQ(SemanticUtils::IsPhpVersionOrHigher(Php(8, 4, u"hhvm"), 8, 0), std::nullopt);

  auto unit = Parse("function f($a, $b = 1, $c) {} function g($a, ...$rest) {} f(1, 2, x: 3);");
  FunctionDecl* f = FirstOf<FunctionDecl>::In(unit->Ast());
  // Only $a counts as required: $c has no default, but it follows $b, which has one.
  EXPECT_EQ(SemanticUtils::GetRequiredParamsCount(f->Signature().FormalParams), 1);
  EXPECT_EQ(SemanticUtils::GetParamsCount(f->Signature().FormalParams), 3);
  EXPECT_EQ(SemanticUtils::GetRealParamsCount(f->Signature().FormalParams), 3);
  auto* g = dynamic_cast<FunctionDecl*>(unit->Ast()->Statements()[1]);
  // A variadic parameter accepts zero arguments, so $rest isn't required.
  EXPECT_EQ(SemanticUtils::GetRequiredParamsCount(g->Signature().FormalParams), 1);
  auto* call = FirstOf<DirectFcnCall>::In(unit->Ast());
  const auto& args = call->CallSignature().Parameters;
  EXPECT_EQ(SemanticUtils::GetParamsCount(args), 3);
  ActualParam arg;
  // The argument is found by node identity and its zero-based index is returned. The call isn't
  // one of its own arguments, hence -1 below.
  EXPECT_EQ(SemanticUtils::GetParamByExpression(args, args[1].GetExpression(), arg), 1);
  EXPECT_EQ(arg.GetExpression(), args[1].GetExpression());
  EXPECT_EQ(SemanticUtils::GetParamByExpression(args, call, arg), -1);

  auto any = ExpectedArgumentPlace::Create(-1, 5), third = ExpectedArgumentPlace::Create(3, 5);
  EXPECT_EQ(any, third);
  // Values that compare equal must also hash alike, or a hash table could miss one when looking
  // for the other.
  EXPECT_EQ(any.GetHashCode(), third.GetHashCode());
  EXPECT_NE(third, ExpectedArgumentPlace::Create(2, 5));
  EXPECT_NE(any, ExpectedArgumentPlace::Create(3, 6));
  // The second value fills the upper 32 bits and the first the lower ones, so (3, 5) packs to
  // 21474836483.
  EXPECT_EQ(third.Packed(), (uint64_t{5} << 32) | 3u);
}

// A stand-alone type member in which just the attribute bits vary; the other answers are fixed.
class Member final : public Quillon::PHP::Nodes::INode, public Quillon::PHP::Nodes::Tables::ITableTypeMember {
 public:
  explicit Member(uint16_t attributes) : attributes_(attributes) {}
  std::u16string_view Name() const override { return u"m"; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  Quillon::PHP::Nodes::NodeKind Kind() const override { return Quillon::PHP::Nodes::NodeKind::Unknown; }
  PhpMemberAttributes MemberAttributes() const override { return static_cast<PhpMemberAttributes>(attributes_); }
  Quillon::PHP::Syntax::Name MemberName() const override { return Quillon::PHP::Syntax::Name(u"m"); }
  QualifiedName MemberOf() const override { return QualifiedName(); }

 private:
  uint16_t attributes_;
};

TEST(SemanticUtilsTest, OverridableMembersReturnsStaticAndReachability) {
  EXPECT_TRUE(SemanticUtils::CanBeOverriden(std::make_unique<Member>(0x02).get()));  // protected
  // Each of these bits is enough by itself to rule out overriding. The temporary unique_ptr lives
  // until the full expression ends, so the raw pointer stays valid during the call.
  for (uint16_t a : {0x01, 0x08, 0x40}) EXPECT_FALSE(SemanticUtils::CanBeOverriden(std::make_unique<Member>(a).get()));
  EXPECT_FALSE(SemanticUtils::CanBeOverriden(nullptr));

  struct Case {
    const char* Code;
    // True needs at least one return, and each must give $this or new static. One return null
    // spoils it, and a bare return doesn't count.
    bool Static;
  } cases[] = {
      {"function f($a) { if ($a) { return $this; } return new static(); }", true},
      {"function f($a) { if ($a) { return $this; } return null; }", false},
      {"function f($a) { echo 1; }", false},
      {"function f($a) { return; }", false},
  };
  for (const Case& c : cases) {
    Built b = Build(c.Code, true);
    std::vector<JumpStmt*> jumps;
    GraphPrinter p(*b.Graph, b.Code);
    for (Block* block : p.Order()) {
      for (Statement* s : block->Statements()) {
        if (auto* j = dynamic_cast<JumpStmt*>(s)) jumps.push_back(j);
      }
    }
    EXPECT_EQ(SemanticUtils::ReturnsStatic(jumps), c.Static) << c.Code;
  }

  // Statements after the return land in a detached block, so echo 0 opens the start block and echo
  // 1 opens the first detached one.
  Built b = Build("echo 0; return; echo 1;");
  GraphPrinter p(*b.Graph, b.Code);
  Statement* first = b.Graph->Start()->Statements()[0];
  Statement* dead = b.Graph->DetachedBlocks()[0]->Statements()[0];
  EXPECT_TRUE(SemanticUtils::IsReachable(b.Graph.get(), first));
  EXPECT_FALSE(SemanticUtils::IsReachable(b.Graph.get(), dead));
  try {
    SemanticUtils::IsReachable(nullptr, first);
    // Reached only if no exception was thrown, in which case the test ends as failed.
    FAIL();
  } catch (const Quillon::Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "cfg");
  }
}

TEST(SemanticUtilsTest, UnnecessaryParentheses) {
  struct Case {
    const char* Code;
    // Equal precedence alone isn't enough: ($a + $b) + $c is how PHP groups anyway, but $a + ($b +
    // $c) would regroup, and that can change a floating point result. Concatenation gives the same
    // string either way, so $a . ($b . $c) is needless.
    bool Unnecessary;
    // Rows that depend on the version set their own. From PHP 8.4, new A() with its argument list
    // can be followed by -> directly, but new A can't. Before PHP 8, . and + had equal precedence,
    // so $a . $b + $c would add to the joined string.
    PhpEnvironmentId Environment = Php(8, 3);
  } cases[] = {
      {"f(($a));", true},
      {"(new A())->m();", true, Php(8, 4)},
      {"(new A())->m();", false},
      {"(new A)->m();", false, Php(8, 4)},
      {"$a * ($b + $c);", false},
      {"$a * ($b * $c);", false},
      {"($a + $b) + $c;", true},
      {"$a - ($b + $c);", false},
      {"$a + ($b + $c);", false},
      {"$a . ($b . $c);", true},
      {"$a && ($b || $c);", false},
      {"$a || ($b && $c);", true},
      {"$a . ($b + $c);", true},
      {"$a . ($b + $c);", false, Php(7, 4)},
      {"$a & ($b | $c);", false},
      {"$a | ($b & $c);", true},
      {"$a ^ ($b & $c);", true},
      {"$a & ($b ^ $c);", false},
      {"$a == ($b & $c);", false},
      {"$x = ($a + 1);", true},
      {"echo ($a + 1);", true},
      {"return ($a ? 1 : 2);", true},
      {"($f)();", true},
      {"($o->p)();", false},
      {"(function () {})();", false},
      {"(FOO)();", false},
      {"(A::$p)();", false},
      {"(A::B)();", false},
      {"exit(($a));", false},
      {"$a + ($b ? 1 : 2);", false},
      {"$a + (\"x$y\");", true},
  };
  // Parentheses around a callee can change its meaning: ($o->p)() calls the value held in a
  // property, while $o->p() calls a method. ($f)() means the same as $f().
  for (const Case& c : cases) {
    auto unit = Parse(c.Code);
    auto* p = FirstOf<EncapsedExpression::ParenthesisExpression>::In(unit->Ast());
    // Fatal, so a row whose snippet yields no parenthesis node stops here instead of passing null
    // to the predicate.
    ASSERT_NE(p, nullptr) << c.Code;
    EXPECT_EQ(SemanticUtils::IsUnnecessary(p, c.Environment), c.Unnecessary) << c.Code;
  }
}

TEST(AstUtilsTest, ThisAssertAndVariables) {
  auto unit = Parse("$this; $this->x; $thiss; assert($a); \\A\\assert($a); $o->assert(1);");
  // Gives the expression of the statement at index i. The cast result isn't tested, so each
  // statement asked for must be an expression statement.
  auto expr = [&](size_t i) { return dynamic_cast<ExpressionStmt*>(unit->Ast()->Statements()[i])->Expression(); };
  EXPECT_TRUE(AstUtils::IsThisVariable(expr(0)));
  EXPECT_FALSE(AstUtils::IsThisVariable(expr(1)));
  EXPECT_FALSE(AstUtils::IsThisVariable(expr(2)));
  EXPECT_EQ(AstUtils::VariableNameOrDefault(expr(2)), std::optional<VariableName>(VariableName(u"thiss")));
  EXPECT_EQ(AstUtils::VariableNameOrDefault(expr(1)), std::nullopt);
  // An unqualified assert is PHP's own function, whereas \A\assert names another function and
  // $o->assert a method.
  EXPECT_TRUE(AstUtils::IsAssert(dynamic_cast<FunctionCall*>(expr(3))));
  EXPECT_FALSE(AstUtils::IsAssert(dynamic_cast<FunctionCall*>(expr(4))));
  EXPECT_FALSE(AstUtils::IsAssert(dynamic_cast<FunctionCall*>(expr(5))));
  // Function names ignore case, and an unqualified call in a namespace falls back to the global
  // function, so this is still assert.
  auto ns = Parse("namespace N; ASSERT($a);");
  EXPECT_TRUE(AstUtils::IsAssert(FirstOf<FunctionCall>::In(ns->Ast())));
  auto fn = Parse("class A { function m($a, $B) {} static function s() {} }");
  auto* m = FirstOf<MethodDecl>::In(fn->Ast());
  EXPECT_TRUE(AstUtils::HasThisVariable(m));
  // Parameter names keep their case: B finds the second parameter and b finds nothing.
  EXPECT_EQ(AstUtils::FormalParamByName(m->Signature().FormalParams, u"B"), m->Signature().FormalParams[1]);
  EXPECT_EQ(AstUtils::FormalParamByName(m->Signature().FormalParams, u"b"), nullptr);
  auto* type = FirstOf<TypeDecl>::In(fn->Ast());
  EXPECT_FALSE(AstUtils::HasThisVariable(dynamic_cast<MethodDecl*>(type->Members()[1])));
  EXPECT_EQ(AstUtils::GetContainingSourceUnit(m), fn.get());
}

}  // namespace
