/*
 * Turns optional setting texts into typed values, with one small converter per value type.
 * GetConverter picks the converter by type_info, and the shared base class wraps what FromString
 * gives into an any, left empty when an optional result holds nothing. Bad input gives a default
 * or no value, except for versions and URIs, which throw. Enumerations use the second GetConverter
 * overload because they bring their member table along.
 */
#include "model/project/ValueConverters.h"

#include <charconv>

#include "platform/Exceptions.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Nodes {

namespace {

// The no-break space (0xA0) counts too. Wider Unicode spaces do not, so they stay in the text and
// make a number or boolean fail to parse.
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0xA0; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

// The standard boolean parse: "True" or "False" in any case, white space around.
std::optional<bool> ParseBool(std::u16string_view text) {
  text = Trim(text);
  if (Platform::OrdinalIgnoreCase::Equals(text, u"True")) return true;
  if (Platform::OrdinalIgnoreCase::Equals(text, u"False")) return false;
  return std::nullopt;
}

// A decimal integer with optional sign and surrounding white space.
std::optional<int32_t> ParseInt(std::u16string_view text) {
  text = Trim(text);
  std::string ascii;
  for (char16_t c : text) {
    // from_chars reads plain chars, and narrowing keeps the value only for ASCII. A full-width
    // digit ends the parse here instead of being cut down to some other character.
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  const char* begin = ascii.data();
  const char* end = begin + ascii.size();
  // from_chars takes a leading minus but no plus, so the plus is stepped over here. A lone "+"
  // leaves nothing and fails on the next line.
  if (begin != end && *begin == '+') ++begin;
  if (begin == end) return std::nullopt;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be used up: "12px" stops at the p and gives none. 2147483648 gives none as
  // well, being one above the int32_t range.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::u16string ConvertersFactory::StringConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) return {};
  return std::u16string(Trim(*text));
}

std::vector<std::u16string> ConvertersFactory::StringArrayConverter::FromString(
    const std::optional<std::u16string>& text) const {
  std::vector<std::u16string> result;
  if (!text) return result;
  // Pieces are cut at line feeds only and are not trimmed. Blank lines vanish, but a carriage
  // return before a line feed stays on its piece.
  std::u16string_view rest = *text;
  while (!rest.empty()) {
    size_t lf = rest.find(u'\n');
    std::u16string_view piece = rest.substr(0, lf);
    if (!piece.empty()) result.emplace_back(piece);
    if (lf == std::u16string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return result;
}

bool ConvertersFactory::BoolConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) return false;
  // "False" and unknown words are not told apart: both fall through to the short words and end as
  // false.
  if (ParseBool(*text) == std::optional<bool>(true)) return true;
  // The short words count only as written, without white space.
  return *text == u"1" || *text == u"on" || *text == u"enable" || *text == u"yes";
}

std::optional<bool> ConvertersFactory::NullableBoolConverter::FromString(const std::optional<std::u16string>& text) const {
  // The short words of BoolConverter are unknown here: "yes" or "1" gives no value, not true.
  if (!text || text->empty()) return std::nullopt;
  return ParseBool(*text);
}

int32_t ConvertersFactory::IntConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) return 0;
  // Malformed or out-of-range text gives 0, the same as a missing one; NullableIntConverter keeps
  // them apart from a written 0.
  return ParseInt(*text).value_or(0);
}

std::optional<int32_t> ConvertersFactory::NullableIntConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) return std::nullopt;
  return ParseInt(*text);
}

