// The two adapters between a token source and the parser: keywords demoted by
// language level and next to "\", and the grammar's view of the stream with
// trivia dropped, tags rewritten and doc comments collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LexerTestSupport.h"
#include "parser/CompliantLexer.h"
#include "parser/Lexer.h"
#include "parser/ReinterpretingLexer.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax {

// Every member of the instantiations the parser and the token buffer use must compile.
template class ReinterpretingLexer<Lexer, Utilities::VoidStruct>;
template class ReinterpretingLexer<Lexer, TokenCategory>;

namespace {

using Testing::Describe;
using Testing::Narrow;
using Testing::RecordingErrorSink;
using Text::Span;
using LF = LanguageFeatures;

struct ScriptToken {
  Tokens Kind;
  std::u16string Text;
};

// Plays a fixed token stream: positions follow each other from offset 0, each
// token's value is its index in the script, and a doc comment gets a doc block.
// After the script it reports the end of input for as long as it is asked.
class ScriptedTokens final : public ITokenProvider<SemanticValueType, Span> {
 public:
  explicit ScriptedTokens(std::vector<ScriptToken> script) : script_(std::move(script)) {
    int32_t at = 0;
    for (auto& t : script_) {
      spans_.push_back(Span(at, static_cast<int32_t>(t.Text.size())));
      at += static_cast<int32_t>(t.Text.size());
    }
    end_ = Span(at, 0);
  }
  // Tokens of the given kinds with made-up texts of one to three characters.
  static ScriptedTokens OfKinds(std::initializer_list<Tokens> kinds) {
    std::vector<ScriptToken> script;
    for (Tokens k : kinds) {
      script.push_back({k, std::u16string(1 + script.size() % 3, static_cast<char16_t>(u'a' + script.size() % 26))});
    }
    return ScriptedTokens(std::move(script));
  }

  Tokens GetNextToken() override {
    ++reads_;
    if (index_ < static_cast<int32_t>(script_.size())) ++index_;
    if (index_ >= static_cast<int32_t>(script_.size())) {
      value_ = SemanticValueType();
      return Tokens::END;
    }
    value_.SetLong(index_);
    if (script_[index_].Kind == Tokens::T_DOC_COMMENT && MakeDocBlocks) {
      docBlock_ = DefaultDocBlockFactory::Instance().CreateDocBlock(spans_[index_], script_[index_].Text);
    }
    return script_[index_].Kind;
  }
  const SemanticValueType& TokenValue() const override { return value_; }
  Span TokenPosition() const override {
    if (index_ < 0) return Span();
    return index_ < static_cast<int32_t>(script_.size()) ? spans_[index_] : end_;
  }
  std::u16string_view TokenTextSpan() const override {
    if (index_ < 0 || index_ >= static_cast<int32_t>(script_.size())) return {};
    return script_[index_].Text;
  }
  TokenSourceSlice TokenSource() const override { return {nullptr, TokenTextSpan()}; }
  std::shared_ptr<IDocBlock> DocComment() const override { return docBlock_; }
  void ReportError(std::span<const std::u16string>) override { ++errorReports_; }

  // A recorded stream may hold doc-comment tokens without their blocks.
  bool MakeDocBlocks = true;
  int32_t Reads() const { return reads_; }
  int32_t ErrorReports() const { return errorReports_; }
  Span SpanOf(int32_t index) const { return spans_[index]; }

