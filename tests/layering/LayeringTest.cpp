// Every include under src/ against the table of allowed layers, and the table
// itself: that it catches what it must, and that ARCHITECTURE.md draws it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layering/Layering.h"

namespace {

namespace fs = std::filesystem;
using namespace Quillon::Testing::Layering;

// To keeps the spelling of the directive and is not resolved on disk, so an include is judged by
// its text alone. Line counts from 1.
struct Include {
  std::string From;  // relative to src/
  std::string To;
  int Line;
};

// The target of a line `#include "dir/..."`; empty for any other line,
// including the includes without a folder (generated files of the build).
std::string IncludedPath(std::string_view line) {
  // Moves the front of the by-value view that it captures by reference, so each call advances the
  // parse without touching the caller's text.
  auto skipSpace = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipSpace();
  if (!line.starts_with('#')) return {};
  line.remove_prefix(1);
  skipSpace();
  if (!line.starts_with("include")) return {};
  // Seven is the length of the word include. For #include_next the rest begins with an underscore,
  // which the quote check below turns away.
  line.remove_prefix(7);
  skipSpace();
  // A header in angle brackets stops here, so sys/types.h never reaches the table although it has
  // a folder.
  if (!line.starts_with('"')) return {};
  line.remove_prefix(1);
  size_t end = line.find('"');
  if (end == std::string_view::npos) return {};
  std::string_view path = line.substr(0, end);
  size_t slash = path.find('/');
  // A slash at position 0 means an absolute path, which has no folder name in front of the slash
  // to look up.
  if (slash == std::string_view::npos || slash == 0) return {};
  // The copy is needed because the view points into the caller's line, which the next std::getline
  // overwrites.
  return std::string(path);
}

// Every `#include "dir/..."` of the sources.
std::vector<Include> SourceIncludes() {
  const fs::path src = fs::path(QUILLON_SOURCE_DIR) / "src";
  std::vector<Include> result;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    // The comparison is exact, dot and case included. A source kind with another extension has to
    // be added here, or its includes go unchecked.
    if (ext != ".h" && ext != ".cpp" && ext != ".re" && ext != ".inc") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::string to = IncludedPath(line);
      // generic_string gives forward slashes on every platform, and FolderOf splits on those. With
      // backslashes, From would look like a file at the top of src/, which Allowed lets include
      // any folder of the table.
      if (!to.empty()) result.push_back({fs::relative(entry.path(), src).generic_string(), to, number});
    }
  }
  return result;
}

TEST(LayeringTest, EveryIncludeUnderSrcKeepsTheLayers) {
  std::vector<Include> includes = SourceIncludes();
  // With no includes the loop below would find nothing to complain of and pass, so a floor on the
  // count guards against an empty scan.
  ASSERT_GT(includes.size(), 100u) << "the sources were not found under " << QUILLON_SOURCE_DIR;
  std::ostringstream broken;
  for (const Include& i : includes)
    if (!Allowed(i.From, i.To) && !Excepted(i.From, i.To))
      broken << "  src/" << i.From << ":" << i.Line << " includes \"" << i.To << "\"\n";
  EXPECT_TRUE(broken.str().empty()) << "includes that the table of layers forbids:\n" << broken.str();
}

TEST(LayeringTest, EveryFolderOfSrcIsInTheTable) {
  const fs::path src = fs::path(QUILLON_SOURCE_DIR) / "src";
  for (const auto& entry : fs::directory_iterator(src)) {
    if (!entry.is_directory()) continue;
    // The invented file name supplies the slash that FolderOf needs: "parser" alone has no folder,
    // while "parser/x.h" gives parser with layer 3.
    EXPECT_TRUE(FolderOf(entry.path().filename().string() + "/x.h").has_value())
        << "src/" << entry.path().filename().string() << " has no layer in tests/layering/Layering.h";
  }
}

TEST(LayeringTest, EveryExceptionIsStillNeeded) {
  // An entry of kExceptions must pass three checks: it states a reason, some source still has the
  // include, and the table still forbids it. The set folds repeated includes of one file into one
  // pair.
  std::set<std::pair<std::string, std::string>> present;
  for (const Include& i : SourceIncludes()) present.emplace(i.From, i.To);
  for (const Exception& e : kExceptions) {
    EXPECT_FALSE(e.Reason.empty()) << e.From;
    EXPECT_TRUE(present.count({std::string(e.From), std::string(e.To)})) << e.From << " no longer includes " << e.To;
    EXPECT_FALSE(Allowed(e.From, e.To)) << e.From << " -> " << e.To << " is allowed anyway";
  }
}

