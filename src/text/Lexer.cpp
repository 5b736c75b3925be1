#include "text/Lexer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace Quillon::PHP::Syntax {

namespace {

constexpr bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0xA0;
}

// The characters after the last white-space character (all of them when there is none).
std::u16string_view LastWord(std::u16string_view text) {
  size_t i = text.size();
  while (i > 0 && !IsWhiteSpace(text[i - 1])) --i;
  return text.substr(i);
}

}  // namespace

std::shared_ptr<IDocBlock> DefaultDocBlockFactory::CreateDocBlock(Text::Span span, std::u16string_view text) {
  return std::make_shared<PHPDocBlock>(span, std::u16string(text));
}

DefaultDocBlockFactory& DefaultDocBlockFactory::Instance() {
  static DefaultDocBlockFactory instance;
  return instance;
}

bool DigitsEnumerator::MoveNext() {
  while (Index < static_cast<int32_t>(Chars.size()) && Chars[Index] == u'_') ++Index;
  if (Index >= static_cast<int32_t>(Chars.size())) return false;
  Current = Convert::AlphaNumericToDigit(Chars[Index++]);
  return Current < Radix;
}

// ----------------------------------------------------------------- lifecycle

Lexer::Lexer(std::u16string_view text, const Text::Encoding* encoding, Errors::IErrorSink<Text::Span>* errors,
             LanguageFeatures features, IDocBlockFactory* docBlockFactory, int32_t positionShift,
             LexicalStates initialState, std::shared_ptr<const void> owner)
    : text_(text),
      owner_(std::move(owner)),
      state_(initialState),
      features_(features),
      runningPosition_(positionShift),
      encoding_(encoding ? encoding : &Text::Encoding::UTF8()),
      errors_(errors ? errors : &emptySink_),
      docBlockFactory_(docBlockFactory ? docBlockFactory : &DefaultDocBlockFactory::Instance()) {
  stack_.reserve(20);
  escapeProcessor_ = [this](std::u16string_view chars, int32_t index, PhpStringBuilder& builder) {
    return PhpStringSyntax::ProcessDoubleQuotedStringImpl(chars, index, builder, runningPosition_, errors_,
                                                          state_ == LS::ST_IN_SHELL,
                                                          HasFeatures(features_, LanguageFeatures::Php70Set));
  };
}

Tokens Lexer::GetNextToken() {
  cachedText_.reset();
  Tokens token = NextToken();
  UpdateTokenPosition();
  return token;
}

void Lexer::ReportError(std::span<const std::u16string> expected) {
  Errors::ErrorSinkExtensions::SyntaxError(*errors_, TokenTextSpan(), tokenPosition_, expected);
}

const SharedString& Lexer::TokenText() {
  if (!cachedText_) cachedText_ = Intern(Token());
  return cachedText_;
}

void Lexer::Reset(std::u16string_view text, std::shared_ptr<const void> owner) {
  text_ = text;
  owner_ = std::move(owner);
  pos_ = tokenStart_ = chunkStart_ = tokenEnd_ = 0;
  runningPosition_ = 0;
  tokenStartFixed_ = false;
  bPrefix_ = false;
  atLineStart_ = true;
  state_ = LS::INITIAL;
  cachedText_.reset();
}

void Lexer::RestoreCompressedState(const CompressedState& state) {
  hereDocValue_ = state.HereDocValue ? state.HereDocValue->Clone() : nullptr;
  state_ = static_cast<LS>(state.LexicalState);
  docBlock_ = state.DocBlock;
  stack_.assign(state.StateStack.rbegin(), state.StateStack.rend());
}

void Lexer::Dispose() {
  cachedText_.reset();
  strings_.Clear();
}

Lexer::CompressedState::CompressedState(const Lexer& lexer)
    : HereDocValue(lexer.hereDocValue_ ? lexer.hereDocValue_->Clone() : nullptr),
      StateStack(lexer.stack_.rbegin(), lexer.stack_.rend()),
      DocBlock(lexer.docBlock_),
      LexicalState(static_cast<int32_t>(lexer.state_)) {}

int32_t Lexer::CompressedState::GetHashCode() const {
  uint32_t h = HereDocValue ? static_cast<uint32_t>(HereDocValue->GetHashCode()) : 36774727u;
  for (size_t i = 0; i < StateStack.size(); ++i) h ^= static_cast<uint32_t>(StateStack[i]) << (i % 32);
  return static_cast<int32_t>(h ^ (static_cast<uint32_t>(LexicalState) << 7));
}

