// The parser's whole token chain (lexer, reinterpreting lexer, compliant lexer)
// over a real code base at two language levels: what reaches the grammar is
// PHP's own token stream with the trivia dropped, the tags rewritten and the
// keywords the level does not know turned into names; the grammar accepts every
// file without a syntax error; and every doc comment is collected in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LexerTestSupport.h"
#include "parser/CompliantLexer.h"
#include "parser/Lexer.h"
#include "parser/PhpParserTables.h"
#include "parser/ReinterpretingLexer.h"
#include "parser/ShiftReduceParser.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;

namespace Quillon::PHP::Syntax {
namespace {

using Platform::Utf8ToUtf16;
using Testing::Describe;
using Testing::Narrow;
using Text::Span;

const char* const kWordPress = Quillon::Testing::kWordPressRoot;
using Quillon::Testing::FindPhp;
using Quillon::Testing::ReadBytes;
using Quillon::Testing::WordPressFiles;

struct StreamToken {
  Tokens Kind;
  std::u16string Text;
  int32_t Start = 0;
  bool NamePart = false;  // a piece of a name PHP lexes as one token
};

struct Reference {
  std::vector<StreamToken> Tokens;  // every token, trivia included
  size_t DocComments = 0;
};

// token_get_all() of every file, dumped by one PHP process; PHP's one-token
// qualified names are split at their separators, as we lex them.
std::map<std::string, Reference> PhpTokens(const std::string& php, const std::vector<std::string>& files) {
  const std::string out = Quillon::Testing::PhpTokenDump(php, files);

  std::map<std::string, Tokens> names;
  for (int v = 0; v <= 402; ++v) {
    auto name = TokensExtension::TokenName(static_cast<Tokens>(v));
    if (!name.empty() && name.starts_with("T_")) names[std::string(name)] = static_cast<Tokens>(v);
  }
  names["T_BAD_CHARACTER"] = Tokens::T_ERROR;

  std::map<std::string, Reference> result;
  size_t i = 0;
  auto line = [&]() {
    size_t e = out.find('\n', i);
    std::string l = out.substr(i, e - i);
    i = e + 1;
    return l;
  };
  while (i < out.size()) {
    std::string header = line();
    if (header.rfind("F ", 0) != 0) break;
    size_t sp = header.find(' ', 2);
    size_t count = std::stoul(header.substr(2, sp - 2));
    Reference& ref = result[header.substr(sp + 1)];
    int32_t at = 0;
    auto add = [&](Tokens kind, std::u16string text, bool namePart) {
      int32_t length = static_cast<int32_t>(text.size());
      ref.Tokens.push_back({kind, std::move(text), at, namePart});
      at += length;
    };
    for (size_t k = 0; k < count; ++k) {
      std::string h = line();
      size_t s2 = h.find(' ');
      std::string name = h.substr(0, s2);
      size_t len = std::stoul(h.substr(s2 + 1));
      std::u16string text = Utf8ToUtf16(out.substr(i, len));
      i += len;
      if (name == "C") {
        Tokens kind = static_cast<Tokens>(text[0]);
        add(kind, std::move(text), false);
      } else if (name == "T_NAME_QUALIFIED" || name == "T_NAME_FULLY_QUALIFIED" || name == "T_NAME_RELATIVE") {
        std::u16string_view rest = text;
        while (!rest.empty()) {
          size_t b = rest.find(u'\\');
          if (b != 0) add(Tokens::T_STRING, std::u16string(rest.substr(0, b)), true);
          if (b == std::u16string_view::npos) break;
          add(Tokens::T_NS_SEPARATOR, u"\\", false);
          rest.remove_prefix(b + 1);
        }
      } else {
        auto it = names.find(name);
        Tokens kind = it == names.end() ? Tokens::T_ERROR : it->second;
        if (kind == Tokens::T_DOC_COMMENT) ++ref.DocComments;
        add(kind, std::move(text), false);
      }
    }
  }
  return result;
}

bool Has(LanguageFeatures features, LanguageFeatures level) { return HasFeatures(features, level); }

// What the grammar should see of PHP's stream at the language level. PHP's
// tokenizer is of a fixed version, so its keywords of later versions are
// turned into names here.
std::vector<StreamToken> GrammarView(const std::vector<StreamToken>& php, LanguageFeatures features) {
  std::vector<StreamToken> out;
  for (const auto& t : php) {
    StreamToken g = t;
    switch (t.Kind) {
      case Tokens::T_WHITESPACE:
      case Tokens::T_COMMENT:
      case Tokens::T_DOC_COMMENT:
      case Tokens::T_OPEN_TAG:
        continue;
      case Tokens::T_OPEN_TAG_WITH_ECHO:
        g.Kind = Tokens::T_ECHO;
        break;
      case Tokens::T_CLOSE_TAG:
        g.Kind = Tokens::T_SEMI;
        break;
      case Tokens::T_FN:
        if (!Has(features, LanguageFeatures::Php74Set)) g.Kind = Tokens::T_STRING;
        break;
      case Tokens::T_MATCH:
        if (!Has(features, LanguageFeatures::Php80Set)) g.Kind = Tokens::T_STRING;
        break;
      case Tokens::T_ENUM:
      case Tokens::T_READONLY:
        if (!Has(features, LanguageFeatures::Php81Set)) g.Kind = Tokens::T_STRING;
        break;
      default:
        break;
    }
    // From PHP 8.0 on a reserved word inside a name is a name; below, a piece
    // of a name may be a keyword of ours.
    g.NamePart = t.NamePart && !Has(features, LanguageFeatures::Php80Set);
    out.push_back(std::move(g));
  }
  return out;
}

// Brings differences of our lexer by design to one form on both sides: inline
// HTML that an open-tag check cut in two is one piece, and the white space in
// front of a heredoc's closing label belongs to the body.
void Normalize(std::vector<StreamToken>& tokens) {
  std::vector<StreamToken> out;
  out.reserve(tokens.size());
  for (auto& t : tokens) {
    if (t.Kind == Tokens::T_END_HEREDOC) {
      size_t n = 0;
      while (n < t.Text.size() && (t.Text[n] == u' ' || t.Text[n] == u'\t' || t.Text[n] == u'\n' || t.Text[n] == u'\r'))
        ++n;
      if (n > 0) {
        if (!out.empty() && out.back().Kind == Tokens::T_ENCAPSED_AND_WHITESPACE)
          out.back().Text += t.Text.substr(0, n);
        else
          out.push_back({Tokens::T_ENCAPSED_AND_WHITESPACE, t.Text.substr(0, n), t.Start, false});
        t.Text.erase(0, n);
        t.Start += static_cast<int32_t>(n);
      }
    }
    if (t.Kind == Tokens::T_INLINE_HTML && !out.empty() && out.back().Kind == Tokens::T_INLINE_HTML) {
      out.back().Text += t.Text;
      continue;
    }
    out.push_back(std::move(t));
  }
  tokens = std::move(out);
}

std::string Show(const StreamToken* t) {
  if (!t) return "<end>";
  std::string text = Narrow(t->Text);
  if (text.size() > 60) text = text.substr(0, 60) + "...";
  return Describe(t->Kind) + " \"" + text + "\" at " + std::to_string(t->Start);
}

// The first disagreement, or empty.
std::string Compare(const std::vector<StreamToken>& expected, const std::vector<StreamToken>& ours) {
  for (size_t k = 0; k < std::max(expected.size(), ours.size()); ++k) {
    const StreamToken* a = k < expected.size() ? &expected[k] : nullptr;
    const StreamToken* b = k < ours.size() ? &ours[k] : nullptr;
    bool same = a && b && a->Text == b->Text && a->Start == b->Start &&
                (a->Kind == b->Kind || (a->NamePart && b->Kind != Tokens::T_NS_SEPARATOR));
    if (!same) return "token " + std::to_string(k) + ": expected " + Show(a) + ", ours " + Show(b);
  }
  return {};
}

// Between the parser and the chain: keeps what the grammar was given.
class RecordingTokens final : public ITokenProvider<SemanticValueType, Span> {
 public:
  explicit RecordingTokens(ITokenProvider<SemanticValueType, Span>& inner) : inner_(inner) {}
  Tokens GetNextToken() override {
    Tokens t = inner_.GetNextToken();
    if (t != Tokens::END) Tokens_.push_back({t, std::u16string(inner_.TokenTextSpan()), inner_.TokenPosition().Start});
    return t;
  }
  const SemanticValueType& TokenValue() const override { return inner_.TokenValue(); }
  Span TokenPosition() const override { return inner_.TokenPosition(); }
  std::u16string_view TokenTextSpan() const override { return inner_.TokenTextSpan(); }
  TokenSourceSlice TokenSource() const override { return inner_.TokenSource(); }
  std::shared_ptr<IDocBlock> DocComment() const override { return inner_.DocComment(); }
  void ReportError(std::span<const std::u16string> expected) override { inner_.ReportError(expected); }

