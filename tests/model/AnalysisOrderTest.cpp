// The same files give the same types and the same diagnostics whatever the
// order they are analysed in and however many threads analyse them: a small
// project whose classes and functions use each other across files, with
// return types inferred from other files' routines, calls that recurse
// through other files and a chain of calls deeper than a nested analysis
// goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/FileNodes.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace SA = PHP::Syntax::Ast;
using PHP::Nodes::Ast::AstHelpers;

// A project that checks its files and keeps each file's diagnostics.
class OrderProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  ~OrderProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"order"; }
  std::u16string ProjectDir() const override { return u"/p"; }
  int32_t WarningFlags(const PHP::Syntax::SourceUnit*) const override { return 1 | 2; }
  void UpdateAnalysisErrors(const ProjectNs::FileNodePtr& node, Flow::Analysis::ErrorList errors) override {
    std::string text;
    for (const auto& e : errors)
      text += std::to_string(e->Info().Code()) + "@" + std::to_string(e->Span().Start) + ":" + std::to_string(e->Span().Length) + " " +
              Platform::Utf16ToUtf8(e->ToString()) + "\n";
    std::lock_guard lock(mutex);
    diagnostics[std::u16string(ProjectNs::FileNodes::GetPath(node.get()))] = std::move(text);
  }
  std::mutex mutex;
  std::map<std::u16string, std::string> diagnostics;
};

// The deep chain: step0() returns what step1() returns, ... down to the last,
// which makes a Leaf; spread over files so that every order starts it
// somewhere else.
constexpr int ChainLength = 45;

std::vector<std::pair<std::u16string, std::string>> Fixture() {
  std::vector<std::pair<std::u16string, std::string>> files = {
      {u"/p/src/Repo.php", R"(<?php
namespace App;
class Repo {
    private $items;
    public function __construct() { $this->items = [new Entity(1), new Entity(2)]; }
    public function find($id) { foreach ($this->items as $item) { if ($item->id() === $id) return $item; } return null; }
    public function first() { return helper_first($this->items); }
    public function owner() { return $this->first()->repo(); }
    public function broken() { return $this->owner()->nothingHere(); }
    public function count() { return count_down(3); }
}
)"},
      {u"/p/src/Entity.php", R"(<?php
namespace App;
class Entity {
    private $id;
    public function __construct($id) { $this->id = $id; }
    public function id() { return $this->id; }
    public function repo() { return make_repo(); }
    public function twin() { return $this->repo()->find($this->id()); }
    public function twinName() { return $this->twin()->nameOf(); }
    public function nameOf() { return 'entity' . $this->id; }
}
)"},
      {u"/p/src/functions.php", R"(<?php
namespace App;
function make_repo() { return new Repo(); }
function helper_first($list) { return $list ? reset($list) : null; }
function count_down($n) { if ($n <= 0) return 0; return count_up($n - 1); }
function use_chain() { return step0()->value(); }
function use_chain_wrong() { return step0()->missing(); }
)"},
      {u"/p/src/more.php", R"(<?php
namespace App;
function count_up($n) { if ($n > 10) return 'big'; return count_down($n + 1); }
function ping($x) { return $x ? pong($x - 1) : new Entity(0); }
function pong($x) { return $x ? ping($x - 1) : make_repo(); }
function through_cycle() { $v = ping(3); return $v->repo(); }
class Leaf { public function value() { return 42; } }
)"},
  };
  // The chain, a few steps per file.
  for (int start = 0; start < ChainLength; start += 7) {
    std::string code = "<?php\nnamespace App;\n";
    for (int i = start; i < std::min(start + 7, ChainLength); ++i) {
      if (i + 1 < ChainLength)
        code += "function step" + std::to_string(i) + "() { return step" + std::to_string(i + 1) + "(); }\n";
      else
        code += "function step" + std::to_string(i) + "() { return new Leaf(); }\n";
    }
    files.emplace_back(u"/p/src/chain" + Platform::Utf8ToUtf16(std::to_string(start)) + u".php", std::move(code));
  }
  return files;
}

