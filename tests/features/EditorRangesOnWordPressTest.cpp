// Semantic tokens, folding and selection ranges over every file of a real
// PHP tree: tokens decode inside the document, each on one line, sorted and
// disjoint, with known types and modifiers; folds lie inside the document
// with their start before their end; at every 50th token each selection
// level holds the caret and the level inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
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
  // Pairs of UTF-16 offset and zero-based argument index. They are not sorted by offset: for
  // f(g(1), 2) both arguments of f are recorded before the 1 inside g, because the nested call is
  // visited later.
  std::vector<std::pair<int32_t, int32_t>> Starts;
  void VisitDirectFcnCall(Quillon::PHP::Syntax::Ast::DirectFcnCall& x) override {
    const auto& parameters = x.CallSignature().Parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
      // Stops at the first unpacked or named argument. From there on the loop counter no longer
      // tells which parameter an argument fills, so it could not serve as the expected index.
      if (parameters[i].IsUnpacked() || parameters[i].Name()) break;
      const auto span = parameters[i].Span();
      // The start must be above zero because the test later looks up the token at caret - 1.
      if (span.IsValid() && span.Start > 0) Starts.emplace_back(span.Start, static_cast<int32_t>(i));
    }
    // The base visit descends into the call's own children. Without it, calls nested inside
    // arguments would never be recorded.
    TreeVisitor::VisitDirectFcnCall(x);
  }
};

// Not strict: equal positions count as before, so ranges that only touch at an edge still pass the
// checks built on this.
bool Before(Position a, Position b) { return a < b || a == b; }
// A range holds itself under this test, so a selection level that repeats the range of the level
// inside it is accepted.
bool Holds(const Range& outer, const Range& inner) { return Before(outer.Start, inner.Start) && Before(inner.End, outer.End); }