 private:
  std::vector<ScriptToken> script_;
  std::vector<Span> spans_;
  Span end_;
  int32_t index_ = -1;
  int32_t reads_ = 0;
  int32_t errorReports_ = 0;
  SemanticValueType value_;
  std::shared_ptr<IDocBlock> docBlock_;
};

using Reinterpreting = ReinterpretingLexer<ScriptedTokens>;

std::string Kinds(const std::vector<Tokens>& kinds) {
  std::string s;
  for (Tokens k : kinds) s += (s.empty() ? "" : " ") + Describe(k);
  return s;
}

// Everything a provider returns up to the end of input.
std::vector<Tokens> Drain(ITokenProvider<SemanticValueType, Span>& provider) {
  std::vector<Tokens> kinds;
  for (Tokens t; (t = provider.GetNextToken()) != Tokens::END && kinds.size() < 1000;) kinds.push_back(t);
  return kinds;
}

// ---- ReinterpretingLexer -------------------------------------------------

struct DemotionCase {
  LF Features;
  Tokens Inner;
  Tokens Expected;
};

TEST(ReinterpretingLexerTest, KeywordsBecomeNamesBelowTheVersionThatBroughtThem) {
  const DemotionCase cases[] = {
      {LF::Php73Set, Tokens::T_FN, Tokens::T_STRING},
      {LF::Php74Set, Tokens::T_FN, Tokens::T_FN},
      {LF::Php74Set | LF::ShortOpenTags, Tokens::T_FN, Tokens::T_FN},
      {LF::Php74Set, Tokens::T_MATCH, Tokens::T_STRING},
      {LF::Php74Set, Tokens::T_ENUM, Tokens::T_STRING},
      {LF::Php74Set, Tokens::T_READONLY, Tokens::T_STRING},
      {LF::Php74Set, Tokens::T_PROPERTY_C, Tokens::T_STRING},
      {LF::Php80Set, Tokens::T_MATCH, Tokens::T_MATCH},
      {LF::Php80Set, Tokens::T_ENUM, Tokens::T_STRING},
      {LF::Php80Set, Tokens::T_READONLY, Tokens::T_STRING},
      {LF::Php81Set, Tokens::T_ENUM, Tokens::T_ENUM},
      {LF::Php81Set, Tokens::T_READONLY, Tokens::T_READONLY},
      {LF::Php83Set, Tokens::T_PROPERTY_C, Tokens::T_STRING},
      {LF::Php84Set, Tokens::T_PROPERTY_C, Tokens::T_PROPERTY_C},
      {LF::Php85Set, Tokens::T_PROPERTY_C, Tokens::T_PROPERTY_C},
      // A version bit alone is not the level: 8.1's bit without 8.0's below it.
      {static_cast<LF>(0x2000), Tokens::T_ENUM, Tokens::T_STRING},
      // Keywords of every level, and the asymmetric-visibility ones, stay.
      {LF::Php54Set, Tokens::T_LIST, Tokens::T_LIST},
      {LF::Php54Set, Tokens::T_FUNCTION, Tokens::T_FUNCTION},
      {LF::Php74Set, Tokens::T_PUBLIC_SET, Tokens::T_PUBLIC_SET},
      {LF::Php74Set, Tokens::T_PRIVATE_SET, Tokens::T_PRIVATE_SET},
  };
  for (const auto& c : cases) {
    auto inner = ScriptedTokens::OfKinds({c.Inner, Tokens::T_LPAREN});
    Reinterpreting lexer(inner, nullptr, c.Features);
    EXPECT_EQ(Kinds(Drain(lexer)), Kinds({c.Expected, Tokens::T_LPAREN}))
        << Describe(c.Inner) << " at features 0x" << std::hex << static_cast<uint32_t>(c.Features);
  }
}

struct NameCase {
  LF Features;
  std::vector<Tokens> Inner;
  std::vector<Tokens> Expected;
};

TEST(ReinterpretingLexerTest, ReservedWordsNextToABackslashAreNamesFromPhp80) {
  using T = Tokens;
  const NameCase cases[] = {
      // After the separator: the raw kind before decides.
      {LF::Php80Set, {T::T_STRING, T::T_NS_SEPARATOR, T::T_LIST}, {T::T_STRING, T::T_NS_SEPARATOR, T::T_STRING}},
      // Before the separator: the one token of lookahead decides.
      {LF::Php80Set, {T::T_LIST, T::T_NS_SEPARATOR, T::T_STRING}, {T::T_STRING, T::T_NS_SEPARATOR, T::T_STRING}},
      // A leading "namespace" stays the keyword of a namespace-relative name.
      {LF::Php85Set, {T::T_NAMESPACE, T::T_NS_SEPARATOR, T::T_FUNCTION, T::T_NS_SEPARATOR, T::T_CLASS_C},
       {T::T_NAMESPACE, T::T_NS_SEPARATOR, T::T_STRING, T::T_NS_SEPARATOR, T::T_STRING}},
      {LF::Php85Set, {T::T_STRING, T::T_NS_SEPARATOR, T::T_NAMESPACE, T::T_NS_SEPARATOR, T::T_STRING},
       {T::T_STRING, T::T_NS_SEPARATOR, T::T_STRING, T::T_NS_SEPARATOR, T::T_STRING}},
      {LF::Php80Set, {T::T_LIST, T::T_LPAREN}, {T::T_LIST, T::T_LPAREN}},
      // Only the token right next to it counts: white space in between keeps the keyword.
      {LF::Php80Set, {T::T_LIST, T::T_WHITESPACE, T::T_NS_SEPARATOR}, {T::T_LIST, T::T_WHITESPACE, T::T_NS_SEPARATOR}},
      {LF::Php80Set, {T::T_NS_SEPARATOR, T::T_WHITESPACE, T::T_LIST}, {T::T_NS_SEPARATOR, T::T_WHITESPACE, T::T_LIST}},
      // Kinds outside the set stay, separator or not.
      {LF::Php80Set, {T::T_NS_SEPARATOR, T::T_HALT_COMPILER}, {T::T_NS_SEPARATOR, T::T_HALT_COMPILER}},
      {LF::Php80Set, {T::T_YIELD_FROM, T::T_NS_SEPARATOR}, {T::T_YIELD_FROM, T::T_NS_SEPARATOR}},
      {LF::Php85Set, {T::T_NS_SEPARATOR, T::T_PUBLIC_SET}, {T::T_NS_SEPARATOR, T::T_PUBLIC_SET}},
      {LF::Php80Set, {T::T_NS_SEPARATOR, T::T_INT_CAST}, {T::T_NS_SEPARATOR, T::T_INT_CAST}},
      // Below 8.0 the separator changes nothing.
      {LF::Php74Set, {T::T_NS_SEPARATOR, T::T_LIST}, {T::T_NS_SEPARATOR, T::T_LIST}},
      {LF::Php74Set, {T::T_LIST, T::T_NS_SEPARATOR}, {T::T_LIST, T::T_NS_SEPARATOR}},
      // A keyword at the very end has no lookahead to take.
      {LF::Php80Set, {T::T_STRING, T::T_LIST}, {T::T_STRING, T::T_LIST}},
  };
  for (const auto& c : cases) {
    std::vector<ScriptToken> script;
    for (Tokens k : c.Inner) script.push_back({k, u"x"});
    ScriptedTokens inner(script);
    Reinterpreting lexer(inner, nullptr, c.Features);
    EXPECT_EQ(Kinds(Drain(lexer)), Kinds(c.Expected)) << "inner " << Kinds(c.Inner);
  }
}

TEST(ReinterpretingLexerTest, LookaheadIsReadOnlyForKeywordsFromPhp80) {
  // Each token read ahead shows as one more read of the inner provider than
  // the tokens returned so far.
  struct Case {
    LF Features;
    Tokens First;
    int32_t ReadsAfterFirst;
  };
  const Case cases[] = {
      {LF::Php74Set, Tokens::T_LIST, 1},  {LF::Php74Set, Tokens::T_MATCH, 1}, {LF::Php74Set, Tokens::T_ENUM, 1},
      {LF::Php80Set, Tokens::T_ENUM, 1},  // demoted first, so never a keyword of the set
      {LF::Php80Set, Tokens::T_STRING, 1}, {LF::Php80Set, Tokens::T_LIST, 2}, {LF::Php80Set, Tokens::T_MATCH, 2},
  };
  for (const auto& c : cases) {
    auto inner = ScriptedTokens::OfKinds({c.First, Tokens::T_LPAREN, Tokens::T_RPAREN});
    Reinterpreting lexer(inner, nullptr, c.Features);
    lexer.GetNextToken();
    EXPECT_EQ(inner.Reads(), c.ReadsAfterFirst) << Describe(c.First);
    // The token read ahead is handed out next, not read a second time.
    EXPECT_EQ(lexer.GetNextToken(), Tokens::T_LPAREN);
    EXPECT_EQ(inner.Reads(), 2) << Describe(c.First);
  }
}

// What a provider hands out for each token, with the errors reported by then.
struct Handed {
  Tokens Kind;
  Span Position;
  std::u16string Text;
  int64_t Word;
  std::u16string Name;  // the value's string, if it holds one
  Span DocExtent;       // of the doc block the provider answers, if any
  size_t ErrorsSoFar;

