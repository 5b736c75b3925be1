#pragma once
// Formatter settings by name, read through one interface behind which sources
// are layered: values set in memory (the client's options and rules, style
// presets), the keys of .editorconfig files, their "ij_php_" keys, and the
// catalogue defaults.
//
// The server keeps two writable stores (what the editor says and what the
// "php.format.rules." settings say) as immutable snapshots that an update
// replaces whole; a request layers its sources over the snapshots it loaded
// once, so a run sees every value as it was when the run began and no store
// needs a concurrent dictionary.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "features/formatter/settings/FormatSettingsCatalogue.h"
#include "text/LanguageFeatures.h"

namespace Quillon::Utils::EditorConfig {
class IConventionContext;
}

namespace Quillon::PHP::Formatter {

// One stored value with its kind: a bool, an int, a member of one of the
// enumerations, or a text (the severities stored under code-action keys).
class FormatSettingValue {
 public:
  FormatSettingValue(bool value) : type_(SettingType::Bool), number_(value ? 1 : 0) {}
  FormatSettingValue(int32_t value) : type_(SettingType::Int), number_(value) {}
  FormatSettingValue(std::string text) : type_(SettingType::Text), number_(0), text_(std::move(text)) {}
  FormatSettingValue(const char* text) : FormatSettingValue(std::string(text)) {}
  template <class E, class = std::enable_if_t<std::is_enum_v<E>>>
  FormatSettingValue(E value) : type_(SettingTraits<E>::Type), number_(static_cast<int32_t>(value)) {}
  // A member of an enumeration kind given by its number (which may be no
  // named member: a number read from a text).
  static FormatSettingValue Member(SettingType type, int32_t number) {
    FormatSettingValue value(number);
    value.type_ = type;
    return value;
  }

  SettingType Type() const { return type_; }
  int32_t Number() const { return number_; }
  const std::string& Text() const { return text_; }

  // The value as a T when it is of T's kind (an int-or-none takes an int).
  template <class T>
  std::optional<T> As() const {
    if constexpr (std::is_same_v<T, bool>) {
      if (type_ == SettingType::Bool) return number_ != 0;
    } else if constexpr (std::is_same_v<T, int32_t>) {
      if (type_ == SettingType::Int) return number_;
    } else if constexpr (std::is_same_v<T, NullableInt>) {
      if (type_ == SettingType::Int) return NullableInt(number_);
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (type_ == SettingType::Text) return text_;
    } else {
      static_assert(std::is_enum_v<T>);
      if (type_ == SettingTraits<T>::Type) return static_cast<T>(number_);
    }
    return std::nullopt;
  }

  bool operator==(const FormatSettingValue& other) const = default;

 private:
  SettingType type_;
  int32_t number_;
  std::string text_;
};

class IFormatSettings {
 public:
  virtual ~IFormatSettings() = default;
  // The value held under the name (ignoring case), from this source or one
  // below it; none when no source holds one.
  virtual std::optional<FormatSettingValue> TryGetSettingValue(std::string_view name) const = 0;
  virtual bool RemoveSettingValue(std::string_view name) = 0;
  // None clears the value.
  virtual void SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) = 0;
  // Whether the sources recommend the code action of that id.
  virtual bool IsRecommendedCodeAction(std::string_view codeActionId) const = 0;
};

struct NameLessIgnoreCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The writable store: values and code-action recommendations by name
// (ignoring case), over an optional parent that answers the names it does not
// hold. A plain value type: the server copies it to make a new snapshot.
class FormatSettings final : public IFormatSettings {
 public:
  FormatSettings() = default;
  // Without language features the store makes no check of the PHP level;
  // with them, a setting that needs a higher level than they give reads as
  // absent (so as its default).
  explicit FormatSettings(std::shared_ptr<const IFormatSettings> parent, bool readOnly = false,
                          std::optional<Syntax::LanguageFeatures> features = std::nullopt)
      : parent_(std::move(parent)), readOnly_(readOnly), features_(features) {}

