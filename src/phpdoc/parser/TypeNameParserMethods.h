#pragma once
// The PHPDoc type-expression grammar: a recursive descent with unlimited backtracking over
// the token buffer of CompoundLexer, generic over what the factory builds (TElement) and
// the caller's value passed through to it (TArgument), so that small elements (spans,
// masks, flags) travel without boxing.
//
//   TypeNameParserMethods<Span, int32_t>::Parse(text, &factory, 0, result)
//
// Parse reads the leading type expression of the text and ignores what follows it. It
// never throws for malformed input: a construct that cannot be read fails, its caller
// tries the next alternative, and a parse that fails has no result. Nesting is bounded
// (kMaxDepth levels), so hostile input such as ten thousand `(` fails the construct
// instead of exhausting the stack.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/parser/ScratchLists.h"
#include "phpdoc/parser/TypeNameFactory.h"
#include "phpdoc/parser/TypeNameLexer.h"
#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::DocComments {

namespace Detail {

// A shape key or template name without every leading and trailing quote.
inline std::u16string_view TrimQuotes(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == u'\'' || text[b] == u'"')) ++b;
  while (e > b && (text[e - 1] == u'\'' || text[e - 1] == u'"')) --e;
  return text.substr(b, e - b);
}

inline std::u16string Numeral(int32_t value) { return Text::TextUtils::GetNumeral(value); }

// The span from the start of `first` to the end of `last`; never of negative length.
inline Text::Span Cover(Text::Span first, Text::Span last) {
  int32_t length = last.End() - first.Start;
  return Text::Span::Unchecked(first.Start, length < 0 ? 0 : length);
}

}  // namespace Detail

template <class TElement, class TArgument>
class TypeNameParserMethods {
 public:
  using Factory = ITypeNameFactory<TElement, TArgument>;
  using Pair = NameElementPair<TElement>;
  using Condition = ConditionOperation<TElement>;
  // The token buffer and its tokens do not depend on the element type; they are shared
  // by every instantiation.
  using CompoundLexer = DocComments::CompoundLexer;
  using TypeNameTokenRef = DocComments::TypeNameTokenRef;

  // Deepest nesting of types inside types (parentheses, argument lists, shapes, callables,
  // `?`, `!`) that is read; deeper input fails that construct like any malformed type.
  static constexpr int kMaxDepth = 256;

  static bool Parse(std::u16string_view text, Factory* factory, const TArgument& argument, TElement& result) {
    result = TElement{};
    if (text.empty()) return false;
    if (factory == nullptr) throw Platform::ArgumentNullException("factory");
    if (PlainChain chain; chain.Scan(text)) {
      result = chain.Build(text, *factory, argument);
      return true;
    }
    return ParseWithGrammar(text, *factory, argument, result);
  }

  // Parse without the quick reading of plain chains: the grammar alone.
  static bool ParseWithGrammar(std::u16string_view text, Factory& factory, const TArgument& argument, TElement& result) {
    result = TElement{};
    if (text.empty()) return false;
    CompoundLexer lexer(text);
    lexer.TryConsume(TypeNameToken::Whitespace);
    Parser parser(lexer, factory, argument);
    TElement value{};
    bool ok = parser.TryParseTypeNameUnion(value);
    if (ok) result = std::move(value);
    lexer.Release();
    return ok;
  }

 private:
  using T = TypeNameToken;
  using Span = Text::Span;

  // Nearly every type of a doc comment is a plain chain: names, each with an
  // optional `?` before it and `[]` pairs after it, joined by `|` or `&`.
  // Such a text is read by one scan, without the token buffer, and the
  // factory then gets the very calls in the very order the grammar makes for
  // it. Scan accepts only what the grammar reads as such a chain and nothing
  // else; every other text (and a chain of more members than are kept) goes
  // to the grammar before any call is made.
  struct PlainChain {
    struct Member {
      int32_t Question = -1;  // position of the `?`, -1 without one
      int32_t NameStart = 0, NameLength = 0;
      int32_t Brackets = 0;   // `[]` pairs right after the name
      bool Intersection = false;  // joined to what comes before by `&`
    };
    static constexpr size_t kMaxMembers = 16;
    Member Members[kMaxMembers];
    size_t Count = 0;

    static bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

