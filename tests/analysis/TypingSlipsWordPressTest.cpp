// One typing slip in a real file gives one error where the user typed it:
// the parser reports the slip (and at most one follow-up), and the flow and
// class checks find nothing that the unedited file does not have, because
// the members after the slip are still members of their class.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "FlowChecksTestSupport.h"
#include "parser/CodeSourceUnit.h"
#include "support/Corpus.h"

namespace Quillon::Testing::FlowChecks {
namespace {

class CountingSink final : public PHP::Errors::IErrorSink<PHP::Text::Span> {
 public:
  void Error(const PHP::Text::Span&, const PHP::Errors::ErrorInfo& info, std::span<const std::u16string>) override {
    if (info.Severity >= 3) ++Errors;
  }
  int Errors = 0;
};

int SyntaxErrors(const std::string& code) {
  CountingSink sink;
  PHP::Syntax::CodeSourceUnit::ParseCode(Platform::Utf8ToUtf16(code), u"/p/src/a.php", nullptr, &sink);
  return sink.Errors;
}

// Findings on the typed line itself are about what was typed (`$x` never
// assigned): only the rest of the file is compared.
std::map<int32_t, size_t> CodeCounts(const Report& report, size_t skipFrom = 0, size_t skipTo = 0) {
  std::map<int32_t, size_t> counts;
  for (const auto& e : report.errors) {
    const auto span = e->Span();
    if (span.Start >= 0 && static_cast<size_t>(span.Start) >= skipFrom && static_cast<size_t>(span.Start) < skipTo) continue;
    ++counts[e->Info().Code()];
  }
  return counts;
}

std::string Lines(const Report& report, int32_t code) {
  std::string out;
  for (const auto& e : report.Of(code)) out += report.Text(*e).substr(0, 80) + ": " + Platform::Utf16ToUtf8(e->ToString()) + "\n";
  return out;
}

struct Slip {
  const char* File;    // under the WordPress root
  const char* Before;  // the slip goes on a new line above the first line holding this text
  const char* Typed;
};

TEST(TypingSlipsWordPressTest, OneSlipOneError) {
  if (!std::filesystem::exists(std::string(kWordPressRoot) + "/wp-includes/class-wp-query.php"))
    GTEST_SKIP() << "WordPress is not installed";
  const Slip slips[] = {
      {"wp-includes/class-wp-query.php", "return $this->get_posts();", "if ( $x ) {"},
      {"wp-includes/class-wp-query.php", "return $this->get_posts();", "$a = foo( $b,"},
      {"wp-includes/class-wp-query.php", "return $this->get_posts();", "$a = array( 1, [ 2"},
      {"wp-includes/class-wp-query.php", "return $this->get_posts();", "$a = function () {"},
      {"wp-includes/class-wp-http.php", "return $response;", "foreach ( $a as $b ) {"},
      {"wp-includes/class-wp-user.php", "return $this->allcaps;", "while ( true ) { if ( $x ) {"},
      {"wp-includes/formatting.php", "return $text;", "if ( $x ) {"},
  };
  std::map<std::string, std::map<int32_t, size_t>> original;
  for (const auto& slip : slips) {
    const std::string path = std::string(kWordPressRoot) + "/" + slip.File;
    const std::string text = ReadBytes(path);
    ASSERT_FALSE(text.empty()) << path;
    const size_t at = text.find(slip.Before);
    ASSERT_NE(at, std::string::npos) << slip.File << ": " << slip.Before;
    const size_t line = text.rfind('\n', at) + 1;
    const std::string edited = text.substr(0, line) + slip.Typed + "\n" + text.substr(line);
    const std::string what = std::string(slip.File) + " + '" + slip.Typed + "'";

    ASSERT_EQ(SyntaxErrors(text), 0) << slip.File;
    const int errors = SyntaxErrors(edited);
    EXPECT_GE(errors, 1) << what;
    EXPECT_LE(errors, 2) << what;

    if (!original.count(slip.File)) original[slip.File] = CodeCounts(Check(text));
    const auto& before = original[slip.File];
    const Report after = Check(edited);
    const size_t typedFrom = Platform::Utf8ToUtf16(text.substr(0, line)).size();
    const size_t typedTo = typedFrom + std::string_view(slip.Typed).size();
    for (const auto& [code, count] : CodeCounts(after, typedFrom, typedTo)) {
      auto found = before.find(code);
      const size_t had = found == before.end() ? 0 : found->second;
      EXPECT_LE(count, had) << what << ": code " << code << " appears " << count << " times, " << had
                            << " before the slip\n" << Lines(after, code);
    }
  }
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
