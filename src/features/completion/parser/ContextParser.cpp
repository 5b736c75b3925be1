/*
 * Runs grammar rules from right to left over buffered tokens: an index names the next token to
 * consume, and a successful match leaves it just left of what was taken. TryParse tries the rules
 * of a symbol in table order; TryRule remembers each rule's last answer; TryRuleInternal sends the
 * rule to a hand-written walk or to TrySymbols, which calls TryParse again for each element and
 * hands the collected values to a builder. A null value counts as no match all the way up. Bracket
 * groups keep only token ranges, and their arguments are built later by GetCallSignature and
 * TryParseParam, so the reader must still hold the same tokens then.
 */
#include "features/completion/parser/ContextParser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/Language.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/Expressions.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::CodeSense::Parser {

using Syntax::Tokens;
using Syntax::TokenCategory;

namespace {
// Single-character tokens have the character's own code as their kind, so a bracket or comma is
// compared by a plain cast.
bool Is(Tokens token, char16_t c) { return token == static_cast<Tokens>(c); }
bool IsTrivia(TokenCategory c) {
  return c == TokenCategory::WhiteSpace || c == TokenCategory::Comment || c == TokenCategory::LineComment;
}
}  // namespace

QualifiedNameInfo::QualifiedNameInfo(int32_t position) {
  if (position < 0) throw Platform::ArgumentOutOfRangeException("position");
  Span = Text::Span(position, 0);
  NameSpan = Span;
}

// Only the empty alternative and null pointers count as null. An empty string, false or an invalid
// span is a real value, so a rule that yields one of them still matches.
bool IsNull(const Value& value) {
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return true;
        else if constexpr (std::is_pointer_v<T>) return v == nullptr;
        else if constexpr (requires { v.get(); }) return v == nullptr;
        else return false;
      },
      value);
}

std::string_view TypeNameOf(const Value& value) {
  if (IsNull(value)) return "null";
  // The order must follow the alternatives of Value, because the variant's index picks the name:
  // index 5, a bracket group, gives "Result". A new alternative needs its name at the same place.
  static constexpr std::string_view names[] = {"null",          "String",        "Boolean",     "Span",
                                               "QualifiedNameInfo", "Result",   "FnParamInfo", "GlobalUseInfo",
                                               "Expression",    "TypeRef",       "NodeInfo"};
  return names[value.index()];
}