  bool operator==(const Handed&) const = default;
};

std::vector<Handed> DrainHanded(ITokenProvider<SemanticValueType, Span>& provider, const RecordingErrorSink& errors) {
  std::vector<Handed> out;
  for (Tokens t; (t = provider.GetNextToken()) != Tokens::END && out.size() < 1000;) {
    const SemanticValueType& v = provider.TokenValue();
    const bool isString = v.Object().Kind == ValueObjectKind::String;
    auto doc = provider.DocComment();
    out.push_back({t, provider.TokenPosition(), std::u16string(provider.TokenTextSpan()), v.Long(),
                   isString ? *v.String() : std::u16string(), doc ? doc->Extent() : Span(), errors.Errors.size()});
  }
  return out;
}

TEST(ReinterpretingLexerTest, OverTheLexerAKeywordIsReadAheadOnlyWhereABackslashCanFollow) {
  // The lexer shows the character after a keyword; where no "\\" can start
  // there, the keyword is returned with the lexer still standing at it.
  struct Case {
    std::u16string Text;
    std::u16string InnerAfterKeyword;
  };
  const Case cases[] = {
      {u"<?php if(", u"if"},        {u"<?php if (", u"if"},  {u"<?php new\\A", u"\\"},
      {u"<?php echo$a", u"echo"},   {u"<?php echo\"x\"", u"\"x\""},  // a string may report, so it is read
      {u"<?php echo.5", u".5"},     {u"<?php echo/** d */", u"/** d */"}, {u"<?php return;", u"return"},
      {u"<?php return}", u"}"},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.Text, nullptr, nullptr, LF::Php85Set);
    ReinterpretingLexer<Lexer> reinterpreting(lexer, nullptr, LF::Php85Set);
    ASSERT_EQ(reinterpreting.GetNextToken(), Tokens::T_OPEN_TAG);
    reinterpreting.GetNextToken();
    EXPECT_EQ(lexer.TokenTextSpan(), c.InnerAfterKeyword) << Narrow(c.Text);
  }
}

