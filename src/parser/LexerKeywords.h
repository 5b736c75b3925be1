#pragma once
// The keywords of code and the table the lexer finds them in: a label is a
// keyword when its letters, in any case, are one of them. Kept in a header of
// its own so that the lexer's hot path can look a label up inline.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "text/Tokens.h"

namespace Quillon::PHP::Syntax::LexerKeywords {

// The keywords by their lower-cased ASCII text.
struct Keyword {
  std::string_view Word;
  Tokens Token;
};
inline constexpr Keyword kKeywords[] = {
    {"as", Tokens::T_AS},
    {"do", Tokens::T_DO},
    {"fn", Tokens::T_FN},
    {"if", Tokens::T_IF},
    {"or", Tokens::T_LOGICAL_OR},
    {"and", Tokens::T_LOGICAL_AND},
    {"die", Tokens::T_EXIT},
    {"for", Tokens::T_FOR},
    {"new", Tokens::T_NEW},
    {"try", Tokens::T_TRY},
    {"use", Tokens::T_USE},
    {"var", Tokens::T_VAR},
    {"xor", Tokens::T_LOGICAL_XOR},
    {"case", Tokens::T_CASE},
    {"echo", Tokens::T_ECHO},
    {"else", Tokens::T_ELSE},
    {"eval", Tokens::T_EVAL},
    {"exit", Tokens::T_EXIT},
    {"goto", Tokens::T_GOTO},
    {"list", Tokens::T_LIST},
    {"array", Tokens::T_ARRAY},
    {"break", Tokens::T_BREAK},
    {"catch", Tokens::T_CATCH},
    {"class", Tokens::T_CLASS},
    {"clone", Tokens::T_CLONE},
    {"const", Tokens::T_CONST},
    {"empty", Tokens::T_EMPTY},
    {"endif", Tokens::T_ENDIF},
    {"final", Tokens::T_FINAL},
    {"isset", Tokens::T_ISSET},
    {"match", Tokens::T_MATCH},
    {"print", Tokens::T_PRINT},
    {"throw", Tokens::T_THROW},
    {"trait", Tokens::T_TRAIT},
    {"unset", Tokens::T_UNSET},
    {"while", Tokens::T_WHILE},
    {"yield", Tokens::T_YIELD},
    {"elseif", Tokens::T_ELSEIF},
    {"endfor", Tokens::T_ENDFOR},
    {"global", Tokens::T_GLOBAL},
    {"public", Tokens::T_PUBLIC},
    {"return", Tokens::T_RETURN},
    {"static", Tokens::T_STATIC},
    {"switch", Tokens::T_SWITCH},
    {"__dir__", Tokens::T_DIR},
    {"declare", Tokens::T_DECLARE},
    {"default", Tokens::T_DEFAULT},
    {"extends", Tokens::T_EXTENDS},
    {"finally", Tokens::T_FINALLY},
    {"foreach", Tokens::T_FOREACH},
    {"include", Tokens::T_INCLUDE},
    {"private", Tokens::T_PRIVATE},
    {"require", Tokens::T_REQUIRE},
    {"__file__", Tokens::T_FILE},
    {"__line__", Tokens::T_LINE},
    {"abstract", Tokens::T_ABSTRACT},
    {"callable", Tokens::T_CALLABLE},
    {"continue", Tokens::T_CONTINUE},
    {"endwhile", Tokens::T_ENDWHILE},
    {"function", Tokens::T_FUNCTION},
    {"readonly", Tokens::T_READONLY},
    {"__class__", Tokens::T_CLASS_C},
    {"__trait__", Tokens::T_TRAIT_C},
    {"endswitch", Tokens::T_ENDSWITCH},
    {"insteadof", Tokens::T_INSTEADOF},
    {"interface", Tokens::T_INTERFACE},
    {"namespace", Tokens::T_NAMESPACE},
    {"protected", Tokens::T_PROTECTED},
    {"__method__", Tokens::T_METHOD_C},
    {"enddeclare", Tokens::T_ENDDECLARE},
    {"endforeach", Tokens::T_ENDFOREACH},
    {"implements", Tokens::T_IMPLEMENTS},
    {"instanceof", Tokens::T_INSTANCEOF},
    {"__function__", Tokens::T_FUNC_C},
    {"__property__", Tokens::T_PROPERTY_C},
    {"include_once", Tokens::T_INCLUDE_ONCE},
    {"require_once", Tokens::T_REQUIRE_ONCE},
    {"__namespace__", Tokens::T_NS_C},
    // These two take more than their letters; LabelOrKeyword decides.
    {"__halt_compiler", Tokens::T_HALT_COMPILER},
    {"enum", Tokens::T_ENUM},
};

// A keyword's slot: a hash of its length and of three of its characters, each
// with bit 5 set, which makes a letter's two cases one and leaves every other
// character one of its own. No two keywords share a slot (checked below), so a
// label is compared with one keyword at most.
constexpr uint32_t kKeywordSlots = 256;
constexpr uint32_t KeywordSlot(size_t n, uint32_t first, uint32_t third, uint32_t last) {
  return (static_cast<uint32_t>(n) * 155u + (first | 0x20u) * 146u + (last | 0x20u) * 36u + (third | 0x20u) * 6u) &
         (kKeywordSlots - 1);
}
// The third character, or the second of a two-letter word.
template <class TChar>
constexpr uint32_t KeywordSlot(const TChar* w, size_t n) {
  return KeywordSlot(n, static_cast<uint32_t>(w[0]), static_cast<uint32_t>(w[n > 2 ? 2 : 1]),
                     static_cast<uint32_t>(w[n - 1]));
}

constexpr size_t kMinKeywordLength = 2, kMaxKeywordLength = 15;

// What a keyword takes beyond its letters, which Lexer::Keyword looks at: nothing
// (most of them), what follows it, or what follows only where that is a "(".
enum class KeywordTail : uint8_t { None, LooksAhead, BeforeParenthesis };

// A keyword's characters with what a label's character is or-ed with before
// the comparison: 0x20 for a letter, so that either case matches, else 0.
struct KeywordEntry {
  char16_t Word[kMaxKeywordLength] = {};
  char16_t Fold[kMaxKeywordLength] = {};
  uint8_t Length = 0;
  KeywordTail Tail = KeywordTail::None;
  Tokens Token = Tokens::T_STRING;
};

struct KeywordTable {
  uint8_t Slots[kKeywordSlots] = {};  // a keyword's index plus one; 0 is no keyword
  KeywordEntry Entries[std::size(kKeywords)] = {};
};

constexpr KeywordTable MakeKeywordTable() {
  KeywordTable table;
  for (size_t k = 0; k < std::size(kKeywords); ++k) {
    std::string_view w = kKeywords[k].Word;
    if (w.size() < kMinKeywordLength || w.size() > kMaxKeywordLength) throw "keyword length out of range";
    KeywordEntry& e = table.Entries[k];
    for (size_t i = 0; i < w.size(); ++i) {
      e.Word[i] = static_cast<char16_t>(w[i]);
      e.Fold[i] = w[i] >= 'a' && w[i] <= 'z' ? 0x20 : 0;
    }
    e.Length = static_cast<uint8_t>(w.size());
    e.Token = kKeywords[k].Token;
    switch (e.Token) {
      case Tokens::T_HALT_COMPILER:
      case Tokens::T_ENUM:
      case Tokens::T_YIELD:
        e.Tail = KeywordTail::LooksAhead;
        break;
      case Tokens::T_PUBLIC:
      case Tokens::T_PROTECTED:
      case Tokens::T_PRIVATE:
        e.Tail = KeywordTail::BeforeParenthesis;
        break;
      default:
        break;
    }
    uint32_t h = KeywordSlot(w.data(), w.size());
    if (table.Slots[h] != 0) throw "two keywords share a slot";
    table.Slots[h] = static_cast<uint8_t>(k + 1);
  }
  return table;
}

inline constexpr KeywordTable kKeywordTable = MakeKeywordTable();

// The keyword a label (any case) is, or null.
inline const KeywordEntry* FindKeyword(const char16_t* s, size_t n) {
  if (n - kMinKeywordLength > kMaxKeywordLength - kMinKeywordLength) return nullptr;
  const uint8_t k = kKeywordTable.Slots[KeywordSlot(s, n)];
  if (k == 0) return nullptr;
  const KeywordEntry& e = kKeywordTable.Entries[k - 1];
  if (e.Length != n) return nullptr;
  // A unit from 0x80 on never matches, as every keyword is ASCII.
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<char16_t>(s[i] | e.Fold[i]) != e.Word[i]) return nullptr;
  }
  return &e;
}

}  // namespace Quillon::PHP::Syntax::LexerKeywords
