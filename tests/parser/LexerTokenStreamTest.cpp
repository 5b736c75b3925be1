// Token streams of small PHP snippets: kinds and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LexerTestSupport.h"

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Testing;
using LS = Lexer::LexicalStates;
using T = Tokens;

namespace {

// Checks the kinds and texts of the tokens that small PHP snippets give. The tests hand StreamCase
// entries to Check, from a table or built in a loop, apart from the keyword test, which looks at
// kinds through a helper of its own. Check lexes an entry with its start state and language level,
// turns the actual and the expected list into text with Show and compares the two strings, so a
// failure prints both streams whole. Positions are not compared.
constexpr T C(char c) { return static_cast<T>(c); }

// The tables fill this by position, so the order of the fields matters. The last two may be left
// out, which means code that is already past the open tag, at PHP 8.5. A case that needs another
// language level has to spell out the start state as well.
struct StreamCase {
  const char* name;
  // Can hold a 0 unit, but only when built with an explicit count, because construction from a
  // bare literal stops at the first 0. Such a case needs its counts corrected whenever its text
  // changes.
  std::u16string text;
  std::vector<std::pair<T, std::u16string>> expected;
  LS start = LS::ST_IN_SCRIPTING;
  LanguageFeatures features = LanguageFeatures::Php85Set;
};

// Writes one token per line, the kind and then the text in quotes. A line break inside a token is
// written as it is, so such a token takes up more than one line of the output.
std::string Show(const std::vector<std::pair<T, std::u16string>>& tokens) {
  std::string s;
  for (auto& [k, t] : tokens) s += Describe(k) + " \"" + Narrow(t) + "\"\n";
  return s;
}

void Check(const StreamCase& c) {
  std::vector<std::pair<T, std::u16string>> actual;
  // LexAll stops at the end of input or at its limit, so a lexer that keeps returning tokens
  // without moving on ends in a mismatch with the expected list and not in an endless run.
  for (auto& t : LexAll(c.text, c.features, c.start)) actual.emplace_back(t.Kind, t.Text);
  EXPECT_EQ(Show(actual), Show(c.expected)) << c.name;
}

// Php85Set alone leaves short tags off, as the cases without this constant show by reading "<?" as
// inline HTML. The flag has to be added on top.
const LanguageFeatures kShortTags = LanguageFeatures::Php85Set | LanguageFeatures::ShortOpenTags;

}  // namespace

// Cases that begin with HTML or an open tag name LS::INITIAL. Those that begin with a close tag, a
// variable or a brace rely on the default start in scripting, and the close tag itself then leads
// back to HTML.
TEST(LexerTokenStreamTest, TagsAndInlineHtml) {
  // "<?phpx" is not a full open tag, since php must end there: with short tags it falls back to
  // "<?" and the name phpx, without them it is all HTML. A close tag takes one line break at most,
  // so the second LF of "?>\n\n" is HTML. HTML is cut in front of "<?" even where that turns out
  // to be no tag, which gives "x" and "<? y" as two tokens. A brace opened before a close tag is
  // still matched after the next open tag, while one without a partner is T_ERROR.
  const StreamCase cases[] = {
      {"open tag at the end", u"<?php", {{T::T_OPEN_TAG, u"<?php"}}, LS::INITIAL},
      {"<?phpx with short tags", u"<?phpx", {{T::T_OPEN_TAG, u"<?"}, {T::T_STRING, u"phpx"}}, LS::INITIAL, kShortTags},
      {"<?phpx without short tags", u"<?phpx", {{T::T_INLINE_HTML, u"<?phpx"}}, LS::INITIAL},
      {"html before the tag",
       u"abc<?php echo 1;",
       {{T::T_INLINE_HTML, u"abc"}, {T::T_OPEN_TAG, u"<?php "}, {T::T_ECHO, u"echo"}, {T::T_WHITESPACE, u" "},
        {T::T_LNUMBER, u"1"}, {C(';'), u";"}},
       LS::INITIAL},
      {"short tag off", u"<? x", {{T::T_INLINE_HTML, u"<? x"}}, LS::INITIAL},
      {"short tag on", u"<? x", {{T::T_OPEN_TAG, u"<?"}, {T::T_WHITESPACE, u" "}, {T::T_STRING, u"x"}}, LS::INITIAL, kShortTags},
      {"echo tag", u"<?=$a", {{T::T_OPEN_TAG_WITH_ECHO, u"<?="}, {T::T_VARIABLE, u"$a"}}, LS::INITIAL},
      {"open tag with CR LF", u"<?php\r\n1", {{T::T_OPEN_TAG, u"<?php\r\n"}, {T::T_LNUMBER, u"1"}}, LS::INITIAL},
      {"close tag takes CR LF", u"?>\r\nx", {{T::T_CLOSE_TAG, u"?>\r\n"}, {T::T_INLINE_HTML, u"x"}}},
      {"close tag takes one LF", u"?>\n\n", {{T::T_CLOSE_TAG, u"?>\n"}, {T::T_INLINE_HTML, u"\n"}}},
      {"close tag takes a lone CR", u"?>\r\r", {{T::T_CLOSE_TAG, u"?>\r"}, {T::T_INLINE_HTML, u"\r"}}},
      {"close tag at the end", u"$a?>", {{T::T_VARIABLE, u"$a"}, {T::T_CLOSE_TAG, u"?>"}}},
      {"html with angle brackets and a zero before the tag", std::u16string(u"?><a>\0<<?=$b?>", 14),
       {{T::T_CLOSE_TAG, u"?>"}, {T::T_INLINE_HTML, std::u16string(u"<a>\0<", 5)}, {T::T_OPEN_TAG_WITH_ECHO, u"<?="},
        {T::T_VARIABLE, u"$b"}, {T::T_CLOSE_TAG, u"?>"}}},
      {"html before a short tag that is no tag", u"?>x<? y<?php ",
       {{T::T_CLOSE_TAG, u"?>"}, {T::T_INLINE_HTML, u"x"}, {T::T_INLINE_HTML, u"<? y"}, {T::T_OPEN_TAG, u"<?php "}}},
      {"stack survives tags",
       u"{ ?>x<?php }",
       {{C('{'), u"{"}, {T::T_WHITESPACE, u" "}, {T::T_CLOSE_TAG, u"?>"}, {T::T_INLINE_HTML, u"x"},
        {T::T_OPEN_TAG, u"<?php "}, {C('}'), u"}"}}},
      {"unbalanced brace", u"}", {{T::T_ERROR, u"}"}}},
  };
  for (auto& c : cases) Check(c);
}

