#pragma once
// Localized texts: cultures with their fall-back chains, the process's one
// user-interface culture, and string tables looked up by key. The texts'
// placeholders are filled by FormatMessage (StringFormat.h).
//
// Every table of the program (diagnostic names, descriptions and templates,
// the parser's messages, the server's own texts) goes through StringTable,
// so that all of them fall back the same way: the specific culture
// ("de-AT"), then its neutral parents ("de"), then the neutral English
// texts, and the key itself when no table has a text.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/StringFormat.h"

namespace Quillon::Platform {

// A culture, known by its canonical language tag. Cultures are interned and
// live for the process, so they are handed out by reference and compared by
// identity.
class CultureInfo {
 public:
  // The invariant culture: name "", no parent; its texts are the neutral ones.
  static const CultureInfo& Invariant();
  // The culture of a BCP-47 tag (letter case does not matter: "DE-at" is
  // "de-AT"); null for a tag ICU does not take or whose language it does not
  // know. The empty name is the invariant culture.
  static const CultureInfo* TryGet(std::string_view name);
  // As TryGet; an unknown name is an argument error naming "name".
  static const CultureInfo& Get(std::string_view name);

  // The culture whose texts the program shows. Starts as the invariant
  // culture; one value for the whole process, read and replaced atomically.
  static const CultureInfo& CurrentUICulture();
  static void SetCurrentUICulture(const CultureInfo& culture);

  const std::string& Name() const { return name_; }
  bool IsInvariant() const { return name_.empty(); }
  // The next more general culture ("de" for "de-AT", the invariant culture
  // for "de"); null for the invariant culture.
  const CultureInfo* Parent() const { return parent_; }

  CultureInfo(const CultureInfo&) = delete;
  CultureInfo& operator=(const CultureInfo&) = delete;

 private:
  friend struct CultureRegistry;
  CultureInfo(std::string name, const CultureInfo* parent) : name_(std::move(name)), parent_(parent) {}

  std::string name_;
  const CultureInfo* parent_;
};

// One text of a table: the key and its text.
struct StringTableEntry {
  std::string_view Key;
  std::u16string_view Text;
};

// A table of texts by key: the neutral (English) texts and, per culture name,
// the translated ones. The entries are views of static data, so a table
// copies nothing and is safe to read from any thread.
class StringTable {
 public:
  struct Translation {
    std::string_view Culture;  // "de", "pt-BR", ...
    std::span<const StringTableEntry> Entries;
  };

  StringTable(std::string name, std::span<const StringTableEntry> neutral,
              std::initializer_list<Translation> translations = {});
  // The same with translations gathered at run time.
  StringTable(std::string name, std::span<const StringTableEntry> neutral, std::span<const Translation> translations);

  const std::string& Name() const { return name_; }

  // The text of the key in the current user-interface culture.
  std::u16string GetString(std::string_view key) const;
  // The text of the key in the culture, falling back through its parents to
  // the neutral text; an empty text counts as missing at every step. When no
  // table has a text, the key itself.
  std::u16string GetString(std::string_view key, const CultureInfo& culture) const;
  // As GetString without the last resort: none when no table has a text.
  // With `emptyIsText`, a present empty text is the answer (for tables where
  // "no text" is a meaningful value).
  std::optional<std::u16string_view> TryGetString(std::string_view key, const CultureInfo& culture,
                                                  bool emptyIsText = false) const;
  // Whether the neutral table holds the key.
  bool Contains(std::string_view key) const { return neutral_.contains(key); }

 private:
  using Map = std::unordered_map<std::string_view, std::u16string_view>;
  static Map MakeMap(std::span<const StringTableEntry> entries);
  static std::optional<std::u16string_view> Find(const Map& map, std::string_view key, bool emptyIsText);

  std::string name_;
  Map neutral_;
  std::unordered_map<std::string, Map> translations_;  // by canonical culture name
};

}  // namespace Quillon::Platform
