#pragma once
// Small text helpers of the validation's messages and suggestions.
#include <string>
#include <string_view>

namespace Quillon::PHP::Language::Nodes::Validation {

// `prefix` followed by `text` ("$" and a name, "@" and a tag), built in one
// buffer (the operator+ of a literal and a string trips a false -Wrestrict of
// the compiler in optimised builds).
inline std::u16string Joined(std::u16string_view prefix, std::u16string_view text) {
  std::u16string result;
  result.reserve(prefix.size() + text.size());
  result.append(prefix).append(text);
  return result;
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
