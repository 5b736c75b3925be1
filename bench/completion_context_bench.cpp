// The completion context at real carets of a large WordPress file, each right
// after a one-character edit on its line (the buffer re-lexes from that line),
// beside the bare lexer over a stretch of 1,024 tokens, the most a context
// walk reads back from the caret.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "features/completion/parser/ParserFactory.h"
#include "model/ast/GlobalCodeNode.h"
#include "parser/Lexer.h"
#include "platform/Utf.h"
#include "support/ParsedModelFile.h"
#include "text/TextSnap.h"

using namespace Quillon::PHP::CodeSense::Parser;
using Quillon::PHP::Syntax::Tokens;

namespace {

struct Fixture {
  std::u16string text;
  Quillon::Testing::ParsedFile parsed;
  std::shared_ptr<const Quillon::PHP::Nodes::Ast::GlobalCodeNode> file;
  std::shared_ptr<const TokensBuffer::Snap> snapshot;
  std::shared_ptr<TokensBuffer> tokens;
  // Carets after names following "->" and "::", after "new" and on variables.
  std::vector<int32_t> carets;
  std::vector<int32_t> lineStarts;
};

const Fixture* Load() {
  static const Fixture* fixture = []() -> const Fixture* {
    std::ifstream in("/usr/share/wordpress/wp-includes/formatting.php", std::ios::binary);
    if (!in) return nullptr;
    std::stringstream bytes;
    bytes << in.rdbuf();
    static Fixture loaded;
    auto* f = &loaded;
    f->text = Quillon::Platform::Utf8ToUtf16(bytes.str());
    f->parsed = Quillon::Testing::ParseFile(f->text);
    f->file = std::shared_ptr<const Quillon::PHP::Nodes::Ast::GlobalCodeNode>(
        f->parsed.unit, Quillon::PHP::Nodes::Ast::GlobalCodeNode::GetNode(f->parsed.unit->Ast()));
    f->snapshot = Quillon::Text::Snapshot::TextSnap::Create(nullptr, f->text, 0);
    f->tokens = std::make_shared<TokensBuffer>(f->snapshot, Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
    auto all = f->tokens->AllTokens();
    for (size_t i = 1; i < all.size(); ++i) {
      Tokens t = all[i].Token, before = all[i - 1].Token;
      bool member = t == Tokens::T_STRING && (before == Tokens::T_OBJECT_OPERATOR || before == Tokens::T_DOUBLE_COLON);
      if (member || t == Tokens::T_VARIABLE || t == Tokens::T_NEW) {
        f->carets.push_back(all[i].Span.End());
        int32_t line = 0;
        f->snapshot->TryGetLineAtPosition(all[i].Span.Start, line);
        f->lineStarts.push_back(line == 0 ? 0 : f->snapshot->EndOfLineBreak(line - 1));
      }
    }
    return f;
  }();
  return fixture;
}

// The edit puts back the same character, so the tree stays valid while the
// buffer forgets the line and everything after it.
void BM_FindNodeAtAfterEdit(benchmark::State& state) {
  const Fixture* f = Load();
  if (!f || f->carets.empty()) {
    state.SkipWithError("wp-includes/formatting.php is not installed");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    int32_t caret = f->carets[next];
    f->tokens->Invalidate(f->lineStarts[next] + 1, f->snapshot);
    auto node = ParserFactory::FindNodeAt(f->file, caret, f->tokens, caret, FindNodeFlags::Completion | FindNodeFlags::Inclusive);
    benchmark::DoNotOptimize(node.get());
    next = (next + 1) % f->carets.size();
  }
  state.counters["carets"] = static_cast<double>(f->carets.size());
}
BENCHMARK(BM_FindNodeAtAfterEdit);

void BM_BareLexer1024Tokens(benchmark::State& state) {
  const Fixture* f = Load();
  if (!f || f->carets.empty()) {
    state.SkipWithError("wp-includes/formatting.php is not installed");
    return;
  }
  auto all = f->tokens->AllTokens();
  size_t from = all.size() > 2048 ? all.size() / 2 : 0;
  size_t to = std::min(all.size() - 1, from + 1024);
  std::u16string stretch = u"<?php " + f->text.substr(static_cast<size_t>(all[from].Span.Start),
                                                      static_cast<size_t>(all[to].Span.End() - all[from].Span.Start));
  for (auto _ : state) {
    Quillon::PHP::Syntax::Lexer lexer(stretch);
    int32_t count = 0;
    while (lexer.GetNextToken() != Tokens::END) ++count;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_BareLexer1024Tokens);

}  // namespace

BENCHMARK_MAIN();