SettingVersion ConvertersFactory::VersionConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) throw Platform::ArgumentNullException("input");
  std::u16string_view rest = Trim(*text);
  std::vector<int32_t> parts;
  while (true) {
    size_t dot = rest.find(u'.');
    std::u16string_view piece = rest.substr(0, dot);
    // A leading, trailing or doubled dot leaves an empty piece: "1..2" fails on the second round.
    if (piece.empty()) throw Platform::FormatException("Input string was not in a correct format.");
    std::optional<int32_t> number = ParseInt(piece);
    if (!number || *number < 0) throw Platform::FormatException("Input string was not in a correct format.");
    parts.push_back(*number);
    if (dot == std::u16string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // The count is checked after the loop, so a malformed piece is reported first: "1.2.3.4.x" is a
  // format error, "1.2.3.4.5" a length error.
  if (parts.size() < 2 || parts.size() > 4)
    throw Platform::ArgumentException("Version string portion was too short or too long.", "input");
  SettingVersion version;
  version.Major = parts[0];
  version.Minor = parts[1];
  // "8.2" leaves Build and Revision at -1 and so does not equal "8.2.0", whose Build is 0.
  if (parts.size() > 2) version.Build = parts[2];
  if (parts.size() > 3) version.Revision = parts[3];
  return version;
}

std::u16string ConvertersFactory::UriConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) throw Platform::ArgumentNullException("uriString");
  std::u16string_view value = Trim(*text);
  // An absolute URI: a scheme (a letter, then letters, digits, '+', '-', '.')
  // followed by ':' and something more.
  size_t colon = value.find(u':');
  // Only the shape is checked: "a:b" passes, "a:" lacks the rest, and "/x:y" fails in the loop
  // because a slash cannot stand in a scheme.
  bool valid = colon != std::u16string_view::npos && colon > 0 && colon + 1 < value.size();
  for (size_t i = 0; valid && i < colon; ++i) {
    char16_t c = value[i];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    valid = letter || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
  }
  for (char16_t c : value) valid = valid && !IsWhite(c);
  if (!valid) throw Platform::FormatException("Invalid URI: The format of the URI could not be determined.");
  return std::u16string(value);
}

std::optional<int64_t> ConvertersFactory::EnumConverter::FromString(const std::optional<std::u16string>& text) const {
  if (!text) return std::nullopt;
  std::u16string_view value = Trim(*text);
  // Names are tried before numbers and the first match wins, so the order of members decides
  // between names that differ only in case.
  for (const auto& [name, number] : members_)
    if (Platform::OrdinalIgnoreCase::Equals(name, value)) return number;
  // The number is not looked up among the members; any int32_t comes back as written.
  if (std::optional<int32_t> number = ParseInt(value)) return *number;
  return std::nullopt;
}

// Does the wrapping itself, since this class derives from the bare interface. The any holds an
// int64_t, not the enumeration's own type.
std::any ConvertersFactory::EnumConverter::ObjectFromString(const std::optional<std::u16string>& text) const {
  std::optional<int64_t> value = FromString(text);
  if (!value) return {};
  return std::any(*value);
}

std::unique_ptr<IValueConverter> ConvertersFactory::GetConverter(const std::type_info& type) {
  if (type == typeid(std::u16string)) return std::make_unique<StringConverter>();
  if (type == typeid(std::vector<std::u16string>)) return std::make_unique<StringArrayConverter>();
  if (type == typeid(bool)) return std::make_unique<BoolConverter>();
  if (type == typeid(std::optional<bool>)) return std::make_unique<NullableBoolConverter>();
  if (type == typeid(int32_t)) return std::make_unique<IntConverter>();
  if (type == typeid(std::optional<int32_t>)) return std::make_unique<NullableIntConverter>();
  if (type == typeid(SettingVersion)) return std::make_unique<VersionConverter>();
  // A URI's value is a std::u16string, a key already taken by StringConverter, so the converter's
  // own type serves as the key.
  if (type == typeid(UriConverter)) return std::make_unique<UriConverter>();
  throw Platform::NotSupportedException();
}

std::unique_ptr<IValueConverter> ConvertersFactory::GetConverter(const std::type_info& enumType,
                                                                 std::vector<EnumConverter::Member> members) {
  return std::make_unique<EnumConverter>(enumType, std::move(members));
}

}  // namespace Quillon::PHP::Nodes
