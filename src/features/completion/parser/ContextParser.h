#pragma once
// The completion-context matcher: named rules matched backwards over the
// tokens before the caret. A rule body is a string of elements ("isMemberOf
// identifierOrWs@? lookup"), each a name or several joined by "|", "?" making
// it optional and "@" handing its span to the builder; a few rules that the
// notation cannot say are written by hand (bracketed groups, qualified names,
// function parameters, global lists, the token after the caret).
//
// The table's bodies are split once; a request makes only its memos (one per
// rule, so a shared sub-rule tried twice at one token costs nothing).
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "features/completion/parser/NodeInfo.h"
#include "features/completion/parser/TokensBuffer.h"
#include "syntax/Variables.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class Expression;
class TypeRef;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::CodeSense::Parser {

class Language;
class Parser;

struct QualifiedNameInfo {
  Syntax::QualifiedName QualifiedName;
  // The whole name as written, and its last part (empty right after a trailing backslash).
  Text::Span Span = Text::Span::Invalid();
  Text::Span NameSpan = Text::Span::Invalid();

  QualifiedNameInfo() = default;
  QualifiedNameInfo(Syntax::QualifiedName name, Text::Span span, Text::Span nameSpan)
      : QualifiedName(std::move(name)), Span(span), NameSpan(nameSpan) {}
  // The empty name with both spans empty at the position; a negative one is refused.
  explicit QualifiedNameInfo(int32_t position);
  std::u16string ToString() const { return QualifiedName.ToString(); }
};

struct FnParamInfo {
  int32_t Position = 0;
  std::u16string Name;
};

struct GlobalUseInfo {
  std::unordered_set<std::u16string> Variables;
};

struct ParamData {
  int32_t First = 0;
  int32_t Last = -1;
};

// A balanced bracket group and its arguments in source order.
struct ParenthesisResult {
  std::vector<ParamData> Params;
  Text::Span Span = Text::Span::Invalid();
  // The arguments rebuilt from the tokens, as fragments of the request's arena.
  Syntax::Ast::CallSignature GetCallSignature(Parser& parser) const;
};

using Value = std::variant<std::monostate, std::u16string, bool, Text::Span, std::shared_ptr<const QualifiedNameInfo>,
                           std::shared_ptr<const ParenthesisResult>, std::shared_ptr<const FnParamInfo>,
                           std::shared_ptr<const GlobalUseInfo>, Syntax::Ast::Expression*, Syntax::Ast::TypeRef*,
                           std::shared_ptr<NodeInfo>>;

bool IsNull(const Value& value);
// The type name of a value, "null" for none (for the report of a failing builder).
std::string_view TypeNameOf(const Value& value);

namespace Rules {

enum class RuleKind : uint8_t { Symbols, Terminal, Lookup, Parenthesis, QualifiedName, FnParam, Global };

struct Element {
  std::vector<int32_t> Alternatives;  // symbol ids
  bool Optional = false;
  bool Caret = false;
};

using Builder = Value (*)(Language& language, std::span<const Value> args);
// Which of the caret's contexts the rule needs to be present.
using Condition = bool (*)(const Language& language);

struct RuleDef {
  int32_t Position = 0;  // 1-based place in the table
  int32_t Name = -1;     // symbol id
  RuleKind Kind = RuleKind::Symbols;
  std::u16string Body;
  std::vector<Element> Elements;
  std::vector<Syntax::Tokens> TokenSet;
  Syntax::Tokens Open = Syntax::Tokens::END, Close = Syntax::Tokens::END;
  Builder Build = nullptr;
  Condition Present = nullptr;
};

// The table in its static form: symbols, their token kinds, and the rules under each name.
struct Grammar {
  std::vector<std::u16string> Symbols;
  std::unordered_map<std::u16string, int32_t> SymbolIds;
  std::vector<std::optional<Syntax::Tokens>> SymbolTokens;
  std::vector<std::vector<int32_t>> RulesOf;  // indexes into Rules, in table order
  std::vector<RuleDef> Rules;

  int32_t Intern(std::u16string_view name);
  int32_t Find(std::u16string_view name) const;
  // Splits a body into its elements; a blank body is an argument error naming "symbols".
  std::vector<Element> Split(std::u16string_view body);
};

// Every token kind by its member name (character tokens such as T_SEMI too).
const std::unordered_map<std::u16string, Syntax::Tokens>& TokenKindsByName();

bool IsNonStringFQNToken(Syntax::Tokens token);

}  // namespace Rules

class Parser {
 public:
  // The caret's token index bounds the walk: nothing below index - 1024 is matched.
  Parser(TokensBuffer::Reader& tokens, const Rules::Grammar& grammar, std::bitset<128> present, Language& language,
         int32_t lowerBound);

  bool TryParse(int32_t symbol, int32_t& index, Value& value, Text::Span& span);
  bool TryParse(std::u16string_view symbol, int32_t& index, Value& value, Text::Span& span);

  TokensBuffer::Reader& TokenReader() { return tokens_; }
  Language& Lang() { return language_; }
  int32_t LowerBound() const { return lowerBound_; }
  // The table position whose rule answered the last successful TryParse of "NodeInfo".
  int32_t AnsweredBy() const { return answeredBy_; }

  static Text::Span CombineSafe(Text::Span a, Text::Span b);
  static bool IsTerminal(std::u16string_view symbol) { return symbol.size() > 2 && symbol.starts_with(u"T_"); }
  static bool IsIdentifier(Syntax::Tokens token);
  static std::optional<std::u16string> ParseQuotedString(std::optional<std::u16string_view> text);
  // Parses one argument of a bracket group from its token range.
  Syntax::Ast::ActualParam TryParseParam(int32_t first, int32_t last);
  bool ParseQualifiedName(int32_t& index, std::shared_ptr<const QualifiedNameInfo>& info);
  static std::vector<std::u16string> CollectVariables(TokensBuffer::Reader& tokens, int32_t from, int32_t to);

 private:
  struct Memo {
    Value LastValue;
    int32_t LastStart = -1;
    int32_t LastEnd = -1;
    bool HasMemo = false;
    bool LastResult = false;
  };
  // The pooled argument lists of the body rules; each goes back when its rule ends.
  class ArgumentsLease {
   public:
    explicit ArgumentsLease(Parser& parser);
    ~ArgumentsLease();
    std::vector<Value>& List() { return *list_; }

   private:
    Parser& parser_;
    std::unique_ptr<std::vector<Value>> list_;
  };

  bool TryRule(int32_t rule, int32_t& index, Value& value);
  bool TryRuleInternal(const Rules::RuleDef& def, int32_t& index, Value& value);
  bool TrySymbols(const Rules::RuleDef& def, int32_t& index, Value& value);
  bool TryParenthesis(const Rules::RuleDef& def, int32_t& index, Value& value);
  bool TryFnParam(int32_t& index, Value& value);
  bool ConsumeParameter(int32_t& index);
  bool TryGlobal(int32_t& index, Value& value);

  TokensBuffer::Reader& tokens_;
  const Rules::Grammar& grammar_;
  std::bitset<128> present_;
  Language& language_;
  int32_t lowerBound_;
  std::vector<Memo> memos_;
  std::vector<std::unique_ptr<std::vector<Value>>> pool_;
  int32_t nodeInfoSymbol_;
  int32_t answeredBy_ = 0;
};

}  // namespace Quillon::PHP::CodeSense::Parser
