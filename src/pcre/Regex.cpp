#include "pcre/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace Quillon::Library::RegularExpressions {

RegexParseException::RegexParseException(std::string message)
    : Platform::ArgumentException(message), message_(std::move(message)) {}

RegexParseException::RegexParseException(int32_t position, std::string message)
    : Platform::ArgumentException(message), message_(std::move(message)), position_(position) {}

namespace {

// The engine's limit of nested parentheses.
constexpr size_t NestLimit = 250;
// The largest count a {} quantifier may give.
constexpr int64_t MaxRepeat = 65535;
// The longest group name.
constexpr size_t MaxNameLength = 32;

// Lengths of what a branch can match, for the fixed-length rule of
// lookbehinds: a count of characters, or one of these.
constexpr int32_t Variable = -1;
constexpr int32_t Unset = -2;
// A reference or recursion: fixed in the cases PHP accepts, length not known
// here, so it agrees with any other length.
constexpr int32_t Unknown = -3;

int32_t AddLength(int32_t a, int32_t b) {
  if (a == Variable || b == Variable) return Variable;
  if (a == Unknown || b == Unknown) return Unknown;
  return a + b;
}

int32_t MergeBranch(int32_t group, int32_t branch) {
  if (group == Unset) return branch;
  if (group == Variable || branch == Variable) return Variable;
  if (group == Unknown || branch == Unknown) return Unknown;
  return group == branch ? group : Variable;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The character of a UTF-8 sequence at i (validated beforehand) and its length.
std::pair<uint32_t, size_t> DecodeUtf8(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  uint32_t cp = b & (0x3F >> (n - 1));
  for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, n};
}

// The offset of the first malformed UTF-8 sequence in [begin, end), or npos.
size_t FindUtf8Error(std::string_view s, size_t begin, size_t end, std::string& message) {
  for (size_t i = begin; i < end;) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, min = 0x10000;
    if (n == 0) {
      message = "UTF-8 error: illegal byte";
      return i;
    }
    if (i + n > end) {
      message = "UTF-8 error: bytes missing at end";
      return i;
    }
    uint32_t cp = b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) {
        message = "UTF-8 error: byte top bits not 0x80";
        return i;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      message = "UTF-8 error: invalid code point";
      return i;
    }
    i += n;
  }
  return std::string_view::npos;
}

std::string LooseName(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

bool IsScript(const std::string& name) { return u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str()) != UCHAR_INVALID_CODE; }

bool IsBidiClass(const std::string& name) {
  return u_getPropertyValueEnum(UCHAR_BIDI_CLASS, name.c_str()) != UCHAR_INVALID_CODE;
}

// The binary properties the engine knows: the Unicode ones, less the few
// that only some libraries add.
bool IsBinaryProperty(const std::string& name) {
  const UProperty p = u_getPropertyEnum(name.c_str());
  if (p < UCHAR_BINARY_START || p >= UCHAR_BINARY_LIMIT) return false;
  switch (p) {
    case UCHAR_FULL_COMPOSITION_EXCLUSION:
    case UCHAR_HYPHEN:
    case UCHAR_NFD_INERT:
    case UCHAR_NFKD_INERT:
    case UCHAR_NFC_INERT:
    case UCHAR_NFKC_INERT:
    case UCHAR_SEGMENT_STARTER:
    case UCHAR_POSIX_ALNUM:
    case UCHAR_POSIX_BLANK:
    case UCHAR_POSIX_GRAPH:
    case UCHAR_POSIX_PRINT:
    case UCHAR_POSIX_XDIGIT:
    case UCHAR_CASE_SENSITIVE:
      return false;
    default:
      return p <= UCHAR_EXTENDED_PICTOGRAPHIC;
  }
}

// A name after \p or \P: general categories, scripts (with sc:/scx:),
// binary properties, bidi classes (bidiXX, bc:XX, bidiclass:XX) and the
// engine's own Any, L& and X.. names.
bool IsKnownProperty(std::string_view written) {
  if (!written.empty() && written.front() == '^') written.remove_prefix(1);
  const std::string name = LooseName(written);
  if (name.empty()) return false;
  static constexpr std::array<std::string_view, 46> own{
      "any", "ascii", "l&", "lc", "xan", "xps", "xsp", "xwd", "xuc", "c",  "cc", "cf", "cn", "co", "cs", "l",
      "ll",  "lm", "lo", "lt",  "lu",  "m",   "mc",  "me",  "mn", "n",  "nd", "nl", "no", "p",  "pc",
      "pd",  "pe", "pf", "pi",  "po",  "ps",  "s",   "sc",  "sk", "sm", "so", "z",  "zl", "zp", "zs"};
  if (std::find(own.begin(), own.end(), name) != own.end()) return true;
  const size_t sep = name.find_first_of(":=");
  if (sep != std::string::npos) {
    const std::string key = name.substr(0, sep), value = name.substr(sep + 1);
    if (key == "sc" || key == "scx" || key == "script" || key == "scriptextensions") return IsScript(value);
    if (key == "bc" || key == "bidiclass") return IsBidiClass(value);
    return false;
  }
  if (IsScript(name) || IsBinaryProperty(name)) return true;
  return name.size() > 4 && name.starts_with("bidi") && IsBidiClass(name.substr(4));
}

