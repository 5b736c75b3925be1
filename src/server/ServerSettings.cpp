#include "server/ServerSettings.h"

#include <algorithm>
#include <cwctype>

#include "analysis/errors/ConventionUtils.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Utf.h"

namespace Quillon::PHP::LanguageServer {

using Platform::EqualsAsciiIgnoreCase;
using Platform::JsonValue;

namespace {

std::u16string_view Trim(std::u16string_view text) {
  auto blank = [](char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lower(text);
  for (auto& c : lower) c = Platform::AsciiToLower(c);
  return lower;
}

void AddUnique(std::vector<std::u16string>& names, std::u16string name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

std::optional<std::int32_t> ParseInt32(std::u16string_view text) {
  std::int64_t value = 0;
  if (Platform::TryParseInt64(text, value) != Platform::NumberParseStatus::Ok) return std::nullopt;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

const std::vector<std::u16string>& ServerSettings::DefaultStubs() { return Nodes::Builtin::ManualNodes::DefaultStubs(); }

ServerSettings::Version ServerSettings::ParsePhpVersion(const std::optional<std::u16string>& value,
                                                        std::u16string* message) {
  std::u16string text = value.value_or(std::u16string());
  const auto dash = text.find(u'-');
  if (dash != std::u16string::npos && dash > 0) text.resize(dash);
  const std::u16string_view trimmed = Trim(text);
  if (trimmed.empty()) return kDefaultPhpVersion;
  Version version;
  if (Version::TryParse(trimmed, version)) return version;
  if (message)
    *message = u"Version string '" + text + u"' cannot be parsed. Fallbacks to " +
               Platform::Utf8ToUtf16(std::to_string(kDefaultPhpVersion.Major) + "." + std::to_string(kDefaultPhpVersion.Minor) +
                                     "." + std::to_string(kDefaultPhpVersion.Build)) +
               u".";
  return kDefaultPhpVersion;
}

std::vector<std::u16string> ServerSettings::StubNames(const JsonValue& value, bool windows) {
  std::vector<std::u16string> names{u"default"};
  auto addDefaults = [&] {
    for (const auto& stub : DefaultStubs()) AddUnique(names, stub);
  };
  if (!value.IsArray()) {
    addDefaults();
    return names;
  }
  for (const auto& element : value.Elements()) {
    const std::u16string text = element.IsString() ? element.GetString()
                                : element.IsNull() ? std::u16string()
                                                   : Platform::Utf8ToUtf16(element.ToJsonString());
    if (text.empty() || text == u"*" || text == u".") {
      addDefaults();
      if (!windows) AddUnique(names, u"pcntl");
    } else if (text == u"all") {
      for (auto& name : Nodes::Builtin::LibraryNodesProvider::AllReferencedExtensionsNames()) AddUnique(names, std::move(name));
    } else {
      AddUnique(names, AsciiLower(text));
    }
  }
  return names;
}

std::vector<std::u16string> ServerSettings::IncludePaths(const JsonValue& value, std::u16string* warning) {
  std::vector<std::u16string> paths;
  if (value.IsUndefined() || value.IsNull() || value.Kind() == Platform::JsonValueKind::False) return paths;
  if (value.IsString()) {
    const std::u16string text = value.GetString();
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(u';', start);
      if (end == std::u16string::npos) end = text.size();
      const std::u16string_view part = Trim(std::u16string_view(text).substr(start, end - start));
      if (!part.empty()) paths.emplace_back(part);
      start = end + 1;
    }
  } else if (value.IsArray()) {
    for (const auto& element : value.Elements())
      if (element.IsString() && !element.GetString().empty()) paths.push_back(element.GetString());
  } else {
    if (warning)
      *warning = u"Setting 'php.workspace.includePath' has an unexpected value type: '" +
                 Platform::Utf8ToUtf16(Platform::ToString(value.Kind())) + u"'. Ignored.";
    return paths;
  }
  std::erase_if(paths, [](const std::u16string& path) { return path == u"." || path == u"/"; });
  return paths;
}

std::int32_t ServerSettings::CompletionParentheses(const std::optional<std::u16string>& text) {
  const std::u16string_view value = text ? std::u16string_view(*text) : std::u16string_view();
  if (EqualsAsciiIgnoreCase(value, u"parentheses")) return 0x1;
  if (EqualsAsciiIgnoreCase(value, u"parameters")) return 0x3;
  if (EqualsAsciiIgnoreCase(value, u"body")) return 0x7;
  if (EqualsAsciiIgnoreCase(value, u"none")) return 0;
  // An unknown choice is the plainest insertion, never the whole default set.
  return 0x1;
}

std::int32_t ServerSettings::MergeCompletionParameters(std::int32_t flags, std::int32_t value) {
  return (flags & ~0x7) | (value & 0x7);
}

std::int32_t ServerSettings::ShowDeprecated(const JsonValue& value) {
  if (value.IsString()) {
    const std::u16string text = value.GetString();
    const std::u16string_view trimmed = Trim(text);
    if (trimmed == u"hide") return 0;
    if (trimmed == u"showNormal") return 0x40;
    return 0xC0;
  }
  if (value.Kind() == Platform::JsonValueKind::False) return 0;
  return 0xC0;
}

std::int32_t ServerSettings::PhpDocColorMode(const std::optional<std::u16string>& text) {
  if (!text) return 0;
  if (EqualsAsciiIgnoreCase(std::u16string_view(*text), u"simple")) return 1;
  if (EqualsAsciiIgnoreCase(std::u16string_view(*text), u"fallback") ||
      EqualsAsciiIgnoreCase(std::u16string_view(*text), u"disable"))
    return 2;
  return 0;
}

std::int32_t ServerSettings::InlayReturnFlags(std::int32_t flags, const JsonValue& value) {
  const bool isTrue = value.Kind() == Platform::JsonValueKind::True;
  const bool named = isTrue || (value.IsString() && EqualsAsciiIgnoreCase(std::u16string_view(value.GetString()), u"named"));
  flags = named ? (flags | 0x1) : (flags & ~0x1);
  return isTrue ? (flags | 0x2) : (flags & ~0x2);
}

ReferencesScope ServerSettings::ParseReferencesScope(const std::optional<std::u16string>& text) {
  if (!text) return ReferencesScope::Any;
  const std::u16string_view value = Trim(*text);
  if (EqualsAsciiIgnoreCase(value, u"strict")) return ReferencesScope::Strict;
  if (EqualsAsciiIgnoreCase(value, u"any") || EqualsAsciiIgnoreCase(value, u"default")) return ReferencesScope::Any;
  if (auto number = ParseInt32(value)) return *number == 1 ? ReferencesScope::Strict : ReferencesScope::Any;
  return ReferencesScope::Any;
}

std::int32_t ServerSettings::ParseNamingConvention(const std::optional<std::u16string>& text) {
  if (!text) return 0;
  static const std::pair<std::u16string_view, std::int32_t> names[] = {
      {u"camelCase", 0},  {u"CamelCase", 1}, {u"PascalCase", 2}, {u"snake_case", 3}, {u"SpaceSeparatedLowerCase", 4},
      {u"KebabCaseLowerCase", 5}, {u"default", 0}};
  const std::u16string_view value = Trim(*text);
  for (const auto& [name, number] : names)
    if (value == name) return number;
  if (auto number = ParseInt32(value)) return *number >= 0 && *number <= 5 ? *number : 0;
  return 0;
}

std::int32_t ServerSettings::ProblemsScope(const std::optional<std::u16string>& text) {
  if (text && EqualsAsciiIgnoreCase(std::u16string_view(*text), u"none")) return 0;
  if (text && EqualsAsciiIgnoreCase(std::u16string_view(*text), u"opened")) return 1;
  return 3;
}

std::string ServerSettings::StringToConventionName(std::u16string_view text) {
  const std::u16string_view trimmed = Trim(text);
  if (trimmed.size() > 2 && EqualsAsciiIgnoreCase(trimmed.substr(0, 3), u"PHP"))
    if (auto code = ParseInt32(trimmed.substr(3))) return ControlFlow::ConventionUtils::ConventionName(*code);
  if (auto code = ParseInt32(trimmed)) return ControlFlow::ConventionUtils::ConventionName(*code);
  return Platform::Utf16ToUtf8(trimmed);
}

std::optional<std::vector<std::string>> ServerSettings::ProblemCodes(const JsonValue& value) {
  std::vector<std::string> names;
  if (value.Kind() == Platform::JsonValueKind::True) return names;
  if (value.IsArray()) {
    for (const auto& element : value.Elements()) {
      if (element.IsString()) {
        names.push_back(StringToConventionName(element.GetString()));
      } else if (element.IsNumber()) {
        auto code = element.TryGetInt32();
        if (!code) throw Platform::FormatException("A problem code must be a 32-bit integer.");
        names.push_back(ControlFlow::ConventionUtils::ConventionName(*code));
      }
    }
  } else if (value.IsString()) {
    const std::u16string text = value.GetString();
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(u',', start);
      if (end == std::u16string::npos) end = text.size();
      if (end > start) names.push_back(StringToConventionName(std::u16string_view(text).substr(start, end - start)));
      start = end + 1;
    }
  } else {
    return std::nullopt;
  }
  std::erase_if(names, [](const std::string& name) { return name.empty(); });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.empty()) return std::nullopt;
  return names;
}

}  // namespace Quillon::PHP::LanguageServer