namespace Rules {

const std::unordered_map<std::u16string, Tokens>& TokenKindsByName() {
  static const std::unordered_map<std::u16string, Tokens> map = [] {
    std::unordered_map<std::u16string, Tokens> m;
    // Built once, on first use. Kinds of 1024 and above are not looked at, and when two kinds
    // share a name the lower one stays, since emplace does not overwrite.
    for (int32_t kind = 1; kind < 1024; ++kind) {
      auto name = Syntax::TokensExtension::TokenName(static_cast<Tokens>(kind));
      if (name.empty()) continue;
      m.emplace(std::u16string(name.begin(), name.end()), static_cast<Tokens>(kind));
    }
    return m;
  }();
  return map;
}

int32_t Grammar::Intern(std::u16string_view name) {
  std::u16string key(name);
  if (auto it = SymbolIds.find(key); it != SymbolIds.end()) return it->second;
  // An id is the index shared by Symbols, SymbolTokens and RulesOf, so one entry must be added to
  // all three together. The rule list starts empty, and a name seen before returns its old id
  // without growing anything.
  int32_t id = static_cast<int32_t>(Symbols.size());
  Symbols.push_back(key);
  SymbolIds.emplace(key, id);
  std::optional<Tokens> token;
  // A T_ name that no token kind carries is still interned, but without a token, so it can match
  // only through rules of its own.
  if (Parser::IsTerminal(name))
    if (auto it = TokenKindsByName().find(key); it != TokenKindsByName().end()) token = it->second;
  SymbolTokens.push_back(token);
  RulesOf.emplace_back();
  return id;
}

int32_t Grammar::Find(std::u16string_view name) const {
  auto it = SymbolIds.find(std::u16string(name));
  return it == SymbolIds.end() ? -1 : it->second;
}

std::vector<Element> Grammar::Split(std::u16string_view body) {
  size_t b = 0, e = body.size();
  while (b < e && (body[b] == u' ' || body[b] == u'\t')) ++b;
  while (e > b && (body[e - 1] == u' ' || body[e - 1] == u'\t')) --e;
  if (b == e) throw Platform::ArgumentException("symbols");
  std::vector<Element> elements;
  std::u16string_view rest = body.substr(b, e - b);
  while (!rest.empty()) {
    size_t space = rest.find(u' ');
    std::u16string_view item = rest.substr(0, space);
    rest = space == std::u16string_view::npos ? std::u16string_view() : rest.substr(space);
    while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
    if (item.empty()) continue;
    Element element;
    // The suffixes are peeled from the right, so they must be written "@?" in that order, and they
    // apply to the whole element. "a|b@? c" gives one optional element with a span and the
    // alternatives a and b, then a plain element c.
    if (item.ends_with(u'?')) {
      element.Optional = true;
      item.remove_suffix(1);
    }
    if (item.ends_with(u'@')) {
      element.Caret = true;
      item.remove_suffix(1);
    }
    while (!item.empty()) {
      size_t bar = item.find(u'|');
      std::u16string_view alternative = item.substr(0, bar);
      item = bar == std::u16string_view::npos ? std::u16string_view() : item.substr(bar + 1);
      if (!alternative.empty()) element.Alternatives.push_back(Intern(alternative));
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

// ParseQualifiedName uses this set in two ways: such a keyword may be an inner part of a name, as
// List in Foo\List\Bar, but a name whose leftmost token is one of them is refused, as in List\Bar.
bool IsNonStringFQNToken(Tokens token) {
  switch (token) {
    case Tokens::T_EVAL:
    case Tokens::T_PRINT:
    case Tokens::T_PUBLIC:
    case Tokens::T_PRIVATE:
    case Tokens::T_FINAL:
    case Tokens::T_ABSTRACT:
    case Tokens::T_IF:
    case Tokens::T_FOR:
    case Tokens::T_DO:
    case Tokens::T_WHILE:
    case Tokens::T_SWITCH:
    case Tokens::T_DEFAULT:
    case Tokens::T_CONST:
    case Tokens::T_FUNCTION:
    case Tokens::T_STATIC:
    case Tokens::T_GLOBAL:
    case Tokens::T_PROTECTED:
    case Tokens::T_CLASS:
    case Tokens::T_TRAIT:
    case Tokens::T_INTERFACE:
    case Tokens::T_LIST:
    case Tokens::T_ARRAY:
      return true;
    default:
      return false;
  }
}

}  // namespace Rules

// The reader, the grammar and the language are held by reference and must outlive the parser.
// There is one memo per rule, so the grammar may not gain rules while a parser uses it. A negative
// lower bound, as from a caret near the start, becomes 0.
Parser::Parser(TokensBuffer::Reader& tokens, const Rules::Grammar& grammar, std::bitset<128> present,
               Language& language, int32_t lowerBound)
    : tokens_(tokens), grammar_(grammar), present_(present), language_(language), lowerBound_(std::max(0, lowerBound)),
      memos_(grammar.Rules.size()), nodeInfoSymbol_(grammar.Find(u"NodeInfo")) {}

Parser::ArgumentsLease::ArgumentsLease(Parser& parser) : parser_(parser) {
  // Body rules nest, and each running one needs a list of its own. The pool therefore ends up with
  // as many lists as the deepest nesting needed.
  if (!parser.pool_.empty()) {
    list_ = std::move(parser.pool_.back());
    parser.pool_.pop_back();
  } else {
    list_ = std::make_unique<std::vector<Value>>();
  }
}

Parser::ArgumentsLease::~ArgumentsLease() {
  // Runs on each way out of TrySymbols, also when a builder throws. Clearing drops the values but
  // keeps the capacity for the next rule.
  list_->clear();
  parser_.pool_.push_back(std::move(list_));
}

// The smallest span covering both, in either order; an invalid one is ignored. Starts 5 and 2 with
// ends 8 and 4 give start 2 and length 6. Two invalid spans give an invalid one.
Text::Span Parser::CombineSafe(Text::Span a, Text::Span b) {
  if (!a.IsValid()) return b;
  if (!b.IsValid()) return a;
  int32_t start = std::min(a.Start, b.Start);
  int32_t end = std::max(a.End(), b.End());
  return Text::Span::Unchecked(start, end - start);
}

bool Parser::IsIdentifier(Tokens token) { return CodeSenseTokensFacts::IsIdentifier(token); }

bool Parser::TryParse(std::u16string_view symbol, int32_t& index, Value& value, Text::Span& span) {
  int32_t id = grammar_.Find(symbol);
  if (id < 0) {
    value = std::monostate();
    span = Text::Span::Invalid();
    return false;
  }
  return TryParse(id, index, value, span);
}

bool Parser::TryParse(int32_t symbol, int32_t& index, Value& value, Text::Span& span) {
  const auto& rules = grammar_.RulesOf[static_cast<size_t>(symbol)];
  const auto& token = grammar_.SymbolTokens[static_cast<size_t>(symbol)];
  // At each token the rules come first, then the symbol's own token, and only then is trivia
  // stepped over and the round repeated one token further left. The first rule with a non-null
  // value wins, with no search for a longer match. After a failure index may already have moved
  // past trivia, which is why callers pass a copy.
  while (index >= lowerBound_) {
    for (int32_t rule : rules) {
      // Positions count from 1 and bits from 0, so rule 1 reads bit 0. The bitset has 128 bits,
      // and the unchecked access needs positions from 1 to 128.
      if (!present_[static_cast<size_t>(grammar_.Rules[static_cast<size_t>(rule)].Position - 1)]) continue;
      int32_t copy = index;
      Value result;
      if (TryRule(rule, copy, result) && !IsNull(result)) {
        // Must be taken before index moves, as it needs both ends of the match. A rule that
        // consumed nothing leaves copy equal to index, and its span then covers the token at index
        // and the one to its right.
        span = CombineSafe(tokens_[copy + 1].Span, tokens_[index].Span);
        index = copy;
        value = std::move(result);
        if (symbol == nodeInfoSymbol_) answeredBy_ = grammar_.Rules[static_cast<size_t>(rule)].Position;
        return true;
      }
    }
    auto current = tokens_[index];
    if (token && current.Token == *token) {
      value = std::u16string(tokens_.TextOf(current.Span));
      span = current.Span;
      --index;
      return true;
    }
    // Coming after the rules and the token test, this lets a rule that asks for T_WHITESPACE
    // itself match it first.
    if (current.Token == Tokens::T_WHITESPACE || current.Token == Tokens::T_COMMENT ||
        current.Token == Tokens::T_DOC_COMMENT) {
      int32_t skipped = index--;
      if (skipped > lowerBound_) continue;
    }
    break;
  }
  value = std::monostate();
  span = Text::Span::Invalid();
  return false;
}

bool Parser::TryRule(int32_t rule, int32_t& index, Value& value) {
  Memo& memo = memos_[static_cast<size_t>(rule)];
  // The answer depends only on the rule and its start, since tokens, present rules and lower bound
  // stay fixed, so failures are remembered too. The memo is written after the rule has ended and
  // cannot stop a rule that reaches itself again at the same index: the table must not hold such a
  // rule, or the recursion has no end.
  if (!memo.HasMemo || memo.LastStart != index) {
    int32_t start = index;
    int32_t end = index;
    Value result;
    bool ok = TryRuleInternal(grammar_.Rules[static_cast<size_t>(rule)], end, result);
    // The memo entry may have moved while nested rules ran: take it again.
    Memo& fresh = memos_[static_cast<size_t>(rule)];
    fresh.LastValue = std::move(result);
    fresh.LastStart = start;
    fresh.LastEnd = end;
    fresh.LastResult = ok;
    fresh.HasMemo = true;
  }
  Memo& done = memos_[static_cast<size_t>(rule)];
  if (done.LastResult) {
    value = done.LastValue;
    index = done.LastEnd;
    return true;
  }
  value = std::monostate();
  return false;
}

bool Parser::TryRuleInternal(const Rules::RuleDef& def, int32_t& index, Value& value) {
  switch (def.Kind) {
    case Rules::RuleKind::Symbols:
      return TrySymbols(def, index, value);
    case Rules::RuleKind::Terminal: {
      auto token = tokens_[index];
      // END is refused even when the set lists it, so a terminal rule cannot consume the end of
      // the buffer.
      if (std::find(def.TokenSet.begin(), def.TokenSet.end(), token.Token) == def.TokenSet.end() ||
          token.Token == Tokens::END)
        return false;
      value = std::u16string(tokens_.TextOf(token.Span));
      --index;
      return true;
    }
    case Rules::RuleKind::Lookup: {
      // Consumes nothing; white space is stepped over, a bounded stretch.
      for (int32_t i = index + 1; i <= index + 64; ++i) {
        auto token = tokens_[i];
        if (token.Category == TokenCategory::WhiteSpace) continue;
        value = token.Span.IsValid() ? std::u16string(tokens_.TextOf(token.Span)) : std::u16string();
        return true;
      }
      // A lookup cannot fail: after 64 white space tokens, or on a token with an invalid span, it
      // gives the empty string, which is not null. Comments are not stepped over, so their text
      // may be the answer.
      value = std::u16string();
      return true;
    }
    case Rules::RuleKind::Parenthesis:
      return TryParenthesis(def, index, value);
    case Rules::RuleKind::QualifiedName: {
      std::shared_ptr<const QualifiedNameInfo> info;
      if (!ParseQualifiedName(index, info)) return false;
      value = std::move(info);
      return true;
    }
    case Rules::RuleKind::FnParam:
      return TryFnParam(index, value);
    case Rules::RuleKind::Global:
      return TryGlobal(index, value);
  }
  return false;
}

bool Parser::TrySymbols(const Rules::RuleDef& def, int32_t& index, Value& value) {
  ArgumentsLease lease(*this);
  auto& reversed = lease.List();
  int32_t at = index;
  // The last element is matched first, at the token nearest the caret. The first alternative that
  // matches is kept: an element is not retried, nor an optional one left out, when an element
  // further left then fails.
  for (size_t e = def.Elements.size(); e-- > 0;) {
    const auto& element = def.Elements[e];
    bool matched = false;
    Value item;
    Text::Span span = Text::Span::Invalid();
    for (int32_t alternative : element.Alternatives) {
      int32_t copy = at;
      Value v;
      Text::Span s;
      if (TryParse(alternative, copy, v, s) && !IsNull(v)) {
        at = copy;
        item = std::move(v);
        span = s;
        matched = true;
        break;
      }
    }
    if (!matched && !element.Optional) return false;
    // The span goes in before its value because the list is reversed below, so the builder gets
    // the value and then its span. "isMemberOf identifierOrWs@? lookup" makes four arguments:
    // member, identifier, span, lookup. A missing optional still fills its places, with null and
    // an invalid span, so the builder can rely on fixed positions.
    if (element.Caret) reversed.emplace_back(span);
    reversed.push_back(std::move(item));
  }
  std::reverse(reversed.begin(), reversed.end());
  Value result;
  try {
    // The builder receives the arguments in source order. An exception from it is rethrown as an
    // invalid operation that carries the rule's body and the argument types, which the original
    // error would not show.
    result = def.Build(language_, reversed);
  } catch (const std::exception& error) {
    std::string types;
    for (size_t i = 0; i < reversed.size(); ++i) {
      if (i) types += ",";
      types += TypeNameOf(reversed[i]);
    }
    std::string name = dynamic_cast<const Platform::ArgumentOutOfRangeException*>(&error) ? "ArgumentOutOfRangeException"
                       : dynamic_cast<const Platform::ArgumentNullException*>(&error)     ? "ArgumentNullException"
                       : dynamic_cast<const Platform::ArgumentException*>(&error)         ? "ArgumentException"
                                                                                          : "Exception";
    throw Platform::InvalidOperationException("Error '" + name + "' (" + error.what() + ") invoking rule '" +
                                              Platform::Utf16ToUtf8(def.Body) + "' with arguments: (" + types + ")");
  }
  // A builder refuses a match by returning null. index has not been touched yet, so TryParse can
  // go on with the next rule from the same token.
  if (IsNull(result)) return false;
  value = std::move(result);
  index = at;
  return true;
}

bool Parser::TryParenthesis(const Rules::RuleDef& def, int32_t& index, Value& value) {
  // The walk starts on the closing bracket. With "(a, b)" on tokens 10 to 15 and the blank at 13,
  // the comma at 12 closes the range 13 to 14, the opener at 10 closes 11 to 11, and index ends at
  // 9. An empty pair "()" yields one range whose First is above its Last, so Params is not empty
  // after a match.
  if (tokens_[index].Token != def.Close) return false;
  int32_t limit = std::max(lowerBound_, index - 512);
  int32_t depth = 0, others = 0;
  int32_t separator = index;
  Text::Span close = Text::Span::Invalid();
  auto result = std::make_shared<ParenthesisResult>();
  int32_t i = index;
  for (; i >= limit; --i) {
    auto token = tokens_[i];
    if (token.Token == Tokens::END && !token.Span.IsValid()) break;
    Tokens t = token.Token;
    if (t == def.Close) {
      if (depth == 0) close = token.Span;
      ++depth;
    } else if (t == def.Open) {
      --depth;
      if (depth == 0) {
        result->Params.push_back(ParamData{i + 1, separator - 1});
        if (close.IsValid()) result->Span = Text::Span::FromBounds(token.Span.Start, close.End());
        break;
      }
    } else if (depth == 1 && (Is(t, u')') || Is(t, u']') || Is(t, u'}'))) {
      // Brackets of other kinds are counted apart so that their commas do not split. In f([1, 2],
      // 3) the "]" raises the count to 1, and the comma between 1 and 2 is passed over.
      ++others;
    } else if (depth == 1 && (Is(t, u'(') || Is(t, u'[') || Is(t, u'{') || t == Tokens::T_CURLY_OPEN ||
                              t == Tokens::T_DOLLAR_OPEN_CURLY_BRACES)) {
      // The two special openers from interpolated strings end in an ordinary "}", so they must be
      // counted here to bring the count back to zero.
      --others;
    } else if (Is(t, u',') && depth == 1 && others == 0) {
      // Only a comma of this group's own level splits its arguments.
      result->Params.push_back(ParamData{i + 1, separator - 1});
      separator = i;
    }
    if (depth <= 0) break;
  }
  // Depth is still positive when no matching opener was found within 512 tokens, above the lower
  // bound and inside the buffer. Such a group is no match, and index stays as it was.
  if (i == index || depth != 0) return false;
  std::reverse(result->Params.begin(), result->Params.end());
  index = i - 1;
  value = std::shared_ptr<const ParenthesisResult>(std::move(result));
  return true;
}

std::optional<std::u16string> Parser::ParseQuotedString(std::optional<std::u16string_view> text) {
  if (!text) return std::nullopt;
  std::u16string_view t = *text;
  // A lone quote or other single character comes back unchanged, which also guarantees at least
  // two characters below.
  if (t.size() <= 1) return std::u16string(t);
  // For 'abc' the closing quote is at 4 and three characters are taken. In a string not closed yet
  // the only quote is at 0, the unsigned length wraps to the maximum, and all text after the quote
  // is taken.
  if (t.front() == u'\'') return std::u16string(t.substr(1, t.rfind(u'\'') - 1));
  if (t.front() == u'"') {
    std::u16string inner(t.substr(1, t.rfind(u'"') - 1));
    std::u16string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      // Only an escaped double quote is undone; other escape sequences stay as written.
      if (inner[i] == u'\\' && i + 1 < inner.size() && inner[i + 1] == u'"') {
        out += u'"';
        ++i;
      } else {
        out += inner[i];
      }
    }
    return out;
  }
  return std::u16string();
}

namespace {

// A number with PHP's literal syntax: hexadecimal, octal, binary, decimal,
// with "_" between digits; none when it does not fit in 64 bits.
std::optional<int64_t> ParseInteger(std::u16string_view text) {
  std::u16string digits;
  for (char16_t c : text)
    if (c != u'_') digits += c;
  int base = 10;
  size_t at = 0;
  // A prefix counts only with a digit position behind it. 0x1F starts at 2 with base 16 and gives
  // 31, while a bare 0x falls to the octal branch, where the x is no digit, and gives none.
  if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) base = 16, at = 2;
  else if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'b' || digits[1] == u'B')) base = 2, at = 2;
  else if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'o' || digits[1] == u'O')) base = 8, at = 2;
  else if (digits.size() > 1 && digits[0] == u'0') base = 8, at = 1;
  if (at >= digits.size()) return digits == u"0" ? std::optional<int64_t>(0) : std::nullopt;
  int64_t value = 0;
  for (; at < digits.size(); ++at) {
    char16_t c = digits[at];
    // 99 is above each base used here, so a character that is no digit is refused by the same test
    // as a digit too large for the base, such as the 8 in 018.
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 99;
    if (d >= base) return std::nullopt;
    // Tested before multiplying, because signed overflow is undefined. In base 10,
    // 922337203685477580 can still take a 7, which gives the largest 64-bit value, but not an 8.
    if (value > (std::numeric_limits<int64_t>::max() - d) / base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

std::optional<double> ParseDouble(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c == u'_') continue;
    if (c >= 128) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(ascii.c_str(), &end);
  // The whole text must be consumed, so a number with anything behind it gives none rather than
  // its leading part.
  if (end != ascii.c_str() + ascii.size()) return std::nullopt;
  return value;
}

}  // namespace

