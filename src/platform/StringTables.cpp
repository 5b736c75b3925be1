#include "platform/StringTables.h"

#include <unicode/uloc.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"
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
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed != static_cast<int32_t>(text.size()) ||
        length <= 0)
      return std::nullopt;
    char language[ULOC_LANG_CAPACITY];
    status = U_ZERO_ERROR;
    int32_t languageLength = uloc_getLanguage(id, language, sizeof language, &status);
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
    if (U_FAILURE(status) || length <= 0) return {};
    return std::string(parent, static_cast<size_t>(length));
  }

  // Called with the lock held.
  const CultureInfo* Intern(const std::string& localeId) {
    if (localeId.empty()) return &invariant;
    std::string tag = ToTag(localeId);
    if (auto it = byName.find(tag); it != byName.end()) return it->second.get();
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
  CultureRegistry::Instance().current.store(&culture, std::memory_order_release);
}

// ---------------------------------------------------------------------------

StringTable::Map StringTable::MakeMap(std::span<const StringTableEntry> entries) {
  Map map;
  map.reserve(entries.size());
  for (const StringTableEntry& e : entries) map.emplace(e.Key, e.Text);
  return map;
}

StringTable::StringTable(std::string name, std::span<const StringTableEntry> neutral,
                         std::initializer_list<Translation> translations)
    : name_(std::move(name)), neutral_(MakeMap(neutral)) {
  for (const Translation& t : translations) {
    // Tables are keyed by the canonical name, so that "de" and "DE" are one.
    std::string culture = CultureInfo::Get(t.Culture).Name();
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

// ---------------------------------------------------------------------------

namespace {

std::u16string WidenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// "D4" gives at least four digits, "X" upper-case hexadecimal ("x" lower);
// other formats are ignored, as the texts carry none of them.
std::u16string FormatInteger(int64_t value, std::u16string_view format) {
  char kind = format.empty() ? '\0' : static_cast<char>(format[0]);
  int32_t width = 0;
  for (size_t i = 1; i < format.size() && i < 4; ++i) {
    if (format[i] < u'0' || format[i] > u'9') return WidenAscii(FormatInt64(value));
    width = width * 10 + (format[i] - u'0');
  }
  std::string digits;
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (kind == 'X' || kind == 'x') {
    const char* hex = kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Hexadecimal shows the two's-complement bits, as for any integer format.
    uint64_t bits = static_cast<uint64_t>(value);
    do {
      digits.insert(digits.begin(), hex[bits & 15]);
      bits >>= 4;
    } while (bits != 0);
    negative = false;
  } else if (kind == 'D' || kind == 'd') {
    digits = std::to_string(magnitude);
  } else {
    return WidenAscii(FormatInt64(value));
  }
  if (static_cast<int32_t>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  if (negative) digits.insert(digits.begin(), '-');
  return WidenAscii(digits);
}

}  // namespace

std::u16string MessageArgument::ToString(std::u16string_view format) const {
  if (const auto* text = std::get_if<std::u16string>(&value_)) return *text;
  if (const auto* integer = std::get_if<int64_t>(&value_)) return FormatInteger(*integer, format);
  std::string text = FormatDouble(std::get<double>(value_));
  // The exponent is written with a capital E ("1E+20"), as number texts of messages always were.
  for (char& c : text)
    if (c == 'e') c = 'E';
  return WidenAscii(text);
}

namespace {

// The composite formatter over any argument list: `append(index, format, out)`
// appends argument `index`, or returns false when there is none.
template <class AppendArgument>
std::u16string FormatComposite(std::u16string_view format, AppendArgument&& append) {
  std::u16string out;
  out.reserve(format.size() + 16);
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    char16_t c = format[i];
    if (c == u'}') {
      // "}}" is one brace; a lone one stays as it is.
      out += c;
      i += (i + 1 < n && format[i + 1] == u'}') ? 2 : 1;
      continue;
    }
    if (c != u'{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == u'{') {
      out += u'{';
      i += 2;
      continue;
    }
    // A placeholder: digits, then optionally ",alignment", then optionally ":format", then '}'.
    size_t close = format.find(u'}', i + 1);
    if (close == std::u16string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    std::u16string_view item = format.substr(i + 1, close - i - 1);
    size_t p = 0;
    int64_t index = 0;
    while (p < item.size() && item[p] >= u'0' && item[p] <= u'9' && index < 1000000) index = index * 10 + (item[p++] - u'0');
    bool ok = p > 0;
    int64_t alignment = 0;
    if (ok && p < item.size() && item[p] == u',') {
      ++p;
      while (p < item.size() && item[p] == u' ') ++p;
      bool negative = p < item.size() && item[p] == u'-';
      if (negative) ++p;
      size_t digitsStart = p;
      while (p < item.size() && item[p] >= u'0' && item[p] <= u'9' && alignment < 100000)
        alignment = alignment * 10 + (item[p++] - u'0');
      ok = p > digitsStart;
      if (negative) alignment = -alignment;
    }
    std::u16string_view itemFormat;
    if (ok && p < item.size()) {
      if (item[p] == u':') {
        itemFormat = item.substr(p + 1);
      } else {
        ok = false;
      }
    }
    size_t before = out.size();
    if (ok && append(static_cast<size_t>(index), itemFormat, out)) {
      size_t written = out.size() - before;
      size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
      if (written < width) {
        if (alignment > 0) {
          out.insert(before, width - written, u' ');
        } else {
          out.append(width - written, u' ');
        }
      }
    } else {
      out.append(format.substr(i, close - i + 1));
    }
    i = close + 1;
  }
  return out;
}

}  // namespace

std::u16string FormatMessage(std::u16string_view format, std::span<const MessageArgument> args) {
  return FormatComposite(format, [&](size_t index, std::u16string_view itemFormat, std::u16string& out) {
    if (index >= args.size()) return false;
    out += args[index].ToString(itemFormat);
    return true;
  });
}

std::u16string FormatMessage(std::u16string_view format, std::span<const std::u16string> args) {
  return FormatComposite(format, [&](size_t index, std::u16string_view, std::u16string& out) {
    if (index >= args.size()) return false;
    out += args[index];
    return true;
  });
}

}  // namespace Quillon::Platform