    // Names that the grammar reads in a way of their own (shapes, callables,
    // literals, namespace prefixes, the last part of a qualified keyword)
    // are left to it.
    static bool IsOrdinaryName(std::u16string_view name) {
      using namespace std::string_view_literals;
      if (name.back() == u'\\') return false;
      if (name.front() == u'\\') {
        const std::u16string_view last = name.substr(name.rfind(u'\\') + 1);
        return !(last == u"iterable"sv || last == u"class-string"sv || last == u"never"sv || last == u"callable"sv ||
                 last == u"Closure"sv);
      }
      switch (name.size()) {
        case 3: return name != u"min"sv && name != u"max"sv;
        case 4: return name != u"list"sv;
        case 5: return name != u"array"sv;
        case 6: return name != u"object"sv;
        case 7: return name != u"Closure"sv;
        case 8: return name != u"callable"sv;
        case 12: return name != u"pure-Closure"sv;
        case 13: return name != u"pure-callable"sv && name != u"template-type"sv;
        default: return true;
      }
    }

    bool Scan(std::u16string_view text) {
      const size_t n = text.size();
      size_t i = 0;
      while (i < n && IsBlank(text[i])) ++i;
      bool intersection = false;
      for (;;) {
        if (Count == kMaxMembers) return false;
        Member& m = Members[Count++];
        m.Intersection = intersection;
        if (i < n && text[i] == u'?') m.Question = static_cast<int32_t>(i++);
        if (i >= n || !TypeNameLexer::IsIdentifierFirstChar(text[i])) return false;
        const size_t nameStart = i;
        while (++i < n && TypeNameLexer::IsIdentifierChar(text[i])) {
        }
        m.NameStart = static_cast<int32_t>(nameStart);
        m.NameLength = static_cast<int32_t>(i - nameStart);
        if (!IsOrdinaryName(text.substr(nameStart, i - nameStart))) return false;
        while (i + 1 < n && text[i] == u'[' && text[i + 1] == u']') {
          i += 2;
          ++m.Brackets;
        }
        // What could carry the member on: a constant (`::`), a wildcard,
        // type arguments, an offset or a `[` left open.
        if (i < n) {
          const char16_t c = text[i];
          if (c == u':' || c == u'*' || c == u'<' || c == u'[') return false;
        }
        size_t j = i;
        while (j < n && IsBlank(text[j])) ++j;
        if (j >= n || (text[j] != u'|' && text[j] != u'&')) return true;
        intersection = text[j] == u'&';
        i = j + 1;
        while (i < n && IsBlank(text[i])) ++i;
      }
    }

    TElement Build(std::u16string_view text, Factory& f, const TArgument& a) const {
      TElement result{};
      for (size_t k = 0; k < Count; ++k) {
        const Member& m = Members[k];
        const std::u16string_view name = text.substr(static_cast<size_t>(m.NameStart), static_cast<size_t>(m.NameLength));
        TElement member = f.Type(a, Span::Unchecked(m.NameStart, m.NameLength), name, nullptr);
        for (int32_t b = 0; b < m.Brackets; ++b)
          member = f.Array(a, Span::Unchecked(m.NameStart + m.NameLength + 2 * b, 2), member);
        if (m.Question >= 0) member = f.Nullable(a, Span::Unchecked(m.Question, 1), member);
        if (k == 0)
          result = std::move(member);
        else
          result = m.Intersection ? f.Intersection(a, result, member) : f.Union(a, result, member);
      }
      return result;
    }
  };

  class Parser {
   public:
    Parser(CompoundLexer& lexer, Factory& factory, const TArgument& argument) : lx_(lexer), f_(factory), a_(argument) {}

    // A chain of types joined by `|` or `&`, both of one precedence, associating left.
    bool TryParseTypeNameUnion(TElement& result) {
      if (!TryParseTypeName(false, result)) {
        result = TElement{};
        return false;
      }
      for (;;) {
        const int32_t saved = lx_.State();
        T separator;
        TElement next{};
        if (TryConsumeSeparator(separator) && TryParseTypeName(false, next)) {
          result = separator == T::PIPE ? f_.Union(a_, result, next) : f_.Intersection(a_, result, next);
          continue;
        }
        lx_.SetState(saved);
        return true;
      }
    }

   private:
    struct DepthScope {
      explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
      ~DepthScope() { --depth_; }
      int& depth_;
    };

    std::u16string_view TokenText(Span span) const { return lx_.GetTokenValue(span); }
    std::u16string_view TokenText(const TypeNameTokenRef& token) const { return lx_.GetTokenValue(token.Span); }
    Span LastSpan() const { return lx_.Current().Span; }

    bool Fail(int32_t saved, TElement& result) {
      lx_.SetState(saved);
      result = TElement{};
      return false;
    }