Syntax::Ast::ActualParam Parser::TryParseParam(int32_t first, int32_t last) {
  auto& factory = language_.Factory();
  // At most eight tokens, such as 10 to 17, are offered to the grammar's expression rules. Longer
  // ranges, and those the rules do not take, go on to the simple forms below. A default
  // ActualParam stands for an argument that could not be rebuilt.
  if (last < first + 8 && last >= first) {
    int32_t copy = last;
    Value value;
    Text::Span span;
    if (TryParse(u"expression", copy, value, span)) {
      if (auto* const* expression = std::get_if<Syntax::Ast::Expression*>(&value); expression && *expression)
        return Syntax::Ast::ActualParam(span, *expression, 0);
    }
  }
  while (first <= last && tokens_[first].Category == TokenCategory::WhiteSpace) ++first;
  while (last >= first && tokens_[last].Category == TokenCategory::WhiteSpace) --last;
  // Nothing but white space, as between the brackets of an empty call.
  if (last < first) return Syntax::Ast::ActualParam();
  if (last > first) {
    // Name::class is the one form of several tokens rebuilt by hand. The name is read leftwards
    // from the token before "::".
    if (last - first >= 2 && tokens_[last].Token == Tokens::T_CLASS && tokens_[last - 1].Token == Tokens::T_DOUBLE_COLON) {
      int32_t at = last - 2;
      std::shared_ptr<const QualifiedNameInfo> info;
      if (!ParseQualifiedName(at, info)) return Syntax::Ast::ActualParam();
      Syntax::QualifiedName name = info->QualifiedName;
      // A simple reserved class name is kept as written, since it does not go through the
      // namespace and use aliases as an ordinary class name does.
      if (!(name.IsSimpleName() && name.IsReservedClassName()))
        name = QualifiedNameExtension::Translate(name, language_.Context().NamingContext.get(), false);
      auto* type = factory.TypeReference(info->Span, name);
      auto classToken = tokens_[last];
      auto* use = factory.Arena().New<Syntax::Ast::PseudoClassConstUse>(
          Parser::CombineSafe(info->Span, classToken.Span), type, classToken.Span);
      return Syntax::Ast::ActualParam(classToken.Span, use, 0);
    }
    return Syntax::Ast::ActualParam();
  }
  auto token = tokens_[first];
  std::u16string text(tokens_.TextOf(token.Span));
  Syntax::Ast::LangElement* node = nullptr;
  switch (token.Token) {
    case Tokens::T_DNUMBER:
      // A number that does not parse leaves node null, and the argument then comes back empty.
      if (auto d = ParseDouble(text)) node = factory.Literal(token.Span, *d, text);
      break;
    case Tokens::T_LNUMBER:
      if (auto n = ParseInteger(text)) node = factory.Literal(token.Span, *n, text);
      break;
    case Tokens::T_STRING:
      if (Syntax::EqualsIgnoreCase(text, u"true") || Syntax::EqualsIgnoreCase(text, u"false"))
        node = factory.Literal(token.Span, Syntax::Ast::LiteralValue(Syntax::EqualsIgnoreCase(text, u"true")), text);
      else if (Syntax::EqualsIgnoreCase(text, u"null"))
        node = factory.Literal(token.Span, Syntax::Ast::LiteralValue(), text);
      else
        node = factory.ConstUse(token.Span, Syntax::TranslatedQualifiedName(Syntax::QualifiedName(Syntax::Name(text)), token.Span));
      break;
    case Tokens::T_VARIABLE:
      node = factory.Variable(token.Span, Syntax::VariableName(std::u16string_view(text).substr(1)), nullptr, true);
      break;
    case Tokens::T_CONSTANT_ENCAPSED_STRING:
      node = factory.Literal(token.Span, Syntax::Ast::LiteralValue(ParseQuotedString(text).value_or(u"")), text);
      break;
    default:
      break;
  }
  auto* expression = node ? node->AsExpression() : nullptr;
  if (!expression) return Syntax::Ast::ActualParam();
  return Syntax::Ast::ActualParam(token.Span, expression, 0);
}

