#include "pcre/RegexParser.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pcre/Regex.h"
#include "pcre/RegexCharClass.h"
#include "pcre/RegexFCD.h"
#include "pcre/RegexNewlines.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexResources.h"
#include "platform/UnicodeData.h"
#include "platform/Utf.h"

namespace Quillon::Library::RegularExpressions {

namespace {

using Resources::Resource;

// The engine's limit of nested parentheses.
constexpr size_t NestLimit = 250;
// The largest count a {} quantifier may give.
constexpr int64_t MaxRepeat = 65535;
// The longest group name, in code units.
constexpr size_t MaxNameLength = 32;
// The largest group number and the most groups.
constexpr int64_t MaxGroupNumber = 65535;
// The longest (*MARK) name.
constexpr size_t MaxVerbNameLength = 255;

// Lengths of what a branch can match, for the fixed-length rule of
// look-behinds: a count of characters, or one of these.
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
// PHP's isspace in the C locale, before the delimiter.
bool IsPhpSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// The engine's white space in extended mode.
bool IsExtendedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string Text(std::string_view key) { return Resource::Format(Resource::Get(key), {}); }
std::string Text(std::string_view key, Platform::MessageArgument argument) {
  return Resource::Format(Resource::Get(key), {std::move(argument)});
}
std::u16string Latin1(std::string_view bytes) { return std::u16string(bytes.begin(), bytes.end()); }
std::u16string OneByte(char c) { return std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(c))); }

[[noreturn]] void Fail(size_t at, std::string message) {
  throw RegexParseException(static_cast<int32_t>(at), std::move(message));
}

// The character of a UTF-8 sequence at i (validated beforehand) and its length.
std::pair<uint32_t, size_t> DecodeUtf8(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  uint32_t cp = b & (0x3F >> (n - 1));
  for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, n};
}

// The engine's check of a UTF-8 pattern: the first bad sequence in
// [begin, end) with the engine's words for it.
void CheckUtf8(std::string_view s, size_t begin, size_t end) {
  for (size_t i = begin; i < end;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c < 0xC0) Fail(i, Text("Utf8Isolated"));
    if (c >= 0xFE) Fail(i, Text("Utf8Illegal"));
    const size_t extra = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
    if (end - i - 1 < extra) {
      const auto missing = static_cast<int32_t>(extra - (end - i - 1));
      Fail(i, missing == 1 ? Text("Utf8ByteMissing") : Text("Utf8BytesMissing", missing));
    }
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) Fail(i, Text("Utf8TopBits", static_cast<int32_t>(k + 1)));
    const auto d = static_cast<unsigned char>(s[i + 1]);
    switch (extra) {
      case 1:
        if ((c & 0x3E) == 0) Fail(i, Text("Utf8Overlong", 2));
        break;
      case 2:
        if (c == 0xE0 && (d & 0x20) == 0) Fail(i, Text("Utf8Overlong", 3));
        if (c == 0xED && d >= 0xA0) Fail(i, Text("Utf8Surrogate"));
        break;
      case 3:
        if (c == 0xF0 && (d & 0x30) == 0) Fail(i, Text("Utf8Overlong", 4));
        if (c > 0xF4 || (c == 0xF4 && d > 0x8F)) Fail(i, Text("Utf8TooLarge"));
        break;
      default:
        Fail(i, Text("Utf8TooLong", static_cast<int32_t>(extra + 1)));
    }
    i += extra + 1;
  }
}

// ---- Property names ----

std::string LooseName(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// Scripts as the engine knows them: those Unicode 14 encodes. Names of ISO
// codes Unicode does not encode, and the scripts of later versions, are
// unknown to it.
bool IsScript(const std::string& name) {
  const int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str());
  if (code == UCHAR_INVALID_CODE || code >= USCRIPT_KAWI) return false;
  // The scripts some character has; built once.
  static const std::vector<bool> used = [] {
    std::vector<bool> seen(static_cast<size_t>(USCRIPT_CODE_LIMIT), false);
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      UErrorCode status = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(c, &status);
      if (U_SUCCESS(status) && script >= 0 && script < USCRIPT_CODE_LIMIT) seen[static_cast<size_t>(script)] = true;
    }
    return seen;
  }();
  return static_cast<size_t>(code) < used.size() && used[static_cast<size_t>(code)];
}

// Bidi classes go by their short names only (L, AN, ...).
bool IsBidiClass(const std::string& name) {
  const int32_t value = u_getPropertyValueEnum(UCHAR_BIDI_CLASS, name.c_str());
  if (value == UCHAR_INVALID_CODE) return false;
  const char* shortName = u_getPropertyValueName(UCHAR_BIDI_CLASS, value, U_SHORT_PROPERTY_NAME);
  return shortName != nullptr && LooseName(shortName) == name;
}

// The binary properties the engine knows: the Unicode ones, less the few
// that only some libraries add.
bool IsBinaryProperty(const std::string& name);

bool IsBidiBinary(const std::string& value) {
  const UProperty p = u_getPropertyEnum(("bidi" + value).c_str());
  return p == UCHAR_BIDI_CONTROL || p == UCHAR_BIDI_MIRRORED;
}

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
    case UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED:
      return false;
    default:
      return p <= UCHAR_EXTENDED_PICTOGRAPHIC;
  }
}

constexpr std::array<std::string_view, 46> OwnPropertyNames{
    "any", "ascii", "l&", "lc", "xan", "xps", "xsp", "xwd", "xuc", "c",  "cc", "cf", "cn", "co", "cs", "l",
    "ll",  "lm",    "lo", "lt", "lu",  "m",   "mc",  "me",  "mn",  "n",  "nd", "nl", "no", "p",  "pc", "pd",
    "pe",  "pf",    "pi", "po", "ps",  "s",   "sc",  "sk",  "sm",  "so", "z",  "zl", "zp", "zs"};

// A name after \p or \P: general categories, scripts (with sc:/scx:),
// binary properties, bidi classes (bidiXX, bc:XX, bidiclass:XX) and the
// engine's own Any, L& and X.. names.
bool IsKnownProperty(std::string_view written) {
  if (!written.empty() && written.front() == '^') written.remove_prefix(1);
  const std::string name = LooseName(written);
  if (name.empty()) return false;
  if (std::find(OwnPropertyNames.begin(), OwnPropertyNames.end(), name) != OwnPropertyNames.end()) return true;
  const size_t sep = name.find_first_of(":=");
  if (sep != std::string::npos) {
    const std::string key = name.substr(0, sep), value = name.substr(sep + 1);
    if (key == "sc" || key == "scx" || key == "script" || key == "scriptextensions") return IsScript(value);
    // The value names a bidi class, or with "bidi" before it one of the
    // bidi binary properties (bc=Control is Bidi_Control).
    if (key == "bc" || key == "bidiclass") return IsBidiClass(value) || IsBidiBinary(value);
    return false;
  }
  if (IsScript(name) || IsBinaryProperty(name)) return true;
  return name.size() > 4 && name.starts_with("bidi") && IsBidiClass(name.substr(4));
}

// The BMP part of an ICU set as set boundaries.
void AddIcuSet(RegexCharClass& cc, const icu::UnicodeSet& set) {
  for (int32_t r = 0; r < set.getRangeCount(); ++r) {
    const UChar32 first = set.getRangeStart(r);
    const UChar32 last = std::min<UChar32>(set.getRangeEnd(r), 0xFFFF);
    if (first <= last) cc.AddRange(static_cast<char16_t>(first), static_cast<char16_t>(last));
    if (set.getRangeEnd(r) > 0xFFFF) cc.AddRange(0xD800, 0xDFFF);
  }
}

// The set of a known property name. The category names go to the tables;
// the rest take ICU's set of the same property.
void AddProperty(RegexCharClass& cc, std::string_view written, bool negate, bool ignoreCase) {
  if (!written.empty() && written.front() == '^') {
    written.remove_prefix(1);
    negate = !negate;
  }
  const std::string name = LooseName(written);
  if (name.size() <= 2 && name != "l&" && name != "lc") {
    std::u16string category(1, static_cast<char16_t>(name[0] - 32));
    if (name.size() == 2) category += static_cast<char16_t>(name[1]);
    if (RegexCharClass::FindCategory(category)) {
      cc.AddCategoryFromName(category, negate, ignoreCase, 0);
      return;
    }
  }
  std::string icuName;
  if (name == "any" || name == "xuc") icuName = "[\\u0000-\\U0010FFFF]";
  else if (name == "l&" || name == "lc") icuName = "[\\p{Lu}\\p{Ll}\\p{Lt}]";
  else if (name == "xan") icuName = "[\\p{L}\\p{N}]";
  else if (name == "xps" || name == "xsp") icuName = "[\\p{White_Space}]";
  else if (name == "xwd") icuName = "[\\p{L}\\p{N}_]";
  else if (const size_t sep = name.find_first_of(":="); sep != std::string::npos)
    icuName = "[\\p{" + name.substr(0, sep) + "=" + name.substr(sep + 1) + "}]";
  else if (name.starts_with("bidi") && IsBidiClass(name.substr(4)) && !IsBinaryProperty(name))
    icuName = "[\\p{bc=" + name.substr(4) + "}]";
  else icuName = "[\\p{" + name + "}]";
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(icu::UnicodeString::fromUTF8(icuName), status);
  if (U_FAILURE(status)) set = icu::UnicodeSet(0, 0x10FFFF);
  if (negate) set.complement();
  AddIcuSet(cc, set);
}

