#pragma once
// A token provider over another one that turns keyword tokens into names
// (T_STRING) where the language level does not know the keyword yet, and, from
// PHP 8.0 on, where a reserved word is part of a namespaced name (next to a
// "\"). It keeps the kinds of the current token, the one before it and at
// most one token of lookahead; the value, position and text it answers always
// belong to the token whose kind it returned last, even when the inner
// provider has already moved one token further (the current token's are then
// copied just before the inner provider moves on, which only a keyword next to
// a possible "\" needs).
//
// A virtual hook attaches a TTokenData value to every token (the token buffer
// of completion keeps each token's colouring category there); tokens without
// data (VoidStruct) do not ask it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "parser/ITokenProvider.h"
#include "parser/SemanticValueType.h"
#include "platform/Exceptions.h"
#include "platform/ForceInline.h"
#include "platform/VoidStruct.h"
#include "syntax/SyntaxErrors.h"
#include "text/LanguageFeatures.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax {

namespace Detail {

// Reserved words that PHP 8 reads as part of a name when they touch a "\".
// Kinds left out on purpose: __halt_compiler, "yield from", the casts and the
// asymmetric-visibility keywords.
inline constexpr Tokens kNamespacedNameKeywords[] = {
    Tokens::T_INCLUDE,    Tokens::T_INCLUDE_ONCE, Tokens::T_EVAL,       Tokens::T_REQUIRE,    Tokens::T_REQUIRE_ONCE,
    Tokens::T_LOGICAL_OR, Tokens::T_LOGICAL_XOR,  Tokens::T_LOGICAL_AND, Tokens::T_INSTANCEOF, Tokens::T_NEW,
    Tokens::T_CLONE,      Tokens::T_EXIT,         Tokens::T_IF,         Tokens::T_ELSEIF,     Tokens::T_ELSE,
    Tokens::T_ENDIF,      Tokens::T_ECHO,         Tokens::T_DO,         Tokens::T_WHILE,      Tokens::T_ENDWHILE,
    Tokens::T_FOR,        Tokens::T_ENDFOR,       Tokens::T_FOREACH,    Tokens::T_ENDFOREACH, Tokens::T_DECLARE,
    Tokens::T_ENDDECLARE, Tokens::T_AS,           Tokens::T_TRY,        Tokens::T_CATCH,      Tokens::T_FINALLY,
    Tokens::T_THROW,      Tokens::T_USE,          Tokens::T_INSTEADOF,  Tokens::T_GLOBAL,     Tokens::T_VAR,
    Tokens::T_UNSET,      Tokens::T_ISSET,        Tokens::T_EMPTY,      Tokens::T_CONTINUE,   Tokens::T_GOTO,
    Tokens::T_FUNCTION,   Tokens::T_STATIC,       Tokens::T_ABSTRACT,   Tokens::T_FINAL,      Tokens::T_PRIVATE,
    Tokens::T_PROTECTED,  Tokens::T_PUBLIC,       Tokens::T_DEFAULT,    Tokens::T_CONST,      Tokens::T_CLASS,
    Tokens::T_INTERFACE,  Tokens::T_TRAIT,        Tokens::T_LIST,       Tokens::T_SWITCH,     Tokens::T_ENDSWITCH,
    Tokens::T_PRINT,      Tokens::T_ARRAY,        Tokens::T_CALLABLE,   Tokens::T_IMPLEMENTS, Tokens::T_EXTENDS,
    Tokens::T_NAMESPACE,  Tokens::T_CASE,         Tokens::T_BREAK,      Tokens::T_RETURN,     Tokens::T_YIELD,
    Tokens::T_FN,         Tokens::T_MATCH,        Tokens::T_READONLY,   Tokens::T_ENUM,       Tokens::T_LINE,
    Tokens::T_FILE,       Tokens::T_DIR,          Tokens::T_NS_C,       Tokens::T_CLASS_C,    Tokens::T_TRAIT_C,
    Tokens::T_FUNC_C,     Tokens::T_METHOD_C,     Tokens::T_PROPERTY_C,
};

// The kind a lexer token has for the reinterpretation, by one table lookup
// (token kinds are small numbers): most kinds are none of these.
enum class KeywordRole : uint8_t {
  None = 0,
  NamespacedName,  // a reserved word that may be part of a namespaced name
  Versioned,       // the same, and a name below the language level that brought it
};

// The language level below which a keyword is only a name: its kind and the
// feature bits of the version that brought it.
struct KeywordVersion {
  Tokens Token;
  LanguageFeatures Required;
};
inline constexpr KeywordVersion kKeywordVersions[] = {
    {Tokens::T_FN, LanguageFeatures::Php74Set},         {Tokens::T_MATCH, LanguageFeatures::Php80Set},
    {Tokens::T_ENUM, LanguageFeatures::Php81Set},       {Tokens::T_READONLY, LanguageFeatures::Php81Set},
    {Tokens::T_PROPERTY_C, LanguageFeatures::Php84Set},
};

inline constexpr int32_t kKeywordTableSize = 512;
inline constexpr std::array<KeywordRole, kKeywordTableSize> kKeywordRoles = [] {
  std::array<KeywordRole, kKeywordTableSize> table{};
  for (Tokens t : kNamespacedNameKeywords) table[static_cast<size_t>(t)] = KeywordRole::NamespacedName;
  for (const auto& k : kKeywordVersions) table[static_cast<size_t>(k.Token)] = KeywordRole::Versioned;
  return table;
}();
static_assert(std::size(kNamespacedNameKeywords) == 78);
static_assert(static_cast<int32_t>(Tokens::T_VOID_CAST) < kKeywordTableSize);
// Every versioned keyword is also one of the reserved words of names, so the
// versioned role stands for both.
static_assert([] {
  for (const auto& k : kKeywordVersions) {
    bool found = false;
    for (Tokens t : kNamespacedNameKeywords) found = found || t == k.Token;
    if (!found) return false;
  }
  return true;
}());

inline constexpr KeywordRole RoleOf(Tokens t) {
  auto v = static_cast<uint32_t>(t);
  return v < static_cast<uint32_t>(kKeywordTableSize) ? kKeywordRoles[v] : KeywordRole::None;
}

// The end of input passes the role check like any other token.
static_assert(RoleOf(Tokens::END) == KeywordRole::None);

inline constexpr bool IsNamespacedNameKeyword(Tokens t) { return RoleOf(t) != KeywordRole::None; }

// Characters after a keyword that start a token which is no "\", reports no
// error and leaves the inner provider's doc comment as it is: white space,
// letters other than a "b" (which may open a binary string), and punctuation
// that starts neither a number, a string, a comment, a heredoc nor a "}"
// (which forgets the doc comment).
inline constexpr std::array<bool, 128> kNoNamespaceSeparatorAfter = [] {
  std::array<bool, 128> table{};
  for (char16_t c : std::u16string_view(u" \t\n\r();,{[]:=$&?!@-+*|^~%>_")) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] = c != 'b';
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<size_t>(c)] = c != 'B';
  return table;
}();

