#pragma once
// The one diagnostic the server reports of its own (formatting a document
// with syntax errors), and the cut of a span out of a text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/errors/ErrorInfo.h"
#include "text/Span.h"

namespace Quillon::PHP::Features::Editor {

class LanguageServerErrors {
 public:
  LanguageServerErrors() = delete;
  // Code 104, an error: "Cannot format code with syntax errors.".
  static const std::shared_ptr<const ControlFlow::Analysis::Errors::ErrorInfo>& FormattingSyntaxError();
};

class StringUtils {
 public:
  StringUtils() = delete;
  // The characters of the span; an ArgumentOutOfRangeException when it is
  // invalid or ends beyond the text.
  static std::u16string_view Slice(std::u16string_view text, Text::Span span);
};

}  // namespace Quillon::PHP::Features::Editor
