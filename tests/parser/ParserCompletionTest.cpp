// Input cut short, as it is while the user types: the parser finishes the
// open constructs at the end of input and gives a tree, with the one syntax
// error reported at the end.
#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace ParserTesting {
namespace {

// One row of the table at the end. Both members point at string literals, so copying a row copies
// two pointers and leaves nothing to free.
struct TruncatedCase {
  // Written without an opening tag. The checks compare positions with the size of this text as it
  // stands, so offsets must count from its first character.
  const char* Code;
  // Compared as one whole string, so spacing and the order of children count. What the input lacks
  // shows here too: "$a +" gets LongIntLiteral 0 as its right operand, and the parameter list cut
  // in "function f($a, $b" is still followed by a BlockStmt.
  const char* Tree;
};

// Holds no state of its own; it ties the test body to the rows through GetParam().
class TruncatedInputTest : public ::testing::TestWithParam<TruncatedCase> {};

TEST_P(TruncatedInputTest, GivesATreeWithOneSyntaxErrorAtTheEnd) {
  const std::string code = GetParam().Code;
  auto parsed = ParsePhp(code);
  // Stops the test on a null root, because the checks below dereference it.
  ASSERT_NE(parsed->Root(), nullptr) << code;
  EXPECT_EQ(Print(parsed->Root()), GetParam().Tree) << code;
  // Exactly one, however many constructs are open: the first row leaves a class and a method body
  // unclosed, yet closing both must not add a second report. A failure ends the test here, before
  // element 0 is read.
  ASSERT_EQ(parsed->Errors.Reported.size(), 1u) << code;
  EXPECT_EQ(parsed->Errors.Reported[0].Id, Errors::FatalErrors::SyntaxError.Id) << code;
  // The offset just past the last character: "function f($a) { return $a +" has 28 characters, so
  // the error must start at 28. size() counts bytes while the lexer works on UTF-16 units, so a
  // row with non-ASCII text would make the two disagree.
  EXPECT_EQ(parsed->Errors.Reported[0].Position.Start, static_cast<int32_t>(code.size())) << code;
  // The open constructs reach up to the end of input, and no further.
  ASSERT_FALSE(parsed->Root()->Statements().empty());
  // Only the last top-level statement is measured; spans of nested nodes are not checked here.
  EXPECT_EQ(parsed->Root()->Statements().back()->Span().End(), static_cast<int32_t>(code.size())) << code;
}

// Each row runs as a test of its own, numbered by its place in the list, so a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Parser, TruncatedInputTest,
    ::testing::Values(
        TruncatedCase{"class C { function f() { $a = 1;",
                      "GlobalCode(NamedTypeDecl C(MethodDecl(BlockStmt(ExpressionStmt(AssignValue AssignValue("
                      "LocalDirectVarUse $a LongIntLiteral 1))))))"},
        TruncatedCase{"namespace N { interface I { function f(", "GlobalCode(NamespaceDecl(BlockStmt(NamedTypeDecl I(MethodDecl))))"},
        TruncatedCase{"enum E: int { case A = 1; case B",
                      "GlobalCode(NamedTypeDecl E(EnumCaseDecl(LongIntLiteral 1) EnumCaseDecl))"},
        TruncatedCase{"trait T { use A, B { foo as",
                      "GlobalCode(NamedTypeDecl T(TraitsUse(ClassTypeRef A ClassTypeRef B TraitAdaptationBlock("
                      "TraitAdaptationAlias))))"},
        // Parameter lists and bodies of functions and methods.
        TruncatedCase{"function f($a, $b", "GlobalCode(FunctionDecl(FormalParam FormalParam BlockStmt))"},
        TruncatedCase{"function f() { return", "GlobalCode(FunctionDecl(BlockStmt(JumpStmt)))"},
        // A missing operand is an empty stand-in.
        TruncatedCase{"function f($a) { return $a +",
                      "GlobalCode(FunctionDecl(FormalParam BlockStmt(JumpStmt(CommonBinaryEx Add(LocalDirectVarUse $a "
                      "LongIntLiteral 0)))))"},
        TruncatedCase{"abstract class C { abstract public function f(int $a = 1, ...$b",
                      "GlobalCode(NamedTypeDecl C(MethodDecl(FormalParamEx(PrimitiveTypeRef int LongIntLiteral 1) "
                      "FormalParamEx)))"},
        TruncatedCase{"class C { public function __construct(private readonly int $x",
                      "GlobalCode(NamedTypeDecl C(MethodDecl(FormalParamEx(PrimitiveTypeRef int))))"},
        // Arrays.
        TruncatedCase{"class C extends B { public $x = [1,",
                      "GlobalCode(NamedTypeDecl C(ClassTypeRef B FieldDeclList(FieldDecl(ArrayEx(LongIntLiteral 1)))))"},
        TruncatedCase{"class C { public $a = [1, [2",
                      "GlobalCode(NamedTypeDecl C(FieldDeclList(FieldDecl(ArrayEx(LongIntLiteral 1 ArrayEx("
                      "LongIntLiteral 2))))))"},
        // Strings with interpolation and heredocs.
        TruncatedCase{"class C { public $s = \"abc {$x",
                      "GlobalCode(NamedTypeDecl C(FieldDeclList(FieldDecl(DoubleQuotedExpression(ConcatEx("
                      "Utf8StringLiteral 'abc ' BracesExpression(LocalDirectVarUse $x)))))))"},
        TruncatedCase{"class C { const S = \"ab",
                      "GlobalCode(NamedTypeDecl C(ConstDeclList(ClassConstantDecl(DoubleQuotedExpression(ConcatEx("
                      "Utf8StringLiteral 'ab' LocalDirectVarUse $))))))"},
        TruncatedCase{"class C { const S = <<<EOT\nabc $x\n",
                      "GlobalCode(NamedTypeDecl C(ConstDeclList(ClassConstantDecl(HereDocExpression(ConcatEx("
                      "Utf8StringLiteral 'abc ' LocalDirectVarUse $x Utf8StringLiteral '\\n'))))))"},
        TruncatedCase{"class C { const S = <<<EOT\nabc\n",
                      "GlobalCode(NamedTypeDecl C(ConstDeclList(ClassConstantDecl(HereDocExpression("
                      "Utf8StringLiteral 'abc\\n')))))"},
        // An attribute that no declaration follows yet.
        TruncatedCase{"#[", "GlobalCode(NamedTypeDecl (AttributeGroup(AttributeElement(ClassTypeRef ))))"}));

}  // namespace
}  // namespace ParserTesting