// Each as PHP 8.2's tokenizer has it: after the call everything is data, and a
// character that is no part of the call is a token of its own.
TEST(LexerTokenStreamTest, HaltCompiler) {
  // The name is a token by itself, without the parentheses, and the cases below all begin with it.
  const auto halt = std::pair<T, std::u16string>{T::T_HALT_COMPILER, u"__halt_compiler"};
  // Only the complete sequence of name, "(", ")" and then ";" or a close tag turns the rest into
  // data, and white space or comments may stand between its parts. In the first case " x<?php y"
  // is then one HTML token, with its open tag unread. When the sequence is broken, code simply
  // goes on: after "__halt_compiler()" a $a is a variable, and in "__halt_compiler;x" the x is a
  // name. With nothing left after the call there is no empty HTML token.
  const StreamCase cases[] = {
      {"the rest after the call is inline html",
       u"__halt_compiler(); x<?php y",
       {halt, {C('('), u"("}, {C(')'), u")"}, {C(';'), u";"}, {T::T_INLINE_HTML, u" x<?php y"}}},
      {"with white space and a comment in the call", u"__halt_compiler (/**/) ;?>",
       {halt, {T::T_WHITESPACE, u" "}, {C('('), u"("}, {T::T_COMMENT, u"/**/"}, {C(')'), u")"},
        {T::T_WHITESPACE, u" "}, {C(';'), u";"}, {T::T_INLINE_HTML, u"?>"}}},
      {"a close tag ends the call", u"__halt_compiler() ?>\nx<?php ",
       {halt, {C('('), u"("}, {C(')'), u")"}, {T::T_WHITESPACE, u" "}, {T::T_CLOSE_TAG, u"?>\n"},
        {T::T_INLINE_HTML, u"x<?php "}}},
      {"nothing after the call", u"__halt_compiler();", {halt, {C('('), u"("}, {C(')'), u")"}, {C(';'), u";"}}},
      {"a sign and a float", u"__halt_compiler+1.0", {halt, {C('+'), u"+"}, {T::T_DNUMBER, u"1.0"}}},
      {"a minus and a float", u"__halt_compiler-1.5", {halt, {C('-'), u"-"}, {T::T_DNUMBER, u"1.5"}}},
      {"a string", u"__halt_compiler'1.0'", {halt, {T::T_CONSTANT_ENCAPSED_STRING, u"'1.0'"}}},
      {"a string and a semicolon", u"__halt_compiler'1';",
       {halt, {T::T_CONSTANT_ENCAPSED_STRING, u"'1'"}, {C(';'), u";"}}},
      {"after the parenthesis", u"__halt_compiler(1.5)",
       {halt, {C('('), u"("}, {T::T_DNUMBER, u"1.5"}, {C(')'), u")"}}},
      {"after both parentheses", u"__halt_compiler()$a;",
       {halt, {C('('), u"("}, {C(')'), u")"}, {T::T_VARIABLE, u"$a"}, {C(';'), u";"}}},
      {"a semicolon at once", u"__halt_compiler;x", {halt, {C(';'), u";"}, {T::T_STRING, u"x"}}},
  };
  for (auto& c : cases) Check(c);
}

