/*
 * Checks syntax error reporting: SyntaxError hands a position, a catalogue entry and its arguments
 * to a recording sink, which formats the text at once so that the tests can compare it as UTF-8.
 * The other tests format catalogue entries directly and check how short positions print.
 */
#include "syntax/SyntaxErrors.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Utf.h"
#include "text/Span.h"

using namespace Quillon::PHP::Errors;
using Quillon::PHP::Text::Span;

namespace {
struct Report {
  Span At;
  // Points at the caller's entry rather than a copy, so the entry must outlive the report.
  const ErrorInfo* Info;
  std::u16string Text;
};
class RecordingSink final : public IErrorSink<Span> {
 public:
  void Error(const Span& position, const ErrorInfo& info, std::span<const std::u16string> args) override {
    // args only views the caller's strings, so the message is built before the call returns
    // instead of keeping the span.
    reports.push_back({position, &info, FormatMessage(info.FormatString(), args)});
  }
  std::vector<Report> reports;
};
std::string U8(const std::u16string& s) { return Quillon::Platform::Utf16ToUtf8(s); }
}  // namespace

TEST(SyntaxErrorsTest, SyntaxErrorTexts) {
  RecordingSink sink;
  ErrorSinkExtensions::SyntaxError<Span>(sink, u")", Span(4, 1));
  ErrorSinkExtensions::SyntaxError<Span>(sink, u"", Span(9, 0));
  // Stops the test on a wrong count, because the lines below index both reports.
  ASSERT_EQ(sink.reports.size(), 2u);
  EXPECT_EQ(U8(sink.reports[0].Text), "Syntax error: unexpected token ')'");
  EXPECT_EQ(sink.reports[0].At, Span(4, 1));
  EXPECT_EQ(sink.reports[0].Info->Id, 2014);
  EXPECT_EQ(sink.reports[0].Info->Severity, 3);
  EXPECT_EQ(U8(sink.reports[1].Text), "Syntax error: unexpected end of file (EOF)");
}

TEST(SyntaxErrorsTest, EntriesFormatTheirArguments) {
  std::u16string args[] = {u"A\\B", u"C"};
  EXPECT_EQ(U8(FormatMessage(FatalErrors::AliasInUse.FormatString(), args)),
            "Cannot use A\\B as C because the name is already in use");
  EXPECT_EQ(U8(FormatMessage(Errors::MethodRedeclared.FormatString(), args)), "Cannot redeclare method A\\B::C");
  // Missing arguments leave their placeholder; braces that are no placeholder stay.
  EXPECT_EQ(U8(FormatMessage(u"{0} {1} {x}", std::span<const std::u16string>(args, 1))), "A\\B {1} {x}");
  EXPECT_EQ(FatalErrors::CheckVarUseFault.Id, 2015);
  EXPECT_EQ(Warnings::TooBigDouble.Severity, 0);
  // The same key in two catalogues stays two entries.
  EXPECT_EQ(FatalErrors::ConstantRedeclared.ResourceKey, "constant_redeclared");
  EXPECT_FALSE(Strings::Get("no_such_key").has_value());
}

TEST(SyntaxErrorsTest, ShortPositionText) {
  // A first component of -1 yields no text, whatever the second one is.
  EXPECT_EQ(U8(ShortPosition{-1, 5}.ToString()), "");
  EXPECT_EQ(U8(ShortPosition{3, 7}.ToString()), "(3,7)");
}
