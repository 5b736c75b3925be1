/*
 * Builds the setting definitions from the catalogue macro, derives their .editorconfig keys and
 * metadata, and holds the name tables of the enumerated values. The definitions are statics
 * constructed in catalogue order; the metadata table reads their names when it is first asked for,
 * so nothing may ask for it before they are constructed. Lookup by name and the list of browsable
 * settings both read that one table. The last static gives the conventions catalogue a callback
 * that gathers the browsable keys whenever it is called.
 */
#include "features/formatter/settings/FormatSettingsCatalogue.h"

#include <array>
#include <map>

#include "features/editor/ConventionsCatalogue.h"
#include "model/project/StringExtension.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Formatter {

namespace {

using Syntax::LanguageFeatures;

// The three settings that only take effect from some PHP version on.
std::optional<LanguageFeatures> RequiredFor(std::string_view name) {
  // The comparison is exact, case included, against the name spelled in the catalogue. Renaming
  // one of these rows without changing the text here would drop its version requirement with no
  // compile error.
  if (name == "AddCommaAfterLastCallParameter") return LanguageFeatures::Php73Set;
  if (name == "AddCommaAfterLastClosureUse" || name == "AddCommaAfterLastDeclParameter")
    return LanguageFeatures::Php80Set;
  return std::nullopt;
}

using Members = std::pair<std::u16string_view, int64_t>;
// The numbers in these tables repeat the enumerators of the header by hand, so a member added or
// renumbered there has to be changed here too.
constexpr Members kMultiline[] = {{u"None", 0}, {u"Leave", 1}, {u"Indent", 2}, {u"NewIndent", 3}};
constexpr Members kNewLine[] = {{u"Inherit", 0}, {u"CR", 1}, {u"LF", 2}, {u"CRLF", 3}};
constexpr Members kSorting[] = {{u"Off", 0}, {u"Alphabetic", 1}, {u"ByLength", 2}};
constexpr Members kWrap[] = {{u"Off", 0}, {u"Normal", 1}, {u"OnEveryItem", 2}, {u"Always", 3}};
constexpr Members kCasing[] = {{u"Uppercase", 0}, {u"Lowercase", 1}, {u"Keep", 2}};
// PSR12 and Default share the number 6. A search by name finds either, while a search by number
// from the front meets PSR12 first, so Default has to stay behind it.
constexpr Members kStyle[] = {{u"Off", 0},  {u"Tarnwick", 1}, {u"PSR2", 2},    {u"WordPress", 3}, {u"Allman", 4},
                              {u"KaR", 5},  {u"PSR12", 6},    {u"Laravel", 7}, {u"Drupal", 8},    {u"Joomla", 9},
                              {u"PER", 10}, {u"Count", 11},   {u"Default", 6}};

}  // namespace

std::span<const std::pair<std::u16string_view, int64_t>> EnumMembers(SettingType type) {
  switch (type) {
    case SettingType::MultilineExpression: return kMultiline;
    case SettingType::NewLineType: return kNewLine;
    case SettingType::UseSorting: return kSorting;
    case SettingType::Wrap: return kWrap;
    case SettingType::Casing: return kCasing;
    case SettingType::CodeStyle: return kStyle;
    // Bool, Int, NullableInt and Text end here with an empty span, so a caller must check for
    // members before taking the first.
    default: return {};
  }
}

std::string_view SettingTypeName(SettingType type) {
  switch (type) {
    case SettingType::Bool: return "Boolean";
    case SettingType::Int: return "Int32";
    case SettingType::NullableInt: return "Nullable<Int32>";
    case SettingType::MultilineExpression: return "MultilineExpression";
    case SettingType::NewLineType: return "NewLineType";
    case SettingType::UseSorting: return "UseSorting";
    case SettingType::Wrap: return "Wrap";
    case SettingType::Casing: return "Casing";
    case SettingType::CodeStyle: return "CodeStyle";
    case SettingType::Text: return "String";
  }
  // Reached only by a number cast to SettingType that is no enumerator.
  return "";
}

std::string_view GroupName(FormatSettingGroup group) {
  switch (group) {
    case FormatSettingGroup::General: return "General";
    case FormatSettingGroup::Indentation: return "Indentation";
    case FormatSettingGroup::Spacing: return "Spacing";
    case FormatSettingGroup::NewLines: return "NewLines";
    case FormatSettingGroup::Wrapping: return "Wrapping";
    case FormatSettingGroup::Conversions: return "Conversions";
    case FormatSettingGroup::BlankLines: return "BlankLines";
  }
  return "";
}

std::string IFormatSettingDefinition::ToString() const {
  return Name() + " (" + std::string(SettingTypeName(Type())) + ")";
}