TEST(ReinterpretingLexerTest, OverTheLexerTokensValuesErrorsAndDocCommentsAreThoseOfTheGenericPath) {
  // The generic path (the lexer seen only as a token provider) always reads
  // ahead after a keyword; the lexer's own path must hand out the same, with
  // the errors of the token after a keyword reported no later.
  const std::u16string texts[] = {
      u"<?php if\\A\\b(); new\\X; X\\if\\Y; if(1){}else{} namespace\\f(); use\\A\\B;",
      u"<?php if($a){}elseif(!$b):endif;while(1);do{}while(0);for(;;);foreach($a as$b){}",
      u"<?php static::f();static fn()=>1;class A{public function list(){}} $a?->class; __LINE__\\x;__CLASS__;",
      u"<?php function/** d */f(){} #[A] /** e */function\tg(){} abstract/** f */class C{}",
      u"<?php echo\"\\u{zz}\"; echo.1e99999; echo 99999999999999999999; print(b'x'); echo`ls`;",
      u"<?php echo<<<E\n  x\n  E;\necho#c\n1;echo/*c*/2;echo//c\n3; echo?>x<?php echo\\A; return[1];exit;",
      u"<?php match(1){default=>2}; enum E{case A;} readonly class R{} echo\u00e9; if",
      // A "}" forgets the doc comment the lexer holds.
      u"<?php /** d */ function f(){return} /** e */ if(1){yield} /** g */ class C{}",
      // Doc comments whose extents run on over white space, comments and an
      // attribute; keywords after white space next to a "\\".
      u"<?php \n /** a */ \n // c\n /* d */\t#[A([1], B)] \r\n function f(){} /** b */\n\n  $x; list \\A; fn\t\\B;",
      u"<?php /** a *//** b */ /* c *//** d */\n#[X]#[Y]\n\nclass C{} \\ if \\ namespace \\f();",
      // Closing labels at line starts after white space in code, and the
      // keywords that look past their letters.
      u"<?php\n\t$a = <<<EOT\n\tx $b\n\tEOT;\n  $c = <<<'N'\n  y\n  N;\n\tyield\n from $d; public(set) $e;\n"
      u"\\ENUM\\x; enum\tF {} Yield $f; PRIVATE(SET) $g;",
  };
  for (LF features : {LF::Php85Set, LF::Php74Set}) {
    for (const auto& text : texts) {
      RecordingErrorSink directErrors, genericErrors;
      Lexer directLexer(text, nullptr, &directErrors, features);
      Lexer genericLexer(text, nullptr, &genericErrors, features);
      ReinterpretingLexer<Lexer> direct(directLexer, &directErrors, features);
      ReinterpretingLexer<ITokenProvider<SemanticValueType, Span>> generic(genericLexer, &genericErrors, features);
      // And the compliant lexer, which calls the first one without virtual hops.
      CompliantLexer directCompliant(direct), genericCompliant(generic);
      EXPECT_EQ(DrainHanded(directCompliant, directErrors), DrainHanded(genericCompliant, genericErrors))
          << Narrow(text);
      ASSERT_EQ(directErrors.Errors.size(), genericErrors.Errors.size()) << Narrow(text);
      for (size_t i = 0; i < directErrors.Errors.size(); ++i) {
        EXPECT_EQ(directErrors.Errors[i].Position, genericErrors.Errors[i].Position) << Narrow(text);
        EXPECT_EQ(directErrors.Errors[i].Id, genericErrors.Errors[i].Id) << Narrow(text);
      }
      const auto& directBlocks = directCompliant.DocComments().Blocks();
      const auto& genericBlocks = genericCompliant.DocComments().Blocks();
      ASSERT_EQ(directBlocks.size(), genericBlocks.size()) << Narrow(text);
      for (size_t i = 0; i < directBlocks.size(); ++i) {
        EXPECT_EQ(directBlocks[i]->Extent(), genericBlocks[i]->Extent()) << Narrow(text) << " block " << i;
      }

      // Straight from the reinterpreting lexer, trivia and all.
      RecordingErrorSink rawDirectErrors, rawGenericErrors;
      Lexer rawDirectLexer(text, nullptr, &rawDirectErrors, features);
      Lexer rawGenericLexer(text, nullptr, &rawGenericErrors, features);
      ReinterpretingLexer<Lexer> rawDirect(rawDirectLexer, &rawDirectErrors, features);
      ReinterpretingLexer<ITokenProvider<SemanticValueType, Span>> rawGeneric(rawGenericLexer, &rawGenericErrors,
                                                                              features);
      EXPECT_EQ(DrainHanded(rawDirect, rawDirectErrors), DrainHanded(rawGeneric, rawGenericErrors)) << Narrow(text);
    }
  }
}

