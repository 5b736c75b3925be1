/*
 * Turns short blank-separated scripts into parses whose grouping can be compared as plain strings.
 * A run tokenizes the script, hands the tokens to the engine through a new provider, and the
 * engine pulls them one by one while calling an action for the rules it reduces. Each action logs
 * the reduction and builds its text from the texts of the right-hand side, so nested brackets show
 * the tree from the inside out; the start rule stores the final text. Reports, reductions and
 * result are read after the run and are replaced by the next one.
 */
#pragma once
// Test harness for the parser engine: a token provider that plays a scripted
// token stream and a parser over the PHP tables whose actions build a small
// S-expression text, so that tests can see how the tables group the input.
#include <cctype>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parser/PhpParserTables.h"
#include "parser/ShiftReduceParser.h"
#include "platform/Utf.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax::Testing {

using Text::Span;
namespace G = PhpGrammar;

// Brings named tokens to the same integer type as the character codes that serve as kinds for
// one-character operators.
inline constexpr int32_t K(Tokens token) { return static_cast<int32_t>(token); }

// Kind is a token number, the character code of a one-character operator, or 0 for the end of
// input. Position holds the offset and length in the script.
struct ScriptToken {
  int32_t Kind;
  std::string Text;
  Span Position;
};

// Splits a script at blanks: "$a" is a variable, digits a number, known words
// keywords, other words T_STRING, operators by their PHP spelling.
inline std::vector<ScriptToken> Tokenize(const std::string& script) {
  // Looked up before the tests on the first character, since "echo" would otherwise become a
  // T_STRING. It is built once and only read afterwards, so parsers on several threads can share
  // it.
  static const std::map<std::string, int32_t> named = {
      {"echo", K(Tokens::T_ECHO)},       {"print", K(Tokens::T_PRINT)},         {"clone", K(Tokens::T_CLONE)},
      {"function", K(Tokens::T_FUNCTION)}, {"class", K(Tokens::T_CLASS)},       {"use", K(Tokens::T_USE)},
      {"as", K(Tokens::T_AS)},           {"if", K(Tokens::T_IF)},               {"else", K(Tokens::T_ELSE)},
      {"elseif", K(Tokens::T_ELSEIF)},   {"instanceof", K(Tokens::T_INSTANCEOF)}, {"and", K(Tokens::T_LOGICAL_AND)},
      {"or", K(Tokens::T_LOGICAL_OR)},   {"xor", K(Tokens::T_LOGICAL_XOR)},     {"throw", K(Tokens::T_THROW)},
      {"yield", K(Tokens::T_YIELD)},     {"new", K(Tokens::T_NEW)},             {"return", K(Tokens::T_RETURN)},
      {"trait", K(Tokens::T_TRAIT)},     {"fn", K(Tokens::T_FN)},               {"static", K(Tokens::T_STATIC)},
      {"include", K(Tokens::T_INCLUDE)}, {"==", K(Tokens::T_IS_EQUAL)},         {"!=", K(Tokens::T_IS_NOT_EQUAL)},
      {"===", K(Tokens::T_IS_IDENTICAL)}, {"<=", K(Tokens::T_IS_SMALLER_OR_EQUAL)}, {">=", K(Tokens::T_IS_GREATER_OR_EQUAL)},
      {"**", K(Tokens::T_POW)},          {"??", K(Tokens::T_COALESCE)},         {"->", K(Tokens::T_OBJECT_OPERATOR)},
      {"=>", K(Tokens::T_DOUBLE_ARROW)}, {"::", K(Tokens::T_DOUBLE_COLON)},     {"&&", K(Tokens::T_BOOLEAN_AND)},
      {"||", K(Tokens::T_BOOLEAN_OR)},   {"(int)", K(Tokens::T_INT_CAST)},      {"|>", K(Tokens::T_PIPE_OPERATOR)},
      {"+=", K(Tokens::T_PLUS_EQUAL)},   {"<error>", K(Tokens::T_ERROR)},       {"\\", K(Tokens::T_NS_SEPARATOR)},
      {"list", K(Tokens::T_LIST)},       {"default", K(Tokens::T_DEFAULT)},     {"case", K(Tokens::T_CASE)},
      {"enum", K(Tokens::T_ENUM)},       {"const", K(Tokens::T_CONST)},
  };
  std::vector<ScriptToken> tokens;
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] == ' ') {
      ++i;
      continue;
    }
    // Only a blank ends a word, so neighbouring tokens need one between them: "$a;" would become a
    // single variable named "$a;".
    size_t end = script.find(' ', i);
    if (end == std::string::npos) end = script.size();
    std::string word = script.substr(i, end - i);
    int32_t kind;
    if (auto it = named.find(word); it != named.end()) {
      kind = it->second;
    } else if (word.size() > 1 && word[0] == '$') {
      // The length test above leaves a lone "$" to the one-character case, where it becomes the
      // '$' token.
      kind = K(Tokens::T_VARIABLE);
    } else if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      kind = K(Tokens::T_LNUMBER);
    } else if (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_') {
      kind = K(Tokens::T_STRING);
    } else if (word.size() == 1) {
      // The tables number such tokens by character code, so ';' has kind 59.
      kind = static_cast<unsigned char>(word[0]);
    } else {
      // Reached by operators of several characters that the table lacks, such as "<<"; add them to
      // the table to use them in a script.
      throw std::invalid_argument("unknown script token " + word);
    }
    // In "echo 1 ;" the number gets offset 5 and length 1, the offsets that tests compare with
    // report and reduction positions.
    tokens.push_back({kind, word, Span(static_cast<int32_t>(i), static_cast<int32_t>(word.size()))});
    i = end;
  }
  return tokens;
}