  std::optional<FormatSettingValue> TryGetSettingValue(std::string_view name) const override;
  // On a read-only store removing a held value is an invalid-operation error.
  bool RemoveSettingValue(std::string_view name) override;
  // An empty name is an argument error naming "setting"; a value on a
  // read-only store an invalid-operation error.
  void SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) override;
  bool IsRecommendedCodeAction(std::string_view codeActionId) const override;
  void SetCodeActionRecommendation(std::string_view codeActionId, bool recommended);

  // This store's own values (not the parent's).
  std::optional<FormatSettingValue> TryGetValue(std::string_view name) const;
  bool Empty() const { return values_.empty(); }
  std::size_t Count() const { return values_.size(); }
  const std::map<std::string, FormatSettingValue, NameLessIgnoreCase>& Values() const { return values_; }
  bool IsReadOnly() const { return readOnly_; }
  const std::shared_ptr<const IFormatSettings>& Parent() const { return parent_; }

 private:
  std::map<std::string, FormatSettingValue, NameLessIgnoreCase> values_;
  std::map<std::string, bool, NameLessIgnoreCase> recommendations_;
  std::shared_ptr<const IFormatSettings> parent_;
  bool readOnly_ = false;
  std::optional<Syntax::LanguageFeatures> features_;
};

// The "php_format_" keys (and the general group's lower-first keys and
// "end_of_line") of the .editorconfig sections that apply to a document.
class EditorConfigFormatSettings final : public IFormatSettings {
 public:
  EditorConfigFormatSettings(std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions,
                             std::shared_ptr<const IFormatSettings> parent);
  std::optional<FormatSettingValue> TryGetSettingValue(std::string_view name) const override;
  bool RemoveSettingValue(std::string_view name) override;
  void SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) override;
  bool IsRecommendedCodeAction(std::string_view codeActionId) const override;

 private:
  std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions_;
  std::shared_ptr<const IFormatSettings> parent_;
};

// How an "ij_php_" key's text is read.
enum class IntelliJReading { ByType, WrapWords, SortingWords, BraceStyleWords };

// The "ij_php_" keys of the same sections.
class IntelliJFormatSettings final : public IFormatSettings {
 public:
  struct KeyEntry {
    std::string_view Key;
    const IFormatSettingDefinition* Setting;
    IntelliJReading Reading;
  };
  IntelliJFormatSettings(std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions,
                         std::shared_ptr<const IFormatSettings> parent);
  std::optional<FormatSettingValue> TryGetSettingValue(std::string_view name) const override;
  bool RemoveSettingValue(std::string_view name) override;
  void SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) override;
  bool IsRecommendedCodeAction(std::string_view codeActionId) const override;
  static std::span<const KeyEntry> KeyTable();

 private:
  std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions_;
  std::shared_ptr<const IFormatSettings> parent_;
};

// Two sources: the first answers before the second; writes go to the first.
class MergedFormatSettings final : public IFormatSettings {
 public:
  // Missing sources are argument errors naming "settings" and "other".
  MergedFormatSettings(std::shared_ptr<IFormatSettings> first, std::shared_ptr<IFormatSettings> second);
  std::optional<FormatSettingValue> TryGetSettingValue(std::string_view name) const override;
  bool RemoveSettingValue(std::string_view name) override;
  void SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) override;
  bool IsRecommendedCodeAction(std::string_view codeActionId) const override;

 private:
  std::shared_ptr<IFormatSettings> first_, second_;
};

// One run's view: every name is asked of the inner sources once and the
// answer (a miss too) kept. Confined to the run's thread.
class CachingReadOnlyFormatSettings final : public IFormatSettings {
 public:
  // A missing inner source is an argument error naming "settings".
  explicit CachingReadOnlyFormatSettings(std::shared_ptr<IFormatSettings> settings);
  std::optional<FormatSettingValue> TryGetSettingValue(std::string_view name) const override;
  bool RemoveSettingValue(std::string_view name) override;
  void SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) override;
  bool IsRecommendedCodeAction(std::string_view codeActionId) const override;

 private:
  std::shared_ptr<IFormatSettings> inner_;
  mutable std::unordered_map<std::string, std::optional<FormatSettingValue>> cache_;
};