bool Lexer::CompressedState::operator==(const CompressedState& other) const {
  bool sameHereDoc = HereDocValue ? HereDocValue->Equals(other.HereDocValue.get()) : !other.HereDocValue;
  return sameHereDoc && LexicalState == other.LexicalState && StateStack == other.StateStack && DocBlock == other.DocBlock;
}

// ------------------------------------------------------------ small actions

bool Lexer::PopState() {
  if (stack_.empty()) return false;
  state_ = static_cast<LS>(stack_.back());
  stack_.pop_back();
  return true;
}

Tokens Lexer::Identifier(Tokens kind) {
  value_.SetKind(static_cast<int32_t>(kind));
  value_.SetString(TokenText());
  return kind;
}

void Lexer::SetDocBlock() {
  docBlock_ = docBlockFactory_->CreateDocBlock(Text::Span::Unchecked(runningPosition_, tokenEnd_ - tokenStart_), Token());
}

bool Lexer::ProcessPreOpenTag() {
  std::u16string_view token = Token();
  size_t i = token.rfind(u'<');
  if (i == 0 || i == std::u16string_view::npos) return false;
  Accept(tokenStart_ + static_cast<int32_t>(i));
  value_.SetString(std::make_shared<const std::u16string>(Token()));
  return true;
}

Tokens Lexer::ProcessEof(Tokens kind) {
  if (tokenEnd_ == tokenStart_) return Tokens::END;
  if (kind == Tokens::T_ENCAPSED_AND_WHITESPACE) {
    SetTextMemory(Token());
  } else {
    value_.SetString(std::make_shared<const std::u16string>(Token()));
  }
  return kind;
}

// ------------------------------------------------------------------ numbers