// Plays the tokens in order and then answers with the end of input as often as it is asked. It
// also counts the calls, which shows when the engine reads a token and when it reduces without
// one.
template <class TValue>
class ScriptedProvider : public ITokenProvider<TValue, Span> {
 public:
  struct Report {
    Span At;
    std::vector<std::u16string> Expected;
  };

  explicit ScriptedProvider(std::vector<ScriptToken> tokens) : tokens_(std::move(tokens)) {}

  Tokens GetNextToken() override {
    ++calls_;
    if (next_ >= tokens_.size()) {
      ++callsAtEnd_;
      // The end token has no text and zero length, but still a position, so that errors at the end
      // can be located.
      current_ = {0, "", Span(end(), 0)};
    } else {
      current_ = tokens_[next_++];
    }
    // Kept in a member because TokenValue returns a reference; the next call overwrites it.
    value_ = MakeValue(current_);
    return static_cast<Tokens>(current_.Kind);
  }
  const TValue& TokenValue() const override { return value_; }
  Span TokenPosition() const override { return current_.Position; }
  std::u16string_view TokenTextSpan() const override { return {}; }
  TokenSourceSlice TokenSource() const override { return {}; }
  std::shared_ptr<IDocBlock> DocComment() const override { return nullptr; }
  void ReportError(std::span<const std::u16string> expected) override {
    // The span only views the caller's names, so they are copied to outlive the call. The position
    // is that of the token read last.
    reports_.push_back({current_.Position, std::vector<std::u16string>(expected.begin(), expected.end())});
  }

  const std::vector<Report>& Reports() const { return reports_; }
  int Calls() const { return calls_; }
  int CallsAtEnd() const { return callsAtEnd_; }

 private:
  // One past the end of the last token, as if a blank followed: a script of 21 characters ending
  // in ";" gives 22. An empty script gives 0.
  int32_t end() const { return tokens_.empty() ? 0 : tokens_.back().Position.End() + 1; }
  static TValue MakeValue(const ScriptToken& token);

  std::vector<ScriptToken> tokens_;
  size_t next_ = 0;
  ScriptToken current_{0, "", Span()};
  TValue value_{};
  std::vector<Report> reports_;
  int calls_ = 0;
  int callsAtEnd_ = 0;
};

// Each value type needs its own specialization, as the template has no general body. It must be
// inline because several test sources include this header.
template <>
inline std::string ScriptedProvider<std::string>::MakeValue(const ScriptToken& token) {
  return token.Text;
}

// Parser over the PHP tables with S-expression actions for the expression
// rules, the statement list and a few statements.
class SexprParser : public ShiftReduceParser<std::string, Span> {
 public:
  using Base = ShiftReduceParser<std::string, Span>;

