// Syntax facts, string literal text, comment directives and the semantic
// comparison over trees built through the node factory.
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "platform/Exceptions.h"
#include "syntax/CommentDirectives.h"
#include "syntax/PhpStringLiteral.h"
#include "syntax/SemanticComparison.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/SyntaxQueries.h"

namespace {

using namespace TreeTesting;
using Quillon::PHP::Syntax::CodeGenerator::StringGenerator;

// Checks lookups and text functions against tables of expected values, and the constant check and
// semantic comparison against trees put together by hand. The trees come from the factory in the
// fixture `x`, with spans given by the test instead of a parser, so a test can place nodes
// wherever it needs them. Several tests pass the same output variable to successive calls, which
// also shows that an earlier result does not leak into a later one.
TEST(SyntaxFactsTest, TokenTexts) {
  EXPECT_EQ(SyntaxFacts::GetTokenText(Tokens::T_DOUBLE_CAST), u"(float)");
  EXPECT_EQ(SyntaxFacts::GetTokenText(Tokens::T_OPEN_TAG), u"<?php");
  EXPECT_EQ(SyntaxFacts::GetTokenText(Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG), u"&");
  EXPECT_EQ(SyntaxFacts::GetTokenText(Tokens::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG), u"&");
  EXPECT_EQ(SyntaxFacts::GetTokenText(Tokens::T_YIELD_FROM), u"yield from");
  EXPECT_EQ(SyntaxFacts::GetTokenText(Tokens::T_COALESCE_EQUAL), u"?\?=");
  // These tokens have no single text to give back, so the lookup must throw instead of returning
  // something empty.
  for (Tokens varying : {Tokens::T_INC, Tokens::T_STRING, Tokens::T_VARIABLE}) {
    try {
      SyntaxFacts::GetTokenText(varying);
      ADD_FAILURE() << "no text expected";
    } catch (const Quillon::Platform::ArgumentException& e) {
      // Searching backwards from position 0 can only match at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(std::string(e.what()).rfind("GetTokenText(", 0), 0u);
    }
  }
  // The loop above already fails when nothing is thrown; here only the message matters, which must
  // name the token and not just its number.
  try {
    SyntaxFacts::GetTokenText(Tokens::T_INC);
  } catch (const Quillon::Platform::ArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("GetTokenText(T_INC)"), std::string::npos);
  }
}

TEST(SyntaxFactsTest, ModifierWordsAndVisibility) {
  Tokens token;
  SyntaxFacts::ModifierKind kind;
  // Modifier words match without regard to case, and `private(set)` counts as one word with a kind
  // of its own.
  EXPECT_TRUE(SyntaxFacts::TryGetModifierKind(u"PRIVATE(SET)", token, kind));
  EXPECT_EQ(token, Tokens::T_PRIVATE_SET);
  EXPECT_EQ(kind, SyntaxFacts::ModifierKind::SetVisibility);
  EXPECT_TRUE(SyntaxFacts::TryGetModifierKind(u"Readonly", token, kind));
  EXPECT_EQ(kind, SyntaxFacts::ModifierKind::StaticOrReadonly);
  // The token still holds the value from `Readonly` when the loop starts, so finding END shows
  // that a failed lookup resets it. `private(set` fails for its missing bracket: there is no match
  // by prefix.
  for (auto word : {u"var", u"const", u"private(set", u""}) {
    EXPECT_FALSE(SyntaxFacts::TryGetModifierKind(word, token, kind));
    EXPECT_EQ(token, Tokens::END);
  }
  EXPECT_EQ(SyntaxFacts::VisibilityString(PhpMemberAttributes::Protected | PhpMemberAttributes::PrivateSet),
            u"protected private(set)");
  // Without any visibility bit the answer is `public`, and a bit such as Static leaves no trace in
  // the text.
  EXPECT_EQ(SyntaxFacts::VisibilityString(PhpMemberAttributes::Static), u"public");
  // With `true` the set visibility is asked for: Public with ProtectedSet gives Protected. The
  // next check has no set bit and falls back to the plain visibility, Private, with Static masked
  // out.
  EXPECT_EQ(SyntaxFacts::Visibility(PhpMemberAttributes::Public | PhpMemberAttributes::ProtectedSet, true),
            PhpMemberAttributes::Protected);
  EXPECT_EQ(SyntaxFacts::Visibility(PhpMemberAttributes::Private | PhpMemberAttributes::Static, true),
            PhpMemberAttributes::Private);
}