TEST(LayeringTest, TheTableCatchesIncludesAgainstTheLayers) {
  // Layers decide most rows: server/protocol (7) may not include server (9), since 9 <= 7 is
  // false. Rows with frame go by the two lists instead; compared as a layer, its -1 would let
  // syntax (2) include it.
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      // Down the ladder and within a folder.
      {"parser/Parser.h", "syntax/Declarations.h", true},
      {"parser/Parser.h", "parser/Lexer.h", true},
      {"phpdoc/tags/CommonTag.cpp", "phpdoc/parser/DocParser.h", true},
      {"server/PhpLanguageServer.cpp", "analysis/flow/Graph.h", true},
      {"analysis/types/TypeRefContext.h", "model/project/Project.h", true},
      {"model/project/Project.h", "analysis/types/TypeRefContext.h", true},
      {"model/project/Project.h", "model/contracts/NodeKind.h", true},
      {"analysis/flow/Graph.h", "model/contracts/ITypeRef.h", true},
      {"main.cpp", "server/Program.h", true},
      // The server's records sit beside the features, below the rest of the server.
      {"features/editor/SpanUtils.h", "server/protocol/EditorExtensionRecords.h", true},
      {"server/protocol/CodeActionRecords.h", "features/refactoring/codeactions/CodeActionInfo.h", true},
      {"server/protocol/RpcContext.h", "frame/JsonFields.h", true},
      {"server/protocol/RpcContext.h", "server/PhpLanguageServer.h", false},
      {"features/editor/SpanUtils.h", "server/TextProjection.h", false},
      // Up the ladder.
      {"text/Lexer.h", "parser/ITokenProvider.h", false},
      {"text/Snippets.cpp", "phpdoc/parser/DocTokenizer.h", false},
      {"syntax/NodesFactory.h", "parser/SourceUnit.h", false},
      {"platform/Json.cpp", "text/Span.h", false},
      {"model/contracts/NodeKind.h", "model/project/Project.h", false},
      {"model/contracts/ITypeRef.h", "analysis/types/TypeRefMask.h", false},
      {"analysis/flow/Graph.h", "features/completion/Engine.h", false},
      {"model/project/Project.h", "server/PhpLanguageServer.h", false},
      {"features/hover/Hover.h", "frameworks/laravel/Routes.h", false},
      // The frame over platform and text only, included from above the model only.
      {"frame/JsonHelper.h", "platform/Json.h", true},
      {"frame/MessageRecords.h", "text/Span.h", true},
      {"frame/MessageRecords.h", "syntax/Names.h", false},
      {"frame/Program.cpp", "server/PhpLanguageServer.h", false},
      {"frame/PhysicalFileSystem.cpp", "analysis/PathUtils.h", false},
      {"server/PhpLanguageServer.h", "frame/CommonLanguageServer.h", true},
      {"features/completion/Items.h", "frame/CompletionRecords.h", true},
      {"syntax/Names.h", "frame/ClientUri.h", false},
      {"model/project/Project.h", "frame/ClientUri.h", false},
      // A folder the table does not know is never allowed.
      {"server/X.h", "somewhere/Y.h", false},
      {"somewhere/Y.h", "platform/Json.h", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(LayeringTest, IncludeLinesAreReadAsTheCompilerReadsThem) {
  EXPECT_EQ(IncludedPath("#include \"text/Span.h\""), "text/Span.h");
  // Blanks may stand on both sides of the hash sign, and whatever follows the closing quote is
  // ignored.
  EXPECT_EQ(IncludedPath("  #  include  \"phpdoc/tags/CommonTag.h\"  // why"), "phpdoc/tags/CommonTag.h");
  EXPECT_EQ(IncludedPath("#include \"BuildInfo.h\""), "");
  EXPECT_EQ(IncludedPath("#include <vector>"), "");
  EXPECT_EQ(IncludedPath("// #include \"server/X.h\""), "");
}

// ARCHITECTURE.md's table of layers: rows "| `src/<folder>/` | <layer> | ...".
TEST(LayeringTest, TheArchitectureMapDrawsTheSameTable) {
  std::ifstream in(fs::path(QUILLON_SOURCE_DIR) / "ARCHITECTURE.md");
  ASSERT_TRUE(in) << "ARCHITECTURE.md is missing";
  std::map<std::string, int> drawn;
  std::string line;
  while (std::getline(in, line)) {
    // | `src/<folder>/` | <layer> | ...
    if (!line.starts_with("| `src/")) continue;
    // The row prefix is 7 characters long and the closing mark 4. In "| `src/text/` | 1 |" the
    // folder is characters 7 to 10, close is 11, the cell starts at 15 and ends at 18, which
    // leaves " 1 " to trim. The inner slash of model/contracts stays in the name.
    size_t close = line.find("/` |", 7);
    if (close == std::string::npos) continue;
    std::string folder = line.substr(7, close - 7);
    size_t cell = close + 4;
    size_t end = line.find('|', cell);
    if (end == std::string::npos) continue;
    std::string layer = line.substr(cell, end - cell);
    // A blank cell becomes an empty string here without an error, and std::stoi then throws on it,
    // which fails the test.
    layer.erase(0, layer.find_first_not_of(' '));
    layer.erase(layer.find_last_not_of(' ') + 1);
    // A dash in the drawing stands for the -1 that frame has in kFolders. If a folder is drawn
    // twice, the later row wins.
    drawn[folder] = layer == "-" ? -1 : std::stoi(layer);
  }
  std::map<std::string, int> table;
  for (const Folder& f : kFolders) table[std::string(f.Name)] = f.Layer;
  // Comparing whole maps catches a folder absent on either side as well as a differing layer; the
  // order of the rows does not matter.
  EXPECT_EQ(drawn, table);
}

}  // namespace
