/*
 * Checks the helpers that work on type expressions as text: how far a leading type reaches,
 * whether it mentions a given name, and how it splits into union or intersection members. Tables
 * fix the known cases, with texts in UTF-8 that are converted before each call. A final test feeds
 * random token sequences to the same helpers and compares the measured extent with the one the
 * full grammar gives, so a shortcut in Measure can't drift from the grammar unnoticed.
 */
#include "phpdoc/parser/TypeNameHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;

// The extent the grammar itself gives, past any shortcut Measure takes.
std::optional<Text::Span> ParsedExtent(std::u16string_view text) {
  Text::Span span;
  // A failed parse becomes an empty optional, the same form Measure uses, so the random test can
  // compare the two results directly.
  if (!TypeNameParserMethods<Text::Span, int32_t>::ParseWithGrammar(text, ConsumeTypeNameHelper::Instance(), 0, span))
    return std::nullopt;
  return span;
}

std::string Measure(const char* text) {
  auto span = ConsumeTypeNameHelper::Measure(Utf8ToUtf16(text));
  if (!span) return "none";
  // Results read as "start,length", so "0,10" for "int|string $x" means that the type ends before
  // the blank.
  return std::to_string(span->Start) + "," + std::to_string(span->Length);
}

TEST(ConsumeTypeNameHelperTest, MeasuresTheLeadingTypeExpression) {
  struct {
    const char* text;
    const char* span;
  } cases[] = {
      {"int|string $x", "0,10"},
      {"array<int, string> rest", "0,18"},
      {"?Foo", "0,4"},
      {"Foo[][]", "0,7"},
      {"callable(int): void", "0,19"},
      {"callable(int) $cb", "0,13"},  // to the `)`, so the variable stays outside
      {"Closure(int)", "0,12"},
      {"callable $cb", "0,8"},
      {"callable(): int|null desc", "0,20"},
      {"!Foo[] x", "0,6"},
      {"T[K] x", "0,4"},
      {"array{a: int} x", "0,13"},
      {"($x is int ? A : B) x", "0,19"},
      {"int|(A&B)[] x", "0,11"},
      {"[] x", "0,2"},
      {"", "none"},
      {"$x", "none"},
      // Plain chains, and what stops them or sends them to the grammar.
      {"?int|null $x", "0,9"},
      {"int\tx", "0,3"},
      {"int|", "0,3"},
      {"int[ ] x", "0,3"},
      {"int | string $x", "0,12"},
      {"int &$x", "0,3"},
      {"Foo::BAR x", "0,8"},
      {"\\A\\iterable|int x", "3,12"},
      {"array $x {a: int}", "0,5"},
      {"array\n * {a: int} x", "0,17"},
      {"array {a: int} x", "0,14"},
      {"array[]\n * {a: int}", "0,7"},
  };
  // A dangling "|" or the "&" of a reference stays outside, so "int|" measures 3. A shape may
  // follow "array" on the next comment line: 5 letters, 4 for the line break and star, and 8 for
  // the braces give 17. The start is not always 0: "\A\iterable|int" starts at 3, after the
  // namespace part.
  for (const auto& c : cases) EXPECT_EQ(Measure(c.text), c.span) << c.text;
}

TEST(TypeNameParserTest, ContainsTypeName) {
  struct {
    const char* text;
    const char* name;
    bool contains;
  } cases[] = {
      {"void|null", "void", true},  {"VOID", "void", false},       {"Generator<void>", "void", false},
      {"callable(): void", "void", false}, {"?void", "void", true}, {"!void", "void", true},
      {"(void)", "void", true},     {"array<int>", "array", true}, {"'void'", "void", false},
      {"Foo&Bar", "Bar", true},     {"T[void]", "void", true},     {"callable(int)", "callable", true},
      {"($x is void ? A : B)", "void", true}, {"($x is int ? A : void)", "void", true}, {"", "void", false},
  };
  // The comparison respects case, so "VOID" does not contain "void". Template arguments, callable
  // return types and quoted strings are not searched, but array keys and the condition and
  // branches of a conditional type are.
  for (const auto& c : cases)
    EXPECT_EQ(TypeNameParser::ContainsTypeName(Utf8ToUtf16(c.text), Utf8ToUtf16(c.name)), c.contains) << c.text << " / " << c.name;
}