// Several kinds depend on text that is looked at but not taken. enum is a keyword before a name,
// yet a name itself before extends or a parenthesis. At the end of the text it is a name, but with
// a blank after it the keyword. "&" looks past white space for a variable or an ellipsis, and a
// comment in between counts as something else. What was looked at still comes out afterwards as
// tokens of its own.
TEST(LexerTokenStreamTest, KeywordsNamesAndOperators) {
  // The longest match wins: "&&&=" is "&&" and then "&=". "yield from" is one token, white space
  // included, but only if the word ends after from. A cast may hold blanks but no line break,
  // while "private(set)" may hold neither. In "1__000" the number ends at 1, because an underscore
  // needs a digit on both sides. 9223372036854775808 is one more than a signed 64-bit integer
  // holds, so it is a T_DNUMBER. The literals break up "?" "?=" because those three characters in
  // a row are a trigraph where trigraphs are enabled.
  const StreamCase cases[] = {
      {"keyword in any case", u"ClAsS classes",
       {{T::T_CLASS, u"ClAsS"}, {T::T_WHITESPACE, u" "}, {T::T_STRING, u"classes"}}},
      {"non-ASCII letter is no keyword letter", u"cl\u00e1ss", {{T::T_STRING, u"cl\u00e1ss"}}},
      {"enum before a name", u"enum Foo", {{T::T_ENUM, u"enum"}, {T::T_WHITESPACE, u" "}, {T::T_STRING, u"Foo"}}},
      {"enum before extends", u"enum extends",
       {{T::T_STRING, u"enum"}, {T::T_WHITESPACE, u" "}, {T::T_EXTENDS, u"extends"}}},
      {"enum at the end", u"enum", {{T::T_STRING, u"enum"}}},
      {"enum and a blank at the end", u"enum ", {{T::T_ENUM, u"enum"}, {T::T_WHITESPACE, u" "}}},
      {"enum before a parenthesis", u"enum (", {{T::T_STRING, u"enum"}, {T::T_WHITESPACE, u" "}, {C('('), u"("}}},
      {"yield from across a line break", u"yield\n  from $a",
       {{T::T_YIELD_FROM, u"yield\n  from"}, {T::T_WHITESPACE, u" "}, {T::T_VARIABLE, u"$a"}}},
      {"yield before a word that starts with from", u"yield fromage",
       {{T::T_YIELD, u"yield"}, {T::T_WHITESPACE, u" "}, {T::T_STRING, u"fromage"}}},
      {"yield before from and more letters", u"yield  FROM_x",
       {{T::T_YIELD, u"yield"}, {T::T_WHITESPACE, u"  "}, {T::T_STRING, u"FROM_x"}}},
      {"yield from before a semicolon", u"yield from;", {{T::T_YIELD_FROM, u"yield from"}, {C(';'), u";"}}},
      {"yield alone", u"yield;", {{T::T_YIELD, u"yield"}, {C(';'), u";"}}},
      {"set visibility", u"private(set) PUBLIC(SET)",
       {{T::T_PRIVATE_SET, u"private(set)"}, {T::T_WHITESPACE, u" "}, {T::T_PUBLIC_SET, u"PUBLIC(SET)"}}},
      {"set visibility with a blank", u"protected( set)",
       {{T::T_PROTECTED, u"protected"}, {C('('), u"("}, {T::T_WHITESPACE, u" "}, {T::T_STRING, u"set"}, {C(')'), u")"}}},
      {"visibility before a blank and (set)", u"public (set)",
       {{T::T_PUBLIC, u"public"}, {T::T_WHITESPACE, u" "}, {C('('), u"("}, {T::T_STRING, u"set"}, {C(')'), u")"}}},
      {"visibility before a parenthesis that is no (set)", u"private(se",
       {{T::T_PRIVATE, u"private"}, {C('('), u"("}, {T::T_STRING, u"se"}}},
      {"visibility at the end", u"x PUBLIC", {{T::T_STRING, u"x"}, {T::T_WHITESPACE, u" "}, {T::T_PUBLIC, u"PUBLIC"}}},
      {"cast with blanks", u"( int )", {{T::T_INT_CAST, u"( int )"}}},
      {"casts", u"(Integer)(real)(binary)(void)(unset)",
       {{T::T_INT_CAST, u"(Integer)"}, {T::T_DOUBLE_CAST, u"(real)"}, {T::T_STRING_CAST, u"(binary)"},
        {T::T_VOID_CAST, u"(void)"}, {T::T_UNSET_CAST, u"(unset)"}}},
      {"no line break inside a cast", u"(int\n)",
       {{C('('), u"("}, {T::T_STRING, u"int"}, {T::T_WHITESPACE, u"\n"}, {C(')'), u")"}}},
      {"ampersand before a variable", u"& $a",
       {{T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {T::T_WHITESPACE, u" "}, {T::T_VARIABLE, u"$a"}}},
      {"ampersand before a line break", u"&\r\n $a",
       {{T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {T::T_WHITESPACE, u"\r\n "}, {T::T_VARIABLE, u"$a"}}},
      {"ampersand before a comment", u"&/**/$a",
       {{T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {T::T_COMMENT, u"/**/"}, {T::T_VARIABLE, u"$a"}}},
      {"ampersand before an ellipsis", u"&...",
       {{T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {T::T_ELLIPSIS, u"..."}}},
      {"ampersands", u"&&&=", {{T::T_BOOLEAN_AND, u"&&"}, {T::T_AND_EQUAL, u"&="}}},
      {"single operators next to longer ones", u"a<b>c*d*=e<<f>>g**h&..i&\t$j..k",
       {{T::T_STRING, u"a"}, {C('<'), u"<"}, {T::T_STRING, u"b"}, {C('>'), u">"}, {T::T_STRING, u"c"}, {C('*'), u"*"},
        {T::T_STRING, u"d"}, {T::T_MUL_EQUAL, u"*="}, {T::T_STRING, u"e"}, {T::T_SL, u"<<"}, {T::T_STRING, u"f"},
        {T::T_SR, u">>"}, {T::T_STRING, u"g"}, {T::T_POW, u"**"}, {T::T_STRING, u"h"},
        {T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {C('.'), u"."}, {C('.'), u"."}, {T::T_STRING, u"i"},
        {T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, u"&"}, {T::T_WHITESPACE, u"\t"}, {T::T_VARIABLE, u"$j"},
        {C('.'), u"."}, {C('.'), u"."}, {T::T_STRING, u"k"}}},
      {"operators", u"<=>**=?" "?=!==<>|>::",
       {{T::T_SPACESHIP, u"<=>"}, {T::T_POW_EQUAL, u"**="}, {T::T_COALESCE_EQUAL, u"?" "?="},
        {T::T_IS_NOT_IDENTICAL, u"!=="}, {T::T_IS_NOT_EQUAL, u"<>"}, {T::T_PIPE_OPERATOR, u"|>"},
        {T::T_DOUBLE_COLON, u"::"}}},
      {"property after an arrow is a name", u"$a->class?->b",
       {{T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_STRING, u"class"},
        {T::T_NULLSAFE_OBJECT_OPERATOR, u"?->"}, {T::T_STRING, u"b"}}},
      {"names after arrows", u"$a->b2_\u00e9->list-> c->1",
       {{T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_STRING, u"b2_\u00e9"},
        {T::T_OBJECT_OPERATOR, u"->"}, {T::T_STRING, u"list"}, {T::T_OBJECT_OPERATOR, u"->"},
        {T::T_WHITESPACE, u" "}, {T::T_STRING, u"c"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_LNUMBER, u"1"}}},
      {"arrow before a non-name", u"$a->$b",
       {{T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_VARIABLE, u"$b"}}},
      {"qualified name and attribute", u"#[\\A\\B]",
       {{T::T_ATTRIBUTE, u"#["}, {T::T_NS_SEPARATOR, u"\\"}, {T::T_STRING, u"A"}, {T::T_NS_SEPARATOR, u"\\"},
        {T::T_STRING, u"B"}, {C(']'), u"]"}}},
      {"numbers", u"1_000 1__000 0x1F 0b1 1.5e3 .5 1.",
       {{T::T_LNUMBER, u"1_000"}, {T::T_WHITESPACE, u" "}, {T::T_LNUMBER, u"1"}, {T::T_STRING, u"__000"},
        {T::T_WHITESPACE, u" "}, {T::T_LNUMBER, u"0x1F"}, {T::T_WHITESPACE, u" "}, {T::T_LNUMBER, u"0b1"},
        {T::T_WHITESPACE, u" "}, {T::T_DNUMBER, u"1.5e3"}, {T::T_WHITESPACE, u" "}, {T::T_DNUMBER, u".5"},
        {T::T_WHITESPACE, u" "}, {T::T_DNUMBER, u"1."}}},
      {"operators next to their longer forms", u"!$a!=!==:::?$b?\?=?->c.5.=...+++=&&&|||=-1--$a-====a==b",
       {{C('!'), u"!"}, {T::T_VARIABLE, u"$a"}, {T::T_IS_NOT_EQUAL, u"!="}, {T::T_IS_NOT_IDENTICAL, u"!=="},
        {T::T_DOUBLE_COLON, u"::"}, {C(':'), u":"}, {C('?'), u"?"}, {T::T_VARIABLE, u"$b"},
        {T::T_COALESCE_EQUAL, u"?" "?="}, {T::T_NULLSAFE_OBJECT_OPERATOR, u"?->"}, {T::T_STRING, u"c"},
        {T::T_DNUMBER, u".5"}, {T::T_CONCAT_EQUAL, u".="}, {T::T_ELLIPSIS, u"..."}, {T::T_INC, u"++"},
        {T::T_PLUS_EQUAL, u"+="}, {T::T_BOOLEAN_AND, u"&&"}, {T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG, u"&"},
        {T::T_BOOLEAN_OR, u"||"}, {T::T_OR_EQUAL, u"|="}, {C('-'), u"-"}, {T::T_LNUMBER, u"1"}, {T::T_DEC, u"--"},
        {T::T_VARIABLE, u"$a"}, {T::T_MINUS_EQUAL, u"-="}, {T::T_IS_IDENTICAL, u"==="}, {T::T_STRING, u"a"}, {T::T_IS_EQUAL, u"=="}, {T::T_STRING, u"b"}}},
      {"parentheses before blanks", u"( $a)(\t)( int )( \u00e9)(\tx",
       {{C('('), u"("}, {T::T_WHITESPACE, u" "}, {T::T_VARIABLE, u"$a"}, {C(')'), u")"}, {C('('), u"("},
        {T::T_WHITESPACE, u"\t"}, {C(')'), u")"}, {T::T_INT_CAST, u"( int )"}, {C('('), u"("},
        {T::T_WHITESPACE, u" "}, {T::T_STRING, u"\u00e9"}, {C(')'), u")"}, {C('('), u"("}, {T::T_WHITESPACE, u"\t"},
        {T::T_STRING, u"x"}}},
      {"parentheses before letters", u"(intx)(int_)(foo(Bar )( Int\t)(arr ay)(a",
       {{C('('), u"("}, {T::T_STRING, u"intx"}, {C(')'), u")"}, {C('('), u"("}, {T::T_STRING, u"int_"}, {C(')'), u")"},
        {C('('), u"("}, {T::T_STRING, u"foo"}, {C('('), u"("}, {T::T_STRING, u"Bar"}, {T::T_WHITESPACE, u" "},
        {C(')'), u")"}, {T::T_INT_CAST, u"( Int\t)"}, {C('('), u"("}, {T::T_STRING, u"arr"}, {T::T_WHITESPACE, u" "},
        {T::T_STRING, u"ay"}, {C(')'), u")"}, {C('('), u"("}, {T::T_STRING, u"a"}}},
      {"digits and what follows them", u"012 12ab 1.. 9223372036854775808;7\u00e9",
       {{T::T_LNUMBER, u"012"}, {T::T_WHITESPACE, u" "}, {T::T_LNUMBER, u"12"}, {T::T_STRING, u"ab"},
        {T::T_WHITESPACE, u" "}, {T::T_DNUMBER, u"1."}, {C('.'), u"."}, {T::T_WHITESPACE, u" "}, {T::T_DNUMBER, u"9223372036854775808"},
        {C(';'), u";"},
        {T::T_LNUMBER, u"7"}, {T::T_STRING, u"\u00e9"}}},
      {"control character", u"\x01 a", {{T::T_ERROR, u"\x01"}, {T::T_WHITESPACE, u" "}, {T::T_STRING, u"a"}}},
      // A 0 inside the text is a character like any other, not the end.
      {"zero in code", std::u16string(u"a\0b", 3), {{T::T_STRING, u"a"}, {T::T_ERROR, std::u16string(1, u'\0')}, {T::T_STRING, u"b"}}},
      {"zero in a string", std::u16string(u"'a\0b' /*\0*/", 11),
       {{T::T_CONSTANT_ENCAPSED_STRING, std::u16string(u"'a\0b'", 5)}, {T::T_WHITESPACE, u" "},
        {T::T_COMMENT, std::u16string(u"/*\0*/", 5)}}},
      {"zero in inline html", std::u16string(u"x\0<?php ", 8),
       {{T::T_INLINE_HTML, std::u16string(u"x\0", 2)}, {T::T_OPEN_TAG, u"<?php "}}, LS::INITIAL},
  };
  for (auto& c : cases) Check(c);
}

// Every keyword is recognised in lower, upper and mixed case, and a label that
// differs from one by a single character or by its length stays a name.
TEST(LexerTokenStreamTest, EveryKeywordAndItsNearMisses) {
  // The words must be given in lower case, since the loop below derives the other forms and the
  // near misses from them. die and exit share one token. enum is not listed, because its kind
  // depends on what follows it; its cases are in the test before this one.
  const std::pair<const char16_t*, T> keywords[] = {
      {u"as", T::T_AS}, {u"do", T::T_DO}, {u"fn", T::T_FN}, {u"if", T::T_IF}, {u"or", T::T_LOGICAL_OR},
      {u"and", T::T_LOGICAL_AND}, {u"die", T::T_EXIT}, {u"for", T::T_FOR}, {u"new", T::T_NEW}, {u"try", T::T_TRY},
      {u"use", T::T_USE}, {u"var", T::T_VAR}, {u"xor", T::T_LOGICAL_XOR}, {u"case", T::T_CASE}, {u"echo", T::T_ECHO},
      {u"else", T::T_ELSE}, {u"eval", T::T_EVAL}, {u"exit", T::T_EXIT}, {u"goto", T::T_GOTO}, {u"list", T::T_LIST},
      {u"array", T::T_ARRAY}, {u"break", T::T_BREAK}, {u"catch", T::T_CATCH}, {u"class", T::T_CLASS},
      {u"clone", T::T_CLONE}, {u"const", T::T_CONST}, {u"empty", T::T_EMPTY}, {u"endif", T::T_ENDIF},
      {u"final", T::T_FINAL}, {u"isset", T::T_ISSET}, {u"match", T::T_MATCH}, {u"print", T::T_PRINT},
      {u"throw", T::T_THROW}, {u"trait", T::T_TRAIT}, {u"unset", T::T_UNSET}, {u"while", T::T_WHILE},
      {u"yield", T::T_YIELD}, {u"elseif", T::T_ELSEIF}, {u"endfor", T::T_ENDFOR}, {u"global", T::T_GLOBAL},
      {u"public", T::T_PUBLIC}, {u"return", T::T_RETURN}, {u"static", T::T_STATIC}, {u"switch", T::T_SWITCH},
      {u"__dir__", T::T_DIR}, {u"declare", T::T_DECLARE}, {u"default", T::T_DEFAULT}, {u"extends", T::T_EXTENDS},
      {u"finally", T::T_FINALLY}, {u"foreach", T::T_FOREACH}, {u"include", T::T_INCLUDE},
      {u"private", T::T_PRIVATE}, {u"require", T::T_REQUIRE}, {u"__file__", T::T_FILE}, {u"__line__", T::T_LINE},
      {u"abstract", T::T_ABSTRACT}, {u"callable", T::T_CALLABLE}, {u"continue", T::T_CONTINUE},
      {u"endwhile", T::T_ENDWHILE}, {u"function", T::T_FUNCTION}, {u"readonly", T::T_READONLY},
      {u"__class__", T::T_CLASS_C}, {u"__trait__", T::T_TRAIT_C}, {u"endswitch", T::T_ENDSWITCH},
      {u"insteadof", T::T_INSTEADOF}, {u"interface", T::T_INTERFACE}, {u"namespace", T::T_NAMESPACE},
      {u"protected", T::T_PROTECTED}, {u"__method__", T::T_METHOD_C}, {u"enddeclare", T::T_ENDDECLARE},
      {u"endforeach", T::T_ENDFOREACH}, {u"implements", T::T_IMPLEMENTS}, {u"instanceof", T::T_INSTANCEOF},
      {u"__function__", T::T_FUNC_C}, {u"__property__", T::T_PROPERTY_C}, {u"include_once", T::T_INCLUDE_ONCE},
      {u"require_once", T::T_REQUIRE_ONCE}, {u"__namespace__", T::T_NS_C},
  };
  // Gives the kind only if the label came out whole with exactly one token after it. Otherwise the
  // answer is T_ERROR, which no check below expects, so a label that was split cannot pass for a
  // name.
  auto kindOf = [](const std::u16string& label) {
    // Followed by a ';', which no keyword looks past.
    auto tokens = LexAll(label + u";", LanguageFeatures::Php85Set, LS::ST_IN_SCRIPTING);
    return tokens.size() == 2 && tokens[0].Text == label ? tokens[0].Kind : T::T_ERROR;
  };
  for (const auto& [word, token] : keywords) {
    const std::u16string lower(word);
    std::u16string upper = lower, mixed = lower;
    for (size_t i = 0; i < lower.size(); ++i) {
      // Only letters are changed. Taking 32 from an underscore would turn it into a question mark,
      // and the label would no longer be one word.
      if (lower[i] >= u'a' && lower[i] <= u'z') {
        upper[i] = static_cast<char16_t>(lower[i] - 32);
        // Raises the letters at even positions: echo becomes EcHo, and __dir__ becomes __DiR__.
        if (i % 2 == 0) mixed[i] = upper[i];
      }
    }
    for (const std::u16string& form : {lower, upper, mixed}) {
      EXPECT_EQ(Describe(kindOf(form)), Describe(token)) << Narrow(form);
    }
    // One letter too many, such as classx. This catches a comparison that stops at the keyword's
    // length.
    EXPECT_EQ(kindOf(lower + u"x"), T::T_STRING) << Narrow(lower);
    // One letter too few, such as clas. For a word of two letters a single one is left, which is
    // still a name.
    EXPECT_EQ(kindOf(lower.substr(0, lower.size() - 1)), T::T_STRING) << Narrow(lower);
    // A word added to the table must have no neighbour that is a keyword itself: if changing one
    // letter this way, dropping the last or adding an x gave another keyword, these checks would
    // fail without any fault in the lexer.
    for (size_t i = 0; i < lower.size(); ++i) {
      std::u16string changed = lower;
      // Each position in turn gets the next letter, so do is tried as eo and dp. z wraps round to
      // a because the character after it is a brace, and an underscore becomes a. The label thus
      // stays a valid name of the same length, and one letter alone tells it from the keyword.
      changed[i] = lower[i] == u'_' ? u'a' : static_cast<char16_t>(lower[i] == u'z' ? u'a' : lower[i] + 1);
      EXPECT_EQ(Describe(kindOf(changed)), Describe(T::T_STRING)) << Narrow(changed);
    }
  }
  // Units beyond ASCII whose low byte is a keyword's letter.
  EXPECT_EQ(kindOf(u"\u0145CHO"), T::T_STRING);
  // U+0148 has the low byte 48, the code of H, and U+0145 above has 45, the code of E. A
  // comparison that first narrowed the units to eight bits would find echo in both.
  EXPECT_EQ(kindOf(u"ec\u0148o"), T::T_STRING);
}

TEST(LexerTokenStreamTest, Comments) {
  const StreamCase cases[] = {
      {"line comment ends before the close tag", u"# note ?>x",
       {{T::T_COMMENT, u"# note "}, {T::T_CLOSE_TAG, u"?>"}, {T::T_INLINE_HTML, u"x"}}},
      {"line comment takes its line break", u"// a\r\nb", {{T::T_COMMENT, u"// a\r\n"}, {T::T_STRING, u"b"}}},
      {"question mark inside a comment", u"# a ? b\n", {{T::T_COMMENT, u"# a ? b\n"}}},
      {"empty block comment", u"/**/", {{T::T_COMMENT, u"/**/"}}},
      {"slash right after the opening", u"/*/ */x", {{T::T_COMMENT, u"/*/ */"}, {T::T_STRING, u"x"}}},
      {"doc comment with slashes in its lines", u"/**\n * a/b //c\n * /\n */;",
       {{T::T_DOC_COMMENT, u"/**\n * a/b //c\n * /\n */"}, {C(';'), u";"}}},
      {"doc comment", u"/** x*/", {{T::T_DOC_COMMENT, u"/** x*/"}}},
      {"/** without white space", u"/**x*/", {{T::T_COMMENT, u"/**x*/"}}},
      {"unterminated block comment", u"/* abc", {{T::T_COMMENT, u"/* abc"}}},
      {"unterminated doc comment", u"/** abc", {{T::T_DOC_COMMENT, u"/** abc"}}},
      {"line comment at the end", u"// abc?", {{T::T_COMMENT, u"// abc?"}}},
      {"comment openings next to division and attributes", u"/=1/2#[A]#\n/**\n\t*/",
       {{T::T_DIV_EQUAL, u"/="}, {T::T_LNUMBER, u"1"}, {C('/'), u"/"}, {T::T_LNUMBER, u"2"}, {T::T_ATTRIBUTE, u"#["},
        {T::T_STRING, u"A"}, {C(']'), u"]"}, {T::T_COMMENT, u"#\n"}, {T::T_DOC_COMMENT, u"/**\n\t*/"}}},
      {"bare doc comment opening at the end", u"/**", {{T::T_COMMENT, u"/**"}}},
      {"doc comment opening and white space at the end", u"/**\n ", {{T::T_DOC_COMMENT, u"/**\n "}}},
  };
  for (auto& c : cases) Check(c);
}

// Inside a string the lexer looks ahead before it leaves the text. "->" is an operator only if a
// name follows, otherwise it is text. In "${a}" the brace right after the name makes it
// T_STRING_VARNAME, while in "${a + 1}" the same a is an ordinary name in an expression. Offsets
// in brackets have rules of their own: digits are T_NUM_STRING, a minus is a separate token, and a
// blank is T_ERROR.
TEST(LexerTokenStreamTest, StringsAndInterpolation) {
  // Without interpolation a string is one token, quotes and escapes included. A single variable
  // splits it into quote, text, variable and quote, and an empty stretch of text gives no token.
  // "$ { $1" stays text, since neither the dollar nor the brace has a variable behind it. Left
  // open, 'abc is one T_ENCAPSED_AND_WHITESPACE, "abc is a quote and then text, and a lone double
  // quote at the very end is text itself.
  const StreamCase cases[] = {
      {"plain string", u"\"abc\"", {{T::T_CONSTANT_ENCAPSED_STRING, u"\"abc\""}}},
      {"escaped quote", u"\"a\\\"b\" ", {{T::T_CONSTANT_ENCAPSED_STRING, u"\"a\\\"b\""}, {T::T_WHITESPACE, u" "}}},
      {"prefixed strings", u"b\"x\"B'y'",
       {{T::T_CONSTANT_ENCAPSED_STRING, u"b\"x\""}, {T::T_CONSTANT_ENCAPSED_STRING, u"B'y'"}}},
      {"variable between text", u"\"x $a y\"",
       {{C('"'), u"\""}, {T::T_ENCAPSED_AND_WHITESPACE, u"x "}, {T::T_VARIABLE, u"$a"},
        {T::T_ENCAPSED_AND_WHITESPACE, u" y"}, {C('"'), u"\""}}},
      {"variable first", u"\"$a\"", {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {C('"'), u"\""}}},
      {"prefixed string with a variable", u"b\"$a\"", {{C('"'), u"b\""}, {T::T_VARIABLE, u"$a"}, {C('"'), u"\""}}},
      {"numeric offset", u"\"$a[0]\"",
       {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {C('['), u"["}, {T::T_NUM_STRING, u"0"}, {C(']'), u"]"}, {C('"'), u"\""}}},
      {"name offset", u"\"$a[x]\"",
       {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {C('['), u"["}, {T::T_STRING, u"x"}, {C(']'), u"]"}, {C('"'), u"\""}}},
      {"negative offset", u"\"$a[-1]\"",
       {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {C('['), u"["}, {C('-'), u"-"}, {T::T_NUM_STRING, u"1"},
        {C(']'), u"]"}, {C('"'), u"\""}}},
      {"offset forms", u"\"$a[00]$a[$b]$a[ ]",
       {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {C('['), u"["}, {T::T_NUM_STRING, u"00"}, {C(']'), u"]"},
        {T::T_VARIABLE, u"$a"}, {C('['), u"["}, {T::T_VARIABLE, u"$b"}, {C(']'), u"]"}, {T::T_VARIABLE, u"$a"},
        {C('['), u"["}, {T::T_ERROR, u" "}, {C(']'), u"]"}}},
      {"property", u"\"$a->b\"",
       {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_STRING, u"b"}, {C('"'), u"\""}}},
      {"arrow before the closing quote", u"\"$a->\"",
       {{C('"'), u"\""}, {T::T_VARIABLE, u"$a"}, {T::T_ENCAPSED_AND_WHITESPACE, u"->"}, {C('"'), u"\""}}},
      {"dollar brace with a name", u"\"${a}\"",
       {{C('"'), u"\""}, {T::T_DOLLAR_OPEN_CURLY_BRACES, u"${"}, {T::T_STRING_VARNAME, u"a"}, {C('}'), u"}"},
        {C('"'), u"\""}}},
      {"dollar brace with an expression", u"\"${a + 1}\"",
       {{C('"'), u"\""}, {T::T_DOLLAR_OPEN_CURLY_BRACES, u"${"}, {T::T_STRING, u"a"}, {T::T_WHITESPACE, u" "},
        {C('+'), u"+"}, {T::T_WHITESPACE, u" "}, {T::T_LNUMBER, u"1"}, {C('}'), u"}"}, {C('"'), u"\""}}},
      {"brace dollar", u"\"{$a->b()} x\"",
       {{C('"'), u"\""}, {T::T_CURLY_OPEN, u"{"}, {T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"},
        {T::T_STRING, u"b"}, {C('('), u"("}, {C(')'), u")"}, {C('}'), u"}"}, {T::T_ENCAPSED_AND_WHITESPACE, u" x"},
        {C('"'), u"\""}}},
      {"lone dollar and brace are text", u"\"$ { $1\"", {{T::T_CONSTANT_ENCAPSED_STRING, u"\"$ { $1\""}}},
      {"escaped dollar, brace and backslash", u"\"\\$a {\\$b} \\\\\"",
       {{T::T_CONSTANT_ENCAPSED_STRING, u"\"\\$a {\\$b} \\\\\""}}},
      {"escaped brace before a variable", u"\"\\{$a\"",
       {{C('"'), u"\""}, {T::T_ENCAPSED_AND_WHITESPACE, u"\\{"}, {T::T_VARIABLE, u"$a"}, {C('"'), u"\""}}},
      {"backquote", u"`ls $a`",
       {{C('`'), u"`"}, {T::T_ENCAPSED_AND_WHITESPACE, u"ls "}, {T::T_VARIABLE, u"$a"}, {C('`'), u"`"}}},
      {"unterminated single quote", u"'abc", {{T::T_ENCAPSED_AND_WHITESPACE, u"'abc"}}},
      {"lone single quote at the end", u"$a.'", {{T::T_VARIABLE, u"$a"}, {C('.'), u"."}, {T::T_ENCAPSED_AND_WHITESPACE, u"'"}}},
      {"unterminated double quote", u"\"abc", {{C('"'), u"\""}, {T::T_ENCAPSED_AND_WHITESPACE, u"abc"}}},
      {"lone double quote at the end", u"\"", {{T::T_ENCAPSED_AND_WHITESPACE, u"\""}}},
      {"lone backslash at the end stays in the text", u"\"a\\",
       {{C('"'), u"\""}, {T::T_ENCAPSED_AND_WHITESPACE, u"a\\"}}},
      {"unterminated backquote ending in a property", u"`$a->b",
       {{C('`'), u"`"}, {T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_STRING, u"b"}}},
  };
  for (auto& c : cases) Check(c);
}

TEST(LexerTokenStreamTest, NullsafeOperatorInStrings) {
  const auto var = std::pair<T, std::u16string>{T::T_VARIABLE, u"$a"};
  const auto nullsafe = std::pair<T, std::u16string>{T::T_NULLSAFE_OBJECT_OPERATOR, u"?->"};
  // Two conditions must hold: a name follows, and the language level knows the operator. If either
  // fails, "?->" is not split off but joins the text around it, so at 7.4 "?->b" is a single text
  // token after the variable.
  const StreamCase cases[] = {
      {"double quotes", u"\"$a?->b\"", {{C('"'), u"\""}, var, nullsafe, {T::T_STRING, u"b"}, {C('"'), u"\""}}},
      {"backquotes", u"`$a?->b c`",
       {{C('`'), u"`"}, var, nullsafe, {T::T_STRING, u"b"}, {T::T_ENCAPSED_AND_WHITESPACE, u" c"}, {C('`'), u"`"}}},
      {"heredoc", u"<<<EOT\n$a?->b\nEOT;",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, var, nullsafe, {T::T_STRING, u"b"}, {T::T_END_HEREDOC, u"\nEOT"},
        {C(';'), u";"}}},
      {"no name after it: text", u"\"$a?->\"",
       {{C('"'), u"\""}, var, {T::T_ENCAPSED_AND_WHITESPACE, u"?->"}, {C('"'), u"\""}}},
      {"before PHP 8.0: text", u"\"$a?->b\"",
       {{C('"'), u"\""}, var, {T::T_ENCAPSED_AND_WHITESPACE, u"?->b"}, {C('"'), u"\""}},
       LS::ST_IN_SCRIPTING, LanguageFeatures::Php74Set},
  };
  for (auto& c : cases) Check(c);
}

// Tokens that a later version brought are their parts below its level.
TEST(LexerTokenStreamTest, NewerTokensFollowTheLanguageLevel) {
  // The cases go in pairs, one level without the token and one with it. Below the level the same
  // characters must still all come out: "|>" becomes "|" and ">", and "private(set)" becomes four
  // tokens with set as a plain name.
  const StreamCase cases[] = {
      {"void cast at 8.4", u"(void)", {{C('('), u"("}, {T::T_STRING, u"void"}, {C(')'), u")"}},
       LS::ST_IN_SCRIPTING, LanguageFeatures::Php84Set},
      {"void cast at 8.5", u"( void )", {{T::T_VOID_CAST, u"( void )"}}},
      {"pipe at 8.2", u"$a|>f", {{T::T_VARIABLE, u"$a"}, {C('|'), u"|"}, {C('>'), u">"}, {T::T_STRING, u"f"}},
       LS::ST_IN_SCRIPTING, LanguageFeatures::Php82Set},
      {"pipe at 8.5", u"$a|>f", {{T::T_VARIABLE, u"$a"}, {T::T_PIPE_OPERATOR, u"|>"}, {T::T_STRING, u"f"}}},
      {"set visibility at 8.3", u"private(set)",
       {{T::T_PRIVATE, u"private"}, {C('('), u"("}, {T::T_STRING, u"set"}, {C(')'), u")"}},
       LS::ST_IN_SCRIPTING, LanguageFeatures::Php83Set},
      {"set visibility at 8.4", u"public(set)", {{T::T_PUBLIC_SET, u"public(set)"}},
       LS::ST_IN_SCRIPTING, LanguageFeatures::Php84Set},
  };
  for (auto& c : cases) Check(c);
}

// The start token takes its line break, so an empty body gives no text token between start and
// end. A label in single quotes makes a nowdoc, in which $a and the backslash are text. If no
// closing label is found, there is no end token and the rest of the input belongs to the body.
TEST(LexerTokenStreamTest, HeredocAndNowdoc) {
  // The label closes only at the start of a line, after optional indentation, and only if the word
  // ends there: EOTX, EOT_1 and EOT1 stay text. The line break and the indentation before it go to
  // the text in front, as in "  a\n  " followed by EOT. When the last line ends in an
  // interpolation there is no text to hold them, and the end token takes them itself, as "\n
  // EOT".
  const StreamCase cases[] = {
      {"indented closing label", u"<<<EOT\n  a\n  EOT;\n",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"  a\n  "}, {T::T_END_HEREDOC, u"EOT"},
        {C(';'), u";"}, {T::T_WHITESPACE, u"\n"}}},
      {"quoted label and CR LF", u"<<<\"EOT\"\r\na\r\nEOT",
       {{T::T_START_HEREDOC, u"<<<\"EOT\"\r\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"a\r\n"}, {T::T_END_HEREDOC, u"EOT"}}},
      {"empty body", u"<<<EOT\nEOT;", {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_END_HEREDOC, u"EOT"}, {C(';'), u";"}}},
      {"label inside a line is text", u"<<<EOT\na EOT\nEOT",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"a EOT\n"}, {T::T_END_HEREDOC, u"EOT"}}},
      {"interpolation on the last line", u"<<<EOT\n$y\n  EOT;",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_VARIABLE, u"$y"}, {T::T_END_HEREDOC, u"\n  EOT"}, {C(';'), u";"}}},
      {"interpolations", u"<<<EOT\na {$b} ${c}\nEOT",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"a "}, {T::T_CURLY_OPEN, u"{"},
        {T::T_VARIABLE, u"$b"}, {C('}'), u"}"}, {T::T_ENCAPSED_AND_WHITESPACE, u" "},
        {T::T_DOLLAR_OPEN_CURLY_BRACES, u"${"}, {T::T_STRING_VARNAME, u"c"}, {C('}'), u"}"},
        {T::T_END_HEREDOC, u"\nEOT"}}},
      {"nowdoc keeps dollars and backslashes", u"<<<'N'\n$a\\b\nN;",
       {{T::T_START_HEREDOC, u"<<<'N'\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"$a\\b\n"}, {T::T_END_HEREDOC, u"N"},
        {C(';'), u";"}}},
      {"a word that starts with the label is text", u"<<<EOT\nEOTX\n  EOT_1\nEOT\u00e9\nEOT1 EOT\nEOT;",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"EOTX\n  EOT_1\nEOT\u00e9\nEOT1 EOT\n"},
        {T::T_END_HEREDOC, u"EOT"}, {C(';'), u";"}}},
      {"the same in a nowdoc", u"<<<'EOT'\nEOTX\nEOT;",
       {{T::T_START_HEREDOC, u"<<<'EOT'\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"EOTX\n"}, {T::T_END_HEREDOC, u"EOT"},
        {C(';'), u";"}}},
      {"only such words: no end", u"<<<EOT\na\nEOTX;",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"a\nEOTX;"}}},
      {"unterminated heredoc", u"<<<EOT\nabc", {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_ENCAPSED_AND_WHITESPACE, u"abc"}}},
      {"unterminated heredoc ending in a property", u"<<<EOT\n$a->b",
       {{T::T_START_HEREDOC, u"<<<EOT\n"}, {T::T_VARIABLE, u"$a"}, {T::T_OBJECT_OPERATOR, u"->"}, {T::T_STRING, u"b"}}},
  };
  for (auto& c : cases) Check(c);
}