std::vector<SA::LangElement*> Routines(SA::GlobalCode* code) {
  std::vector<SA::LangElement*> found{code};
  for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(code)) found.push_back(f);
  for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(code))
    for (SA::TypeMemberDecl* member : type->Members())
      if (auto* method = dynamic_cast<SA::MethodDecl*>(member); method && method->Body()) found.push_back(method);
  return found;
}

// The types an analysis left in a file: each routine's variable and result
// types.
std::string Take(SA::GlobalCode* code) {
  std::string out;
  for (SA::LangElement* routine : Routines(code)) {
    auto table = Flow::RoutineAnalysisStatus::GetResult(*routine);
    out += "routine@" + std::to_string(routine->Span().Start) + ":";
    if (table) {
      for (size_t i = 0; i < table->VarTypes().size(); ++i)
        out += " " + Platform::Utf16ToUtf8(table->TypeCtx().ToString(table->VarTypes()[i], false, false, true));
      out += " => " + Platform::Utf16ToUtf8(table->TypeCtx().ToString(table->ResultType(), false, false, true));
    } else {
      out += " none";
    }
    out += "\n";
  }
  return out;
}

struct Outcome {
  std::map<std::u16string, std::string> types;
  std::map<std::u16string, std::string> diagnostics;
};

// Loads every file into a new project, then analyses them in the given order
// on the given number of threads.
Outcome Analyse(const std::vector<size_t>& order, int threads) {
  const auto fixture = Fixture();
  OrderProject project;
  std::vector<Parsed> files;
  for (const auto& [path, code] : fixture) {
    files.push_back(Parse(Platform::Utf8ToUtf16(code), path, &project));
    project.UpdateNode(files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < order.size();) project.Analysis().AnalyseNode(files[order[i]].node);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  Outcome run;
  for (size_t i = 0; i < files.size(); ++i) run.types[fixture[i].first] = Take(files[i].unit->Ast());
  run.diagnostics = project.diagnostics;
  return run;
}

TEST(AnalysisOrderTest, AnyOrderAndAnyNumberOfThreadsGiveTheSameTypesAndDiagnostics) {
  const size_t count = Fixture().size();
  std::vector<size_t> forward(count);
  std::iota(forward.begin(), forward.end(), 0);
  const Outcome reference = Analyse(forward, 1);
  // The fixture does what it is for: types cross files, and a call on a
  // type inferred across files is checked.
  EXPECT_NE(reference.types.at(u"/p/src/chain0.php").find("=> App\\Leaf"), std::string::npos)
      << reference.types.at(u"/p/src/chain0.php");
  EXPECT_NE(reference.diagnostics.at(u"/p/src/functions.php").find("missing"), std::string::npos)
      << reference.diagnostics.at(u"/p/src/functions.php");

  std::vector<std::pair<std::string, std::pair<std::vector<size_t>, int>>> runs;
  std::vector<size_t> backward(forward.rbegin(), forward.rend());
  runs.push_back({"reverse", {backward, 1}});
  std::mt19937 random(77);
  for (int k = 0; k < 4; ++k) {
    std::vector<size_t> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    runs.push_back({"shuffled " + std::to_string(k), {shuffled, 1}});
  }
  for (int threads : {2, 4, 8}) {
    runs.push_back({std::to_string(threads) + " threads", {forward, threads}});
    runs.push_back({std::to_string(threads) + " threads reversed", {backward, threads}});
  }
  for (const auto& [name, setup] : runs) {
    const Outcome other = Analyse(setup.first, setup.second);
    for (const auto& [path, types] : reference.types) EXPECT_EQ(types, other.types.at(path)) << name << ": " << Platform::Utf16ToUtf8(path);
    EXPECT_EQ(reference.diagnostics, other.diagnostics) << name;
  }
}

}  // namespace
}  // namespace Quillon::Testing
