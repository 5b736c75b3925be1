#pragma once
// Composite formatting: the one formatter that fills the "{0}"-style
// placeholders of every message text of the program (parser, analysis,
// server), with numbers written the same in every culture.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Quillon::Platform {

// One argument of a message: a text or a number. Numbers are written in the
// invariant form (no group separators, '.' as the decimal point), whatever
// the culture.
class MessageArgument {
 public:
  MessageArgument(std::u16string text) : value_(std::move(text)) {}  // NOLINT: implicit on purpose
  MessageArgument(std::u16string_view text) : value_(std::u16string(text)) {}  // NOLINT
  MessageArgument(const char16_t* text) : value_(std::u16string(text)) {}  // NOLINT
  MessageArgument(int32_t value) : value_(static_cast<int64_t>(value)) {}  // NOLINT
  MessageArgument(int64_t value) : value_(value) {}  // NOLINT
  MessageArgument(double value) : value_(value) {}  // NOLINT

  bool IsText() const { return std::holds_alternative<std::u16string>(value_); }
  // The argument as a message shows it, with an optional format ("D4", "X").
  std::u16string ToString(std::u16string_view format = {}) const;
  bool operator==(const MessageArgument&) const = default;

 private:
  std::variant<std::u16string, int64_t, double> value_;
};

// Composite formatting: "{index[,alignment][:format]}" is replaced by the
// argument of that index (padded to the alignment's width: right-aligned when
// positive, left when negative); "{{" and "}}" are single braces. A
// placeholder whose index has no argument, or that is malformed, stays as
// written: templates are ours, but a missing argument must not lose the rest
// of the message.
std::u16string FormatMessage(std::u16string_view format, std::span<const MessageArgument> args);
std::u16string FormatMessage(std::u16string_view format, std::span<const std::u16string> args);

}  // namespace Quillon::Platform