// True when the token that starts with `c` cannot be a "\".
inline constexpr bool EndsNamespacedNameLookahead(char16_t c) { return c < 128 && kNoNamespaceSeparatorAfter[c]; }

// The kind a token has at the language level: T_STRING for a keyword the level
// does not know yet, the kind itself otherwise.
inline constexpr Tokens DemoteToLanguageLevel(Tokens t, LanguageFeatures features) {
  for (const auto& k : kKeywordVersions) {
    if (k.Token == t) return HasFeatures(features, k.Required) ? t : Tokens::T_STRING;
  }
  return t;
}

}  // namespace Detail

template <class TProvider, class TTokenData = Utilities::VoidStruct>
class ReinterpretingLexer : public ITokenProvider<SemanticValueType, Text::Span> {
 public:
  // A token's raw kind as the inner provider delivered it, with its data. The
  // default (kind 0, no data) stands for the state before the first token.
  struct TokenHead {
    Tokens TokenKind = Tokens::END;
    TTokenData Data{};
  };

  // errors: where syntax errors go; none discards them.
  ReinterpretingLexer(TProvider& provider, Errors::IErrorSink<Text::Span>* errors, LanguageFeatures features)
      : provider_(provider), errors_(errors ? errors : &noErrors_), features_(features) {}
  ReinterpretingLexer(const ReinterpretingLexer&) = delete;
  ReinterpretingLexer& operator=(const ReinterpretingLexer&) = delete;

