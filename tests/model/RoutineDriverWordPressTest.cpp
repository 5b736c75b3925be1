// Every WordPress routine through the project's driver: none is left
// running, each keeps its variables table, and the state at each statement
// of the largest functions can be asked for.
#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace Quillon::Testing