bool IsPosixClassName(std::string_view name) {
  static constexpr std::array<std::string_view, 14> names{"alpha", "lower", "upper", "alnum", "ascii", "blank", "cntrl",
                                                          "digit", "graph", "print", "punct", "space", "word", "xdigit"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The ASCII members of a POSIX class.
void AddPosixClass(RegexCharClass& cc, std::string_view name, bool negate) {
  RegexCharClass members;
  auto range = [&](char16_t a, char16_t b) { members.AddRange(a, b); };
  if (name == "alpha" || name == "alnum" || name == "upper" || name == "word") range('A', 'Z');
  if (name == "alpha" || name == "alnum" || name == "lower" || name == "word") range('a', 'z');
  if (name == "digit" || name == "alnum" || name == "word" || name == "xdigit") range('0', '9');
  if (name == "xdigit") range('a', 'f'), range('A', 'F');
  if (name == "word") range('_', '_');
  if (name == "ascii") range(0, 0x7F);
  if (name == "blank") range('\t', '\t'), range(' ', ' ');
  if (name == "space") range('\t', '\r'), range(' ', ' ');
  if (name == "cntrl") range(0, 0x1F), range(0x7F, 0x7F);
  if (name == "graph") range(0x21, 0x7E);
  if (name == "print") range(0x20, 0x7E);
  if (name == "punct") range(0x21, 0x2F), range(0x3A, 0x40), range(0x5B, 0x60), range(0x7B, 0x7E);
  if (!negate) {
    cc.AddCharClass(members);
    return;
  }
  char16_t next = 0;
  for (size_t i = 0; i < members.RangeCount(); ++i) {
    const SingleRange r = members.GetRangeAt(i);
    if (r.First > next) cc.AddRange(next, static_cast<char16_t>(r.First - 1));
    next = static_cast<char16_t>(r.Last + 1);
  }
  cc.AddRange(next, 0xFFFF);
}

// Horizontal and vertical white space, as \h and \v name them.
void AddHorizontalSpace(RegexCharClass& cc) {
  for (char16_t c : {u'\t', u' ', u'\u00A0', u'\u1680', u'\u180E', u'\u202F', u'\u205F', u'\u3000'}) cc.AddChar(c);
  cc.AddRange(0x2000, 0x200A);
}
void AddVerticalSpace(RegexCharClass& cc) {
  cc.AddRange('\n', '\r');
  for (char16_t c : {u'\u0085', u'\u2028', u'\u2029'}) cc.AddChar(c);
}

// A code point as UTF-16.
std::u16string Utf16Of(uint32_t cp) {
  if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
  cp -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

// Adds code points first..last; beyond the BMP the surrogates stand for them.
void AddCodePoints(RegexCharClass& cc, uint32_t first, uint32_t last) {
  if (first <= 0xFFFF) cc.AddRange(static_cast<char16_t>(first), static_cast<char16_t>(std::min<uint32_t>(last, 0xFFFF)));
  if (last > 0xFFFF) cc.AddRange(0xD800, 0xDFFF);
}

enum class GroupKind { Top, Capture, Plain, LookAhead, LookBehind, Conditional, Define };

struct Mode {
  int32_t Flags = 0;
  bool ExtendedMore = false;
  bool Extended() const { return (Flags & RegexOptions::IgnorePatternWhitespace) != 0; }
  bool NoCapture() const { return (Flags & RegexOptions::ExplicitCapture) != 0; }
  bool DupNames() const { return (Flags & RegexOptions::PCRE2_DUPNAMES) != 0; }
};

struct Frame {
  GroupKind Kind = GroupKind::Top;
  size_t Open = 0;
  // A capture's number.
  int32_t Number = 0;
  // Where the first branch of variable length became so.
  size_t VariableAt = std::string_view::npos;
  // After (*ACCEPT) or (*FAIL) the rest of the branch has no length.
  bool LengthDone = false;
  Mode Outer;
  int32_t Branches = 1;
  int32_t BranchLength = 0;
  int32_t GroupLength = Unset;
  // The length of the last item, which a quantifier may change.
  int32_t Pending = Unset;
  bool VariableBranch = false;
  bool BranchReset = false;
  int32_t ResetBase = 0;
  int32_t ResetMax = 0;
  // The tree being built (scan only): the group's node, its branches and
  // the current branch, and the last item, not yet added because a
  // quantifier may follow.
  RegexNode* Group = nullptr;
  RegexNode* Alternation = nullptr;
  RegexNode* Concatenation = nullptr;
  RegexNode* Unit = nullptr;
  // An expression conditional whose condition is still to come.
  bool AwaitsCondition = false;
};

// What may follow: a quantifier only after a repeatable item; after a
// quantifier only its lazy/possessive sign, once.
enum class Last { None, Repeatable, Quantified };

class Parser {
 public:
  // The pattern proper is [begin, end); its leading settings end at start.
  Parser(std::string_view text, size_t begin, size_t start, size_t end, Mode mode, bool utf)
      : s_(text), begin_(begin), start_(start), end_(end), initial_(mode), utf_(utf) {}

  RegexTree Run() {
    if (utf_) CheckUtf8(s_, begin_, end_);
    // The pre-pass: every syntax error, the numbering and the names.
    CountCaptures();
    // The scan: references, and the tree.
    RegexTree tree;
    tree.Arena = std::make_unique<RegexNodeArena>();
    arena_ = tree.Arena.get();
    ScanRegex();
    tree.Root = root_;
    if ((initial_.Flags & RegexOptions::PCRE_ANCHORED) != 0) {
      RegexNode* anchored = arena_->New(RegexNode::Concatenation, initial_.Flags);
      anchored->AddChild(arena_->New(RegexNode::MatchStart, initial_.Flags));
      anchored->AddChild(root_);
      tree.Root = anchored;
    }
    tree.CaptureMap = captureMap_;
    tree.CaptureTop = totalCaptures_ + 1;
    tree.Options = initial_.Flags;
    if (!names_.empty()) {
      // Under u names are UTF-8, else a byte is a character.
      const auto wide = [&](const std::string& name) { return utf_ ? Platform::Utf8ToUtf16(name) : Latin1(name); };
      for (const auto& [name, number] : names_) tree.GroupNameMap.emplace(wide(name), number);
      // One name per slot: the group's name, else its number.
      std::vector<std::u16string> slots(static_cast<size_t>(totalCaptures_) + 1);
      for (size_t n = 0; n < slots.size(); ++n) slots[n] = Latin1(std::to_string(n));
      for (const auto& [name, number] : names_)
        if (slots[static_cast<size_t>(number)] == Latin1(std::to_string(number))) slots[static_cast<size_t>(number)] = wide(name);
      tree.GroupNameList = std::move(slots);
    }
    return tree;
  }

 private:
  // ---- The two passes ----

  void CountCaptures() {
    scanOnly_ = true;
    Pass();
    totalCaptures_ = captures_;
    // The references in look-behinds, now that all groups are known: one to
    // a missing group is refused there, and one to a group of variable
    // length (any back reference once group numbers repeat) makes the
    // look-behind's length variable.
    for (const LookbehindReference& r : lookbehindReferences_) {
      // Once group numbers repeat, a back reference has no fixed length,
      // whether its group exists or not.
      if (r.Backref && branchReset_ && r.Number >= 0) {
        LookbehindFails(r.Open, r.Item, Text("LookbehindNotFixed"));
        continue;
      }
      int64_t number = r.Number;
      if (number < 0) {
        if (!HasName(r.Name)) {
          LookbehindFails(r.Open, r.Item, Text(r.Key, Latin1(r.Name)), r.At);
          continue;
        }
        number = NumberOf(r.Name);
      }
      if (number > totalCaptures_) {
        LookbehindFails(r.Open, r.Item, Text(r.Key, number), r.Backref ? SmallReferenceAt(number, r.At) : r.At);
        continue;
      }
      const auto length = groupLengths_.find(static_cast<int32_t>(number));
      if ((r.Backref && branchReset_) || (!r.Backref && r.Enclosing) ||
          (length != groupLengths_.end() && length->second == Variable))
        LookbehindFails(r.Open, r.Item, Text("LookbehindNotFixed"));
    }
    if (lookbehindError_) throw RegexParseException(static_cast<int32_t>(lookbehindError_->At), lookbehindError_->Message);
  }

  // The scan refuses references to missing groups in their order; the
  // shapes of conditionals only after all of them.
  void ScanRegex() {
    scanOnly_ = false;
    Pass();
    if (shapeError_) Fail(shapeError_->first, shapeError_->second);
  }

  void Pass() {
    captures_ = 0;
    mode_ = initial_;
    frames_.assign(1, Frame{});
    if (!scanOnly_) {
      root_ = arena_->New(RegexNode::Capture, mode_.Flags);
      root_->SetM(0);
      root_->SetN(-1);
      StartGroup(frames_.back(), root_);
    }
    last_ = Last::None;
    size_t i = start_;
    while (i < end_) i = ReadItem(i);
    if (frames_.size() > 1) Fail(end_, Text("NotEnoughParens"));
    EndBranch();
    if (!scanOnly_) {
      Frame& top = frames_.back();
      FinishBranch(top);
      root_->AddChild(top.Alternation);
    }
  }

  bool Building() const { return !scanOnly_; }
  Frame& Top() { return frames_.back(); }

  // ---- The tree ----

  void StartGroup(Frame& f, RegexNode* group) {
    f.Group = group;
    f.Alternation = arena_->New(RegexNode::Alternation, mode_.Flags);
    f.Concatenation = arena_->New(RegexNode::Concatenation, mode_.Flags);
    f.Unit = nullptr;
  }

  // The current branch is complete: it goes to the group's alternation (to
  // a conditional itself).
  void FinishBranch(Frame& f) {
    RegexNode* concatenation = f.Concatenation;
    concatenation->ReverseLeft();
    const int32_t kind = f.Group->Kind();
    if (kind == RegexNode::ReferenceConditional || kind == RegexNode::ExpressionConditional) f.Group->AddChild(concatenation);
    else f.Alternation->AddChild(concatenation);
    f.Concatenation = arena_->New(RegexNode::Concatenation, mode_.Flags);
  }

  RegexNode* Node(int32_t kind) { return arena_->New(kind, mode_.Flags); }
  RegexNode* CharNode(uint32_t cp) {
    const bool ignoreCase = (mode_.Flags & RegexOptions::IgnoreCase) != 0;
    if (cp > 0xFFFF) return arena_->NewText(RegexNode::Text, mode_.Flags, Utf16Of(cp));
    auto ch = static_cast<char16_t>(cp);
    if (ignoreCase) ch = UnicodeData::ToLower(ch, RegexFCD::CultureFor(mode_.Flags | RegexOptions::CultureInvariant));
    return arena_->NewChar(RegexNode::Char, mode_.Flags, ch);
  }
  RegexNode* SetNode(RegexCharClass& cc) {
    if ((mode_.Flags & RegexOptions::IgnoreCase) != 0)
      cc.AddLowercase(RegexFCD::CultureFor(mode_.Flags | RegexOptions::CultureInvariant));
    return arena_->NewText(RegexNode::Set, mode_.Flags, cc.ToStringClass());
  }
  RegexNode* FixedSet(const std::u16string& set) { return arena_->NewText(RegexNode::Set, mode_.Flags, set); }

  // ---- Items and lengths ----

  void Flush() {
    Frame& f = Top();
    if (f.Pending != Unset && !f.LengthDone) {
      f.BranchLength = AddLength(f.BranchLength, f.Pending);
      if (f.BranchLength == Variable && f.VariableAt == std::string_view::npos) f.VariableAt = pendingAt_;
    }
    f.Pending = Unset;
    if (f.Unit) {
      f.Concatenation->AddChild(f.Unit);
      f.Unit = nullptr;
    }
  }

  // An item a quantifier may follow; its node only while building.
  void Atom(int32_t length, RegexNode* node = nullptr) {
    Flush();
    pendingAt_ = itemAt_;
    acceptPending_ = false;
    assertionPending_ = false;
    Top().Pending = length;
    Top().Unit = node;
    last_ = Last::Repeatable;
  }

  void Assertion(RegexNode* node = nullptr) {
    Flush();
    if (node) Top().Concatenation->AddChild(node);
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
    f.LengthDone = false;
    if (Building()) FinishBranch(f);
    if (f.BranchReset) {
      f.ResetMax = std::max(f.ResetMax, captures_);
      captures_ = f.ResetBase;
    }
  }

  void OpenGroup(size_t at, GroupKind kind, Mode inner, int32_t nodeKind = RegexNode::Group) {
    if (frames_.size() > NestLimit) Fail(at + 1, Text("TooDeeplyNested"));
    Flush();
    Frame f;
    f.Kind = kind;
    f.Open = at;
    f.Outer = mode_;
    mode_ = inner;
    if (kind == GroupKind::LookBehind) mode_.Flags |= RegexOptions::RightToLeft;
    else if (kind == GroupKind::LookAhead) mode_.Flags &= ~RegexOptions::RightToLeft;
    f.AwaitsCondition = nodeKind == RegexNode::ExpressionConditional;
    if (Building()) StartGroup(f, Node(nodeKind));
    frames_.push_back(f);
    last_ = Last::None;
  }

  RegexNode* OpenedGroup() { return Top().Group; }

  // A look-behind the engine refuses: the first by its opening, within one
  // the first item refused. The error itself is at the opening.
  // A reference met at the same item goes first (the engine looks the
  // group up before it takes its length).
  void LookbehindFails(size_t open, size_t item, std::string message, size_t at = std::string_view::npos) {
    // The engine walks look-behinds depth first: the first item refused
    // goes first, nested look-behinds included.
    (void)open;
    const std::tuple<size_t, size_t, int> order{item, 0, at == std::string_view::npos ? 1 : 0};
    if (!lookbehindError_ || order < lookbehindError_->Order)
      lookbehindError_ = LookbehindError{order, at == std::string_view::npos ? open : at, std::move(message)};
  }

  void CloseGroup(size_t at) {
    if (frames_.size() == 1) Fail(at, Text("TooManyParens"));
    EndBranch();
    Frame f = frames_.back();
    frames_.pop_back();
    mode_ = f.Outer;
    if (f.BranchReset) captures_ = std::max(f.ResetMax, captures_);
    int32_t length = f.GroupLength;
    switch (f.Kind) {
      case GroupKind::LookBehind:
        // Frames_ no longer hold this one: it is taken in when it stands at
        // the top level or where an enclosing look-behind's length is.
        if (f.VariableBranch && scanOnly_ && (!InLookbehind() || InLookbehindLength()))
          LookbehindFails(f.Open, f.VariableAt, Text("LookbehindNotFixed"));
        length = 0;
        break;
      case GroupKind::LookAhead:
        length = 0;
        break;
      case GroupKind::Conditional:
        if (f.Branches > 2 && !scanOnly_ && !shapeError_) shapeError_.emplace(f.Open, Text("TooManyAlternates"));
        break;
      case GroupKind::Define:
        if (f.Branches > 1 && !scanOnly_ && !shapeError_)
          shapeError_.emplace(f.Open + 3, Text("DefineMoreThanOneBranch"));
        length = 0;
        break;
      default:
        break;
    }
    RegexNode* group = nullptr;
    if (Building()) {
      group = f.Group;
      const int32_t kind = group->Kind();
      // The node's own options are the ones in force where it opened.
      const Mode inner = mode_;
      mode_ = f.Kind == GroupKind::LookBehind ? Mode{inner.Flags | RegexOptions::RightToLeft, inner.ExtendedMore} : inner;
      FinishBranch(f);
      mode_ = inner;
      if (kind != RegexNode::ReferenceConditional && kind != RegexNode::ExpressionConditional) group->AddChild(f.Alternation);
    }
    // The condition of an expression conditional is its first child.
    Frame& outer = Top();
    if (outer.AwaitsCondition) {
      outer.AwaitsCondition = false;
      if (group) outer.Group->AddChild(group);
      last_ = Last::None;
      return;
    }
    if (f.Kind == GroupKind::Capture && scanOnly_)
      groupLengths_[f.Number] = f.VariableBranch ? Variable : f.GroupLength;
    itemAt_ = f.Open;
    Atom(length, group);
    assertionPending_ = f.Kind == GroupKind::LookAhead;
  }

  // A quantifier at i whose counts are min..max (max < 0: no upper bound).
  size_t Quantify(size_t i, size_t after, int64_t min, int64_t max) {
    if (last_ != Last::Repeatable) {
      if (last_ == Last::Quantified) Fail(after - 1, Text("NestedQuantify", OneByte(s_[i])));
      Fail(after - 1, Text("QuantifyAfterNothing"));
    }
    Frame& f = Top();
    // A quantified (*ACCEPT) stands in a group of its own: the branch goes
    // on. A quantified assertion still has no length; a range of counts
    // makes any other item's length variable.
    if (acceptPending_) f.LengthDone = false;
    if (!assertionPending_) {
      if (min != max) f.Pending = Variable;
      else if (f.Pending > 0) f.Pending = static_cast<int32_t>(f.Pending * min);
      else if (f.Pending == Variable && min == 0) f.Pending = 0;
    }
    last_ = Last::Quantified;
    // \E (and an empty \Q\E) stands for nothing, and in extended mode blanks
    // and comments may stand before the sign too.
    size_t sign = after;
    while (sign < end_) {
      if (s_.substr(sign, end_ - sign).starts_with("\\Q\\E")) {
        sign += 4;
      } else if (s_.substr(sign, end_ - sign).starts_with("\\E")) {
        sign += 2;
      } else if (mode_.Extended() && IsExtendedSpace(s_[sign])) {
        ++sign;
      } else if (mode_.Extended() && s_[sign] == '#') {
        while (sign < end_ && s_[sign] != '\n') ++sign;
      } else if (s_.substr(sign, end_ - sign).starts_with("(?#")) {
        const size_t close = s_.find(')', sign);
        if (close == std::string_view::npos || close >= end_) break;
        sign = close + 1;
      } else {
        break;
      }
    }
    const bool hasSign = sign < end_ && (s_[sign] == '+' || s_[sign] == '?');
    if (Building() && f.Unit) {
      const bool possessive = hasSign && s_[sign] == '+';
      const bool lazy = !possessive && ((hasSign && s_[sign] == '?') != ((mode_.Flags & RegexOptions::PCRE_UNGREEDY) != 0));
      RegexNode* q = f.Unit->MakeQuantifier(lazy, static_cast<int32_t>(min),
                                            max < 0 ? RegexNode::Infinite : static_cast<int32_t>(max));
      f.Unit = possessive ? q->MakePossessive() : q;
    }
    return hasSign ? sign + 1 : after;
  }

  // A {n}, {n,} or {n,m} quantifier at i: its end, or npos when the brace is
  // a literal.
  size_t ReadBraces(size_t i, int64_t& min, int64_t& max) const {
    size_t k = i + 1;
    // A count too big is refused at the digit that passes the limit.
    size_t tooBig = std::string_view::npos;
    auto number = [&](int64_t& value) {
      const size_t start = k;
      value = 0;
      while (k < end_ && IsDigit(s_[k])) {
        value = std::min<int64_t>(value * 10 + (s_[k] - '0'), MaxRepeat + 1);
        ++k;
        if (value > MaxRepeat && tooBig == std::string_view::npos) tooBig = k;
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
    if (tooBig != std::string_view::npos) Fail(tooBig, Text("QuantifierTooBig"));
    if (max >= 0 && max < min) Fail(k, Text("IllegalRange"));
    return k + 1;
  }

  size_t CharLength(size_t i) const {
    if (!utf_) return 1;
    return DecodeUtf8(s_, i).second;
  }
  uint32_t CharAt(size_t i) const {
    if (!utf_) return static_cast<unsigned char>(s_[i]);
    return DecodeUtf8(s_, i).first;
  }

  size_t ReadItem(size_t i) {
    itemAt_ = i;
    const char c = s_[i];
    if (mode_.Extended()) {
      if (IsExtendedSpace(c)) return i + 1;
      if (c == '#') {
        while (i < end_ && s_[i] != '\n') ++i;
        return i;
      }
    }
    switch (c) {
      case '\\':
        return ScanBackslash(i);
      case '^':
        Assertion(Building() ? RegexNewlines::CreateCircumflex(*arena_, mode_.Flags) : nullptr);
        return i + 1;
      case '$':
        Assertion(Building() ? RegexNewlines::CreateDollar(*arena_, mode_.Flags) : nullptr);
        return i + 1;
      case '.':
        Atom(1, Building() ? RegexNewlines::CreateDot(*arena_, mode_.Flags) : nullptr);
        return i + 1;
      case '[':
        return ScanCharClass(i);
      case '(':
        return ScanGroupOpen(i);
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
        Atom(1, Building() ? CharNode('{') : nullptr);
        return i + 1;
      }
      default:
        Atom(1, Building() ? CharNode(CharAt(i)) : nullptr);
        return i + CharLength(i);
    }
  }

  // ---- References ----

  // A numbered reference, checked once all groups are known. In a
  // look-behind the engine checks it with the look-behind's length, before
  // the other references: the pre-pass notes it for that.
  void CheckNumber(size_t at, int64_t number, std::string_view key, bool backref = false) {
    if (scanOnly_) {
      if (backref && !inCondition_ && number < 10 && !firstSmallReference_.contains(static_cast<int32_t>(number)))
        firstSmallReference_.emplace(static_cast<int32_t>(number), at);
      if (InLookbehindLength() && !inCondition_)
        lookbehindReferences_.push_back({Lookbehind().Open, itemAt_, at, number, {}, key, backref, Encloses(number)});
      return;
    }
    if (number > totalCaptures_) Fail(backref && !inCondition_ ? SmallReferenceAt(number, at) : at, Text(key, number));
  }

  // The engine places every back reference to groups 1 to 9 where the
  // first one to that group stands.
  size_t SmallReferenceAt(int64_t number, size_t at) const {
    const auto it = firstSmallReference_.find(static_cast<int32_t>(number));
    return it == firstSmallReference_.end() ? at : it->second;
  }

  // A signed reference: a relative one counts the groups opened so far and
  // is checked at once (at parseAt), an absolute one once all groups are
  // known (at compileAt). Returns the absolute group number.
  int64_t CheckSigned(size_t parseAt, size_t compileAt, char sign, int64_t number, bool call, std::string_view key) {
    if (sign == '-') {
      if (number == 0 || number > captures_) Fail(parseAt, Text(key, -number));
      return captures_ - number + 1;
    }
    if (sign == '+') {
      if (number == 0) Fail(parseAt, Text("RelativeZero"));
      CheckNumber(compileAt, captures_ + number, key, !call);
      return captures_ + number;
    }
    if (number == 0 && !call) Fail(compileAt + 1, Text(key, number));
    CheckNumber(compileAt, number, key, !call);
    return number;
  }

  bool HasName(const std::string& name) const { return byName_.contains(name); }
  int32_t NumberOf(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? 0 : names_[it->second].second;
  }

  // A reference by name: checked in the scan, in the order the references
  // stand, as the engine checks them once all names are known.
  void ReferName(size_t at, const std::string& name, std::string_view key, bool backref = false) {
    if (scanOnly_) {
      if (InLookbehindLength() && !inCondition_)
        lookbehindReferences_.push_back({Lookbehind().Open, itemAt_, at, -1, name, key, backref, false});
      return;
    }
    if (!HasName(name)) Fail(at, Text(key, Latin1(name)));
  }

  // A group name from i up to the terminator; returns the index after it.
  // Names are word characters (under u, letters and decimal digits of any
  // script), not starting with a digit, of at most 32 code units.
  size_t ReadName(size_t i, char terminator, std::string& name) const {
    if (i >= end_) Fail(end_, Text("InvalidGroupName"));
    if (IsNameUnit(i) == NameUnit::Digit) Fail(i, Text("InvalidGroupName"));
    size_t k = i;
    while (k < end_ && IsNameUnit(k) != NameUnit::None) k += CharLength(k);
    if (k - i > MaxNameLength) Fail(k, Text("NameTooLong"));
    if (k == i) Fail(k, Text("InvalidGroupName"));
    if (k >= end_ || s_[k] != terminator) Fail(k, Text("NameSyntax"));
    name.assign(s_.substr(i, k - i));
    return k + 1;
  }

  enum class NameUnit { None, Letter, Digit };
  NameUnit IsNameUnit(size_t k) const {
    const char c = s_[k];
    if (IsDigit(c)) return NameUnit::Digit;
    if (IsAsciiLetter(c) || c == '_') return NameUnit::Letter;
    if (!utf_ || static_cast<unsigned char>(c) < 0x80) return NameUnit::None;
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(DecodeUtf8(s_, k).first));
    if ((mask & U_GC_ND_MASK) != 0) return NameUnit::Digit;
    return (mask & U_GC_L_MASK) != 0 ? NameUnit::Letter : NameUnit::None;
  }

  // A number with an optional sign at i; npos when there is none.
  // An overflow (a group number above the engine's limit) is reported at
  // the digit that passes it, or at `overflowAt` when given.
  size_t ReadSigned(size_t i, char& sign, int64_t& number, size_t overflowAt = std::string_view::npos) const {
    sign = 0;
    size_t k = i;
    if (k < end_ && (s_[k] == '+' || s_[k] == '-')) sign = s_[k++];
    if (k >= end_ || !IsDigit(s_[k])) return std::string_view::npos;
    number = 0;
    while (k < end_ && IsDigit(s_[k])) {
      number = number * 10 + (s_[k++] - '0');
      if (number > MaxGroupNumber)
        Fail(overflowAt == std::string_view::npos ? k : overflowAt, Text("GroupNumberTooBig"));
    }
    return k;
  }



  RegexNode* Reference(int32_t kind, int64_t number) {
    if (!Building()) return nullptr;
    RegexNode* node = Node(kind);
    node->SetM(static_cast<int32_t>(std::clamp<int64_t>(number, 0, MaxGroupNumber)));
    return node;
  }
  // A reference by name, resolved once the pre-pass knows every name.
  RegexNode* NamedReference(int32_t kind, const std::string& name) { return Reference(kind, NumberOf(name)); }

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
      case 'N':
        // \N{U+hhh} is a character, read as \x{hhh}; any other \N is not.
        if (j + 3 < end_ && s_[j + 1] == '{' && s_[j + 2] == 'U' && s_[j + 3] == '+') {
          if (!utf_) Fail(j + 1, Text("UnicodeNameOnlyUtf"));
          return ReadBracedHex(j + 4, value);
        }
        return std::string_view::npos;
      case 'x': {
        size_t k = j + 1;
        if (k < end_ && s_[k] == '{') return ReadBracedHex(k + 1, value);
        value = 0;
        for (int n = 0; n < 2 && k < end_ && IsHex(s_[k]); ++n) value = value * 16 + HexValue(s_[k++]);
        return k;
      }
      case 'o': {
        size_t k = j + 1;
        if (k >= end_ || s_[k] != '{') Fail(k >= end_ ? j : k, Text("MissingBraceAfterO"));
        ++k;
        if (k >= end_ || s_[k] == '}') Fail(k, Text("DigitsMissing"));
        uint64_t v = 0;
        while (k < end_ && s_[k] >= '0' && s_[k] <= '7') v = std::min<uint64_t>(v * 8 + (s_[k++] - '0'), 0x7FFFFFFF);
        if (v > (utf_ ? 0x10FFFFu : 0xFFu)) Fail(k, Text("CodePointTooLarge"));
        if (k >= end_ || s_[k] != '}') Fail(k >= end_ ? k - 1 : k, Text("NonOctalInBraces"));
        if (utf_ && v >= 0xD800 && v <= 0xDFFF) Fail(k, Text("SurrogateCodePoint"));
        value = static_cast<uint32_t>(v);
        return k + 1;
      }
      case 'c': {
        if (j + 1 >= end_) Fail(end_, Text("MissingControl"));
        const auto next = static_cast<unsigned char>(s_[j + 1]);
        if (next < 32 || next > 126) Fail(j + 1, Text("UnrecognizedControl"));
        value = (next >= 'a' && next <= 'z' ? next - 32 : next) ^ 0x40;
        return j + 2;
      }
      case 'F':
      case 'L':
      case 'l':
      case 'U':
      case 'u':
        Fail(j + 1, Text("UnsupportedEscape"));
      default:
        break;
    }
    if (c >= '0' && c <= '7') {
      // Up to three octal digits.
      size_t k = j;
      uint32_t v = 0;
      for (int n = 0; n < 3 && k < end_ && s_[k] >= '0' && s_[k] <= '7'; ++n) v = v * 8 + static_cast<uint32_t>(s_[k++] - '0');
      if (!utf_ && v > 0xFF) Fail(k, Text("OctalTooLarge"));
      value = v;
      return k;
    }
    return std::string_view::npos;
  }

  // The hex digits of \x{...} from k, and the "}".
  size_t ReadBracedHex(size_t k, uint32_t& value) const {
    if (k >= end_ || s_[k] == '}') Fail(k, Text("DigitsMissing"));
    uint64_t v = 0;
    while (k < end_ && IsHex(s_[k])) v = std::min<uint64_t>(v * 16 + HexValue(s_[k++]), 0x7FFFFFFF);
    // Too large is seen while reading the digits; a missing "}" after.
    if (v > (utf_ ? 0x10FFFFu : 0xFFu)) Fail(k, Text("CodePointTooLarge"));
    if (k >= end_ || s_[k] != '}') Fail(k >= end_ ? k - 1 : k, Text("NonHexInBraces"));
    if (utf_ && v >= 0xD800 && v <= 0xDFFF) Fail(k, Text("SurrogateCodePoint"));
    value = static_cast<uint32_t>(v);
    return k + 1;
  }

  void CheckCodePoint(size_t at, uint64_t v) const {
    if (v > (utf_ ? 0x10FFFFu : 0xFFu)) Fail(at, Text("CodePointTooLarge"));
    if (utf_ && v >= 0xD800 && v <= 0xDFFF) Fail(at, Text("SurrogateCodePoint"));
  }

  // \p or \P at i (the backslash); returns the index after the property and
  // the name in `name`.
  size_t ReadProperty(size_t i, std::string_view& name) const {
    size_t k = i + 2;
    if (k >= end_) Fail(k, Text("MalformedSlashP"));
    if (s_[k] == '{') {
      // The engine reads at most 48 characters of a name, not counting
      // blanks, "_" and "-", and no NUL.
      size_t close = k + 1;
      if (close < end_ && s_[close] == '^') ++close;
      for (int counted = 0;; ++close) {
        if (close >= end_) Fail(end_, Text("MalformedSlashP"));
        const char c = s_[close];
        if (c == '}') break;
        if (c == '\0') Fail(close + 1, Text("MalformedSlashP"));
        if (c == '_' || c == '-' || IsPhpSpace(c)) continue;
        if (++counted == 49) Fail(close + 1, Text("MalformedSlashP"));
      }
      name = s_.substr(k + 1, close - k - 1);
      if (!IsKnownProperty(name)) Fail(close + 1, Text("UnknownProperty", Latin1(name)));
      return close + 1;
    }
    if (!IsAsciiLetter(s_[k])) Fail(k + 1, Text("MalformedSlashP"));
    name = s_.substr(k, 1);
    if (!IsKnownProperty(name)) Fail(k + 1, Text("UnknownProperty", Latin1(name)));
    return k + 1;
  }

  RegexNode* PropertySet(std::string_view name, bool negate) {
    if (!Building()) return nullptr;
    RegexCharClass cc;
    AddProperty(cc, name, negate, (mode_.Flags & RegexOptions::IgnoreCase) != 0);
    return SetNode(cc);
  }

  // The sets of \d \s \w \h \v and their negations: ASCII ones without u,
  // Unicode ones with it.
  void AddClassEscape(RegexCharClass& cc, char e) const {
    const bool negate = e >= 'A' && e <= 'Z';
    const bool ascii = !utf_;
    switch (e | 0x20) {
      case 'd': cc.AddDigit(ascii, negate, 0); break;
      case 's': cc.AddSpace(ascii, negate); break;
      case 'w': cc.AddWord(ascii, negate); break;
      case 'h':
      case 'v': {
        RegexCharClass members;
        if ((e | 0x20) == 'h') AddHorizontalSpace(members);
        else AddVerticalSpace(members);
        if (!negate) {
          cc.AddCharClass(members);
        } else {
          char16_t next = 0;
          for (size_t r = 0; r < members.RangeCount(); ++r) {
            const SingleRange range = members.GetRangeAt(r);
            if (range.First > next) cc.AddRange(next, static_cast<char16_t>(range.First - 1));
            next = static_cast<char16_t>(range.Last + 1);
          }
          cc.AddRange(next, 0xFFFF);
        }
        break;
      }
      default: break;
    }
  }

  RegexNode* ClassEscapeNode(char e) {
    if (!Building()) return nullptr;
    RegexCharClass cc;
    AddClassEscape(cc, e);
    return SetNode(cc);
  }

  size_t ScanBackslash(size_t i) {
    const size_t j = i + 1;
    if (j >= end_) Fail(end_, Text("IllegalEndEscape"));
    const char c = s_[j];
    if (c >= '1' && c <= '9') {
      // A back reference when below 10, starting with 8 or 9, or naming a
      // group opened before it; otherwise an octal character.
      // The engine reads at most the numbers below 214748364 here; a longer
      // run of digits is no reference.
      size_t k = j;
      int64_t n = 0;
      bool number = true;
      while (k < end_ && IsDigit(s_[k])) {
        n = n * 10 + (s_[k++] - '0');
        if (n > 214748363) {
          number = false;
          break;
        }
      }
      if (number && (n < 10 || c == '8' || c == '9' || n <= captures_)) {
        if (n > MaxGroupNumber) Fail(k, Text("GroupNumberTooBig"));
        CheckNumber(k - 1, n, "UndefinedBackref", true);
        Atom(Unknown, Reference(RegexNode::Backreference, n));
        return k;
      }
    }
    uint32_t value = 0;
    if (const size_t after = ReadCharacterEscape(i, value); after != std::string_view::npos) {
      Atom(1, Building() ? CharNode(value) : nullptr);
      return after;
    }
    switch (c) {
      case 'g':
        return ScanGEscape(i);
      case 'k': {
        const size_t k = j + 1;
        const char open = k < end_ ? s_[k] : 0;
        const char close = open == '<' ? '>' : open == '\'' ? '\'' : open == '{' ? '}' : 0;
        if (!close) Fail(k, Text("MalformedNameRef"));
        std::string name;
        const size_t after = ReadName(k + 1, close, name);
        ReferName(k + 1, name, "UndefinedNameRef", true);
        Atom(Unknown, NamedReference(RegexNode::Backreference, name));
        return after;
      }
      case 'N': {
        const size_t k = j + 1;
        if (k < end_ && s_[k] == '{') {
          int64_t min = 0, max = 0;
          if (ReadBraces(k, min, max) == std::string_view::npos) Fail(k, Text("UnsupportedEscape"));
        }
        // Any character but a newline.
        Atom(1, Building() ? arena_->NewChar(RegexNode::NotChar, mode_.Flags, u'\n') : nullptr);
        return k;
      }
      case 'p':
      case 'P': {
        std::string_view name;
        const size_t after = ReadProperty(i, name);
        Atom(1, PropertySet(name, c == 'P'));
        return after;
      }
      case 'Q': {
        size_t k = j + 1;
        while (k < end_ && !(s_[k] == '\\' && k + 1 < end_ && s_[k + 1] == 'E')) {
          // Each character is an item of its own: a quantifier after \E
          // repeats only the last.
          Atom(1, Building() ? CharNode(CharAt(k)) : nullptr);
          k += CharLength(k);
        }
        return k < end_ ? k + 2 : k;
      }
      case 'E':
        return j + 1;
      case 'b':
      case 'B':
        Assertion(Building() ? Node(c == 'b' ? RegexNode::WordBoundary : RegexNode::NonWordBoundary) : nullptr);
        return j + 1;
      case 'A':
        Assertion(Building() ? Node(RegexNode::TextStart) : nullptr);
        return j + 1;
      case 'G':
        Assertion(Building() ? Node(RegexNode::MatchStart) : nullptr);
        return j + 1;
      case 'z':
        Assertion(Building() ? Node(RegexNode::TextEnd) : nullptr);
        return j + 1;
      case 'Z':
        Assertion(Building() ? RegexNewlines::CreateEndZ(*arena_, mode_.Flags) : nullptr);
        return j + 1;
      case 'K':
        Assertion(Building() ? Node(RegexNode::ResetMatchStart) : nullptr);
        return j + 1;
      case 'C':
        if (utf_ && scanOnly_ && InLookbehindLength()) LookbehindFails(Lookbehind().Open, i, Text("LookbehindBackslashC"));
        Atom(1, Building() ? FixedSet(RegexCharClass::AnyClass()) : nullptr);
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
        Atom(1, ClassEscapeNode(c));
        return j + 1;
      case 'R':
        Atom(Variable, Building() ? RegexNewlines::CreateLineBreak(*arena_, mode_.Flags) : nullptr);
        return j + 1;
      case 'X':
        Atom(Variable, Building() ? FixedSet(RegexCharClass::AnyClass()) : nullptr);
        return j + 1;
      default:
        break;
    }
    if (IsAsciiLetter(c)) Fail(j, Text("unrecognized_character_after_backslash", OneByte(c)));
    Atom(1, Building() ? CharNode(CharAt(j)) : nullptr);
    return j + CharLength(j);
  }

  // Whether group n is open here (0, the whole pattern, always is).
  bool Encloses(int64_t n) const {
    return n == 0 || std::any_of(frames_.begin(), frames_.end(), [&](const Frame& f) {
             return f.Kind == GroupKind::Capture && f.Number == n;
           });
  }

  // In a look-behind, at a place its length takes in.
  // A nested look-behind is taken in only where its enclosing one's is.
  bool InLookbehindLength() const {
    bool done = false, inside = false;
    for (auto f = frames_.rbegin(); f != frames_.rend(); ++f) {
      done = done || f->LengthDone;
      if (f->Kind == GroupKind::LookBehind) {
        if (done) return false;
        inside = true;
      }
    }
    return inside;
  }

  bool InLookbehind() const {
    return std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.Kind == GroupKind::LookBehind; });
  }
  const Frame& Lookbehind() const {
    return *std::find_if(frames_.rbegin(), frames_.rend(), [](const Frame& f) { return f.Kind == GroupKind::LookBehind; });
  }

  size_t ScanGEscape(size_t i) {
    const size_t k = i + 2;
    if (k >= end_) Fail(k, Text("MalformedG"));
    const char open = s_[k];
    if (open == '<' || open == '\'' || open == '{') {
      // \g<..> and \g'..' call a group; \g{..} refers back to one.
      const bool call = open != '{';
      const char close = open == '<' ? '>' : open == '\'' ? '\'' : '}';
      const int32_t kind = call ? RegexNode::SubroutineCall : RegexNode::Backreference;
      const std::string_view key = call ? "UndefinedSubpattern" : "UndefinedBackref";
      char sign = 0;
      int64_t n = 0;
      if (const size_t after = ReadSigned(k + 1, sign, n, k); after != std::string_view::npos) {
        if (after >= end_ || s_[after] != close) Fail(k, Text("MalformedG"));
        const int64_t number = CheckSigned(k, after, sign, n, call, key);
        Atom(Unknown, Reference(kind, number));
        return after + 1;
      }
      std::string name;
      const size_t after = ReadName(k + 1, close, name);
      ReferName(k + 1, name, call ? "UndefinedSubpattern" : "UndefinedNameRef", !call);
      Atom(Unknown, NamedReference(kind, name));
      return after;
    }
    char sign = 0;
    int64_t n = 0;
    const size_t after = ReadSigned(k, sign, n);
    if (after == std::string_view::npos) Fail(k, Text("MalformedG"));
    const int64_t number = CheckSigned(after, after - 1, sign, n, false, "UndefinedBackref");
    Atom(Unknown, Reference(RegexNode::Backreference, number));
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

  size_t ScanCharClass(size_t i) {
    size_t close = 0;
    if (IsPosixSyntax(i, close)) {
      if (s_[i + 1] == ':') Fail(i, Text("PosixOutsideClass"));
      Fail(i, Text("PosixCollating"));
    }
    RegexCharClass cc;
    const bool build = Building();
    size_t k = i + 1;
    if (k < end_ && s_[k] == '^') {
      cc.SetNegated(true);
      ++k;
    }
    bool first = true;
    bool quoted = false;
    // Ranges go item by item, as the engine reads them: the last literal
    // (which a "-" may follow to start a range), and the start of a range
    // whose "-" has been read. \E, an empty \Q\E and blanks under xx stand
    // between items for nothing.
    int64_t lastLiteral = -1;
    int64_t rangeStart = -1;
    while (true) {
      if (k >= end_) Fail(end_, Text("UnterminatedBracket"));
      const char c = s_[k];
      if (c == ']' && !first && !quoted) {
        // A "-" just before the end is itself a member.
        if (build && rangeStart >= 0) cc.AddChar(u'-');
        break;
      }
      const bool wasFirst = first;
      first = false;
      if (quoted) {
        if (c == '\\' && k + 1 < end_ && s_[k + 1] == 'E') {
          quoted = false;
          first = wasFirst;
          k += 2;
          continue;
        }
      } else if (mode_.ExtendedMore && (c == ' ' || c == '\t')) {
        first = wasFirst;
        ++k;
        continue;
      }
      int64_t value = -1;
      bool isSet = false;
      char classLetter = 0;
      if (quoted) {
        value = CharAt(k);
        k += CharLength(k);
      } else if (c == '[' && IsPosixSyntax(k, close)) {
        if (rangeStart >= 0) Fail(k + 1, Text("BadClassInCharRange", OneByte(':')));
        if (s_[k + 1] != ':') Fail(k, Text("PosixCollating"));
        std::string_view name = s_.substr(k + 2, close - k - 4);
        const bool negate = !name.empty() && name.front() == '^';
        if (negate) name.remove_prefix(1);
        if (!IsPosixClassName(name)) Fail(k + (negate ? 3 : 2), Text("UnknownPosixClass"));
        if (build) AddPosixClass(cc, name, negate);
        isSet = true;
        classLetter = ':';
        k = close;
      } else if (c == '\\') {
        if (k + 1 >= end_) Fail(end_, Text("IllegalEndEscape"));
        const char e = s_[k + 1];
        uint32_t v = 0;
        if (e == 'Q') {
          // Up to \E every character stands for itself, a range's end too.
          quoted = true;
          first = wasFirst;
          k += 2;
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
          if (rangeStart >= 0) Fail(k + 2, Text("BadClassInCharRange", OneByte(e)));
          std::string_view name;
          k = ReadProperty(k, name);
          if (build) AddProperty(cc, name, e == 'P', false);
          isSet = true;
          classLetter = e;
        } else if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W' || e == 'h' || e == 'H' ||
                   e == 'v' || e == 'V') {
          if (build) AddClassEscape(cc, e);
          isSet = true;
          classLetter = e;
          k += 2;
        } else if (e == 'B' || e == 'R' || e == 'X' || e == 'N' || e == 'A' || e == 'z' || e == 'Z' || e == 'G' ||
                   e == 'K' || e == 'C' || e == 'k') {
          if (rangeStart >= 0) Fail(k + 2, Text("BadClassInCharRange", OneByte(e)));
          if (e == 'N') Fail(k + 2, Text("NotInClassN"));
          Fail(k + 1, Text("EscapeInvalidInClass"));
        } else if (IsAsciiLetter(e) && e != 'g') {
          Fail(k + 1, Text("unrecognized_character_after_backslash", OneByte(e)));
        } else {
          value = CharAt(k + 1);
          k += 1 + CharLength(k + 1);
        }
      } else if (c == '-' && lastLiteral >= 0 && rangeStart < 0) {
        // A range begins.
        rangeStart = lastLiteral;
        lastLiteral = -1;
        ++k;
        continue;
      } else {
        value = CharAt(k);
        k += CharLength(k);
      }
      if (isSet) {
        if (rangeStart >= 0) Fail(k, Text("BadClassInCharRange", OneByte(classLetter)));
        // A set right before a "-" that does not end the class: refused.
        if (k + 1 < end_ && s_[k] == '-' && s_[k + 1] != ']') Fail(k, Text("BadClassInCharRange", OneByte(classLetter)));
        lastLiteral = -1;
        continue;
      }
      if (rangeStart >= 0) {
        // At the last byte of the range's end, as the engine counts.
        if (value < rangeStart) Fail(k - 1, Text("ReversedCharRange"));
        if (build) AddCodePoints(cc, static_cast<uint32_t>(rangeStart), static_cast<uint32_t>(value));
        rangeStart = -1;
        continue;
      }
      if (build) AddCodePoints(cc, static_cast<uint32_t>(value), static_cast<uint32_t>(value));
      lastLiteral = value;
    }
    Atom(1, build ? SetNode(cc) : nullptr);
    return k + 1;
  }

  // ---- Groups ----

  size_t ScanGroupOpen(size_t i) {
    size_t k = i + 1;
    if (k < end_ && s_[k] == '*') return ScanVerb(i);
    if (k >= end_ || s_[k] != '?') {
      if (mode_.NoCapture()) {
        OpenGroup(i, GroupKind::Plain, mode_);
      } else {
        OpenCapture(i);
      }
      return k;
    }
    ++k;
    if (k >= end_) Fail(k, Text("UnrecognizedGrouping"));
    const char c = s_[k];
    switch (c) {
      case '#': {
        const size_t close = s_.find(')', k);
        if (close == std::string_view::npos || close >= end_) Fail(end_, Text("UnterminatedComment"));
        return close + 1;
      }
      case ':':
        OpenGroup(i, GroupKind::Plain, mode_);
        return k + 1;
      case '>':
        OpenGroup(i, GroupKind::Plain, mode_, RegexNode::Atomic);
        return k + 1;
      case '|':
        OpenGroup(i, GroupKind::Plain, mode_);
        Top().BranchReset = true;
        branchReset_ = true;
        Top().ResetBase = captures_;
        return k + 1;
      case '=':
        OpenGroup(i, GroupKind::LookAhead, mode_, RegexNode::PositiveLookaround);
        return k + 1;
      case '!':
        OpenGroup(i, GroupKind::LookAhead, mode_, RegexNode::NegativeLookaround);
        return k + 1;
      case '*':
        // A non-atomic look-ahead.
        OpenGroup(i, GroupKind::LookAhead, mode_, RegexNode::PositiveLookaround);
        return k + 1;
      case '<':
        if (k + 1 < end_ && (s_[k + 1] == '=' || s_[k + 1] == '!' || s_[k + 1] == '*')) {
          OpenGroup(i, GroupKind::LookBehind, mode_,
                    s_[k + 1] == '!' ? RegexNode::NegativeLookaround : RegexNode::PositiveLookaround);
          return k + 2;
        }
        return OpenNamed(i, k + 1, '>');
      case '\'':
        return OpenNamed(i, k + 1, '\'');
      case 'P': {
        if (k + 1 >= end_) Fail(k + 1, Text("UnrecognizedGrouping"));
        const char p = s_[k + 1];
        if (p == '<') return OpenNamed(i, k + 2, '>');
        if (p == '=' || p == '>') {
          std::string name;
          const size_t after = ReadName(k + 2, ')', name);
          const bool call = p == '>';
          ReferName(k + 2, name, call ? "UndefinedSubpattern" : "UndefinedNameRef", !call);
          Atom(Unknown, NamedReference(call ? RegexNode::SubroutineCall : RegexNode::Backreference, name));
          return after;
        }
        Fail(k + 1, Text("UnrecognizedGrouping"));
      }
      case '&': {
        std::string name;
        const size_t after = ReadName(k + 1, ')', name);
        ReferName(k + 1, name, "UndefinedSubpattern");
        Atom(Unknown, NamedReference(RegexNode::SubroutineCall, name));
        return after;
      }
      case 'R':
        if (k + 1 < end_ && s_[k + 1] == ')') {
          CheckNumber(k + 1, 0, "UndefinedSubpattern");
          Atom(Unknown, Reference(RegexNode::SubroutineCall, 0));
          return k + 2;
        }
        Fail(k + 1, Text("RecursionNotClosed"));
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
      if (after >= end_ || s_[after] != ')') Fail(after, Text("NotEnoughParens"));
      const int64_t number = CheckSigned(after, after, sign, n, true, "UndefinedSubpattern");
      Atom(Unknown, Reference(RegexNode::SubroutineCall, number));
      return after + 1;
    }
    return ReadOptions(i, k);
  }

  void OpenCapture(size_t at) {
    const int32_t number = ++captures_;
    if (number > MaxGroupNumber) Fail(at, Text("TooManyGroups"));
    OpenGroup(at, GroupKind::Capture, mode_, RegexNode::Capture);
    Top().Number = number;
    if (scanOnly_) captureMap_.emplace(number, static_cast<int32_t>(at - begin_));
    if (Building()) {
      OpenedGroup()->SetM(number);
      OpenedGroup()->SetN(-1);
    }
  }

  size_t OpenNamed(size_t i, size_t nameStart, char terminator) {
    std::string name;
    const size_t after = ReadName(nameStart, terminator, name);
    OpenCapture(i);
    const int32_t number = captures_;
    if (scanOnly_ && !namedNumbers_.contains({name, number})) {
      // The same name again (a different number) and another name of the
      // same number are refused, whichever was named first; under J the
      // first is allowed.
      const auto sameName = byName_.find(name);
      const auto sameNumber = byNumber_.find(number);
      const size_t none = names_.size();
      const size_t nameAt = sameName == byName_.end() || mode_.DupNames() ? none : sameName->second;
      const size_t numberAt = sameNumber == byNumber_.end() ? none : sameNumber->second;
      if (nameAt < numberAt) Fail(after, Text("DuplicateSubpatternName", Latin1(name)));
      if (numberAt < none) Fail(after, Text("DifferentSubpatternNames", number));
      byName_.try_emplace(name, names_.size());
      byNumber_.try_emplace(number, names_.size());
      namedNumbers_.emplace(name, number);
      names_.emplace_back(name, number);
    }
    return after;
  }

  size_t ReadOptions(size_t i, size_t k) {
    Mode o = mode_;
    bool negate = false;
    // After "^" (all options off) no "-" may follow.
    const bool caret = k < end_ && s_[k] == '^';
    if (caret) {
      o.Flags &= ~(RegexOptions::IgnoreCase | RegexOptions::Multiline | RegexOptions::ExplicitCapture |
                   RegexOptions::Singleline | RegexOptions::IgnorePatternWhitespace | RegexOptions::PCRE_UNGREEDY);
      o.ExtendedMore = false;
      ++k;
    }
    auto set = [&](int32_t flag) {
      if (negate) o.Flags &= ~flag;
      else o.Flags |= flag;
    };
    for (; k < end_; ++k) {
      const char c = s_[k];
      if (c == ')' || c == ':') break;
      switch (c) {
        case '-':
          if (caret) Fail(k, Text("HyphenInOptions"));
          if (negate) Fail(k, Text("UnrecognizedGrouping"));
          negate = true;
          break;
        case 'x':
          if (k + 1 < end_ && s_[k + 1] == 'x') {
            ++k;
            o.ExtendedMore = !negate;
          }
          set(RegexOptions::IgnorePatternWhitespace);
          if (negate) o.ExtendedMore = false;
          break;
        case 'n': set(RegexOptions::ExplicitCapture); break;
        case 'J': set(RegexOptions::PCRE2_DUPNAMES); break;
        case 'i': set(RegexOptions::IgnoreCase); break;
        case 'm': set(RegexOptions::Multiline); break;
        case 's': set(RegexOptions::Singleline); break;
        case 'U': set(RegexOptions::PCRE_UNGREEDY); break;
        default:
          Fail(k, Text("UnrecognizedGrouping"));
      }
    }
    if (k >= end_) Fail(end_, Text("NotEnoughParens"));
    if (s_[k] == ':') {
      OpenGroup(i, GroupKind::Plain, o);
      return k + 1;
    }
    mode_ = o;
    Assertion();
    return k + 1;
  }

  size_t ReadCallout(size_t k) {
    size_t m = k + 1;
    if (m < end_ && IsDigit(s_[m])) {
      // Refused at the digit that makes the number too big.
      int32_t n = 0;
      while (m < end_ && IsDigit(s_[m])) {
        n = n * 10 + (s_[m] - '0');
        ++m;
        if (n > 255) Fail(m, Text("CalloutNumberTooBig"));
      }
    } else if (m < end_ && s_[m] != ')') {
      static constexpr std::string_view delimiters = "`'\"^%#${";
      const char open = s_[m];
      if (delimiters.find(open) == std::string_view::npos) Fail(m, Text("CalloutDelimiter"));
      const char close = open == '{' ? '}' : open;
      size_t end = m + 1;
      // A doubled delimiter stands for itself.
      for (;; end += 2) {
        end = s_.find(close, end);
        if (end == std::string_view::npos || end >= end_) Fail(m, Text("CalloutStringEnd"));
        if (end + 1 >= end_ || s_[end + 1] != close) break;
      }
      m = end + 1;
    }
    if (m >= end_ || s_[m] != ')') Fail(m, Text("CalloutClose"));
    Assertion(Building() ? Node(RegexNode::Empty) : nullptr);
    return m + 1;
  }

  size_t OpenConditional(size_t i, size_t k) {
    inCondition_ = true;
    const size_t after = ReadCondition(i, k);
    inCondition_ = false;
    return after;
  }

  // Past comments, blanks and # comments under x, \Q and \E: what the
  // engine reads as nothing before it looks for a condition's assertion.
  size_t SkipEmptyItems(size_t at) const {
    while (at < end_) {
      const std::string_view rest = s_.substr(at, end_ - at);
      if (mode_.Extended() && IsExtendedSpace(rest[0])) {
        ++at;
      } else if (mode_.Extended() && rest[0] == '#') {
        while (at < end_ && s_[at] != '\n') ++at;
      } else if (rest.starts_with("\\Q") || rest.starts_with("\\E")) {
        at += 2;
      } else if (rest.starts_with("(?#")) {
        const size_t close = s_.find(')', at);
        if (close == std::string_view::npos || close >= end_) Fail(end_, Text("UnterminatedComment"));
        at = close + 1;
      } else {
        break;
      }
    }
    return at;
  }

  size_t ReadCondition(size_t i, size_t k) {
    // k is the '(' of the condition.
    const size_t m = k + 1;
    if (m >= end_) Fail(end_, Text("IllegalCondition"));
    const char c = s_[m];
    // An assertion as the condition, perhaps after a callout: opened as a
    // group of its own inside. `open` is the assertion's "(".
    const auto isAssertion = [&](size_t open, bool calloutAllowed) {
      if (end_ - open - 1 < 3) return false;
      const char a = s_[open + 1], b = s_[open + 2];
      if (a == '*') return b >= 'a' && b <= 'z';
      if (a != '?') return false;
      if (b == 'C') return calloutAllowed;
      if (b == '<') return s_[open + 3] == '=' || s_[open + 3] == '!';
      return b == '=' || b == '!';
    };
    if (c == '?' || c == '*') {
      // Comments (and what follows them that stands for nothing) may come
      // before the assertion.
      if (s_.substr(k, end_ - k).starts_with("(?#")) k = SkipEmptyItems(k);
      if (k >= end_) Fail(end_, Text("NotEnoughParens"));
      if (!isAssertion(k, true)) Fail(k + CharLength(k) - 1, Text("IllegalCondition"));
      OpenGroup(i, GroupKind::Conditional, mode_, RegexNode::ExpressionConditional);
      if (s_[k + 2] != 'C') return k;
      // What stands for nothing may come between the callout and the
      // assertion.
      const size_t after = SkipEmptyItems(ReadCallout(k + 2));
      if (after >= end_) Fail(end_, Text("NotEnoughParens"));
      // The engine steps back one byte from past the character it read.
      if (s_[after] != '(' || !isAssertion(after, false)) Fail(after + CharLength(after) - 1, Text("IllegalCondition"));
      return after;
    }
    auto closeAt = [&](size_t at) {
      if (at >= end_ || s_[at] != ')') Fail(at, Text("MalformedReference", Latin1(s_.substr(m, std::min(at, end_) - m))));
      return at + 1;
    };
    size_t after;
    GroupKind kind = GroupKind::Conditional;
    int32_t nodeKind = RegexNode::ReferenceConditional;
    int64_t target = 0;
    char sign = 0;
    int64_t n = 0;
    if (const size_t num = ReadSigned(m, sign, n); num != std::string_view::npos) {
      if (sign == 0 && n == 0) Fail(num, Text("ConditionZero"));
      // The engine notes the reference two before the end of its number.
      target = CheckSigned(num, num - 2, sign, n, false, "UndefinedReference");
      after = closeAt(num);
    } else if (c == 'R' && m + 1 < end_ && s_[m + 1] == '&') {
      std::string name;
      after = ReadName(m + 2, ')', name);
      ReferName(m + 2, name, "UndefinedReference");
    } else if (c == '<' || c == '\'') {
      std::string name;
      const size_t end = ReadName(m + 1, c == '<' ? '>' : '\'', name);
      ReferName(m + 1, name, "UndefinedReference");
      target = NumberOf(name);
      after = closeAt(end);
    } else if (end_ - m >= 10 && s_.substr(m, 7) == "VERSION" && s_[m + 7] != ')') {
      // VERSION, ">=" or "=", a major number and at most two digits of a
      // minor one.
      size_t r = m + 7;
      if (r < end_ && s_[r] == '>') ++r;
      if (r >= end_ || s_[r] != '=') Fail(r, Text("VersionCondition"));
      ++r;
      const size_t digits = r;
      int32_t major = 0;
      while (r < end_ && IsDigit(s_[r])) {
        major = std::min(major * 10 + (s_[r++] - '0'), 100000);
        if (major > 1000) Fail(r, Text("VersionCondition"));
      }
      if (r == digits) Fail(r, Text("VersionCondition"));
      if (r < end_ && s_[r] == '.') {
        if (++r >= end_ || !IsDigit(s_[r])) Fail(r, Text("VersionCondition"));
        if (++r >= end_) Fail(r, Text("VersionCondition"));
        if (IsDigit(s_[r])) ++r;
      }
      if (r >= end_ || s_[r] != ')') Fail(r, Text("VersionCondition"));
      after = r + 1;
    } else {
      // A name: DEFINE, R or R and a group number (recursion tests), or a
      // group's name.
      std::string name;
      after = ReadName(m, ')', name);
      if (name == "DEFINE") {
        kind = GroupKind::Define;
        nodeKind = RegexNode::Define;
      } else if (name[0] == 'R' && std::all_of(name.begin() + 1, name.end(), IsDigit)) {
        int64_t number = 0;
        for (size_t r = 1; r < name.size(); ++r) number = std::min<int64_t>(number * 10 + (name[r] - '0'), 1 << 20);
        if (name.size() > 1) CheckNumber(m, number, "UndefinedReference");
      } else {
        ReferName(m, name, "UndefinedReference");
        target = NumberOf(name);
      }
    }
    OpenGroup(i, kind, mode_, nodeKind);
    if (Building() && nodeKind == RegexNode::ReferenceConditional)
      OpenedGroup()->SetM(static_cast<int32_t>(std::clamp<int64_t>(target, 0, MaxGroupNumber)));
    return after;
  }

  // "(*" at i: a backtracking verb, or with a lower-case name a look-around
  // or atomic group written as a word.
  size_t ScanVerb(size_t i) {
    size_t k = i + 2;
    // "(*" at the end or before ")": nothing; the "*" is then a quantifier
    // that follows nothing.
    if (k >= end_ || s_[k] == ')') {
      Assertion();
      return i + 1;
    }
    const size_t nameStart = k;
    while (k < end_ && (IsAsciiLetter(s_[k]) || IsDigit(s_[k]) || s_[k] == '_')) ++k;
    if (k - nameStart > MaxNameLength) Fail(k, Text("NameTooLong"));
    const std::string_view name = s_.substr(nameStart, k - nameStart);
    if (s_[nameStart] >= 'a' && s_[nameStart] <= 'z') {
      struct Assertion {
        std::string_view Name;
        GroupKind Kind;
        int32_t NodeKind;
      };
      static constexpr std::array<Assertion, 17> assertions{{
          {"pla", GroupKind::LookAhead, RegexNode::PositiveLookaround},
          {"positive_lookahead", GroupKind::LookAhead, RegexNode::PositiveLookaround},
          {"nla", GroupKind::LookAhead, RegexNode::NegativeLookaround},
          {"negative_lookahead", GroupKind::LookAhead, RegexNode::NegativeLookaround},
          {"napla", GroupKind::LookAhead, RegexNode::PositiveLookaround},
          {"non_atomic_positive_lookahead", GroupKind::LookAhead, RegexNode::PositiveLookaround},
          {"plb", GroupKind::LookBehind, RegexNode::PositiveLookaround},
          {"positive_lookbehind", GroupKind::LookBehind, RegexNode::PositiveLookaround},
          {"nlb", GroupKind::LookBehind, RegexNode::NegativeLookaround},
          {"negative_lookbehind", GroupKind::LookBehind, RegexNode::NegativeLookaround},
          {"naplb", GroupKind::LookBehind, RegexNode::PositiveLookaround},
          {"non_atomic_positive_lookbehind", GroupKind::LookBehind, RegexNode::PositiveLookaround},
          {"atomic", GroupKind::Plain, RegexNode::Atomic},
          {"sr", GroupKind::Plain, RegexNode::Group},
          {"script_run", GroupKind::Plain, RegexNode::Group},
          {"asr", GroupKind::Plain, RegexNode::Atomic},
          {"atomic_script_run", GroupKind::Plain, RegexNode::Atomic},
      }};
      if (k >= end_ || s_[k] != ':') Fail(k, Text("AlphaAssertion"));
      for (const Assertion& a : assertions)
        if (a.Name == name) {
          // A condition must be an assertion, not an atomic group.
          if (Top().AwaitsCondition && a.Kind == GroupKind::Plain) Fail(k, Text("AtomicAssertion"));
          OpenGroup(i, a.Kind, mode_, a.NodeKind);
          // The engine places a look-behind written as a word at its name.
          if (a.Kind == GroupKind::LookBehind) Top().Open = i + 2;
          return k + 1;
        }
      Fail(k, Text("AlphaAssertion"));
    }
    if (k >= end_ || (s_[k] != ':' && s_[k] != ')')) Fail(k, Text("InvalidBacktrackingVerb", Latin1(name)));
    struct Verb {
      std::string_view Name;
      int32_t Code;
      // 1: an argument is needed; 0 or -1: it may be given.
      int Argument;
    };
    static constexpr std::array<Verb, 9> verbs{{{"", 0, 1},
                                               {"MARK", 0, 1},
                                               {"ACCEPT", 45, -1},
                                               {"F", RegexNode::Nothing, -1},
                                               {"FAIL", RegexNode::Nothing, -1},
                                               {"COMMIT", 46, -1},
                                               {"PRUNE", 47, 0},
                                               {"SKIP", 48, 0},
                                               {"THEN", 49, 0}}};
    const auto verb = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.Name == name; });
    if (verb == verbs.end()) Fail(k, Text("InvalidBacktrackingVerb", Latin1(name)));
    // An empty argument is no argument.
    if (s_[k] == ':' && k + 1 < end_ && s_[k + 1] == ')') ++k;
    if (verb->Argument > 0 && s_[k] != ':') Fail(k, Text("MarkNeedsArgument"));
    if (s_[k] == ':') {
      // The argument runs to the next ")", whatever it holds.
      const size_t close = s_.find(')', k + 1);
      if (close == std::string_view::npos || close >= end_) Fail(end_, Text("InvalidBacktrackingVerb", Latin1(name)));
      if (close - k - 1 > MaxVerbNameLength) Fail(close, Text("VerbNameTooLong"));
      k = close;
    }
    RegexNode* node = nullptr;
    if (Building()) {
      // A mark names a place and does nothing else.
      if (verb->Code == 0) {
        node = Node(RegexNode::Empty);
      } else if (verb->Code == RegexNode::Nothing) {
        node = Node(RegexNode::Nothing);
      } else {
        node = Node(RegexNode::BacktrackingVerb);
        node->SetM(verb->Code);
      }
    }
    // Only (*ACCEPT) may be repeated.
    if (verb->Code == 45 || verb->Code == RegexNode::Nothing) {
      Flush();
      Top().LengthDone = true;
    }
    if (verb->Code == 45) {
      Atom(0, node);
      acceptPending_ = true;
    }
    else Assertion(node);
    return k + 1;
  }

  std::string_view s_;
  size_t begin_;
  size_t start_;
  size_t end_;
  Mode initial_;
  Mode mode_;
  bool utf_;
  bool scanOnly_ = true;
  int32_t captures_ = 0;
  int32_t totalCaptures_ = 0;
  std::vector<Frame> frames_;
  Last last_ = Last::None;
  // Every name with its number, in order, and indexes into them.
  std::vector<std::pair<std::string, int32_t>> names_;
  std::unordered_map<std::string, size_t> byName_;
  std::unordered_map<int32_t, size_t> byNumber_;
  std::set<std::pair<std::string, int32_t>> namedNumbers_;
  std::unordered_map<int32_t, int32_t> captureMap_;
  struct LookbehindError {
    std::tuple<size_t, size_t, int> Order;
    size_t At;
    std::string Message;
  };
  struct LookbehindReference {
    size_t Open;
    size_t Item;
    size_t At;
    int64_t Number;  // -1: by name
    std::string Name;
    std::string_view Key;
    bool Backref;
    // The group holds the look-behind: a call of it recurses.
    bool Enclosing;
  };
  std::optional<LookbehindError> lookbehindError_;
  std::vector<LookbehindReference> lookbehindReferences_;
  std::unordered_map<int32_t, int32_t> groupLengths_;
  bool branchReset_ = false;
  // The item a quantifier would take is (*ACCEPT), or an assertion.
  bool acceptPending_ = false;
  bool assertionPending_ = false;
  std::unordered_map<int32_t, size_t> firstSmallReference_;
  std::optional<std::pair<size_t, std::string>> shapeError_;
  // Reading a condition's reference, which a look-behind's length leaves
  // alone.
  bool inCondition_ = false;
  size_t itemAt_ = 0;
  size_t pendingAt_ = 0;
  RegexNodeArena* arena_ = nullptr;
  RegexNode* root_ = nullptr;
};