TEST(ReinterpretingLexerTest, ValuePositionAndTextBelongToTheTokenReturnedWhileTheInnerOneIsAhead) {
  ScriptedTokens inner({{Tokens::T_LIST, u"list"}, {Tokens::T_LPAREN, u"("}, {Tokens::T_VARIABLE, u"$a"}});
  Reinterpreting lexer(inner, nullptr, LF::Php85Set);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_LIST);
  ASSERT_EQ(inner.TokenTextSpan(), u"(");  // the inner provider is one token further
  EXPECT_EQ(lexer.TokenTextSpan(), u"list");
  EXPECT_EQ(lexer.TokenSource().Text, u"list");
  EXPECT_EQ(lexer.TokenPosition(), Span(0, 4));
  EXPECT_EQ(lexer.TokenValue().Long(), 0);
  EXPECT_EQ(lexer.Current().TokenKind, Tokens::T_LIST);

  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_LPAREN);
  EXPECT_EQ(lexer.TokenTextSpan(), u"(");
  EXPECT_EQ(lexer.TokenPosition(), Span(4, 1));
  EXPECT_EQ(lexer.TokenValue().Long(), 1);

  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_VARIABLE);
  EXPECT_EQ(lexer.TokenTextSpan(), u"$a");
  EXPECT_EQ(lexer.TokenValue().Long(), 2);
}

TEST(ReinterpretingLexerTest, TheCurrentSnapshotKeepsTheRawKind) {
  auto inner = ScriptedTokens::OfKinds({Tokens::T_FN, Tokens::T_LIST, Tokens::T_NS_SEPARATOR});
  Reinterpreting lexer(inner, nullptr, LF::Php73Set);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_STRING);
  EXPECT_EQ(lexer.Current().TokenKind, Tokens::T_FN);
}

TEST(ReinterpretingLexerTest, EndOfInputRepeatsAndHasNoLookahead) {
  auto inner = ScriptedTokens::OfKinds({Tokens::T_VARIABLE});
  Reinterpreting lexer(inner, nullptr, LF::Php85Set);
  EXPECT_THROW(lexer.GetLookaheadToken(), Platform::InvalidOperationException);  // before the first token
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_VARIABLE);
  EXPECT_EQ(lexer.GetLookaheadToken().TokenKind, Tokens::END);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lexer.GetNextToken(), Tokens::END);
    EXPECT_TRUE(lexer.TokenTextSpan().empty());
  }
  // Every call past the end asks the inner provider again.
  EXPECT_EQ(inner.Reads(), 4);
  EXPECT_THROW(lexer.GetLookaheadToken(), Platform::InvalidOperationException);
  EXPECT_FALSE(lexer.MoveNext());
}

TEST(ReinterpretingLexerTest, SyntaxErrorsQuoteTheCurrentToken) {
  ScriptedTokens inner({{Tokens::T_CLASS, u"class"}, {Tokens::T_LPAREN, u"("}});
  RecordingErrorSink errors;
  Reinterpreting lexer(inner, &errors, LF::Php85Set);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_CLASS);  // reads "(" ahead
  lexer.ReportError({});
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_LPAREN);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::END);
  lexer.ReportError({});
  ASSERT_EQ(errors.Errors.size(), 2u);
  EXPECT_EQ(errors.Errors[0].Id, Errors::FatalErrors::SyntaxError.Id);
  EXPECT_EQ(errors.Errors[0].Position, Span(0, 5));
  EXPECT_EQ(Narrow(errors.Errors[0].Argument), "unexpected token 'class'");
  EXPECT_EQ(errors.Errors[1].Position, Span(6, 0));
  EXPECT_EQ(Narrow(errors.Errors[1].Argument), "unexpected end of file (EOF)");
  EXPECT_EQ(inner.ErrorReports(), 0);  // reported here, not by the inner provider

  // Without a sink the report goes nowhere and does not fail.
  auto other = ScriptedTokens::OfKinds({Tokens::T_CLASS});
  Reinterpreting quiet(other, nullptr, LF::Php85Set);
  quiet.GetNextToken();
  quiet.ReportError({});
}

// Tags every token with its kind doubled, to see which token the data follows.
class TaggingLexer final : public ReinterpretingLexer<ScriptedTokens, int32_t> {
 public:
  using ReinterpretingLexer::ReinterpretingLexer;
  std::vector<Tokens> Resolved;

 protected:
  int32_t ResolveTokenData(Tokens kind) override {
    Resolved.push_back(kind);
    return 2 * static_cast<int32_t>(kind);
  }
};