    void OptionalWhitespace() { lx_.TryConsume(T::Whitespace); }

    // A gap: at most one whitespace, one `//` comment and one doc-comment line break.
    void ConsumeWsWithLineBreak() {
      lx_.TryConsume(T::Whitespace);
      lx_.TryConsume(T::Comment);
      lx_.TryConsume(T::DocCommentNewLine);
    }

    bool TryConsumeSeparator(T& separator) {
      const int32_t saved = lx_.State();
      OptionalWhitespace();
      if (lx_.TryConsume(T::PIPE)) {
        separator = T::PIPE;
      } else if (lx_.TryConsume(T::AMP)) {
        separator = T::AMP;
      } else {
        lx_.SetState(saved);
        return false;
      }
      OptionalWhitespace();
      return true;
    }

    // `$` directly followed by the identifier `name`; the span covers both.
    bool ConsumeVariableName(std::u16string_view name, Span& span) {
      const int32_t saved = lx_.State();
      TypeNameTokenRef dollar, id;
      if (lx_.TryConsume(T::DOLLAR, dollar) && lx_.TryConsume(T::Identifier, id) && TokenText(id) == name) {
        span = Detail::Cover(dollar.Span, id.Span);
        return true;
      }
      lx_.SetState(saved);
      return false;
    }

    // `$` directly followed by any identifier; gives the identifier.
    bool ConsumeVariableName(TypeNameTokenRef& id) {
      const int32_t saved = lx_.State();
      if (lx_.TryConsume(T::DOLLAR) && lx_.TryConsume(T::Identifier, id)) return true;
      lx_.SetState(saved);
      return false;
    }

    bool TryConsumeBrackets(Span& span) {
      const int32_t saved = lx_.State();
      TypeNameTokenRef open, close;
      if (lx_.TryConsume(T::LBRACKET, open) && lx_.TryConsume(T::RBRACKET, close)) {
        span = Detail::Cover(open.Span, close.Span);
        return true;
      }
      lx_.SetState(saved);
      return false;
    }

    bool TryConsumeArrayOffset(Span& span, TypeNameTokenRef& key) {
      const int32_t saved = lx_.State();
      TypeNameTokenRef open, close;
      if (lx_.TryConsume(T::LBRACKET, open)) {
        OptionalWhitespace();
        if (lx_.MoveNext()) {
          key = lx_.Current();
          if (key.Token == T::Identifier || key.Token == T::StringLiteral || key.Token == T::NumberLiteral) {
            OptionalWhitespace();
            if (lx_.TryConsume(T::RBRACKET, close)) {
              span = Detail::Cover(open.Span, close.Span);
              return true;
            }
          }
        }
      }
      lx_.SetState(saved);
      return false;
    }

    // One type with its prefix and suffixes; `nullableOperand` is set for the operand of `?`.
    bool TryParseTypeName(bool nullableOperand, TElement& result) {
      DepthScope depth(depth_);
      const int32_t saved = lx_.State();
      if (depth_ > kMaxDepth || !lx_.MoveNext()) return Fail(saved, result);
      const TypeNameTokenRef first = lx_.Current();

      switch (first.Token) {
        case T::QUESTION: {
          if (nullableOperand) return Fail(saved, result);
          TElement inner{};
          if (!TryParseTypeName(true, inner)) return Fail(saved, result);
          result = f_.Nullable(a_, first.Span, inner);
          return true;
        }
        case T::LPAREN: {
          TElement inner{};
          if (!TryParseConditionalReturnType(inner) && !TryParseTypeNameUnion(inner)) return Fail(saved, result);
          TypeNameTokenRef close;
          if (!lx_.TryConsume(T::RPAREN, close)) return Fail(saved, result);
          result = f_.Enclosed(a_, Detail::Cover(first.Span, close.Span), inner, true);
          Span brackets;
          while (TryConsumeBrackets(brackets)) result = f_.Array(a_, brackets, result);
          return true;
        }
        case T::LBRACKET: {
          TypeNameTokenRef close;
          if (!lx_.TryConsume(T::RBRACKET, close)) return Fail(saved, result);
          result = f_.Array(a_, Detail::Cover(first.Span, close.Span), TElement{});
          return true;
        }
        case T::EQ:
          if (!TryParseTypeName(false, result)) return Fail(saved, result);
          return true;
        case T::DOLLAR: {
          TypeNameTokenRef id;
          if (!lx_.TryConsume(T::Identifier, id) || TokenText(id) != u"this") return Fail(saved, result);
          const Span thisSpan = Detail::Cover(first.Span, id.Span);
          Detail::ScratchList<TElement> arguments;
          Span argumentsSpan;
          const bool hasArguments = ParseTypeArguments(T::LT, T::GT, arguments, argumentsSpan);
          result = f_.Type(a_, thisSpan, u"static", hasArguments ? arguments.Get() : nullptr);
          if (hasArguments) result = f_.Enclosed(a_, Detail::Cover(first.Span, argumentsSpan), result, false);
          return true;
        }
        case T::EXCLAMATION: {
          if (nullableOperand) return Fail(saved, result);
          TElement inner{};
          if (!TryParseTypeName(false, inner)) return Fail(saved, result);
          result = f_.Negation(a_, first.Span, inner);
          return true;
        }
        case T::Identifier:
          if (!ParseIdentifierType(first, nullableOperand, result)) return Fail(saved, result);
          return true;
        case T::NumberLiteral: {
          // A bare number is a type only as a `?` operand or next to a `|` (`1|2`).
          const bool accepted = nullableOperand || lx_.Lookup() == T::PIPE || lx_.At(lx_.State() - 1).Token == T::PIPE;
          if (!accepted) return Fail(saved, result);
          result = f_.Literal(a_, first.Span, TokenText(first));
          return true;
        }
        case T::StringLiteral:
          if (nullableOperand) return Fail(saved, result);
          result = f_.Literal(a_, first.Span, TokenText(first));
          return true;
        default:
          return Fail(saved, result);
      }
    }

