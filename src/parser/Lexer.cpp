/*
 * Turns the text of a matched token into its kind and value, and moves the lexer between its
 * lexical states. The current token runs from tokenStart_ to pos_; many actions move its end, to
 * look ahead or to leave characters for the next token. Some values and the doc block are only
 * noted as a stretch of the text and made later, so they must be made before that text is
 * replaced. Heredoc state passes from the opening label through the body to the closing label in
 * hereDocValue_.
 */
#include "parser/Lexer.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/Ascii.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::Syntax {

namespace {

// Wider than the set SkipWhite accepts. 0x85 and 0xA0 also pass IsLabelStartChar, so for these two
// the outcome depends on which test is made first.
constexpr bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0xA0;
}

// The characters after the last white-space character (all of them when there is none).
std::u16string_view LastWord(std::u16string_view text) {
  size_t i = text.size();
  while (i > 0 && !IsWhiteSpace(text[i - 1])) --i;
  // Empty when the text ends in white space.
  return text.substr(i);
}

// Every code unit from 0x80 up counts as a letter, halves of surrogate pairs included, so names
// are scanned without decoding pairs.
constexpr bool IsLabelStartChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
constexpr bool IsLabelChar(char16_t c) { return IsLabelStartChar(c) || (c >= u'0' && c <= u'9'); }

}  // namespace

// Has an entry for each of the 65536 code units, so a lookup needs no range check. The sets
// assigned here do not overlap, so plain assignment loses no bits; a character put into two sets
// would need its flags combined.
static constexpr CodeChars MakeCodeChars() {
  CodeChars chars;
  for (char16_t c : std::u16string_view(u" \n\t\r")) chars.Of[c] = CodeChars::White;
  for (int c = 0; c < 0x10000; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80)
      chars.Of[c] = CodeChars::NameStart | CodeChars::NameChar;
    // A digit may continue a name but not start one.
    if (c >= '0' && c <= '9') chars.Of[c] = CodeChars::NameChar;
  }
  // One-character tokens that start no longer token.
  for (char16_t c : std::u16string_view(u";,)[]~@")) chars.Of[c] = CodeChars::Single;
  return chars;
}
// A constexpr variable at namespace scope has internal linkage by default; extern lets other
// source files refer to this one table.
extern constexpr CodeChars kCodeChars = MakeCodeChars();

std::shared_ptr<IDocBlock> DefaultDocBlockFactory::CreateDocBlock(Text::Span span, std::u16string_view text) {
  return std::make_shared<PHPDocBlock>(span, text);
}

DefaultDocBlockFactory& DefaultDocBlockFactory::Instance() {
  static Platform::NoDestructor<DefaultDocBlockFactory> instance;
  return instance.Get();
}

// Steps to the next digit, passing over underscores, and ends at the end of the text or at a digit
// the radix does not have. "1_000" yields 1, 0, 0, 0; "789" in radix 8 yields 7 and stops at the
// 8.
bool DigitsEnumerator::MoveNext() {
  while (Index < static_cast<int32_t>(Chars.size()) && Chars[Index] == u'_') ++Index;
  if (Index >= static_cast<int32_t>(Chars.size())) return false;
  Current = Convert::AlphaNumericToDigit(Chars[Index++]);
  return Current < Radix;
}

// ----------------------------------------------------------------- lifecycle

Lexer::Lexer(std::u16string_view text, const Text::Encoding* encoding, Errors::IErrorSink<Text::Span>* errors,
             LanguageFeatures features, IDocBlockFactory* docBlockFactory, int32_t positionShift,
             LexicalStates initialState, Text::IStringTable* stringTable, std::shared_ptr<const void> owner)
    : Lexer(text, encoding, errors, features, docBlockFactory, positionShift, initialState, stringTable, std::move(owner),
            false) {}

