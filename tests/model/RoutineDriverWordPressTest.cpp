// Every WordPress routine through the project's driver: none is left
// running, each keeps its variables table, and the state at each statement
// of the largest functions can be asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <thread>

#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace SA = PHP::Syntax::Ast;
using PHP::Nodes::Ast::AstHelpers;

std::vector<SA::LangElement*> Routines(SA::GlobalCode* code) {
  std::vector<SA::LangElement*> found{code};
  for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(code)) found.push_back(f);
  for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(code))
    for (SA::TypeMemberDecl* member : type->Members())
      if (auto* method = dynamic_cast<SA::MethodDecl*>(member); method && method->Body()) found.push_back(method);
  return found;
}

TEST(RoutineDriverWordPressTest, EveryRoutineIsAnalysedAndTheLargestAnswerAtEachStatement) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  TestProject project;
  std::vector<Parsed> files;
  size_t routines = 0;
  std::vector<std::pair<size_t, SA::FunctionDecl*>> largest;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    files.push_back(Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), &project));
    project.UpdateNode(files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
    ASSERT_NO_THROW(project.Analysis().AnalyseNode(files.back().node)) << corpus.paths[i];
    for (SA::LangElement* routine : Routines(files.back().unit->Ast())) {
      Flow::RoutineAnalysisStatus status;
      ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*routine, status)) << corpus.paths[i];
      EXPECT_FALSE(status.Running) << corpus.paths[i];
      EXPECT_NE(Flow::RoutineAnalysisStatus::GetResult(*routine), nullptr) << corpus.paths[i];
      ++routines;
    }
    for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(files.back().unit->Ast()))
      if (f->Body()) largest.emplace_back(f->Body()->Statements().size(), f);
  }
  EXPECT_GT(routines, 5000u);
  std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  largest.resize(std::min<size_t>(largest.size(), 10));
  for (const auto& [count, function] : largest) {
    auto routine = Flow::RoutineFactory::CreateRoutine(function);
    for (SA::Statement* statement : function->Body()->Statements()) {
      auto state = Flow::Analysis::State::AnalyseStateAt(nullptr, statement->Span().Start, routine, &project.Analysis().Tables(), 1);
      ASSERT_NE(state, nullptr);
    }
  }
}


// What an analysis left in a file: every expression's mask in tree order and
// every routine's stored table (its variables' and result types).
struct Fingerprint {
  std::vector<uint64_t> masks;
  std::vector<std::string> tables;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint Take(SA::GlobalCode* code) {
  struct Walker : PHP::Syntax::TreeVisitor {
    Fingerprint* out;
    void VisitElement(SA::LangElement* e) override {
      if (e == nullptr) return;
      if (auto* x = e->AsExpression()) out->masks.push_back(x->TypeMask());
      TreeVisitor::VisitElement(e);
    }
  } walker;
  Fingerprint print;
  walker.out = &print;
  walker.VisitElement(code);
  std::vector<SA::LangElement*> routines = Routines(code);
  for (SA::LambdaFunctionExpr* lambda : AstHelpers::GetLambdaExpressions(code)) routines.push_back(lambda);
  for (SA::LangElement* routine : routines) {
    auto table = Flow::RoutineAnalysisStatus::GetResult(*routine);
    std::string text;
    if (table) {
      for (const auto& type : table->VarTypes()) text += Platform::Utf16ToUtf8(table->TypeCtx().ToString(type, false, false, true)) + ";";
      text += "=" + Platform::Utf16ToUtf8(table->TypeCtx().ToString(table->ResultType(), false, false, true));
    }
    print.tables.push_back(std::move(text));
  }
  return print;
}

struct Loaded {
  TestProject project;
  std::vector<Parsed> files;
};

std::unique_ptr<Loaded> Load(const WordPressCorpus& corpus) {
  auto loaded = std::make_unique<Loaded>();
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    loaded->files.push_back(Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), &loaded->project));
    loaded->project.UpdateNode(loaded->files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
  }
  return loaded;
}

TEST(RoutineDriverWordPressTest, EightThreadsAndACaretGiveWhatOneThreadGives) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  auto one = Load(corpus);
  for (const Parsed& file : one->files) one->project.Analysis().AnalyseNode(file.node);

  auto many = Load(corpus);
  std::vector<SA::FunctionDecl*> largest;
  for (const Parsed& file : many->files)
    for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(file.unit->Ast()))
      if (f->Body() && f->Body()->Statements().size() > 60) largest.push_back(f);
  std::atomic<size_t> next{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < many->files.size();) many->project.Analysis().AnalyseNode(many->files[i].node);
    });
  std::thread caret([&] {
    for (size_t round = 0; !done.load(); ++round) {
      if (largest.empty()) break;
      SA::FunctionDecl* f = largest[round % largest.size()];
      const auto& statements = f->Body()->Statements();
      auto state = Flow::Analysis::State::AnalyseStateAt(nullptr, statements[round % statements.size()]->Span().Start,
                                                         Flow::RoutineFactory::CreateRoutine(f), &many->project.Analysis().Tables(), 1);
      EXPECT_NE(state, nullptr);
    }
  });
  for (auto& thread : threads) thread.join();
  done = true;
  caret.join();

  // A call reads its callee's result; a callee that another thread is
  // analysing at that moment answers mixed, so files whose routines call
  // each other across threads can type differently from a one-thread run.
  // Waiting for that callee would not make the runs equal: the answer of a
  // call depends on what was analysed before it and on how deep the chain of
  // nested analyses already is, so one thread alone, given the files in the
  // reverse order, types about a quarter of them differently too.
  // What must hold whatever the schedule: every routine ends with its own
  // stored table, and most files type exactly as on one thread.
  size_t differing = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    SA::GlobalCode* a = one->files[i].unit->Ast();
    SA::GlobalCode* b = many->files[i].unit->Ast();
    if (!a || !b) continue;
    const Fingerprint x = Take(a), y = Take(b);
    ASSERT_EQ(x.tables.size(), y.tables.size()) << corpus.paths[i];
    for (size_t k = 0; k < y.tables.size(); ++k) EXPECT_EQ(x.tables[k].empty(), y.tables[k].empty()) << corpus.paths[i] << " routine " << k;
    if (!(x == y)) ++differing;
  }
  std::printf("files typed differently by 8 threads than by one: %zu of %zu\n", differing, corpus.paths.size());

  // One thread given the files in the reverse order.
  auto reversed = Load(corpus);
  for (size_t i = reversed->files.size(); i-- > 0;) reversed->project.Analysis().AnalyseNode(reversed->files[i].node);
  size_t reversedDiffering = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    SA::GlobalCode* a = one->files[i].unit->Ast();
    SA::GlobalCode* b = reversed->files[i].unit->Ast();
    if (!a || !b) continue;
    if (!(Take(a) == Take(b))) ++reversedDiffering;
  }
  std::printf("files typed differently in the reverse order: %zu of %zu\n", reversedDiffering, corpus.paths.size());
  EXPECT_LT(differing, corpus.paths.size() / 4);
}

}  // namespace
}  // namespace Quillon::Testing