// One pass over the corpus shares the parsed file, the line table and the token buffer between
// four groups of checks. The ASSERT macros return from the test body, so the first violation ends
// the whole run, with the file's path in the trace.
TEST(EditorRangesOnWordPressTest, TokensFoldsAndSelectionsStayInsideTheDocument) {
  const auto files = Quillon::Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  size_t checkedTokens = 0, checkedFolds = 0, checkedSelections = 0, checkedArguments = 0;
  for (const auto& path : files) {
    // Tokens, spans, folds and line lengths below all count UTF-16 units of this one string.
    // Mixing in byte offsets from the file would shift positions after a non-ASCII character.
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
    // The result is a flat list with five numbers per token: line delta, character delta, length,
    // type and modifiers. The line length callback is the same one the assertions use below.
    auto data = SemanticTokensProvider::GetData(
        tokens, [&](Span span) { return SpanUtils::ToRange(span, *lines); }, lineLength);
    // Checked first, because the loop reads data[i] to data[i + 4] without any other bound.
    ASSERT_EQ(data.size() % 5, 0u);
    // The deltas are summed up here into absolute positions. The -1 in previousLine matches no
    // real line, so the first token skips the overlap check.
    int line = 0, character = 0, previousEnd = -1, previousLine = -1;
    for (size_t i = 0; i < data.size(); i += 5) {
      // The character delta counts from the previous token only while the line stays the same.
      // After a token at character 12, the pair (0, 5) means character 17, while (2, 4) means two
      // lines further down at character 4.
      if (data[i] != 0) character = 0;
      line += static_cast<int>(data[i]);
      character += static_cast<int>(data[i + 1]);
      const int length = static_cast<int>(data[i + 2]);
      // Must come before the call of lineLength, which would otherwise ask the line table for a
      // line that does not exist.
      ASSERT_LE(line, lines->Count());
      ASSERT_GT(length, 0);
      ASSERT_LE(character + length, lineLength(line)) << line << ":" << character;
      // Character positions can only be compared within one line. A token may start exactly where
      // the previous one ends.
      if (line == previousLine) {
        ASSERT_GE(character, previousEnd) << line << ":" << character;
      }
      // Type indices run from 0 to 22.
      ASSERT_LT(data[i + 3], 23u);
      // Modifiers are a bit set, and the only bit accepted is bit 8.
      ASSERT_TRUE(data[i + 4] == 0 || data[i + 4] == 256);
      previousLine = line;
      previousEnd = character + length;
      ++checkedTokens;
    }

    // Folds.
    TokensBuffer buffer(Quillon::Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                        Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
    std::vector<FoldingRange> folds;
    // This overload takes the syntax tree and the next call takes the token buffer. Both get the
    // same vector, and no snapshots are passed here.
    FoldingHelper::CollectFoldingRanges(&folds, dynamic_cast<const Quillon::PHP::Syntax::ParsedUnit*>(file.unit.get()), nullptr,
                                        nullptr);
    FoldingHelper::CollectFoldingRanges(&folds, buffer, nullptr);
    for (const auto& fold : folds) {
      // The order of these checks matters. The start line is at least 0 and not after the end
      // line, and the end line is at most Count(), so lineLength gets a valid line. Equal start
      // and end lines are allowed.
      ASSERT_LE(fold.StartLine, fold.EndLine);
      ASSERT_LE(fold.EndLine, lines->Count());
      ASSERT_GE(fold.StartLine, 0);
      ASSERT_LE(fold.EndCharacter, lineLength(fold.EndLine)) << fold.EndLine;
      ++checkedFolds;
    }

    // The argument under a caret at the start of each positional argument.
    CallArguments calls;
    // Walks the whole tree once, so the carets are complete before the reader is used.
    calls.VisitElement(file.Code());
    {
      TokensBuffer::Reader reader(buffer);
      // One reader serves all carets of the file, and since the starts are unsorted it must be
      // able to go back to an earlier position.
      for (const auto& [caret, argument] : calls.Starts) {
        // The lookup uses the character before the argument. In foo($a, $b), counted from the f,
        // the carets are 4 and 8, so the tokens looked up are the parenthesis at 3 and the space
        // at 7, and the expected indices are 0 and 1.
        reader.Tokenize(caret - 1, TokensBuffer::Any);
        Quillon::PHP::CodeSense::CodeSenseTokensFacts::ArgumentPlace place;
        const int32_t name = Quillon::PHP::CodeSense::CodeSenseTokensFacts::FindSignatureStart(
            reader, reader.FindTokenIndex(caret - 1), place);
        // Calls deeper than the walk back reaches are not asked.
        if (name < 0) continue;
        std::optional<std::u16string> named;
        // Compares two independent ways to the same number: the argument index taken from the tree
        // and the one counted from tokens between the opening parenthesis and the caret.
        ASSERT_EQ(Quillon::PHP::Features::Signatures::SignatureHelpResolver::ParameterCount(reader, place.OpeningIndex, caret, named),
                  argument)
            << SpanUtils::ToPosition(caret, *lines).Line << ":" << SpanUtils::ToPosition(caret, *lines).Character;
        ++checkedArguments;
      }
    }

    // Selections at every 50th token.
    auto regions = PhpArtifactsProvider::FromText(text, *lines);
    // Only the END token ends this loop. Steps of 50 can jump past the last real token, so the
    // buffer has to answer END for indices beyond it too.
    for (int32_t index = 0;; index += 50) {
      const auto token = buffer[index];
      if (token.Token == Quillon::PHP::Syntax::Tokens::END) break;
      const int32_t offset = token.Span.Start;
      const Position caret = SpanUtils::ToPosition(offset, *lines);
      auto chain = SelectionRangeProvider::ResolveAt(file.Code(), regions, offset, *lines);
      // Points into the level checked before, which the chain keeps alive. It stays null for the
      // innermost level, which has nothing inside it to compare.
      const Range* inner = nullptr;
      for (auto* level = chain.get(); level; level = level->Parent.get()) {
        // Both ends are inclusive, because the caret stands exactly at a token's start and may
        // coincide with the edge of a level.
        ASSERT_TRUE(Before(level->Range.Start, caret) && Before(caret, level->Range.End)) << caret.Line << ":" << caret.Character;
        if (inner) {
          ASSERT_TRUE(Holds(level->Range, *inner)) << caret.Line << ":" << caret.Character;
        }
        inner = &level->Range;
      }
      ++checkedSelections;
    }
  }
  // Loops over empty results pass without checking anything, so these minimums prove that each
  // group of checks really had work to do.
  EXPECT_GT(checkedArguments, 10000u);
  EXPECT_GT(checkedTokens, 10000u);
  EXPECT_GT(checkedFolds, 10000u);
  EXPECT_GT(checkedSelections, 10000u);
}

// The folds without a kind (brackets, braces, array(...), colon blocks,
// heredocs) of every file, computed by a PHP script over token_get_all by the
// same rules, with interpolation braces of strings not counting.
std::map<std::string, std::vector<std::string>> KindlessFoldsByPhp(const std::string& root) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time from overwriting each other's
  // script.
  const fs::path script = fs::temp_directory_path() / ("quillon-folds-" + std::to_string(::getpid()) + ".php");
  std::ofstream(script) << R"PHP(<?php
// Brace, bracket, array( and colon-block folds of every file, by the rule of the token pass.
function u16len($s) { return intdiv(strlen(mb_convert_encoding($s, 'UTF-16LE', 'UTF-8')), 2); }
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($argv[1], FilesystemIterator::SKIP_DOTS));
$files = [];
foreach ($it as $f) if ($f->isFile() && $f->getExtension() === 'php') $files[] = $f->getPathname();
sort($files);
foreach ($files as $path) {
  $text = file_get_contents($path);
  if (!mb_check_encoding($text, 'UTF-8')) continue;
  // Line starts in bytes.
  $starts = [0];
  for ($i = 0, $n = strlen($text); $i < $n; $i++) if ($text[$i] === "\n") $starts[] = $i + 1;
  $pos = function ($offset) use (&$starts, $text) {
    $lo = 0; $hi = count($starts) - 1;
    while ($lo < $hi) { $mid = intdiv($lo + $hi + 1, 2); if ($starts[$mid] <= $offset) $lo = $mid; else $hi = $mid - 1; }
    return [$lo, u16len(substr($text, $starts[$lo], $offset - $starts[$lo]))];
  };
  $raw = token_get_all($text);
  $tokens = [];
  $offset = 0;
  foreach ($raw as $t) {
    if (is_array($t)) { $id = $t[0]; $s = $t[1]; } else { $id = $t; $s = $t; }
    $tokens[] = [$id, $offset, strlen($s), $s];
    $offset += strlen($s);
  }
  $significant = function ($id) { return !($id === T_WHITESPACE || $id === T_COMMENT || $id === T_DOC_COMMENT); };
  $endOf = function ($k) use (&$tokens) {
    [$id, $o, $l, $s] = $tokens[$k];
    if ($id === T_OPEN_TAG || $id === T_CLOSE_TAG) $l = strlen(rtrim($s, "\r\n"));
    return $o + $l;
  };
  $closing = [T_IF => T_ENDIF, T_FOR => T_ENDFOR, T_WHILE => T_ENDWHILE, T_FOREACH => T_ENDFOREACH, T_SWITCH => T_ENDSWITCH];
  $parens = []; $brackets = []; $folds = [];
  $inString = false; $interp = [];  // inside a string; the brace stack of its interpolations ('i' or 'd')
  $heredoc = null;
  for ($k = 0, $c = count($tokens); $k < $c; $k++) {
    [$id, $o, $l, $s] = $tokens[$k];
    [$line, $col] = $pos($o);
    if ($line > 16000) break;
    $scripting = !$inString || count($interp) > 0;
    if ($id === '"' || $id === '`') { if (!$interp) $inString = !$inString; continue; }
    if ($id === T_START_HEREDOC) { $inString = true; $heredoc = [$line, $col + 3]; continue; }
    if ($id === T_END_HEREDOC) {
      $inString = false;
      if ($heredoc) { [$el, $ec] = $pos($o + $l); $folds[] = [$heredoc[0], $heredoc[1], $el, $ec]; $heredoc = null; }
      continue;
    }
    if ($id === T_CURLY_OPEN || $id === T_DOLLAR_OPEN_CURLY_BRACES) { $interp[] = 'i'; continue; }
    if (!$scripting) continue;
    if ($id === '(') {
      $j = $k - 1; while ($j >= 0 && !$significant($tokens[$j][0])) $j--;
      $kind = $j >= 0 && $tokens[$j][0] === T_ARRAY ? 'array' : '(';
      $parens[] = [$line, $col + 1, $kind];
    } elseif ($id === ')') {
      if ($parens) { $e = array_pop($parens); if ($e[2] === 'array' && $e[0] < $line - 1 && count($parens) < 16) $folds[] = [$e[0], $e[1], $line - 1, 0]; }
    } elseif ($id === ':') {
      $j = $k - 1; while ($j >= 0 && !$significant($tokens[$j][0])) $j--;
      if ($j >= 0 && $tokens[$j][0] === ')') {
        $limit = max(0, $k - 513); $depth = 0;
        for (; $j >= $limit; $j--) { $t = $tokens[$j][0]; if ($t === ')') $depth++; elseif ($t === '(' && --$depth === 0) break; }
        if ($j < $limit) $j = $limit;
        $j--; while ($j >= 0 && !$significant($tokens[$j][0])) $j--;
      }
      if ($j >= 0 && isset($closing[$tokens[$j][0]])) $parens[] = [$line, $col + 1, $tokens[$j][0]];
    } elseif (in_array($id, [T_ENDIF, T_ENDWHILE, T_ENDFOREACH, T_ENDFOR, T_ENDSWITCH], true)) {
      if ($parens) { $e = array_pop($parens); if (isset($closing[$e[2]]) && $closing[$e[2]] === $id && $e[0] < $line - 1) $folds[] = [$e[0], $e[1], $line - 1, 0]; }
    } elseif ($id === '[' || $id === '{') {
      if ($interp && $id === '{') $interp[] = 'd';
      $j = $k - 1; while ($j >= 0 && !$significant($tokens[$j][0])) $j--;
      if ($j < 0) $start = [$line, $col]; else $start = $pos($endOf($j));
      $brackets[] = [$start[0], $start[1], $id];
    } elseif ($id === ']' || $id === '}') {
      if ($id === '}' && $interp) { if (array_pop($interp) === 'i') continue; }
      $want = $id === ']' ? '[' : '{';
      while ($brackets) {
        $e = array_pop($brackets);
        if ($e[2] !== $want) continue;
        if ($e[0] < $line - 1 && count($brackets) < 16) $folds[] = [$e[0], $e[1], $line - 1, 0];
        break;
      }
    }
  }
  echo $path, "\t", implode(';', array_map(fn($f) => implode(',', $f), $folds)), "\n";
}
)PHP";
  // Maps a path to its sorted folds, each written as "start line,start character,end line,end
  // character". Files that are not valid UTF-8 are skipped by the script and have no entry.
  std::map<std::string, std::vector<std::string>> result;
  FILE* pipe = ::popen(("php '" + script.string() + "' '" + root + "'").c_str(), "r");
  // An empty map is the failure signal, which the caller catches by asking for more than 500
  // files.
  if (!pipe) return result;
  std::string output;
  char chunk[65536];
  // Reads until the pipe is exhausted. The count is passed to append because the chunk is raw
  // bytes without a terminator.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  ::pclose(pipe);
  // Only after pclose, which waits for PHP to exit, is the script no longer needed.
  fs::remove(script);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    // Result lines have a tab after the path, so other output without one is dropped.
    if (tab == std::string::npos) continue;
    std::vector<std::string> folds;
    std::istringstream parts(line.substr(tab + 1));
    // A file without folds has nothing after the tab, so this loop does not run and the file keeps
    // an empty list, which is still compared.
    for (std::string part; std::getline(parts, part, ';');) folds.push_back(part);
    // The two sides may find folds in different orders, so both are sorted as text. That "10,..."
    // comes before "2,..." does not matter as long as both sides sort alike.
    std::sort(folds.begin(), folds.end());
    result[line.substr(0, tab)] = std::move(folds);
  }
  return result;
}

