#pragma once
// The localized texts of the built-ins: summaries of pseudo-functions, magic
// constants and methods, superglobals and $this. English is compiled in;
// translations register per culture. A key is looked up in the culture, its
// parents, then English; a present empty text is the answer.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/StringTables.h"

namespace Quillon::PHP::Nodes::Resources {

struct PhpManual {
  // The culture texts are read in; null means the current UI culture.
  static void SetCulture(const Platform::CultureInfo* culture);
  static const Platform::CultureInfo* Culture();

  // The text of the key, or none when no table holds it.
  static std::optional<std::u16string> GetString(std::string_view key);
  static std::optional<std::u16string> GetString(std::string_view key, const Platform::CultureInfo& culture);

  // Adds (or replaces) the translated texts of one culture; the entries are
  // static data.
  static void RegisterTranslation(std::string_view culture, std::span<const Platform::StringTableEntry> entries);
  // Drops every registered translation (tests).
  static void ResetTranslations();

  // oop5_keyword_self with the class name.
  static std::optional<std::u16string> KeywordSelf(std::u16string_view className);
  static std::optional<std::u16string> KeywordParent(std::u16string_view className);
};

// The fixed texts of generated stubs and the PHPDoc analysis' messages, read
// in the current UI culture.
struct Texts {
  static std::optional<std::u16string> GetString(std::string_view key);
  static std::optional<std::u16string> GetString(std::string_view key, const Platform::CultureInfo& culture);
  static void RegisterTranslation(std::string_view culture, std::span<const Platform::StringTableEntry> entries);
  static void ResetTranslations();
};

// One-line summaries of PHPDoc tags, keyed by the tag name without "@", read
// in the current UI culture. The key set is what the PHPDoc keyword nodes are
// made from.
struct PhpDocKeywords {
  static std::optional<std::u16string> GetString(std::string_view key);
  static std::optional<std::u16string> GetString(std::string_view key, const Platform::CultureInfo& culture);
  // The English table's keys, in table order (every culture falls back to it).
  static std::span<const Platform::StringTableEntry> Entries();
  static void RegisterTranslation(std::string_view culture, std::span<const Platform::StringTableEntry> entries);
  static void ResetTranslations();
};

}  // namespace Quillon::PHP::Nodes::Resources