TEST(ReinterpretingLexerTest, EveryTokenCarriesTheDataOfItsRawKind) {
  auto inner = ScriptedTokens::OfKinds({Tokens::T_FN, Tokens::T_LIST, Tokens::T_NS_SEPARATOR});
  TaggingLexer lexer(inner, nullptr, LF::Php73Set);
  EXPECT_EQ(lexer.Current().Data, 0);  // the state before the first token
  std::vector<int32_t> data;
  while (lexer.GetNextToken() != Tokens::END) data.push_back(lexer.Current().Data);
  EXPECT_EQ(data, (std::vector<int32_t>{2 * 343, 2 * 367, 2 * 393}));
  EXPECT_EQ(lexer.Current().Data, 0);
  EXPECT_EQ(Kinds(lexer.Resolved), Kinds({Tokens::T_FN, Tokens::T_LIST, Tokens::T_NS_SEPARATOR, Tokens::END}));
}

TEST(ReinterpretingLexerTest, DocCommentIsTheInnerProvidersAsItStands) {
  ScriptedTokens inner({{Tokens::T_DOC_COMMENT, u"/** a */"}, {Tokens::T_LIST, u"list"}, {Tokens::T_DOC_COMMENT, u"/** b */"}});
  Reinterpreting lexer(inner, nullptr, LF::Php85Set);
  EXPECT_EQ(lexer.DocComment(), nullptr);
  lexer.GetNextToken();
  ASSERT_NE(lexer.DocComment(), nullptr);
  EXPECT_EQ(lexer.DocComment()->Span(), Span(0, 8));
  lexer.GetNextToken();  // list: reads the second doc comment ahead
  EXPECT_EQ(lexer.DocComment()->Span(), inner.SpanOf(2));
}

// ---- CompliantLexer ---------------------------------------------------------

// The parser's chain over the real lexer.
struct Chain {
  explicit Chain(std::u16string_view text, LF features = LF::Php85Set, Errors::IErrorSink<Span>* errors = nullptr)
      : Lexer(text, nullptr, errors, features), Reinterpreting(Lexer, errors, features), Compliant(Reinterpreting) {}
  Syntax::Lexer Lexer;
  ReinterpretingLexer<Syntax::Lexer> Reinterpreting;
  CompliantLexer Compliant;
};

struct Returned {
  Tokens Kind;
  std::u16string Text;
};

std::vector<Returned> DrainWithText(ITokenProvider<SemanticValueType, Span>& provider) {
  std::vector<Returned> out;
  for (Tokens t; (t = provider.GetNextToken()) != Tokens::END && out.size() < 1000;)
    out.push_back({t, std::u16string(provider.TokenTextSpan())});
  return out;
}

std::string Show(const std::vector<Returned>& tokens) {
  std::string s;
  for (auto& t : tokens) s += (s.empty() ? "" : " ") + Describe(t.Kind) + "\"" + Narrow(t.Text) + "\"";
  return s;
}

TEST(CompliantLexerTest, TheGrammarSeesNoTriviaAndNoTagsOnlyWhatTheyStandFor) {
  struct Case {
    std::u16string Text;
    std::string Expected;
  };
  const Case cases[] = {
      {u"<?= $a ?>", "T_ECHO\"<?=\" T_VARIABLE\"$a\" T_SEMI\"?>\""},
      {u"<?php echo 1; ?>\n<p><?php /* c */ # d\n echo 2;",
       "T_ECHO\"echo\" T_LNUMBER\"1\" T_SEMI\";\" T_SEMI\"?>\n\" T_INLINE_HTML\"<p>\" T_ECHO\"echo\" T_LNUMBER\"2\" "
       "T_SEMI\";\""},
      {u"<?php /** doc */ function f() {}",
       "T_FUNCTION\"function\" T_STRING\"f\" T_LPAREN\"(\" T_RPAREN\")\" T_LBRACE\"{\" T_RBRACE\"}\""},
  };
  for (const auto& c : cases) {
    Chain chain(c.Text);
    EXPECT_EQ(Show(DrainWithText(chain.Compliant)), c.Expected) << Narrow(c.Text);
  }
}

TEST(CompliantLexerTest, ScriptedTagsAndTriviaBecomeEchoVariableSemicolon) {
  ScriptedTokens inner({{Tokens::T_OPEN_TAG_WITH_ECHO, u"<?="},
                        {Tokens::T_WHITESPACE, u" "},
                        {Tokens::T_VARIABLE, u"$a"},
                        {Tokens::T_WHITESPACE, u" "},
                        {Tokens::T_CLOSE_TAG, u"?>"}});
  CompliantLexer lexer(inner);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_ECHO);
  EXPECT_EQ(lexer.TokenPosition(), Span(0, 3));
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_VARIABLE);
  EXPECT_EQ(lexer.TokenValue().Long(), 2);
  EXPECT_EQ(lexer.TokenSource().Text, u"$a");
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_SEMI);
  EXPECT_EQ(lexer.TokenTextSpan(), u"?>");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lexer.GetNextToken(), Tokens::END);
}

TEST(CompliantLexerTest, AfterTheEndOfInputItKeepsReturningZero) {
  Chain chain(u"<?php $a");
  EXPECT_EQ(chain.Compliant.GetNextToken(), Tokens::T_VARIABLE);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chain.Compliant.GetNextToken(), Tokens::END);
}

