// WordPress through the table-aware analysis: every routine reaches its
// fixed point, the expressions it types beside those the expression analysis
// types without the tables, and $wpdb after `global $wpdb;` in the functions
// whose doc comment names its class.
#include <gtest/gtest.h>

#include <cstdio>

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/PlainFlowAnalysis.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace SA = PHP::Syntax::Ast;
using PHP::Nodes::Ast::AstHelpers;

// Expressions of a routine's body, not descending into nested declarations.
struct ExpressionCounter : PHP::Syntax::TreeVisitor {
  size_t all = 0, typed = 0;
  void VisitElement(SA::LangElement* e) override {
    if (e == nullptr) return;
    if (dynamic_cast<SA::FunctionDecl*>(e) || dynamic_cast<SA::TypeDecl*>(e) || dynamic_cast<SA::LambdaFunctionExpr*>(e)) return;
    if (auto* x = e->AsExpression()) {
      ++all;
      const Flow::TypeRef::TypeRefMask mask = x->TypeMask();
      if (!mask.IsAnyType() && (mask.Mask() & ((uint64_t(1) << 62) - 1)) != 0) ++typed;
    }
    TreeVisitor::VisitElement(e);
  }
};

// The expressions the counter sees in a tree: global code, function and method bodies.
void CountExpressions(ExpressionCounter& counter, SA::GlobalCode* code) {
  ForEachRoutineBody(code, [&](SA::LangElement*, SA::LangElement* body) { counter.VisitElement(body); });
}

double Share(const ExpressionCounter& counter) { return 100.0 * static_cast<double>(counter.typed) / static_cast<double>(counter.all); }

// The $wpdb of the function's `global` statement, which carries the type it brings in.
SA::DirectVarUse* GlobalWpdb(SA::FunctionDecl* f) {
  for (SA::Statement* s : f->Body()->Statements())
    if (auto* global = dynamic_cast<SA::GlobalStmt*>(s))
      for (auto* v : global->VarList())
        if (auto* d = dynamic_cast<SA::DirectVarUse*>(v); d && d->VarName().Value() == u"wpdb") return d;
  return nullptr;
}

TEST(TablesAwareTypingWordPressTest, RoutinesReachTheirFixedPointAndTypeTheirExpressions) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  TestProject project;
  std::vector<Parsed> files;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    files.push_back(Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), &project));
    project.UpdateNode(files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
  }
  ExpressionCounter counter;
  size_t wpdbFunctions = 0, wpdbTyped = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_NO_THROW(project.Analysis().AnalyseNode(files[i].node)) << corpus.paths[i];
    CountExpressions(counter, files[i].unit->Ast());
    for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(files[i].unit->Ast())) {
      if (!f->Body()) continue;
      auto doc = PHP::Syntax::Ast::PHPDocBlockHelper::GetDocComment(*f);
      SA::DirectVarUse* wpdb = doc ? GlobalWpdb(f) : nullptr;
      if (wpdb == nullptr) continue;
      const auto span = doc->Span();
      const std::u16string text = corpus.texts[i].substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
      if (text.find(u"@global wpdb $wpdb") == std::u16string::npos && text.find(u"@global wpdb  $wpdb") == std::u16string::npos) continue;
      ++wpdbFunctions;
      auto table = Flow::RoutineAnalysisStatus::GetResult(*f);
      const std::string type = table ? Platform::Utf16ToUtf8(table->TypeCtx().ToString(wpdb->TypeMask(), false, false, true)) : "";
      if (type == "wpdb")
        ++wpdbTyped;
      else
        ADD_FAILURE() << Platform::Utf16ToUtf8(std::u16string(f->Name().Value())) << " in " << corpus.paths[i] << ": " << type;
    }
  }
  ASSERT_GT(counter.all, 0u);

  // The same trees once more, parsed anew and typed without the tables.
  ExpressionCounter before;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    Parsed fresh = Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]));
    if (!fresh.unit->Ast()) continue;
    ASSERT_NO_THROW(AnalyseWithoutTables(fresh.unit, project.Analysis().Tables())) << corpus.paths[i];
    CountExpressions(before, fresh.unit->Ast());
  }
  ASSERT_EQ(before.all, counter.all);
  std::printf("expressions neither mixed nor void: %zu of %zu (%.1f%%), without the tables %zu (%.1f%%); $wpdb typed wpdb in %zu of %zu functions\n",
              counter.typed, counter.all, Share(counter), before.typed, Share(before), wpdbTyped, wpdbFunctions);
  EXPECT_GT(wpdbFunctions, 100u);
  // Calls, members and constants resolved through the tables type what the
  // expression analysis alone leaves mixed.
  EXPECT_GT(Share(counter), Share(before) + 5.0);
}

}  // namespace
}  // namespace Quillon::Testing