    static bool IsCallableName(std::u16string_view name) {
      return name == u"callable" || name == u"pure-callable" || name == u"pure-Closure" || name == u"Closure" || name == u"\\Closure";
    }

    // A type that starts with an identifier; the identifier has been read. On failure the
    // caller restores the state.
    bool ParseIdentifierType(const TypeNameTokenRef& identifier, bool nullableOperand, TElement& result) {
      std::u16string_view name = TokenText(identifier);
      Span span = identifier.Span;

      if (!nullableOperand) {
        // Class constants and constant wildcards: `Foo::BAR`, `Foo::*`, `Foo::BAR_*`, `E_*`.
        if (lx_.TryConsume(T::DoubleColon)) {
          Span end = span;
          bool any = false;
          TypeNameTokenRef constant, star;
          if (lx_.TryConsume(T::Identifier, constant)) {
            if (TokenText(constant).find(u'\\') != std::u16string_view::npos) return false;
            end = constant.Span;
            any = true;
          }
          if (lx_.TryConsume(T::ASTERISK, star)) {
            end = star.Span;
            any = true;
          }
          if (!any) return false;
          const Span literal = Detail::Cover(span, end);
          result = f_.Literal(a_, literal, TokenText(literal));
          return true;
        }
        TypeNameTokenRef star;
        if (lx_.TryConsume(T::ASTERISK, star)) {
          const Span literal = Detail::Cover(span, star.Span);
          result = f_.Literal(a_, literal, TokenText(literal));
          return true;
        }
      }

      if (name == u"template-type") {
        ParseTemplateTypeFunction(identifier, result);
        return true;
      }

      Detail::ScratchList<TElement> arguments;
      Span argumentsSpan;
      const bool hasArguments = ParseTypeArguments(T::LT, T::GT, arguments, argumentsSpan);

      if (name == u"array" || name == u"list") {
        ParseArrayType(span, arguments, hasArguments, argumentsSpan, result);
      } else if (name == u"object") {
        ParseObjectType(span, hasArguments, argumentsSpan, result);
      } else if (IsCallableName(name) || (name.size() > 8 && name.front() == u'\\' && name.ends_with(u"\\callable") &&
                                          lx_.Lookup() == T::LPAREN)) {
        ParseCallableType(span, name, arguments, hasArguments, result);
      } else if (name == u"min" || name == u"max") {
        result = f_.Literal(a_, span, name);
      } else {
        if (name.front() == u'\\' && name.back() == u'\\' && lx_.Lookup() == T::LPAREN) {
          // A namespace prefix before a parenthesized type.
          const int32_t saved = lx_.State();
          TElement inner{};
          if (TryParseTypeName(false, inner)) {
            result = std::move(inner);
            return true;
          }
          lx_.SetState(saved);
        }
        if (name.size() > 5 && name.front() == u'\\') {
          const size_t slash = name.rfind(u'\\');
          const std::u16string_view last = name.substr(slash + 1);
          if (last == u"iterable" || last == u"class-string" || last == u"never") {
            span = Span::Unchecked(span.Start + static_cast<int32_t>(slash + 1), static_cast<int32_t>(last.size()));
            name = last;
          }
        }
        result = f_.Type(a_, span, name, hasArguments ? arguments.Get() : nullptr);
        if (hasArguments) result = f_.Enclosed(a_, Detail::Cover(identifier.Span, argumentsSpan), result, false);
      }

      Span brackets;
      while (TryConsumeBrackets(brackets)) result = f_.Array(a_, brackets, result);
      TypeNameTokenRef key;
      if (TryConsumeArrayOffset(brackets, key)) result = f_.Offset(a_, result, brackets, key.Span, TokenText(key));
      return true;
    }