TEST(EditorRangesOnWordPressTest, KindlessFoldsEqualThoseOfPhpsTokens) {
  if (!std::filesystem::is_directory(Quillon::Testing::kWordPressRoot) ||
      std::system("command -v php >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "PHP or the WordPress sources are not installed";
  const auto expected = KindlessFoldsByPhp(Quillon::Testing::kWordPressRoot);
  ASSERT_GT(expected.size(), 500u);
  size_t folds = 0;
  // The files come from the script's result, so a file it skipped is not compared here either.
  for (const auto& [path, theirs] : expected) {
    const std::u16string text = Quillon::Platform::Utf8ToUtf16(Quillon::Testing::ReadBytes(path));
    TokensBuffer buffer(Quillon::Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                        Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
    std::vector<FoldingRange> result;
    FoldingHelper::CollectFoldingRanges(&result, buffer, nullptr);
    std::vector<std::string> ours;
    // Comment and region folds carry a kind and are left out, because the script does not compute
    // them.
    for (const auto& fold : result)
      if (!fold.Kind)
        ours.push_back(std::to_string(fold.StartLine) + "," + std::to_string(fold.StartCharacter) + "," +
                       std::to_string(fold.EndLine) + "," + std::to_string(fold.EndCharacter));
    std::sort(ours.begin(), ours.end());
    // EXPECT rather than ASSERT, so that a mismatch in one file does not hide those in later
    // files.
    EXPECT_EQ(ours, theirs) << path;
    folds += ours.size();
  }
  // Guards against two sides that agree only because both found nothing.
  EXPECT_GT(folds, 10000u);
}

}  // namespace