// ---- Delimiters, modifiers and leading settings ----

// The leading settings PHP's engine reads before the pattern: their flags,
// and where the pattern proper begins.
size_t ReadLeadingSettings(std::string_view s, size_t i, size_t end, int32_t& flags, bool& utf) {
  static constexpr std::array<std::string_view, 17> plain{
      "UTF",    "UTF8",         "UCP", "NOTEMPTY", "NOTEMPTY_ATSTART", "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR",
      "NO_JIT", "NO_START_OPT", "CR",  "LF",       "CRLF",             "ANYCRLF",         "ANY",
      "NUL",    "BSR_ANYCRLF",  "BSR_UNICODE"};
  static constexpr std::array<std::string_view, 4> limits{"LIMIT_HEAP=", "LIMIT_MATCH=", "LIMIT_DEPTH=",
                                                          "LIMIT_RECURSION="};
  while (i + 2 < end && s[i] == '(' && s[i + 1] == '*') {
    const size_t close = s.find(')', i + 2);
    if (close == std::string_view::npos || close >= end) return i;
    const std::string_view name = s.substr(i + 2, close - i - 2);
    bool known = std::find(plain.begin(), plain.end(), name) != plain.end();
    for (std::string_view l : limits)
      if (name.starts_with(l) && name.size() > l.size() &&
          std::all_of(name.begin() + static_cast<std::ptrdiff_t>(l.size()), name.end(), IsDigit))
        known = true;
    if (!known) return i;
    if (name == "UTF" || name == "UTF8") {
      utf = true;
      flags |= RegexOptions::PCRE_UTF8;
    }
    const auto newline = [&](int32_t field) { flags = (flags & ~RegexOptions::NewlineMask) | field; };
    if (name == "CR") newline(RegexOptions::PCRE_NEWLINE_CR);
    if (name == "LF") newline(RegexOptions::PCRE_NEWLINE_LF);
    if (name == "CRLF") newline(RegexOptions::PCRE_NEWLINE_CRLF);
    if (name == "ANY") newline(RegexOptions::PCRE_NEWLINE_ANY);
    if (name == "ANYCRLF") newline(RegexOptions::PCRE_NEWLINE_ANYCRLF);
    if (name == "BSR_ANYCRLF") flags = (flags & ~RegexOptions::BsrMask) | RegexOptions::PCRE_BSR_ANYCRLF;
    if (name == "BSR_UNICODE") flags = (flags & ~RegexOptions::BsrMask) | RegexOptions::PCRE_BSR_UNICODE;
    i = close + 1;
  }
  return i;
}

}  // namespace