    // The branches of ParseIdentifierType live in functions of their own so that the
    // frame repeated at each level of nesting stays small.
    [[gnu::noinline]] void ParseArrayType(Span span, Detail::ScratchList<TElement>& arguments, bool hasArguments, Span argumentsSpan,
                                          TElement& result) {
      Detail::ScratchList<Pair> entries;
      bool listRead = hasArguments;
      const bool angleForm = hasArguments;
      Span listSpan = argumentsSpan;
      if (!hasArguments) {
        if (ParseNamedTypeArguments(T::LBRACE, T::RBRACE, entries, listSpan)) {
          listRead = true;
        } else if (ParseTypeArguments(T::LBRACKET, T::RBRACKET, arguments, listSpan)) {
          listRead = true;
        }
      }
      if (!entries.Empty()) {
        result = f_.StructuredArray(a_, span, *entries);
      } else if (!arguments.Empty()) {
        const auto& list = *arguments;
        TElement element{};
        if (angleForm && list.size() == 2) {
          element = list[1];  // array<K, V>
        } else {
          element = list[0];
          for (size_t i = 1; i < list.size(); ++i) element = f_.Union(a_, element, list[i]);
        }
        result = f_.Array(a_, span, element);
      } else {
        result = f_.Array(a_, span, TElement{});
      }
      if (listRead) result = f_.Enclosed(a_, Detail::Cover(span, listSpan), result, false);
    }

    [[gnu::noinline]] void ParseObjectType(Span span, bool hasArguments, Span argumentsSpan, TElement& result) {
      Detail::ScratchList<Pair> entries;
      bool listRead = hasArguments;
      Span listSpan = argumentsSpan;
      if (!hasArguments && ParseNamedTypeArguments(T::LBRACE, T::RBRACE, entries, listSpan)) listRead = true;
      result = f_.Object(a_, span, entries.Empty() ? nullptr : entries.Get());
      if (listRead) result = f_.Enclosed(a_, Detail::Cover(span, listSpan), result, false);
    }

    [[gnu::noinline]] void ParseCallableType(Span span, std::u16string_view name, Detail::ScratchList<TElement>& arguments,
                                             bool hasArguments, TElement& result) {
      Detail::ScratchList<Pair> parameters;
      bool hasParameters = false;
      if (hasArguments) {
        for (const TElement& argument : *arguments) parameters->push_back(Pair{std::nullopt, argument, 0, false, Span::Invalid()});
        hasParameters = true;
      } else {
        Span parametersSpan;
        hasParameters = ParseCallableArguments(parameters, parametersSpan);
      }
      TElement returnType{};
      const bool hasReturnType = TryConsumeReturnType(returnType);
      result = f_.Callable(a_, span, name, hasParameters ? parameters.Get() : nullptr, returnType);
      // The extent of the signature, so that `callable(int) $cb` measures and splits to
      // its `)` and not to the end of the name.
      if (hasParameters || hasReturnType) result = f_.Enclosed(a_, Detail::Cover(span, LastSpan()), result, false);
    }