  std::vector<StreamToken> Tokens_;

 private:
  ITokenProvider<SemanticValueType, Span>& inner_;
};

// Accepts or rejects; the actions build nothing.
class AcceptingParser final : public ShiftReduceParser<SemanticValueType, Span> {
 public:
  AcceptingParser() : ShiftReduceParser(&PhpGrammar::Tables(), Span::Invalid()) {}
  bool Run(ITokenProvider<SemanticValueType, Span>& tokens) {
    Initialize();
    SetTokenProvider(&tokens);
    return Parse();
  }

 protected:
  void DoAction(int32_t) override {}
  Span CombinePositions(const Span& first, const Span& last) override {
    return Span::Unchecked(first.Start, last.End() - first.Start);
  }
  std::u16string TerminalToString(int32_t terminal) override { return Platform::Ascii(std::to_string(terminal)); }
};

class SyntaxErrorCounter final : public Errors::IErrorSink<Span> {
 public:
  void Error(const Span& position, const Errors::ErrorInfo& info, std::span<const std::u16string> args) override {
    if (info.Id != Errors::FatalErrors::SyntaxError.Id) return;  // warnings of the lexer are no failure
    if (Count++ == 0) First = position.ToString() + " " + (args.empty() ? std::string() : Narrow(args[0]));
  }
  int Count = 0;
  std::string First;
};

// One file through the chain: the first problem found, or empty.
std::string Check(AcceptingParser& parser, const std::u16string& text, const Reference& reference,
                  LanguageFeatures features) {
  SyntaxErrorCounter errors;
  Lexer lexer(text, nullptr, &errors, features);
  ReinterpretingLexer<Lexer> reinterpreting(lexer, &errors, features);
  CompliantLexer compliant(reinterpreting);
  RecordingTokens recorded(compliant);
  bool accepted = parser.Run(recorded);
  if (!accepted || errors.Count > 0) {
    return std::string(accepted ? "accepted" : "rejected") + " with " + std::to_string(errors.Count) +
           " syntax errors, first " + errors.First;
  }
  auto expected = GrammarView(reference.Tokens, features);
  Normalize(expected);
  Normalize(recorded.Tokens_);
  if (auto diff = Compare(expected, recorded.Tokens_); !diff.empty()) return diff;

  const auto& blocks = compliant.DocComments().Blocks();
  if (blocks.size() != reference.DocComments) {
    return std::to_string(blocks.size()) + " doc blocks collected of " + std::to_string(reference.DocComments);
  }
  for (size_t k = 0; k < blocks.size(); ++k) {
    Span span = blocks[k]->Span(), extent = blocks[k]->Extent();
    if (extent.Start > span.Start || extent.End() < span.End() ||
        (k > 0 && extent.Start < blocks[k - 1]->Extent().Start)) {
      return "doc block " + std::to_string(k) + " at " + span.ToString() + " has extent " + extent.ToString();
    }
  }
  return {};
}

class LexerAdaptersWordPressTest : public testing::TestWithParam<LanguageFeatures> {
 protected:
  static void SetUpTestSuite() {
    std::string php = FindPhp();
    files_ = WordPressFiles();
    if (php.empty() || files_.empty()) return;
    reference_ = PhpTokens(php, files_);
  }
  static void TearDownTestSuite() {
    reference_.clear();
    files_.clear();
  }
  static std::vector<std::string> files_;
  static std::map<std::string, Reference> reference_;
};
std::vector<std::string> LexerAdaptersWordPressTest::files_;
std::map<std::string, Reference> LexerAdaptersWordPressTest::reference_;

TEST_P(LexerAdaptersWordPressTest, TheGrammarGetsPhpsTokensAndAcceptsEveryFile) {
  if (files_.empty()) GTEST_SKIP() << kWordPress << " is not installed";
  if (reference_.empty()) GTEST_SKIP() << "php is not installed";
  ASSERT_EQ(reference_.size(), files_.size()) << "PHP did not tokenize every file";
  const LanguageFeatures features = GetParam();

  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  auto work = [&] {
    AcceptingParser parser;
    for (size_t i = next++; i < files_.size(); i = next++) {
      std::u16string text = Utf8ToUtf16(ReadBytes(files_[i]));
      std::string problem = Check(parser, text, reference_.at(files_[i]), features);
      if (!problem.empty()) {
        std::lock_guard lock(mutex);
        failures.push_back(files_[i] + ": " + problem);
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  }
  std::sort(failures.begin(), failures.end());
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 20); ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << files_.size() << " files";
}

INSTANTIATE_TEST_SUITE_P(Levels, LexerAdaptersWordPressTest,
                         testing::Values(LanguageFeatures::Php85Set, LanguageFeatures::Php74Set),
                         [](const testing::TestParamInfo<LanguageFeatures>& info) {
                           return info.param == LanguageFeatures::Php85Set ? std::string("Php85") : std::string("Php74");
                         });

}  // namespace
}  // namespace Quillon::PHP::Syntax
