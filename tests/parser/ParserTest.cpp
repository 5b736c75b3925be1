// Snippets parsed end to end: the tree's shape, the names it resolves, and
// the errors the actions report.
#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "parser/ParsedFileUnit.h"
#include "parser/TokensCollection.h"
#include "syntax/PHPDocBlock.h"

namespace ParserTesting {
namespace {

struct ShapeCase {
  const char* Code;
  const char* Tree;
};

// The first statement of the snippet, printed.
std::string FirstStatement(const Parsed& p) {
  if (!p.Root() || p.Root()->Statements().empty()) return "<none>";
  return Print(p.Root()->Statements()[0]);
}

TEST(ParserShapeTest, OperatorsGroupByPrecedenceAndAssociativity) {
  const ShapeCase cases[] = {
      {"$a ? $b : $c ? $d : $e;",
       "ExpressionStmt(ConditionalEx(ConditionalEx(LocalDirectVarUse $a LocalDirectVarUse $b LocalDirectVarUse $c) LocalDirectVarUse $d LocalDirectVarUse $e))"},
      {"$a ?? $b ?? $c;",
       "ExpressionStmt(CommonBinaryEx Coalesce(LocalDirectVarUse $a CommonBinaryEx Coalesce(LocalDirectVarUse $b LocalDirectVarUse $c)))"},
      {"-2 ** 2;",
       "ExpressionStmt(UnaryEx Minus(CommonBinaryEx Pow(LongIntLiteral 2 LongIntLiteral 2)))"},
      {"print $a and $b;",
       "ExpressionStmt(CommonBinaryEx And(UnaryEx Print(LocalDirectVarUse $a) LocalDirectVarUse $b))"},
      {"$a = $b += 1;",
       "ExpressionStmt(AssignValue AssignValue(LocalDirectVarUse $a GenericValueAssignEx AssignAdd(LocalDirectVarUse $b LongIntLiteral 1)))"},
      {"!$a instanceof B;",
       "ExpressionStmt(UnaryEx LogicNegation(InstanceOfEx(LocalDirectVarUse $a ClassTypeRef B)))"},
      {"$a . $b + $c;",
       "ExpressionStmt(ConcatBinaryEx Concat(LocalDirectVarUse $a CommonBinaryEx Add(LocalDirectVarUse $b LocalDirectVarUse $c)))"},
      {"$a && $b || $c;",
       "ExpressionStmt(CommonBinaryEx Or(CommonBinaryEx And(LocalDirectVarUse $a LocalDirectVarUse $b) LocalDirectVarUse $c))"},
      {"$a = &$b;",
       "ExpressionStmt(RefAssignEx AssignRef(LocalDirectVarUse $a LocalDirectVarUse $b))"},
      {"(int) $a + 1;",
       "ExpressionStmt(CommonBinaryEx Add(UnaryEx Int64Cast(LocalDirectVarUse $a) LongIntLiteral 1))"},
      {"$x = fn($y) => $y + 1;",
       "ExpressionStmt(AssignValue AssignValue(LocalDirectVarUse $x ArrowFunctionExpr(FormalParam CommonBinaryEx Add(LocalDirectVarUse $y LongIntLiteral 1))))"},
      {"$a?->b()->c;",
       "ExpressionStmt(MemberDirectVarUse $c(MemberDirectFcnCall \\b(LocalDirectVarUse $a)))"},
      {"[$a, [, $b]] = $c;",
       "ExpressionStmt(AssignValue AssignValue(ArrayEx(LocalDirectVarUse $a ArrayEx(LocalDirectVarUse $b)) LocalDirectVarUse $c))"},
      {"A::$b::c();",
       "ExpressionStmt(DirectStMtdCall(IndirectTypeRef (DirectStFldUse(ClassTypeRef A))))"},
      {"new A(...$b);",
       "ExpressionStmt(NewEx(ClassTypeRef A LocalDirectVarUse $b))"},
      {"f(...);",
       "ExpressionStmt(SimpleLocalDirectFcnCall \\f)"},
      {"match ($a) { 1, 2 => 'x', default => 'y', };",
       "ExpressionStmt(MatchEx(LocalDirectVarUse $a MatchArm(LongIntLiteral 1 LongIntLiteral 2 Utf8SimpleStringLiteral 'x') MatchArm(Utf8SimpleStringLiteral 'y')))"},
      {"$a = \"x{$b['k']}y$c->d\";",
       "ExpressionStmt(AssignValue AssignValue(LocalDirectVarUse $a DoubleQuotedExpression(ConcatEx(Utf8StringLiteral 'x' BracesExpression(SimpleItemUse(Utf8SimpleStringLiteral 'k' LocalDirectVarUse $b)) Utf8StringLiteral 'y' MemberDirectVarUse $d(LocalDirectVarUse $c)))))"},
      {"`ls $a`;",
       "ExpressionStmt(ShellEx(BackQuotedExpression(ConcatEx(Utf8StringLiteral 'ls ' LocalDirectVarUse $a))))"},
      {"static fn() => 1;",
       "ExpressionStmt(ArrowFunctionExpr(LongIntLiteral 1))"},
      {"list('a' => $x, 'b' => list($y)) = $z;",
       "ExpressionStmt(AssignValue AssignValue(ArrayEx(Utf8SimpleStringLiteral 'a' LocalDirectVarUse $x Utf8SimpleStringLiteral 'b' ArrayEx(LocalDirectVarUse $y)) LocalDirectVarUse $z))"},
      {"isset($a, $b,);",
       "ExpressionStmt(IssetEx(LocalDirectVarUse $a LocalDirectVarUse $b))"},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    EXPECT_TRUE(p->Errors.Reported.empty()) << c.Code;
    EXPECT_EQ(FirstStatement(*p), c.Tree) << c.Code;
  }
}

}  // namespace
}  // namespace ParserTesting