    // A comma-separated list of types between `open` and `close`; `<>` and `<A,>` pass.
    bool ParseTypeArguments(T open, T close, Detail::ScratchList<TElement>& list, Span& span) {
      const int32_t saved = lx_.State();
      list.Clear();
      TypeNameTokenRef openToken, closeToken;
      if (!lx_.TryConsume(open, openToken)) {
        span = Span::Invalid();
        return false;
      }
      std::vector<TElement>& elements = *list;
      for (;;) {
        ConsumeWsWithLineBreak();
        if (open == T::LT) {
          const int32_t beforeVariance = lx_.State();
          TypeNameTokenRef variance;
          if (lx_.TryConsume(T::Identifier, variance) && (TokenText(variance) == u"covariant" || TokenText(variance) == u"contravariant"))
            ConsumeWsWithLineBreak();
          else
            lx_.SetState(beforeVariance);
        }
        TypeNameTokenRef token;
        TElement element{};
        if (lx_.TryConsume(T::NumberLiteral, token)) {
          element = f_.Literal(a_, token.Span, TokenText(token));
        } else if (lx_.TryConsume(T::ASTERISK, token)) {
          element = f_.Type(a_, token.Span, u"mixed", nullptr);
        } else if (!TryParseTypeNameUnion(element)) {
          break;
        }
        elements.push_back(std::move(element));
        if (!lx_.TryConsume(T::COMMA)) break;
      }
      ConsumeWsWithLineBreak();
      if (!lx_.TryConsume(close, closeToken)) {
        lx_.SetState(saved);
        elements.clear();
        span = Span::Invalid();
        return false;
      }
      span = Detail::Cover(openToken.Span, closeToken.Span);
      return true;
    }

    // The entries of a shape between `open` and `close`, keyed (`a: T`, `'b c'?: T`, `0: T`)
    // or positional (`T`), possibly ending with `...` or `...<V>` / `...<K, V>`.
    bool ParseNamedTypeArguments(T open, T close, Detail::ScratchList<Pair>& list, Span& span) {
      const int32_t saved = lx_.State();
      list.Clear();
      ConsumeWsWithLineBreak();
      TypeNameTokenRef openToken, closeToken;
      if (!lx_.TryConsume(open, openToken)) {
        lx_.SetState(saved);
        span = Span::Invalid();
        return false;
      }
      std::vector<Pair>& entries = *list;
      int32_t unkeyed = 0;
      for (;;) {
        ConsumeWsWithLineBreak();
        const int32_t beforeEntry = lx_.State();
        TypeNameTokenRef key;
        bool keyCandidate = false;
        if (lx_.MoveNext()) {
          key = lx_.Current();
          keyCandidate = key.Token == T::Identifier || key.Token == T::StringLiteral || key.Token == T::NumberLiteral;
        }
        TElement element{};
        if (keyCandidate && TryParseArrayShapeEntryType(element)) {
          entries.push_back(Pair{std::u16string(Detail::TrimQuotes(TokenText(key))), std::move(element), 0, false, key.Span});
        } else {
          lx_.SetState(beforeEntry);
          if (TryParseTypeNameUnion(element)) {
            OptionalWhitespace();
            entries.push_back(
                Pair{Detail::Numeral(unkeyed), std::move(element), 0, false, keyCandidate ? key.Span : Span::Unchecked(0, 0)});
            ++unkeyed;
          } else {
            if (lx_.TryConsume(T::ELLIPSIS)) TryParseUnsealedArrayShapeRemains();
            break;
          }
        }
        if (!lx_.TryConsume(T::COMMA)) break;
      }
      ConsumeWsWithLineBreak();
      if (!lx_.TryConsume(close, closeToken)) {
        lx_.SetState(saved);
        entries.clear();
        span = Span::Invalid();
        return false;
      }
      span = Detail::Cover(openToken.Span, closeToken.Span);
      return true;
    }

    // After a shape key: `?` (not recorded), `:`, the entry's type.
    bool TryParseArrayShapeEntryType(TElement& element) {
      const int32_t saved = lx_.State();
      lx_.TryConsume(T::QUESTION);
      if (!lx_.TryConsume(T::COLON)) return Fail(saved, element);
      OptionalWhitespace();
      if (!TryParseTypeNameUnion(element)) return Fail(saved, element);
      OptionalWhitespace();
      return true;
    }

    // `<V>` or `<K, V>` after the `...` of an unsealed shape; read and not passed on.
    bool TryParseUnsealedArrayShapeRemains() {
      const int32_t saved = lx_.State();
      OptionalWhitespace();
      TElement first{}, second{};
      if (lx_.TryConsume(T::LT) && TryParseTypeNameUnion(first)) {
        const int32_t afterFirst = lx_.State();
        if (lx_.TryConsume(T::COMMA)) {
          OptionalWhitespace();
          if (!TryParseTypeNameUnion(second)) lx_.SetState(afterFirst);
        }
        if (lx_.TryConsume(T::GT)) return true;
      }
      lx_.SetState(saved);
      return false;
    }

