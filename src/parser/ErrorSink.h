#pragma once
// The receiver of diagnostics found in PHP code, and the generic syntax error.
#include <span>
#include <string>
#include <string_view>

#include "parser/ErrorInfo.h"

namespace Quillon::PHP::Errors {

template <class TSpan>
class IErrorSink {
 public:
  virtual ~IErrorSink() = default;
  // Records one diagnostic of the entry at the position; the arguments fill the
  // entry's placeholders in order. Never fails.
  virtual void Error(const TSpan& position, const ErrorInfo& info, std::span<const std::u16string> args) = 0;
};

template <class TSpan>
class EmptyErrorSink final : public IErrorSink<TSpan> {
 public:
  void Error(const TSpan&, const ErrorInfo&, std::span<const std::u16string>) override {}
};

struct ErrorSinkExtensions {
  // A token the grammar cannot take: "unexpected token '<text>'", or the end of
  // file for an empty text. The expected terminals are not part of the message.
  template <class TSpan>
  static void SyntaxError(IErrorSink<TSpan>& sink, std::u16string_view tokenText, const TSpan& position,
                          std::span<const std::u16string> expected = {}) {
    (void)expected;
    std::u16string arg;
    if (tokenText.empty()) {
      arg = u"unexpected end of file (EOF)";
    } else {
      arg = u"unexpected token '";
      arg.append(tokenText);
      arg += u"'";
    }
    sink.Error(position, FatalErrors::SyntaxError, std::span<const std::u16string>(&arg, 1));
  }
};

}  // namespace Quillon::PHP::Errors