namespace ParserTesting {
namespace {

std::string Statement(const Parsed& p, size_t i) {
  if (!p.Root() || p.Root()->Statements().size() <= i) return "<none>";
  return Print(p.Root()->Statements()[i]);
}

TEST(ParserErrorTest, TableOfSnippetsAndTheirErrors) {
  struct Case {
    const char* Code;
    int32_t Id;  // the error expected, 0 for none
    int Count;
  };
  const Case cases[] = {
      {"1 + 2 = 3;", 2014, 1},
      {"use A; use B\\A;", 2040, 1},
      {"use A\\B as X; use C\\D as x;", 2040, 1},
      {"use const A\\B as X; use const C\\D as x;", 0, 0},
      {"use A\\f; use function A\\f;", 0, 0},
      {"use A\\{B, C,};", 0, 0},
      {"namespace A; namespace B { }", 2060, 1},
      {"namespace A; namespace B { } namespace C;", 2060, 2},
      {"f()++;", 2015, 1},
      {"class C { private private $a; }", 1043, 1},
      {"class C { public public $a; }", 1043, 1},
      {"class C { private protected function f() {} }", 1043, 1},
      {"class C { public private(set) int $a; }", 0, 0},
      {"class C { public static final function f() {} }", 0, 0},
      {"function f(public private $a) {}", 1043, 1},
      {"class C extends parent {}", 1022, 1},
      {"$a = &new B;", 181, 1},
      // A by-reference parameter after a type, with a line break before its name.
      {"function f(A &\n $x) {}", 0, 0},
      {"function f(A & /* c */ $x) {}", 2014, 1},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    EXPECT_NE(p->Root(), nullptr) << c.Code;
    if (c.Id == 0) {
      EXPECT_TRUE(p->Errors.Reported.empty()) << c.Code << ": " << p->Errors.Reported[0].Id;
    } else {
      EXPECT_EQ(p->Errors.Count(c.Id), c.Count) << c.Code;
    }
  }
}

TEST(ParserErrorTest, AliasInUseNamesTheLaterClauseAndKeepsIt) {
  auto p = ParsePhp("use A\\B; use C\\B; new B;");
  ASSERT_EQ(p->Errors.Reported.size(), 1u);
  const auto& e = p->Errors.Reported[0];
  EXPECT_EQ(e.Id, 2040);
  EXPECT_EQ(e.Position.Start, 13);  // "C\B"
  EXPECT_EQ(e.Position.Length, 3);
  ASSERT_EQ(e.Args.size(), 2u);
  EXPECT_EQ(U8(e.Args[0]), "C\\B");
  EXPECT_EQ(U8(e.Args[1]), "B");
  EXPECT_EQ(Statement(*p, 2), "ExpressionStmt(NewEx(TranslatedTypeRef C\\B(ClassTypeRef B)))");
}

TEST(ParserErrorTest, IncrementOfACallYieldsTheCall) {
  auto p = ParsePhp("f()++;");
  EXPECT_EQ(Statement(*p, 0), "ExpressionStmt(SimpleLocalDirectFcnCall \\f)");
}

TEST(ParserNamesTest, FunctionsAndConstantsResolveWithFallback) {
  const ShapeCase cases[] = {
      {"namespace N; strlen();", "\\N\\strlen|\\strlen"},
      {"namespace N; \\f();", "\\f"},
      {"namespace N; A\\f();", "\\N\\A\\f"},
      {"namespace N; use X\\Y as A; A\\f();", "\\X\\Y\\f"},
      {"namespace N; use function X\\g; g();", "\\X\\g"},
      {"strlen();", "\\strlen"},
      {"namespace N; namespace\\f();", "\\N\\f"},
      // Names of one part and of several in every place a namespace name stands.
      {"namespace N\\M; g();", "\\N\\M\\g|\\g"},
      {"namespace N { use A; A\\f(); }", "\\A\\f"},
      {"namespace N\\M { use A\\B; B\\f(); }", "\\A\\B\\f"},
      {"use A as C; C\\f();", "\\A\\f"},
      {"use A\\{B}; B\\f();", "\\A\\B\\f"},
      {"use A\\B\\{C, function d}; d();", "\\A\\B\\d"},
      {"namespace N; namespace\\A\\f();", "\\N\\A\\f"},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    ASSERT_NE(p->Root(), nullptr) << c.Code;
    std::string printed = Print(p->Root());
    EXPECT_NE(printed.find(std::string("DirectFcnCall ") + c.Tree + ")"), std::string::npos)
        << c.Code << " gives " << printed;
  }
}

TEST(ParserNamesTest, TrueFalseAndNullStayUntranslated) {
  auto p = ParsePhp("namespace N; TRUE; null; X;");
  auto* ns = dynamic_cast<NamespaceDecl*>(p->Root()->Statements()[0]);
  ASSERT_NE(ns, nullptr);
  auto& body = ns->Body()->Statements();
  ASSERT_EQ(body.size(), 3u);
  auto name = [&](size_t i) {
    auto* use = dynamic_cast<GlobalConstUse*>(static_cast<ExpressionStmt*>(body[i])->Expression());
    const TranslatedQualifiedName& n = use->FullName();
    return U8(n.ResolvedName.QualifiedName.ToString()) + (n.FallbackName ? "|" + U8(n.FallbackName->ToString()) : "");
  };
  EXPECT_EQ(name(0), "TRUE");
  EXPECT_EQ(name(1), "null");
  EXPECT_EQ(name(2), "N\\X|X");
}

TEST(ParserNamesTest, SelfParentAndStaticFollowTheEnclosingClass) {
  const ShapeCase cases[] = {
      {"namespace N; class C { function f(self $a) {} }", "TranslatedTypeRef N\\C"},
      {"trait T { function f(self $a) {} }", "ReservedTypeRef self"},
      {"new class { function f(self $a) {} };", "ReservedTypeRef self"},
      {"class C { function f(parent $a) {} }", "ReservedTypeRef parent"},
      {"class C extends B { function f(parent $a) {} }", "TranslatedTypeRef B"},
      {"class C { function f(): static {} }", "ReservedTypeRef static"},
      {"namespace N; function f(Foo $a) {}", "TranslatedTypeRef N\\Foo"},
      {"function f(int $a) {}", "PrimitiveTypeRef int"},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    std::string printed = Print(p->Root());
    EXPECT_NE(printed.find(c.Tree), std::string::npos) << c.Code << " gives " << printed;
  }
  // Below PHP 7 "int" is a class name like any other.
  auto old = ParsePhp("namespace N; function f(int $a) {}", true, LanguageFeatures::Php56Set);
  EXPECT_NE(Print(old->Root()).find("ClassTypeRef int"), std::string::npos) << Print(old->Root());
}

TEST(ParserStructureTest, UnbracketedNamespacesGetTheStatementsThatFollowThem) {
  auto p = ParsePhp("namespace A; f(); namespace B; g(); h();");
  ASSERT_EQ(p->Root()->Statements().size(), 2u);
  EXPECT_EQ(Statement(*p, 0), "NamespaceDecl(SimpleBlockStmt(ExpressionStmt(LocalDirectFcnCall \\A\\f|\\f)))");
  EXPECT_EQ(Statement(*p, 1),
            "NamespaceDecl(SimpleBlockStmt(ExpressionStmt(LocalDirectFcnCall \\B\\g|\\g) "
            "ExpressionStmt(LocalDirectFcnCall \\B\\h|\\h)))");
  auto empty = ParsePhp("namespace A; f(); namespace B;");
  auto* b = dynamic_cast<NamespaceDecl*>(empty->Root()->Statements()[1]);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Body()->Statements().empty());
  EXPECT_EQ(b->Body()->Span().Start, b->Span().End());
}

TEST(ParserStructureTest, AlternativeSyntaxBuildsColonBlocks) {
  auto p = ParsePhp("if ($a): f(); elseif ($b): g(); else: h(); endif;");
  EXPECT_TRUE(p->Errors.Reported.empty());
  EXPECT_EQ(Statement(*p, 0),
            "IfStmt(LocalDirectVarUse $a ColonBlockStmt(ExpressionStmt(SimpleLocalDirectFcnCall \\f)) "
            "LocalDirectVarUse $b ColonBlockStmt(ExpressionStmt(SimpleLocalDirectFcnCall \\g)) "
            "ColonBlockStmt(ExpressionStmt(SimpleLocalDirectFcnCall \\h)))");
  auto* chain = dynamic_cast<IfStmt*>(p->Root()->Statements()[0]);
  ASSERT_NE(chain, nullptr);
  auto loops = ParsePhp("while ($a): endwhile; foreach ($a as $k => $v): endforeach; switch ($a): case 1: endswitch;");
  EXPECT_TRUE(loops->Errors.Reported.empty());
  EXPECT_EQ(loops->Root()->Statements().size(), 3u);
}

// A block of one statement keeps it without a list of its own; every kind of
// body (braced, colon, case, try, function, method, closure, a block cut short)
// keeps its statements, their spans and the doc comments merged around them,
// whether it holds none, one or more.
TEST(ParserStructureTest, BodiesOfNoneOneOrMoreStatementsKeepThemAndTheirDocComments) {
  const ShapeCase cases[] = {
      {"{ f(); } { f(); g(); } { }",
       "GlobalCode@0:-1(BlockStmt@6:8(ExpressionStmt@8:4(SimpleLocalDirectFcnCall \\f@8:3)) "
       "BlockStmt@15:13(ExpressionStmt@17:4(SimpleLocalDirectFcnCall \\f@17:3) "
       "ExpressionStmt@22:4(SimpleLocalDirectFcnCall \\g@22:3)) BlockStmt@29:3)"},
      {"try { f(); } catch (E $e) { g(); } finally { h(); }",
       "GlobalCode@0:-1(TryStmt@6:51(BlockStmt@10:8(ExpressionStmt@12:4(SimpleLocalDirectFcnCall "
       "\\f@12:3)) CatchItem@19:21(ClassTypeRef E@26:1 LocalDirectVarUse $e@28:2 "
       "BlockStmt@32:8(ExpressionStmt@34:4(SimpleLocalDirectFcnCall \\g@34:3))) "
       "FinallyItem@41:16(BlockStmt@49:8(ExpressionStmt@51:4(SimpleLocalDirectFcnCall \\h@51:3)))))"},
      {"function f() { return 1; }",
       "GlobalCode@0:-1(FunctionDecl@6:26(BlockStmt@19:13(JumpStmt@21:9(LongIntLiteral 1@28:1))))"},
      {"class C { function m() { return 1; } function n() { $a = 1; return $a; } }",
       "GlobalCode@0:-1(NamedTypeDecl "
       "C@6:74(MethodDecl@16:26(BlockStmt@29:13(JumpStmt@31:9(LongIntLiteral 1@38:1))) "
       "MethodDecl@43:35(BlockStmt@56:22(ExpressionStmt@58:7(AssignValue "
       "AssignValue@58:6(LocalDirectVarUse $a@58:2 LongIntLiteral 1@63:1)) "
       "JumpStmt@66:10(LocalDirectVarUse $a@73:2)))))"},
      {"$c = function () { return 1; };",
       "GlobalCode@0:-1(ExpressionStmt@6:31(AssignValue AssignValue@6:30(LocalDirectVarUse $c@6:2 "
       "LambdaFunctionExpr@11:25(BlockStmt@23:13(JumpStmt@25:9(LongIntLiteral 1@32:1))))))"},
      {"for (;;): f(); endfor; foreach ($a as $b): f(); endforeach; while ($a): f(); endwhile; declare(ticks=1): f(); enddeclare;",
       "GlobalCode@0:-1(ForStmt@6:22(ColonBlockStmt@14:7(ExpressionStmt@16:4(SimpleLocalDirectFcnCall "
       "\\f@16:3))) ForeachStmt@29:36(LocalDirectVarUse $a@38:2 LocalDirectVarUse $b@44:2 "
       "ColonBlockStmt@47:7(ExpressionStmt@49:4(SimpleLocalDirectFcnCall \\f@49:3))) "
       "WhileStmt@66:26(LocalDirectVarUse $a@73:2 "
       "ColonBlockStmt@76:7(ExpressionStmt@78:4(SimpleLocalDirectFcnCall \\f@78:3))) "
       "DeclareStmt@93:34(GlobalConstantDecl@101:7(LongIntLiteral 1@107:1) "
       "ColonBlockStmt@109:7(ExpressionStmt@111:4(SimpleLocalDirectFcnCall \\f@111:3))))"},
      {"switch ($a) { case 1: f(); default: g(); } switch ($a): case 1: f(); endswitch;",
       "GlobalCode@0:-1(SwitchStmt@6:42(LocalDirectVarUse $a@14:2 CaseItem@20:12(LongIntLiteral 1@25:1 "
       "ExpressionStmt@28:4(SimpleLocalDirectFcnCall \\f@28:3)) "
       "DefaultItem@33:13(ExpressionStmt@42:4(SimpleLocalDirectFcnCall \\g@42:3))) "
       "SwitchStmt@49:36(LocalDirectVarUse $a@57:2 CaseItem@62:12(LongIntLiteral 1@67:1 "
       "ExpressionStmt@70:4(SimpleLocalDirectFcnCall \\f@70:3))))"},
      {"if ($a): f(); elseif ($b): g(); g(); else: h(); endif;",
       "GlobalCode@0:-1(IfStmt@6:48(LocalDirectVarUse $a@10:2 "
       "ColonBlockStmt@6:14(ExpressionStmt@15:4(SimpleLocalDirectFcnCall \\f@15:3)) LocalDirectVarUse "
       "$b@28:2 ColonBlockStmt@20:23(ExpressionStmt@33:4(SimpleLocalDirectFcnCall \\g@33:3) "
       "ExpressionStmt@38:4(SimpleLocalDirectFcnCall \\g@38:3)) "
       "ColonBlockStmt@43:11(ExpressionStmt@49:4(SimpleLocalDirectFcnCall \\h@49:3))))"},
      {"if ($a) { f(); } elseif ($b) { g(); } else { h(); }",
       "GlobalCode@0:-1(IfStmt@6:51(LocalDirectVarUse $a@10:2 "
       "BlockStmt@14:8(ExpressionStmt@16:4(SimpleLocalDirectFcnCall \\f@16:3)) LocalDirectVarUse $b@31:2 "
       "BlockStmt@35:8(ExpressionStmt@37:4(SimpleLocalDirectFcnCall \\g@37:3)) "
       "BlockStmt@49:8(ExpressionStmt@51:4(SimpleLocalDirectFcnCall \\h@51:3))))"},
      {"{ /** a */ f(); } { f(); /** b */ } function f() { /** c */ } if ($a) { f(); /** d */ }",
       "GlobalCode@0:-1(BlockStmt@6:17(PHPDocStmt@8:8(PHPDocBlock@8:8) "
       "ExpressionStmt@17:4(SimpleLocalDirectFcnCall \\f@17:3)) "
       "BlockStmt@24:17(ExpressionStmt@26:4(SimpleLocalDirectFcnCall \\f@26:3) "
       "PHPDocStmt@31:8(PHPDocBlock@31:8)) "
       "FunctionDecl@42:25(BlockStmt@55:12(PHPDocStmt@57:8(PHPDocBlock@57:8))) "
       "IfStmt@68:25(LocalDirectVarUse $a@72:2 "
       "BlockStmt@76:17(ExpressionStmt@78:4(SimpleLocalDirectFcnCall \\f@78:3) "
       "PHPDocStmt@83:8(PHPDocBlock@83:8))))"},
      {"function f() { /** e */ return 1; }",
       "GlobalCode@0:-1(FunctionDecl@6:35(BlockStmt@19:22(PHPDocStmt@21:8(PHPDocBlock@21:8) "
       "JumpStmt@30:9(LongIntLiteral 1@37:1))))"},
      {"{ f(); )",
       "GlobalCode@0:-1(BlockStmt@6:7(ExpressionStmt@8:4(SimpleLocalDirectFcnCall \\f@8:3)))"},
      {"function f() { g();",
       "GlobalCode@0:-1(FunctionDecl@6:20(BlockStmt@19:7(ExpressionStmt@21:4(SimpleLocalDirectFcnCall "
       "\\g@21:3))))"},
  };
  for (const ShapeCase& c : cases) {
    auto p = ParsePhp(std::string("<?php\n") + c.Code + "\n", false);
    EXPECT_EQ(Print(p->Root(), true), c.Tree) << c.Code;
  }
}

TEST(ParserStructureTest, PromotedParameterCarriesModifiersHooksAndAttributes) {
  auto p = ParsePhp("function f(#[A] public readonly int $x = 1 { get; }) {}");
  ASSERT_TRUE(p->Errors.Reported.empty());
  auto* f = dynamic_cast<FunctionDecl*>(p->Root()->Statements()[0]);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Signature().FormalParams.size(), 1u);
  FormalParam* x = f->Signature().FormalParams[0];
  // Promotion with "public readonly": public visibility, read-only.
  EXPECT_TRUE(x->IsConstructorProperty());
  EXPECT_EQ(static_cast<int>(x->ConstructorPropertyFlags()), 4);
  EXPECT_EQ(AstExtensions::GetAttributes(*x).size(), 1u);
  EXPECT_EQ(x->Span().Start, 16);  // from "public"
  EXPECT_EQ(x->Span().End(), 42);  // to the end of "1"
}

