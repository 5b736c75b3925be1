// The analysis of every WordPress file: its routines run in their order and
// its real phpcs:ignore comments hide the lines they stand for.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include "analysis/errors/Err.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "model/project/WarningSuppression.h"
#include "support/Corpus.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "text/TextUtils.h"
#include "syntax/CommentDirectives.h"
#include "syntax/Declarations.h"

namespace Quillon::Testing {
namespace {

namespace Text = PHP::Text;

namespace SA = PHP::Syntax::Ast;
namespace Flow = PHP::ControlFlow;
using PHP::Nodes::Ast::AstHelpers;

class OrderObserver final : public Flow::Analysis::IRoutineAnalysisObserver {
 public:
  OrderObserver() { Flow::Analysis::RoutineAnalysis::SetObserver(this); }
  ~OrderObserver() override { Flow::Analysis::RoutineAnalysis::SetObserver(nullptr); }
  void FirstPass(const Flow::IRoutine& routine, int32_t, PHP::Nodes::AnalysisContext&, bool&, Flow::Analysis::ErrorList&) override {
    // A closure is analysed inside the pass of the routine that holds it.
    if (dynamic_cast<const SA::LambdaFunctionExpr*>(routine.Element())) return;
    // A routine switched to shallow analysis runs its first pass again at once.
    if (order.empty() || order.back() != routine.Element()) order.push_back(routine.Element());
  }
  void SecondPass(const Flow::IRoutine&, Flow::Analysis::ErrorList&) override {}
  std::vector<const SA::LangElement*> order;
};

bool IsConstructor(const SA::LangElement* element) {
  auto* method = dynamic_cast<const SA::MethodDecl*>(element);
  return method && Platform::OrdinalIgnoreCase::Equals(method->Name().Name.Value(), u"__construct");
}

// The routines a file's analysis must run, in the order it must run them,
// read straight from the tree.
std::vector<const SA::LangElement*> ExpectedOrder(SA::GlobalCode* code) {
  std::vector<const SA::LangElement*> expected;
  for (auto* function : AstHelpers::GetDeclaredFunctions(code))
    if (function->Body()) expected.push_back(function);
  for (auto* type : AstHelpers::GetDeclaredTypes(code)) {
    std::vector<const SA::LangElement*> members;
    const SA::LangElement* constructor = nullptr;
    for (auto* member : type->Members()) {
      if (auto* method = dynamic_cast<const SA::MethodDecl*>(member)) {
        if (!method->Body()) continue;
        if (IsConstructor(method)) {
          if (!constructor) constructor = method;
        } else {
          members.push_back(method);
        }
      } else if (auto* property = dynamic_cast<const SA::PropertyDecl*>(member)) {
        for (auto* hook : property->Hooks())
          if (hook->Body()) members.push_back(hook);
      }
    }
    if (constructor) expected.push_back(constructor);
    expected.insert(expected.end(), members.begin(), members.end());
  }
  expected.push_back(code);
  return expected;
}

TEST(ProjectAnalysisWordPressTest, EveryFileRunsItsRoutinesInOrderAndPhpcsIgnoreHidesItsLines) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  TestProject project;
  OrderObserver observer;
  size_t ignores = 0, files = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    Parsed file = Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), &project);
    project.UpdateNode(file.node, u"", ProjectNs::ContainerUpdateFlags::None);
    observer.order.clear();
    project.Analysis().AnalyseNode(file.node);
    // A routine whose result another one asks for (of this file or another)
    // is analysed then, ahead of its turn; each of the file's runs, and the
    // file's own code comes last. A file that starts over (it met routines
    // too deep down a chain) runs again those whose answers were incomplete.
    const std::vector<const SA::LangElement*> expected = ExpectedOrder(file.unit->Ast());
    std::vector<const SA::LangElement*> own;
    for (const SA::LangElement* e : observer.order)
      if (std::find(expected.begin(), expected.end(), e) != expected.end()) own.push_back(e);
    auto sorted = [](std::vector<const SA::LangElement*> list) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      return list;
    };
    ASSERT_EQ(sorted(own), sorted(expected)) << corpus.paths[i];
    const auto code = std::find(own.begin(), own.end(), expected.back());
    ASSERT_EQ(sorted(std::vector<const SA::LangElement*>(own.begin(), code + 1)), sorted(expected)) << corpus.paths[i];
    ++files;

    // Each phpcs:ignore hides its own line when it follows code, and the
    // next when it starts within the first 63 columns. Lines and columns
    // are counted here from the text itself.
    const auto& comments = AstHelpers::GetCodeComments(file.unit.get());
    std::vector<ProjectNs::Suppression> suppressions;
    auto* lines = dynamic_cast<const Text::ILineBreaks*>(file.unit.get());
    ProjectNs::WarningSuppression::AddSuppressedWarnings(suppressions, &comments, *lines);
    const std::u16string& text = corpus.texts[i];
    std::vector<size_t> lineStarts{0};
    for (size_t at = 0; at < text.size(); ++at)
      if (text[at] == u'\n') lineStarts.push_back(at + 1);
    std::map<size_t, bool> expectedHidden;
    bool wholeFile = false;
    auto lineOf = [&](int32_t offset) {
      return static_cast<size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), static_cast<size_t>(offset)) - lineStarts.begin()) - 1;
    };
    for (const auto& directive : comments.Directives()) {
      if (directive.Kind == PHP::Syntax::CodeCommentDirectiveKind::PhpStanIgnore) {
        const size_t line = lineOf(directive.Span.Start);
        if (directive.Text == u"-line") expectedHidden[line] = true;
        if (directive.Text == u"-next-line" && line + 1 < lineStarts.size()) expectedHidden[line + 1] = true;
        continue;
      }
      if (directive.Kind != PHP::Syntax::CodeCommentDirectiveKind::Phpcs) continue;
      if (directive.Text.rfind(u"ignoreFile", 0) == 0 || directive.Text.rfind(u"disable", 0) == 0) wholeFile = true;
      if (directive.Text.rfind(u"ignore", 0) != 0 || directive.Text.rfind(u"ignoreFile", 0) == 0) continue;
      const size_t start = static_cast<size_t>(directive.Span.Start);
      const size_t line = lineOf(directive.Span.Start);
      const size_t column = start - lineStarts[line];
      if (column > 8) expectedHidden[line] = true;
      if (column < 64 && line + 1 < lineStarts.size()) expectedHidden[line + 1] = true;
      ++ignores;
    }
    // Doc-comment tags (scoped or per code) are checked by their own tests.
    for (const auto& entry : suppressions) wholeFile = wholeFile || entry.Code != -1 || entry.Length < 0;
    if (wholeFile) continue;
    for (size_t line = 0; line < lineStarts.size(); ++line) {
      // A diagnostic in the middle of the line.
      const size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : text.size();
      if (end <= lineStarts[line] + 1) continue;
      const int32_t middle = static_cast<int32_t>((lineStarts[line] + end) / 2);
      PHP::ControlFlow::Analysis::ErrorList diagnostics{
          std::make_shared<PHP::ControlFlow::Analysis::Errors::CommonError>(Text::Span(middle, 0), PHP::ControlFlow::Analysis::Errors::Err::UnknownClass())};
      const bool hidden = ProjectNs::WarningSuppression::RemoveSuppressed(diagnostics, suppressions) == 1;
      EXPECT_EQ(hidden, expectedHidden.contains(line)) << corpus.paths[i] << ":" << line + 1;
    }
  }
  EXPECT_EQ(files, corpus.paths.size());
  // WordPress marks a few hundred lines this way.
  EXPECT_GT(ignores, 100u);
}

}  // namespace
}  // namespace Quillon::Testing