Syntax::Ast::CallSignature ParenthesisResult::GetCallSignature(Parser& parser) const {
  std::vector<Syntax::Ast::ActualParam> arguments;
  // One argument per range, including empty and unreadable ones, so an argument's place in the
  // signature equals its place in the call.
  for (const auto& param : Params) arguments.push_back(parser.TryParseParam(param.First, param.Last));
  auto& arena = parser.Lang().Factory().Arena();
  return Syntax::Ast::CallSignature(arena.NewArray<Syntax::Ast::ActualParam>(arguments), Span);
}

bool Parser::ParseQualifiedName(int32_t& index, std::shared_ptr<const QualifiedNameInfo>& info) {
  int32_t i = index;
  while (i > 0 && tokens_[i].Category == TokenCategory::WhiteSpace) --i;
  std::vector<std::u16string> parts;
  // Parts are gathered from last to first, while nameSpan is set once, by the last part of the
  // name.
  Text::Span nameSpan = Text::Span::Invalid();
  bool expectPart = true, first = true;
  int32_t firstToken = -1;
  Tokens firstKind = Tokens::END;
  for (; i >= lowerBound_; --i) {
    auto token = tokens_[i];
    Tokens t = token.Token;
    if (t == Tokens::END && !token.Span.IsValid()) break;
    if (expectPart && t == Tokens::T_NAMESPACE) {
      // Relative to the current namespace: the walk ends here.
      parts.emplace_back(u"namespace");
      if (!nameSpan.IsValid()) nameSpan = token.Span;
      firstToken = i;
      firstKind = t;
      break;
    }
    // While first is set the part is the name's last one, where the keyword set is not accepted;
    // further left it is.
    if (expectPart && (t == Tokens::T_STRING || t == Tokens::T_CLONE || (!first && Rules::IsNonStringFQNToken(t)))) {
      parts.emplace_back(tokens_.TextOf(token.Span));
      if (!nameSpan.IsValid()) nameSpan = token.Span;
      firstToken = i;
      firstKind = t;
      expectPart = false;
      first = false;
      continue;
    }
    // A separator must follow a part, or be the very first token met, so two in a row end the
    // walk. When it comes first, as in "A\", an empty last part is added with an empty span just
    // behind it, and A becomes the namespace.
    if (t == Tokens::T_NS_SEPARATOR && (!expectPart || first)) {
      if (first) {
        parts.emplace_back();
        nameSpan = Text::Span(token.Span.End(), 0);
      }
      firstToken = i;
      firstKind = t;
      expectPart = true;
      first = false;
      continue;
    }
    // Comments between the parts are passed over, but white space ends the name once the walk has
    // begun.
    if (token.Category == TokenCategory::Comment || token.Category == TokenCategory::LineComment) continue;
    break;
  }
  if (parts.empty() || Rules::IsNonStringFQNToken(firstKind)) return false;
  // A walk that ended wanting a part met a leading backslash or the namespace keyword.
  bool fullyQualified = expectPart;
  std::reverse(parts.begin(), parts.end());
  std::vector<Syntax::Name> namespaces;
  for (size_t p = 0; p + 1 < parts.size(); ++p) namespaces.emplace_back(parts[p]);
  Syntax::QualifiedName name(Syntax::Name(parts.back()), namespaces, fullyQualified);
  Text::Span whole = Text::Span::FromBounds(tokens_[firstToken].Span.Start, nameSpan.End());
  info = std::make_shared<QualifiedNameInfo>(std::move(name), whole, nameSpan);
  index = firstToken - 1;
  return true;
}