TEST(ParserStructureTest, AnonymousClassWithArgumentsAndBase) {
  auto p = ParsePhp("new class(1) extends B {};");
  ASSERT_TRUE(p->Errors.Reported.empty());
  EXPECT_EQ(Statement(*p, 0), "ExpressionStmt(NewEx(AnonymousTypeRef anonymous class(AnonymousTypeDecl(ClassTypeRef B)) LongIntLiteral 1))");
}

TEST(ParserStructureTest, TrailingCommasLeaveOneEmptyArgument) {
  auto p = ParsePhp("f(1, 2,);");
  auto* call = dynamic_cast<FunctionCall*>(static_cast<ExpressionStmt*>(p->Root()->Statements()[0])->Expression());
  ASSERT_NE(call, nullptr);
  ASSERT_EQ(call->CallSignature().Parameters.size(), 3u);
  EXPECT_EQ(call->CallSignature().Parameters[2].GetExpression(), nullptr);
}

// The parser takes no value from punctuation and operator tokens: what "&",
// "...", "?->" and a trailing "," mean comes from the rule that reads them,
// whatever the token before them carried (a name, a number, a string).
TEST(ParserStructureTest, OperatorTokensMeanTheSameAfterAnyValue) {
  struct Collect final : TreeVisitor {
    IFunctionDeclaration* Function = nullptr;
    std::vector<LangElement*> Accesses;
    void VisitElement(LangElement* e) override {
      if (!e) return;
      if (!Function) Function = dynamic_cast<IFunctionDeclaration*>(e);
      auto* use = dynamic_cast<VarLikeConstructUse*>(e);
      if (use && use->IsMemberOf()) Accesses.push_back(e);
      TreeVisitor::VisitElement(e);
    }
  };
  struct Case {
    const char* Code;
    bool AliasReturn;
    const char* Params;  // per parameter: r by reference, v variadic, - neither
  } cases[] = {
      {"function &f(int &$a, string ...$b, $c) {}", true, "r v -"},
      {"function f(A $a, &...$b) {}", false, "- rv"},
      {"function f(int $a,) {}", false, "- ~"},
      {"class C { public function &m(\\N\\T &$a, ?int ...$b) {} }", true, "r v"},
      {"$f = function &(array $a) use (&$x) {};", true, "-"},
      {"$f = fn&(int ...$a) => 1;", true, "v"},
      {"$f = static fn(Foo &$a, int|string $b) => 2;", false, "r -"},
  };
  for (const Case& c : cases) {
    auto p = ParsePhp(c.Code);
    ASSERT_TRUE(p->Errors.Reported.empty()) << c.Code;
    Collect found;
    found.VisitElement(p->Root());
    ASSERT_NE(found.Function, nullptr) << c.Code;
    const Signature& sig = found.Function->GetSignature();
    EXPECT_EQ(sig.AliasReturn, c.AliasReturn) << c.Code;
    std::string params;
    for (FormalParam* f : sig.FormalParams) {
      if (!params.empty()) params += ' ';
      if (!f) {
        params += '~';  // the place a trailing comma leaves
        continue;
      }
      std::string flags = std::string(f->PassedByRef() ? "r" : "") + (f->IsVariadicParam() ? "v" : "");
      params += flags.empty() ? "-" : flags;
    }
    EXPECT_EQ(params, c.Params) << c.Code;
  }

  // Member access: null-safe exactly where written, after a name, a number
  // key or a string key alike.
  auto p = ParsePhp("$a->b?->c; $a?->b->c(); $a[1]?->b; $a['k']->b?->c();");
  ASSERT_TRUE(p->Errors.Reported.empty());
  std::string safe;
  for (auto* s : p->Root()->Statements()) {
    Collect found;
    found.VisitElement(s);
    for (LangElement* e : found.Accesses) safe += static_cast<VarLikeConstructUse*>(e)->IsNullSafe() ? 's' : '.';
    safe += ' ';
  }
  EXPECT_EQ(safe, "s. .s s s. ");  // outermost access first
}