    // A callable's parameters: `(A, B=, C ...$rest, D &$out)`, each read as type, `...`,
    // `&`, `$name`, `=`, every part optional.
    bool ParseCallableArguments(Detail::ScratchList<Pair>& list, Span& span) {
      const int32_t saved = lx_.State();
      list.Clear();
      TypeNameTokenRef open, close;
      if (!lx_.TryConsume(T::LPAREN, open)) {
        span = Span::Invalid();
        return false;
      }
      std::vector<Pair>& parameters = *list;
      for (;;) {
        OptionalWhitespace();
        Pair parameter{std::nullopt, TElement{}, 0, false, Span::Invalid()};
        bool hasType = false;
        Span thisSpan;
        if (ConsumeVariableName(u"this", thisSpan)) {
          parameter.Element = f_.Type(a_, thisSpan, u"self", nullptr);
          hasType = true;
          OptionalWhitespace();
        } else if (TryParseTypeNameUnion(parameter.Element)) {
          hasType = true;
          OptionalWhitespace();
        }
        if (lx_.TryConsume(T::ELLIPSIS)) {
          parameter.Flags |= Pair::Variadic;
          OptionalWhitespace();
        }
        if (lx_.TryConsume(T::AMP)) parameter.Flags |= Pair::ByRef;
        TypeNameTokenRef id;
        const bool hasName = ConsumeVariableName(id);
        if (hasName) {
          parameter.Name = std::u16string(TokenText(id));
          parameter.NameSpan = id.Span;
          OptionalWhitespace();
        }
        if (lx_.TryConsume(T::EQ)) parameter.IsOptional = true;
        if (hasType || hasName) parameters.push_back(std::move(parameter));
        if (!lx_.TryConsume(T::COMMA)) break;
      }
      if (!lx_.TryConsume(T::RPAREN, close)) {
        lx_.SetState(saved);
        parameters.clear();
        span = Span::Invalid();
        return false;
      }
      span = Detail::Cover(open.Span, close.Span);
      return true;
    }

    // `: R` after a callable; the union reaches as far as it can.
    bool TryConsumeReturnType(TElement& returnType) {
      const int32_t saved = lx_.State();
      OptionalWhitespace();
      if (lx_.TryConsume(T::COLON)) {
        OptionalWhitespace();
        if (TryParseTypeNameUnion(returnType)) return true;
      }
      return Fail(saved, returnType);
    }

    // `template-type<T, Foo, 'Bar'>`; never fails: without its arguments it stands alone.
    void ParseTemplateTypeFunction(const TypeNameTokenRef& name, TElement& result) {
      const int32_t saved = lx_.State();
      TElement first{}, second{};
      TypeNameTokenRef templateName, close;
      if (lx_.TryConsume(T::LT) && TryParseTypeName(false, first) && Gap() && lx_.TryConsume(T::COMMA) && Gap() &&
          TryParseTypeName(false, second) && Gap() && lx_.TryConsume(T::COMMA) && Gap() &&
          lx_.TryConsume(T::StringLiteral, templateName) && Gap() && lx_.TryConsume(T::GT, close)) {
        result = f_.TemplateType(a_, Detail::Cover(name.Span, close.Span), first, second, Detail::TrimQuotes(TokenText(templateName)),
                                 templateName.Span);
        return;
      }
      lx_.SetState(saved);
      result = f_.TemplateType(a_, name.Span, TElement{}, TElement{}, std::u16string_view{}, Span::Unchecked(0, 0));
    }

    bool Gap() {
      ConsumeWsWithLineBreak();
      return true;
    }

    // `(subject is T ? A : B)` or `(subject >= 80000 ? A : B)`, right after the `(`.
    bool TryParseConditionalReturnType(TElement& result) {
      const int32_t saved = lx_.State();
      TypeNameTokenRef dollar, subjectToken;
      const bool hasDollar = lx_.TryConsume(T::DOLLAR, dollar);
      if (!lx_.TryConsume(T::Identifier, subjectToken)) return Fail(saved, result);
      Condition condition;
      condition.SubjectSpan = Detail::Cover(hasDollar ? dollar.Span : subjectToken.Span, subjectToken.Span);
      condition.Subject = TokenText(condition.SubjectSpan);
      OptionalWhitespace();

      TElement thenType{}, elseType{};
      const int32_t beforeIs = lx_.State();
      TypeNameTokenRef is;
      if (lx_.TryConsume(T::Identifier, is) && TokenText(is) == u"is") {
        std::u16string_view keyword;
        if (!TryParseIsOperand(condition.Operand, keyword)) return Fail(saved, result);
        condition.Operator = keyword.empty() ? std::u16string_view(u"is") : std::u16string_view(u"==");
        condition.Value = keyword;
        const std::optional<bool> evaluation = f_.EvaluateCondition(a_, condition);
        if (!TryParseConditionalValues(thenType, elseType)) return Fail(saved, result);
        result = f_.ConditionalReturn(a_, Detail::Cover(condition.SubjectSpan, LastSpan()), condition, evaluation, thenType, elseType);
        return true;
      }
      lx_.SetState(beforeIs);

      if (!TryParseComparisonOperator(condition.Operator)) return Fail(saved, result);
      OptionalWhitespace();
      if (!lx_.MoveNext()) return Fail(saved, result);
      const TypeNameTokenRef value = lx_.Current();
      const std::u16string_view valueText = TokenText(value);
      const bool valueOk = value.Token == T::NumberLiteral || value.Token == T::StringLiteral ||
                           (value.Token == T::Identifier && (valueText == u"empty" || IsBoolOrNull(valueText)));
      if (!valueOk) return Fail(saved, result);
      if (!TryParseConditionalValues(thenType, elseType)) return Fail(saved, result);
      condition.Value = valueText;
      const std::optional<bool> evaluation = f_.EvaluateCondition(a_, condition);
      result = f_.ConditionalReturn(a_, Detail::Cover(condition.SubjectSpan, LastSpan()), condition, evaluation, thenType, elseType);
      return true;
    }

