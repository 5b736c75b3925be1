#pragma once
// The settings of one formatting request, assembled from the server's stores
// and the document's conventions, and the readings of the client's texts
// that pick a style or a value.
//
// The server keeps its editor and rules stores as immutable snapshots; a
// request loads each snapshot once and layers over it, so a run sees every
// value as it was when the request began, whatever the settings handler
// publishes meanwhile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "features/formatter/settings/FormatSettings.h"

namespace Quillon::PHP::Formatter {

// What the client's formatting options carry.
struct ClientFormattingOptions {
  int32_t TabSize = 4;
  bool InsertSpaces = true;
  std::optional<bool> InsertFinalNewline;
};

struct FormatSettingsExtension {
  // Without options, a read-only layer over the base; otherwise a store over
  // it with the options' TabSize and InsertSpaces, MultilineExprsIndent
  // Indent, and EndWithNewLine when the client sent insertFinalNewline.
  static std::shared_ptr<IFormatSettings> GetFormatSettings(const std::optional<ClientFormattingOptions>& options,
                                                            std::shared_ptr<const IFormatSettings> base);
  // The request's stack, read first to last: the conventions' "php_format_"
  // keys (and "end_of_line"), their "ij_php_" keys, the rules, the preset,
  // the options, the editor store, the defaults. The top is a writable store
  // for the request alone, checking settings against the project's PHP level
  // when features are given.
  static std::shared_ptr<FormatSettings> GetFormatSettings(
      std::shared_ptr<const FormatSettings> editorStore, std::shared_ptr<const FormatSettings> rulesStore,
      CodeStyle style, const std::optional<ClientFormattingOptions>& options,
      std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions,
      std::optional<Syntax::LanguageFeatures> features);
  // The options' InsertSpaces and TabSize on the store (the editor store's
  // update); no options, no change.
  static void Apply(FormatSettings& store, const std::optional<ClientFormattingOptions>& options);

  // "" or none: PSR12. Spaces and '-' are dropped and '&' reads as 'a'
  // ("K&R" is KaR); a member name or number ignoring case; then "wp",
  // "psr" and "none"; anything else (a number that is no style included)
  // PSR12.
  static CodeStyle ResolveCodeStyle(std::optional<std::u16string_view> text);
  // A member of the enumeration kind by name or number, spaces and '-'
  // dropped, ignoring case; none for an empty or unknown text.
  static std::optional<FormatSettingValue> ParseEnumOption(SettingType type, std::u16string_view text);
  // The flags of the use-sorting action: 1 alphabetic, 2 by length, 4 case
  // sensitive, 8 remove unused, 16 whenever the result is not 0.
  static int32_t ResolveSortUsesFlags(bool defaultCaseSensitive, const IFormatSettings* settings, bool sort,
                                      bool removeUnused);
};

}  // namespace Quillon::PHP::Formatter
