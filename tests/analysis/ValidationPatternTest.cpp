// The check of preg patterns: which calls are checked, where the report
// points, and agreement with PHP's preg_match on a table of patterns and on
// every constant pattern of WordPress's preg calls.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "../support/PhpPatterns.h"
#include "ValidationTestSupport.h"
#include "analysis/errors/CommonError.h"
#include "platform/Utf.h"

namespace Quillon::Testing {
namespace {

// The pattern as a single-quoted PHP literal.
std::string Quote(const std::string& pattern) {
  std::string out = "'";
  for (char c : pattern) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Only direct calls with a constant first argument are checked: a variable, an unpacked list, a
// callable made with (...) and a method of the same name are passed over. The span runs from the
// character at fault to the end of the literal, closing quote included.
TEST(PatternCheckTest, CallsAndSpans) {
  struct Row {
    // PHP source after C++ unescaping. In the first escape row eight backslashes here are four in
    // PHP and two in the pattern, so the fault, the second star, is character 4 of the pattern but
    // lies two characters further on in the source.
    std::string code;
    int count;
    std::string spanText;  // of the report; empty: not checked
  } rows[] = {
      {"<?php preg_match('/(/', $s);", 1, "/'"},
      {"<?php PREG_MATCH('/(/', $s);", 1, "/'"},
      {"<?php namespace App; preg_replace('/[a/', '', $s);", 1, ""},
      {"<?php preg_quote('/(/');", 0, ""},
      {"<?php preg_match($pattern, $s);", 0, ""},
      {"<?php preg_match(...$args);", 0, ""},
      {"<?php $f = preg_match(...);", 0, ""},
      {"<?php $o->preg_match('/(/', $s);", 0, ""},
      {"<?php preg_split('/a/', $s); preg_grep('#b#i', $a); preg_filter('~c~', '', $s);", 0, ""},
      {"<?php preg_match('', $s);", 1, "''"},
      // The span begins at the character the position names; an escape pair
      // of the source is one character of the pattern.
      {"<?php preg_match('/\\\\\\\\**/', $s);", 1, "*/'"},
      {"<?php preg_match(\"/\\\\\\\\**/\", $s);", 1, "*/\""},
      {"<?php preg_match('/a**/', $s);", 1, "*/'"},
      {"<?php preg_match('/\xc3\xa9**/u', $s);", 1, "*/u'"},
      {"<?php preg_match('/a/q', $s);", 1, "q'"},
      // A raw byte that is no UTF-8, written as an escape.
      {"<?php preg_match(\"/\\xff/u\", $s);", 1, ""},
      {"<?php preg_match(\"/\\xff/\", $s);", 0, ""},
  };
  for (const auto& row : rows) {
    auto v = Validate(8, 2, row.code);
    auto found = v.Of(439);
    ASSERT_EQ(static_cast<int>(found.size()), row.count) << row.code;
    // Of() is filtered to 439, so a row with count 0 has nothing to index here, and a row without
    // a span text checks the count alone.
    if (!found.empty() && !row.spanText.empty()) {
      EXPECT_EQ(v.Text(found[0]->Span()), row.spanText) << row.code;
    }
  }
  auto v = Validate(8, 2, "<?php preg_match('/(/', $s);");
  auto* error = dynamic_cast<const PHP::ControlFlow::Analysis::Errors::PCREPatternError*>(v.Of(439).at(0).get());
  ASSERT_NE(error, nullptr);
  // Position counts from the start of the string, delimiter included: in /(/ the slash is 0, the
  // parenthesis 1, and 2 is the closing delimiter, where the group is found to be still open.
  EXPECT_EQ(error->Position(), 2);
  EXPECT_EQ(Platform::Utf16ToUtf8(error->Message()), "Not enough )'s.");
}

// The table holds no expected verdicts: the installed PHP supplies them, and refused and accepted
// patterns are mixed so that both false alarms and misses show up.
TEST(PatternCheckTest, ReportsExactlyWherePhpWarns) {
  const std::vector<std::string> patterns{
      "/(/",        "/)/",         "/a**/",         "/[a/",           "/[z-a]/",        "/\\i/",
      "/(?<=a+)b/", "/\\2(a)/",    "/(?P<n>a)(?P<n>b)/", "/\\p{Foo}/", "/a/e",           "/a/q",
      "abc",        "/a",          "",              "/(?z)/",         "/(*FOO)/",       "/\\x{100}/",
      "/[[:foo:]]/", "/a{3,2}/",   "/\\c/",        "/(?(1)a|b|c)(a)/", "/\\k<x>/",
      "/ok/",       "#^[a-z]+$#i", "/(?<=\\d{2})x/", "~\\p{L}+~u",    "/(?|(a)|(b))\\1/", "{a}",
      "/[]a]/",     "/a{,3}/",     "/(?i)a/",       "/\\/\\*.*?\\*\\//s"};
  const auto php = PhpPatternWarnings(patterns);
  // An empty result stands for a missing interpreter, and the test is then skipped and not failed.
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  // Verdicts are matched to patterns by index, so the two lists must have equal length before the
  // loop.
  ASSERT_EQ(php.size(), patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i) {
    auto v = Validate(8, 2, "<?php preg_match(" + Quote(patterns[i]) + ", $s);");
    const auto found = v.Of(439);
    EXPECT_EQ(found.size(), php[i] ? 1u : 0u) << patterns[i] << " php: " << php[i].value_or("OK");
    // The position PHP names, counted from after the opening delimiter.
    if (found.size() != 1 || !php[i]) continue;
    // Complaints about delimiters or modifiers carry no offset, and for those only the verdict is
    // compared. The search runs from the end because the offset closes the message.
    const size_t at = php[i]->rfind(" at offset ");
    if (at == std::string::npos) continue;
    auto* error = dynamic_cast<const PHP::ControlFlow::Analysis::Errors::PCREPatternError*>(found[0].get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Position(), std::stoi(php[i]->substr(at + 11)) + static_cast<int32_t>(patterns[i].find_first_not_of(" ") + 1))
        << patterns[i] << " php: " << *php[i];
  }
}

// PHP lists every preg call of WordPress whose first argument is one string
// literal, with the literal's line and PHP's verdict on its value.
std::string WordPressPatternVerdicts(const std::string& php, const std::vector<std::string>& files) {
  // Whitespace and comments are dropped first, so the name, the parenthesis, the literal and what
  // follows are neighbours at $i to $i+3. The token before the name rules out methods and
  // declarations, and a comma or closing parenthesis after the literal rules out concatenations.
  // eval turns the literal into its value, and matching it against an empty subject makes PHP
  // compile it; a warning caught by the handler prints +, silence prints -.
  return RunPhpScript(php,
                      "<?php\n"
                      "$fns = ['preg_filter','preg_grep','preg_match_all','preg_match','preg_replace_callback',"
                      "'preg_replace','preg_split'];\n"
                      "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {\n"
                      "  $t = array_values(array_filter(token_get_all(file_get_contents($f)), function ($x) {\n"
                      "    return !is_array($x) || !in_array($x[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT]); }));\n"
                      "  for ($i = 0; $i + 3 < count($t); $i++) {\n"
                      "    if (!is_array($t[$i]) || $t[$i][0] !== T_STRING || !in_array(strtolower($t[$i][1]), $fns)) continue;\n"
                      "    if ($i > 0 && is_array($t[$i-1]) && in_array($t[$i-1][0], [T_OBJECT_OPERATOR, T_DOUBLE_COLON, T_FUNCTION, T_NULLSAFE_OBJECT_OPERATOR])) continue;\n"
                      "    if ($t[$i+1] !== '(' || !is_array($t[$i+2]) || $t[$i+2][0] !== T_CONSTANT_ENCAPSED_STRING) continue;\n"
                      "    if ($t[$i+3] !== ',' && $t[$i+3] !== ')') continue;\n"
                      "    $p = eval('return ' . $t[$i+2][1] . ';');\n"
                      "    $m = null;\n"
                      "    set_error_handler(function ($n, $s) use (&$m) { $m = $s; return true; });\n"
                      "    preg_match($p, '');\n"
                      "    restore_error_handler();\n"
                      "    echo $f, ' ', $t[$i+2][2], ' ', $m === null ? '-' : '+', \"\\n\";\n"
                      "  }\n"
                      "}\n",
                      files);
}

TEST(PatternCheckTest, WordPressPatternsAgreeWithPhp) {
  const auto& corpus = WordPressTexts();
  const std::string php = FindPhp();
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  // file -> line -> PHP warns
  std::map<std::string, std::map<int, bool>> expected;
  std::istringstream in(WordPressPatternVerdicts(php, corpus.paths));
  std::string file, verdict;
  int line = 0, patterns = 0, refused = 0;
  while (in >> file >> line >> verdict) {
    // Several literals can share a line, so a line counts as refused when at least one of them is.
    expected[file][line] = expected[file][line] || verdict == "+";
    ++patterns;
    refused += verdict == "+";
  }
  // Keeps the comparison from passing on empty output when the script fails or finds almost
  // nothing.
  ASSERT_GT(patterns, 500);
  const FakeClassLookup graph;
  int reported = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    auto visitor = MakeValidator(8, 2, graph);
    auto v = ValidateWith(*visitor, Platform::Utf16ToUtf8(corpus.texts[i]), Platform::Utf8ToUtf16(corpus.paths[i]));
    std::set<int> lines;
    for (const auto& e : v.Of(439)) {
      // The span is an index into UTF-16 text, so newlines are counted in that text and not in the
      // UTF-8 copy passed to the validator. Adding one gives a line number that starts at 1, like
      // the tokenizer's.
      const int at = 1 + static_cast<int>(std::count(corpus.texts[i].begin(),
                                                     corpus.texts[i].begin() + e->Span().Start, u'\n'));
      lines.insert(at);
      ++reported;
      // Looking up a line PHP did not list inserts false, so a report there fails as well.
      EXPECT_TRUE(expected[corpus.paths[i]][at]) << corpus.paths[i] << ":" << at << " "
                                                 << Platform::Utf16ToUtf8(e->ToString());
    }
    // The opposite direction: every line PHP warns about must have a report. Entries inserted by
    // the lookups above are false and pass.
    for (const auto& [at, warns] : expected[corpus.paths[i]]) {
      EXPECT_TRUE(!warns || lines.contains(at)) << corpus.paths[i] << ":" << at;
    }
  }
  std::printf("WordPress preg literals: %d, PHP refuses %d, reported %d\n", patterns, refused, reported);
}

// Records every pattern the validation asks about, answering as the
// installed checker does.
class RecordingChecker final : public V::IPatternChecker {
 public:
  // Keeps only the pointer, so the inner checker must outlive this object.
  explicit RecordingChecker(const V::IPatternChecker* inner) : inner_(inner) {}
  // The lock is held during the inner check too, so concurrent callers run one after another. The
  // inner answer is returned unchanged, which keeps the validation's results the same as without
  // the recorder.
  std::optional<V::PatternError> Check(std::string_view pattern) const override {
    std::lock_guard lock(mutex_);
    // Copies the view into an owned string, since the caller's buffer may be gone by the time
    // Seen() is read. The set keeps each pattern once.
    seen_.emplace(pattern);
    return inner_->Check(pattern);
  }
  std::set<std::string> Seen() const {
    // Returns a copy made under the lock, so the caller can iterate without holding it.
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  const V::IPatternChecker* inner_;
  // Mutable, because Check and Seen are const yet must lock, and Check must also record.
  mutable std::mutex mutex_;
  mutable std::set<std::string> seen_;
};

// Every pattern the validation checks in WordPress, at least each string
// literal PHP's tokenizer finds as the first argument of a preg call: PHP
// accepts them all, and so does the checker.
TEST(PatternCheckTest, EveryPatternTheValidationChecksInWordPress) {
  const auto& corpus = WordPressTexts();
  const std::string php = FindPhp();
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  const V::IPatternChecker* installed = V::InstalledPatternChecker();
  // Must not be null, because the recorder calls through this pointer without testing it.
  ASSERT_NE(installed, nullptr);
  // Static, so the address installed next stays valid after the test body has returned.
  static RecordingChecker recording(installed);
  V::InstallPatternChecker(&recording);
  const FakeClassLookup graph;
  int reported = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    auto visitor = MakeValidator(8, 2, graph);
    reported += static_cast<int>(
        ValidateWith(*visitor, Platform::Utf16ToUtf8(corpus.texts[i]), Platform::Utf8ToUtf16(corpus.paths[i])).Of(439).size());
  }
  // Puts the earlier checker back before the remaining assertions. A failing ASSERT returns from
  // the test at once, so one placed above this line could leave the recorder installed.
  V::InstallPatternChecker(installed);
  EXPECT_EQ(reported, 0);
  const std::set<std::string> seen = recording.Seen();
  // The literals PHP's tokenizer finds.
  const std::string literals = RunPhpScript(
      php,
      "<?php\n"
      "$fns = ['preg_filter','preg_grep','preg_match_all','preg_match','preg_replace_callback','preg_replace','preg_split'];\n"
      "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {\n"
      "  $t = array_values(array_filter(token_get_all(file_get_contents($f)), function ($x) {\n"
      "    return !is_array($x) || !in_array($x[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT]); }));\n"
      "  for ($i = 0; $i + 3 < count($t); $i++) {\n"
      "    if (!is_array($t[$i]) || $t[$i][0] !== T_STRING || !in_array(strtolower($t[$i][1]), $fns)) continue;\n"
      "    if ($i > 0 && is_array($t[$i-1]) && in_array($t[$i-1][0], [T_OBJECT_OPERATOR, T_DOUBLE_COLON, T_FUNCTION, T_NULLSAFE_OBJECT_OPERATOR])) continue;\n"
      "    if ($t[$i+1] !== '(' || !is_array($t[$i+2]) || $t[$i+2][0] !== T_CONSTANT_ENCAPSED_STRING) continue;\n"
      "    if ($t[$i+3] !== ',' && $t[$i+3] !== ')') continue;\n"
      "    echo bin2hex(eval('return ' . $t[$i+2][1] . ';')), \"\\n\";\n"
      "  }\n"
      "}\n",
      corpus.paths);
  std::set<std::string> tokenized;
  int count = 0;
  std::istringstream in(literals);
  // The script prints each pattern as hex on its own line, so newlines and raw bytes inside a
  // pattern cannot split it. An empty pattern is an empty line and still counts.
  for (std::string line; std::getline(in, line); ++count) {
    std::string bytes;
    // Two hex digits make one byte: 2f becomes a slash.
    for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    tokenized.insert(std::move(bytes));
  }
  // Lower bounds for literals and distinct patterns, so that a script that finds too little fails
  // here and does not leave the next loop with nothing to test.
  EXPECT_GE(count, 899);
  EXPECT_GE(tokenized.size(), 681u);
  // Checked in one direction only: the validation may also have seen patterns that are not a
  // single literal.
  for (const std::string& p : tokenized) EXPECT_TRUE(seen.contains(p)) << "not checked: " << p;
  // PHP accepts every pattern the validation saw.
  const std::vector<std::string> all(seen.begin(), seen.end());
  const auto verdicts = PhpPatternWarnings(all);
  ASSERT_EQ(verdicts.size(), all.size());
  // The verdict is dereferenced only when the expectation fails, which is when it holds a warning.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_FALSE(verdicts[i].has_value()) << all[i] << ": " << *verdicts[i];
  std::printf("WordPress patterns checked: %zu distinct, literals %d (%zu distinct)\n", seen.size(), count,
              tokenized.size());
}

// 60,000 open groups must end in a single report and not in a stack overflow or one report per
// group. The time limit covers both validations together.
TEST(PatternCheckTest, HostilePatternIsQuick) {
  const auto start = std::chrono::steady_clock::now();
  auto v = Validate(8, 2, "<?php preg_match('/" + std::string(60000, '(') + "/', $s);");
  EXPECT_EQ(v.Of(439).size(), 1u);
  // Over 64 KiB: left unchecked.
  auto big = Validate(8, 2, "<?php preg_match('/" + std::string(70000, '(') + "/', $s);");
  EXPECT_EQ(big.Of(439).size(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace Quillon::Testing