bool IsPosixClassName(std::string_view name) {
  static constexpr std::array<std::string_view, 14> names{"alpha", "lower", "upper", "alnum", "ascii", "blank", "cntrl",
                                                          "digit", "graph", "print", "punct", "space", "word", "xdigit"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

enum class GroupKind { Top, Capture, Plain, LookAhead, LookBehind, Conditional, Define };

struct Options {
  bool Extended = false;
  bool ExtendedMore = false;
  bool NoCapture = false;
  bool DupNames = false;
};

struct Frame {
  GroupKind Kind = GroupKind::Top;
  size_t Open = 0;
  Options Outer;
  int32_t Branches = 1;
  int32_t BranchLength = 0;
  int32_t GroupLength = Unset;
  // The length of the last item, which a quantifier may change.
  int32_t Pending = Unset;
  bool VariableBranch = false;
  bool BranchReset = false;
  int32_t ResetBase = 0;
  int32_t ResetMax = 0;
  int32_t Number = 0;
};

// What may follow: a quantifier only after a repeatable item; after a
// quantifier only its lazy/possessive sign, once.
enum class Last { None, Repeatable, Quantified };

class PatternReader {
 public:
  PatternReader(std::string_view text, size_t begin, size_t end, Options options, bool utf)
      : s_(text), begin_(begin), end_(end), initial_(options), utf_(utf) {}

  int32_t Read() {
    Pass(false);
    totalCaptures_ = captures_;
    Pass(true);
    return totalCaptures_;
  }

 private:
  [[noreturn]] void Fail(size_t at, const char* message) const {
    throw RegexParseException(static_cast<int32_t>(at), message);
  }

  void Pass(bool checkReferences) {
    checkReferences_ = checkReferences;
    captures_ = 0;
    if (!checkReferences) names_.clear();
    options_ = initial_;
    frames_.assign(1, Frame{});
    last_ = Last::None;
    size_t i = ReadLeadingSettings(begin_);
    if (i > begin_ && !utfChecked_) CheckUtf();
    if (!utfChecked_ && utf_) CheckUtf();
    while (i < end_) i = ReadItem(i);
    if (frames_.size() > 1) Fail(end_, "missing closing parenthesis");
    EndBranch();
    if (checkReferences)
      for (const auto& [at, name] : pendingNames_)
        if (!HasName(name)) Fail(at, "reference to non-existent subpattern");
    pendingNames_.clear();
  }

  void CheckUtf() {
    utfChecked_ = true;
    if (!utf_) return;
    std::string message;
    const size_t at = FindUtf8Error(s_, begin_, end_, message);
    if (at != std::string_view::npos) throw RegexParseException(static_cast<int32_t>(at), message);
  }

  // (*UTF), (*UCP), newline and limit settings, only at the very start.
  size_t ReadLeadingSettings(size_t i) {
    static constexpr std::array<std::string_view, 17> plain{
        "UTF",     "UTF8", "UCP", "NOTEMPTY", "NOTEMPTY_ATSTART", "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR",
        "NO_JIT",  "NO_START_OPT", "CR", "LF", "CRLF", "ANYCRLF", "ANY", "NUL", "BSR_ANYCRLF", "BSR_UNICODE"};
    static constexpr std::array<std::string_view, 4> limits{"LIMIT_HEAP=", "LIMIT_MATCH=", "LIMIT_DEPTH=",
                                                            "LIMIT_RECURSION="};
    while (i + 2 < end_ && s_[i] == '(' && s_[i + 1] == '*') {
      const size_t close = s_.find(')', i + 2);
      if (close == std::string_view::npos || close >= end_) return i;
      const std::string_view name = s_.substr(i + 2, close - i - 2);
      bool known = std::find(plain.begin(), plain.end(), name) != plain.end();
      for (std::string_view l : limits)
        if (name.starts_with(l) && name.size() > l.size() &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(l.size()), name.end(), IsDigit))
          known = true;
      if (!known) return i;
      if (name == "UTF" || name == "UTF8") utf_ = true;
      i = close + 1;
    }
    return i;
  }

  Frame& Top() { return frames_.back(); }

  void Flush() {
    Frame& f = Top();
    if (f.Pending != Unset) f.BranchLength = AddLength(f.BranchLength, f.Pending);
    f.Pending = Unset;
  }

  void Atom(int32_t length) {
    Flush();
    Top().Pending = length;
    last_ = Last::Repeatable;
  }

  void Assertion() {
    Flush();
    last_ = Last::None;
  }

  void EndBranch() {
    Flush();
    Frame& f = Top();
    if (f.BranchLength == Variable) f.VariableBranch = true;
    f.GroupLength = MergeBranch(f.GroupLength, f.BranchLength);
    f.BranchLength = 0;
    last_ = Last::None;
  }

  void Alternate() {
    EndBranch();
    Frame& f = Top();
    ++f.Branches;
    if (f.BranchReset) {
      f.ResetMax = std::max(f.ResetMax, captures_);
      captures_ = f.ResetBase;
    }
  }

  void OpenGroup(size_t at, GroupKind kind, Options inner) {
    if (frames_.size() > NestLimit) Fail(at + 1, "parentheses are too deeply nested");
    Flush();
    Frame f;
    f.Kind = kind;
    f.Open = at;
    f.Outer = options_;
    frames_.push_back(f);
    options_ = inner;
    last_ = Last::None;
  }

  void CloseGroup(size_t at) {
    if (frames_.size() == 1) Fail(at, "unmatched closing parenthesis");
    EndBranch();
    Frame f = frames_.back();
    frames_.pop_back();
    options_ = f.Outer;
    if (f.BranchReset) captures_ = std::max(f.ResetMax, captures_);
    int32_t length = f.GroupLength;
    switch (f.Kind) {
      case GroupKind::LookBehind:
        if (f.VariableBranch) Fail(f.Open, "lookbehind assertion is not fixed length");
        length = 0;
        break;
      case GroupKind::LookAhead:
        length = 0;
        break;
      case GroupKind::Conditional:
        if (f.Branches > 2) Fail(f.Open, "conditional subpattern contains more than two branches");
        break;
      case GroupKind::Define:
        if (f.Branches > 1) Fail(f.Open + 3, "DEFINE subpattern contains more than one branch");
        length = 0;
        break;
      default:
        break;
    }
    Atom(length);
  }

  // A quantifier at i whose counts are min..max (max < 0: no upper bound).
  size_t Quantify(size_t i, size_t after, int64_t min, int64_t max) {
    if (last_ != Last::Repeatable) Fail(i, "quantifier does not follow a repeatable item");
    Frame& f = Top();
    if (f.Pending > 0 || f.Pending == Unknown)
      f.Pending = (min == max) ? (f.Pending == Unknown ? Unknown : static_cast<int32_t>(f.Pending * min)) : Variable;
    else if (f.Pending == Variable)
      f.Pending = min == max && min == 0 ? 0 : Variable;
    last_ = Last::Quantified;
    // \E (and an empty \Q\E) stands for nothing, and in extended mode blanks
    // and comments may stand before the sign too.
    size_t sign = after;
    while (sign < end_) {
      if (s_.substr(sign, end_ - sign).starts_with("\\Q\\E")) {
        sign += 4;
      } else if (s_.substr(sign, end_ - sign).starts_with("\\E")) {
        sign += 2;
      } else if (options_.Extended && IsSpace(s_[sign])) {
        ++sign;
      } else if (options_.Extended && s_[sign] == '#') {
        while (sign < end_ && s_[sign] != '\n') ++sign;
      } else {
        break;
      }
    }
    if (sign < end_ && (s_[sign] == '+' || s_[sign] == '?')) return sign + 1;
    return after;
  }

  // A {n}, {n,} or {n,m} quantifier at i: its end, or npos when the brace is
  // a literal.
  size_t ReadBraces(size_t i, int64_t& min, int64_t& max) const {
    size_t k = i + 1;
    auto number = [&](int64_t& value) {
      const size_t start = k;
      value = 0;
      while (k < end_ && IsDigit(s_[k])) {
        value = std::min<int64_t>(value * 10 + (s_[k] - '0'), MaxRepeat + 1);
        ++k;
      }
      return k > start;
    };
    if (!number(min)) return std::string_view::npos;
    max = min;
    if (k < end_ && s_[k] == ',') {
      ++k;
      if (!number(max)) max = -1;
    }
    if (k >= end_ || s_[k] != '}') return std::string_view::npos;
    if (min > MaxRepeat || max > MaxRepeat) Fail(k, "number too big in {} quantifier");
    if (max >= 0 && max < min) Fail(k, "numbers out of order in {} quantifier");
    return k + 1;
  }

  size_t CharLength(size_t i) const {
    if (!utf_) return 1;
    return DecodeUtf8(s_, i).second;
  }

  size_t ReadItem(size_t i) {
    const char c = s_[i];
    if (options_.Extended) {
      if (IsSpace(c)) return i + 1;
      if (c == '#') {
        while (i < end_ && s_[i] != '\n') ++i;
        return i;
      }
    }
    switch (c) {
      case '\\':
        return ReadEscape(i);
      case '^':
      case '$':
        Assertion();
        return i + 1;
      case '.':
        Atom(1);
        return i + 1;
      case '[':
        return ReadClass(i);
      case '(':
        return ReadGroup(i);
      case ')':
        CloseGroup(i);
        return i + 1;
      case '|':
        Alternate();
        return i + 1;
      case '*':
        return Quantify(i, i + 1, 0, -1);
      case '+':
        return Quantify(i, i + 1, 1, -1);
      case '?':
        return Quantify(i, i + 1, 0, 1);
      case '{': {
        int64_t min = 0, max = 0;
        const size_t after = ReadBraces(i, min, max);
        if (after != std::string_view::npos) return Quantify(i, after, min, max);
        Atom(1);
        return i + 1;
      }
      default:
        Atom(1);
        return i + CharLength(i);
    }
  }

  // ---- References ----

  void CheckNumber(size_t at, int64_t number) {
    if (checkReferences_ && number > totalCaptures_) Fail(at, "reference to non-existent subpattern");
  }

  // A signed reference: relative to the groups opened so far.
  void CheckSigned(size_t at, char sign, int64_t number, bool call) {
    if (sign == '-') {
      if (number == 0 || number > captures_) Fail(at, "reference to non-existent subpattern");
    } else if (sign == '+') {
      if (number == 0) Fail(at, "a relative value of zero is not allowed");
      CheckNumber(at, captures_ + number);
    } else {
      if (number == 0 && !call) Fail(at, "reference to non-existent subpattern");
      CheckNumber(at, number);
    }
  }

  bool HasName(const std::string& name) const {
    return std::any_of(names_.begin(), names_.end(), [&](const auto& n) { return n.first == name; });
  }

  void ReferName(size_t at, std::string name) { pendingNames_.emplace_back(at, std::move(name)); }

  // A group name from i up to the terminator; returns the index after it.
  size_t ReadName(size_t i, char terminator, std::string& name) const {
    size_t k = i;
    if (k < end_ && IsDigit(s_[k])) Fail(k, "subpattern name must start with a non-digit");
    while (k < end_ && (IsAsciiLetter(s_[k]) || IsDigit(s_[k]) || s_[k] == '_' ||
                        (utf_ && static_cast<unsigned char>(s_[k]) >= 0x80)))
      ++k;
    if (k == i && k < end_ && s_[k] == terminator) Fail(k, "subpattern name expected");
    if (k - i > MaxNameLength) Fail(k, "subpattern name is too long (maximum 32 code units)");
    if (k == i) Fail(k, "subpattern name expected");
    if (k >= end_ || s_[k] != terminator) Fail(k, "syntax error in subpattern name (missing terminator?)");
    name.assign(s_.substr(i, k - i));
    return k + 1;
  }

  // A number with an optional sign at i; npos when there is none.
  size_t ReadSigned(size_t i, char& sign, int64_t& number) const {
    sign = 0;
    size_t k = i;
    if (k < end_ && (s_[k] == '+' || s_[k] == '-')) sign = s_[k++];
    if (k >= end_ || !IsDigit(s_[k])) return std::string_view::npos;
    number = 0;
    while (k < end_ && IsDigit(s_[k])) number = std::min<int64_t>(number * 10 + (s_[k++] - '0'), 1 << 20);
    return k;
  }

  // ---- Escapes ----

  // A character escape common to classes and the pattern (\x, \o, \c, \0,
  // the letters of control characters); npos when it is none of those.
  size_t ReadCharacterEscape(size_t i, uint32_t& value) const {
    const size_t j = i + 1;
    const char c = s_[j];
    switch (c) {
      case 'a': value = 7; return j + 1;
      case 'e': value = 27; return j + 1;
      case 'f': value = 12; return j + 1;
      case 'n': value = 10; return j + 1;
      case 'r': value = 13; return j + 1;
      case 't': value = 9; return j + 1;
      case 'x': {
        size_t k = j + 1;
        if (k < end_ && s_[k] == '{') {
          ++k;
          const size_t digits = k;
          uint64_t v = 0;
          while (k < end_ && IsHex(s_[k])) v = std::min<uint64_t>(v * 16 + HexValue(s_[k++]), 0x7FFFFFFF);
          if (k == digits && (k >= end_ || s_[k] == '}')) Fail(k, "digits missing in \\x{} or \\o{} or \\N{U+}");
          if (k >= end_ || s_[k] != '}') Fail(k, "non-hex character in \\x{} (closing brace missing?)");
          CheckCodePoint(k + 1, v);
          value = static_cast<uint32_t>(v);
          return k + 1;
        }
        value = 0;
        for (int n = 0; n < 2 && k < end_ && IsHex(s_[k]); ++n) value = value * 16 + HexValue(s_[k++]);
        return k;
      }
      case 'o': {
        size_t k = j + 1;
        if (k >= end_ || s_[k] != '{') Fail(j, "missing opening brace after \\o");
        ++k;
        const size_t digits = k;
        uint64_t v = 0;
        while (k < end_ && s_[k] >= '0' && s_[k] <= '7') v = std::min<uint64_t>(v * 8 + (s_[k++] - '0'), 0x7FFFFFFF);
        if (k == digits && (k >= end_ || s_[k] == '}')) Fail(k, "digits missing in \\x{} or \\o{} or \\N{U+}");
        if (k >= end_ || s_[k] != '}') Fail(k, "non-octal character in \\o{} (closing brace missing?)");
        CheckCodePoint(k + 1, v);
        value = static_cast<uint32_t>(v);
        return k + 1;
      }
      case 'c': {
        if (j + 1 >= end_) Fail(end_, "\\c at end of pattern");
        const auto next = static_cast<unsigned char>(s_[j + 1]);
        if (next < 32 || next > 126) Fail(j + 1, "\\c must be followed by a printable ASCII character");
        value = (next >= 'a' && next <= 'z' ? next - 32 : next) ^ 0x40;
        return j + 2;
      }
      case 'F':
      case 'L':
      case 'l':
      case 'U':
      case 'u':
        Fail(j + 1, "PCRE2 does not support \\F, \\L, \\l, \\N{name}, \\U, or \\u");
      default:
        break;
    }
    if (c >= '0' && c <= '7') {
      // Up to three octal digits.
      size_t k = j;
      uint32_t v = 0;
      for (int n = 0; n < 3 && k < end_ && s_[k] >= '0' && s_[k] <= '7'; ++n) v = v * 8 + static_cast<uint32_t>(s_[k++] - '0');
      if (!utf_ && v > 0xFF) Fail(k, "octal value is greater than \\377 in 8-bit non-UTF-8 mode");
      value = v;
      return k;
    }
    return std::string_view::npos;
  }

  void CheckCodePoint(size_t at, uint64_t v) const {
    if (v > (utf_ ? 0x10FFFFu : 0xFFu)) Fail(at, "character code point value in \\x{} or \\o{} is too large");
    if (utf_ && v >= 0xD800 && v <= 0xDFFF) Fail(at, "disallowed Unicode code point (>= 0xd800 && <= 0xdfff)");
  }

  // \p or \P at i (the backslash); returns the index after the property.
  size_t ReadProperty(size_t i) const {
    size_t k = i + 2;
    if (k >= end_) Fail(k, "malformed \\P or \\p sequence");
    if (s_[k] == '{') {
      const size_t close = s_.find('}', k + 1);
      if (close == std::string_view::npos || close >= end_) Fail(end_, "malformed \\P or \\p sequence");
      if (!IsKnownProperty(s_.substr(k + 1, close - k - 1))) Fail(close + 1, "unknown property after \\P or \\p");
      return close + 1;
    }
    if (!IsAsciiLetter(s_[k])) Fail(k + 1, "malformed \\P or \\p sequence");
    if (!IsKnownProperty(s_.substr(k, 1))) Fail(k + 1, "unknown property after \\P or \\p");
    return k + 1;
  }

  size_t ReadEscape(size_t i) {
    const size_t j = i + 1;
    if (j >= end_) Fail(end_, "\\ at end of pattern");
    const char c = s_[j];
    if (c >= '1' && c <= '9') {
      // A back reference when below 10, starting with 8 or 9, or naming a
      // group opened before it; otherwise an octal character.
      size_t k = j;
      int64_t n = 0;
      while (k < end_ && IsDigit(s_[k])) n = std::min<int64_t>(n * 10 + (s_[k++] - '0'), 1 << 20);
      if (n < 10 || c == '8' || c == '9' || n <= captures_) {
        CheckNumber(k, n);
        Atom(Unknown);
        return k;
      }
    }
    uint32_t value = 0;
    if (const size_t after = ReadCharacterEscape(i, value); after != std::string_view::npos) {
      Atom(1);
      return after;
    }
    switch (c) {
      case 'g':
        return ReadGEscape(i);
      case 'k': {
        const size_t k = j + 1;
        const char open = k < end_ ? s_[k] : 0;
        const char close = open == '<' ? '>' : open == '\'' ? '\'' : open == '{' ? '}' : 0;
        if (!close) Fail(k, "\\k is not followed by a braced, angle-bracketed, or quoted name");
        std::string name;
        const size_t after = ReadName(k + 1, close, name);
        ReferName(after - 1, name);
        Atom(Unknown);
        return after;
      }
      case 'N': {
        const size_t k = j + 1;
        if (k < end_ && s_[k] == '{') {
          if (k + 2 < end_ && s_[k + 1] == 'U' && s_[k + 2] == '+') {
            if (!utf_) Fail(k + 1, "\\N{U+dddd} is supported only in Unicode (UTF) mode");
            size_t m = k + 3;
            uint64_t v = 0;
            while (m < end_ && IsHex(s_[m])) v = std::min<uint64_t>(v * 16 + HexValue(s_[m++]), 0x7FFFFFFF);
            if (m == k + 3) Fail(m, "digits missing in \\x{} or \\o{} or \\N{U+}");
            if (m >= end_ || s_[m] != '}') Fail(m, "non-hex character in \\x{} (closing brace missing?)");
            CheckCodePoint(m + 1, v);
            Atom(1);
            return m + 1;
          }
          int64_t min = 0, max = 0;
          if (ReadBraces(k, min, max) == std::string_view::npos)
            Fail(k + 1, "PCRE2 does not support \\F, \\L, \\l, \\N{name}, \\U, or \\u");
        }
        Atom(1);
        return k;
      }
      case 'p':
      case 'P': {
        const size_t after = ReadProperty(i);
        Atom(1);
        return after;
      }
      case 'Q': {
        size_t k = j + 1;
        int32_t count = 0;
        while (k < end_ && !(s_[k] == '\\' && k + 1 < end_ && s_[k + 1] == 'E')) {
          k += CharLength(k);
          ++count;
        }
        if (count > 0) {
          Atom(count - 1);
          Atom(1);
        }
        return k < end_ ? k + 2 : k;
      }
      case 'E':
        return j + 1;
      case 'b':
      case 'B':
      case 'A':
      case 'G':
      case 'z':
      case 'Z':
      case 'K':
        Assertion();
        return j + 1;
      case 'C':
        if (utf_ && InLookbehind()) Fail(Lookbehind().Open, "\\C is not allowed in a lookbehind assertion in UTF-8 mode");
        Atom(1);
        return j + 1;
      case 'd':
      case 'D':
      case 's':
      case 'S':
      case 'w':
      case 'W':
      case 'h':
      case 'H':
      case 'v':
      case 'V':
        Atom(1);
        return j + 1;
      case 'R':
      case 'X':
        Atom(Variable);
        return j + 1;
      default:
        break;
    }
    if (IsAsciiLetter(c)) Fail(j, "unrecognized character follows \\");
    Atom(1);
    return j + CharLength(j);
  }

  bool InLookbehind() const {
    return std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.Kind == GroupKind::LookBehind; });
  }
  const Frame& Lookbehind() const {
    return *std::find_if(frames_.rbegin(), frames_.rend(), [](const Frame& f) { return f.Kind == GroupKind::LookBehind; });
  }

  size_t ReadGEscape(size_t i) {
    const size_t k = i + 2;
    const char* bad =
        "\\g is not followed by a braced, angle-bracketed, or quoted name/number or by a plain number";
    if (k >= end_) Fail(k, bad);
    const char open = s_[k];
    if (open == '<' || open == '\'' || open == '{') {
      // \g<..> and \g'..' call a group; \g{..} refers back to one.
      const char close = open == '<' ? '>' : open == '\'' ? '\'' : '}';
      char sign = 0;
      int64_t n = 0;
      if (const size_t after = ReadSigned(k + 1, sign, n); after != std::string_view::npos) {
        if (after >= end_ || s_[after] != close) Fail(after, bad);
        CheckSigned(after, sign, n, open != '{');
        Atom(Unknown);
        return after + 1;
      }
      std::string name;
      const size_t after = ReadName(k + 1, close, name);
      ReferName(after - 1, name);
      Atom(Unknown);
      return after;
    }
    char sign = 0;
    int64_t n = 0;
    const size_t after = ReadSigned(k, sign, n);
    if (after == std::string_view::npos) Fail(k, bad);
    CheckSigned(after, sign, n, false);
    Atom(Unknown);
    return after;
  }

  // ---- Classes ----

  // Whether a POSIX-style [:name:], [.x.] or [=x=] starts at i (the '['); its
  // end (after the closing ']') in `close`.
  bool IsPosixSyntax(size_t i, size_t& close) const {
    if (i + 1 >= end_) return false;
    const char term = s_[i + 1];
    if (term != ':' && term != '.' && term != '=') return false;
    for (size_t k = i + 2; k + 1 < end_; ++k) {
      if (s_[k] == '\\' && k + 1 < end_ && (s_[k + 1] == ']' || s_[k + 1] == '\\')) {
        ++k;
        continue;
      }
      if (s_[k] == '[' && k + 1 < end_ && (s_[k + 1] == ':' || s_[k + 1] == '.' || s_[k + 1] == '=')) return false;
      if (s_[k] == ']') return false;
      if (s_[k] == term && s_[k + 1] == ']') {
        close = k + 2;
        return true;
      }
    }
    return false;
  }

  size_t ReadClass(size_t i) {
    size_t close = 0;
    if (IsPosixSyntax(i, close)) {
      if (s_[i + 1] == ':') Fail(i, "POSIX named classes are supported only within a class");
      Fail(i, "POSIX collating elements are not supported");
    }
    size_t k = i + 1;
    if (k < end_ && s_[k] == '^') ++k;
    bool first = true;
    // The start of a pending range, or none.
    int64_t rangeStart = -1;
    while (true) {
      if (k >= end_) Fail(end_, "missing terminating ] for character class");
      const char c = s_[k];
      if (c == ']' && !first) break;
      const bool wasFirst = first;
      first = false;
      if (options_.ExtendedMore && (c == ' ' || c == '\t')) {
        ++k;
        continue;
      }
      const size_t itemStart = k;
      int64_t value = -1;
      bool isSet = false;
      if (c == '[' && IsPosixSyntax(k, close)) {
        if (s_[k + 1] != ':') Fail(k, "POSIX collating elements are not supported");
        std::string_view name = s_.substr(k + 2, close - k - 4);
        if (!name.empty() && name.front() == '^') name.remove_prefix(1);
        if (!IsPosixClassName(name)) Fail(k + 2, "unknown POSIX class name");
        isSet = true;
        k = close;
      } else if (c == '\\') {
        if (k + 1 >= end_) Fail(end_, "\\ at end of pattern");
        const char e = s_[k + 1];
        uint32_t v = 0;
        if (e == 'Q') {
          size_t m = k + 2;
          bool any = false;
          while (m < end_ && !(s_[m] == '\\' && m + 1 < end_ && s_[m + 1] == 'E')) {
            m += CharLength(m);
            any = true;
          }
          k = m < end_ ? m + 2 : m;
          if (!any) first = wasFirst;
          continue;
        }
        if (e == 'E') {
          first = wasFirst;
          k += 2;
          continue;
        }
        if (const size_t after = ReadCharacterEscape(k, v); after != std::string_view::npos) {
          value = v;
          k = after;
        } else if (e == 'b') {
          value = 8;
          k += 2;
        } else if (e == 'p' || e == 'P') {
          k = ReadProperty(k);
          isSet = true;
        } else if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W' || e == 'h' || e == 'H' ||
                   e == 'v' || e == 'V') {
          isSet = true;
          k += 2;
        } else if (e == 'B' || e == 'R' || e == 'X' || e == 'N' || e == 'A' || e == 'z' || e == 'Z' || e == 'G' ||
                   e == 'K' || e == 'C' || e == 'k') {
          Fail(k + 1, "escape sequence is invalid in character class");
        } else if (IsAsciiLetter(e) && e != 'g') {
          Fail(k + 1, "unrecognized character follows \\");
        } else {
          const auto [cp, n] = utf_ ? DecodeUtf8(s_, k + 1) : std::pair<uint32_t, size_t>{static_cast<unsigned char>(e), 1};
          value = cp;
          k += 1 + n;
        }
      } else {
        const auto [cp, n] = utf_ ? DecodeUtf8(s_, k) : std::pair<uint32_t, size_t>{static_cast<unsigned char>(c), 1};
        value = cp;
        k += n;
      }
      if (rangeStart >= 0) {
        if (isSet) Fail(k, "invalid range in character class");
        if (value < rangeStart) Fail(itemStart, "range out of order in character class");
        rangeStart = -1;
        continue;
      }
      if (k + 1 < end_ && s_[k] == '-' && s_[k + 1] != ']') {
        if (isSet) Fail(k, "invalid range in character class");
        rangeStart = value;
        ++k;
        continue;
      }
    }
    Atom(1);
    return k + 1;
  }

  // ---- Groups ----

  size_t ReadGroup(size_t i) {
    size_t k = i + 1;
    if (k < end_ && s_[k] == '*') return ReadVerb(i);
    if (k >= end_ || s_[k] != '?') {
      if (options_.NoCapture) {
        OpenGroup(i, GroupKind::Plain, options_);
      } else {
        OpenGroup(i, GroupKind::Capture, options_);
        Top().Number = ++captures_;
      }
      return k;
    }
    ++k;
    if (k >= end_) Fail(k, "missing closing parenthesis");
    const char c = s_[k];
    switch (c) {
      case '#': {
        const size_t close = s_.find(')', k);
        if (close == std::string_view::npos || close >= end_) Fail(end_, "missing ) after (?# comment");
        return close + 1;
      }
      case ':':
      case '>':
        OpenGroup(i, GroupKind::Plain, options_);
        return k + 1;
      case '|':
        OpenGroup(i, GroupKind::Plain, options_);
        Top().BranchReset = true;
        Top().ResetBase = captures_;
        return k + 1;
      case '=':
      case '!':
      case '*':
        OpenGroup(i, GroupKind::LookAhead, options_);
        return k + 1;
      case '<':
        if (k + 1 < end_ && (s_[k + 1] == '=' || s_[k + 1] == '!' || s_[k + 1] == '*')) {
          OpenGroup(i, GroupKind::LookBehind, options_);
          return k + 2;
        }
        return OpenNamed(i, k + 1, '>');
      case '\'':
        return OpenNamed(i, k + 1, '\'');
      case 'P': {
        if (k + 1 >= end_) Fail(k + 1, "missing closing parenthesis");
        const char p = s_[k + 1];
        if (p == '<') return OpenNamed(i, k + 2, '>');
        if (p == '=' || p == '>') {
          std::string name;
          const size_t after = ReadName(k + 2, ')', name);
          ReferName(after - 1, name);
          Atom(Unknown);
          return after;
        }
        Fail(k + 1, "unrecognized character after (?P");
      }
      case '&': {
        std::string name;
        const size_t after = ReadName(k + 1, ')', name);
        ReferName(after - 1, name);
        Atom(Unknown);
        return after;
      }
      case 'R':
        if (k + 1 < end_ && s_[k + 1] == ')') {
          Atom(Unknown);
          return k + 2;
        }
        Fail(k + 1, "(?R (recursive pattern call) must be followed by )");
      case '(':
        return OpenConditional(i, k);
      case 'C':
        return ReadCallout(k);
      default:
        break;
    }
    char sign = 0;
    int64_t n = 0;
    if (const size_t after = ReadSigned(k, sign, n); after != std::string_view::npos) {
      if (after >= end_ || s_[after] != ')') Fail(after, "missing closing parenthesis");
      CheckSigned(after, sign, n, true);
      Atom(Unknown);
      return after + 1;
    }
    return ReadOptions(i, k);
  }

  size_t OpenNamed(size_t i, size_t nameStart, char terminator) {
    std::string name;
    const size_t after = ReadName(nameStart, terminator, name);
    OpenGroup(i, GroupKind::Capture, options_);
    const int32_t number = ++captures_;
    Top().Number = number;
    if (!checkReferences_) {
      for (const auto& [known, knownNumber] : names_)
        if (known == name && knownNumber != number && !options_.DupNames)
          Fail(after, "two named subpatterns have the same name (PCRE2_DUPNAMES not set)");
      names_.emplace_back(name, number);
    }
    return after;
  }

  size_t ReadOptions(size_t i, size_t k) {
    Options o = options_;
    bool negate = false;
    if (k < end_ && s_[k] == '^') {
      o.Extended = o.ExtendedMore = o.NoCapture = false;
      ++k;
    }
    for (; k < end_; ++k) {
      const char c = s_[k];
      if (c == ')' || c == ':') break;
      switch (c) {
        case '-':
          if (negate) Fail(k, "unrecognized character after (? or (?-");
          negate = true;
          break;
        case 'x':
          if (k + 1 < end_ && s_[k + 1] == 'x') {
            ++k;
            o.ExtendedMore = !negate;
          }
          o.Extended = !negate;
          if (negate) o.ExtendedMore = false;
          break;
        case 'n':
          o.NoCapture = !negate;
          break;
        case 'J':
          o.DupNames = !negate;
          break;
        case 'i':
        case 'm':
        case 's':
        case 'U':
          break;
        default:
          Fail(k, "unrecognized character after (? or (?-");
      }
    }
    if (k >= end_) Fail(end_, "missing closing parenthesis");
    if (s_[k] == ':') {
      OpenGroup(i, GroupKind::Plain, o);
      return k + 1;
    }
    options_ = o;
    Assertion();
    return k + 1;
  }

  size_t ReadCallout(size_t k) {
    size_t m = k + 1;
    if (m < end_ && IsDigit(s_[m])) {
      while (m < end_ && IsDigit(s_[m])) ++m;
    } else if (m < end_ && s_[m] != ')') {
      static constexpr std::string_view delimiters = "`'\"^%#${";
      const char open = s_[m];
      if (delimiters.find(open) == std::string_view::npos) Fail(m, "unrecognized string delimiter follows (?C");
      const char close = open == '{' ? '}' : open;
      const size_t end = s_.find(close, m + 1);
      if (end == std::string_view::npos || end >= end_) Fail(end_, "missing terminating delimiter for callout with string argument");
      m = end + 1;
    }
    if (m >= end_ || s_[m] != ')') Fail(m, "closing parenthesis for (?C expected");
    Assertion();
    return m + 1;
  }

  size_t OpenConditional(size_t i, size_t k) {
    // k is the '(' of the condition.
    const size_t m = k + 1;
    if (m >= end_) Fail(end_, "missing closing parenthesis");
    const char c = s_[m];
    // An assertion as the condition: opened as a group of its own inside.
    if ((c == '?' && m + 1 < end_ && (s_[m + 1] == '=' || s_[m + 1] == '!' || s_[m + 1] == '<')) || c == '*') {
      OpenGroup(i, GroupKind::Conditional, options_);
      return k;
    }
    auto closeAt = [&](size_t at) {
      if (at >= end_ || s_[at] != ')') Fail(at, "missing closing parenthesis for condition");
      return at + 1;
    };
    size_t after;
    GroupKind kind = GroupKind::Conditional;
    char sign = 0;
    int64_t n = 0;
    if (const size_t num = ReadSigned(m, sign, n); num != std::string_view::npos) {
      if (sign == 0 && n == 0) Fail(num, "invalid condition (?(0)");
      CheckSigned(num, sign, n, false);
      after = closeAt(num);
    } else if (c == '<' || c == '\'') {
      std::string name;
      const size_t end = ReadName(m + 1, c == '<' ? '>' : '\'', name);
      ReferName(end - 1, name);
      after = closeAt(end);
    } else if (s_.substr(m, end_ - m).starts_with("DEFINE)")) {
      kind = GroupKind::Define;
      after = m + 7;
    } else if (c == 'R' && m + 1 < end_ && (s_[m + 1] == ')' || IsDigit(s_[m + 1]) || s_[m + 1] == '&')) {
      size_t r = m + 1;
      if (s_[r] == '&') {
        std::string name;
        const size_t end = ReadName(r + 1, ')', name);
        ReferName(end - 1, name);
        after = end;
      } else {
        int64_t number = 0;
        while (r < end_ && IsDigit(s_[r])) number = std::min<int64_t>(number * 10 + (s_[r++] - '0'), 1 << 20);
        if (r > m + 1) CheckNumber(r, number);
        after = closeAt(r);
      }
    } else if (s_.substr(m, end_ - m).starts_with("VERSION")) {
      size_t r = m + 7;
      if (r < end_ && s_[r] == '>') ++r;
      if (r >= end_ || s_[r] != '=') Fail(r, "syntax error or number too big in (?(VERSION condition");
      ++r;
      const size_t digits = r;
      while (r < end_ && (IsDigit(s_[r]) || s_[r] == '.')) ++r;
      if (r == digits) Fail(r, "syntax error or number too big in (?(VERSION condition");
      after = closeAt(r);
    } else if (IsAsciiLetter(c) || c == '_' || (utf_ && static_cast<unsigned char>(c) >= 0x80)) {
      std::string name;
      const size_t end = ReadName(m, ')', name);
      ReferName(end - 1, name);
      after = end;
    } else {
      Fail(m, "assertion expected after (?( or (?(?C)");
    }
    OpenGroup(i, kind, options_);
    return after;
  }

  size_t ReadVerb(size_t i) {
    size_t k = i + 2;
    const size_t nameStart = k;
    while (k < end_ && (IsAsciiLetter(s_[k]) || s_[k] == '_')) ++k;
    const std::string_view name = s_.substr(nameStart, k - nameStart);
    if (k < end_ && s_[k] == ':' && !name.empty()) {
      static constexpr std::array<std::string_view, 6> behind{"plb",   "positive_lookbehind", "nlb", "negative_lookbehind",
                                                              "naplb", "non_atomic_positive_lookbehind"};
      static constexpr std::array<std::string_view, 10> other{"pla",          "positive_lookahead",
                                                              "nla",          "negative_lookahead",
                                                              "napla",        "non_atomic_positive_lookahead",
                                                              "atomic",       "sr",
                                                              "script_run",   "asr"};
      if (std::find(behind.begin(), behind.end(), name) != behind.end()) {
        OpenGroup(i, GroupKind::LookBehind, options_);
        return k + 1;
      }
      for (std::string_view o : other)
        if (o == name) {
          OpenGroup(i, name.starts_with("p") || name.starts_with("n") ? GroupKind::LookAhead : GroupKind::Plain, options_);
          return k + 1;
        }
      if (name == "atomic_script_run") {
        OpenGroup(i, GroupKind::Plain, options_);
        return k + 1;
      }
      static constexpr std::array<std::string_view, 7> named{"MARK", "PRUNE", "SKIP", "THEN", "COMMIT", "ACCEPT", "FAIL"};
      if (std::find(named.begin(), named.end(), name) == named.end() && name != "F")
        Fail(k, "(*alpha_assertion) not recognized");
    }
    static constexpr std::array<std::string_view, 9> verbs{"ACCEPT", "FAIL", "F", "COMMIT", "PRUNE", "SKIP", "THEN",
                                                           "MARK", ""};
    if (std::find(verbs.begin(), verbs.end(), name) == verbs.end()) Fail(k, "(*VERB) not recognized or malformed");
    const bool needsArgument = name == "MARK" || name.empty();
    size_t argumentLength = 0;
    if (k < end_ && s_[k] == ':') {
      const size_t close = s_.find(')', k + 1);
      if (close == std::string_view::npos || close >= end_) Fail(end_, "missing closing parenthesis");
      argumentLength = close - k - 1;
      k = close;
    }
    if (needsArgument && argumentLength == 0) Fail(k, "(*MARK) must have an argument");
    if (k >= end_ || s_[k] != ')') Fail(k, "(*VERB) not recognized or malformed");
    // Only (*ACCEPT) may be repeated.
    if (name == "ACCEPT") Atom(0);
    else Assertion();
    return k + 1;
  }

  std::string_view s_;
  size_t begin_;
  size_t end_;
  Options initial_;
  Options options_;
  bool utf_;
  bool utfChecked_ = false;
  bool checkReferences_ = false;
  int32_t captures_ = 0;
  int32_t totalCaptures_ = 0;
  std::vector<Frame> frames_;
  Last last_ = Last::None;
  std::vector<std::pair<std::string, int32_t>> names_;
  std::vector<std::pair<size_t, std::string>> pendingNames_;
};

