// WordPress through the table-aware analysis: every routine reaches its
// fixed point, the expressions it types, and $wpdb after `global $wpdb;` in
// the functions whose doc comment names its class.
#include <gtest/gtest.h>

#include <cstdio>

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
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
    counter.VisitElement(files[i].unit->Ast());
    for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(files[i].unit->Ast())) {
      if (!f->Body()) continue;
      counter.VisitElement(f->Body());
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
    for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(files[i].unit->Ast()))
      for (SA::TypeMemberDecl* member : type->Members())
        if (auto* method = dynamic_cast<SA::MethodDecl*>(member); method && method->Body()) counter.VisitElement(method->Body());
  }
  ASSERT_GT(counter.all, 0u);
  std::printf("expressions neither mixed nor void: %zu of %zu (%.1f%%); $wpdb typed wpdb in %zu of %zu functions\n", counter.typed,
              counter.all, 100.0 * static_cast<double>(counter.typed) / static_cast<double>(counter.all), wpdbTyped, wpdbFunctions);
  EXPECT_GT(wpdbFunctions, 100u);
}

}  // namespace
}  // namespace Quillon::Testing
