/*
 * Supplies the shared descriptor for the error of formatting code that has syntax errors, and a
 * bounds-checked slice that returns a view into the caller's text without copying.
 */
#include "features/editor/LanguageServerErrors.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::Features::Editor {

namespace {

using ControlFlow::Analysis::Errors::AnalysisSeverity;
using ControlFlow::Analysis::Errors::ErrorInfo;
using ControlFlow::Analysis::Errors::ErrorKind;

class FormattingSyntaxErrorInfo final : public ErrorInfo {
 public:
  FormattingSyntaxErrorInfo() : ErrorInfo(104, "FormattingSyntaxError", AnalysisSeverity::Error, ErrorKind::Semantic) {}
  std::u16string FormatString() const override { return u"Cannot format code with syntax errors."; }
};

}  // namespace

const std::shared_ptr<const ErrorInfo>& LanguageServerErrors::FormattingSyntaxError() {
  // Created once on first use, so callers share one descriptor and may keep the returned
  // reference.
  static const std::shared_ptr<const ErrorInfo> info = std::make_shared<FormattingSyntaxErrorInfo>();
  return info;
}

std::u16string_view StringUtils::Slice(std::u16string_view text, Text::Span span) {
  // The sum is taken in 64 bits because two large 32-bit values could overflow. An empty span
  // right at the end of the text passes.
  if (span.Start < 0 || span.Length < 0 || static_cast<int64_t>(span.Start) + span.Length > static_cast<int64_t>(text.size()))
    throw Platform::ArgumentOutOfRangeException("span");
  // The view is valid only as long as the caller's text.
  return text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
}

}  // namespace Quillon::PHP::Features::Editor
