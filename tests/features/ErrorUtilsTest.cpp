/*
 * Checks how an analysis error becomes an editor diagnostic: code, source, message, range,
 * severity and tags. Errors are built over small spans and mapped by a fake line layout, so no
 * document is needed. The second test adds fake settings, whose keys are the general
 * php_diagnostic or that name followed by a code in lower case, and checks the severity that
 * results. Settings change the analysis severity first, and the published severity then depends on
 * both that value and the kind of error.
 */
#include "features/editor/ErrorUtils.h"

#include <gtest/gtest.h>

#include "analysis/errors/Err.h"
#include "support/FakeConventions.h"

using namespace Quillon::PHP::Features::Editor;
using Quillon::LanguageServer::Protocol::Position;
using Quillon::PHP::ControlFlow::Analysis::Errors::AnalysisSeverity;
using Quillon::PHP::ControlFlow::Analysis::Errors::CommonError;
using Quillon::PHP::ControlFlow::Analysis::Errors::Err;
using Quillon::PHP::ControlFlow::Analysis::Errors::ErrorInfo;
using Quillon::PHP::Text::Span;
using Quillon::Tests::FakeConventions;

namespace {
// Lines of ten characters: enough to tell a mapped range from the default one.
Range ByTens(Span span) { return Range(Position(span.Start / 10, span.Start % 10), Position(span.End() / 10, span.End() % 10)); }

// Builds an error without message arguments at a fixed span. An explicit severity is set on the
// error itself, which is a different route from a setting that regrades it through the
// conventions. Null conventions stand for no settings.
Diagnostic Convert(const std::shared_ptr<const ErrorInfo>& info, const FakeConventions* conventions = nullptr,
                   std::optional<AnalysisSeverity> severity = std::nullopt) {
  CommonError error(Span(12, 3), info);
  if (severity) error.SetSeverity(*severity);
  return ErrorUtils::ToDiagnostic(error, ByTens, conventions);
}
}  // namespace

TEST(ErrorUtilsTest, DiagnosticsCarryCodeSourceMessageRangeAndTags) {
  // The extra argument fills the placeholder in the message, which is why Foo appears in the
  // expected text.
  CommonError error(Span(12, 3), Err::UnknownClass(), {u"Foo"});
  Diagnostic d = ErrorUtils::ToDiagnostic(error, ByTens, nullptr);
  EXPECT_EQ(d.Code, u"PHP0413");
  EXPECT_EQ(d.Source, u"PHP");
  EXPECT_EQ(d.Message, u"Use of unknown class: 'Foo'");
  EXPECT_EQ(d.Severity, DiagnosticSeverity::Warning);
  // The span starts at 12 and ends at 15, which in lines of ten characters is 1:2 to 1:5.
  EXPECT_EQ(d.Range, Range(Position(1, 2), Position(1, 5)));
  EXPECT_FALSE(d.Tags.has_value());

  // Unreachable code is a warning published as a faded hint.
  Diagnostic unreachable = Convert(Err::UnreachableCode());
  EXPECT_EQ(unreachable.Severity, DiagnosticSeverity::Hint);
  ASSERT_TRUE(unreachable.Tags.has_value());
  EXPECT_EQ(*unreachable.Tags, std::vector<DiagnosticTag>{DiagnosticTag::Unnecessary});
  EXPECT_EQ(*Convert(Err::DeprecatedConstruct()).Tags, std::vector<DiagnosticTag>{DiagnosticTag::Deprecated});
  // An error whose own severity is Hidden carries no tags, even a tagged code.
  EXPECT_FALSE(Convert(Err::UnusedVariable(), nullptr, AnalysisSeverity::Hidden).Tags.has_value());
  EXPECT_EQ(Convert(Err::UnusedVariable(), nullptr, AnalysisSeverity::Hidden).Severity, DiagnosticSeverity::Ignored);
  // A span that cannot be mapped still gives a diagnostic, with the all-zero range.
  CommonError unmapped(Span(4, 2), Err::UnknownClass());
  EXPECT_EQ(ErrorUtils::ToDiagnostic(unmapped, [](Span) { return Range(); }, nullptr).Range, Range());
}

