// The PHP lexer's rules. re2c turns this file into the scanner at build time
// (cmake/parts/lexer.cmake); the generated file lives in the build directory.
//
// Conventions of the actions:
//   ACCEPT       the match ends where the scanner stopped (longest match);
//   More()       the token grows by this match and goes on with the next one;
//   continue     no token yet: scan the next match in the (possibly new) state;
//   Accept(n)    the match ends at n instead (characters after n are given back).
// Rules anchored at a line start (the closing labels of heredoc and nowdoc) are
// tried by hand before the scanner runs, see NextToken.
// The text the scanner reads ends with a 0; no other rule takes a 0, so each state
// has one rule for it that tells the end of the input from a 0 inside the text.
#include "parser/Lexer.h"

#include "PhpLexerConditions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quillon::PHP::Syntax {

namespace {

constexpr bool IsLabelStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
constexpr bool IsLabelChar(char16_t c) { return IsLabelStart(c) || (c >= u'0' && c <= u'9'); }

// The first index in [from, n) that holds a, b or c, else n. Bodies of comments
// and strings are long runs of other characters, looked at eight at a time.
inline int32_t FindAny(const char16_t* s, int32_t from, int32_t n, char16_t a, char16_t b, char16_t c) {
  int32_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)), _mm_cmpeq_epi16(v, vc));
    int mask = _mm_movemask_epi8(m);
    if (mask != 0) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == a || s[i] == b || s[i] == c) return i;
  }
  return n;
}

// The same for four code units, as the text of a double-quoted string looks for.
inline int32_t FindAny(const char16_t* s, int32_t from, int32_t n, char16_t a, char16_t b, char16_t c, char16_t d) {
  int32_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
  const __m128i vd = _mm_set1_epi16(static_cast<short>(d));
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
                             _mm_or_si128(_mm_cmpeq_epi16(v, vc), _mm_cmpeq_epi16(v, vd)));
    int mask = _mm_movemask_epi8(m);
    if (mask != 0) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == a || s[i] == b || s[i] == c || s[i] == d) return i;
  }
  return n;
}

// The first index in [from, n) where a is followed by b, else n; s[n] must be
// readable (the 0 after the text), and b is no 0. Inline HTML looks for its
// "<?" this way.
inline int32_t FindPair(const char16_t* s, int32_t from, int32_t n, char16_t a, char16_t b) {
  int32_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  // The second load reaches s[i + 8], at most s[n].
  for (; i + 8 <= n; i += 8) {
    __m128i first = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), va);
    __m128i second = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1)), vb);
    int mask = _mm_movemask_epi8(_mm_and_si128(first, second));
    if (mask != 0) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == a && s[i + 1] == b) return i;
  }
  return n;
}

// The first index in [from, n) that holds a, else n; sixteen units at a time.
inline int32_t FindUnit(const char16_t* s, int32_t from, int32_t n, char16_t a) {
  int32_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), va);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)), va);
    // One bit a unit.
    const int mask = _mm_movemask_epi8(_mm_packs_epi16(low, high));
    if (mask != 0) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == a) return i;
  }
  return n;
}

// The first index in [from, n) where a "*/" starts, else n. A comment's body
// looks for its end this way: the '/' is rare in comments, where a '*' starts
// every line of a doc comment. A '/' at `from` has no '*' of the body before it.
inline int32_t FindCommentEnd(const char16_t* s, int32_t from, int32_t n) {
  for (int32_t i = from + 1;; ++i) {
    i = FindUnit(s, i, n, u'/');
    if (i >= n) return n;
    if (s[i - 1] == u'*') return i - 1;
  }
}

}  // namespace

// The scanner's condition numbers are the lexical states.
static_assert(yycINITIAL == 0 && yycST_IN_SCRIPTING == 1 && yycST_DOUBLE_QUOTES == 2 && yycST_SINGLE_QUOTES == 3 &&
              yycST_BACKQUOTE == 4 && yycST_HEREDOC == 5 && yycST_NEWDOC == 6 && yycST_LOOKING_FOR_PROPERTY == 7 &&
              yycST_LOOKING_FOR_VARNAME == 8 && yycST_DOC_COMMENT == 9 && yycST_COMMENT == 10 &&
              yycST_ONE_LINE_COMMENT == 11 && yycST_VAR_OFFSET == 12 && yycST_END_HEREDOC == 13 &&
              yycST_NOWDOC == 14 && yycST_HALT_COMPILER1 == 15 && yycST_HALT_COMPILER2 == 16 &&
              yycST_HALT_COMPILER3 == 17 && yycST_IN_STRING == 18 && yycST_IN_SHELL == 19 && yycST_IN_HEREDOC == 20 &&
              yycST_AFTER_HALT_COMPILER == 21,
              "scanner conditions must follow LexicalStates");

