/*
 * Builds the layered store that one formatting run reads, and turns client texts and switches into
 * styles, enumeration values and sort flags. The longer GetFormatSettings starts from the shorter
 * one, then wraps each result in the next layer, so a layer added later is read before those under
 * it. ResolveCodeStyle and ParseEnumOption both go through Squeezed and MemberOf, but the first
 * falls back to a default style where the second returns none.
 */
#include "features/formatter/settings/FormatSettingsExtension.h"

#include "model/config/IConventionContext.h"
#include "model/project/ValueConverters.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Formatter {

using Ext = FormatSettingExtensions;

std::shared_ptr<IFormatSettings> FormatSettingsExtension::GetFormatSettings(
    const std::optional<ClientFormattingOptions>& options, std::shared_ptr<const IFormatSettings> base) {
  if (!options) return std::make_shared<FormatSettings>(std::move(base), true);
  auto store = std::make_shared<FormatSettings>(std::move(base));
  Ext::SetSettingValue(*store, KnownSettings::TabSize, options->TabSize);
  Ext::SetSettingValue(*store, KnownSettings::InsertSpaces, options->InsertSpaces);
  Ext::SetSettingValue(*store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
  // An absent value is left unset rather than written as a default, which would hide what the base
  // holds.
  if (options->InsertFinalNewline)
    Ext::SetSettingValue(*store, KnownSettings::EndWithNewLine, *options->InsertFinalNewline);
  return store;
}

std::shared_ptr<FormatSettings> FormatSettingsExtension::GetFormatSettings(
    std::shared_ptr<const FormatSettings> editorStore, std::shared_ptr<const FormatSettings> rulesStore,
    CodeStyle style, const std::optional<ClientFormattingOptions>& options,
    std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions,
    std::optional<Syntax::LanguageFeatures> features) {
  auto base = GetFormatSettings(options, std::move(editorStore));
  auto preset = Ext::With(std::move(base), style);
  // The rules snapshot is shared between requests, so it enters the stack behind a read-only
  // layer.
  auto rules = std::make_shared<FormatSettings>(std::move(rulesStore), true);
  std::shared_ptr<IFormatSettings> stack = Ext::With(std::move(preset), std::move(rules));
  if (conventions && !conventions->IsEmpty()) {
    auto intellij = std::make_shared<IntelliJFormatSettings>(conventions, std::move(stack));
    // This layer must wrap the IntelliJ one: swapping the two would let an "ij_php_" key win over
    // a "php_format_" key. Both need the conventions, so the pointer is copied, not moved.
    stack = std::make_shared<EditorConfigFormatSettings>(conventions, std::move(intellij));
  }
  return std::make_shared<FormatSettings>(std::move(stack), false, features);
}

// Writes in place, and leaves MultilineExprsIndent and EndWithNewLine as they were, unlike
// GetFormatSettings.
void FormatSettingsExtension::Apply(FormatSettings& store, const std::optional<ClientFormattingOptions>& options) {
  if (!options) return;
  Ext::SetSettingValue(store, KnownSettings::InsertSpaces, options->InsertSpaces);
  Ext::SetSettingValue(store, KnownSettings::TabSize, options->TabSize);
}

namespace {

// Case is kept, as the later comparisons ignore it. "PSR-12" becomes "PSR12"; tabs and underscores
// stay.
std::u16string Squeezed(std::u16string_view text, bool ampersandAsA) {
  std::u16string result;
  for (char16_t c : text) {
    if (c == u' ' || c == u'-') continue;
    result += ampersandAsA && c == u'&' ? u'a' : c;
  }
  return result;
}

std::optional<int64_t> MemberOf(SettingType type, const std::u16string& text) {
  // A text of only spaces and dashes, such as " - ", is empty by now.
  if (text.empty()) return std::nullopt;
  auto members = EnumMembers(type);
  Nodes::ConvertersFactory::EnumConverter converter(typeid(void), {members.begin(), members.end()});
  return converter.FromString(text);
}

}  // namespace

CodeStyle FormatSettingsExtension::ResolveCodeStyle(std::optional<std::u16string_view> text) {
  if (!text || text->empty()) return CodeStyle::PSR12;
  const std::u16string squeezed = Squeezed(*text, true);
  if (auto number = MemberOf(SettingType::CodeStyle, squeezed)) {
    // Count is no style, nor is a number outside the presets.
    if (*number >= 0 && *number <= static_cast<int64_t>(CodeStyle::PER)) return static_cast<CodeStyle>(*number);
  }
  using Platform::OrdinalIgnoreCase;
  // Member names were tried first, so these aliases only catch what the enumeration did not
  // resolve.
  if (OrdinalIgnoreCase::Equals(squeezed, u"wp")) return CodeStyle::WordPress;
  if (OrdinalIgnoreCase::Equals(squeezed, u"psr")) return CodeStyle::PSR2;
  if (OrdinalIgnoreCase::Equals(squeezed, u"none")) return CodeStyle::Off;
  return CodeStyle::PSR12;
}

std::optional<FormatSettingValue> FormatSettingsExtension::ParseEnumOption(SettingType type, std::u16string_view text) {
  auto number = MemberOf(type, Squeezed(text, false));
  // The range is checked before narrowing: 2147483648 gives none instead of wrapping to a negative
  // member.
  if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
  return FormatSettingValue::Member(type, static_cast<int32_t>(*number));
}

int32_t FormatSettingsExtension::ResolveSortUsesFlags(bool defaultCaseSensitive, const IFormatSettings* settings,
                                                      bool sort, bool removeUnused) {
  if (!sort && !removeUnused) return 0;
  bool caseSensitive = defaultCaseSensitive;
  // A held value that is not a bool leaves the caller's default in force.
  if (settings)
    if (auto held = settings->TryGetSettingValue(KnownSettings::ImportSortingCaseSensitive.Name()))
      if (auto value = held->As<bool>()) caseSensitive = *value;
  // Starts as alphabetic: a case-sensitive sort without removal is 16 + 1 + 4 = 21.
  int32_t flags = 16 + 1 + (removeUnused ? 8 : 0) + (caseSensitive ? 4 : 0);
  // Clears both order bits, so a case-insensitive removal alone goes from 25 to 24.
  if (!sort) flags &= ~3;
  if (!settings || !sort) return flags;  // an order held by the settings never makes a removal sort
  if (auto held = settings->TryGetSettingValue(KnownSettings::ImportSorting.Name())) {
    if (auto sorting = held->As<UseSorting>()) {
      // The held order replaces the alphabetic start: ByLength turns 21 into 20, then 22. Any
      // other UseSorting value leaves both order bits clear.
      flags &= ~3;
      if (*sorting == UseSorting::Alphabetic) flags |= 1;
      if (*sorting == UseSorting::ByLength) flags |= 2;
    }
  }
  return flags;
}

}  // namespace Quillon::PHP::Formatter