// The code actions the settings can recommend: the code-action catalogue
// registers a lookup from an action's id to its .editorconfig key. Until one
// is registered no action is known.
struct KnownCodeActionKeys {
  using Lookup = std::function<std::optional<std::string>(std::string_view codeActionId)>;
  static void Register(Lookup lookup);
  static std::optional<std::string> TryGetKey(std::string_view codeActionId);
};

struct FormatSettingExtensions {
  // The value under the definition's name when it is of the definition's
  // kind, else the default.
  template <class T>
  static T GetSettingValue(const IFormatSettings& settings, const FormatSettingDefinition<T>& setting) {
    if (auto found = settings.TryGetSettingValue(setting.Name()))
      if (auto value = found->template As<T>()) return *value;
    return setting.DefaultValue();
  }
  // A missing settings object is an argument error naming "settings".
  template <class T>
  static T GetSettingValue(const IFormatSettings* settings, const FormatSettingDefinition<T>& setting) {
    if (!settings) ThrowMissing("settings");
    return GetSettingValue(*settings, setting);
  }
  template <class T>
  static void SetSettingValue(IFormatSettings& settings, const FormatSettingDefinition<T>& setting, T value) {
    if constexpr (std::is_same_v<T, NullableInt>) {
      settings.SetSettingValue(setting.Name(), value ? std::optional<FormatSettingValue>(*value) : std::nullopt);
    } else {
      settings.SetSettingValue(setting.Name(), FormatSettingValue(value));
    }
  }

  // `other` over `settings`; either alone when the other is missing; a new
  // empty store when both are.
  static std::shared_ptr<IFormatSettings> With(std::shared_ptr<IFormatSettings> settings,
                                               std::shared_ptr<IFormatSettings> other);
  // The preset's values over the settings; Off gives the settings
  // themselves; a style outside 0 to 10 is an out-of-range error "style".
  static std::shared_ptr<IFormatSettings> With(std::shared_ptr<IFormatSettings> settings, CodeStyle style);
  // The conventions' keys over the settings; without conventions a read-only
  // store over them.
  static std::shared_ptr<IFormatSettings> With(
      std::shared_ptr<IFormatSettings> settings,
      std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions);

  // "\r", "\n" or "\r\n" for CR, LF and CRLF; none for Inherit or missing settings.
  static std::optional<std::u16string> NewLineString(const IFormatSettings* settings);
  static std::optional<NewLineType> TryGetNewLineType(std::u16string_view text);
  // Sets NewLine from a text the table knows; false otherwise.
  static bool TrySetNewLineString(IFormatSettings& settings, std::optional<std::u16string_view> text);
  // "force" and "autofix", ignoring case.
  static bool IsCodeActionRecommended(std::string_view text);
  // "php_" and the id in snake case.
  static std::string CodeActionEditorConfigKey(std::string_view codeActionId);

  [[noreturn]] static void ThrowMissing(const char* name);
};

// Widths as white-space text.
struct FormatSettingsExtensions {
  // A negative count is an argument error naming "tabs" / "spaces".
  static std::u16string TabString(int32_t count);
  static std::u16string SpaceString(int32_t count);
  // levels * tabSize + extra columns; with tabs, whole tab widths then
  // spaces. A tab size below 1 writes the width as spaces.
  static std::u16string IndentationString(int32_t levels, int32_t extra, bool insertSpaces, int32_t tabSize);
  // Missing settings: argument error "settings"; negative levels: "levels".
  static std::u16string GetIndentationString(const IFormatSettings* settings, int32_t levels);
  // The leading spaces and tabs as (levels, remaining columns): a tab is one
  // level, and so are TabSize spaces (every space when TabSize is below 2).
  static std::pair<int32_t, int32_t> CountIndent(const IFormatSettings* settings, std::u16string_view text);
  // The width of the leading white space: a space 1, a tab TabSize.
  static int32_t CountLeadingWhitespaceSize(const IFormatSettings* settings, std::u16string_view text);
};

}  // namespace Quillon::PHP::Formatter
