#pragma once
// A PHP-style PCRE pattern (delimiters and trailing modifiers included),
// checked the way PHP's preg functions check it before they match, and
// compiled into a program that nothing runs: constructing a `Regex` is the
// check. Compiled patterns are kept in a bounded process-wide cache, so the
// same constant met again on every re-analysis of its file is not parsed
// again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Exceptions.h"

namespace Quillon::Library::RegularExpressions {

class RegexCode;

// A pattern that PHP would refuse. The position is a zero-based byte index
// into the whole pattern string as the caller passed it (leading blanks and
// the opening delimiter count); only the empty pattern has none.
class RegexParseException : public Platform::ArgumentException {
 public:
  explicit RegexParseException(std::string message);
  RegexParseException(int32_t position, std::string message);
  const std::optional<int32_t>& Position() const noexcept { return position_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
  std::optional<int32_t> position_;
};

// What compiling a pattern leaves: shared by every Regex of the pattern and
// the cache.
struct CompiledPattern {
  std::unique_ptr<RegexCode> Code;
  std::unordered_map<std::u16string, int32_t> GroupNameMap;
  std::vector<std::u16string> GroupNameList;
  // Capture number to slot, only when the numbers are sparse.
  std::optional<std::unordered_map<int32_t, int32_t>> Caps;
  int32_t CapSize = 0;
  // The heap bytes held, as the cache counts them.
  size_t Bytes = 0;
  ~CompiledPattern();
};

class Regex {
 public:
  // Throws RegexParseException when PHP would refuse the pattern. The
  // options are CultureInvariant and the cache is used.
  explicit Regex(std::string_view pattern);
  // Options below 0, at 1024 or above, or ECMAScript with anything but
  // IgnoreCase, Multiline and CultureInvariant: an out-of-range argument
  // error naming "options", before any parsing.
  Regex(std::string_view pattern, int32_t options, bool useCache);

  const std::string& Pattern() const noexcept { return pattern_; }
  int32_t Options() const noexcept { return options_; }
  // The number of capture groups (after any branch resets).
  int32_t CaptureCount() const noexcept;
  const RegexCode& Code() const noexcept;
  const CompiledPattern& Compiled() const noexcept { return *compiled_; }

  // The cache, for tests and measurements: entries, their bytes, whether a
  // pattern is held, and how many parses have run in the process.
  static size_t CacheCount();
  static size_t CacheBytes();
  static bool IsCached(std::string_view pattern, int32_t options);
  static uint64_t ParseCount();

  // At most this many entries, and at most this many bytes; an entry above a
  // quarter of the budget is never kept.
  static constexpr size_t CacheLimit = 256;
  static constexpr size_t CacheByteBudget = 8u << 20;

 private:
  std::string pattern_;
  int32_t options_;
  std::shared_ptr<const CompiledPattern> compiled_;
};

}  // namespace Quillon::Library::RegularExpressions