bool Parser::TryFnParam(int32_t& index, Value& value) {
  int32_t i = index;
  auto variable = tokens_[i];
  // index must stand on the parameter's variable or on a bare "$", which gives an empty name. The
  // walk then has to reach function or fn through the type, the modifiers, the earlier parameters
  // and the opening bracket.
  if (variable.Token != Tokens::T_VARIABLE && variable.Token != Tokens::T_DOLLAR) return false;
  auto info = std::make_shared<FnParamInfo>();
  info->Position = variable.Span.Start;
  info->Name = std::u16string(tokens_.TextOf(variable.Span).substr(1));
  --i;
  auto isHint = [](Tokens t) {
    return t == Tokens::T_ARRAY || t == Tokens::T_STRING || t == Tokens::T_NS_C || t == Tokens::T_NAMESPACE ||
           t == Tokens::T_NS_SEPARATOR || t == Tokens::T_ELLIPSIS || t == Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG;
  };
  while (i >= lowerBound_ && (IsTrivia(tokens_[i].Category) || isHint(tokens_[i].Token))) --i;
  // The nullable mark stands left of the type, so it can be taken only after the type has been
  // passed.
  if (i >= lowerBound_ && Is(tokens_[i].Token, u'?')) --i;
  bool promoted = false;
  for (; i >= lowerBound_; --i) {
    Tokens t = tokens_[i].Token;
    if (IsTrivia(tokens_[i].Category)) continue;
    if (t == Tokens::T_PUBLIC || t == Tokens::T_PROTECTED || t == Tokens::T_PRIVATE || t == Tokens::T_READONLY) {
      promoted = true;
      continue;
    }
    break;
  }
  for (;;) {
    if (i < lowerBound_) return false;
    auto token = tokens_[i];
    if (IsTrivia(token.Category)) {
      --i;
      continue;
    }
    if (Is(token.Token, u'(')) break;
    if (Is(token.Token, u',')) {
      --i;
      // Starts left of the comma and stops on the next "," or "(", which this loop then reads. For
      // function f($a, $b with the walk begun at $b, it passes $a and stops on the bracket.
      if (!ConsumeParameter(i)) return false;
      continue;
    }
    return false;
  }
  --i;
  while (i >= lowerBound_ && IsTrivia(tokens_[i].Category)) --i;
  std::u16string_view name;
  if (i >= lowerBound_ && tokens_[i].Token == Tokens::T_STRING) {
    name = tokens_.TextOf(tokens_[i].Span);
    --i;
  }
  // Modifiers before a parameter are accepted only in a constructor, and the name is compared with
  // exact case. Closures and arrow functions have no name here and are refused too when a modifier
  // was seen.
  if (promoted && name != u"__construct") return false;
  while (i >= lowerBound_ && IsTrivia(tokens_[i].Category)) --i;
  if (i < lowerBound_) return false;
  // The ampersand of a function returning by reference, between the keyword and the name. The
  // lexer picks its kind by what follows, so both are accepted.
  if (tokens_[i].Token == Tokens::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG ||
      tokens_[i].Token == Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG) {
    --i;
    while (i >= lowerBound_ && IsTrivia(tokens_[i].Category)) --i;
  }
  if (i < lowerBound_ || (tokens_[i].Token != Tokens::T_FUNCTION && tokens_[i].Token != Tokens::T_FN)) return false;
  // The function keyword is consumed, but modifiers to its left, such as public or static, remain
  // for the rule that called.
  index = i - 1;
  value = std::shared_ptr<const FnParamInfo>(std::move(info));
  return true;
}