    static bool IsBoolOrNull(std::u16string_view text) {
      return Platform::EqualsAsciiIgnoreCase(text, u"true") || Platform::EqualsAsciiIgnoreCase(text, u"false") ||
             Platform::EqualsAsciiIgnoreCase(text, u"null");
    }

    // After `is`: whitespace, then a keyword operand (`empty`, `true`, `false` not followed
    // by `|` or `&`), or a type.
    bool TryParseIsOperand(TElement& operand, std::u16string_view& keyword) {
      const int32_t saved = lx_.State();
      keyword = {};
      if (!lx_.TryConsume(T::Whitespace)) return Fail(saved, operand);
      const int32_t beforeOperand = lx_.State();
      TypeNameTokenRef id;
      if (lx_.TryConsume(T::Identifier, id)) {
        const std::u16string_view text = TokenText(id);
        const bool isKeyword = text == u"empty" || Platform::EqualsAsciiIgnoreCase(text, u"true") ||
                               Platform::EqualsAsciiIgnoreCase(text, u"false");
        const T next = lx_.Lookup();
        if (isKeyword && next != T::PIPE && next != T::AMP) {
          keyword = text;
          operand = TElement{};
          return true;
        }
        lx_.SetState(beforeOperand);
      }
      if (!TryParseTCond(operand)) return Fail(saved, operand);
      return true;
    }

    // `empty` (no type) or a union.
    bool TryParseTCond(TElement& operand) {
      const int32_t saved = lx_.State();
      TypeNameTokenRef id;
      if (lx_.TryConsume(T::Identifier, id) && TokenText(id) == u"empty") {
        operand = TElement{};
        return true;
      }
      lx_.SetState(saved);
      return TryParseTypeNameUnion(operand);
    }

    bool TryParseComparisonOperator(std::u16string_view& op) {
      const int32_t saved = lx_.State();
      if (lx_.TryConsume(T::EQ)) {
        if (lx_.TryConsume(T::EQ)) {
          op = u"==";
          return true;
        }
      } else if (lx_.TryConsume(T::LT)) {
        op = lx_.TryConsume(T::EQ) ? u"<=" : u"<";
        return true;
      } else if (lx_.TryConsume(T::GT)) {
        op = lx_.TryConsume(T::EQ) ? u">=" : u">";
        return true;
      }
      lx_.SetState(saved);
      return false;
    }

    // `? then : else`, each piece surrounded by gaps.
    bool TryParseConditionalValues(TElement& thenType, TElement& elseType) {
      const int32_t saved = lx_.State();
      ConsumeWsWithLineBreak();
      if (lx_.TryConsume(T::QUESTION)) {
        ConsumeWsWithLineBreak();
        if (TryParseTypeNameUnion(thenType)) {
          ConsumeWsWithLineBreak();
          if (lx_.TryConsume(T::COLON)) {
            ConsumeWsWithLineBreak();
            if (TryParseTypeNameUnion(elseType)) {
              ConsumeWsWithLineBreak();
              return true;
            }
          }
        }
      }
      lx_.SetState(saved);
      thenType = TElement{};
      elseType = TElement{};
      return false;
    }

    CompoundLexer& lx_;
    Factory& f_;
    const TArgument& a_;
    int depth_ = 0;
  };
};

}  // namespace Quillon::PHP::DocComments
