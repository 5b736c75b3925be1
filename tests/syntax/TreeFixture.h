/*
 * Builds syntax trees by hand for tests, through the node factory instead of the parser, so a test
 * can pick its own spans. A Fixture holds one source unit and a factory bound to it; helpers make
 * leaves, arguments and statements, and Finish puts the statements under a root. Nodes are raw
 * pointers, so the Fixture has to outlive them.
 */
#pragma once
// Building blocks for tests that make trees through the node factory.
#include <memory>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "syntax/NodesFactory.h"
#include "syntax/SourceUnit.h"

namespace TreeTesting {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Text::Span;

inline std::string U8(std::u16string_view s) { return Quillon::Platform::Utf16ToUtf8(s); }

struct Fixture {
  std::shared_ptr<SourceUnit> unit = std::make_shared<SourceUnit>(u"/p/file.php");
  // Has to come after `unit`, since members are initialised in declaration order.
  BasicNodesFactory f{unit};

  LangElement* Var(std::u16string_view name, int32_t start) {
    // The added 1 is the dollar sign: `arr` at 132 spans 132 to 136.
    return f.Variable(Span(start, static_cast<int32_t>(name.size()) + 1), VariableName(name), nullptr, true);
  }
  LangElement* Int(int64_t v, int32_t start, std::u16string_view text) {
    return f.Literal(Span(start, static_cast<int32_t>(text.size())), v, text);
  }
  TypeRef* Class(std::u16string_view name, int32_t start = 0) {
    QualifiedName q = QualifiedName::Parse(name, false);
    return f.TypeReference(Span(start, static_cast<int32_t>(name.size())), q);
  }
  ActualParam Arg(LangElement* e) { return f.ActualParameter(e->Span(), e, 0, std::nullopt); }
  CallSignature Args(std::vector<ActualParam> args, Span parens) {
    return CallSignature(f.Arena().NewArray<ActualParam>(args), parens);
  }
  Statement* Stmt(LangElement* e) { return static_cast<Statement*>(f.ExpressionStmt(e->Span(), e)); }
  GlobalCode* Finish(std::vector<Statement*> statements) {
    return static_cast<GlobalCode*>(f.GlobalCode(Span(0, 1000), statements, std::make_shared<NamingContext>()));
  }
};

}  // namespace TreeTesting