TEST(ParserStringTest, HeredocIndentationIsRemovedAndShortLinesReported) {
  const ShapeCase cases[] = {
      {"<<<EOT\n    a\n      b\n    EOT;", "'a\\n  b'"},
      {"<<<EOT\n    a\n\n    b\n    EOT;", "'a\\n\\nb'"},
      {"<<<EOT\n  {$a} x\n  EOT;", "'' BracesExpression(LocalDirectVarUse $a) Utf8StringLiteral ' x'"},
      {"<<<EOT\na\n b\nEOT;", "'a\\n b'"},
      {"<<<'EOT'\n  a\\n\n  EOT;", "NowDocExpression(Utf8SimpleStringLiteral 'a\\n')"},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    EXPECT_TRUE(p->Errors.Reported.empty()) << c.Code;
    std::string printed = Statement(*p, 0);
    EXPECT_NE(printed.find(c.Tree), std::string::npos) << c.Code << " gives " << printed;
  }
  auto bad = ParsePhp("<<<EOT\n    a\n  b\n c\n    EOT;");
  EXPECT_EQ(bad->Errors.Count(2016), 1);
  ASSERT_EQ(bad->Errors.Reported.size(), 1u);
  EXPECT_EQ(bad->Errors.Reported[0].Position.Start, 13);  // the line "  b"
  EXPECT_NE(Statement(*bad, 0).find("'a\\n  b\\n c'"), std::string::npos) << Statement(*bad, 0);
  auto atColumnZero = ParsePhp("<<<EOT\n    a\n{$a}\n    EOT;");
  ASSERT_EQ(atColumnZero->Errors.Count(2016), 1);
  EXPECT_EQ(atColumnZero->Errors.Reported[0].Position.Start, 13);
  auto empty = ParsePhp("<<<EOT\nEOT;");
  EXPECT_NE(Statement(*empty, 0).find("''"), std::string::npos) << Statement(*empty, 0);
}