// Leaves index on the "," or "(" left of one earlier parameter. The refused tokens, and running
// below the lower bound, end the attempt to read a parameter list.
bool Parser::ConsumeParameter(int32_t& index) {
  for (; index >= lowerBound_; --index) {
    Tokens t = tokens_[index].Token;
    if (Is(t, u'(') || Is(t, u',')) return true;
    if (t == Tokens::END || Is(t, u')') || Is(t, u';') || Is(t, u'[') || Is(t, u'{') || Is(t, u'}') ||
        t == Tokens::T_PLUS_EQUAL || t == Tokens::T_CASE || t == Tokens::T_FUNCTION || t == Tokens::T_THROW ||
        t == Tokens::T_OBJECT_OPERATOR)
      return false;
    if (Is(t, u']')) {
      // A square-bracket group is jumped whole, since a comma in a default such as [1, 2] would
      // look like the end of the parameter. The inner loop begins on the "]" itself, so depth
      // starts at 1 and returns to 0 on the matching "[".
      int32_t depth = 0;
      for (; index >= lowerBound_; --index) {
        Tokens b = tokens_[index].Token;
        if (b == Tokens::END || Is(b, u';')) return false;
        if (Is(b, u']')) ++depth;
        else if (Is(b, u'[') && --depth == 0) break;
      }
      if (index < lowerBound_) return false;
    }
  }
  return false;
}

