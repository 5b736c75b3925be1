/*
 * Turns a section name into a predicate over paths and caches it. GlobToPredicate looks the name
 * up and, on a miss, lets Build pick the cheapest test that fits: a constant answer, a suffix, a
 * whole path segment, or a PCRE2 search over the output of TranslateToRegex. The cache ignores
 * letter case in names, which works because the predicates ignore it too; a new kind of predicate
 * has to do the same. The mutex covers the map only, not the building or running of predicates.
 */
#include "model/config/GlobHelper.h"
#include "platform/NoDestructor.h"

// Has to be defined before pcre2.h is included; it makes the generic pcre2_ names work on 8-bit
// units, which fits UTF-8 patterns and paths.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace Quillon::Utils::EditorConfig {

namespace {

using Platform::OrdinalIgnoreCase;

bool HasSpecial(std::string_view text) { return text.find_first_of("\\/*") != std::string_view::npos; }

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return OrdinalIgnoreCase::EndsWith(Platform::Utf8ToUtf16(text), Platform::Utf8ToUtf16(suffix));
}

MatchDelegate Never() {
  return [](std::string_view, size_t) { return false; };
}

MatchDelegate Always() {
  return [](std::string_view, size_t) { return true; };
}

MatchDelegate EndsWith(std::string suffix) {
  return [suffix = std::move(suffix)](std::string_view path, size_t) { return EndsWithIgnoreCase(path, suffix); };
}

// A whole path segment equal to the name, anywhere from the start index on:
// [vendor] is every file below a folder vendor, [a.php] every file a.php.
MatchDelegate NamePredicate(std::string_view name) {
  if (name.empty()) return Never();
  std::u16string upperName = OrdinalIgnoreCase::ToUpper(Platform::Utf8ToUtf16(name));
  return [upperName = std::move(upperName)](std::string_view path, size_t startIndex) {
    if (startIndex > path.size()) return false;
    // The start index counts UTF-8 bytes, but the search runs over UTF-16 units, so the prefix is
    // converted to measure it: "/é" is 3 bytes and 2 units.
    size_t start16 = Platform::Utf8ToUtf16(path.substr(0, startIndex)).size();
    std::u16string upperPath = OrdinalIgnoreCase::ToUpper(Platform::Utf8ToUtf16(path));
    for (size_t at = upperPath.find(upperName, start16); at != std::u16string::npos;
         at = upperPath.find(upperName, at + 1)) {
      // A hit inside a longer name is passed over and the search goes on. For vendor in
      // "/p/myvendor/vendor/a.php" the hit at 5 follows a "y" and fails; the one at 12 has a slash
      // on both sides and counts.
      size_t end = at + upperName.size();
      bool startsSegment = at == 0 || upperPath[at - 1] == u'/';
      bool endsSegment = end == upperPath.size() || upperPath[end] == u'/';
      if (startsSegment && endsSegment) return true;
    }
    return false;
  };
}

// Limits on one search: a crafted name ("{{a+}+}+z") backtracks
// exponentially, and a search that hits a limit is taken as no match.
constexpr uint32_t kMatchLimit = 200'000;
constexpr uint32_t kDepthLimit = 10'000;

struct CompiledPattern {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  // Both free functions accept null, so an object whose compilation or context creation failed is
  // destroyed the same way.
  ~CompiledPattern() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }

  bool Search(std::string_view path, size_t startIndex) const {
    if (startIndex > path.size()) return false;
    // Match data is written during a search, so each call makes its own; the compiled code and the
    // context are only read, which lets several threads share one predicate.
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    if (match == nullptr) return false;
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(path.data()), path.size(), startIndex, 0, match, context);
    pcre2_match_data_free(match);
    // Negative: no match, a limit hit or an invalid subject; all of them "no".
    return rc >= 0;
  }
};