TEST(ParserDocTest, DocCommentsAttachToDeclarationsOrBecomeStatements) {
  auto p = ParsePhp("/** a */\nfunction f() {}\n/** b */\n$x = 1;\nconst A = 1, /** c */ B = 2;");
  ASSERT_TRUE(p->Errors.Reported.empty());
  auto& s = p->Root()->Statements();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_NE(PHPDocBlockHelper::GetDocComment(*s[0]), nullptr);
  EXPECT_NE(dynamic_cast<PHPDocStmt*>(s[1]), nullptr);
  EXPECT_NE(dynamic_cast<ExpressionStmt*>(s[2]), nullptr);
  auto* constants = dynamic_cast<GlobalConstDeclList*>(s[3]);
  ASSERT_NE(constants, nullptr);
  ASSERT_EQ(constants->Constants().size(), 2u);
  EXPECT_EQ(PHPDocBlockHelper::GetDocComment(*constants->Constants()[0]), nullptr);
  EXPECT_NE(PHPDocBlockHelper::GetDocComment(*constants->Constants()[1]), nullptr);

  // A doc comment before an attribute group belongs to the declaration after it.
  auto attributed = ParsePhp("class C {\n  /** m */\n  #[A]\n  public function m() {}\n}");
  auto* c = dynamic_cast<NamedTypeDecl*>(attributed->Root()->Statements()[0]);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Members().size(), 1u);
  EXPECT_NE(PHPDocBlockHelper::GetDocComment(*c->Members()[0]), nullptr);

  // Nor do a nested attribute argument, a line comment and blank lines stop it;
  // a statement between comment and function does.
  const char* reaching[] = {
      "/** f */ #[A([1, [2]])] // note\nfunction f() {}",
      "/** f */\n#[A(1)]\n\n// note\n\nfunction f() {}",
      "/** f */ #[A] #[B(new C)] function f() {}",
  };
  for (const char* code : reaching) {
    auto q = ParsePhp(code);
    ASSERT_TRUE(q->Root() && q->Errors.Reported.empty()) << code;
    ASSERT_EQ(q->Root()->Statements().size(), 1u) << code;
    EXPECT_NE(PHPDocBlockHelper::GetDocComment(*q->Root()->Statements()[0]), nullptr) << code;
  }
  auto apart = ParsePhp("/** f */ $x = 1; function f() {}");
  ASSERT_EQ(apart->Root()->Statements().size(), 3u);
  EXPECT_NE(dynamic_cast<PHPDocStmt*>(apart->Root()->Statements()[0]), nullptr);
  EXPECT_EQ(PHPDocBlockHelper::GetDocComment(*apart->Root()->Statements()[2]), nullptr);
}

// The language level reaches the grammar: a keyword the level does not know
// yet is a name there.
TEST(ParserLanguageLevelTest, KeywordsTheLevelDoesNotKnowAreNames) {
  using LF = LanguageFeatures;
  struct Case {
    const char* Code;
    LF Features;
    const char* Tree;  // a piece of the printed statement; null when a syntax error is expected
  };
  const Case cases[] = {
      {"function fn() {}", LF::Php73Set, "FunctionDecl"},
      {"function fn() {}", LF::Php74Set, nullptr},
      {"$f = fn($x) => $x;", LF::Php74Set, "ArrowFunctionExpr"},
      {"$f = fn($x) => $x;", LF::Php73Set, nullptr},
      {"class enum {}", LF::Php80Set, "NamedTypeDecl enum"},
      {"enum E {}", LF::Php80Set, nullptr},
      {"enum E {}", LF::Php81Set, "NamedTypeDecl E"},
      {"match($a);", LF::Php74Set, "DirectFcnCall"},
      {"match($a);", LF::Php80Set, nullptr},
      {"$x = match($a) { default => 1 };", LF::Php80Set, "MatchEx"},
      {"class C { public readonly int $p; }", LF::Php80Set, nullptr},
      {"class C { public readonly int $p; }", LF::Php81Set, "NamedTypeDecl C"},
  };
  for (const Case& c : cases) {
    auto p = ParsePhp(c.Code, true, c.Features);
    std::string printed = Statement(*p, 0);
    if (!c.Tree) {
      EXPECT_TRUE(p->Errors.Has(2014)) << c.Code << " at 0x" << std::hex << static_cast<uint32_t>(c.Features);
      continue;
    }
    EXPECT_TRUE(p->Errors.Reported.empty()) << c.Code << " at 0x" << std::hex << static_cast<uint32_t>(c.Features);
    EXPECT_NE(printed.find(c.Tree), std::string::npos) << c.Code << " gives " << printed;
  }
  auto named = ParsePhp("function fn() {}", true, LF::Php73Set);
  auto* f = named->Root() ? dynamic_cast<FunctionDecl*>(named->Root()->Statements()[0]) : nullptr;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name().Value(), u"fn");
}