// A null encoding means UTF-8, a null error sink the lexer's own empty one, and a null factory the
// shared default, so later code uses all three without a test. The text is only viewed: the owner,
// or the caller when there is none, must keep it alive.
Lexer::Lexer(std::u16string_view text, const Text::Encoding* encoding, Errors::IErrorSink<Text::Span>* errors,
             LanguageFeatures features, IDocBlockFactory* docBlockFactory, int32_t positionShift,
             LexicalStates initialState, Text::IStringTable* stringTable, std::shared_ptr<const void> owner,
             bool terminated)
    : text_(text),
      owner_(std::move(owner)),
      state_(initialState),
      features_(features),
      shift_(positionShift),
      encoding_(encoding ? encoding : &Text::Encoding::UTF8()),
      errors_(errors ? errors : &emptySink_),
      docBlockFactory_(docBlockFactory ? docBlockFactory : &DefaultDocBlockFactory::Instance()) {
  SetScanText(text, terminated);
  table_ = stringTable;
  stack_.reserve(20);
  // The lambda holds this, so it is tied to this very object. It reads the token's start when it
  // is called, not when it is made, so it places errors correctly only while the string is still
  // the current token.
  escapeProcessor_ = [this](std::u16string_view chars, int32_t index, PhpStringBuilder& builder) {
    return PhpStringSyntax::ProcessDoubleQuotedStringImpl(chars, index, builder, shift_ + tokenStart_, errors_,
                                                          state_ == LS::ST_IN_SHELL,
                                                          HasFeatures(features_, LanguageFeatures::Php70Set));
  };
}

void Lexer::ReportError(std::span<const std::u16string> expected) {
  Errors::ErrorSinkExtensions::SyntaxError(*errors_, TokenTextSpan(), TokenPosition(), expected);
}

const SharedString& Lexer::TokenText() {
  // The cache is keyed by both ends of the token, since an action may shorten or lengthen a token
  // whose text was already asked for.
  if (!cachedText_ || cachedStart_ != tokenStart_ || cachedEnd_ != pos_) {
    cachedText_ = Intern(Token());
    cachedStart_ = tokenStart_;
    cachedEnd_ = pos_;
  }
  return cachedText_;
}

void Lexer::Reset(std::u16string_view text, std::shared_ptr<const void> owner, bool terminated) {
  // What is made from the old text is made before the text goes.
  if (pending_ != PendingObject::None) MakePendingValue();
  if (docPending_) MakeDocBlock();
  text_ = text;
  SetScanText(text, terminated);
  // Dropping the former owner may free the old text, so nothing may read that text from here on.
  owner_ = std::move(owner);
  pos_ = tokenStart_ = chunkStart_ = 0;
  shift_ = 0;
  previousTokenStart_ = 0;
  tokenStartFixed_ = false;
  bPrefix_ = false;
  lineStart_ = 0;
  state_ = LS::INITIAL;
  // Offsets start again at 0, so a token of the new text could have the same ends as the cached
  // one and would otherwise get the old string.
  cachedText_.reset();
}

void Lexer::RestoreCompressedState(const CompressedState& state) {
  // Cloned so that the indentation is a copy held by the value, not a view of a text that may be
  // gone.
  hereDocValue_ = state.HereDocValue ? state.HereDocValue->Clone() : nullptr;
  state_ = static_cast<LS>(state.LexicalState);
  docBlock_ = state.DocBlock;
  // A block still waiting to be made from the current text would otherwise replace the restored
  // one.
  docPending_ = false;
  // The saved stack lists its top first, so it is reversed here: a stack A, B, C is saved as C, B,
  // A and comes back as A, B, C.
  stack_.assign(state.StateStack.rbegin(), state.StateStack.rend());
}

Lexer::~Lexer() = default;

char16_t Lexer::GetTokenChar(int32_t index) const {
  // The index counts from the token's start, and the limit is the token's end, not the end of the
  // text.
  if (index < 0 || index >= pos_ - tokenStart_) throw Platform::IndexOutOfRangeException();
  return text_[tokenStart_ + index];
}

SharedString Lexer::GetTokenSubstring(int32_t start, int32_t length, bool intern) {
  if (start < 0 || length < 0 || start + length > pos_ - tokenStart_) throw Platform::IndexOutOfRangeException();
  return GetText(text_.substr(tokenStart_ + start, length), intern);
}

SharedString Lexer::GetText(std::u16string_view chars, bool intern) {
  // The common strings are tried even when no interning is asked for, which saves an allocation.
  // Otherwise a string made with intern false goes into no table.
  if (auto interned = Utilities::StringInterns::TryIntern(chars)) return interned;
  if (intern) return Intern(chars);
  return std::make_shared<const std::u16string>(chars);
}

