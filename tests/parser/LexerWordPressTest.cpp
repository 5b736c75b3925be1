// Our token stream against PHP's own tokenizer on a real code base, and the
// save-and-restore of the lexer state at every line end of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LexerTestSupport.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Testing;
using Quillon::Platform::Utf8ToUtf16;

namespace {

const char* const kWordPress = Quillon::Testing::kWordPressRoot;
using Quillon::Testing::FindPhp;
using Quillon::Testing::ReadBytes;
using Quillon::Testing::WordPressFiles;

struct RefToken {
  Tokens Kind;
  std::u16string Text;
  bool NamePart = false;  // a part of a name that PHP lexes as one token: any kind with this text
};

// PHP's token names mapped onto ours; names PHP has and we do not are handled by
// the normalisation below.
std::map<std::string, Tokens> NameTable() {
  std::map<std::string, Tokens> m;
  for (int v = 0; v <= 402; ++v) {
    auto name = TokensExtension::TokenName(static_cast<Tokens>(v));
    if (!name.empty() && name.starts_with("T_")) m[std::string(name)] = static_cast<Tokens>(v);
  }
  m["T_BAD_CHARACTER"] = Tokens::T_ERROR;
  return m;
}

// Dumps token_get_all() of every listed file in one PHP process.
std::map<std::string, std::vector<RefToken>> PhpTokens(const std::string& php, const std::vector<std::string>& files) {
  const std::string out = Quillon::Testing::PhpTokenDump(php, files);

  auto names = NameTable();
  std::map<std::string, std::vector<RefToken>> result;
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
    std::string file = header.substr(sp + 1);
    auto& tokens = result[file];
    for (size_t k = 0; k < count; ++k) {
      std::string h = line();
      size_t s2 = h.find(' ');
      std::string name = h.substr(0, s2);
      size_t len = std::stoul(h.substr(s2 + 1));
      std::string bytes = out.substr(i, len);
      i += len;
      RefToken t;
      t.Text = Utf8ToUtf16(bytes);
      if (name == "C") {
        t.Kind = static_cast<Tokens>(static_cast<unsigned char>(bytes[0]));
      } else if (name == "T_NAME_QUALIFIED" || name == "T_NAME_FULLY_QUALIFIED" || name == "T_NAME_RELATIVE") {
        // PHP 8 lexes a whole qualified name as one token; we lex its parts.
        std::u16string_view rest = t.Text;
        while (!rest.empty()) {
          size_t b = rest.find(u'\\');
          if (b != 0) tokens.push_back({Tokens::T_STRING, std::u16string(rest.substr(0, b)), true});
          if (b == std::u16string_view::npos) break;
          tokens.push_back({Tokens::T_NS_SEPARATOR, u"\\", false});
          rest.remove_prefix(b + 1);
        }
        continue;
      } else {
        auto it = names.find(name);
        t.Kind = it == names.end() ? Tokens::T_ERROR : it->second;
      }
      tokens.push_back(std::move(t));
    }
  }
  return result;
}