int32_t Lexer::MatchLabelLine(int32_t from) const {
  const int32_t n = static_cast<int32_t>(text_.size());
  int32_t i = from;
  while (i < n && (text_[i] == u' ' || text_[i] == u'\t')) ++i;
  if (i >= n || !IsLabelStart(text_[i])) return -1;
  ++i;
  while (i < n && IsLabelChar(text_[i])) ++i;
  return i;
}

// The rest of a single-quoted string from pos_: up to its quote, or to the end.
Tokens Lexer::SingleQuotedBody() {
  const char16_t* const base = scan_;
  const int32_t size = static_cast<int32_t>(text_.size());
  int32_t i = pos_;
  bool backslashes = false;
  for (;;) {
    i = FindEither(base, i, size, u'\'', u'\\');
    if (i == size || base[i] == u'\'') break;
    backslashes = true;
    i = i + 2 < size ? i + 2 : size;
  }
  if (i < size) {
    More();
    // The closing quote ends no line.
    AcceptWithinLine(i + 1);
    state_ = LS::ST_IN_SCRIPTING;
    return ProcessSingleQuotedString(backslashes);
  }
  if (size > pos_) {
    Accept(size);
    More();
  }
  lineStart_ = -1;
  return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE);
}

// A double-quoted string from its quote at pos_ in code (no b before it), as
// the scanner's rules take it: the whole literal when its closing quote comes
// before anything that starts an interpolation, else the opening quote alone.
// A string that reaches the end of the text is left to the scanner.
Tokens Lexer::DoubleQuotedStart() {
  const char16_t* const base = scan_;
  const int32_t size = static_cast<int32_t>(text_.size());
  const int32_t start = pos_;
  int32_t i = start + 1;
  for (;;) {
    i = FindAny(base, i, size, u'"', u'\\', u'$', u'{');
    // A backslash takes the unit after it, whatever it is.
    if (i >= size || (base[i] == u'\\' && i + 1 == size)) return NextToken();
    const char16_t c = base[i];
    if (c == u'"') break;
    const char16_t after = base[i + 1];
    if (c == u'\\') {
      i += 2;
    } else if (c == u'$' ? (CharClass(after) & kNameStart) || after == u'{' : after == u'$') {
      // As ProcessString takes the quote when the scanner stops at "$a", "${" or "{$".
      tokenStartFixed_ = true;
      chunkStart_ = i;
      bPrefix_ = false;
      AcceptWithinLine(start + 1);
      state_ = LS::ST_DOUBLE_QUOTES;
      return Tokens::T_DOUBLE_QUOTES;
    } else {
      ++i;
    }
  }
  tokenStartFixed_ = true;
  chunkStart_ = i;
  bPrefix_ = false;
  AcceptWithinLine(i + 1);
  return ProcessDoubleQuotedString(Token());
}

// The rest of a comment or doc comment from pos_: up to its "*/", or to the end.
Tokens Lexer::BlockCommentBody() {
  const char16_t* const base = scan_;
  const int32_t size = static_cast<int32_t>(text_.size());
  const int32_t i = FindCommentEnd(base, pos_, size);
  const bool doc = state_ == LS::ST_DOC_COMMENT;
  if (i < size) {
    More();
    Accept(i + 2);
    PopOrScript();
    if (!doc) return Tokens::T_COMMENT;
    SetDocBlock();
    return Tokens::T_DOC_COMMENT;
  }
  if (size > pos_) {
    Accept(size);
    More();
  }
  lineStart_ = -1;
  if (!doc) return ProcessEof(Tokens::T_COMMENT);
  if (pos_ == tokenStart_) return Tokens::END;
  SetDocBlock();
  return Tokens::T_DOC_COMMENT;
}

// The rest of a one-line comment from pos_: up to its line break (taken with
// it) or a "?>" (left), or to the end.
Tokens Lexer::OneLineCommentBody() {
  const char16_t* const base = scan_;
  const int32_t size = static_cast<int32_t>(text_.size());
  int32_t i = pos_;
  for (;;) {
    i = FindAny(base, i, size, u'\n', u'\r', u'?');
    if (i == size || base[i] != u'?' || base[i + 1] == u'>') break;
    ++i;
  }
  if (i == size) {
    if (size > pos_) {
      Accept(size);
      More();
    }
    lineStart_ = -1;
    return ProcessEof(Tokens::T_COMMENT);
  }
  More();
  if (base[i] == u'?') {
    Accept(i + 2);
    GiveBack(2);
  } else {
    Accept(i + 1 + (base[i] == u'\r' && base[i + 1] == u'\n'));
  }
  PopOrScript();
  return Tokens::T_COMMENT;
}

