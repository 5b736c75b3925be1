// What the table-aware analysis gives calls, closures, generators and returns
// where the syntax alone decides, run through the project's driver.
#include <gtest/gtest.h>

#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "WrittenExpression.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/SemanticUtils.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace Ast = PHP::Syntax::Ast;

class CallsProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"calls"; }
  std::u16string ProjectDir() const override { return u"/project"; }
};

struct Analysed {
  CallsProject project;
  Parsed file;
  std::u16string code;
  std::shared_ptr<const Flow::Analysis::LocalsTable> table;

  // Analyses the first function (or method with `method`) of "<?php " + code.
  explicit Analysed(const std::u16string& text, bool method = false) : code(u"<?php " + text) {
    file = Parse(code, u"/project/a.php", &project);
    project.UpdateNode(file.node, code, ProjectNs::ContainerUpdateFlags::None);
    Ast::LangElement* element = nullptr;
    if (method) {
      for (auto* member : PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(file.unit->Ast())[0]->Members())
        if (!element) element = dynamic_cast<Ast::MethodDecl*>(member);
    } else {
      element = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast())[0];
    }
    PHP::Nodes::AnalysisContext context;
    table = project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(element), context, 0);
  }
  std::string Text(Flow::TypeRef::TypeRefMask mask) const {
    return Platform::Utf16ToUtf8(table->TypeCtx().ToString(mask, false, false, true));
  }
  Ast::Expression* Find(const std::u16string& written) const { return FindWritten(file.unit->Ast(), code, written, false); }
  std::string TypeOf(const std::u16string& written) const {
    Ast::Expression* e = Find(written);
    return e ? Text(e->TypeMask()) : "<none>";
  }
};

TEST(RoutineCallsTest, FirstClassCallablesAreClosuresPlainCallsMixed) {
  Analysed a(u"function f($o) { $a = strlen(...); $b = $o->m(...); $c = strlen('x'); }");
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.Text(a.table->GetVarType(u"a")), "Closure");
  EXPECT_EQ(a.Text(a.table->GetVarType(u"b")), "Closure");
  EXPECT_EQ(a.Text(a.table->GetVarType(u"c")), "mixed");
}

TEST(RoutineCallsTest, ReturnsAddTheirTypes) {
  struct Case {
    const char16_t* code;
    const char* result;
  } cases[] = {
      {u"function f() { return; }", ""},
      {u"function f() { return $undefined; }", "mixed"},
      {u"function f($a) { if ($a) return 1; return 'a'; }", "int|string"},
  };
  for (const Case& c : cases) {
    Analysed a(c.code);
    ASSERT_NE(a.table, nullptr);
    const auto result = a.table->ResultType();
    EXPECT_EQ(result.IsVoid() ? std::string() : a.Text(result), c.result) << Platform::Utf16ToUtf8(c.code);
  }
}

TEST(RoutineCallsTest, YieldsFeedTheGeneratorsKeyAndValueTypes) {
  Analysed pairs(u"function g() { yield 1 => 'a'; }");
  auto* table = dynamic_cast<const Flow::Analysis::LocalsTable::LocalsTableWithYield*>(pairs.table.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(pairs.Text(table->YieldKeyType()), "int");
  EXPECT_EQ(pairs.Text(table->YieldValueType()), "string");
  EXPECT_EQ(pairs.TypeOf(u"yield 1 => 'a'"), "mixed");

  Analysed from(u"function g() { yield from [1, 2]; }");
  table = dynamic_cast<const Flow::Analysis::LocalsTable::LocalsTableWithYield*>(from.table.get());
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->YieldKeyType().IsVoid());
  EXPECT_EQ(from.Text(table->YieldValueType()), "int");
}

TEST(RoutineCallsTest, ClosuresCaptureByReferenceOnlyWithAmpersand) {
  Analysed byRef(u"function f() { $x = 1; $c = function () use (&$x) {}; }");
  ASSERT_NE(byRef.table, nullptr);
  const int32_t x = [&] {
    for (int32_t i = 0; i < byRef.table->Count(); ++i)
      if (byRef.table->Variables()[static_cast<size_t>(i)].VarName == u"x") return i;
    return -1;
  }();
  ASSERT_GE(x, 0);
  EXPECT_TRUE(byRef.table->IsReference(x));
  EXPECT_EQ(byRef.Text(byRef.table->GetVarType(u"c")), "callable");

  Analysed byValue(u"function f() { $x = 1; $c = function () use ($x) {}; }");
  ASSERT_NE(byValue.table, nullptr);
  EXPECT_EQ(byValue.table->ReferenceVars(), 0u);
}

TEST(RoutineCallsTest, ExitIsNullAShellCommandStringOrNull) {
  Analysed a(u"function f() { $s = `ls`; exit(1); }");
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.Text(a.table->GetVarType(u"s")), "string|null");
  EXPECT_EQ(a.TypeOf(u"exit(1)"), "null");
}

}  // namespace
}  // namespace Quillon::Testing