#define QUILLON_DEFINE_SETTING(name, group, type, def, browsable, description)                         \
  const FormatSettingDefinition<type> KnownSettings::name(#name, type(def), FormatSettingGroup::group, \
                                                          RequiredFor(#name));
// The TabSize row, for instance, becomes a constant with the name text "TabSize", the default
// int32_t(4) and no required version. For the blank-line rows type(def) turns std::nullopt into an
// empty NullableInt.
QUILLON_FORMAT_SETTINGS(QUILLON_DEFINE_SETTING)
#undef QUILLON_DEFINE_SETTING

std::span<const KnownSettings::Member> KnownSettings::Members() {
  // The table takes only the addresses of the definitions, so building it does not need them
  // constructed; reading a name through it does.
  static const Member members[] = {
#define QUILLON_SETTING_MEMBER(name, group, type, def, browsable, description) \
  Member{&KnownSettings::name, description, browsable},
      QUILLON_FORMAT_SETTINGS(QUILLON_SETTING_MEMBER)
#undef QUILLON_SETTING_MEMBER
  };
  return members;
}

std::string SnakeCase(std::string_view identifier) {
  using Nodes::StringExtension;
  // AdjustIdentifier works on UTF-16, hence the conversion there and back.
  return Platform::Utf16ToUtf8(StringExtension::AdjustIdentifier(u"", Platform::Utf8ToUtf16(identifier),
                                                                 StringExtension::NamingConvention::snake_case));
}

std::string EditorConfigRuleName(const IFormatSettingDefinition& definition) {
  const std::string& name = definition.Name();
  if (definition.Group() == FormatSettingGroup::General) {
    std::string result = name;
    // Only an ASCII capital is changed, whatever the locale: 'T' is 84 and becomes 116, 't', so
    // TabSize gives "tabSize".
    if (!result.empty() && result[0] >= 'A' && result[0] <= 'Z') result[0] = static_cast<char>(result[0] + 32);
    return result;
  }
  return "php_format_" + SnakeCase(name);
}

FormatSettingMetadata::FormatSettingMetadata(const IFormatSettingDefinition* definition, std::string description,
                                             std::optional<std::string> category,
                                             std::optional<std::string> displayName, bool browsable)
    : definition_(definition),
      description_(std::move(description)),
      category_(std::move(category)),
      displayName_(displayName && !displayName->empty() ? std::move(displayName) : std::nullopt),
      browsable_(browsable) {
  // The check has to come before the rule name is derived, which dereferences the pointer.
  if (!definition_) throw Platform::ArgumentNullException("definition");
  ruleName_ = EditorConfigRuleName(*definition_);
}

std::optional<FormatSettingMetadata> FormatSettingMetadata::TryCreate(const KnownSettings::Member& member) {
  if (!member.Definition) return std::nullopt;
  return FormatSettingMetadata(member.Definition, std::string(member.Description), std::nullopt, std::nullopt,
                               member.Browsable);
}

std::string FormatSettingMetadata::ToString() const {
  return definition_->ToString() + " {group: " + std::string(GroupName(definition_->Group())) +
         ", category: " + category_.value_or("") + "}";
}

namespace {

struct MetadataTable {
  std::vector<FormatSettingMetadata> all;
  std::map<std::string, size_t, std::less<>> byLowerName;

  static std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
  }
  MetadataTable() {
    for (const auto& member : KnownSettings::Members())
      if (auto metadata = FormatSettingMetadata::TryCreate(member)) all.push_back(std::move(*metadata));
    // The map holds positions in the finished vector. Should two names differ only in case,
    // emplace keeps the first and the later one is reachable only through the full list.
    for (size_t i = 0; i < all.size(); ++i) byLowerName.emplace(Lower(all[i].Definition().Name()), i);
  }
};

const MetadataTable& Metadata() {
  // Built once, on first use; a function-local static is safe when several
  // threads ask at once.
  static const MetadataTable* table = new MetadataTable();
  // The table is never freed, so references and pointers into it stay valid until the process
  // ends.
  return *table;
}

}  // namespace

const FormatSettingMetadata* FormatSettingsProvider::TryGetMetadata(std::string_view name) {
  const auto& table = Metadata();
  auto found = table.byLowerName.find(MetadataTable::Lower(name));
  return found == table.byLowerName.end() ? nullptr : &table.all[found->second];
}

std::span<const FormatSettingMetadata> FormatSettingsProvider::AllMetadata() { return Metadata().all; }

std::vector<std::pair<std::string, std::string>> FormatSettingsProvider::BrowsableSettings() {
  std::vector<std::pair<std::string, std::string>> settings;
  for (const auto& metadata : AllMetadata())
    if (metadata.Browsable()) settings.emplace_back(metadata.RuleName(), metadata.Description());
  return settings;
}

namespace {

// The browsable settings join the .editorconfig keys the server describes to
// the client. Registered when the catalogue's own statics are made, so that
// every program that carries the catalogue offers them.
const bool kConventionsRegistered = [] {
  Features::Editor::ConventionsCatalogue::Instance().AddFormatSettings([] {
    std::vector<Features::Editor::ExposedSetting> exposed;
    for (const auto& [key, description] : FormatSettingsProvider::BrowsableSettings())
      exposed.push_back({Platform::Utf8ToUtf16(key), Platform::Utf8ToUtf16(description)});
    return exposed;
  });
  return true;
}();

}  // namespace

}  // namespace Quillon::PHP::Formatter
