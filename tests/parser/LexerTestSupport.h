#pragma once
// Helpers shared by the lexer tests: lexing a whole text into a list of tokens, and
// an error sink that records what it is told.
#include <cstdint>
#include <string>
#include <vector>

#include "parser/Lexer.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Syntax::Testing {

struct LexedToken {
  Tokens Kind;
  std::u16string Text;
  Text::Span Position;
};

// Lexes until the end of input; `limit` guards against a lexer that never ends.
inline std::vector<LexedToken> LexAll(Lexer& lexer, size_t limit) {
  std::vector<LexedToken> tokens;
  for (;;) {
    Tokens t = lexer.GetNextToken();
    if (t == Tokens::END) break;
    tokens.push_back({t, std::u16string(lexer.TokenTextSpan()), lexer.TokenPosition()});
    if (tokens.size() > limit) break;
  }
  return tokens;
}

inline std::vector<LexedToken> LexAll(std::u16string_view text, LanguageFeatures features = LanguageFeatures::Php85Set,
                                      Lexer::LexicalStates state = Lexer::LexicalStates::INITIAL) {
  Lexer lexer(text, nullptr, nullptr, features, nullptr, 0, state);
  return LexAll(lexer, text.size() * 4 + 16);
}

struct RecordedError {
  Text::Span Position;
  int32_t Id;
  std::u16string Argument;
};

class RecordingErrorSink final : public Errors::IErrorSink<Text::Span> {
 public:
  void Error(const Text::Span& position, const Errors::ErrorInfo& info, std::span<const std::u16string> args) override {
    Errors.push_back({position, info.Id, args.empty() ? std::u16string() : args[0]});
  }
  std::vector<RecordedError> Errors;
};

inline std::string Narrow(std::u16string_view s) { return Platform::Utf16ToUtf8(s); }

inline std::string Describe(Tokens kind) {
  auto name = TokensExtension::TokenName(kind);
  if (!name.empty()) return std::string(name);
  int v = static_cast<int>(kind);
  if (v > 32 && v < 127) return std::string("'") + static_cast<char>(v) + "'";
  return std::to_string(v);
}

}  // namespace Quillon::PHP::Syntax::Testing
