/*
 * Splits identifiers into words and joins them again under a naming convention, beside small
 * helpers for first letters, word prefixes, white space, joining and lines. The words are views
 * into the caller's text, which must outlive them, and some may be empty; the joining code skips
 * those. Characters are tested one UTF-16 unit at a time, so a letter stored as a surrogate pair
 * does not count as a letter.
 */
#include "model/project/StringExtension.h"

#include <unicode/uchar.h>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes {

namespace {

bool IsSeparator(char16_t c) { return c == u'_' || c == u'.' || c == u'/' || c == u' ' || c == u'-'; }

// A word begins at a capital after a small letter, or at a letter after a non-letter: "fooBar"
// splits before B and "a1b" before b, while "XMLFile" stays whole.
bool StartsWord(char16_t previous, char16_t c) {
  if (u_isupper(c) && u_islower(previous)) return true;
  return u_isalpha(c) && !u_isalpha(previous);
}

void AppendLower(std::u16string& out, std::u16string_view word) {
  for (char16_t c : word) out += static_cast<char16_t>(u_tolower(c));
}

// Capitalises only the first unit just added and lowers the rest, so "XMLFile" becomes "Xmlfile".
void AppendCapitalised(std::u16string& out, std::u16string_view word) {
  size_t start = out.size();
  AppendLower(out, word);
  if (out.size() > start) out[start] = static_cast<char16_t>(u_toupper(out[start]));
}

}  // namespace

// "foo_barBaz" gives foo, bar and Baz. Adjacent, leading and trailing separators give empty words:
// "a__b" is a, an empty word, b. An empty text gives no words.
std::vector<std::u16string_view> StringExtension::SplitToWords(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  if (text.empty()) return words;
  size_t s = 0;
  for (size_t i = 0;; ++i) {
    // The index runs one past the last unit, so that the word still open is added before
    // returning.
    if (i == text.size()) {
      words.push_back(text.substr(s));
      return words;
    }
    if (IsSeparator(text[i])) {
      words.push_back(text.substr(s, i - s));
      s = i + 1;
    } else if (i > s && StartsWord(text[i - 1], text[i])) {  // a word just begun after a separator is not split again
      words.push_back(text.substr(s, i - s));
      s = i;
    }
  }
}

void StringExtension::AdjustWordForConvention(std::u16string& builder, std::u16string_view word,
                                              NamingConvention convention) {
  // Returning before the separator is written keeps empty words from doubling it.
  if (word.empty()) return;
  // An empty builder marks the first word, which gets no separator and, in camelCase, no capital.
  bool first = builder.empty();
  switch (convention) {
    case NamingConvention::camelCase:
      if (first) AppendLower(builder, word);
      else AppendCapitalised(builder, word);
      break;
    case NamingConvention::CamelCase:
    case NamingConvention::PascalCase: AppendCapitalised(builder, word); break;
    case NamingConvention::snake_case:
    case NamingConvention::SpaceSeparatedLowerCase:
    case NamingConvention::KebabCaseLowerCase:
      if (!first)
        builder += convention == NamingConvention::snake_case ? u'_'
                   : convention == NamingConvention::KebabCaseLowerCase ? u'-'
                                                                        : u' ';
      AppendLower(builder, word);
      break;
  }
}

// The prefix counts as one word and is not split. In camelCase, "get" with "user_name" gives
// "getUserName"; with an empty prefix the result is "userName".
std::u16string StringExtension::AdjustIdentifier(std::u16string_view prefix, std::u16string_view identifier,
                                                 NamingConvention convention) {
  std::u16string builder;
  AdjustWordForConvention(builder, prefix, convention);
  for (std::u16string_view word : SplitToWords(identifier)) AdjustWordForConvention(builder, word, convention);
  return builder;
}