MatchDelegate RegexPredicate(std::string_view sectionName) {
  std::string pattern = GlobHelper::TranslateToRegex(sectionName);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  // Shared, because std::function copies its target: every copy of the predicate uses this one
  // compiled pattern, freed with the last copy.
  auto compiled = std::make_shared<CompiledPattern>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error,
                                 &errorOffset, nullptr);
  // Braces that do not pair end up here: "src/{a" becomes "src[/\\](a", which does not compile,
  // and the section then applies to no file.
  if (compiled->code == nullptr) return Never();
  compiled->context = pcre2_match_context_create(nullptr);
  if (compiled->context == nullptr) return Never();
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  return [compiled](std::string_view path, size_t startIndex) { return compiled->Search(path, startIndex); };
}

// The order of the tests matters, as each one relies on the earlier ones having failed. One
// leading slash is dropped first, so "/vendor" and "vendor" give the same test.
MatchDelegate Build(std::string_view name) {
  if (!name.empty() && name[0] == '/') name.remove_prefix(1);
  if (name.empty() || name == "." || name == "..") return Never();
  if (name == "**" || name == "**/*" || name == "**/" || name == "**\\" || name == "*" || name == "*.*") return Always();
  // Only the star is cut off: "*.php" becomes the suffix ".php", and the kept dot stops a file
  // named "xphp" from matching.
  if (name.size() > 2 && name.starts_with("*.") && !HasSpecial(name.substr(2)))
    return EndsWith(std::string(name.substr(1)));
  if (!HasSpecial(name)) return NamePredicate(name);
  if (name.size() > 3 && name.starts_with("**") && (name[2] == '/')) {
    std::string_view rest = name.substr(3);
    if (!HasSpecial(rest)) return NamePredicate(rest);
    if (name.size() > 5 && name.substr(3, 2) == "*." && !HasSpecial(name.substr(5)))
      return EndsWith(std::string(name.substr(4)));
  }
  size_t separator = name.find_first_of("/\\", 1);
  if (separator != std::string_view::npos && separator > 0) {
    std::string_view after = name.substr(separator + 1);
    if (after == "**" || after == "*" || after.empty()) return NamePredicate(name.substr(0, separator));
  }
  return RegexPredicate(name);
}

struct PredicateCache {
  std::mutex mutex;  // guards predicates
  std::unordered_map<std::string, MatchDelegate, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>
      predicates{31};
};

PredicateCache& Cache() {
  static Platform::NoDestructor<PredicateCache> cache;
  return cache.Get();
}

}  // namespace

std::string GlobHelper::TranslateToRegex(std::string_view name) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    switch (c) {
      case '(':
      case ')':
      case '.':
        out += '\\';
        out += c;
        break;
      case '*':
        // A double star may cross folders and may match nothing; a single one needs at least one
        // character and stops at a separator. The second star is consumed here, or it would be
        // translated again.
        if (i + 1 < name.size() && name[i + 1] == '*') {
          out += ".*";
          ++i;
        } else {
          out += "[^/\\\\]+";
        }
        break;
      case ',':
        if (depth > 0) out += '|';
        break;
      case '/':
      case '\\':
        out += "[/\\\\]";
        break;
      case '{':
        out += '(';
        ++depth;
        break;
      case '}':
        out += ')';
        --depth;
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

MatchDelegate GlobHelper::GlobToPredicate(std::string_view sectionName) {
  PredicateCache& cache = Cache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.predicates.find(sectionName);
    if (it != cache.predicates.end()) return it->second;
  }
  // Built outside the lock; two threads building the same name is harmless.
  MatchDelegate predicate = Build(sectionName);
  std::lock_guard lock(cache.mutex);
  // When another thread stored the name first, try_emplace keeps that entry and it is the one
  // returned. The result is a copy, so the caller runs it without the lock.
  return cache.predicates.try_emplace(std::string(sectionName), std::move(predicate)).first->second;
}

}  // namespace Quillon::Utils::EditorConfig
