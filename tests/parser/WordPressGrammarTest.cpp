// The tables accept real PHP: every file of the WordPress sources, lexed by the
// real lexer, parses without a syntax error.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "parser/Lexer.h"
#include "parser/PhpParserTables.h"
#include "parser/ShiftReduceParser.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace Quillon::PHP::Syntax {
namespace {

using Text::Span;

// What the grammar expects of the lexer's stream: no trivia or open tags,
// "<?=" as echo and "?>" as ';'.
class GrammarTokens final : public ITokenProvider<SemanticValueType, Span> {
 public:
  explicit GrammarTokens(Lexer& lexer) : lexer_(lexer) {}

  // Here continue acts on the for loop, not the switch, so a run such as open tag, whitespace and
  // comment is consumed within one call and the parser sees only the token after it.
  Tokens GetNextToken() override {
    for (;;) {
      Tokens t = lexer_.GetNextToken();
      switch (t) {
        case Tokens::T_WHITESPACE:
        case Tokens::T_COMMENT:
        case Tokens::T_DOC_COMMENT:
        case Tokens::T_OPEN_TAG:
          continue;
        case Tokens::T_OPEN_TAG_WITH_ECHO:
          return Tokens::T_ECHO;
        case Tokens::T_CLOSE_TAG:
          // In PHP a closing tag also ends the statement before it, so the grammar needs a
          // terminator here even when the source has no semicolon.
          return Tokens::T_SEMI;
        default:
          return t;
      }
    }
  }
  // These getters forward to the lexer unchanged, so they are valid for the token fetched last;
  // remapping a token changes its kind but not its value, position or text.
  const SemanticValueType& TokenValue() const override { return lexer_.TokenValue(); }
  Span TokenPosition() const override { return lexer_.TokenPosition(); }
  std::u16string_view TokenTextSpan() const override { return lexer_.TokenTextSpan(); }
  TokenSourceSlice TokenSource() const override { return lexer_.TokenSource(); }
  std::shared_ptr<IDocBlock> DocComment() const override { return nullptr; }
  void ReportError(std::span<const std::u16string>) override {
    // Every error is counted but only the first is described, since later ones may merely follow
    // from recovery.
    if (errors_++ == 0) {
      firstError_ = TokenPosition();
      firstErrorText_ = Platform::Utf16ToUtf8(TokenTextSpan());
    }
  }

  int Errors() const { return errors_; }
  Span FirstError() const { return firstError_; }
  const std::string& FirstErrorText() const { return firstErrorText_; }

 private:
  // Borrowed: the lexer must outlive this adapter.
  Lexer& lexer_;
  int errors_ = 0;
  Span firstError_;
  std::string firstErrorText_;
};

// Accepts or rejects only; the actions build nothing.
class AcceptingParser final : public ShiftReduceParser<SemanticValueType, Span> {
 public:
  AcceptingParser() : ShiftReduceParser(&PhpGrammar::Tables(), Span::Invalid()) {}

  // Initialize comes first so that one parser can run over many files; the provider must be set
  // before Parse starts pulling tokens.
  bool Run(GrammarTokens& tokens) {
    Initialize();
    SetTokenProvider(&tokens);
    return Parse();
  }

 protected:
  // The literal rule numbers must match the generated tables. If the grammar is renumbered,
  // yyerrok would run on the wrong reductions.
  void DoAction(int32_t rule) override {
    // The error rules end recovery, as the real actions do.
    if (rule == 149 || rule == 162 || rule == 165 || rule == 579 || rule == 581) yyerrok();
  }
  // Covers everything from the first symbol to the last, including any trivia skipped between
  // them.
  Span CombinePositions(const Span& first, const Span& last) override { return Span::FromBounds(first.Start, last.End()); }
  std::u16string TerminalToString(int32_t terminal) override { return Platform::Ascii(std::to_string(terminal)); }
};

std::u16string ReadText(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are on disk, so the lexer sees the file's real
  // contents.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Platform::Utf8ToUtf16(s.str());
}

TEST(WordPressGrammarTest, EveryFileParsesWithoutSyntaxErrors) {
  const std::filesystem::path root = Quillon::Testing::kWordPressRoot;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "WordPress sources not installed";
  std::vector<std::filesystem::path> files;
  // Linked directories are walked too, and unreadable ones are passed over instead of throwing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::follow_directory_symlink |
                     std::filesystem::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".php") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Guards against a pass that means nothing because the tree is empty or only partly installed.
  ASSERT_GT(files.size(), 500u);

  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  auto work = [&] {
    AcceptingParser parser;
    // The atomic post-increment gives each index to one worker. Each worker stops at its first
    // index past the end, so the counter finishes above files.size().
    for (size_t i = next++; i < files.size(); i = next++) {
      std::u16string text = ReadText(files[i]);
      Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, Lexer::LexicalStates::INITIAL);
      GrammarTokens tokens(lexer);
      bool accepted = parser.Run(tokens);
      // Acceptance alone is not enough: the parser can report an error, recover and still accept
      // the file.
      if (!accepted || tokens.Errors() != 0) {
        std::lock_guard lock(mutex);
        failures.push_back(files[i].string() + ": " + (accepted ? "accepted" : "rejected") + ", " +
                           std::to_string(tokens.Errors()) + " errors, first at " + tokens.FirstError().ToString() +
                           " '" + tokens.FirstErrorText() + "'");
      }
    }
  };
  {
    // jthread joins in its destructor, so leaving this block waits for all workers, and failures
    // can then be read without the mutex.
    std::vector<std::jthread> threads;
    // hardware_concurrency may return 0, which becomes one worker; 64 becomes eight.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  }
  // Workers append in the order they finish, so sorting makes the output repeatable.
  std::sort(failures.begin(), failures.end());
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 20); ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << files.size() << " files";
}

}  // namespace
}  // namespace Quillon::PHP::Syntax