#define ACCEPT() Accept(static_cast<int32_t>(cur - base))
#define KEYWORD(t) { ACCEPT(); return Identifier(Tokens::t); }
#define TOKEN(t) { ACCEPT(); return Tokens::t; }
#define CAST(t) { ACCEPT(); return Tokens::t; }
#define CHAR_TOKEN() { ACCEPT(); return static_cast<Tokens>(text_[chunkStart_]); }
#define MORE() { ACCEPT(); More(); continue; }

Tokens Lexer::NextToken() {
  // The scan reads a copy of the text that ends with a 0 sentinel, so that only a 0
  // needs a check for the end of the input.
  const char16_t* const base = scan_;
  const char16_t* const lim = base + text_.size();
  const int32_t size = static_cast<int32_t>(text_.size());
  previousTokenStart_ = tokenStart_;
  tokenStart_ = chunkStart_ = pos_;
  tokenStartFixed_ = false;
  Tokens out = Tokens::END;
  for (;;) {
    chunkStart_ = pos_;
    if (lineStart_ == pos_) {
      // The beginning-of-line marker: only the closing-label rules continue from it.
      lineStart_ = -1;
      if (state_ == LS::ST_HEREDOC || state_ == LS::ST_NOWDOC) {
        int32_t end = MatchLabelLine(pos_);
        if (end >= 0) {
          Accept(end);
          if (!VerifyEndLabel(Token(), hereDocValue_.get())) {
            More();
            continue;
          }
          state_ = LS::ST_END_HEREDOC;
          if (ProcessEndNowDoc()) return Tokens::T_ENCAPSED_AND_WHITESPACE;
          More();
          continue;
        }
      }
    }
    // The bodies of comments and single-quoted strings are found by a search rather
    // than match by match; the outcome is the one of the rules of their states.
    switch (state_) {
      case LS::ST_IN_SCRIPTING: {
        // White space is a third of the tokens of code and no other rule starts with it.
        auto white = [](char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; };
        if (white(base[pos_])) {
          int32_t i = pos_ + 1;
          while (white(base[i])) ++i;  // the 0 after the text stops the run
          Accept(i);
          return Tokens::T_WHITESPACE;
        }
        break;
      }
      case LS::INITIAL: {
        // Inline HTML before an opening tag: the rules take the text up to the
        // "<?" match by match, and then whichever tag rule matches gives the
        // tag back (ProcessPreOpenTag), as there is text before it. Text that
        // runs to the end is left to them.
        if (tokenStartFixed_) break;
        const int32_t tag = FindPair(base, pos_, size, u'<', u'?');
        // No tag up to the end (the end of the text itself included).
        if (tag == size) break;
        if (tag == pos_) {
          // A tag right here, with no text before it: "<?=" and "<?php" with
          // white space or a line break after it are taken as their rules take
          // them; the other forms are left to the rules.
          const char16_t* const p = base + pos_ + 2;
          Tokens open = Tokens::END;
          int32_t end = 0;
          if (p[0] == u'=') {
            open = Tokens::T_OPEN_TAG_WITH_ECHO;
            end = pos_ + 3;
          } else if ((p[0] | 0x20) == u'p' && (p[1] | 0x20) == u'h' && (p[2] | 0x20) == u'p' &&
                     (p[3] == u' ' || p[3] == u'\t' || p[3] == u'\n' || p[3] == u'\r')) {
            open = Tokens::T_OPEN_TAG;
            end = pos_ + 6 + (p[3] == u'\r' && p[4] == u'\n');
          } else {
            break;
          }
          Accept(end);
          state_ = LS::ST_IN_SCRIPTING;
          return open;
        }
        tokenStartFixed_ = true;
        chunkStart_ = tag;
        Accept(tag);
        ObjectSlot().SetString(std::make_shared<const std::u16string>(Token()));
        return Tokens::T_INLINE_HTML;
      }
      case LS::ST_COMMENT:
      case LS::ST_DOC_COMMENT:
        return BlockCommentBody();
      case LS::ST_SINGLE_QUOTES:
        return SingleQuotedBody();
      case LS::ST_ONE_LINE_COMMENT:
        return OneLineCommentBody();
      case LS::ST_AFTER_HALT_COMPILER:
        // Everything after "__halt_compiler();" is one piece of inline HTML.
        Accept(size);
        return ProcessEof(Tokens::T_INLINE_HTML);
      default:
        break;
    }
    const char16_t* cur = base + pos_;
    const char16_t* mar = cur;
    (void)mar;
    (void)size;
    /*!re2c
      re2c:api = custom;
      re2c:api:style = free-form;
      re2c:define:YYCTYPE = char16_t;
      re2c:define:YYPEEK = "*cur";
      re2c:define:YYSKIP = "++cur;";
      re2c:define:YYBACKUP = "mar = cur;";
      re2c:define:YYRESTORE = "cur = mar;";
      re2c:define:YYGETCONDITION = "static_cast<int>(state_)";
      re2c:define:YYGETCONDITION:naked = 1;
      re2c:yyfill:enable = 0;
      re2c:indent:top = 1;

      LNUM = [0-9]+ ("_" [0-9]+)*;
      DNUM = (LNUM? "." LNUM) | (LNUM "." LNUM?);
      EXPONENT_DNUM = (LNUM | DNUM) [eE] [+-]? LNUM;
      HNUM = "0" [xX] [0-9a-fA-F]+ ("_" [0-9a-fA-F]+)*;
      ONUM = "0" [oO] [0-7]+ ("_" [0-7]+)*;
      BNUM = "0" [bB] [01]+ ("_" [01]+)*;
      LABEL_START = [a-zA-Z_\x80-\uFFFF];
      LABEL = LABEL_START [a-zA-Z0-9_\x80-\uFFFF]*;
      WHITE = [ \n\r\t]+;
      BLANK = [ \t];
      NEWLINE = "\r\n" | "\n" | "\r";
      CTRL = [\x01-\x08\x0b\x0c\x0e-\x1f\x7f];

      // ---------------------------------------------------------------- INITIAL
      <INITIAL> "<?=" {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_OPEN_TAG_WITH_ECHO;
      }
      <INITIAL> '<?php' ([ \t\n] | "\r\n" | "\r") {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_OPEN_TAG;
      }
      <INITIAL> '<?php' {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        if (pos_ == size) {
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_OPEN_TAG;
        }
        if (HasFeatures(features_, LanguageFeatures::ShortOpenTags)) {
          Accept(chunkStart_ + 2);
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_OPEN_TAG;
        }
        More();
        continue;
      }
      <INITIAL> "<?" {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        if (HasFeatures(features_, LanguageFeatures::ShortOpenTags)) {
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_OPEN_TAG;
        }
        More();
        continue;
      }
      <INITIAL> [^<\x00]+ | "<" { MORE() }
      <INITIAL> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_INLINE_HTML); }
        MORE()
      }
      <INITIAL> * { MORE() }

      // -------------------------------------------------------- ST_IN_SCRIPTING


      <ST_IN_SCRIPTING> "(" BLANK* ('int' | 'integer') BLANK* ")" { CAST(T_INT_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* ('double' | 'float' | 'real') BLANK* ")" { CAST(T_DOUBLE_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* ('bool' | 'boolean') BLANK* ")" { CAST(T_BOOL_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* ('string' | 'binary') BLANK* ")" { CAST(T_STRING_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'array' BLANK* ")" { CAST(T_ARRAY_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'object' BLANK* ")" { CAST(T_OBJECT_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'unset' BLANK* ")" { CAST(T_UNSET_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'void' BLANK* ")" {
        // A cast from PHP 8.5 on; before, a parenthesis and a name.
        if (!HasFeatures(features_, LanguageFeatures::Php85Set)) {
          Accept(chunkStart_ + 1);
          return Tokens::T_LPAREN;
        }
        CAST(T_VOID_CAST)
      }

      <ST_IN_SCRIPTING> "===" { TOKEN(T_IS_IDENTICAL) }
      <ST_IN_SCRIPTING> "!==" { TOKEN(T_IS_NOT_IDENTICAL) }
      <ST_IN_SCRIPTING> "==" { TOKEN(T_IS_EQUAL) }
      <ST_IN_SCRIPTING> "!=" | "<>" { TOKEN(T_IS_NOT_EQUAL) }
      <ST_IN_SCRIPTING> "<=>" { TOKEN(T_SPACESHIP) }
      <ST_IN_SCRIPTING> "<=" { TOKEN(T_IS_SMALLER_OR_EQUAL) }
      <ST_IN_SCRIPTING> ">=" { TOKEN(T_IS_GREATER_OR_EQUAL) }
      <ST_IN_SCRIPTING> "<<=" { TOKEN(T_SL_EQUAL) }
      <ST_IN_SCRIPTING> ">>=" { TOKEN(T_SR_EQUAL) }
      <ST_IN_SCRIPTING> "<<" { TOKEN(T_SL) }
      <ST_IN_SCRIPTING> ">>" { TOKEN(T_SR) }
      <ST_IN_SCRIPTING> "**=" { TOKEN(T_POW_EQUAL) }
      <ST_IN_SCRIPTING> "**" { TOKEN(T_POW) }
      <ST_IN_SCRIPTING> "*=" { TOKEN(T_MUL_EQUAL) }
      <ST_IN_SCRIPTING> "/=" { TOKEN(T_DIV_EQUAL) }
      <ST_IN_SCRIPTING> "%=" { TOKEN(T_MOD_EQUAL) }
      <ST_IN_SCRIPTING> "+=" { TOKEN(T_PLUS_EQUAL) }
      <ST_IN_SCRIPTING> "-=" { TOKEN(T_MINUS_EQUAL) }
      <ST_IN_SCRIPTING> ".=" { TOKEN(T_CONCAT_EQUAL) }
      <ST_IN_SCRIPTING> "&=" { TOKEN(T_AND_EQUAL) }
      <ST_IN_SCRIPTING> "|=" { TOKEN(T_OR_EQUAL) }
      <ST_IN_SCRIPTING> "^=" { TOKEN(T_XOR_EQUAL) }
      <ST_IN_SCRIPTING> "??=" { TOKEN(T_COALESCE_EQUAL) }
      <ST_IN_SCRIPTING> "??" { TOKEN(T_COALESCE) }
      <ST_IN_SCRIPTING> "++" { TOKEN(T_INC) }
      <ST_IN_SCRIPTING> "--" { TOKEN(T_DEC) }
      <ST_IN_SCRIPTING> "&&" { TOKEN(T_BOOLEAN_AND) }
      <ST_IN_SCRIPTING> "||" { TOKEN(T_BOOLEAN_OR) }
      <ST_IN_SCRIPTING> "=>" { TOKEN(T_DOUBLE_ARROW) }
      <ST_IN_SCRIPTING> "::" { TOKEN(T_DOUBLE_COLON) }
      <ST_IN_SCRIPTING> "..." { TOKEN(T_ELLIPSIS) }
      <ST_IN_SCRIPTING> "|>" {
        // An operator from PHP 8.5 on; before, a "|" and a ">".
        if (!HasFeatures(features_, LanguageFeatures::Php85Set)) {
          Accept(chunkStart_ + 1);
          return static_cast<Tokens>(u'|');
        }
        TOKEN(T_PIPE_OPERATOR)
      }
      <ST_IN_SCRIPTING> "#[" { TOKEN(T_ATTRIBUTE) }
      <ST_IN_SCRIPTING> "\\" { TOKEN(T_NS_SEPARATOR) }
      <ST_IN_SCRIPTING> [!$%()*+,\-./:;<=>?[\]^~@|] { CHAR_TOKEN() }

      <ST_IN_SCRIPTING> "->" {
        ACCEPT();
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        return Tokens::T_OBJECT_OPERATOR;
      }
      <ST_IN_SCRIPTING> "?->" {
        ACCEPT();
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        return Tokens::T_NULLSAFE_OBJECT_OPERATOR;
      }
      <ST_IN_SCRIPTING> "&" WHITE? ("$" | "...") {
        Accept(chunkStart_ + 1);
        return Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG;
      }
      <ST_IN_SCRIPTING> "&" { TOKEN(T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG) }
      <ST_IN_SCRIPTING> "{" {
        ACCEPT();
        Push();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_LBRACE;
      }
      <ST_IN_SCRIPTING> "}" {
        ACCEPT();
        ClearDocBlock();
        return PopState() ? Tokens::T_RBRACE : Tokens::T_ERROR;
      }
      <ST_IN_SCRIPTING> "?>" NEWLINE? {
        ACCEPT();
        state_ = LS::INITIAL;
        return Tokens::T_CLOSE_TAG;
      }
      <ST_IN_SCRIPTING> "$" LABEL {
        ACCEPT();
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_SCRIPTING> LABEL { ACCEPT(); return LabelOrKeyword(); }
      <ST_IN_SCRIPTING> HNUM { ACCEPT(); return ProcessNumber(2, 16); }
      <ST_IN_SCRIPTING> ONUM { ACCEPT(); return ProcessNumber(2, 8); }
      <ST_IN_SCRIPTING> BNUM { ACCEPT(); return ProcessNumber(2, 2); }
      <ST_IN_SCRIPTING> DNUM | EXPONENT_DNUM {
        ACCEPT();
        value_.SetDouble(GetTokenAsDouble(0));
        return Tokens::T_DNUMBER;
      }
      <ST_IN_SCRIPTING> LNUM { ACCEPT(); return ProcessDecimalNumber(); }
      <ST_IN_SCRIPTING> [bB]? ["] {
        ACCEPT();
        state_ = LS::ST_DOUBLE_QUOTES;
        bPrefix_ = text_[chunkStart_] != u'"';
        More();
        continue;
      }
      <ST_IN_SCRIPTING> [bB]? ['] {
        ACCEPT();
        state_ = LS::ST_SINGLE_QUOTES;
        bPrefix_ = text_[chunkStart_] != u'\'';
        More();
        continue;
      }
      <ST_IN_SCRIPTING> "`" {
        ACCEPT();
        state_ = LS::ST_BACKQUOTE;
        return Tokens::T_BACKQUOTE;
      }
      <ST_IN_SCRIPTING> [bB]? "<<<" BLANK* (LABEL | ["] LABEL ["] | ['] LABEL [']) NEWLINE {
        ACCEPT();
        return StartHeredoc();
      }
      <ST_IN_SCRIPTING> "#" | "//" {
        ACCEPT();
        Push();
        state_ = LS::ST_ONE_LINE_COMMENT;
        More();
        continue;
      }
      <ST_IN_SCRIPTING> "/**" WHITE {
        ACCEPT();
        Push();
        state_ = LS::ST_DOC_COMMENT;
        ClearDocBlock();
        More();
        continue;
      }
      <ST_IN_SCRIPTING> "/*" {
        ACCEPT();
        Push();
        state_ = LS::ST_COMMENT;
        More();
        continue;
      }
      <ST_IN_SCRIPTING> WHITE { TOKEN(T_WHITESPACE) }
      <ST_IN_SCRIPTING> CTRL { TOKEN(T_ERROR) }
      <ST_IN_SCRIPTING> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        TOKEN(T_ERROR)
      }
      <ST_IN_SCRIPTING> * { TOKEN(T_ERROR) }

      // ------------------------------------------------------- ST_DOUBLE_QUOTES
      <ST_DOUBLE_QUOTES> ["] {
        ACCEPT();
        if (ProcessString(1, out)) return out;
        continue;
      }
      <ST_DOUBLE_QUOTES> "$" LABEL_START | "${" | "{$" {
        ACCEPT();
        if (ProcessString(2, out)) return out;
        continue;
      }
      <ST_DOUBLE_QUOTES> [^"$\\{\x00]+ { MORE() }
      <ST_DOUBLE_QUOTES> "\\" [^\x00] | "\\" | "$" | "{" { MORE() }
      <ST_DOUBLE_QUOTES> "\x00" {
        if (cur - 1 == lim) { if (pos_ > tokenStart_) return ProcessStringEOF();
        return Tokens::END; }
        MORE()
      }
      <ST_DOUBLE_QUOTES> * { MORE() }

      // ------------------------------------------------------- ST_SINGLE_QUOTES
      <ST_SINGLE_QUOTES> ['] {
        ACCEPT();
        state_ = LS::ST_IN_SCRIPTING;
        return ProcessSingleQuotedString();
      }
      <ST_SINGLE_QUOTES> [^'\\\x00]+ | "\\" [^\x00] | "\\" { MORE() }
      <ST_SINGLE_QUOTES> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
        MORE()
      }
      <ST_SINGLE_QUOTES> * { MORE() }

      // ---------------------------------------------------------- ST_BACKQUOTE
      <ST_BACKQUOTE> "`" {
        ACCEPT();
        if (ProcessText(1, LS::ST_IN_SHELL, u'`', out)) return out;
        continue;
      }
      <ST_BACKQUOTE> "$" LABEL_START | "${" | "{$" {
        ACCEPT();
        if (ProcessText(2, LS::ST_IN_SHELL, u'`', out)) return out;
        continue;
      }
      <ST_BACKQUOTE> [^`$\\{\x00]+ | "\\" [^\x00] | "\\" | "$" | "{" { MORE() }
      <ST_BACKQUOTE> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
        MORE()
      }
      <ST_BACKQUOTE> * { MORE() }

      // ------------------------------------------------------------ ST_HEREDOC
      <ST_HEREDOC> "$" LABEL_START | "${" | "{$" {
        ACCEPT();
        if (ProcessText(2, LS::ST_IN_HEREDOC, 0, out)) return out;
        continue;
      }
      <ST_HEREDOC> [^\r\n$\\{\x00]+ | NEWLINE | "\\" [^\x00] | "\\" | "$" | "{" { MORE() }
      <ST_HEREDOC> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
        MORE()
      }
      <ST_HEREDOC> * { MORE() }

      // ------------------------------------------------------------- ST_NEWDOC
      <ST_NEWDOC> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        TOKEN(T_ERROR)
      }
      <ST_NEWDOC> * { TOKEN(T_ERROR) }

      // ----------------------------------------------- ST_LOOKING_FOR_PROPERTY
      <ST_LOOKING_FOR_PROPERTY> WHITE { TOKEN(T_WHITESPACE) }
      <ST_LOOKING_FOR_PROPERTY> "->" { TOKEN(T_OBJECT_OPERATOR) }
      <ST_LOOKING_FOR_PROPERTY> "?->" { TOKEN(T_NULLSAFE_OBJECT_OPERATOR) }
      <ST_LOOKING_FOR_PROPERTY> LABEL {
        ACCEPT();
        PopState();
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_LOOKING_FOR_PROPERTY> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        Accept(chunkStart_); if (!PopState()) { Accept(chunkStart_ + 1); state_ = LS::ST_IN_SCRIPTING; return Tokens::T_ERROR; } continue;
      }
      <ST_LOOKING_FOR_PROPERTY> * {
        // The character belongs to the state below; with nothing to pop, it is an
        // error token of its own so that the scan moves on.
        Accept(chunkStart_);
        if (!PopState()) {
          Accept(chunkStart_ + 1);
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_ERROR;
        }
        continue;
      }

      // ----------------------------------------------- ST_LOOKING_FOR_VARNAME
      <ST_LOOKING_FOR_VARNAME> LABEL [[}] {
        ACCEPT();
        GiveBack(1);
        state_ = LS::ST_IN_SCRIPTING;
        SetNameValue(Token());
        return Tokens::T_STRING_VARNAME;
      }
      <ST_LOOKING_FOR_VARNAME> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        Accept(chunkStart_); state_ = LS::ST_IN_SCRIPTING; if (stack_.empty()) { Accept(chunkStart_ + 1); return Tokens::T_ERROR; } continue;
      }
      <ST_LOOKING_FOR_VARNAME> * {
        Accept(chunkStart_);
        state_ = LS::ST_IN_SCRIPTING;
        if (stack_.empty()) {
          Accept(chunkStart_ + 1);
          return Tokens::T_ERROR;
        }
        continue;
      }

      // ------------------------------------------------------ ST_DOC_COMMENT
      <ST_DOC_COMMENT> "*/" {
        ACCEPT();
        PopOrScript();
        SetDocBlock();
        return Tokens::T_DOC_COMMENT;
      }
      <ST_DOC_COMMENT> [^*\x00]+ | "*" { MORE() }
      <ST_DOC_COMMENT> "\x00" {
        if (cur - 1 == lim) { if (pos_ == tokenStart_) return Tokens::END;
        SetDocBlock();
        return Tokens::T_DOC_COMMENT; }
        MORE()
      }
      <ST_DOC_COMMENT> * { MORE() }

      // ---------------------------------------------------------- ST_COMMENT
      <ST_COMMENT> "*/" {
        ACCEPT();
        PopOrScript();
        return Tokens::T_COMMENT;
      }
      <ST_COMMENT> [^*\x00]+ | "*" { MORE() }
      <ST_COMMENT> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_COMMENT); }
        MORE()
      }
      <ST_COMMENT> * { MORE() }

      // ------------------------------------------------- ST_ONE_LINE_COMMENT
      <ST_ONE_LINE_COMMENT> "?>" {
        ACCEPT();
        GiveBack(2);
        PopOrScript();
        return Tokens::T_COMMENT;
      }
      <ST_ONE_LINE_COMMENT> NEWLINE {
        ACCEPT();
        PopOrScript();
        return Tokens::T_COMMENT;
      }
      <ST_ONE_LINE_COMMENT> [^\r\n?\x00]+ | "?" { MORE() }
      <ST_ONE_LINE_COMMENT> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_COMMENT); }
        MORE()
      }
      <ST_ONE_LINE_COMMENT> * { MORE() }

      // --------------------------------------------------------- ST_VAR_OFFSET
      <ST_VAR_OFFSET> "]" {
        ACCEPT();
        PopState();
        return Tokens::T_RBRACKET;
      }
      <ST_VAR_OFFSET> "$" LABEL {
        ACCEPT();
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_VAR_OFFSET> "0" | [1-9][0-9]* { ACCEPT(); return ProcessVariableOffsetNumber(); }
      <ST_VAR_OFFSET> LNUM | HNUM | ONUM | BNUM {
        ACCEPT();
        SetNameValue(Token());
        return Tokens::T_NUM_STRING;
      }
      <ST_VAR_OFFSET> LABEL {
        ACCEPT();
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_VAR_OFFSET> [!"$%&()*+,\-./:;<=>?[^`{}~@|] { CHAR_TOKEN() }
      <ST_VAR_OFFSET> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        TOKEN(T_ERROR)
      }
      <ST_VAR_OFFSET> * { TOKEN(T_ERROR) }

      // ------------------------------------------------------ ST_END_HEREDOC
      <ST_END_HEREDOC> LABEL { ACCEPT(); return ClosingLabel(); }
      <ST_END_HEREDOC> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        TOKEN(T_ERROR)
      }
      <ST_END_HEREDOC> * { TOKEN(T_ERROR) }

      // ------------------------------------------------------------- ST_NOWDOC
      <ST_NOWDOC> [^\r\n\x00]+ | NEWLINE { MORE() }
      <ST_NOWDOC> "\x00" {
        if (cur - 1 == lim) { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
        MORE()
      }
      <ST_NOWDOC> * { MORE() }

      // -------------------------------------------------- ST_HALT_COMPILER1..3
      <ST_HALT_COMPILER1> "(" {
        ACCEPT();
        state_ = LS::ST_HALT_COMPILER2;
        return Tokens::T_LPAREN;
      }
      <ST_HALT_COMPILER2> ")" {
        ACCEPT();
        state_ = LS::ST_HALT_COMPILER3;
        return Tokens::T_RPAREN;
      }
      // The call ends the code: whatever follows it is data of the file.
      <ST_HALT_COMPILER3> ";" {
        ACCEPT();
        state_ = LS::ST_AFTER_HALT_COMPILER;
        return Tokens::T_SEMI;
      }
      <ST_HALT_COMPILER3> "?>" NEWLINE? {
        ACCEPT();
        state_ = LS::ST_AFTER_HALT_COMPILER;
        return Tokens::T_CLOSE_TAG;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> WHITE { TOKEN(T_WHITESPACE) }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "#" | "//" {
        ACCEPT();
        Push();
        state_ = LS::ST_ONE_LINE_COMMENT;
        More();
        continue;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "/**" WHITE {
        ACCEPT();
        Push();
        state_ = LS::ST_DOC_COMMENT;
        ClearDocBlock();
        More();
        continue;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "/*" {
        ACCEPT();
        Push();
        state_ = LS::ST_COMMENT;
        More();
        continue;
      }
      // Anything else is no part of the call: the character is scanned again,
      // on its own, in the state the keyword left.
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        Accept(chunkStart_); PopOrScript(); continue;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> * {
        Accept(chunkStart_);
        PopOrScript();
        continue;
      }

      // ------------------------------------------ ST_IN_STRING, _SHELL, _HEREDOC
      <ST_IN_STRING> ["] {
        ACCEPT();
        PopState();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_DOUBLE_QUOTES;
      }
      <ST_IN_SHELL> "`" {
        ACCEPT();
        PopState();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_BACKQUOTE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL "[" {
        ACCEPT();
        GiveBack(1);
        Push();
        state_ = LS::ST_VAR_OFFSET;
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL "->" LABEL_START {
        ACCEPT();
        GiveBack(3);
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL "?->" LABEL_START {
        ACCEPT();
        // The nullsafe operator reaches into strings from PHP 8.0 on; before,
        // the variable stands alone and "?->" is text.
        if (!HasFeatures(features_, LanguageFeatures::Php80Set)) {
          GiveBack(4);
          PopState();
          SetNameValue(Token().substr(1));
          return Tokens::T_VARIABLE;
        }
        GiveBack(4);
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL {
        ACCEPT();
        PopState();
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "${" {
        ACCEPT();
        Push();
        state_ = LS::ST_LOOKING_FOR_VARNAME;
        return Tokens::T_DOLLAR_OPEN_CURLY_BRACES;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "{$" {
        ACCEPT();
        GiveBack(1);
        Push();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_CURLY_OPEN;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "\x00" {
        if (cur - 1 == lim) { return Tokens::END; }
        Accept(chunkStart_); if (!PopState()) { Accept(chunkStart_ + 1); state_ = LS::ST_IN_SCRIPTING; return Tokens::T_ERROR; } More(); continue;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> * {
        // The string's text goes on in the state below.
        Accept(chunkStart_);
        if (!PopState()) {
          Accept(chunkStart_ + 1);
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_ERROR;
        }
        More();
        continue;
      }

      // ------------------------------------------------ ST_AFTER_HALT_COMPILER
      // (taken before the scanner runs, see NextToken)
      <ST_AFTER_HALT_COMPILER> * {
        Accept(size);
        return ProcessEof(Tokens::T_INLINE_HTML);
      }
    */
  }
}

}  // namespace Quillon::PHP::Syntax