RegexTree RegexParser::Parse(std::string_view pattern, int32_t options) {
  // Blanks before the delimiter are skipped, as PHP does.
  size_t i = 0;
  while (i < pattern.size() && IsPhpSpace(pattern[i])) ++i;
  if (i == pattern.size()) throw RegexParseException(Text("regular_expression_empty"));
  const char delimiter = pattern[i];
  if (delimiter == '\0') Fail(i, Text("delimiter_nul"));
  if (IsAsciiLetter(delimiter) || IsDigit(delimiter) || delimiter == '\\') Fail(i, Text("delimiter_alnum_backslash"));
  const size_t begin = i + 1;
  char closing = delimiter;
  if (delimiter == '(') closing = ')';
  else if (delimiter == '[') closing = ']';
  else if (delimiter == '{') closing = '}';
  else if (delimiter == '<') closing = '>';
  size_t end = begin;
  if (closing == delimiter) {
    while (end < pattern.size() && pattern[end] != delimiter) end += pattern[end] == '\\' && end + 1 < pattern.size() ? 2 : 1;
    if (end >= pattern.size()) Fail(i, Text("preg_no_end_delimiter", OneByte(delimiter)));
  } else {
    int depth = 1;
    for (; end < pattern.size(); ++end) {
      const char c = pattern[end];
      if (c == '\\' && end + 1 < pattern.size()) ++end;
      else if (c == closing && --depth == 0) break;
      else if (c == delimiter) ++depth;
    }
    if (end >= pattern.size()) Fail(i, Text("preg_no_end_matching_delimiter", OneByte(closing)));
  }
  Mode mode;
  mode.Flags = options;
  bool utf = false;
  for (size_t m = end + 1; m < pattern.size(); ++m) {
    switch (pattern[m]) {
      case 'i': mode.Flags |= RegexOptions::PCRE_CASELESS; break;
      case 'm': mode.Flags |= RegexOptions::PCRE_MULTILINE; break;
      case 'n': mode.Flags |= RegexOptions::PCRE2_NO_AUTO_CAPTURE; break;
      case 's': mode.Flags |= RegexOptions::PCRE_DOTALL; break;
      case 'x': mode.Flags |= RegexOptions::PCRE_EXTENDED; break;
      case 'A': mode.Flags |= RegexOptions::PCRE_ANCHORED; break;
      case 'D': mode.Flags |= RegexOptions::PCRE_DOLLAR_ENDONLY; break;
      case 'U': mode.Flags |= RegexOptions::PCRE_UNGREEDY; break;
      case 'X': mode.Flags |= RegexOptions::PCRE_EXTRA; break;
      case 'S': mode.Flags |= RegexOptions::PCRE_S; break;
      case 'J': mode.Flags |= RegexOptions::PCRE2_DUPNAMES; break;
      case 'u':
        mode.Flags |= RegexOptions::PCRE_UTF8;
        utf = true;
        break;
      case ' ':
      case '\n':
      case '\r':
        break;
      case 'e': Fail(m, Text("modifier_e_removed"));
      case '\0': Fail(m, Text("modifier_nul"));
      default: Fail(m, Text("modifier_unknown", OneByte(pattern[m])));
    }
  }
  // Positions count the settings too: they are part of what PHP hands its
  // engine. One the engine does not know is left to be read (and refused)
  // as a verb.
  const size_t start = ReadLeadingSettings(pattern, begin, end, mode.Flags, utf);
  return Parser(pattern, begin, start, end, mode, utf).Run();
}

}  // namespace Quillon::Library::RegularExpressions
