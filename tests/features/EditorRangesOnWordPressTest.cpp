// Semantic tokens, folding and selection ranges over every file of a real
// PHP tree: tokens decode inside the document, each on one line, sorted and
// disjoint, with known types and modifiers; folds lie inside the document
// with their start before their end; at every 50th token each selection
// level holds the caret and the level inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/TokensBuffer.h"
#include "features/signatures/SignatureHelpResolver.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"
#include "features/editor/PhpArtifactsProvider.h"
#include "features/editor/SpanUtils.h"
#include "features/folding/FoldingHelper.h"
#include "features/selection/SelectionRangeProvider.h"
#include "features/tokens/SemanticTokensProvider.h"
#include "support/Corpus.h"
#include "support/ParsedModelFile.h"
#include "text/LineBreaks.h"
#include "text/TextSnap.h"

using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::PHP::CodeSense::Parser::TokensBuffer;
using Quillon::PHP::Features::Editor::PhpArtifactsProvider;
using Quillon::PHP::Features::Folding::FoldingHelper;
using Quillon::PHP::Features::Folding::FoldingRange;
using Quillon::PHP::Features::Selection::SelectionRangeProvider;
using Quillon::PHP::Features::Tokens::SemanticTokensProvider;
using Quillon::PHP::LanguageServer::SpanUtils;
using Quillon::PHP::Text::LineBreaks;
using Quillon::PHP::Text::Span;

namespace {

// The start of every positional argument of every direct call, with its index.
class CallArguments final : public Quillon::PHP::Syntax::TreeVisitor {
 public:
  std::vector<std::pair<int32_t, int32_t>> Starts;
  void VisitDirectFcnCall(Quillon::PHP::Syntax::Ast::DirectFcnCall& x) override {
    const auto& parameters = x.CallSignature().Parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].IsUnpacked() || parameters[i].Name()) break;
      const auto span = parameters[i].Span();
      if (span.IsValid() && span.Start > 0) Starts.emplace_back(span.Start, static_cast<int32_t>(i));
    }
    TreeVisitor::VisitDirectFcnCall(x);
  }
};

bool Before(Position a, Position b) { return a < b || a == b; }
bool Holds(const Range& outer, const Range& inner) { return Before(outer.Start, inner.Start) && Before(inner.End, outer.End); }

TEST(EditorRangesOnWordPressTest, TokensFoldsAndSelectionsStayInsideTheDocument) {
  const auto files = Quillon::Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  size_t checkedTokens = 0, checkedFolds = 0, checkedSelections = 0, checkedArguments = 0;
  for (const auto& path : files) {
    const std::u16string text = Quillon::Platform::Utf8ToUtf16(Quillon::Testing::ReadBytes(path));
    SCOPED_TRACE(path);
    auto lines = LineBreaks::Create(text);
    auto lineLength = [&](int32_t line) {
      const int32_t start = line == 0 ? 0 : lines->EndOfLineBreak(line - 1);
      int32_t end = line < lines->Count() ? lines->EndOfLineBreak(line) : lines->TextLength();
      while (end > start && (text[static_cast<size_t>(end - 1)] == u'\n' || text[static_cast<size_t>(end - 1)] == u'\r')) --end;
      return end - start;
    };
    auto file = Quillon::Testing::ParseFile(text, nullptr, Quillon::Platform::Utf8ToUtf16(path));

    // Tokens.
    auto tokens = SemanticTokensProvider::CollectTokens(file.Code(), nullptr, 0, std::nullopt);
    auto data = SemanticTokensProvider::GetData(
        tokens, [&](Span span) { return SpanUtils::ToRange(span, *lines); }, lineLength);
    ASSERT_EQ(data.size() % 5, 0u);
    int line = 0, character = 0, previousEnd = -1, previousLine = -1;
    for (size_t i = 0; i < data.size(); i += 5) {
      if (data[i] != 0) character = 0;
      line += static_cast<int>(data[i]);
      character += static_cast<int>(data[i + 1]);
      const int length = static_cast<int>(data[i + 2]);
      ASSERT_LE(line, lines->Count());
      ASSERT_GT(length, 0);
      ASSERT_LE(character + length, lineLength(line)) << line << ":" << character;
      if (line == previousLine) {
        ASSERT_GE(character, previousEnd) << line << ":" << character;
      }
      ASSERT_LT(data[i + 3], 23u);
      ASSERT_TRUE(data[i + 4] == 0 || data[i + 4] == 256);
      previousLine = line;
      previousEnd = character + length;
      ++checkedTokens;
    }

    // Folds.
    TokensBuffer buffer(Quillon::Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                        Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
    std::vector<FoldingRange> folds;
    FoldingHelper::CollectFoldingRanges(&folds, dynamic_cast<const Quillon::PHP::Syntax::ParsedUnit*>(file.unit.get()), nullptr,
                                        nullptr);
    FoldingHelper::CollectFoldingRanges(&folds, buffer, nullptr);
    for (const auto& fold : folds) {
      ASSERT_LE(fold.StartLine, fold.EndLine);
      ASSERT_LE(fold.EndLine, lines->Count());
      ASSERT_GE(fold.StartLine, 0);
      ASSERT_LE(fold.EndCharacter, lineLength(fold.EndLine)) << fold.EndLine;
      ++checkedFolds;
    }

    // The argument under a caret at the start of each positional argument.
    CallArguments calls;
    calls.VisitElement(file.Code());
    {
      TokensBuffer::Reader reader(buffer);
      for (const auto& [caret, argument] : calls.Starts) {
        reader.Tokenize(caret - 1, TokensBuffer::Any);
        Quillon::PHP::CodeSense::CodeSenseTokensFacts::ArgumentPlace place;
        const int32_t name = Quillon::PHP::CodeSense::CodeSenseTokensFacts::FindSignatureStart(
            reader, reader.FindTokenIndex(caret - 1), place);
        // Calls deeper than the walk back reaches are not asked.
        if (name < 0) continue;
        std::optional<std::u16string> named;
        ASSERT_EQ(Quillon::PHP::Features::Signatures::SignatureHelpResolver::ParameterCount(reader, place.OpeningIndex, caret, named),
                  argument)
            << SpanUtils::ToPosition(caret, *lines).Line << ":" << SpanUtils::ToPosition(caret, *lines).Character;
        ++checkedArguments;
      }
    }

    // Selections at every 50th token.
    auto regions = PhpArtifactsProvider::FromText(text, *lines);
    for (int32_t index = 0;; index += 50) {
      const auto token = buffer[index];
      if (token.Token == Quillon::PHP::Syntax::Tokens::END) break;
      const int32_t offset = token.Span.Start;
      const Position caret = SpanUtils::ToPosition(offset, *lines);
      auto chain = SelectionRangeProvider::ResolveAt(file.Code(), regions, offset, *lines);
      const Range* inner = nullptr;
      for (auto* level = chain.get(); level; level = level->Parent.get()) {
        ASSERT_TRUE(Before(level->Range.Start, caret) && Before(caret, level->Range.End)) << caret.Line << ":" << caret.Character;
        if (inner) {
          ASSERT_TRUE(Holds(level->Range, *inner)) << caret.Line << ":" << caret.Character;
        }
        inner = &level->Range;
      }
      ++checkedSelections;
    }
  }
  EXPECT_GT(checkedArguments, 10000u);
  EXPECT_GT(checkedTokens, 10000u);
  EXPECT_GT(checkedFolds, 10000u);
  EXPECT_GT(checkedSelections, 10000u);
}

}  // namespace