TEST(SyntaxFactsTest, OperationTokens) {
  // Several operations share a token, as the casts here show, so the operation cannot be recovered
  // from the token.
  EXPECT_EQ(SyntaxFacts::GetOperationToken(Operations::UInt16Cast), Tokens::T_INT_CAST);
  EXPECT_EQ(SyntaxFacts::GetOperationToken(Operations::DecimalCast), Tokens::T_DOUBLE_CAST);
  EXPECT_EQ(SyntaxFacts::GetOperationToken(Operations::BitAnd), Tokens::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG);
  EXPECT_EQ(SyntaxFacts::GetOperationToken(Operations::AssignAppend), Tokens::T_CONCAT_EQUAL);
  // None of these is written with one operator token of its own, so the lookup throws.
  for (Operations none : {Operations::ConcatN, Operations::Conditional, Operations::AssignPrepend, Operations::DirectVarUse})
    EXPECT_THROW(SyntaxFacts::GetOperationToken(none), Quillon::Platform::ArgumentException);
  EXPECT_EQ(SyntaxFacts::GetPseudoConstUseToken(PseudoConstUse::Types::Dir), Tokens::T_DIR);
}

TEST(SyntaxFactsTest, Identifiers) {
  // The flag allows separators: `\Foo\Bar` is valid only with it. Each part must still start like
  // a name, so `Foo\1` fails, yet an empty part at the end is accepted, as in `Foo\`. Letters
  // beyond ASCII are allowed (`élan`), but a superscript two is no letter and cannot begin a name.
  struct Case {
    std::u16string_view text;
    bool qualified;
    bool valid;
  } cases[] = {
      {u"\\Foo\\Bar", true, true}, {u"\\Foo\\Bar", false, false}, {u"1abc", false, false}, {u"a1", false, true},
      {u"Foo\\1", true, false},    {u"élan", false, true},        {u"", false, false},     {u"_", false, true},
      {u"a-b", false, false},      {u"Foo\\", true, true},        {u"\u00B2x", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SyntaxFacts::IsValidIdentifier(c.text, c.qualified), c.valid) << U8(c.text) << " " << c.qualified;
}

TEST(SyntaxFactsTest, SliceEnd) {
  // Span(10, 3) covers 10 to 12, so its last 2 places start at 10 + 3 - 2 = 11.
  EXPECT_EQ(SpanExtensions::SliceEnd(Span(10, 3), 2), Span(11, 2));
  // An invalid span is passed through as invalid, while a slice longer than a valid span throws.
  EXPECT_FALSE(SpanExtensions::SliceEnd(Span::Invalid(), 2).IsValid());
  EXPECT_THROW(SpanExtensions::SliceEnd(Span(10, 3), 4), Quillon::Platform::ArgumentOutOfRangeException);
}

TEST(SyntaxFactsTest, ConstantExpressions) {
  Fixture x;
  // [1, $a]
  LangElement* a = x.Var(u"a", 4);
  // The spans follow the text `[1, $a]`: the 1 stands at offset 1, `$a` at 4 with length 2, and
  // the whole array has length 7.
  Ast::ArrayItem items[] = {x.f.ArrayItemValue(Span(1, 1), nullptr, x.Int(1, 1, u"1")),
                            x.f.ArrayItemValue(Span(4, 2), nullptr, a)};
  auto* array = static_cast<Expression*>(x.f.NewArray(Span(0, 7), items, false));
  std::vector<LangElement*> offending;
  EXPECT_FALSE(SyntaxFacts::IsConstantExpression(array, offending));
  // The list names the innermost cause, the variable, and not the array around it.
  ASSERT_EQ(offending.size(), 1u);
  EXPECT_EQ(offending[0], a);

  // 1 + A::B is constant; a property fetch $o->p is not offending itself, its object is.
  auto* sum = static_cast<Expression*>(x.f.BinaryOperation(Span(0, 8), Tokens::T_PLUS, x.Int(1, 0, u"1"),
                                                           x.f.ClassConstUse(Span(4, 4), x.Class(u"A", 4), Name(u"B"), Span(7, 1))));
  EXPECT_TRUE(SyntaxFacts::IsConstantExpression(sum, offending));
  // The call before left one element in the list, so an empty list here shows that each check
  // clears it first. Callers can reuse one vector.
  EXPECT_TRUE(offending.empty());
  LangElement* o = x.Var(u"o", 0);
  auto* prop = static_cast<Expression*>(x.f.Variable(Span(0, 5), VariableName(u"p"), o, false));
  EXPECT_FALSE(SyntaxFacts::IsConstantExpression(prop, offending));
  ASSERT_EQ(offending.size(), 1u);
  EXPECT_EQ(offending[0], o);

  // static::X offends through the reserved type.
  auto* st = static_cast<Expression*>(x.f.ClassConstUse(
      Span(0, 9), x.f.ReservedTypeReference(Span(0, 6), ReservedTypeRef::ReservedType::Static), Name(u"X"), Span(8, 1)));
  EXPECT_FALSE(SyntaxFacts::IsConstantExpression(st, offending));
  ASSERT_EQ(offending.size(), 1u);
  // The class constant fetch itself is not listed, only its `static` type reference, hence the
  // check by type.
  EXPECT_NE(dynamic_cast<ReservedTypeRef*>(offending[0]), nullptr);

  // [fn() => $a]: the nested arrow function is not walked.
  LangElement* fn = x.f.ArrowFunc(Span(1, 10), Span(1, 4), false, nullptr, {}, Span(3, 2), x.Var(u"a", 9));
  // The same `fn` node is used twice: inside an array it is accepted, because its body with `$a`
  // is not looked at, while as the whole expression it is rejected and listed itself.
  Ast::ArrayItem fnItems[] = {x.f.ArrayItemValue(Span(1, 10), nullptr, fn)};
  EXPECT_TRUE(SyntaxFacts::IsConstantExpression(static_cast<Expression*>(x.f.NewArray(Span(0, 12), fnItems, false)),
                                                offending));
  // fn() => 1 at the top is a closure that is not a static plain closure.
  EXPECT_FALSE(SyntaxFacts::IsConstantExpression(static_cast<Expression*>(fn), offending));
  ASSERT_EQ(offending.size(), 1u);
  EXPECT_EQ(offending[0], fn);
}

TEST(StringLiteralTextTest, SingleQuoted) {
  struct Case {
    std::u16string_view value, expected;
  } cases[] = {
      {u"it's", u"'it\\'s'"},   {u"a\\b", u"'a\\b'"},   {u"a\\", u"'a\\\\'"},  {u"a\\\\b", u"'a\\\\\\b'"},
      {u"", u"''"},             {u"plain", u"'plain'"}, {u"é\u007F", u"'é\u007F'"}, {u"\\'", u"'\\\\\\''"},
  };
  // A backslash is doubled only where it would otherwise change the reading: before another
  // backslash, before a quote, or at the end, where it would escape the closing quote. So `a\b`
  // stays as it is, while two backslashes before `b` become three: the first is doubled, the
  // second stands before a plain letter.
  for (const auto& c : cases) EXPECT_EQ(StringGenerator::EscapeAsSingleQuotedString(c.value), c.expected) << U8(c.value);
}

TEST(StringLiteralTextTest, DoubleQuoted) {
  struct Case {
    // The values with a NUL need the explicit length, since a view made from a pointer alone would
    // end at the NUL. Their literals are split so that the compiler does not read NUL and the
    // digit as one octal escape. In the expected `\x001` the escape takes at most two hex digits,
    // which leaves the 1 as a character.
    std::u16string_view value, expected;
  } cases[] = {
      {u"Price: $5", u"\"Price: \\$5\""},
      {u"a\nb", u"\"a\\nb\""},
      {std::u16string_view(u"\u0001\u001F", 2), u"\"\\x01\\x1F\""},
      {u"", u"\"\""},
      {u"plain é\u007F", u"\"plain é\u007F\""},
      {u"q\"\\", u"\"q\\\"\\\\\""},
      {u"\t\v\f\r\u001B", u"\"\\t\\v\\f\\r\\e\""},
      // A NUL before an octal digit must not merge with it.
      {std::u16string_view(u"\0" u"1", 2), u"\"\\x001\""},
      {std::u16string_view(u"\0" u"a", 2), u"\"\\0a\""},
  };
  for (const auto& c : cases) EXPECT_EQ(StringGenerator::EscapeAsDoubleQuotedString(c.value), c.expected) << U8(c.value);
  // The destination is checked even though the text to append is valid.
  EXPECT_THROW(StringGenerator::AppendAsPhpDoubleQuotedString(nullptr, u"x"), Quillon::Platform::ArgumentNullException);
}

TEST(CommentDirectivesTest, Recognition) {
  struct Case {
    // The table fixes where case matters: `PHPCS:` is no directive, while `REGION` is one. The
    // word must also end there, so `regionFoo` and `reg` are refused, but `@phpstan-ignore` takes
    // whatever follows as its text, here `-next-line`.
    std::u16string_view comment;
    int32_t kind;  // 0: none
    std::u16string_view text;
    // The expected prefix is the known spelling, not the characters of the comment: `// REGION Foo
    // ` gives `region`, and a `#` before the word is not part of it.
    std::u16string_view prefix;
  } cases[] = {
      {u"//phpcs:ignore", Phpcs, u"ignore", u"phpcs:"},
      {u"#   phpcs:disable Generic.Files", Phpcs, u"disable Generic.Files", u"phpcs:"},
      {u"// phpcs", 0, u"", u""},
      {u"// PHPCS:ignore", 0, u"", u""},
      {u"// @phpstan-ignore", PhpStanIgnore, u"", u"@phpstan-ignore"},
      {u"// @phpstan-ignore-next-line", PhpStanIgnore, u"-next-line", u"@phpstan-ignore"},
      {u"//reg", 0, u"", u""},
      {u"//region", Region, u"", u"region"},
      {u"// #region Main", Region, u"Main", u"region"},
      {u"// REGION Foo ", Region, u"Foo", u"region"},
      {u"// regionFoo", 0, u"", u""},
      {u"// endregion", EndRegion, u"", u"endregion"},
      {u"// @php-formatter:off", Formatter, u"off", u"@php-formatter:"},
      {u"// @php-format off", Formatter, u"off", u"@php-format"},
      {u"// @formatter:on", Formatter, u"on", u"@formatter:"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so that each case starts from a fresh directive. For comments
    // without a directive the checks below expect kind 0 and empty texts.
    CodeCommentDirective d;
    bool found = CodeCommentDirectiveParser::TryParser(c.comment, Span(5, static_cast<int32_t>(c.comment.size())), d);
    EXPECT_EQ(found, c.kind != 0) << U8(c.comment);
    EXPECT_EQ(d.Kind, c.kind) << U8(c.comment);
    EXPECT_EQ(d.Text, c.text) << U8(c.comment);
    EXPECT_EQ(d.Prefix, c.prefix) << U8(c.comment);
    if (found) {
      // The span is that of the whole comment as passed in, not of the part after the prefix.
      EXPECT_EQ(d.Span, Span(5, static_cast<int32_t>(c.comment.size())));
    }
  }
}

TEST(CommentDirectivesTest, SnapshotsShareArrays) {
  // A snapshot of an unchanged set refers to the same arrays instead of copying them, and the
  // snapshot of a snapshot below does so too.
  CodeComments first(CodeComments::Empty().get());
  EXPECT_TRUE(first.SharesArraysWith(*CodeComments::Empty()));
  CodeComments second(&first);
  EXPECT_TRUE(second.SharesArraysWith(first));
  EXPECT_THROW(CodeComments(nullptr), Quillon::Platform::ArgumentNullException);
}

// GoogleTest makes a new object of this class for each TEST_F, so no nodes are carried from one
// test to the next through `x`.
struct Comparison : ::testing::Test {
  Fixture x;
  LangElement* Paren(LangElement* e) {
    // Widens the span by one place on each side for the brackets: an operand at 1 with length 2
    // gives a span from 0 with length 4. Callers therefore put the operand at 1, since at 0 the
    // start would become -1.
    return x.f.EncapsedExpression(Span(e->Span().Start - 1, e->Span().Length + 2), e, Tokens::T_LPAREN);
  }
  // The span is the same whatever the operands are; the comparisons below are about meaning, not
  // position.
  LangElement* Add(LangElement* l, LangElement* r) { return x.f.BinaryOperation(Span(0, 10), Tokens::T_PLUS, l, r); }
  LangElement* Call(std::u16string_view name, bool fq, std::vector<ActualParam> args = {}) {
    QualifiedName q = QualifiedName::Parse(name, fq);
    return x.f.Call(Span(0, 8), TranslatedQualifiedName(q, Span(0, static_cast<int32_t>(name.size()))),
                    x.Args(std::move(args), Span(5, 2)), nullptr);
  }
  bool Eq(LangElement* a, LangElement* b) { return SemanticComparer::Instance().Equals(a, b); }
  int32_t H(LangElement* a) { return SemanticComparer::Instance().GetHashCode(a); }
};

TEST_F(Comparison, MeaningNotText) {
  // Brackets and positions do not count below the top: `$a + 1` equals `($a) + 1`.
  EXPECT_TRUE(Eq(Add(x.Var(u"a", 0), x.Int(1, 5, u"1")), Add(Paren(x.Var(u"a", 1)), x.Int(1, 7, u"1"))));
  EXPECT_FALSE(Eq(Paren(x.Var(u"a", 1)), x.Var(u"a", 0)));  // operations differ at the top
  EXPECT_FALSE(Eq(Add(x.Var(u"a", 0), x.Var(u"b", 5)), Add(x.Var(u"b", 0), x.Var(u"a", 5))));
  // An unqualified `foo` equals a fully qualified `FOO`, and the next check asks for the same
  // hash, so hashing has to ignore both differences too.
  EXPECT_TRUE(Eq(Call(u"foo", false), Call(u"FOO", true)));
  EXPECT_EQ(H(Call(u"foo", false)), H(Call(u"FOO", true)));
  EXPECT_FALSE(Eq(x.Var(u"x", 0), x.Var(u"X", 0)));

  LangElement* one = x.Int(1, 0, u"1");
  LangElement* oneD = x.f.Literal(Span(0, 3), 1.0, u"1.0");
  // Numbers compare by value below the top (at the top the operations differ).
  EXPECT_FALSE(Eq(one, oneD));
  EXPECT_TRUE(Eq(Add(x.Var(u"a", 0), one), Add(x.Var(u"a", 0), oneD)));
  // The two numbers are unequal at the top, yet they must hash alike, because the sums that
  // contain them are equal and a hash is built from its parts.
  EXPECT_EQ(H(one), H(oneD));
  // A number does not equal a string, even when the string holds the same digit.
  EXPECT_FALSE(Eq(one, x.f.Literal(Span(0, 3), LiteralValue(std::u16string(u"1")), u"'1'")));

  // Named arguments compare by value only; a spread differs from a plain argument.
  auto named = [&](std::u16string_view n) {
    return x.f.ActualParameter(Span(2, 4), x.Int(1, 5, u"1"), 0, VariableNameRef(Span(2, 1), n));
  };
  EXPECT_TRUE(Eq(Call(u"f", false, {named(u"x")}), Call(u"f", false, {named(u"y")})));
  LangElement* a1 = x.Var(u"a", 5);
  LangElement* a2 = x.Var(u"a", 5);
  // Both calls pass the same variable; the unpack flag is the one thing that separates `...$a`
  // from `$a`.
  EXPECT_FALSE(Eq(Call(u"f", false, {x.f.ActualParameter(Span(2, 5), a1, ActualParam::IsUnpack, std::nullopt)}),
                  Call(u"f", false, {x.Arg(a2)})));
}

TEST_F(Comparison, ShortNonLetterTextsNeverEqual) {
  auto str = [&](std::u16string s) { return x.f.Literal(Span(0, 3), LiteralValue(s), u""); };
  // One character that is not a letter is unequal even to a second literal with the same text. The
  // checks below mark the limits of this rule: a longer text with that character compares
  // normally, and so does a single letter.
  EXPECT_FALSE(Eq(str(u"\u0080"), str(u"\u0080")));
  EXPECT_TRUE(Eq(str(u"abcd\u0080"), str(u"abcd\u0080")));
  EXPECT_TRUE(Eq(str(u"é"), str(u"é")));
}

TEST_F(Comparison, Negations) {
  Expression* operand = nullptr;
  LangElement* a = x.Var(u"a", 9);
  auto falseConst = x.f.ConstUse(Span(0, 5), TranslatedQualifiedName(QualifiedName::Parse(u"false", false), Span(0, 5)));
  // `false == $a` counts as a negation of `$a`. The constant stands on the left here and on the
  // right in the second case, so both sides have to be tried.
  auto* eq = static_cast<Expression*>(x.f.BinaryOperation(Span(0, 11), Tokens::T_IS_EQUAL, falseConst, a));
  EXPECT_TRUE(SemanticEqualityExtensions::IsLogicNegation(eq, operand));
  // The operand handed back is the very node from the tree, not a copy.
  EXPECT_EQ(operand, a);
  LangElement* b = x.Var(u"b", 0);
  auto trueConst = x.f.ConstUse(Span(8, 4), TranslatedQualifiedName(QualifiedName::Parse(u"TRUE", false), Span(8, 4)));
  // `$b !== TRUE` is the mirrored form: unequal to true instead of equal to false, with the strict
  // operator and the constant in capitals.
  auto* ne = static_cast<Expression*>(x.f.BinaryOperation(Span(0, 12), Tokens::T_IS_NOT_IDENTICAL, b, trueConst));
  EXPECT_TRUE(SemanticEqualityExtensions::IsLogicNegation(ne, operand));
  EXPECT_EQ(operand, b);
  EXPECT_THROW(SemanticEqualityExtensions::IsLogicNegation(nullptr, operand), Quillon::Platform::ArgumentNullException);
}

TEST_F(Comparison, DeepChainsDoNotExhaustTheStack) {
  auto chain = [&] {
    LangElement* e = x.Var(u"a", 0);
    // Each step wraps the chain so far as the left operand, so the tree is 100000 levels deep on
    // its left side. A comparison or hash that called itself for each level could run out of stack
    // here.
    for (int i = 0; i < 100000; ++i) e = x.f.BinaryOperation(Span(0, 1), Tokens::T_PLUS, e, x.Int(i, 0, u"1"));
    return e;
  };
  // Built twice, so that the two trees share no nodes and cannot be found equal just by being the
  // same object.
  LangElement* l = chain();
  LangElement* r = chain();
  EXPECT_TRUE(Eq(l, r));
  EXPECT_EQ(H(l), H(r));
}

}  // namespace