// From PHP 8.0 a qualified name is one token: white space or a comment
// between its parts is a syntax error at the separator, as "php -l" has it,
// and the tree is the one the older levels get.
TEST(ParserLanguageLevelTest, NamePartsApartAreAnErrorFromPhp80) {
  struct Case {
    const char* Code;
    int32_t Separator;  // where the error is, in the code; -1 for none
    const char* Tree;   // a piece of the printed statement
  };
  const Case cases[] = {
      {"class A extends \\B \\C {}", 19, "NamedTypeDecl A"},
      {"f(a \\b);", 4, "GlobalConstUse"},
      {"f(\\a/**/\\b);", 8, "GlobalConstUse"},
      {"function f(\\A \\B $x) {}", 14, "FunctionDecl"},
      {"f(\\ a);", 2, "GlobalConstUse"},
      {"f(namespace \\a);", 12, "DirectFcnCall"},
      {"use A \\B;", 6, "UseStatement"},
      {"use \\ A\\{B};", 4, "UseStatement"},
      {"use \\ A;", 4, "UseStatement"},
      // Names whose parts touch, and the separator of a group use, which is no part of a name.
      {"f(\\a\\b);", -1, "GlobalConstUse"},
      {"f(namespace\\a\\b);", -1, "DirectFcnCall"},
      {"use A \\{B};", -1, "UseStatement"},
      {"use \\A\\B;", -1, "UseStatement"},
  };
  for (const Case& c : cases) {
    for (auto features : {LanguageFeatures::Php80Set, LanguageFeatures::Php74Set}) {
      auto p = ParsePhp(c.Code, true, features);
      const bool reported = c.Separator >= 0 && features == LanguageFeatures::Php80Set;
      ASSERT_EQ(p->Errors.Reported.size(), reported ? 1u : 0u) << c.Code << " at 0x" << std::hex << static_cast<uint32_t>(features);
      if (reported) {
        EXPECT_EQ(p->Errors.Reported[0].Id, 2014) << c.Code;
        EXPECT_EQ(p->Errors.Reported[0].Position, Span(c.Separator, 1)) << c.Code;
      }
      std::string printed = Statement(*p, 0);
      EXPECT_NE(printed.find(c.Tree), std::string::npos) << c.Code << " gives " << printed;
    }
  }
}

// Recorded tokens parse as the lexer's do: one pass gives the tree and the
// provider's own record of what went by.
TEST(ParserEntryTest, AnyTokenProviderCanFeedTheParse) {
  std::u16string code = u"<?php /** d */ function f() { return 1; } // note\n$a->b();";
  auto parse = [&](bool recorded, std::vector<Span>* lineComments) {
    auto unit = std::make_shared<CodeSourceUnit>(code, u"r.php", LanguageFeatures::Php84Set);
    BasicNodesFactory factory(unit);
    Lexer lexer(unit->Code(), nullptr, nullptr, LanguageFeatures::Php84Set, &factory);
    TokensCollection tokens(&lexer, nullptr);
    Parser parser;
    GlobalCode* root = recorded ? parser.Parse(&tokens, &factory, LanguageFeatures::Php84Set, nullptr, nullptr, &unit->Arena())
                                : parser.Parse(&lexer, &factory, LanguageFeatures::Php84Set, nullptr, nullptr, &unit->Arena());
    if (lineComments) *lineComments = tokens.LineComments();
    std::string printed = Print(root, true);
    if (root) printed += PHPDocBlockHelper::GetDocComment(*root->Statements()[0]) ? " documented" : " undocumented";
    lexer.Dispose();
    return printed;
  };
  std::vector<Span> comments;
  std::string viaLexer = parse(false, nullptr);
  EXPECT_NE(viaLexer.find(" documented"), std::string::npos) << viaLexer;
  EXPECT_EQ(parse(true, &comments), viaLexer);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].Start, static_cast<int32_t>(code.find(u"//")));
}

// The parses of one thread share a parser: nothing of one (the language
// level's types, aliases, the namespace, an error) reaches the next, and a
// parse started from within a parse gets a parser of its own.
TEST(ParserEntryTest, ParsesOfOneThreadLeaveNothingToTheNext) {
  const std::string_view typed = "function f(int $a): mixed {} C::g(); \\strlen('x');";
  auto old = ParsePhp(typed, true, LanguageFeatures::Php56Set);
  const std::string first = Print(old->Root());
  ASSERT_NE(first.find("ClassTypeRef int"), std::string::npos) << first;
  // A later level, an alias, a namespace and a broken text in between.
  auto modern = ParsePhp(typed, true, LanguageFeatures::Php84Set);
  EXPECT_EQ(Print(modern->Root()).find("ClassTypeRef int"), std::string::npos) << Print(modern->Root());
  ParsePhp("namespace N; use A\\B as C; class K { function m() { return self::class; } }");
  auto broken = ParsePhp("function ( { $a = ; } class");
  EXPECT_FALSE(broken->Errors.Reported.empty());
  auto again = ParsePhp(typed, true, LanguageFeatures::Php56Set);
  EXPECT_EQ(Print(again->Root()), first);
  EXPECT_TRUE(again->Errors.Reported.empty());

  // A factory that parses a snippet of its own while it makes the outer
  // tree's first statement.
  struct NestingFactory final : BasicNodesFactory {
    using BasicNodesFactory::BasicNodesFactory;
    LangElement* ExpressionStmt(Span span, LangElement* expression) override {
      if (!inner) inner = CodeSourceUnit::ParseCode(u"<?php namespace M; $x = [1, 2]; echo $x[0];", u"in.php");
      return BasicNodesFactory::ExpressionStmt(span, expression);
    }
    std::shared_ptr<CodeSourceUnit> inner;
  };
  const std::u16string outerCode = u"<?php use A\\B; $y = f(1) + B::c; class D extends B {}";
  auto alone = CodeSourceUnit::ParseCode(outerCode, u"out.php");
  auto nestedAlone = CodeSourceUnit::ParseCode(u"<?php namespace M; $x = [1, 2]; echo $x[0];", u"in.php");
  auto outer = std::make_shared<CodeSourceUnit>(outerCode, u"out.php", LanguageFeatures::Php84Set);
  NestingFactory factory(outer);
  RecordingSink sink;
  outer->Parse(&factory, &sink);
  ASSERT_NE(factory.inner, nullptr);
  EXPECT_TRUE(sink.Reported.empty());
  EXPECT_EQ(Print(outer->Ast(), true), Print(alone->Ast(), true));
  EXPECT_EQ(Print(factory.inner->Ast(), true), Print(nestedAlone->Ast(), true));
}