Tokens Lexer::GetTokenAsDecimalNumber(int32_t skip, int32_t base) {
  DigitsEnumerator digits{Token().substr(static_cast<size_t>(skip)), 0, base, 0};
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  while (digits.MoveNext()) {
    int64_t d = digits.Current;
    if (value > (kMax - d) / base) {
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
    text.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Either beyond the range (infinity) or below the smallest denormal (zero).
    value = std::strtod(text.c_str(), nullptr);
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    throw Platform::ArgumentException("Input string was not in a correct format.", "text");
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
  if (token == Tokens::T_DNUMBER) {
    std::u16string arg(Token());
    errors_->Error(CurrentTokenSpan(), Errors::Warnings::TooBigIntegerConversion, std::span<const std::u16string>(&arg, 1));
  }
  return token;
}

Tokens Lexer::ProcessDecimalNumber() {
  // A leading zero is the old octal form.
  return Token()[0] == u'0' ? ProcessNumber(1, 8) : ProcessNumber(0, 10);
}

Tokens Lexer::ProcessVariableOffsetNumber() {
  if (GetTokenAsDecimalNumber(0, 10) == Tokens::T_DNUMBER) {
    double d = value_.Double();
    value_.SetLong(d >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(d));
    value_.SetString(TokenText());
  }
  return Tokens::T_NUM_STRING;
}

// ------------------------------------------------------------------ strings

namespace {

// The body between the quotes of a literal token (a b prefix dropped), decoded.
ObjectRef QuotedStringValue(std::u16string_view text, bool bPrefix, char16_t quote,
                            const PhpStringSyntax::ProcessStringDelegate& processor, const Text::Encoding* encoding,
                            TokenStringCache* table) {
  if (text.empty()) return ObjectRef::FromString(TokenStringCache::Empty());
  size_t start = 0;
  bool prefixed = false;
  if (bPrefix && (text[0] == u'b' || text[0] == u'B')) {
    start = 1;
    prefixed = true;
  }
  std::u16string_view body;
  if (text.size() - start >= 2 && text[start] == quote && text.back() == quote) {
    body = text.substr(start + 1, text.size() - start - 2);
  } else {
    body = text;
    prefixed = false;
  }
  return PhpStringSyntax::ProcessStringText(body, processor, prefixed, encoding, table);
}

const PhpStringSyntax::ProcessStringDelegate& SingleQuoteProcessor() {
  static const PhpStringSyntax::ProcessStringDelegate processor = &PhpStringSyntax::ProcessSingleQuotedEscape;
  return processor;
}

}  // namespace

Tokens Lexer::ProcessSingleQuotedString() {
  ObjectRef decoded = QuotedStringValue(Token(), bPrefix_, u'\'', SingleQuoteProcessor(), encoding_, &strings_);
  bPrefix_ = false;
  value_.SetKind(39);
  value_.SetObject(std::move(decoded));
  return Tokens::T_CONSTANT_ENCAPSED_STRING;
}

Tokens Lexer::ProcessDoubleQuotedString(std::u16string_view text) {
  ObjectRef decoded = QuotedStringValue(text, bPrefix_, u'"', escapeProcessor_, encoding_, &strings_);
  value_.SetKind(34);
  value_.SetObject(std::move(decoded));
  return Tokens::T_CONSTANT_ENCAPSED_STRING;
}

bool Lexer::ProcessString(int32_t back, Tokens& out) {
  std::u16string_view body = Token();
  int32_t prefixLength = 1;
  if (bPrefix_ && !body.empty() && (body[0] == u'b' || body[0] == u'B')) {
    body.remove_prefix(1);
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
  bPrefix_ = false;
  return result;
}

bool Lexer::ProcessText(int32_t back, LS newState, char16_t quote, Tokens& out) {
  GiveBack(back);
  atLineStart_ = false;
  out = Tokens::T_ENCAPSED_AND_WHITESPACE;
  Push();
  state_ = newState;
  if (tokenEnd_ - tokenStart_ <= 0) {
    More();
    return false;
  }
  std::u16string_view piece = ProcessEscapedStringEnding(Token(), quote);
  SetTextMemory(piece);
  return true;
}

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
  size_t i = (token[0] == u'b' || token[0] == u'B') ? 4 : 3;
  while (token[i] == u' ' || token[i] == u'\t') ++i;
  int32_t quote = 0;
  if (token[i] == u'\'' || token[i] == u'"') quote = token[i++];
  size_t labelStart = i;
  size_t labelEnd = token.size();
  while (labelEnd > labelStart && (token[labelEnd - 1] == u'\n' || token[labelEnd - 1] == u'\r')) --labelEnd;
  if (quote != 0) --labelEnd;
  std::u16string_view label = token.substr(labelStart, labelEnd - labelStart);
  state_ = quote == u'\'' ? LS::ST_NOWDOC : LS::ST_HEREDOC;
  hereDocValue_ = std::make_shared<const HereDocTokenValue>(*Intern(label));
  value_.SetKind(quote);
  value_.SetHereDocValue(hereDocValue_);
  return Tokens::T_START_HEREDOC;
}

bool Lexer::VerifyEndLabel(std::u16string_view tokenText, const HereDocTokenValue* label) {
  if (label == nullptr) return false;
  return LastWord(tokenText).starts_with(label->Label());
}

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
  if (!piece.empty() && piece.back() == u'\n') piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == u'\r') piece.remove_suffix(1);
  return indentation;
}

bool Lexer::ProcessEndNowDoc() {
  std::u16string_view piece = TrimNowDocEnd(Token(), hereDocValue_->Label());
  pos_ = tokenEnd_ = tokenStart_ + static_cast<int32_t>(piece.size());
  atLineStart_ = false;
  std::u16string_view indentation = ResolveHeredocIndentation(piece);
  SetTextMemory(piece);
  hereDocValue_ = HereDocTokenValue::WithIndentation(hereDocValue_, indentation);
  return !piece.empty();
}

int32_t Lexer::LabelTrailLength() const {
  std::u16string_view token = Token();
  int32_t n = 0;
  for (size_t i = token.size(); i > 0 && (IsWhiteSpace(token[i - 1]) || token[i - 1] == u';'); --i) ++n;
  return n;
}

Tokens Lexer::ClosingLabel() {
  state_ = LS::ST_IN_SCRIPTING;
  if (!hereDocValue_) throw Platform::InvalidOperationException("Expected '_hereDocValue' to be set.");
  std::u16string_view label = Token();
  size_t i = 0;
  while (i < label.size() && IsWhiteSpace(label[i])) ++i;
  label.remove_prefix(i);
  if (label != hereDocValue_->Label()) {
    std::u16string arg = u"Incorrect heredoc end label: ";
    arg.append(label);
    errors_->Error(tokenPosition_, Errors::FatalErrors::SyntaxError, std::span<const std::u16string>(&arg, 1));
  }
  GiveBack(LabelTrailLength());
  value_.SetHereDocValue(hereDocValue_);
  return Tokens::T_END_HEREDOC;
}

}  // namespace Quillon::PHP::Syntax