  // ITokenProvider; final, so that an adapter that knows the type calls these
  // without a virtual hop.
  QUILLON_FORCE_INLINE Tokens GetNextToken() final {
    if (!MoveNext()) return Tokens::END;
    const Tokens t = current_.TokenKind;
    if (Detail::RoleOf(t) == Detail::KeywordRole::None) [[likely]] return t;
    return Reinterpret(t);
  }
  // GetNextToken over a provider that can pass over white space itself: a run
  // of white space before the token is not returned but put in `white` (empty
  // where there is none), and the token after it knows it followed white space.
  // Tokens that carry data take every token one by one.
  QUILLON_FORCE_INLINE Tokens GetNextTokenAfterWhite(Text::Span& white)
    requires(std::is_same_v<TTokenData, Utilities::VoidStruct> &&
             requires(TProvider& p, Text::Span& w) { p.GetNextTokenAfterWhite(w); })
  {
    Text::Span position;
    return GetNextTokenAfterWhite(white, position);
  }
  // The same, and the token's position in `position`: what TokenPosition()
  // answers next, read where it is known whether the inner provider still
  // stands at the token.
  QUILLON_FORCE_INLINE Tokens GetNextTokenAfterWhite(Text::Span& white, Text::Span& position)
    requires(std::is_same_v<TTokenData, Utilities::VoidStruct> &&
             requires(TProvider& p, Text::Span& w) { p.GetNextTokenAfterWhite(w); })
  {
    if (lookahead_) [[unlikely]] {
      // The token read ahead is taken as it is.
      white = Text::Span();
      const Tokens t = GetNextToken();
      position = TokenPosition();
      return t;
    }
    const Tokens t = provider_.GetNextTokenAfterWhite(white);
    const Tokens previous = current_.TokenKind;
    current_.TokenKind = t;
    // The end has no role either. Only a keyword reads the kind before it, so
    // only a keyword keeps it.
    if (Detail::RoleOf(t) == Detail::KeywordRole::None) [[likely]] {
      position = provider_.TokenPosition();
      return t;
    }
    previousKind_ = white.Length != 0 ? Tokens::T_WHITESPACE : previous;
    const Tokens kind = Reinterpret(t);
    position = TokenPosition();
    return kind;
  }
  // While no token is read ahead the inner provider stands at the current
  // token and answers for it, so a value is made only when somebody asks;
  // once it has moved ahead, the copy taken just before answers instead.
  const SemanticValueType& TokenValue() const final { return saved_ ? savedCurrent_.Value : provider_.TokenValue(); }
  Text::Span TokenPosition() const final { return saved_ ? savedCurrent_.Position : provider_.TokenPosition(); }
  std::u16string_view TokenTextSpan() const final {
    return saved_ ? savedCurrent_.Source.Text : provider_.TokenTextSpan();
  }
  TokenSourceSlice TokenSource() const final { return saved_ ? savedCurrent_.Source : provider_.TokenSource(); }
  // Read from the inner provider as it stands, even when it is a token ahead.
  std::shared_ptr<IDocBlock> DocComment() const final { return provider_.DocComment(); }
  void ReportError(std::span<const std::u16string> expected) final {
    Errors::ErrorSinkExtensions::SyntaxError(*errors_, TokenTextSpan(), TokenPosition(), expected);
  }