void Lexer::Dispose() {
  // A waiting name may still need the string table, so it is made before the table is dropped.
  // After that, Intern falls back to the store of the thread.
  if (pending_ != PendingObject::None) MakePendingValue();
  cachedText_.reset();
  table_ = nullptr;
}

SharedString Lexer::Intern(std::u16string_view s) {
  if (table_ == nullptr) return Utilities::ThreadStringTable::OfThisThread().GetOrAdd(s);
  if (auto interned = Utilities::StringInterns::TryIntern(s)) return interned;
  return table_->GetOrAdd(s);
}

Lexer::CompressedState::CompressedState(const Lexer& lexer)
    : HereDocValue(lexer.hereDocValue_ ? lexer.hereDocValue_->Clone() : nullptr),
      StateStack(lexer.stack_.rbegin(), lexer.stack_.rend()),
      DocBlock(lexer.DocComment()),
      LexicalState(static_cast<int32_t>(lexer.state_)) {}

int32_t Lexer::CompressedState::GetHashCode() const {
  uint32_t h = HereDocValue ? static_cast<uint32_t>(HereDocValue->GetHashCode()) : 36774727u;
  // The shift is kept below 32, since shifting a 32-bit value further is undefined. The doc block
  // takes no part in the hash although equality compares it: equal states still hash alike, and
  // states that differ only in the block merely collide.
  for (size_t i = 0; i < StateStack.size(); ++i) h ^= static_cast<uint32_t>(StateStack[i]) << (i % 32);
  return static_cast<int32_t>(h ^ (static_cast<uint32_t>(LexicalState) << 7));
}

bool Lexer::CompressedState::operator==(const CompressedState& other) const {
  bool sameHereDoc = HereDocValue ? HereDocValue->Equals(other.HereDocValue.get()) : !other.HereDocValue;
  // Doc blocks are compared as pointers, so two blocks with the same text count as different.
  return sameHereDoc && LexicalState == other.LexicalState && StateStack == other.StateStack && DocBlock == other.DocBlock;
}

// ------------------------------------------------------------ small actions

Tokens Lexer::Identifier(Tokens kind) {
  value_.SetKind(static_cast<int32_t>(kind));
  SetNameValue(Token());
  return kind;
}

// Only notes where the comment lies; the block is built when needed. Two starts are kept because
// they differ by the shift: with a shift of 100, a comment at index 20 has the position 120 for
// its span and 20 for cutting its text.
void Lexer::SetDocBlock() {
  docBlock_.reset();
  docPending_ = true;
  docPosition_ = shift_ + tokenStart_;
  docStart_ = tokenStart_;
  docLength_ = pos_ - tokenStart_;
}

void Lexer::MakeDocBlock() const {
  docPending_ = false;
  // Works from the noted start and length, not from the current token, which may have moved on.
  // The const_cast allows const readers to have the block made on demand.
  const_cast<Lexer*>(this)->docBlock_ = docBlockFactory_->CreateDocBlock(
      Text::Span::Unchecked(docPosition_, docLength_),
      text_.substr(static_cast<size_t>(docStart_), static_cast<size_t>(docLength_)));
}

// Splits the text before an open tag from the tag. For "abc<?php" the last '<' is at 3, so the
// token shrinks to "abc" and the tag is scanned next. False means there is no text in front, and
// the token is left as it was.
bool Lexer::ProcessPreOpenTag() {
  std::u16string_view token = Token();
  size_t i = token.rfind(u'<');
  if (i == 0 || i == std::u16string_view::npos) return false;
  Accept(tokenStart_ + static_cast<int32_t>(i));
  ObjectSlot().SetString(std::make_shared<const std::u16string>(Token()));
  return true;
}

Tokens Lexer::ProcessEof(Tokens kind) {
  // Text left at the end of input is given out first as a token of the given kind; END comes once
  // nothing remains.
  if (pos_ == tokenStart_) return Tokens::END;
  if (kind == Tokens::T_ENCAPSED_AND_WHITESPACE) {
    SetTextMemory(Token());
  } else {
    ObjectSlot().SetString(Utilities::StringInterns::WithIntern(Token()));
  }
  return kind;
}

// ----------------------------------------------------------------- keywords