  SexprParser() : Base(&G::Tables(), Span::Invalid()) {}

  // A snapshot taken when the action is called, before it writes its value. ProviderCalls is 0 for
  // a rule reduced before any token was read.
  struct Reduction {
    int32_t Rule;
    Span Position;
    bool HasPosition;
    int32_t State;
    int ProviderCalls;
  };

  bool Run(const std::string& script) {
    Initialize();
    return RunWithoutInitialize(script);
  }

  // Parses again on the same engine without resetting it in between.
  bool RunWithoutInitialize(const std::string& script) {
    // The engine gets a plain pointer while this parser owns the provider, so the new one must be
    // set before parsing: the assignment destroys the previous one.
    provider_ = std::make_unique<ScriptedProvider<std::string>>(Tokenize(script));
    SetTokenProvider(provider_.get());
    // The counts in leftToEngine_ are not cleared here, so they add up over all runs of this
    // parser. The result stays empty if the parse fails before the start rule.
    reductions_.clear();
    result_.clear();
    return Parse();
  }

  // Whether the actions of the error rules end recovery (they do in the real parser).
  bool ErrorRulesCallYyerrok = true;
  // Whether the rules without an action here leave them to the engine, as
  // the real parser does.
  bool DefaultUnhandledRules = false;

  const std::string& Result() const { return result_; }
  // Needs an earlier run; before that there is no provider to refer to.
  const ScriptedProvider<std::string>& Provider() const { return *provider_; }
  const std::vector<Reduction>& Reductions() const { return reductions_; }
  // Per rule left to the engine, how often its action was called for it.
  const std::map<int32_t, int>& LeftToEngine() const { return leftToEngine_; }
  const GrammarTables& PhpTables() const { return Tables(); }
  size_t StateStackDepth() const { return ValueStack().Count(); }
  using Base::SetCompletionLimit;
  size_t ValueStackCapacity() { return ValueStack().Capacity(); }
  // For a parser that has never run: the engine is expected to throw InvalidOperationException as
  // it has no token source.
  bool ParseWithoutProvider() {
    Initialize();
    return Parse();
  }