// Comment and string bodies are searched several code units at a time: their ends
// must be found wherever they fall against those steps.
TEST(LexerTokenStreamTest, BodiesEndAtEveryOffset) {
  // k moves every ending through 40 neighbouring offsets, which covers each possible remainder for
  // any step of up to 40 units. Zero is included, so the empty body is tried as well.
  for (size_t k = 0; k < 40; ++k) {
    const std::u16string stars(k, u'*');
    const std::u16string text(k, u'a');
    Check({"block comment of stars", u"/*" + stars + u"*/x", {{T::T_COMMENT, u"/*" + stars + u"*/"}, {T::T_STRING, u"x"}}});
    // The star after the text is followed by a blank and must not end the search; the one after
    // that closes the comment.
    Check({"doc comment", u"/** " + text + u"* */;", {{T::T_DOC_COMMENT, u"/** " + text + u"* */"}, {C(';'), u";"}}});
    // The star is the last unit of the input, so the search for a slash behind it has to stop at
    // the end of the text.
    Check({"unterminated comment", u"/*" + text + u"*", {{T::T_COMMENT, u"/*" + text + u"*"}}});
    Check({"comment that ends the text", u"/*" + text + u"*/", {{T::T_COMMENT, u"/*" + text + u"*/"}}});
    Check({"star and slash apart", u"/*" + text + u"x* /*/", {{T::T_COMMENT, u"/*" + text + u"x* /*/"}}});
    Check({"plain literal", u"'" + text + u"';", {{T::T_CONSTANT_ENCAPSED_STRING, u"'" + text + u"'"}, {C(';'), u";"}}});
    // As above, but with the closing quote as the last unit, so there is nothing after it to read.
    Check({"plain literal that ends the text", u"'" + text + u"'", {{T::T_CONSTANT_ENCAPSED_STRING, u"'" + text + u"'"}}});
    // An escaped quote stands directly before the real one. Taking the first for the end would cut
    // the literal short and leave an open string behind it.
    Check({"plain double-quoted literal", u"\"" + text + u"\\\"\";",
           {{T::T_CONSTANT_ENCAPSED_STRING, u"\"" + text + u"\\\"\""}, {C(';'), u";"}}});
    std::vector<std::pair<T, std::u16string>> interpolated = {{C('"'), u"\""}};
    // With k = 0 the variable follows the quote directly, and no token is expected for the empty
    // text.
    if (k > 0) interpolated.emplace_back(T::T_ENCAPSED_AND_WHITESPACE, text);
    interpolated.insert(interpolated.end(), {{T::T_VARIABLE, u"$b"}, {C('"'), u"\""}});
    Check({"variable after text", u"\"" + text + u"$b\"", interpolated});
    Check({"escaped quote", u"'" + text + u"\\'';",
           {{T::T_CONSTANT_ENCAPSED_STRING, u"'" + text + u"\\''"}, {C(';'), u";"}}});
    // The backslash has no unit after it to escape, and the literal never closes. The whole of it,
    // backslash included, comes out as unterminated text.
    Check({"backslash before the end", u"'" + text + u"\\", {{T::T_ENCAPSED_AND_WHITESPACE, u"'" + text + u"\\"}}});
    Check({"question marks in a line comment", u"#" + std::u16string(k, u'?') + u"?>",
           {{T::T_COMMENT, u"#" + std::u16string(k, u'?')}, {T::T_CLOSE_TAG, u"?>"}}});
    // CR and LF may fall on either side of a search step, and both must still go to the comment,
    // so that the semicolon comes next without any white space token.
    Check({"line break of a line comment", u"//" + text + u"\r\n;",
           {{T::T_COMMENT, u"//" + text + u"\r\n"}, {C(';'), u";"}}});
  }
}