// A slash becomes a dot and other word starts a hyphen: "admin/userList" gives "admin.user-list".
std::u16string StringExtension::LaravelViewKebabCase(std::u16string_view prefix, std::u16string_view name) {
  std::u16string builder;
  for (std::u16string_view word : SplitToWords(name)) {
    if (word.empty()) continue;
    // The word is a view into name, so the pointer difference is its index there, and the unit
    // before it is the separator that was dropped.
    size_t at = static_cast<size_t>(word.data() - name.data());
    if (at > 0 && name[at - 1] == u'/') {
      builder += u'.';
      AppendLower(builder, word);
    } else {
      AdjustWordForConvention(builder, word, NamingConvention::KebabCaseLowerCase);
    }
  }
  // Put in last and unchanged, so the first word is still joined as the first and no hyphen
  // follows the prefix.
  if (!prefix.empty()) builder.insert(0, prefix);
  return builder;
}

// A missing text and an empty one both give an empty string.
std::u16string StringExtension::ToLowerFirstChar(std::optional<std::u16string_view> text) {
  if (!text || text->empty()) return {};
  std::u16string result(*text);
  if (!u_islower(result[0])) result[0] = static_cast<char16_t>(u_tolower(result[0]));
  return result;
}

std::u16string StringExtension::ToUpperFirstChar(std::optional<std::u16string_view> text) {
  if (!text || text->empty()) return {};
  std::u16string result(*text);
  if (!u_isupper(result[0])) result[0] = static_cast<char16_t>(u_toupper(result[0]));
  return result;
}

// The word must end where the match ends: "for each" starts with "for", "foreach" and "for1" do
// not. An underscore ends a word, so "for_x" does.
bool StringExtension::StartsWithWord(std::u16string_view text, std::u16string_view word,
                                     Platform::StringComparison comparison) {
  if (text.size() < word.size() || !Platform::Equals(text.substr(0, word.size()), word, comparison)) return false;
  if (text.size() == word.size()) return true;
  char16_t next = text[word.size()];
  return !u_isalpha(next) && u_charType(next) != U_DECIMAL_DIGIT_NUMBER;
}

// Gives -1 for an empty text or one of white space alone.
int32_t StringExtension::IndexOfNonWhiteSpace(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (!u_isUWhiteSpace(text[i])) return static_cast<int32_t>(i);
  return -1;
}

// Also accepts the Unicode line ends, at which the line enumerator below does not break.
bool StringExtension::EndsWithLineBreak(std::u16string_view text) {
  if (text.empty()) return false;
  char16_t c = text.back();
  return c == u'\r' || c == u'\n' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

std::u16string& StringExtension::TrimEnd(std::u16string& builder) {
  size_t end = builder.size();
  while (end > 0 && u_isUWhiteSpace(builder[end - 1])) --end;
  builder.resize(end);
  return builder;
}

// A missing item adds nothing but keeps its separator: a, missing, b with "," appends "a,,b".
std::u16string& StringExtension::AppendJoin(std::u16string* result, std::optional<std::u16string_view> separator,
                                            std::span<const std::optional<std::u16string_view>> items) {
  if (!result) throw Platform::ArgumentNullException("result");
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && separator) *result += *separator;
    if (items[i]) *result += *items[i];
  }
  return *result;
}

// The prefix is written for missing items too: a and a missing item with ',' and prefix "$" append
// "$a,$".
std::u16string& StringExtension::AppendJoin(std::u16string* result, char16_t separator,
                                            std::optional<std::u16string_view> prefix,
                                            std::span<const std::optional<std::u16string_view>> items) {
  if (!result) throw Platform::ArgumentNullException("result");
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) *result += separator;
    if (prefix) *result += *prefix;
    if (items[i]) *result += *items[i];
  }
  return *result;
}

bool StringExtension::SplitLinesEnumerator::MoveNext() {
  // A position equal to the size still has one empty line to give, so "a\n" yields "a" and then an
  // empty line; one past the size means finished.
  if (position_ > text_.size()) {
    current_ = {};
    return false;
  }
  std::u16string_view rest = text_.substr(position_);
  size_t d = rest.find_first_of(u"\r\n");
  if (d == std::u16string_view::npos) {
    current_ = rest;
    position_ = text_.size() + 1;
    return true;
  }
  // A carriage return directly followed by a line feed is one break of two units; either alone is
  // a break of one.
  size_t b = rest[d] == u'\r' && d + 1 < rest.size() && rest[d + 1] == u'\n' ? 2 : 1;
  current_ = rest.substr(0, keep_ ? d + b : d);
  position_ += d + b;
  return true;
}

}  // namespace Quillon::PHP::Nodes
