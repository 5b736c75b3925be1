/*
 * Turns language tags into interned cultures and looks texts up along their parent chains. A name
 * goes through ICU to a locale id, then under the registry's lock to the one CultureInfo of its
 * canonical tag, whose ancestors are made first. StringTable puts its translation names through
 * the same path when constructed, so a lookup can walk the parents and match by exact name without
 * taking the lock.
 */
#include "platform/StringTables.h"

#include <unicode/uloc.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::Platform {

// Cultures are made once per name and never freed, so that the current
// culture can be an atomic plain pointer and every reader may keep the
// reference it got.
struct CultureRegistry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<CultureInfo>, std::less<>> byName;  // canonical tag -> culture
  CultureInfo invariant{std::string(), nullptr};
  std::atomic<const CultureInfo*> current{&invariant};

  static CultureRegistry& Instance() {
    // Never destroyed: threads that outlive static destruction may still ask.
    static CultureRegistry* registry = new CultureRegistry();
    return *registry;
  }

  // The canonical ICU locale id of a tag ("de_AT"), or none when ICU refuses it.
  static std::optional<std::string> ToLocaleId(std::string_view tag) {
    if (tag.size() > 100) return std::nullopt;
    std::string text(tag);
    char id[ULOC_FULLNAME_CAPACITY];
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_forLanguageTag(text.c_str(), id, sizeof id, &parsed, &status);
    // ICU stops at the first ill-formed subtag and still reports success, so a parsed length short
    // of the whole text means a partly understood tag, which is refused. The not-terminated
    // warning is no failure code and needs its own test. A length of zero is what "und" gives.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed != static_cast<int32_t>(text.size()) ||
        length <= 0)
      return std::nullopt;
    char language[ULOC_LANG_CAPACITY];
    status = U_ZERO_ERROR;
    int32_t languageLength = uloc_getLanguage(id, language, sizeof language, &status);
    // A tag such as "und-AT" yields an id without a language, "_AT", and is refused.
    if (U_FAILURE(status) || languageLength <= 0) return std::nullopt;
    // A well-formed tag of a language ICU has never heard of ("xx") is no culture.
    const char* iso3 = uloc_getISO3Language(id);
    if (iso3 == nullptr || *iso3 == '\0') return std::nullopt;
    return std::string(id, static_cast<size_t>(length));
  }

  static std::string ToTag(const std::string& localeId) {
    char tag[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_toLanguageTag(localeId.c_str(), tag, sizeof tag, false, &status);
    if (U_FAILURE(status) || length <= 0) return localeId;
    return std::string(tag, static_cast<size_t>(length));
  }

  static std::string ParentId(const std::string& localeId) {
    char parent[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getParent(localeId.c_str(), parent, sizeof parent, &status);
    // uloc_getParent cuts the last part off: "de_AT" gives "de", and "de" gives an empty id, which
    // ends the recursion in Intern at the invariant culture.
    if (U_FAILURE(status) || length <= 0) return {};
    return std::string(parent, static_cast<size_t>(length));
  }

  // Called with the lock held.
  const CultureInfo* Intern(const std::string& localeId) {
    if (localeId.empty()) return &invariant;
    std::string tag = ToTag(localeId);
    if (auto it = byName.find(tag); it != byName.end()) return it->second.get();
    // The parent comes first because the parent pointer is set only by the constructor. The
    // recursion runs under the caller's lock, so Intern must not lock the mutex itself: std::mutex
    // is not recursive. For "de_AT" this enters "de", then "de-AT".
    const CultureInfo* parent = Intern(ParentId(localeId));
    auto culture = std::unique_ptr<CultureInfo>(new CultureInfo(tag, parent));
    const CultureInfo* result = culture.get();
    byName.emplace(tag, std::move(culture));
    return result;
  }
};

const CultureInfo& CultureInfo::Invariant() { return CultureRegistry::Instance().invariant; }

const CultureInfo* CultureInfo::TryGet(std::string_view name) {
  CultureRegistry& registry = CultureRegistry::Instance();
  if (name.empty()) return &registry.invariant;
  auto localeId = CultureRegistry::ToLocaleId(name);
  if (!localeId) return nullptr;
  std::lock_guard guard(registry.lock);
  return registry.Intern(*localeId);
}

const CultureInfo& CultureInfo::Get(std::string_view name) {
  const CultureInfo* culture = TryGet(name);
  if (culture == nullptr) throw ArgumentException("Culture is not supported: '" + std::string(name) + "'.", "name");
  return *culture;
}

const CultureInfo& CultureInfo::CurrentUICulture() {
  return *CultureRegistry::Instance().current.load(std::memory_order_acquire);
}

void CultureInfo::SetCurrentUICulture(const CultureInfo& culture) {
  // Release pairs with the acquire in CurrentUICulture, so a thread that sees the new pointer also
  // sees the culture's fields. Only the address is kept, which holds because cultures are never
  // freed.
  CultureRegistry::Instance().current.store(&culture, std::memory_order_release);
}

// ---------------------------------------------------------------------------

StringTable::Map StringTable::MakeMap(std::span<const StringTableEntry> entries) {
  Map map;
  map.reserve(entries.size());
  // emplace keeps the entry already there, so the first of duplicate keys wins. The map holds
  // views, so the entries' characters must outlive the table.
  for (const StringTableEntry& e : entries) map.emplace(e.Key, e.Text);
  return map;
}

StringTable::StringTable(std::string name, std::span<const StringTableEntry> neutral,
                         std::initializer_list<Translation> translations)
    : StringTable(std::move(name), neutral, std::span<const Translation>(translations.begin(), translations.size())) {}

StringTable::StringTable(std::string name, std::span<const StringTableEntry> neutral,
                         std::span<const Translation> translations)
    : name_(std::move(name)), neutral_(MakeMap(neutral)) {
  for (const Translation& t : translations) {
    // Tables are keyed by the canonical name, so that "de" and "DE" are one.
    std::string culture = CultureInfo::Get(t.Culture).Name();
    // Two translations whose names share a canonical tag fill one map, and the earlier text of a
    // key stays.
    Map& map = translations_[culture];
    for (const StringTableEntry& e : t.Entries) map.emplace(e.Key, e.Text);
  }
}

std::optional<std::u16string_view> StringTable::Find(const Map& map, std::string_view key, bool emptyIsText) {
  auto it = map.find(key);
  if (it == map.end() || (it->second.empty() && !emptyIsText)) return std::nullopt;
  return it->second;
}

std::optional<std::u16string_view> StringTable::TryGetString(std::string_view key, const CultureInfo& culture,
                                                             bool emptyIsText) const {
  if (!translations_.empty()) {
    for (const CultureInfo* c = &culture; c != nullptr && !c->IsInvariant(); c = c->Parent()) {
      auto table = translations_.find(c->Name());
      // A culture without a table passes to its parent: with only a "de" table, "de-AT" is
      // answered from "de".
      if (table == translations_.end()) continue;
      if (auto text = Find(table->second, key, emptyIsText)) return text;
    }
  }
  return Find(neutral_, key, emptyIsText);
}

std::u16string StringTable::GetString(std::string_view key, const CultureInfo& culture) const {
  if (auto text = TryGetString(key, culture)) return std::u16string(*text);
  return Utf8ToUtf16(key);
}

std::u16string StringTable::GetString(std::string_view key) const {
  return GetString(key, CultureInfo::CurrentUICulture());
}

}  // namespace Quillon::Platform