TEST(ErrorUtilsTest, ConventionsRegradeDiagnostics) {
  // The conventions are held by value, so the pointer given to Convert stays valid for the whole
  // loop.
  struct Case {
    const char* what;
    std::shared_ptr<const ErrorInfo> info;
    FakeConventions conventions;
    DiagnosticSeverity expected;
  } cases[] = {
      {"no settings", Err::UnknownClass(), {}, DiagnosticSeverity::Warning},
      {"hidden warning is a hint", Err::UnknownClass(), {{"php_diagnostic_php0413", "none"}}, DiagnosticSeverity::Hint},
      {"hidden message is ignored", Err::DeprecatedConstruct(), {{"php_diagnostic_php6403", "off"}},
       DiagnosticSeverity::Ignored},
      {"hidden hint is ignored", Err::UnusedVariable(), {{"php_diagnostic_php0421", "false:x"}},
       DiagnosticSeverity::Ignored},
      {"general key grades every code", Err::UnusedVariable(), {{"php_diagnostic", "error"}},
       DiagnosticSeverity::Error},
      {"general key, another code", Err::NameCanBeSimplified(), {{"php_diagnostic", "error"}},
       DiagnosticSeverity::Error},
      {"the code's own key wins", Err::UnknownClass(),
       {{"php_diagnostic", "error"}, {"php_diagnostic_php0413", "suggestion"}}, DiagnosticSeverity::Information},
      {"an empty own key is no setting", Err::UnknownClass(), {{"php_diagnostic_php0413", ""}},
       DiagnosticSeverity::Warning},
      {"unknown words keep the severity", Err::UnknownClass(), {{"php_diagnostic_php0413", "loud"}},
       DiagnosticSeverity::Warning},
      {"a message of the hint set", Err::UnreachableCode(), {{"php_diagnostic_php0419", "message"}},
       DiagnosticSeverity::Hint},
      {"fatal", Err::UnknownClass(), {{"php_diagnostic_php0413", "fatalerror"}}, DiagnosticSeverity::Error},
  };
  // The same wish to hide gives different results by error: a plain warning drops to Hint, while a
  // deprecated construct or an unused variable becomes Ignored. In "false:x" the part after the
  // colon does not stop the word from being understood.
  for (const Case& c : cases) EXPECT_EQ(Convert(c.info, &c.conventions).Severity, c.expected) << c.what;

  // Starts at a value that neither call below should produce, so the checks prove that the out
  // parameter was written.
  AnalysisSeverity severity = AnalysisSeverity::Message;
  FakeConventions off{{"php_diagnostic_php0413", "silent"}};
  EXPECT_TRUE(ErrorUtils::TryGetSeverity(&off, AnalysisSeverity::Warning, *Err::UnknownClass(), severity));
  EXPECT_EQ(severity, AnalysisSeverity::Hidden);
  // Without conventions the call still succeeds and hands back the severity it was given,
  // replacing the Hidden left by the call before.
  EXPECT_TRUE(ErrorUtils::TryGetSeverity(nullptr, AnalysisSeverity::Warning, *Err::UnknownClass(), severity));
  EXPECT_EQ(severity, AnalysisSeverity::Warning);
  // Fatal errors are published as errors.
  EXPECT_EQ(Convert(Err::AbstractClassCreated()).Severity, DiagnosticSeverity::Error);
  // A code without tags gives a null pointer, not an empty list, so callers have to test it before
  // reading.
  EXPECT_EQ(ErrorUtils::GetErrorTags(*Err::UnknownClass()), nullptr);
  EXPECT_EQ(ErrorUtils::GetErrorTags(*Err::UnusedUse())->size(), 1u);
}