// The text of a span of `text`.
std::u16string Cut(std::u16string_view text, Span span) {
  return std::u16string(text.substr(span.Start, span.Length));
}

TEST(CompliantLexerTest, ADocCommentReachesOverAttributesAndCommentsToTheDeclaration) {
  struct Case {
    std::u16string Text;
    std::u16string Extent;  // what the doc block claims once the declaration is returned
  };
  const Case cases[] = {
      {u"<?php\n/** d */ #[Attr([1, 2])] // note\nfunction f() {}", u"/** d */ #[Attr([1, 2])] // note\n"},
      // A blank line after the attribute is white space, which touches and extends.
      {u"<?php\n/** d */\n#[A, B(C::D)]\n\nfunction f() {}", u"/** d */\n#[A, B(C::D)]\n\n"},
      {u"<?php\n/** d */ #[A] #[B([[1], [2]])] /* c */ public function f() {}",
       u"/** d */ #[A] #[B([[1], [2]])] /* c */ "},
      // A statement in between ends the extent at the statement.
      {u"<?php\n/** d */ $x = [1]; function f() {}", u"/** d */ "},
      // Nor does an attribute after the statement reach back to it.
      {u"<?php\n/** d */ $x = 1; #[A([2])]\n function f() {}", u"/** d */ "},
  };
  for (const auto& c : cases) {
    Chain chain(c.Text);
    Tokens t;
    while ((t = chain.Compliant.GetNextToken()) != Tokens::T_FUNCTION && t != Tokens::T_PUBLIC && t != Tokens::END) {
    }
    ASSERT_NE(t, Tokens::END) << Narrow(c.Text);
    EXPECT_EQ(chain.Compliant.AttributeDepth(), 0) << Narrow(c.Text);
    auto block = chain.Compliant.DocComment();
    ASSERT_NE(block, nullptr) << Narrow(c.Text);
    EXPECT_EQ(Narrow(Cut(c.Text, block->Extent())), Narrow(c.Extent)) << Narrow(c.Text);
    EXPECT_EQ(Narrow(Cut(c.Text, block->Span())), "/** d */");
    // Nothing later touches it any more.
    Drain(chain.Compliant);
    EXPECT_EQ(Narrow(Cut(c.Text, block->Extent())), Narrow(c.Extent)) << Narrow(c.Text);
  }
}

TEST(CompliantLexerTest, ScriptedAttributeWithNestedArrayAndComment) {
  using T = Tokens;
  ScriptedTokens inner({{T::T_OPEN_TAG, u"<?php "},
                        {T::T_DOC_COMMENT, u"/** d */"},
                        {T::T_WHITESPACE, u" "},
                        {T::T_ATTRIBUTE, u"#["},
                        {T::T_STRING, u"A"},
                        {T::T_LPAREN, u"("},
                        {T::T_LBRACKET, u"["},
                        {T::T_LNUMBER, u"1"},
                        {T::T_COMMA, u","},
                        {T::T_LNUMBER, u"2"},
                        {T::T_RBRACKET, u"]"},
                        {T::T_RPAREN, u")"},
                        {T::T_RBRACKET, u"]"},
                        {T::T_WHITESPACE, u" "},
                        {T::T_COMMENT, u"// c"},
                        {T::T_WHITESPACE, u"\n"},
                        {T::T_FUNCTION, u"function"}});
  CompliantLexer lexer(inner);
  std::vector<int32_t> depths;
  Tokens t;
  while ((t = lexer.GetNextToken()) != T::T_FUNCTION && t != T::END) depths.push_back(lexer.AttributeDepth());
  ASSERT_EQ(t, T::T_FUNCTION);
  EXPECT_EQ(depths, (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 2, 1, 1, 0}));
  EXPECT_EQ(lexer.AttributeDepth(), 0);
  ASSERT_EQ(lexer.DocComments().Count(), 1u);
  EXPECT_EQ(lexer.DocComment()->Extent(), Span::FromBounds(inner.SpanOf(1).Start, inner.SpanOf(16).Start));
}

TEST(CompliantLexerTest, BracketsOutsideAnAttributeOpenNothing) {
  // An index closed outside any attribute must not leave the depth below zero,
  // where a later attribute would no longer count as one.
  Chain chain(u"<?php $a[0]]; /** d */ #[A] function f() {}");
  Tokens t;
  while ((t = chain.Compliant.GetNextToken()) != Tokens::T_FUNCTION && t != Tokens::END) {
    EXPECT_GE(chain.Compliant.AttributeDepth(), 0);
  }
  EXPECT_EQ(chain.Compliant.AttributeDepth(), 0);
  auto block = chain.Compliant.DocComment();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Extent().End(), chain.Compliant.TokenPosition().Start);
}