bool IsLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// The differences we have by design, brought to one form on both sides:
// - a # or // comment includes its line break (PHP leaves it to the white space after it);
// - the white space in front of a heredoc's closing label belongs to the body's last
//   piece, or is a piece of its own when there is no body text before it;
// - inline HTML that an open-tag check cut in two is one piece.
void Normalize(std::vector<RefToken>& tokens) {
  std::vector<RefToken> out;
  out.reserve(tokens.size());
  for (size_t k = 0; k < tokens.size(); ++k) {
    RefToken t = std::move(tokens[k]);
    if (t.Kind == Tokens::T_COMMENT && (t.Text.starts_with(u"#") || t.Text.starts_with(u"//")) &&
        !IsLineBreak(t.Text.back()) && k + 1 < tokens.size() && tokens[k + 1].Kind == Tokens::T_WHITESPACE &&
        IsLineBreak(tokens[k + 1].Text[0])) {
      auto& ws = tokens[k + 1].Text;
      size_t n = ws.starts_with(u"\r\n") ? 2 : 1;
      t.Text += ws.substr(0, n);
      ws.erase(0, n);
      out.push_back(std::move(t));
      if (ws.empty()) ++k;
      continue;
    }
    if (t.Kind == Tokens::T_END_HEREDOC) {
      size_t n = 0;
      while (n < t.Text.size() && (t.Text[n] == u' ' || t.Text[n] == u'\t' || IsLineBreak(t.Text[n]))) ++n;
      if (n > 0) {
        if (!out.empty() && out.back().Kind == Tokens::T_ENCAPSED_AND_WHITESPACE)
          out.back().Text += t.Text.substr(0, n);
        else
          out.push_back({Tokens::T_ENCAPSED_AND_WHITESPACE, t.Text.substr(0, n), false});
        t.Text.erase(0, n);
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

std::vector<RefToken> OurTokens(std::u16string_view text) {
  std::vector<RefToken> tokens;
  for (auto& t : LexAll(text)) tokens.push_back({t.Kind, std::move(t.Text), false});
  return tokens;
}

std::string Show(const RefToken* t) {
  if (!t) return "<end>";
  std::string text = Narrow(t->Text);
  if (text.size() > 60) text = text.substr(0, 60) + "...";
  return Describe(t->Kind) + " \"" + text + "\"";
}

// The first disagreement, or empty.
std::string Compare(const std::vector<RefToken>& php, const std::vector<RefToken>& ours) {
  size_t offset = 0;
  size_t line = 1;
  for (size_t k = 0; k < std::max(php.size(), ours.size()); ++k) {
    const RefToken* a = k < php.size() ? &php[k] : nullptr;
    const RefToken* b = k < ours.size() ? &ours[k] : nullptr;
    bool same = a && b && a->Text == b->Text && (a->Kind == b->Kind || (a->NamePart && b->Kind != Tokens::T_NS_SEPARATOR));
    if (!same) {
      return "at line " + std::to_string(line) + ", offset " + std::to_string(offset) + " (token " +
             std::to_string(k) + "): PHP " + Show(a) + ", ours " + Show(b);
    }
    offset += a->Text.size();
    line += std::count(a->Text.begin(), a->Text.end(), u'\n');
  }
  return {};
}

}  // namespace

TEST(LexerWordPressTest, TokenStreamsAgreeWithPhp) {
  std::string php = FindPhp();
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  auto files = WordPressFiles();
  if (files.empty()) GTEST_SKIP() << kWordPress << " is not installed";

  auto reference = PhpTokens(php, files);
  ASSERT_EQ(reference.size(), files.size()) << "PHP did not tokenize every file";
  size_t failures = 0;
  for (auto& file : files) {
    std::u16string text = Utf8ToUtf16(ReadBytes(file));
    auto expected = reference[file];
    auto ours = OurTokens(text);
    Normalize(expected);
    Normalize(ours);
    std::string diff = Compare(expected, ours);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << file << " " << diff;
      if (failures >= 25) break;
    }
  }
  EXPECT_EQ(failures, 0u);
}

namespace {

// `restarted` comes from a lexer whose positions count from `shift`.
bool SameState(const Lexer::CompressedState& restarted, const Lexer::CompressedState& b, int32_t shift) {
  const auto& a = restarted;
  bool hereDoc = a.HereDocValue ? a.HereDocValue->Equals(b.HereDocValue.get()) : !b.HereDocValue;
  bool docBlock = a.DocBlock ? (b.DocBlock && (a.DocBlock == b.DocBlock || (a.DocBlock->Span().Start + shift == b.DocBlock->Span().Start &&
                                                                             a.DocBlock->Span().Length == b.DocBlock->Span().Length)))
                             : !b.DocBlock;
  return hereDoc && docBlock && a.LexicalState == b.LexicalState && a.StateStack == b.StateStack;
}

struct Boundary {
  int32_t Offset;
  size_t NextToken;
  Lexer::CompressedState State;
};

// Restarting at each line end where a token ends, from the state saved there, gives
// the tokens of the whole-text scan up to the next such line end, and the same state.
std::string CheckRestarts(std::u16string_view text) {
  Lexer full(text);
  std::vector<LexedToken> tokens;
  std::vector<Boundary> boundaries;
  for (;;) {
    Tokens t = full.GetNextToken();
    if (t == Tokens::END) break;
    tokens.push_back({t, {}, full.TokenPosition()});
    auto span = full.TokenTextSpan();
    if (!span.empty() && IsLineBreak(span.back()) && !(span.back() == u'\r' && full.TokenPosition().End() < (int32_t)text.size() && text[full.TokenPosition().End()] == u'\n'))
      boundaries.push_back({full.TokenPosition().End(), tokens.size(), Lexer::CompressedState(full)});
  }
  Lexer restarted(u"");
  for (size_t b = 0; b < boundaries.size(); ++b) {
    const Boundary& from = boundaries[b];
    size_t until = b + 1 < boundaries.size() ? boundaries[b + 1].NextToken : tokens.size();
    restarted.Reset(text.substr(from.Offset));
    restarted.RestoreCompressedState(from.State);
    for (size_t k = from.NextToken; k < until; ++k) {
      Tokens t = restarted.GetNextToken();
      Quillon::PHP::Text::Span p = restarted.TokenPosition();
      if (t != tokens[k].Kind || p.Start + from.Offset != tokens[k].Position.Start || p.Length != tokens[k].Position.Length)
        return "restart at offset " + std::to_string(from.Offset) + ": token " + std::to_string(k) + " is " +
               Describe(t) + " at " + std::to_string(p.Start + from.Offset) + ", expected " + Describe(tokens[k].Kind) +
               " at " + std::to_string(tokens[k].Position.Start);
    }
    if (b + 1 < boundaries.size() && !SameState(Lexer::CompressedState(restarted), boundaries[b + 1].State, from.Offset))
      return "restart at offset " + std::to_string(from.Offset) + " ends in another state at the next line end";
  }
  return {};
}

// Lexing line by line, as the token buffer does (a Reset per line and the previous
// line's saved state restored), reaches the whole-text scan's state at every line
// end where a token of the whole-text scan ends, also after tokens that span lines.
// Doc blocks made from parts of a comment differ in span, so only their presence counts.
// Where the whole-text scan cut a string piece at a line end because of what follows
// on the next line (an interpolation, a closing label), it is one state ahead: it
// already entered the interpolation (the string state on the stack) or the closing
// label (with the indentation measured). Those states are brought back here.
std::string CheckLineByLine(std::u16string_view text) {
  Lexer full(text);
  std::map<int32_t, Lexer::CompressedState> expected;
  for (Tokens t; (t = full.GetNextToken()) != Tokens::END;) {
    (void)t;
    auto span = full.TokenTextSpan();
    int32_t end = full.TokenPosition().End();
    if (!span.empty() && IsLineBreak(span.back()) && !(span.back() == u'\r' && end < (int32_t)text.size() && text[end] == u'\n'))
      expected.emplace(end, Lexer::CompressedState(full));
  }
  Lexer lines(u"");
  Lexer::CompressedState saved;
  bool first = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    if (end < text.size()) end += (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
    lines.Reset(text.substr(start, end - start));
    if (!first) lines.RestoreCompressedState(saved);
    first = false;
    size_t guard = 0;
    while (lines.GetNextToken() != Tokens::END)
      if (++guard > 4 * (end - start) + 16) return "endless tokens on the line at offset " + std::to_string(start);
    saved = Lexer::CompressedState(lines);
    auto it = expected.find(static_cast<int32_t>(end));
    if (it != expected.end()) {
      Lexer::CompressedState want = it->second;
      bool labelOnly = false;
      const int32_t endHeredoc = static_cast<int32_t>(Lexer::LexicalStates::ST_END_HEREDOC);
      if (want.LexicalState == endHeredoc &&
          (saved.LexicalState == static_cast<int32_t>(Lexer::LexicalStates::ST_HEREDOC) ||
           saved.LexicalState == static_cast<int32_t>(Lexer::LexicalStates::ST_NOWDOC))) {
        want.LexicalState = saved.LexicalState;
        labelOnly = true;
      } else if (TokensExtension::IsInString(want.LexicalState) && want.LexicalState >= 18 && !want.StateStack.empty()) {
        want.LexicalState = want.StateStack.front();
        want.StateStack.erase(want.StateStack.begin());
      }
      bool hereDoc = want.HereDocValue ? (labelOnly ? saved.HereDocValue && saved.HereDocValue->Label() == want.HereDocValue->Label()
                                                    : want.HereDocValue->Equals(saved.HereDocValue.get()))
                                       : !saved.HereDocValue;
      if (!hereDoc || want.LexicalState != saved.LexicalState || want.StateStack != saved.StateStack ||
          (want.DocBlock == nullptr) != (saved.DocBlock == nullptr))
        return "line ending at offset " + std::to_string(end) + ": state " + std::to_string(saved.LexicalState) +
               ", expected " + std::to_string(want.LexicalState);
    }
    start = end;
  }
  return {};
}

}  // namespace

TEST(LexerWordPressTest, LineByLineLexingKeepsTheStateOfTheWholeText) {
  auto files = WordPressFiles();
  if (files.empty()) GTEST_SKIP() << kWordPress << " is not installed";
  size_t failures = 0;
  for (auto& file : files) {
    std::u16string text = Utf8ToUtf16(ReadBytes(file));
    std::string diff = CheckLineByLine(text);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << file << " " << diff;
      if (failures >= 10) break;
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(LexerWordPressTest, RestartingFromSavedLineStatesGivesTheSameTokens) {
  auto files = WordPressFiles();
  if (files.empty()) GTEST_SKIP() << kWordPress << " is not installed";
  size_t failures = 0;
  for (auto& file : files) {
    std::u16string text = Utf8ToUtf16(ReadBytes(file));
    std::string diff = CheckRestarts(text);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << file << " " << diff;
      if (failures >= 10) break;
    }
  }
  EXPECT_EQ(failures, 0u);
}
