// The doc comment made after "/**" for each kind of declaration: the tags of
// the signature and of the flow, the configured tags and summaries, the one-
// line form and the plain text; the settings read from JSON; the tag
// snippets of completion.
#include <gtest/gtest.h>

#include <string>

#include "features/docblock/PHPDocSnippet.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"

using namespace Quillon::PHP::Features::DocSnippets;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;

namespace {

using Quillon::PHP::Text::TextUtils;

// A line without its break.
Quillon::PHP::Text::Span LineOnly(const std::u16string& text, const Quillon::PHP::Text::ILineBreaks& lines, int32_t line) {
  // The span of a line may include its break. Trimming from the end handles "\n" and "\r\n" alike,
  // and the length check stops the loop at an empty line.
  auto span = TextUtils::GetLineSpan(lines, line);
  int32_t length = span.Length;
  while (length > 0 && (text[span.Start + length - 1] == u'\n' || text[span.Start + length - 1] == u'\r')) --length;
  return Quillon::PHP::Text::Span(span.Start, length);
}

// The code holds one line that reads "/**" (blanks around it allowed): the
// text is parsed with that line emptied, and the comment made for the
// declaration on the next line, indented as that line is.
std::string Make(const std::string& code, const PHPDocSnippetSettings& settings = {}, bool snippet = true) {
  std::u16string text = Utf8ToUtf16(code);
  auto lines = Quillon::PHP::Text::LineBreaks::Create(text);
  int32_t typed = -1;
  // The bound is inclusive, so that the line behind the last break is looked at too.
  for (int32_t line = 0; line <= lines->Count(); ++line) {
    const auto span = LineOnly(text, *lines, line);
    std::u16string_view content(text.data() + span.Start, static_cast<size_t>(span.Length));
    while (!content.empty() && (content.front() == u' ' || content.front() == u'\t')) content.remove_prefix(1);
    while (!content.empty() && (content.back() == u' ' || content.back() == u'\t')) content.remove_suffix(1);
    if (content == u"/**") {
      typed = line;
      break;
    }
  }
  if (typed < 0) return "<no typed line>";
  const auto typedSpan = LineOnly(text, *lines, typed);
  // Only the content of the line goes, its break stays. Line numbers thus remain valid, and typed
  // + 1 still names the line of the declaration, but offsets behind it move, so the line breaks
  // are computed again.
  text.erase(static_cast<size_t>(typedSpan.Start), static_cast<size_t>(typedSpan.Length));
  auto newLines = Quillon::PHP::Text::LineBreaks::Create(text);
  Quillon::Testing::TestProject project;
  auto parsed = Quillon::Testing::Parse(text, u"/p/t.php", &project);
  DeclarationResolver resolver(TextUtils::GetLineSpan(*newLines, typed + 1));
  for (auto* statement : parsed.unit->Ast()->Statements()) resolver.VisitElement(statement);
  PHPDocSnippet doc(&project, resolver);
  if (!doc.Declaration()) return "<none>";
  int32_t line = 0;
  // The indentation is read from the line where the found declaration starts, and BuildText puts
  // it before the lines of the comment.
  newLines->TryGetLineAtPosition(doc.DeclarationStart(), line);
  const auto lineSpan = LineOnly(text, *newLines, line);
  std::u16string indentation;
  for (int32_t i = lineSpan.Start; i < lineSpan.End() && (text[i] == u' ' || text[i] == u'\t'); ++i) indentation += text[i];
  auto result = doc.BuildText(settings, indentation, snippet);
  return result ? Utf16ToUtf8(*result) : "<disabled>";
}

// Changes the setting for functions only; the other kinds of declaration keep their defaults.
PHPDocSnippetSettings Function(const std::string& json) {
  PHPDocSnippetSettings settings;
  settings.Function = PHPDocSnippetSetting::FromJson(json, false);
  return settings;
}

// In the expected texts ${1:...} is a numbered placeholder and $0 the final caret. A dollar that
// belongs to PHP is escaped as \$, so that the editor does not take it for a placeholder.
struct Case {
  const char* code;
  const char* expected;
};

TEST(PHPDocSnippetTest, FunctionsAndMethods) {
  // The return type follows the flow: void when no return has a value, never when each path
  // throws, Generator for a yield, and none for a constructor. A typed variadic int becomes int[],
  // an untyped one array, and a null default adds |null. Thrown E and e make one @throws line, as
  // class names ignore case, and throwing a variable adds none.
  const Case cases[] = {
      {"<?php\n    /**\n    function write(string $text) { echo $text; }\n",
       "    /**\n     * ${1:Summary of write}\n     * @param ${2:string} \\$text\n     * @return ${3:void}\n     */$0"},
      {"<?php\n/**\nfunction f() { if (rand()) return; return; }\n", "/**\n * ${1:Summary of f}\n * @return ${2:void}\n */$0"},
      {"<?php\n/**\nfunction f() { throw new \\Exception('x'); }\n", "/**\n * ${1:Summary of f}\n * @throws Exception\n * @return ${2:never}\n */$0"},
      {"<?php\nclass A {\n  /**\n  public function __construct(int ...$a) {}\n}\n",
       "  /**\n   * ${1:Summary of __construct}\n   * @param ${2:int[]} \\$a\n   */$0"},
      {"<?php\n/**\nfunction f(...$rest) {}\n", "/**\n * ${1:Summary of f}\n * @param ${2:array} \\$rest\n * @return ${3:void}\n */$0"},
      {"<?php\nclass Foo {}\n/**\nfunction f(Foo $x = null) {}\n",
       "/**\n * ${1:Summary of f}\n * @param ${2:Foo|null} \\$x\n * @return ${3:void}\n */$0"},
      {"<?php\nnamespace N;\n/**\nfunction f($a) { if ($a) throw new E(); else throw new e(); throw $a; }\n",
       "/**\n * ${1:Summary of N\\f}\n * @param ${2:mixed} \\$a\n * @throws E\n * @return ${3:never}\n */$0"},
      {"<?php\n/**\nfunction f() {\n  $g = function () { return 1; };\n}\n", "/**\n * ${1:Summary of f}\n * @return ${2:mixed}\n */$0"},
      {"<?php\n/**\nfunction f() { array_map(function ($x) { return 1; }, []); }\n", "/**\n * ${1:Summary of f}\n * @return ${2:void}\n */$0"},
      {"<?php\n/**\nfunction f() { return 'a'; }\n", "/**\n * ${1:Summary of f}\n * @return ${2:string}\n */$0"},
      {"<?php\n/**\nfunction f() { yield 1; }\n", "/**\n * ${1:Summary of f}\n * @return ${2:Generator}\n */$0"},
      {"<?php\ninterface I {\n  /**\n  public function f(): int;\n}\n", "  /**\n   * ${1:Summary of f}\n   * @return ${2:int}\n   */$0"},
      {"<?php\ndeclare(ticks=1) {\n/**\nfunction f() {}\n}\n", "<none>"},
      {"<?php\n/**\n\nfunction f() {}\n", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Make(c.code), c.expected) << c.code;
}

TEST(PHPDocSnippetTest, OtherDeclarations) {
  // Where one statement declares several names, the last gives summary and type: "$a, $b = 1"
  // yields b and int. The type comes from the declared type or the value. A bare property leaves
  // an empty placeholder to fill in, and a hooked one gets mixed. A plain variable has no summary,
  // so its @var takes number 1. The global statement skips $$b, which has no fixed name.
  const Case cases[] = {
      {"<?php\n/**\nclass A {}\n", "/**\n * ${1:Summary of A}\n */$0"},
      {"<?php\nclass A {\n  /**\n  public $a, $b = 1;\n}\n", "  /**\n   * ${1:Summary of b}\n   * @var ${2:int}\n   */$0"},
      {"<?php\nclass A {\n  /**\n  public ?A $a;\n}\n", "  /**\n   * ${1:Summary of a}\n   * @var ${2:A|null}\n   */$0"},
      {"<?php\nclass A {\n  /**\n  public $a;\n}\n", "  /**\n   * ${1:Summary of a}\n   * @var ${2:}\n   */$0"},
      {"<?php\nclass A {\n  /**\n  public $a { get => 1; }\n}\n", "  /**\n   * ${1:Summary of a}\n   * @var ${2:mixed}\n   */$0"},
      {"<?php\nclass A {\n  /**\n  const X = 'a';\n}\n", "  /**\n   * ${1:Summary of X}\n   * @var ${2:string}\n   */$0"},
      {"<?php\nenum E {\n  /**\n  case One;\n}\n", "  /**\n   * ${1:Summary of One}\n   */$0"},
      {"<?php\n/**\nnamespace A\\B;\n", "/**\n * ${1:Summary of namespace A\\B}\n */$0"},
      {"<?php\n/**\ndefine('X', 1);\n", "/**\n * ${1:Summary}\n */$0"},
      {"<?php\n/**\nconst X = true, Y = 1.5;\n", "/**\n * ${1:Summary of Y}\n * @var ${2:float}\n */$0"},
      {"<?php\n/**\n$a = 1;\n", "/**\n * @var ${1:mixed}\n */$0"},
      {"<?php\nfunction f() {\n  /**\n  global $a, $$b;\n}\n", "  /**\n   * @global ${1:mixed} \\$a\n   */$0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Make(c.code), c.expected) << c.code;
}

TEST(PHPDocSnippetTest, ConfiguredTagsSummariesAndForms) {
  const std::string write = "<?php\n    /**\n    function write(string $text, $n) { echo $text; }\n";
  // A null drops the tag, and a text replaces what follows it. Replaced @param lines still use up
  // their numbers: the summary is 1, the two parameters are 2 and 3, so @return stays ${4:void}. A
  // summary that is fixed, empty or not a string takes no number, and the parameters then start at
  // 1. Tag names match without regard to case but keep the spelling of the setting, and an unknown
  // tag such as @since goes last.
  const Case cases[] = {
      {R"({"@return": null})", "/**|* ${1:Summary of write}|* @param ${2:string} \\$text|* @param ${3:mixed} \\$n|*/$0"},
      {R"({"@param": "x"})", "/**|* ${1:Summary of write}|* @param x|* @param x|* @return ${4:void}|*/$0"},
      {R"({"@RETURN": "int", "@since": "1.0"})", "/**|* ${1:Summary of write}|* @param ${2:string} \\$text|* @param ${3:mixed} \\$n|* @RETURN int|* @since 1.0|*/$0"},
      {R"({"summary": ""})", "/**|* @param ${1:string} \\$text|* @param ${2:mixed} \\$n|* @return ${3:void}|*/$0"},
      {R"({"summary": 5})", "/**|* @param ${1:string} \\$text|* @param ${2:mixed} \\$n|* @return ${3:void}|*/$0"},
      {R"({"summary": "Writes."})", "/**|* Writes.|* @param ${1:string} \\$text|* @param ${2:mixed} \\$n|* @return ${3:void}|*/$0"},
      {R"({"enable": "yes"})", "<disabled>"},
      {"false", "<disabled>"},
      {"true", "/**|* ${1:Summary of write}|* @param ${2:string} \\$text|* @param ${3:mixed} \\$n|* @return ${4:void}|*/$0"},
  };
  for (const auto& c : cases) {
    // In this table the code field holds the JSON of the setting, not PHP.
    std::string actual = Make(write, Function(c.code));
    // Compared line by line without the indentation.
    std::string flat;
    // The bound is inclusive so that a line break at the end of the comment would be seen too: it
    // would add an empty part and fail the comparison.
    for (size_t start = 0; start <= actual.size();) {
      size_t end = actual.find('\n', start);
      if (end == std::string::npos) end = actual.size();
      std::string line = actual.substr(start, end - start);
      // On a line of blanks the search gives npos, and erase then clears the whole line.
      line.erase(0, line.find_first_not_of(' '));
      flat += (flat.empty() ? "" : "|") + line;
      start = end + 1;
    }
    EXPECT_EQ(flat, c.expected) << c.code;
  }
  // The one-line form keeps the summary, the tags and their numbering, and joins them with blanks.
  EXPECT_EQ(Make(write, Function(R"({"singleLine": true})")),
            "    /** ${1:Summary of write} @param ${2:string} \\$text @param ${3:mixed} \\$n @return ${4:void} */$0");
  // The plain form is for editors without snippets: no placeholders, no escaped dollars and no
  // final caret mark.
  EXPECT_EQ(Make(write, {}, false),
            "    /**\n     * Summary of write\n     * @param string $text\n     * @param mixed $n\n     * @return void\n     */");
  PHPDocSnippetSettings oneLineClass;
  // The key is matched without regard to case. A class has no tags of its own, and its one-line
  // form also leaves out the summary, so only the empty comment remains.
  oneLineClass.Class = PHPDocSnippetSetting::FromJson(R"({"singleline": true})", false);
  EXPECT_EQ(Make("<?php\n  /**\n  class A {}\n", oneLineClass), "  /** */$0");
  EXPECT_EQ(Make("<?php\n  /**\n  class A {}\n", oneLineClass, false), "  /** */");
  // A define takes no configured tags; the variable's setting takes them.
  PHPDocSnippetSettings variables;
  variables.Variable = PHPDocSnippetSetting::FromJson(R"({"@since": "2"})", false);
  EXPECT_EQ(Make("<?php\n/**\ndefine('X', 1);\n", variables), "/**\n * ${1:Summary}\n */$0");
  EXPECT_EQ(Make("<?php\n/**\n$a = 1;\n", variables), "/**\n * @var ${1:mixed}\n * @since 2\n */$0");
  // The global statement's plain form keeps the dollar.
  EXPECT_EQ(Make("<?php\nfunction f() {\n/**\nglobal $a;\n}\n", {}, false), "/**\n * @global mixed $a\n */");
}

TEST(PHPDocSnippetTest, SettingsFromJson) {
  // The second argument is the default for the one-line form, which holds here because the JSON
  // does not mention it. The empty key, the key without "@" and the number 1 make no tags: three
  // remain, the first with its text and two without a value.
  auto s = PHPDocSnippetSetting::FromJson(R"({"": 1, "@a": "x", "@b": false, "@c": null, "@d": true, "@e": 1, "Enable": true, "x": 1})", true);
  EXPECT_TRUE(s.Enable);
  EXPECT_TRUE(s.SingleLine);
  EXPECT_FALSE(s.Summary.has_value());
  ASSERT_EQ(s.Tags.size(), 3u);
  EXPECT_EQ(Utf16ToUtf8(s.Tags[0].Name), "a");
  EXPECT_EQ(Utf16ToUtf8(*s.Tags[0].Value), "x");
  EXPECT_FALSE(s.Tags[1].Value.has_value());
  EXPECT_FALSE(s.Tags[2].Value.has_value());
  // Only a real true enables: the number 1 switches the comment off, just as the text "yes" does
  // above. A null or unreadable JSON instead falls back to the defaults, which are enabled.
  EXPECT_FALSE(PHPDocSnippetSetting::FromJson(R"({"enable": 1})", false).Enable);
  EXPECT_FALSE(PHPDocSnippetSetting::FromJson("false", false).Enable);
  EXPECT_TRUE(PHPDocSnippetSetting::FromJson("null", false).Enable);
  EXPECT_TRUE(PHPDocSnippetSetting::FromJson("not json", false).Enable);
  // A value of the wrong type counts as false even when the default passed in is true.
  EXPECT_FALSE(PHPDocSnippetSetting::FromJson(R"({"singleLine": "true"})", true).SingleLine);
}

TEST(PHPDocSnippetTest, TagSnippetsOfCompletion) {
  std::u16string snippet;
  ASSERT_TRUE(PHPDocTagsHelper::TryGetTagSnippet(u"author", snippet));
  const std::string author = Utf16ToUtf8(snippet);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
  // proposed author name behind it is not compared, only the form around it.
  EXPECT_EQ(author.rfind("@author ${1:", 0), 0u) << author;
  EXPECT_NE(author.find("} <${2:email}>"), std::string::npos) << author;
  ASSERT_TRUE(PHPDocTagsHelper::TryGetTagSnippet(u"source", snippet));
  EXPECT_EQ(Utf16ToUtf8(snippet), "@source ${1:location} ${2:description}");
  // An unknown tag is reported by the result alone; the test does not look at what the snippet
  // variable holds afterwards.
  EXPECT_FALSE(PHPDocTagsHelper::TryGetTagSnippet(u"no-such-tag", snippet));
}

}  // namespace
