// The PHP files of tests/fixtures/flow state, with probes written
//   /** @expect int|string */ $x;
// the type the analysis must find for $x at that point (union order does not
// matter). Each routine of a file is analysed, then every probe compared.
// The files also run under php, each probe printing get_debug_type(): every
// runtime type must lie in the inferred one. A file whose first comment says
// "static-only" is not run (its narrowing is knowingly looser than PHP).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <sstream>

#include "FlowAnalysisTestSupport.h"
#include "PhpAgreement.h"

namespace {

using namespace FlowAnalysisTesting;
namespace fs = std::filesystem;

// One expected type in a fixture. FindProbes fills in everything but Inferred, which Infer sets
// later. Id is the probe's index in its file's vector, and the php run relies on that to find the
// probe again from a printed number.
struct Probe {
  int Id = 0;
  size_t Offset = 0;        // of the probed variable
  size_t CommentStart = 0;  // of the probe's comment
  std::string Variable;
  std::string Expected;
  std::string Inferred;
  int Line = 0;
};

// The cast matters because isalnum is undefined for a negative char, which a byte above 127 can
// be.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// Returns t.size() when only space is left, never more, so the compare calls in FindProbes may
// take the result without a check: compare throws only for a position past the end.
size_t SkipSpace(const std::string& t, size_t i) {
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

// "/** @expect TYPE */ $name;"
std::vector<Probe> FindProbes(const std::string& text) {
  std::vector<Probe> probes;
  // Anything that does not fit the pattern is skipped without a message, and the search goes on
  // just behind that comment's opening.
  for (size_t at = text.find("/**"); at != std::string::npos; at = text.find("/**", at + 3)) {
    size_t i = SkipSpace(text, at + 3);
    if (text.compare(i, 7, "@expect") != 0) continue;
    i = SkipSpace(text, i + 7);
    // The type ends at the first space. A type written with a space inside, such as "array<int,
    // string>", is cut after the comma, and the check for the comment's end then drops the probe.
    const size_t typeStart = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    Probe p;
    p.Expected = text.substr(typeStart, i - typeStart);
    i = SkipSpace(text, i);
    if (text.compare(i, 2, "*/") != 0) continue;
    i = SkipSpace(text, i + 2);
    if (i >= text.size() || text[i] != '$') continue;
    // The name keeps its dollar sign, so Variable is "$x" and Offset points at the "$", where the
    // probed expression begins.
    const size_t nameStart = i++;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    p.Variable = text.substr(nameStart, i - nameStart);
    // Only a bare variable counts: "$x = 1;" or "$x->p;" after the comment is no probe.
    if (SkipSpace(text, i) >= text.size() || text[SkipSpace(text, i)] != ';') continue;
    p.Id = static_cast<int>(probes.size());
    p.CommentStart = at;
    p.Offset = nameStart;
    p.Line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    probes.push_back(p);
  }
  return probes;
}

// The routines of a file, the file's own code first.
std::vector<Ast::LangElement*> Routines(const FlowStateTesting::Parsed& p) {
  std::vector<Ast::LangElement*> routines{p.Unit->Ast()};
  for (auto* f : p.All<Ast::FunctionDecl>()) routines.push_back(f);
  for (auto* m : p.All<Ast::MethodDecl>()) routines.push_back(m);
  return routines;
}

// Keeps the table next to the span because a type mask is turned into text through the type
// context of the routine it was computed for.
struct RoutineResult {
  Quillon::PHP::Text::Span Span;
  std::shared_ptr<An::LocalsTable> Table;
};

// Analyses every routine and fills in the inferred text of each probe.
void Infer(const std::string& text, std::vector<Probe>& probes) {
  auto p = FlowStateTesting::ParseFile(FlowTesting::U16(text), u"file:///fixture.php");
  std::vector<RoutineResult> results;
  // Visitors and graphs are held until the function returns, so they still exist when the masks
  // are read off the tree below.
  std::vector<std::unique_ptr<TestVisitor>> visitors;
  std::vector<std::shared_ptr<CF::Graph::ControlFlowGraph>> graphs;
  for (Ast::LangElement* element : Routines(*p)) {
    std::shared_ptr<CF::IRoutine> routine =
        element == p->Unit->Ast() ? CF::RoutineFactory::CreateRoutine(*p->Unit->Ast()) : CF::RoutineFactory::CreateRoutine(element);
    auto body = routine->Body();
    // Abstract and interface methods have no body to analyse.
    if (!body) continue;
    std::shared_ptr<An::LocalsTable> table;
    std::unique_ptr<An::LocalsState> initial;
    An::LocalsTable::Create(*routine, nullptr, {}, table, initial);
    // The file's own code serves as its own body; a function or method is replaced by its body,
    // whose span later decides which probes belong to it.
    Ast::LangElement* bodyElement = element;
    if (auto* f = dynamic_cast<Ast::FunctionDecl*>(element)) bodyElement = f->Body();
    if (auto* m = dynamic_cast<Ast::MethodDecl*>(element)) bodyElement = m->Body();
    auto graph = CF::Graph::ControlFlowGraph::Build(p->Unit, bodyElement);
    auto visitor = std::make_unique<TestVisitor>(table->SharedTypeCtx(), routine, Options{});
    visitor->AnalyseGraph(*graph, *initial, false);
    // This has to be finished before the probes are read, since their masks are taken from the
    // tree only after the loop.
    if (visitor->Requires2ndPass()) visitor->AnalyseGraph(*graph, *initial, true);
    results.push_back({bodyElement->Span(), table});
    visitors.push_back(std::move(visitor));
    graphs.push_back(graph);
  }
  // The probed expression statements by the start of their expression.
  std::map<size_t, Ast::Expression*> byStart;
  for (auto* s : p->All<Ast::ExpressionStmt>()) {
    if (s->Expression() && s->Expression()->Span().IsValid())
      byStart[static_cast<size_t>(s->Expression()->Span().Start)] = s->Expression();
  }
  for (Probe& probe : probes) {
    // The key is where the expression starts, which for a probe is its dollar sign. Without a
    // match the placeholder text makes the type comparison fail with a readable message.
    auto it = byStart.find(probe.Offset);
    if (it == byStart.end()) {
      probe.Inferred = "<no probe statement>";
      continue;
    }
    // The file's code surrounds its functions, so several routines can contain one probe and the
    // shortest span wins. With a file span of 0 to 200 and a body of 50 to 90, a probe at 60 goes
    // to the body, as 40 is less than 200.
    const RoutineResult* owner = nullptr;  // the innermost routine around the probe
    for (const RoutineResult& r : results) {
      if (r.Span.Start <= static_cast<int32_t>(probe.Offset) && static_cast<int32_t>(probe.Offset) < r.Span.End() &&
          (!owner || r.Span.Length < owner->Span.Length))
        owner = &r;
    }
    probe.Inferred = owner ? FlowTesting::U8(owner->Table->TypeCtx().ToString(it->second->TypeMask(), false, false, true))
                           : "<no routine>";
  }
}

// Whether a value PHP reports by get_debug_type() lies in the inferred type.
bool Holds(const std::string& runtime, const std::string& inferred) {
  // One fitting member of the union is enough. A class fits by its exact name, so an object of a
  // subclass does not lie in its parent's type here.
  for (const std::string& part : Members(inferred)) {
    if (part == "mixed" || part == runtime) return true;
    if (runtime == "array" && (part.starts_with("array") || part.ends_with("[]"))) return true;
    if (runtime == "string" && part.ends_with("-string") ) return true;
    if (runtime == "string" && part.starts_with("class-string")) return true;
    // A runtime name that is none of these six is taken for a class name, so "Foo" lies in
    // "object" while "int" does not.
    if (runtime != "int" && runtime != "float" && runtime != "string" && runtime != "bool" && runtime != "null" &&
        runtime != "array" && part == "object")
      return true;
  }
  return false;
}

std::vector<fs::path> Fixtures() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLON_FIXTURES_DIR) / "flow"))
    if (entry.path().extension() == ".php") files.push_back(entry.path());
  // A directory iterator gives its entries in no fixed order; sorting keeps the reports in the
  // same order on each run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps line ends as they are in the file. A file that can't be opened reads as
  // empty text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FlowFixturesTest, ProbesHoldTheirTypes) {
  const auto files = Fixtures();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    const std::string text = ReadFile(file);
    std::vector<Probe> probes = FindProbes(text);
    // Mistyped probes are dropped silently, so a fixture left with none at all is reported here.
    EXPECT_FALSE(probes.empty()) << file;
    Infer(text, probes);
    for (const Probe& p : probes)
      EXPECT_EQ(Members(p.Inferred), Members(p.Expected))
          << file.filename().string() << ":" << p.Line << " " << p.Variable;
  }
}