bool Lexer::MatchesIgnoreCase(int32_t at, std::string_view word) const {
  if (at < 0 || static_cast<size_t>(at) + word.size() > text_.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    // Only the text is folded to lower case, so the word must be given in lower case. This matches
    // a prefix: callers that need a whole word must check the character after it.
    if (Platform::AsciiToLower(text_[at + i]) != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

int32_t Lexer::SkipWhite(int32_t at) const {
  const int32_t n = static_cast<int32_t>(text_.size());
  while (at < n && (text_[at] == u' ' || text_[at] == u'\t' || text_[at] == u'\n' || text_[at] == u'\r')) ++at;
  // Returns the position it was given when there is no white space, which is how Keyword tells
  // "yieldfrom" from "yield from".
  return at;
}

// The label's keyword `kind`. The keywords that take more than their own letters
// look ahead here: "yield" white "from", "public(set)" and its kin, and "enum",
// which is a keyword only before a name that is not "extends" or "implements" (or
// before the end).
Tokens Lexer::Keyword(Tokens kind) {
  std::u16string_view label = Token();
  switch (kind) {
    case Tokens::T_HALT_COMPILER:
      Push();
      state_ = LS::ST_HALT_COMPILER1;
      return Identifier(Tokens::T_HALT_COMPILER);
    case Tokens::T_ENUM: {
      // "enum Suit" gives the keyword, while "enum(" and "enum extends" give a plain name. The
      // look ahead moves no token end: the white space and the name are scanned later.
      int32_t next = SkipWhite(pos_);
      if (next > pos_ && !MatchesIgnoreCase(next, "extends") && !MatchesIgnoreCase(next, "implements") &&
          (next == static_cast<int32_t>(text_.size()) || IsLabelStartChar(text_[next])))
        return Identifier(Tokens::T_ENUM);
      SetNameValue(label);
      return Tokens::T_STRING;
    }
    case Tokens::T_YIELD: {
      int32_t next = SkipWhite(pos_);
      // "from" must be the whole word: "yield fromage" yields a constant.
      if (next > pos_ && MatchesIgnoreCase(next, "from") &&
          !(next + 4 < static_cast<int32_t>(text_.size()) && IsLabelChar(text_[next + 4]))) {
        // The white space between the words and the four letters of "from" become part of one
        // token.
        Accept(next + 4);
        return Identifier(Tokens::T_YIELD_FROM);
      }
      break;
    }
    case Tokens::T_PUBLIC:
    case Tokens::T_PROTECTED:
    case Tokens::T_PRIVATE:
      // Asymmetric visibility came with PHP 8.4.
      if (HasFeatures(features_, LanguageFeatures::Php84Set) && MatchesIgnoreCase(pos_, "(set)")) {
        Accept(pos_ + 5);
        kind = kind == Tokens::T_PUBLIC      ? Tokens::T_PUBLIC_SET
               : kind == Tokens::T_PROTECTED ? Tokens::T_PROTECTED_SET
                                             : Tokens::T_PRIVATE_SET;
      }
      break;
    default:
      break;
  }
  return Identifier(kind);
}

// ------------------------------------------------------------------ numbers

Tokens Lexer::GetTokenAsDecimalNumber(int32_t skip, int32_t base) {
  // skip leaves out a prefix that is not part of the digits, such as the leading zero of an octal
  // number. No digits at all give 0.
  DigitsEnumerator digits{Token().substr(static_cast<size_t>(skip)), 0, base, 0};
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  while (digits.MoveNext()) {
    int64_t d = digits.Current;
    // Tests for overflow before multiplying, as signed overflow is undefined. In base 10, after
    // 922337203685477580 a 7 still fits and gives the largest value, while an 8 makes the limit
    // 922337203685477579 and moves on to a double.
    if (value > (kMax - d) / base) {
      // The same enumerator carries on, so the digits read so far are not read again; they are
      // already in value.
      double x = static_cast<double>(value) * base + static_cast<double>(d);
      while (digits.MoveNext()) x = x * base + digits.Current;
      value_.SetDouble(x);
      return Tokens::T_DNUMBER;
    }
    value = value * base + d;
  }
  value_.SetLong(value);
  return Tokens::T_LNUMBER;
}

double Lexer::GetTokenAsDouble(int32_t start) {
  std::u16string_view token = Token().substr(static_cast<size_t>(start));
  std::string text;
  text.reserve(token.size());
  for (char16_t c : token) {
    if (c == u'_') continue;
    // A character outside ASCII becomes '?', which no number contains, so parsing stops there
    // instead of reading a truncated code as a digit.
    text.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars leaves the value untouched when out of range, so strtod has to tell the two cases
  // apart: "1e999" becomes infinity and is reported below, "1e-999" becomes zero or nearly so and
  // is not.
  if (ec == std::errc::result_out_of_range) {
    // Either beyond the range (infinity) or below the smallest denormal (zero).
    value = std::strtod(text.c_str(), nullptr);
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    // The rules only hand over number shapes; should another text get here,
    // the number it starts with stands, since a scan must never fail.
    value = std::strtod(text.c_str(), nullptr);
  }
  if (std::isinf(value)) {
    value = !text.empty() && text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity();
    std::u16string arg(Token());
    errors_->Error(CurrentTokenSpan(), Errors::Warnings::TooBigDouble, std::span<const std::u16string>(&arg, 1));
  }
  return value;
}

Tokens Lexer::ProcessNumber(int32_t skip, int32_t base) {
  Tokens token = GetTokenAsDecimalNumber(skip, base);
  // The value is already stored as a double; the warning only tells that an integer literal lost
  // its type and perhaps precision.
  if (token == Tokens::T_DNUMBER) {
    std::u16string arg(Token());
    errors_->Error(CurrentTokenSpan(), Errors::Warnings::TooBigIntegerConversion, std::span<const std::u16string>(&arg, 1));
  }
  return token;
}

Tokens Lexer::ProcessDecimalNumber() {
  std::u16string_view token = Token();
  // Most numbers are a few plain digits, which fit whatever they are.
  if (token.size() <= 18 && (token[0] != u'0' || token.size() == 1)) {
    int64_t value = 0;
    bool plain = true;
    for (char16_t c : token) {
      if (c == u'_') {
        plain = false;
        break;
      }
      value = value * 10 + (c - u'0');
    }
    if (plain) {
      value_.SetLong(value);
      return Tokens::T_LNUMBER;
    }
  }
  // A leading zero is the old octal form.
  return token[0] == u'0' ? ProcessNumber(1, 8) : ProcessNumber(0, 10);
}

Tokens Lexer::ProcessVariableOffsetNumber() {
  if (GetTokenAsDecimalNumber(0, 10) == Tokens::T_DNUMBER) {
    double d = value_.Double();
    // The double nearest the largest integer is 2^63, one more than fits, and casting it would be
    // undefined, so the integer stops at the maximum. The digits as written are kept beside it as
    // a string.
    value_.SetLong(d >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(d));
    ObjectSlot().SetString(TokenText());
  }
  return Tokens::T_NUM_STRING;
}

// ------------------------------------------------------------------ strings

namespace {


// The body of a literal token, decoded.
ObjectRef QuotedStringValue(std::u16string_view text, bool bPrefix, char16_t quote,
                            const PhpStringSyntax::ProcessStringDelegate& processor, const Text::Encoding* encoding,
                            Text::IStringTable* table) {
  if (text.empty()) return ObjectRef::FromString(Utilities::StringInterns::Empty());
  bool prefixed;
  std::u16string_view body = Lexer::QuotedBody(text, bPrefix, quote, prefixed);
  return PhpStringSyntax::ProcessStringText(body, processor, prefixed, encoding, table);
}

const PhpStringSyntax::ProcessStringDelegate& SingleQuoteProcessor() {
  // Built once and shared, which avoids wrapping the function pointer anew for each literal.
  static const PhpStringSyntax::ProcessStringDelegate processor = &PhpStringSyntax::ProcessSingleQuotedEscape;
  return processor;
}

}  // namespace

// Builds the noted value from its place in the text, not from the current token. It is const, with
// a cast, because readers of the value trigger it; clearing pending_ at the end makes sure it is
// built once.
void Lexer::MakePendingValue() const {
  auto* self = const_cast<Lexer*>(this);
  std::u16string_view text = text_.substr(static_cast<size_t>(pendingStart_), static_cast<size_t>(pendingLength_));
  switch (pending_) {
    case PendingObject::Name:
      // The short path applies only to the thread's own store and to names within its length
      // limit. A lexer given a table must use that table, which Intern sees to.
      if (table_ == nullptr && text.size() <= Utilities::ThreadStringTable::MaxLength) {
        // The name mostly replaces one from the same store, whose reference it keeps.
        auto& table = Utilities::ThreadStringTable::OfThisThread();
        const std::u16string* name = table.Find(text);
        self->value_.SetString(name, table.Owner());
      } else {
        self->value_.SetString(self->Intern(text));
      }
      break;
    case PendingObject::SingleQuoted:
      self->value_.SetObject(
          QuotedStringValue(text, pendingBPrefix_, u'\'', SingleQuoteProcessor(), encoding_, nullptr));
      break;
    case PendingObject::PlainSingleQuoted:
      self->MakePlainLiteralValue(text, u'\'');
      break;
    case PendingObject::DoubleQuoted:
      // Only a body without backslashes waits, so no escape is processed.
      self->MakePlainLiteralValue(text, u'"');
      break;
  }
  pending_ = PendingObject::None;
}

void Lexer::MakePlainLiteralValue(std::u16string_view text, char16_t quote) {
  if (text.empty()) {
    value_.SetString(Utilities::StringInterns::Empty());
    return;
  }
  bool prefixed;
  std::u16string_view body = QuotedBody(text, pendingBPrefix_, quote, prefixed);
  // No look among the interned strings first: few literals are one of them,
  // and a reusable string is at hand for the others anyway.
  // The literal this value held may be one of the reusable strings: let go of
  // it first, so that it counts as free when nobody else holds it.
  value_.SetObject({});
  // The body is copied as it stands, so only literals with nothing to decode may come here.
  value_.SetString(LiteralString(body));
}

// Hands out a string from a small set held by the lexer. A count of 1 means that only the set
// still holds it, so it can be overwritten unseen; a string in use elsewhere is passed over. When
// all are in use, or the body is long, a new string is made that the set does not keep.
SharedString Lexer::LiteralString(std::u16string_view body) {
  if (body.size() <= kReusedLiteralLength) {
    for (auto& s : literalStrings_) {
      if (!s) {
        s = std::make_shared<std::u16string>(body);
        return s;
      }
      if (s.use_count() == 1) {
        // The last holder elsewhere may have let go on another thread: its
        // reads come before this write.
        std::atomic_thread_fence(std::memory_order_acquire);
        // Emptied and appended to: the body is never part of the string, so
        // the general replace (which allows for that) is not needed.
        s->clear();
        s->append(body.data(), body.size());
        return s;
      }
    }
  }
  return std::make_shared<const std::u16string>(body);
}

Tokens Lexer::ProcessDoubleQuotedString(std::u16string_view text) {
  value_.SetKind(34);
  // A backslash decides when the body is decoded. Without one nothing can be reported, so the work
  // can wait.
  if (text.find(u'\\') == std::u16string_view::npos) {
    // No escapes, so nothing to report: the value waits until it is asked for.
    pendingBPrefix_ = bPrefix_;
    SetPendingObject(PendingObject::DoubleQuoted, text);
    return Tokens::T_CONSTANT_ENCAPSED_STRING;
  }
  // Decoded at once because escape errors are placed from the start of the current token, which
  // moves with the next one.
  ObjectRef decoded = QuotedStringValue(text, bPrefix_, u'"', escapeProcessor_, encoding_, nullptr);
  ObjectSlot().SetObject(std::move(decoded));
  return Tokens::T_CONSTANT_ENCAPSED_STRING;
}

// Sorts out what was matched in a double-quoted string; back is the number of characters matched
// too far. A complete string becomes one literal, an opening quote with text after it is cut to
// the quote, and other text goes to ProcessText. False means that no token is ready and scanning
// must go on.
bool Lexer::ProcessString(int32_t back, Tokens& out) {
  std::u16string_view body = Token();
  int32_t prefixLength = 1;
  if (bPrefix_ && !body.empty() && (body[0] == u'b' || body[0] == u'B')) {
    body.remove_prefix(1);
    // The cut must count the prefix: for b"Hi with an interpolation following, the token becomes
    // b" of length 2, and the text starts at H.
    prefixLength = 2;
  }
  bool result;
  if (back == 1 && body.size() > 1 && body.front() == u'"' && body.back() == u'"') {
    // The whole string had no interpolation.
    out = ProcessDoubleQuotedString(body);
    state_ = LS::ST_IN_SCRIPTING;
    result = true;
  } else if (body.size() <= 1 || body.front() != u'"') {
    result = ProcessText(back, LS::ST_IN_STRING, u'"', out);
  } else {
    // The opening quote alone; the text after it is scanned again.
    Accept(tokenStart_ + prefixLength);
    out = Tokens::T_DOUBLE_QUOTES;
    result = true;
  }
  // Cleared on every path, so the prefix does not carry over to the next string. A literal that
  // waits has its own copy in pendingBPrefix_.
  bPrefix_ = false;
  return result;
}

bool Lexer::ProcessText(int32_t back, LS newState, char16_t quote, Tokens& out) {
  GiveBack(back);
  lineStart_ = -1;
  out = Tokens::T_ENCAPSED_AND_WHITESPACE;
  Push();
  state_ = newState;
  // Nothing is left once the extra characters are given back, so there is no text token to return.
  // The new state is already in force, and the scan continues there.
  if (pos_ - tokenStart_ <= 0) {
    More();
    return false;
  }
  std::u16string_view piece = ProcessEscapedStringEnding(Token(), quote);
  SetTextMemory(piece);
  return true;
}

// A '$' or '{' just before the closing quote can be matched together with it. For cost $" the
// piece becomes cost $ and the quote is given back to be scanned as a token of its own. The view
// and the token's end must shrink together, or the value and the span would disagree.
std::u16string_view Lexer::ProcessEscapedStringEnding(std::u16string_view piece, char16_t end) {
  if (piece.size() >= 2 && piece.back() == end && (piece[piece.size() - 2] == u'$' || piece[piece.size() - 2] == u'{')) {
    piece.remove_suffix(1);
    GiveBack(1);
  }
  return piece;
}

Tokens Lexer::ProcessStringEOF() {
  std::u16string_view token = Token();
  size_t quote = bPrefix_ && token.size() > 1 && (token[0] == u'b' || token[0] == u'B') ? 1 : 0;
  // An unterminated string is given out in two steps: "abc yields the quote alone first, and the
  // rest is scanned again as text. The size test keeps a lone quote from being cut again.
  if (token.size() > quote + 1 && token[quote] == u'"') {
    Accept(tokenStart_ + static_cast<int32_t>(quote) + 1);
    bPrefix_ = false;
    return Tokens::T_DOUBLE_QUOTES;
  }
  SetTextMemory(ProcessEscapedStringEnding(token, u'"'));
  return Tokens::T_ENCAPSED_AND_WHITESPACE;
}

// ----------------------------------------------------------- heredoc, nowdoc

Tokens Lexer::StartHeredoc() {
  std::u16string_view token = Token();
  // The three '<' come first, or four characters with the b prefix. The loops below test no bounds
  // and rely on a label being there.
  size_t i = (token[0] == u'b' || token[0] == u'B') ? 4 : 3;
  while (token[i] == u' ' || token[i] == u'\t') ++i;
  int32_t quote = 0;
  if (token[i] == u'\'' || token[i] == u'"') quote = token[i++];
  size_t labelStart = i;
  size_t labelEnd = token.size();
  while (labelEnd > labelStart && (token[labelEnd - 1] == u'\n' || token[labelEnd - 1] == u'\r')) --labelEnd;
  // The line break has to go first, as it follows the closing quote. For <<<'EOT' and a newline,
  // nine characters, the label starts at 4 and its end moves from 9 to 8 to 7, leaving EOT.
  if (quote != 0) --labelEnd;
  std::u16string_view label = token.substr(labelStart, labelEnd - labelStart);
  // Only single quotes make a nowdoc; a label in double quotes works like a bare one.
  state_ = quote == u'\'' ? LS::ST_NOWDOC : LS::ST_HEREDOC;
  hereDocValue_ = std::make_shared<const HereDocTokenValue>(*Intern(label));
  value_.SetKind(quote);
  ObjectSlot().SetHereDocValue(hereDocValue_);
  return Tokens::T_START_HEREDOC;
}

bool Lexer::VerifyEndLabel(std::u16string_view tokenText, const HereDocTokenValue* label) {
  if (label == nullptr) return false;
  // The word is the whole label at the line's start, up to a character that
  // cannot continue a name: "EOTX" does not close an "EOT".
  // Only blanks come between the line's start and the word.
  const size_t blank = tokenText.find_last_of(u" \t\r\n");
  // The text must end with the word itself: a trailing blank leaves an empty word, which does not
  // match a label.
  return tokenText.substr(blank == std::u16string_view::npos ? 0 : blank + 1) == label->Label();
}

// Removes the closing label and what trails it, but keeps the line break and indentation before
// it. A body "a", a newline and "  EOT;" leaves "a", the newline and two blanks, which
// ResolveHeredocIndentation then takes apart.
std::u16string_view Lexer::TrimNowDocEnd(std::u16string_view text, std::u16string_view) {
  while (!text.empty() && (IsWhiteSpace(text.back()) || text.back() == u';')) text.remove_suffix(1);
  text.remove_suffix(LastWord(text).size());
  return text;
}

std::u16string_view Lexer::ResolveHeredocIndentation(std::u16string_view& piece) {
  size_t end = piece.size();
  size_t i = end;
  while (i > 0 && (piece[i - 1] == u' ' || piece[i - 1] == u'\t')) --i;
  std::u16string_view indentation = piece.substr(i);
  piece = piece.substr(0, i);
  // Takes off one line break at most, be it LF, CR LF or CR, since that break belongs to the
  // closing label. An empty line before the label stays part of the text.
  if (!piece.empty() && piece.back() == u'\n') piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == u'\r') piece.remove_suffix(1);
  return indentation;
}

bool Lexer::ProcessEndNowDoc() {
  std::u16string_view piece = TrimNowDocEnd(Token(), hereDocValue_->Label());
  // The token's end is set before the indentation is taken off, so the token covers the line break
  // and the indentation while its value does not. The next token then starts at the label.
  pos_ = tokenStart_ + static_cast<int32_t>(piece.size());
  lineStart_ = -1;
  std::u16string_view indentation = ResolveHeredocIndentation(piece);
  SetTextMemory(piece);
  hereDocValue_ = HereDocTokenValue::WithIndentation(hereDocValue_, indentation);
  // False for an empty body, so that no empty text token need be produced; the indentation has
  // been recorded all the same.
  return !piece.empty();
}

int32_t Lexer::LabelTrailLength() const {
  std::u16string_view token = Token();
  int32_t n = 0;
  // For "EOT;" and a newline this counts 2, the characters that are not part of the label.
  for (size_t i = token.size(); i > 0 && (IsWhiteSpace(token[i - 1]) || token[i - 1] == u';'); --i) ++n;
  return n;
}

Tokens Lexer::ClosingLabel() {
  // Set before anything else, so the heredoc is left on every path, a wrong label included.
  state_ = LS::ST_IN_SCRIPTING;
  if (!hereDocValue_) {
    // A lexer started in this state without a heredoc: the label is a name.
    SetNameValue(Token());
    return Tokens::T_STRING;
  }
  std::u16string_view label = Token();
  size_t i = 0;
  while (i < label.size() && IsWhiteSpace(label[i])) ++i;
  // Shortens only the view used for the comparison; the token itself still covers its leading
  // white space.
  label.remove_prefix(i);
  // A wrong label is reported but still closes the heredoc, so the parser gets a matching end
  // token.
  if (label != hereDocValue_->Label()) {
    std::u16string arg = u"Incorrect heredoc end label: ";
    arg.append(label);
    // At the span of the token before the label, as the scanner has it.
    const Text::Span before = Text::Span::Unchecked(shift_ + previousTokenStart_, tokenStart_ - previousTokenStart_);
    errors_->Error(before, Errors::FatalErrors::SyntaxError, std::span<const std::u16string>(&arg, 1));
  }
  // The semicolon and white space after the label go back to be scanned as tokens of their own;
  // without this the statement would lose its end.
  GiveBack(LabelTrailLength());
  ObjectSlot().SetHereDocValue(hereDocValue_);
  return Tokens::T_END_HEREDOC;
}

}  // namespace Quillon::PHP::Syntax