std::string Quoted(const char* prefix, char c, const char* suffix) {
  std::string text = prefix;
  text += c;
  text += suffix;
  return text;
}

}  // namespace

Regex::Regex(std::string_view pattern) : pattern_(pattern) {
  // Blanks before the delimiter are skipped, as PHP does.
  size_t i = 0;
  while (i < pattern.size() && IsSpace(pattern[i])) ++i;
  if (i == pattern.size()) throw RegexParseException("Empty regular expression");
  const char delimiter = pattern[i];
  if (IsAsciiLetter(delimiter) || IsDigit(delimiter) || delimiter == '\\' || delimiter == '\0')
    throw RegexParseException(static_cast<int32_t>(i), "Delimiter must not be alphanumeric, backslash, or NUL");
  const size_t begin = i + 1;
  char closing = delimiter;
  if (delimiter == '(') closing = ')';
  else if (delimiter == '[') closing = ']';
  else if (delimiter == '{') closing = '}';
  else if (delimiter == '<') closing = '>';
  size_t end = begin;
  if (closing == delimiter) {
    while (end < pattern.size() && pattern[end] != delimiter) end += pattern[end] == '\\' && end + 1 < pattern.size() ? 2 : 1;
    if (end >= pattern.size())
      throw RegexParseException(static_cast<int32_t>(pattern.size()), Quoted("No ending delimiter '", delimiter, "' found"));
  } else {
    int depth = 1;
    for (; end < pattern.size(); ++end) {
      const char c = pattern[end];
      if (c == '\\' && end + 1 < pattern.size()) ++end;
      else if (c == closing && --depth == 0) break;
      else if (c == delimiter) ++depth;
    }
    if (end >= pattern.size())
      throw RegexParseException(static_cast<int32_t>(pattern.size()),
                                Quoted("No ending matching delimiter '", closing, "' found"));
  }
  Options options;
  bool utf = false;
  for (size_t m = end + 1; m < pattern.size(); ++m) {
    switch (pattern[m]) {
      case 'x': options.Extended = true; break;
      case 'n': options.NoCapture = true; break;
      case 'J': options.DupNames = true; break;
      case 'u': utf = true; break;
      case 'i': case 'm': case 's': case 'A': case 'D': case 'S': case 'U': case 'X': case 'r':
      case ' ': case '\n': case '\r':
        break;
      case 'e':
        throw RegexParseException(static_cast<int32_t>(m),
                                  "The /e modifier is no longer supported, use preg_replace_callback instead");
      case '\0':
        throw RegexParseException(static_cast<int32_t>(m), "NUL is not a valid modifier");
      default:
        throw RegexParseException(static_cast<int32_t>(m), Quoted("Unknown modifier '", pattern[m], "'"));
    }
  }
  captureCount_ = PatternReader(pattern, begin, end, options, utf).Read();
}

}  // namespace Quillon::Library::RegularExpressions