TEST(FlowFixturesTest, RuntimeTypesLieInTheInferredOnes) {
  if (Quillon::Testing::FindPhp().empty()) GTEST_SKIP() << "php is not installed";
  std::vector<std::string> scripts;
  std::vector<std::vector<Probe>> all;
  std::vector<std::string> names;
  for (const fs::path& file : Fixtures()) {
    const std::string text = ReadFile(file);
    // The words count anywhere in the file, not just in its first comment.
    if (text.find("static-only") != std::string::npos) continue;
    std::vector<Probe> probes = FindProbes(text);
    // Inference needs the untouched text, because the probe offsets refer to it.
    Infer(text, probes);
    // Each probe statement becomes a call that prints the value's type.
    std::string script = text;
    // Going from the last probe to the first keeps the earlier offsets valid while the text grows.
    // The extra 1 covers the semicolon: probe 3 on "$x;" becomes "__probe(3, $x);".
    for (auto p = probes.rbegin(); p != probes.rend(); ++p)
      script.replace(p->Offset, p->Variable.size() + 1, "__probe(" + std::to_string(p->Id) + ", " + p->Variable + ");");
    // The helper goes in after the replacements, since it shifts everything behind the opening
    // tag. A fixture that is run can't begin with a namespace or declare(strict_types=1), which
    // PHP wants as the first statement.
    const size_t open = script.find("<?php") + 5;
    script.insert(open, "\nfunction __probe($id, $v) { echo \"@probe \", $id, ' ', get_debug_type($v), \"\\n\"; }\n");
    // The three vectors grow together, so one index names the same fixture in each; skipped files
    // enter none of them.
    scripts.push_back(script);
    all.push_back(probes);
    names.push_back(file.filename().string());
  }
  const auto verdicts = Quillon::Testing::AskPhp(scripts, Quillon::Testing::PhpMode::Run);
  ASSERT_EQ(verdicts.size(), scripts.size());
  for (size_t i = 0; i < verdicts.size(); ++i) {
    EXPECT_TRUE(verdicts[i].Passed) << names[i] << "\n" << verdicts[i].Output;
    std::istringstream lines(verdicts[i].Output);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      // Other output of the fixture is ignored, but it must end with a newline before the next
      // probe, or that probe's line no longer starts with the marker.
      if (!line.starts_with("@probe ")) continue;
      // The marker is 7 characters long, so "@probe 3 int" leaves "3 int", which gives id 3 and
      // runtime "int".
      std::istringstream fields(line.substr(7));
      int id;
      std::string runtime;
      fields >> id >> runtime;
      ++seen;
      const Probe& p = all[i][static_cast<size_t>(id)];
      EXPECT_TRUE(Holds(runtime, p.Inferred))
          << names[i] << ":" << p.Line << " " << p.Variable << " is " << runtime << " at run time, inferred " << p.Inferred;
    }
    // A probe in a branch not taken prints nothing and one in a loop prints repeatedly, so the
    // count is only required to be above zero.
    EXPECT_GT(seen, 0) << names[i];
  }
}

}  // namespace