// The first branch of an if statement, an array's items, a variable with its
// value and a foreach variable travel as records the parser keeps until the
// parse is over. A text with thousands of them (far more than the parser keeps
// room for from one parse to the next), some moved on into elseif chains,
// gives every statement as it comes alone, and the same tree again after a
// broken text on the same thread.
TEST(ParserEntryTest, RecordsOfAParseLastUntilItsEnd) {
  auto statementOf = [](int i) {
    std::string n = std::to_string(i);
    std::string s = "if ($a" + n + ") { $b = ['k" + n + "' => " + n + ", &$c, ...$d, " + n + " => [$e => 'v" + n + "']]; }";
    if (i % 3 == 1) s += " elseif ($f" + n + ") { g(['x' => $h]); } else { i(); }";
    if (i % 3 == 2) s += " else { ['x' => $x, 'y' => $y" + n + "] = $z; }";
    // Parameters, properties and static variables with and without a value,
    // and foreach variables.
    if (i % 5 == 0) {
      s += " function f" + n + "(int $p" + n + " = " + n + ", &...$q) { static $s = 1, $t" + n +
           "; foreach ($b as $k => &$v" + n + ") {} }";
    }
    if (i % 7 == 3) s += " class C" + n + " { public $p = " + n + ", $q" + n + "; }";
    return s;
  };
  constexpr int count = 3000;
  std::string code;
  for (int i = 0; i < count; ++i) code += statementOf(i) + "\n";
  auto whole = ParsePhp(code);
  ASSERT_TRUE(whole->Errors.Reported.empty());
  const auto& statements = whole->Root()->Statements();
  for (int i : {0, 1, 2, 3, 1000, 1501, 2998, count - 1}) {
    auto alone = ParsePhp(statementOf(i));
    ASSERT_FALSE(alone->Root()->Statements().empty());
    // The statements of i start where its if statement does.
    size_t at = 0;
    while (at < statements.size() && statements[at]->Span().Start < static_cast<int32_t>(code.find("if ($a" + std::to_string(i) + ")"))) ++at;
    for (size_t k = 0; k < alone->Root()->Statements().size(); ++k) {
      ASSERT_LT(at + k, statements.size());
      EXPECT_EQ(Print(statements[at + k]), Print(alone->Root()->Statements()[k])) << i;
    }
  }
  const std::string printed = Print(whole->Root());
  auto broken = ParsePhp("if ($a) { $b = ['k' => , 1 => [$c => ]; } elseif ($d) { [$e, 'f' => ] = ");
  EXPECT_FALSE(broken->Errors.Reported.empty());
  auto again = ParsePhp(code);
  EXPECT_TRUE(again->Errors.Reported.empty());
  EXPECT_EQ(Print(again->Root()), printed);
}

TEST(ParserEntryTest, EmptyUnfinishedAndShiftedTexts) {
  auto empty = CodeSourceUnit::ParseCode(u"", u"e.php");
  ASSERT_NE(empty->Ast(), nullptr);
  EXPECT_TRUE(empty->Ast()->Statements().empty());

  RecordingSink sink;
  auto unfinished = CodeSourceUnit::ParseCode(u"<?php function f() { $a = 1;", u"u.php", nullptr, &sink);
  // The parser closes the function at the end of input.
  ASSERT_NE(unfinished->Ast(), nullptr);
  EXPECT_EQ(Print(unfinished->Ast()),
            "GlobalCode(FunctionDecl(BlockStmt(ExpressionStmt(AssignValue AssignValue(LocalDirectVarUse $a LongIntLiteral 1)))))");
  EXPECT_EQ(sink.Count(2014), 1);

  auto a = CodeSourceUnit::ParseCode(u"$a + 1;", u"s.php", nullptr, nullptr, LanguageFeatures::Php84Set,
                                     Lexer::LexicalStates::ST_IN_SCRIPTING, 0);
  auto b = CodeSourceUnit::ParseCode(u"$a + 1;", u"s.php", nullptr, nullptr, LanguageFeatures::Php84Set,
                                     Lexer::LexicalStates::ST_IN_SCRIPTING, 100);
  std::string pa = Print(a->Ast(), true), pb = Print(b->Ast(), true);
  EXPECT_NE(pa, pb);
  EXPECT_NE(pb.find("ExpressionStmt@100:7"), std::string::npos) << pb;
  EXPECT_NE(pb.find("$a@100:2"), std::string::npos) << pb;
}

}  // namespace
}  // namespace ParserTesting

namespace ParserTesting {
namespace {

// Constructs of recent PHP versions, each accepted by "php -l" 8.x: they parse
// without an error and the whole tree can be walked.
TEST(ParserShapeTest, ModernConstructsParseAndWalk) {
  const char* cases[] = {
      "function f($a, ) {}",
      "$f = fn($a,) => $a;",
      "$f = function () use ($a, &$b,) { return $a; };",
      "$f = static function () {};",
      "f(a: 1, b: 2);",
      "$f = strlen(...);",
      "$a?->b?->c();",
      "readonly final class C { public function __construct(private readonly int $x) {} }",
      "enum E: string implements I { case A = 'a'; case B = 'b'; const C = self::A; public function f(): static { return $this; } }",
      "interface I extends J, K { const X = 1; public function f(); }",
      "trait T { abstract public function f(); public static $s = 1; }",
      "class C { use T, U { T::f insteadof U; U::f as protected g; f as h; } }",
      "class C { public int $x { get => $this->x; set(int $v) { $this->x = $v; } } }",
      "class C { public private(set) int $x = 1; final public const int Y = 2; }",
      "declare(strict_types=1);",
      "goto a; a: echo 1;",
      "$x = match (true) { $a > 1 => 'big', default => throw new E() };",
      "try { f(); } catch (A | B $e) { } catch (C) { } finally { g(); }",
      "foreach ($a as [$k, [$v]]) {}",
      "switch ($a) { case 1; case 2: f(); break; default: g(); }",
      "$a = <<<X\n  a {$b} ${c} $d[0] $e->f\n  X;",
      "$a = \"$b?->c d\" . `$e?->f`;",
      "$a = new class(1, 2) extends B implements C { public function __construct(public $x, $y) {} };",
      "#[A(1), B] function f(#[C] $x) {}",
      "$a = (object) ['a' => 1, ...$b];",
      "static $a = 1, $b;",
      "global $a, $b;",
      "unset($a[1], $b->c,);",
      "echo $a, $b;",
      "list(, $b) = $c;",
      "$a = $b instanceof $c;",
      "$a = new $b['c'];",
      "$a = $b::CONST;",
      "$a = $b::{$c}();",
      "$a = A::class;",
      "__halt_compiler(); raw data",
  };
  for (const char* code : cases) {
    auto p = ParsePhp(code);
    ASSERT_NE(p->Root(), nullptr) << code;
    EXPECT_TRUE(p->Errors.Reported.empty()) << code << ": error " << p->Errors.Reported[0].Id << " at "
                                            << p->Errors.Reported[0].Position.Start;
    EXPECT_FALSE(Print(p->Root()).empty());
  }
}

}  // namespace
}  // namespace ParserTesting

