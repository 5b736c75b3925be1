/*
 * Feeds PHPDoc type text to TypeNameParserMethods and compares the factory calls it makes with
 * expected ones. Most tests are tables given to Check, where Record turns each parse into one
 * nested string or FAIL. Entry names with their spans are read through a capturing factory, and
 * the order of calls through Recording. The last test parses the same text by Parse and by
 * ParseWithGrammar and requires equal traces, first on chosen texts and then on generated ones.
 */
#include "phpdoc/parser/TypeNameParserMethods.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Recorder.h"

namespace Quillon::PHP::DocComments {
namespace {

using Testing::Record;
using Testing::Recording;

struct ParseCase {
  const char* text;
  const char* expected;  // the nested factory calls, or FAIL
};

// EXPECT lets the later rows run after a bad one. With withSpans set, the expected strings must
// carry "@start+length" marks too.
void Check(const std::vector<ParseCase>& cases, bool withSpans = false) {
  for (const auto& c : cases) EXPECT_EQ(Record(c.text, withSpans), c.expected) << "text: " << c.text;
}

// "|" and "&" have equal rank and fold from the left, so "A|B&C" is an intersection whose left
// side is the union. A prefix takes one operand, and "[]" binds closer than "?". The text need not
// be used up: "int|" and "int $name" both succeed with int and leave the rest unread.
TEST(TypeNameParserTest, UnionsAndPrefixes) {
  Check({
      {"int|string|null", "Union(Union(Type int, Type string), Type null)"},
      {"A|B&C", "Intersection(Union(Type A, Type B), Type C)"},
      {"A&B|C", "Union(Intersection(Type A, Type B), Type C)"},
      {"int | string", "Union(Type int, Type string)"},
      {"int\n|string", "Type int"},  // a line break ends the chain
      {"int|", "Type int"},
      {" int", "Type int"},
      {"\nint", "FAIL"},
      {"", "FAIL"},
      {"int $name", "Type int"},
      {"?int[]", "Nullable(Array(Type int))"},
      {"?A|B", "Union(Nullable(Type A), Type B)"},
      {"??int", "FAIL"},
      {"?Foo::BAR", "Nullable(Type Foo)"},
      {"!null", "Negation(Type null)"},
      {"!!null", "Negation(Negation(Type null))"},
      {"=int", "Type int"},
      {"%int", "FAIL"},
  });
}

// A suffix that does not fit is left unread and the type before it stands: "(int|string)[K]" keeps
// the group, and "T[K][]" ends after the offset. Inside a group there is nothing complete to keep,
// so a missing ")" or padding spaces fail the whole parse.
TEST(TypeNameParserTest, ParenthesesBracketsAndOffsets) {
  Check({
      {"(int|string)[]", "Array(Paren(Union(Type int, Type string)))"},
      {"( int )", "FAIL"},
      {"(int|string", "FAIL"},
      {"(int|string)[K]", "Paren(Union(Type int, Type string))"},
      {"\\(int|string)", "Paren(Union(Type int, Type string))"},
      {"int[][]", "Array(Array(Type int))"},
      {"T[K]", "Offset(Type T, K)"},
      {"T['key']", "Offset(Type T, 'key')"},
      {"T[ 0 ]", "Offset(Type T, 0)"},
      {"T[][K]", "Offset(Array(Type T), K)"},
      {"T[K][]", "Offset(Type T, K)"},
      {"T[ ]", "Type T"},
      {"[]", "Array()"},
  });
}

// In angle brackets two arguments are key and value, and the key is dropped; three are folded into
// a union, as are the two in "array[A, B]". Shape entries without a key are numbered from 0. A
// list that cannot be read to its end falls back to the bare word, seen here as a result without
// Enclosed.
TEST(TypeNameParserTest, ArraysAndShapes) {
  Check({
      {"array", "Array()"},
      {"array<int>", "Enclosed(Array(Type int))"},
      {"list<int>", "Enclosed(Array(Type int))"},
      {"array<string, int>", "Enclosed(Array(Type int))"},
      {"array<A, B, C>", "Enclosed(Array(Union(Union(Type A, Type B), Type C)))"},
      {"array[A, B]", "Enclosed(Array(Union(Type A, Type B)))"},
      {"array[]", "Enclosed(Array())"},
      {"array<int , string>", "Array()"},  // no whitespace before a comma
      {"array{a: int, 'b c'?: string}", "Enclosed(Shape{a: Type int, b c: Type string})"},
      {"array{a: int, 'b c'?: string, 0: bool}", "Enclosed(Shape{a: Type int, b c: Type string, 0: Type bool})"},
      {"array{int, string}", "Enclosed(Shape{0: Type int, 1: Type string})"},
      {"array{}", "Enclosed(Array())"},
      {"array{a: int, ...}", "Enclosed(Shape{a: Type int})"},
      {"array{a: int, ...<string>}", "Enclosed(Shape{a: Type int})"},
      {"array{a: int, ...<int, string>}", "Enclosed(Shape{a: Type int})"},
      {"array{a: array{b: ?int}}", "Enclosed(Shape{a: Enclosed(Shape{b: Nullable(Type int)})})"},
      {"array{a: int", "Array()"},
      // A shape spread over doc-comment lines; an empty doc line inside it ends it.
      {"array{\n     *   a: int,\n     *   b: string\n     * }", "Enclosed(Shape{a: Type int, b: Type string})"},
      {"array{ // the keys\n *   a: int,\n * }", "Enclosed(Shape{a: Type int})"},
      {"array{\n *\n *   a: int\n * }", "Array()"},
      {"object", "Object"},
      {"object{a: int}", "Enclosed(Object{a: Type int})"},
      {"object<X>", "Enclosed(Object)"},
  });
}

// A parameter list is taken whole or not at all: unclosed, or with "&" before "...", it leaves the
// bare callable. A qualified name ending in callable counts as one when a list follows; alone,
// "\Foo\callable" is an ordinary type.
TEST(TypeNameParserTest, Callables) {
  Check({
      {"callable", "Callable callable"},
      {"callable(int, string=): void", "Enclosed(Callable callable(Type int, Type string=): Type void)"},
      {"Closure(int ...$items): void", "Enclosed(Callable Closure(Type int ...$items): Type void)"},
      {"Closure(int ...$items)", "Enclosed(Callable Closure(Type int ...$items))"},
      {"callable(Foo &$x)", "Enclosed(Callable callable(Type Foo &$x))"},
      {"callable(int ...&$x)", "Enclosed(Callable callable(Type int ...&$x))"},
      {"callable(int &...$x)", "Callable callable"},  // parts out of order: no list
      {"callable($this)", "Enclosed(Callable callable(Type self))"},
      {"callable(...$rest)", "Enclosed(Callable callable(...$rest))"},
      {"callable<int, string>", "Enclosed(Callable callable(Type int, Type string))"},
      {"callable(): int|string", "Enclosed(Callable callable(): Union(Type int, Type string))"},
      {"\\Foo\\callable(int)", "Enclosed(Callable \\Foo\\callable(Type int))"},
      {"\\Foo\\callable", "Type \\Foo\\callable"},
      {"pure-callable(int)", "Enclosed(Callable pure-callable(Type int))"},
      {"callable(int", "Callable callable"},
      {"(T is int ? callable : string)", "FAIL"},  // `: string` is read as the return type
  });
}

// After "is", a lone "true" or "empty" becomes an "==" comparison of plain text, whereas
// "true|false" is parsed as a type and stays an "is" test. A condition that cannot be read fails
// the group, since no shorter type was complete before it.
TEST(TypeNameParserTest, ConditionalTypes) {
  Check({
      {"($x is int ? A : B)", "Paren(Cond($x is Type int ? Type A : Type B))"},
      {"(T is true ? A : B)", "Paren(Cond(T == true ? Type A : Type B))"},
      {"(T is empty ? A : B)", "Paren(Cond(T == empty ? Type A : Type B))"},
      {"(T is true|false ? A : B)", "Paren(Cond(T is Union(Type true, Type false) ? Type A : Type B))"},
      {"(PHP_VERSION_ID >= 80000 ? A : B)", "Paren(Cond(PHP_VERSION_ID >= 80000 ? Type A : Type B))"},
      {"(T == 'x' ? A : B)", "Paren(Cond(T == 'x' ? Type A : Type B))"},
      {"(T < NULL ? A : B)", "Paren(Cond(T < NULL ? Type A : Type B))"},
      {"($x is not int ? A : B)", "FAIL"},
      {"(A = 1 ? B : C)", "FAIL"},
      {"($x is int\n * ? A\n * : B)", "Paren(Cond($x is Type int ? Type A : Type B))"},
      {"($x is int ? ($y is string ? A : B) : C)",
       "Paren(Cond($x is Type int ? Paren(Cond($y is Type string ? Type A : Type B)) : Type C))"},
  });
}

// Surroundings decide what counts as a literal: "5" alone fails, yet "?5" and "1|2" succeed, and
// "min" is a literal as a bound of int. "template-type" makes its call even without its three
// arguments and then leaves all of them empty, so "template-type<T, Foo>" gives the same as the
// bare word.
TEST(TypeNameParserTest, LiteralsAndSpecialNames) {
  Check({
      {"1|2", "Union(Literal 1, Literal 2)"},
      {"1 | 2", "FAIL"},
      {"5", "FAIL"},
      {"?5", "Nullable(Literal 5)"},
      {"int<0, 100>", "Enclosed(Type int<Literal 0, Literal 100>)"},
      {"int<min,max>", "Enclosed(Type int<Literal min, Literal max>)"},
      {"int<-1, 1>", "Type int"},
      {"'foo'|'bar'", "Union(Literal 'foo', Literal 'bar')"},
      {"Foo::BAR", "Literal Foo::BAR"},
      {"Foo::*", "Literal Foo::*"},
      {"Foo::BAR_*", "Literal Foo::BAR_*"},
      {"E_*", "Literal E_*"},
      {"Foo::", "FAIL"},
      {"Foo::Bar\\Baz", "FAIL"},
      {"$this", "Type static"},
      {"$this[]", "Type static"},
      {"$this<T>", "Enclosed(Type static<Type T>)"},
      {"$x", "FAIL"},
      {"key-of<T>", "Enclosed(Type key-of<Type T>)"},
      {"class-string<T>", "Enclosed(Type class-string<Type T>)"},
      {"\\class-string<T>", "Enclosed(Type class-string<Type T>)"},
      {"\\never", "Type never"},
      {"\\Foo\\never", "Type never"},
      {"\\Foo\\int", "Type \\Foo\\int"},
      {"template-type<T, Foo, 'Bar'>", "TemplateType(Type T, Type Foo, 'Bar')"},
      {"template-type", "TemplateType(, , '')"},
      {"template-type<T, Foo>", "TemplateType(, , '')"},
      {"Foo<covariant T>", "Enclosed(Type Foo<Type T>)"},
      {"Foo<A , B>", "Type Foo"},
      {"Foo<>", "Enclosed(Type Foo<>)"},
      {"Foo<A,>", "Enclosed(Type Foo<Type A>)"},
      {"Foo<*>", "Enclosed(Type Foo<Type mixed>)"},
      {"Foo<\n * A,\n * B\n * >", "Enclosed(Type Foo<Type A, Type B>)"},
  });
}

// Positions count from 0. A prefix or "[]" spans just its own characters, not its operand: in
// "(int|string)[]" the group is 0+12 and the array is the brackets at 12+2. Enclosed covers the
// name with its list, so "callable(int) $cb" ends at 13.
TEST(TypeNameParserTest, Spans) {
  Check(
      {
          {"?Foo", "Nullable@0+1(Type@1+3 Foo)"},
          {"!null", "Negation@0+1(Type@1+4 null)"},
          {"Foo[]", "Array@3+2(Type@0+3 Foo)"},
          {"[]", "Array@0+2()"},
          {"(int|string)[]", "Array@12+2(Paren@0+12(Union(Type@1+3 int, Type@5+6 string)))"},
          {"array<int>", "Enclosed@0+10(Array@0+5(Type@6+3 int))"},
          {"T[ 'k' ]", "Offset@1+7(Type@0+1 T, 'k'@3+3)"},
          {"\\class-string<T>", "Enclosed@0+16(Type@1+12 class-string<Type@14+1 T>)"},
          {"$this", "Type@0+5 static"},
          {"Foo::BAR_*", "Literal@0+10 Foo::BAR_*"},
          {"template-type<T, Foo, 'Bar'>", "TemplateType@0+28(Type@14+1 T, Type@17+3 Foo, 'Bar'@22+5)"},
          {"template-type", "TemplateType@0+13(, , ''@0+0)"},
          {"($x is int ? A : B)", "Paren@0+19(Cond@1+17($x@1+2 is Type@7+3 int ? Type@13+1 A : Type@17+1 B))"},
          {"callable(int) $cb", "Enclosed@0+13(Callable@0+8 callable(Type@9+3 int))"},
          {"array{a: int}", "Enclosed@0+13(Shape@0+5{a: Type@9+3 int})"},
      },
      true);
}

TEST(TypeNameParserTest, ShapeKeysAndParameterNamesWithTheirSpans) {
  // Type answers 1, so an entry whose Element is 1 had a parsed type and one with 0 had none. The
  // pairs are copied because the assertions run after Parse has returned.
  struct Capture final : DefaultTypeNameFactory<int, int> {
    std::vector<NameElementPair<int>> pairs;
    int Type(const int&, Text::Span, std::u16string_view, const Elements*) override { return 1; }
    int StructuredArray(const int&, Text::Span, const Pairs& entries) override {
      pairs = entries;
      return 2;
    }
    int Callable(const int&, Text::Span, std::u16string_view, const Pairs* parameters, const int&) override {
      if (parameters) pairs = *parameters;
      return 3;
    }
  } capture;
  int result = 0;
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  ASSERT_TRUE((TypeNameParserMethods<int, int>::Parse(u"array{a: int, 'b c'?: string, int}", &capture, 0, result)));
  ASSERT_EQ(capture.pairs.size(), 3u);
  EXPECT_EQ(capture.pairs[0].Name, u"a");
  EXPECT_EQ(capture.pairs[0].NameSpan, Text::Span(6, 1));
  EXPECT_EQ(capture.pairs[1].Name, u"b c");
  // The span takes in the quotes, 5 characters from 14, while the name holds the 3 between them.
  EXPECT_EQ(capture.pairs[1].NameSpan, Text::Span(14, 5));
  // Numbering counts just the entries without a key, so the third entry is 0 and not 2.
  EXPECT_EQ(capture.pairs[2].Name, u"0");
  EXPECT_EQ(capture.pairs[2].NameSpan, Text::Span(30, 3));  // the key candidate that turned out to be a type
  EXPECT_EQ(capture.pairs[2].Element, 1);

  ASSERT_TRUE((TypeNameParserMethods<int, int>::Parse(u"Closure(int ...$items, $x=)", &capture, 0, result)));
  ASSERT_EQ(capture.pairs.size(), 2u);
  EXPECT_EQ(capture.pairs[0].Name, u"items");
  EXPECT_EQ(capture.pairs[0].NameSpan, Text::Span(16, 5));
  EXPECT_EQ(capture.pairs[0].Flags, NameElementPair<int>::Variadic);
  EXPECT_FALSE(capture.pairs[0].IsOptional);
  EXPECT_EQ(capture.pairs[1].Name, u"x");
  EXPECT_EQ(capture.pairs[1].Element, 0);  // a parameter with only a name
  EXPECT_TRUE(capture.pairs[1].IsOptional);
}

TEST(TypeNameParserTest, IsConditionIsEvaluatedBeforeItsBranches) {
  Recording is;
  ASSERT_NE(Record(u"($x is int ? A : B)", is), "FAIL");
  EXPECT_EQ(is.calls, (std::vector<std::string>{"Type", "EvaluateCondition", "Type", "Type", "ConditionalReturn", "Enclosed"}));

  Recording comparison;
  ASSERT_NE(Record(u"(T >= 1 ? A : B)", comparison), "FAIL");
  // Neither operand of ">=" makes a Type call, so both Type entries are the branches A and B, and
  // the condition is evaluated after them. With "is" above, the first Type is the tested type and
  // the condition comes before the branches.
  EXPECT_EQ(comparison.calls,
            (std::vector<std::string>{"Type", "Type", "EvaluateCondition", "ConditionalReturn", "Enclosed"}));
}

TEST(TypeNameParserTest, NullFactoryIsAnArgumentError) {
  int result = 0;
  EXPECT_THROW((TypeNameParserMethods<int, int>::Parse(u"int", nullptr, 0, result)), Platform::ArgumentNullException);
  // Empty text fails before the missing factory matters, so this returns false instead of
  // throwing.
  EXPECT_FALSE((TypeNameParserMethods<int, int>::Parse(u"", nullptr, 0, result)));
}

std::string Repeat(const std::string& piece, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += piece;
  return s;
}

// What is left at the depth bound depends on the construct. Groups and "!" have nothing to fall
// back on and fail outright, whereas callable, Foo and array were already read as names and
// survive without their lists.
TEST(TypeNameParserTest, DeepNestingFailsTheConstructWithoutExhaustingTheStack) {
  const int deep = 10000;
  // Each c_str() points into a temporary string that lives until the end of this full expression,
  // and so through the call to Check. Rows stored in a named variable first would be left with
  // dangling pointers.
  Check({
      {Repeat("(", deep).c_str(), "FAIL"},
      {(Repeat("(", deep) + "int" + Repeat(")", deep)).c_str(), "FAIL"},
      {(Repeat("!", deep) + "int").c_str(), "FAIL"},
      {(Repeat("callable(", deep) + Repeat(")", deep)).c_str(), "Callable callable"},
      {Repeat("<", deep).c_str(), "FAIL"},
      {("Foo" + Repeat("<", deep)).c_str(), "Type Foo"},
      // The innermost lists beyond the bound fail, so each enclosing list fails in turn.
      {(Repeat("array<", deep) + "int" + Repeat(">", deep)).c_str(), "Array()"},
      {(Repeat("array{a: ", deep) + "int" + Repeat("}", deep)).c_str(), "Array()"},
      {(Repeat("($x is ", deep) + "int ? A : B)").c_str(), "FAIL"},
  });
  // Moderate nesting still parses.
  std::string expected = "Type int";
  for (int i = 0; i < 100; ++i) expected = "Paren(" + expected + ")";
  EXPECT_EQ(Record(Repeat("(", 100) + "int" + Repeat(")", 100)), expected);
}

// Plain chains of names are read by a quick scan; whatever it reads, the
// factory must see the grammar's own calls, spans and result.
std::string Traced(std::u16string_view text, bool grammarOnly) {
  Testing::Recorder recorder;
  Recording recording;
  recording.withSpans = true;
  std::string result;
  const bool ok = grammarOnly ? TypeNameParserMethods<std::string, Recording*>::ParseWithGrammar(text, recorder, &recording, result)
                              : TypeNameParserMethods<std::string, Recording*>::Parse(text, &recorder, &recording, result);
  // Calls made before a failure stay in the trace, so two failing parses match only if they also
  // called the factory alike.
  std::string trace = ok ? result : "FAIL";
  for (const std::string& call : recording.calls) trace += " " + call;
  return trace;
}

TEST(TypeNameParserTest, QuickChainReadingMakesTheGrammarsCalls) {
  const char* texts[] = {
      "int", "  int|string $x", "?Foo[][]|null", "A&B|?C", "int | string", "int |string", "int|", "int| $x", "int|\n * string",
      "Foo::BAR", "?Foo::BAR", "Foo*", "Foo<T>", "Foo[K]", "Foo[", "Foo[]x", "Foo [] ", "Foo(int)", "\\Foo\\callable(int)",
      "\\Foo\\(int)", "\\A\\iterable", "\\never", "\\int", "min", "max|int", "array", "list|int", "object{a: int}",
      "callable", "Closure|null", "\\Closure", "template-type<T, U>", "??Foo", "? Foo", "int|1", "int|$this", "@see", "a-b|c\\d",
      "int // note", "A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R", "Foo#", "Foo\tbar", "int&", "x|array{a: int}",
  };
  for (const char* text : texts) {
    const std::u16string u = Platform::Utf8ToUtf16(text);
    EXPECT_EQ(Traced(u, false), Traced(u, true)) << text;
  }
  // Many pieces are less than a whole type, such as "[" and "]" beside "[]", so random joins give
  // broken brackets as well as valid chains.
  static const char16_t* pieces[] = {u"int", u"Foo", u"\\", u"\\A\\never", u"array", u"min", u"callable", u"Closure", u"?",
                                     u"|", u"&", u"[", u"]", u"[]", u"<", u">", u"::", u"*", u"(", u")", u"1", u"$x", u" ",
                                     u"\t", u"\n * ", u"-", u"@", u"#", u"{", u"}"};
  // The fixed seed gives the same texts on each run, so a mismatch can be reproduced.
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The unsigned product above wraps, which is well defined. With an odd factor and an odd
    // addend the lowest bit merely alternates, so the low 8 bits are dropped before the modulo
    // uses the value.
    return seed >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    const int count = 1 + static_cast<int>(next() % 12);
    for (int i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
    ASSERT_EQ(Traced(text, false), Traced(text, true)) << Platform::Utf16ToUtf8(text);
  }
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