// Both ends are included, and from above to gives an empty list. Names keep their "$", unlike the
// name in FnParamInfo, and repeated ones stay in the list.
std::vector<std::u16string> Parser::CollectVariables(TokensBuffer::Reader& tokens, int32_t from, int32_t to) {
  std::vector<std::u16string> variables;
  for (int32_t i = from; i <= to; ++i)
    if (tokens[i].Token == Tokens::T_VARIABLE) variables.emplace_back(tokens.TextOf(tokens[i].Span));
  return variables;
}

bool Parser::TryGlobal(int32_t& index, Value& value) {
  for (int32_t i = index; i >= lowerBound_; --i) {
    auto token = tokens_[i];
    // Only variables, commas and trivia may lie between index and the global keyword. A bare
    // "global" still matches, with an empty set, and a variable listed twice is kept once.
    if (token.Token == Tokens::T_VARIABLE || Is(token.Token, u',') || IsTrivia(token.Category)) continue;
    if (token.Token != Tokens::T_GLOBAL) return false;
    auto info = std::make_shared<GlobalUseInfo>();
    for (auto& variable : CollectVariables(tokens_, i + 1, index)) info->Variables.insert(std::move(variable));
    index = i - 1;
    value = std::shared_ptr<const GlobalUseInfo>(std::move(info));
    return true;
  }
  return false;
}

}  // namespace Quillon::PHP::CodeSense::Parser