TEST(CompliantLexerTest, WhiteSpaceJustBeforeADocCommentJoinsItsExtent) {
  struct Case {
    std::u16string Text;
    std::u16string Extent;
  };
  const Case cases[] = {
      // Read in the same call as the white space before it.
      {u"<?php $a;\n  /** d */\nfunction f() {}", u"\n  /** d */\n"},
      // First token of a call: nothing before it within the call.
      {u"<?php $a;/** d */ function f() {}", u"/** d */ "},
      // After a comment the white space before it is not adjacent.
      {u"<?php $a; /* c *//** d */ function f() {}", u"/** d */ "},
  };
  for (const auto& c : cases) {
    Chain chain(c.Text);
    while (chain.Compliant.GetNextToken() != Tokens::T_FUNCTION) {
    }
    ASSERT_NE(chain.Compliant.DocComment(), nullptr);
    EXPECT_EQ(Narrow(Cut(c.Text, chain.Compliant.DocComment()->Extent())), Narrow(c.Extent)) << Narrow(c.Text);
  }
}

TEST(CompliantLexerTest, EveryDocCommentIsCollectedInOrder) {
  using T = Tokens;
  ScriptedTokens inner({{T::T_OPEN_TAG, u"<?php\n"},
                        {T::T_DOC_COMMENT, u"/** a */"},
                        {T::T_WHITESPACE, u" "},
                        {T::T_DOC_COMMENT, u"/** b */"},
                        {T::T_WHITESPACE, u"\n"},
                        {T::T_FUNCTION, u"function"},
                        {T::T_WHITESPACE, u"\n"},
                        {T::T_DOC_COMMENT, u"/** c */"}});
  CompliantLexer lexer(inner);
  EXPECT_EQ(lexer.DocComment(), nullptr);
  EXPECT_EQ(lexer.DocComments().Extent(), Span::Invalid());
  ASSERT_EQ(lexer.GetNextToken(), T::T_FUNCTION);
  ASSERT_EQ(lexer.DocComments().Count(), 2u);
  auto a = lexer.DocComments().Blocks()[0];
  auto b = lexer.DocComment();
  EXPECT_EQ(a->Extent(), Span::FromBounds(inner.SpanOf(1).Start, inner.SpanOf(2).End()));
  EXPECT_EQ(b->Span(), inner.SpanOf(3));
  // b takes the white space in front of it, which a took behind it.
  EXPECT_EQ(b->Extent(), Span::FromBounds(inner.SpanOf(2).Start, inner.SpanOf(5).Start));
  EXPECT_EQ(lexer.DocComments().Extent(), Span::FromBounds(inner.SpanOf(1).Start, inner.SpanOf(5).Start));

  ASSERT_EQ(lexer.GetNextToken(), T::END);
  ASSERT_EQ(lexer.DocComments().Count(), 3u);
  EXPECT_EQ(lexer.DocComment()->Span(), inner.SpanOf(7));
  EXPECT_EQ(lexer.DocComment()->Extent(), Span::FromBounds(inner.SpanOf(6).Start, inner.SpanOf(7).End()));
  EXPECT_EQ(b->Extent(), Span::FromBounds(inner.SpanOf(2).Start, inner.SpanOf(5).Start));
  EXPECT_EQ(lexer.DocComments().Extent(), Span::FromBounds(inner.SpanOf(1).Start, inner.SpanOf(7).End()));
}

TEST(CompliantLexerTest, ADocCommentWithoutABlockIsPassedOver) {
  ScriptedTokens inner({{Tokens::T_DOC_COMMENT, u"/** a */"}, {Tokens::T_WHITESPACE, u" "}, {Tokens::T_FUNCTION, u"function"}});
  inner.MakeDocBlocks = false;
  CompliantLexer lexer(inner);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_FUNCTION);
  EXPECT_EQ(lexer.DocComments().Count(), 0u);
  EXPECT_EQ(lexer.DocComment(), nullptr);
}

TEST(CompliantLexerTest, ErrorsAreReportedByTheInnerProviderAtItsCurrentToken) {
  RecordingErrorSink errors;
  std::u16string text = u"<?php list(";
  Chain chain(text, LF::Php85Set, &errors);
  ASSERT_EQ(chain.Compliant.GetNextToken(), Tokens::T_LIST);  // the lexer has read "(" ahead
  chain.Compliant.ReportError({});
  ASSERT_EQ(errors.Errors.size(), 1u);
  EXPECT_EQ(Narrow(errors.Errors[0].Argument), "unexpected token 'list'");
  EXPECT_EQ(errors.Errors[0].Position, Span(6, 4));

  ScriptedTokens inner({{Tokens::T_STRING, u"x"}});
  CompliantLexer lexer(inner);
  lexer.GetNextToken();
  lexer.ReportError({});
  EXPECT_EQ(inner.ErrorReports(), 1);
}

}  // namespace
}  // namespace Quillon::PHP::Syntax