std::string SplitText(const char* text) {
  std::string out;
  // The separator has blanks around it so that it can't be mistaken for part of a type in the
  // expected text.
  for (const std::u16string& part : TypeNameParser::Split(Utf8ToUtf16(text))) {
    if (!out.empty()) out += " ; ";
    out += Utf16ToUtf8(part);
  }
  return out;
}

TEST(TypeNameParserTest, SplitGivesTopLevelMembers) {
  struct {
    const char* text;
    const char* parts;
  } cases[] = {
      {"A|B", "A ; B"},
      {"A&B|C", "A ; B ; C"},
      {"?A|B", "A ; B"},
      {"array<int|string>|null", "array<int|string> ; null"},
      {"(A|B)|C", "(A|B) ; C"},
      {"Foo", "Foo"},
      {"Foo[]|null", "Foo[] ; null"},
      {"Foo<T>", "Foo<T>"},
      {"callable(int)|null", "callable(int) ; null"},
      {"T[K]|U", "T[K] ; U"},
      {"Foo<A, B> $x", "Foo<A, B>"},
      {"$x", ""},
      {"", ""},
  };
  // Both "|" and "&" separate members, and a leading "?" is dropped. Separators inside brackets of
  // any kind do not split, and text after the type, such as "$x", is ignored.
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text), c.parts) << c.text;
}

TEST(TypeNameParserTest, SplitIsLazyAndParsesOnEachEnumeration) {
  auto sequence = TypeNameParser::Split(u"A|B");
  // The sequence is enumerated twice to show that the first pass does not use it up.
  EXPECT_EQ(sequence.ToVector(), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(sequence.ToVector(), (std::vector<std::u16string>{u"A", u"B"}));
  // Text that starts no type gives an empty sequence, and the iterators compare equal although
  // they come from two separate sequences.
  EXPECT_TRUE(TypeNameParser::Split(u"%").begin() == TypeNameParser::Split(u"%").end());
}

}  // namespace
}  // namespace Quillon::PHP::DocComments

namespace Quillon::PHP::DocComments {
namespace {

// Random soups of the grammar's pieces: nothing throws, every measured extent lies inside
// the text, and every split member is a non-empty piece of it.
TEST(TypeNameParserTest, RandomInputStaysInsideTheText) {
  // The list includes comments, line breaks and "#", which the lexer can't read, so broken input
  // is as much a part of the test as valid types.
  static const char16_t* pieces[] = {u"int", u"Foo", u"\\", u"array", u"list", u"object", u"callable", u"Closure", u"template-type",
                                     u"$this", u"$x", u"is", u"empty", u"true", u"min", u"|", u"&", u"?", u"!", u"(", u")", u"<",
                                     u">", u"{", u"}", u"[", u"]", u",", u":", u"::", u"=", u"...", u"*", u"1", u"1.5", u"'a'",
                                     u" ", u"\n * ", u"// c\n", u"-", u"#"};
  // The fixed seed makes each run produce the same texts, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The multiplication is meant to wrap: unsigned 32-bit arithmetic is defined modulo 2^32.
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, and the remainders taken below
    // would depend on them, so they are shifted out.
    return seed >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    const int count = 1 + static_cast<int>(next() % 24);
    for (int i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
    auto span = ConsumeTypeNameHelper::Measure(text);
    // The main check: the shortcut and the grammar must agree on start and length, and also on
    // finding no type at all.
    EXPECT_EQ(span, ParsedExtent(text)) << Platform::Utf16ToUtf8(text);
    if (span) {
      ASSERT_GE(span->Start, 0) << Platform::Utf16ToUtf8(text);
      ASSERT_LE(span->End(), static_cast<int32_t>(text.size())) << Platform::Utf16ToUtf8(text);
    }
    for (const std::u16string& part : TypeNameParser::Split(text)) {
      ASSERT_FALSE(part.empty()) << Platform::Utf16ToUtf8(text);
      ASSERT_NE(text.find(part), std::u16string::npos) << Platform::Utf16ToUtf8(text);
    }
    // The result is not checked; the call just has to return without throwing on this text.
    TypeNameParser::ContainsTypeName(text, u"int");
  }
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