namespace ParserTesting {
namespace {

// A pooled parser serves parse after parse; each one starts from a cleared
// parser and yields its own tree.
TEST(ParserEntryTest, PooledParserIsReusableAfterClear) {
  auto& pool = ParserObjectPool::Instance();
  for (const char* code : {"namespace A; f();", "g();", "function h( {", "class C {}"}) {
    auto unit = std::make_shared<CodeSourceUnit>(U16(code), u"p.php", LanguageFeatures::Php84Set,
                                                 Lexer::LexicalStates::ST_IN_SCRIPTING);
    BasicNodesFactory factory(unit);
    RecordingSink sink;
    std::unique_ptr<Parser> parser = pool.Allocate();
    Lexer lexer(unit->Code(), nullptr, &sink, LanguageFeatures::Php84Set, &factory, 0, Lexer::LexicalStates::ST_IN_SCRIPTING);
    GlobalCode* root = parser->Parse(&lexer, &factory, LanguageFeatures::Php84Set, &sink, nullptr, &unit->Arena());
    pool.Free(std::move(parser));
    if (std::string(code) == "function h( {") {
      // Completed at the end of input: a tree and the one syntax error.
      EXPECT_NE(root, nullptr);
      EXPECT_EQ(sink.Count(2014), 1);
      continue;
    }
    ASSERT_NE(root, nullptr) << code;
    EXPECT_TRUE(sink.Reported.empty()) << code;
    // The second parse resolves in the global namespace again.
    if (std::string(code) == "g();") {
      EXPECT_EQ(Print(root), "GlobalCode(ExpressionStmt(SimpleLocalDirectFcnCall \\g))");
    }
  }
}

// A factory of a class derived from the basic one, overriding nothing: the
// parser asks it only through the virtual operations, where it asks the basic
// factory itself the direct way. Both must give the same trees.
class DerivedNodesFactory final : public BasicNodesFactory {
 public:
  using BasicNodesFactory::BasicNodesFactory;
};

// What a tree says beyond its printed form: the names constants resolve to
// and how they were written, and the written text and flags of integers.
class NameAndTextPrinter final : public TreeVisitor {
 public:
  void VisitGlobalConstUse(GlobalConstUse& x) override {
    TranslatedQualifiedName n = x.FullName();
    Out += " const " + Name(n.ResolvedName.QualifiedName) + "@" + std::to_string(n.ResolvedName.Span.Start) + " written " +
           Name(n.WrittenName) + (n.FallbackName ? " or " + Name(*n.FallbackName) : "");
    TreeVisitor::VisitGlobalConstUse(x);
  }
  void VisitDirectFcnCall(DirectFcnCall& x) override {
    TranslatedQualifiedName n = x.FullName();
    Out += " call " + Name(n.ResolvedName.QualifiedName) + " written " + Name(n.WrittenName) + " start " +
           std::to_string(x.StartPosition());
    TreeVisitor::VisitDirectFcnCall(x);
  }
  void VisitLongIntLiteral(LongIntLiteral& x) override {
    Out += " int " + U8(x.SourceText()) + " flags " + std::to_string(static_cast<int>(x.NumberFlags()));
    TreeVisitor::VisitLongIntLiteral(x);
  }
  std::string Out;

 private:
  static std::string Name(const QualifiedName& q) { return (q.IsFullyQualifiedName() ? "\\" : "") + U8(q.ToString()); }
};

std::string ParseWith(bool derived, const char* code) {
  auto unit = std::make_shared<CodeSourceUnit>(U16(code), u"f.php", LanguageFeatures::Php84Set);
  std::unique_ptr<BasicNodesFactory> factory =
      derived ? std::make_unique<DerivedNodesFactory>(unit) : std::make_unique<BasicNodesFactory>(unit);
  RecordingSink sink;
  unit->Parse(factory.get(), &sink);
  std::string out = Print(unit->Ast(), true);
  NameAndTextPrinter names;
  if (unit->Ast()) names.VisitElement(unit->Ast());
  out += names.Out;
  for (const ReportedError& e : sink.Reported) out += " error " + std::to_string(e.Id) + "@" + std::to_string(e.Position.Start);
  return out;
}

TEST(ParserEntryTest, TheBasicFactoryAskedDirectlyMakesTheTreesOfItsVirtualOperations) {
  const char* cases[] = {
      // Names that stand for themselves, and those that do not.
      "<?php f(1); \\f(2); namespace\\g(); A\\h(); $o->m($a, $b)->n(); $o?->p(); null; TRUE; False; \\null; PHP_EOL; "
      "\\E; A\\C; new Foo; new \\Foo; Foo::bar(); self::x(); parent::y(); static::z(); int::q();",
      "<?php use function X\\f; use const X\\C; use X\\Foo; f(); g(); C; D; new Foo; new Bar; Foo::m();",
      "<?php namespace N; use function X\\f as g; use const X\\C as D; g(); f(); C; D; null; new K; strlen($a);",
      "<?php namespace A { f(); C; true; } namespace { f(); C; new K; }",
      // Integers: plain, prefixed, with separators, too long for the short way.
      "<?php 0; 00; 007; 0x1F; 0b11; 0o7; 1_000; 42; 123456789012345678; 1234567890123456789; 9223372036854775807; -5;",
      // Variables, items, properties, assignments and operators.
      "<?php $a = $b; $c .= 'x'; $d ?\?= 1; $e = &$f; $g[0] = $h->i; $j{1}; $k::$l = -$m + !$n * ~$o; \"$p {$q->r}\";",
      // Operands that recovery left behind.
      "<?php f(; g(1,; $a->(); C + ; 1 2; x::; $o->m(; $ = 1; new ;",
  };
  for (const char* code : cases) {
    std::string direct = ParseWith(false, code);
    EXPECT_EQ(direct, ParseWith(true, code)) << code;
    EXPECT_NE(direct.find("GlobalCode"), std::string::npos) << code;
  }
}

TEST(ParserEntryTest, MissingLexerOrFactoryIsAnArgumentError) {
  Parser parser;
  auto unit = std::make_shared<CodeSourceUnit>(u"", u"p.php", LanguageFeatures::Php84Set);
  BasicNodesFactory factory(unit);
  EXPECT_THROW(parser.Parse(nullptr, &factory, LanguageFeatures::Php84Set), Quillon::Platform::ArgumentNullException);
  Lexer lexer(unit->Code());
  EXPECT_THROW(parser.Parse(&lexer, nullptr, LanguageFeatures::Php84Set), Quillon::Platform::ArgumentNullException);
}

}  // namespace
}  // namespace ParserTesting

namespace ParserTesting {
namespace {

// Recovery can hand an action an operand its node cannot take (a literal as a
// foreach variable); the parse goes on and the input is reported, nothing is
// thrown.
TEST(ParserErrorTest, OperandsLeftByRecoveryDoNotThrow) {
  // A symbol whose rule refused its operands is left without a value; the
  // rules above it that need its box are refused in turn (an array item by
  // reference to a call of a literal, cut short, once read a null item).
  for (const char* code : {"foreach ($a as $k => 'x') { f(); }", "foreach ($a as ($k => $v)): endforeach;",
                           "foreach ($a as 1) {}", "array('', &''(", "[1, &''(", "list($a, &''(2)) = $b;"}) {
    std::unique_ptr<Parsed> p;
    ASSERT_NO_THROW(p = ParsePhp(code)) << code;
    EXPECT_FALSE(p->Errors.Reported.empty()) << code;
  }
}

}  // namespace
}  // namespace ParserTesting