 protected:
  // The rule numbers are those of the PHP tables. If the grammar is renumbered, the maps and cases
  // here must follow, or texts are built for the wrong rules.
  void DoAction(int32_t rule) override {
    reductions_.push_back({rule, CurrentPosition(), HasCurrentPosition(), CurrentState(), provider_->Calls()});
    const int32_t n = ReductionLength();
    // Counts from 1 like $1 in a grammar, so in "if ( expr ) statement" the condition is 3 and the
    // body 5. It returns a copy of the text.
    auto arg = [&](int32_t i) { return RhsItem(n, i).Value; };
    // Rules with the operator between two operands. For "$a + $b * $c ;" rule 447 gives "(* $b
    // $c)" first, then 445 wraps it into "(+ $a (* $b $c))".
    static const std::map<int32_t, std::string> binary = {
        {435, "||"}, {436, "&&"}, {437, "or"}, {438, "and"}, {439, "xor"}, {440, "|"}, {443, "^"},
        {444, "."},  {445, "+"},  {446, "-"},  {447, "*"},   {448, "**"},  {449, "/"}, {450, "%"},
        {453, "==="}, {455, "=="}, {456, "!="}, {457, "|>"}, {458, "<"},  {459, "<="}, {460, ">"},
        {461, ">="}, {463, "??"}, {411, "="},  {418, "+="},
    };
    // Rules with the operand as second symbol. A yield with a key has four symbols and its own
    // case below.
    static const std::map<int32_t, std::string> unary = {
        {464, "+"}, {465, "neg"}, {466, "!"}, {467, "~"}, {475, "(int)"}, {483, "@"},
        {486, "print"}, {417, "clone"}, {491, "throw"}, {488, "yield"}, {627, "include"},
    };
    if (auto it = binary.find(rule); it != binary.end()) {
      CurrentValue() = "(" + it->second + " " + arg(1) + " " + arg(3) + ")";
      return;
    }
    if (auto it = unary.find(rule); it != unary.end()) {
      CurrentValue() = "(" + it->second + " " + arg(2) + ")";
      return;
    }
    switch (rule) {
      case 3:  // start: the statement list is the result
        result_ = arg(2);
        break;
      case 87:  // top_statement_list
      case 142:  // inner_statement_list
        // The list starts out empty, so the first statement is taken alone to avoid a leading
        // blank.
        CurrentValue() = arg(1).empty() ? arg(2) : arg(1) + " " + arg(2);
        break;
      case 148:  // '{' inner_statement_list '}'
        CurrentValue() = "{" + arg(2) + "}";
        break;
      case 149:  // '{' inner_statement_list error
        // The brace is written although none was read. For "{ { $a" the inner block becomes "{$a
        // <error>; <error>}" and the outer one wraps it the same way.
        CurrentValue() = "{" + arg(2) + " <error>}";
        ErrorRule();
        break;
      case 150:  // enter_scope if_stmt exit_scope
        CurrentValue() = arg(2);
        break;
      case 161:  // echo
        CurrentValue() = "(echo " + arg(2) + ");";
        break;
      case 162:
        CurrentValue() = "(echo " + arg(2) + " <error>);";
        ErrorRule();
        break;
      case 395:  // echo_expr_list ',' echo_expr
        CurrentValue() = arg(1) + " " + arg(3);
        break;
      case 164:  // expr ';'
        CurrentValue() = arg(1) + ";";
        break;
      case 165:  // expr error
        CurrentValue() = arg(1) + " <error>;";
        ErrorRule();
        break;
      case 468:
        CurrentValue() = "(instanceof " + arg(1) + " " + arg(3) + ")";
        break;
      case 469:  // '(' expr ')'
        CurrentValue() = arg(2);
        break;
      case 472:
        CurrentValue() = "(? " + arg(1) + " " + arg(3) + " " + arg(5) + ")";
        break;
      case 489:
        CurrentValue() = "(yield " + arg(2) + " => " + arg(4) + ")";
        break;
      case 249:
        CurrentValue() = "(if " + arg(3) + " " + arg(5) + ")";
        break;
      case 252:
        // The first symbol is the whole if without its else, so the else text encloses the if it
        // belongs to.
        CurrentValue() = "(else " + arg(1) + " " + arg(3) + ")";
        break;
      case 306:
        CurrentValue() = "()";
        break;
      case 514:  // name argument_list
        CurrentValue() = arg(1) + arg(2);
        break;
      case 578:  // array_object_dereferenceable object_operator property_name
        CurrentValue() = arg(1) + "->" + arg(3);
        break;
      case 579:  // array_object_dereferenceable object_operator error
        CurrentValue() = arg(1) + "-><error>";
        ErrorRule();
        break;
      case 581:  // '$' error
        ErrorRule();
        break;
      default:
        // Handing a rule over makes the engine reduce it alone from then on, so its count should
        // stay at 1. Otherwise the action does nothing and is called every time.
        if (DefaultUnhandledRules) {
          UseDefaultAction();
          ++leftToEngine_[rule];
        }
        break;
    }
  }

  Span CombinePositions(const Span& first, const Span& last) override {
    // For "echo 1 ;" at offset 10, the keyword starts at 10 and the ';' ends at 18, giving a span
    // of length 8.
    return Span::FromBounds(first.Start, last.End());
  }

  std::u16string TerminalToString(int32_t terminal) override {
    // Kinds from 1 to 127 are characters and come out quoted, as in "';'"; the end of input and
    // named tokens use their token name.
    if (terminal > 0 && terminal < 128) return CharToString(static_cast<char16_t>(terminal));
    return Platform::Ascii(TokensExtension::TokenName(static_cast<Tokens>(terminal)));
  }

 private:
  void ErrorRule() {
    // Ending recovery lets the next error be reported at once. Without it "$a = 1 $b = 2 $c = 3 ;"
    // gives one report instead of two, as too few tokens are shifted in between.
    if (ErrorRulesCallYyerrok) yyerrok();
  }

  std::unique_ptr<ScriptedProvider<std::string>> provider_;
  std::vector<Reduction> reductions_;
  std::map<int32_t, int> leftToEngine_;
  std::string result_;
};

}  // namespace Quillon::PHP::Syntax::Testing
