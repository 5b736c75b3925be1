#pragma once
// The conversions of the client's settings: each turns one JSON value into
// what the server stores, so that the settings table stays a list of rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/Environments.h"
#include "platform/Json.h"
#include "server/ServerOptions.h"

namespace Quillon::PHP::LanguageServer {

class ServerSettings {
 public:
  ServerSettings() = delete;
  using Version = Nodes::Environments::Version;

  // The version the server assumes without a usable "php.version".
  static constexpr Version kDefaultPhpVersion{8, 5, 0};
  // The library's default books, which "*" and a setting naming none stand for.
  static const std::vector<std::u16string>& DefaultStubs();

  // "8.4-dev" is 8.4; none or blank is the default silently; text that is no
  // version is the default with `message` set to the fallback text.
  static Version ParsePhpVersion(const std::optional<std::u16string>& text, std::u16string* message);
  // "default" first, then the array's names (lower-cased; "", "*" and "."
  // the default set and "pcntl" outside Windows; "all" every extension the
  // library knows, which is the default set while it knows no more). Any
  // other value gives "default" and the default set.
  static std::vector<std::u16string> StubNames(const Platform::JsonValue& value, bool windows);
  // The include-path folders: a ";"-separated string or an array of strings,
  // without empty parts, "." and "/". Another JSON kind sets `warning`.
  static std::vector<std::u16string> IncludePaths(const Platform::JsonValue& value, std::u16string* warning);
  // "parentheses" 0x1, "parameters" 0x3, "body" 0x7, "none" 0, any other
  // text 0x1 (ASCII case ignored).
  static std::int32_t CompletionParentheses(const std::optional<std::u16string>& text);
  // The flags with 0x1, 0x2 and 0x4 replaced by `value`: a later, shorter
  // choice must not keep the body bit of an earlier one.
  static std::int32_t MergeCompletionParameters(std::int32_t flags, std::int32_t value);
  // "hide" 0, "showNormal" 0x40, false 0, anything else 0xC0.
  static std::int32_t ShowDeprecated(const Platform::JsonValue& value);
  // "simple" 1, "fallback"/"disable" 2, else 0.
  static std::int32_t PhpDocColorMode(const std::optional<std::u16string>& text);
  // "php.inlayHints.types.return": 0x1 for true or "named", 0x2 for true only.
  static std::int32_t InlayReturnFlags(std::int32_t flags, const Platform::JsonValue& value);
  // A name or number of the scope, ASCII case ignored; else Any.
  static ReferencesScope ParseReferencesScope(const std::optional<std::u16string>& text);
  // A convention's exact name or its number; else 0.
  static std::int32_t ParseNamingConvention(const std::optional<std::u16string>& text);
  // "none" 0, "opened" 1, else 3.
  static std::int32_t ProblemsScope(const std::optional<std::u16string>& text);
  // "PHP0406", "php406" and "406" give the code's convention name; other
  // text passes trimmed.
  static std::string StringToConventionName(std::u16string_view text);
  // The convention names of one "php.problems.exclude" entry; none for an
  // entry that selects nothing, an empty list for one that selects all.
  static std::optional<std::vector<std::string>> ProblemCodes(const Platform::JsonValue& value);
};

}  // namespace Quillon::PHP::LanguageServer