  // Advances to the next token; false when it is the end of input.
  QUILLON_FORCE_INLINE bool MoveNext() {
    previousKind_ = current_.TokenKind;
    if (lookahead_) {
      current_ = std::move(*lookahead_);
      lookahead_.reset();
      // The inner provider stands at this token again.
      saved_ = false;
      savedCurrent_ = {};
    } else {
      Tokens kind = provider_.GetNextToken();
      current_ = TokenHead{kind, DataOf(kind)};
    }
    return current_.TokenKind != Tokens::END;
  }

  // The token after the current one, read once and kept until the next
  // advance. Reading it moves the inner provider on, so the current token's
  // position, text and value are copied first.
  const TokenHead& GetLookaheadToken() {
    if (current_.TokenKind == Tokens::END) throw Platform::InvalidOperationException();
    if (!lookahead_) {
      savedCurrent_ = Saved{provider_.TokenPosition(), provider_.TokenSource(), provider_.TokenValue()};
      saved_ = true;
      Tokens kind = provider_.GetNextToken();
      lookahead_ = TokenHead{kind, DataOf(kind)};
    }
    return *lookahead_;
  }

  const TokenHead& Current() const { return current_; }
  // Whether the inner provider stands at the current token (nothing is read
  // ahead past it), so that what it answers is the current token's.
  bool InnerStandsAtCurrent() const { return !saved_; }
  LanguageFeatures Features() const { return features_; }

 protected:
  // The data the token of this kind carries; none by default.
  virtual TTokenData ResolveTokenData(Tokens kind) {
    (void)kind;
    return TTokenData{};
  }

 private:
  TTokenData DataOf(Tokens kind) {
    if constexpr (std::is_same_v<TTokenData, Utilities::VoidStruct>) {
      return TTokenData{};
    } else {
      return ResolveTokenData(kind);
    }
  }

  // The kind a keyword token stands for here.
  Tokens Reinterpret(Tokens t) {
    if (Detail::RoleOf(t) == Detail::KeywordRole::Versioned) {
      t = Detail::DemoteToLanguageLevel(t, features_);
      if (t == Tokens::T_STRING) return t;
    }
    // Reserved words inside namespaced names exist from PHP 8.0 on.
    if (!HasFeatures(features_, LanguageFeatures::Php80Set)) return t;
    if (previousKind_ == Tokens::T_NS_SEPARATOR) return Tokens::T_STRING;
    // "namespace\f" opens a name relative to the current namespace, which the
    // grammar reads from the keyword itself; as a name it would be a part
    // called "namespace".
    if (t == Tokens::T_NAMESPACE) return t;
    // A "\" token starts right where the keyword ends; a provider that shows
    // the character there spares reading ahead, and with it the copy of the
    // current token, for the characters whose token is never a "\" and never
    // reports anything (which keeps errors in the order reading ahead gives).
    if constexpr (requires(const TProvider& p) { p.CharAfterToken(); }) {
      if (Detail::EndsNamespacedNameLookahead(provider_.CharAfterToken())) return t;
    }
    return GetLookaheadToken().TokenKind == Tokens::T_NS_SEPARATOR ? Tokens::T_STRING : t;
  }

  struct Saved {
    Text::Span Position;
    TokenSourceSlice Source;
    SemanticValueType Value;
  };

  TProvider& provider_;
  Errors::EmptyErrorSink<Text::Span> noErrors_;
  Errors::IErrorSink<Text::Span>* errors_;
  LanguageFeatures features_;
  Tokens previousKind_ = Tokens::END;
  TokenHead current_;
  std::optional<TokenHead> lookahead_;
  // The current token as it was when the inner provider moved past it.
  bool saved_ = false;
  Saved savedCurrent_;
};

}  // namespace Quillon::PHP::Syntax
