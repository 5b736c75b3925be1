#pragma once
// Snippets analysed to their fixed point by a visitor of the tests' own (the
// expression visitor is abstract), and the type texts of what the analysis
// found: of an expression written in the snippet, or of a variable at the
// routine's end.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "FlowStateTestSupport.h"
#include "FlowTestSupport.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/Routines.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"

namespace FlowAnalysisTesting {

namespace CF = Quillon::PHP::ControlFlow;
namespace An = Quillon::PHP::ControlFlow::Analysis;
namespace Vi = Quillon::PHP::ControlFlow::Analysis::Visitors;
namespace Ast = Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Nodes::TypeRef::TypeRefMask;

// What the tests change of the visitor: the strict option, and answers of the
// table hooks where a case needs a known type.
struct Options {
  bool Strict = false;
  std::optional<TypeRefMask> FieldType;  // the type of every $o->p
  bool PseudoConstants = false;          // __DIR__ and friends with their values
  // As the table-aware visitor: doc comments type variables (every one asked
  // for by name gets DocType at the elements of that kind).
  bool TableAware = false;
  std::function<TypeRefMask(CF::TypeRef::TypeRefContext&)> DocType;
  const std::type_info* DocTypeAt = nullptr;
};

class TestVisitor final : public Vi::ExpressionAnalysisVisitor {
 public:
  TestVisitor(std::shared_ptr<CF::TypeRef::TypeRefContext> ctx, std::shared_ptr<CF::IRoutine> routine, Options options)
      : ExpressionAnalysisVisitor(std::move(ctx), std::move(routine)), options_(options) {}
  bool IsStrictMode() const override { return options_.Strict; }
  bool IsTableAware() const override { return options_.TableAware; }
  std::vector<std::string> DocQuestions;  // the element kinds asked, with whether the name was required
  bool TryGetTypeFromDocBlock(Ast::LangElement* element, const std::optional<Quillon::PHP::Syntax::VariableName>& name,
                              bool nameRequired, TypeRefMask& type) override {
    DocQuestions.push_back(std::string(typeid(*element).name()) + (nameRequired ? " named" : ""));
    if (options_.DocType && name && options_.DocTypeAt && typeid(*element) == *options_.DocTypeAt) {
      type = options_.DocType(TypeCtx());
      return true;
    }
    return ExpressionAnalysisVisitor::TryGetTypeFromDocBlock(element, name, nameRequired, type);
  }
  std::vector<TypeRefMask> ObjectMasks;  // of every $o->p met
  TypeRefMask HandleFieldUse(Ast::DirectVarUse& member, TypeRefMask object, Access access) override {
    ObjectMasks.push_back(object);
    if (options_.FieldType && !access.IsWrite()) return *options_.FieldType;
    return ExpressionAnalysisVisitor::HandleFieldUse(member, object, access);
  }
  TypeRefMask HandlePseudoConstUse(Ast::PseudoConstUse& x) override {
    if (!options_.PseudoConstants) return ExpressionAnalysisVisitor::HandlePseudoConstUse(x);
    An::Helpers::PseudoConstEvaluator::HandlePseudoConstUse(x, TypeCtx(), Routine());
    return x.TypeMask();
  }
  // Variables read without the test flag where they may be undefined: what a
  // checking visitor would report.
  std::vector<std::string> UndefinedReads;
  void VisitDirectVarUse(Ast::DirectVarUse& x, Access access, Vi::ConditionBranch branch) override {
    if (!x.IsMemberOf() && !access.IsWrite() && !access.IsCheck() && !access.IsEnsureArray()) {
      const int32_t index = State().Common().IndexOf(x.VarName().Value());
      if (index >= 0 && !State().IsVarInitialized(index)) UndefinedReads.push_back(FlowTesting::U8(x.VarName().Value()));
    }
    ExpressionAnalysisVisitor::VisitDirectVarUse(x, access, branch);
  }
  // How often each block was walked, over all passes.
  std::unordered_map<const CF::Graph::Block*, int> Walks;
  void VisitCFGBlock(CF::Graph::Block& block) override {
    ++Walks[&block];
    ExpressionAnalysisVisitor::VisitCFGBlock(block);
  }
  void VisitCFGCatchBlock(CF::Graph::CatchBlock& block) override {
    ++Walks[&block];
    ExpressionAnalysisVisitor::VisitCFGCatchBlock(block);
  }
  void VisitCFGCaseBlock(CF::Graph::CaseBlock& block) override {
    ++Walks[&block];
    ExpressionAnalysisVisitor::VisitCFGCaseBlock(block);
  }

 private:
  Options options_;
};

struct Analysed {
  std::unique_ptr<FlowStateTesting::Parsed> Parsed;
  std::shared_ptr<CF::IRoutine> Routine;
  std::shared_ptr<An::LocalsTable> Table;
  std::unique_ptr<An::LocalsState> Initial;
  std::shared_ptr<CF::Graph::ControlFlowGraph> Graph;
  std::unique_ptr<TestVisitor> Visitor;

  CF::TypeRef::TypeRefContext& Ctx() const { return Table->TypeCtx(); }
  std::string Text(TypeRefMask mask) const { return Quillon::Platform::Utf16ToUtf8(Ctx().ToString(mask, false, false, true)); }
  // Reruns the walk; the second pass clears the blocks first.
  void Again(bool secondPass) { Visitor->AnalyseGraph(*Graph, *Initial, secondPass); }

  // The last expression of the snippet written exactly so.
  Ast::Expression* Find(std::string_view written) const {
    const std::u16string text = FlowTesting::U16(written);
    struct Walker : Quillon::PHP::Syntax::TreeVisitor {
      const FlowStateTesting::Parsed* P;
      const std::u16string* Text;
      Ast::Expression* Found = nullptr;
      void VisitElement(Ast::LangElement* e) override {
        if (auto* x = e ? e->AsExpression() : nullptr) {
          const auto s = x->Span();
          if (s.IsValid() && static_cast<size_t>(s.End()) <= P->Text.size() && P->TextOf(s) == *Text) Found = x;
        }
        TreeVisitor::VisitElement(e);
      }
    } walker;
    walker.P = Parsed.get();
    walker.Text = &text;
    walker.VisitElement(Parsed->Unit->Ast());
    return walker.Found;
  }
  std::string TypeOf(std::string_view written) const {
    Ast::Expression* e = Find(written);
    return e ? Text(e->TypeMask()) : "<no " + std::string(written) + ">";
  }
  An::LocalsState* ExitState() const { return Vi::AnalysisVisitor::GetBlockState(*Graph->Exit()); }
  std::string AtExit(std::u16string_view variable) const {
    An::LocalsState* s = ExitState();
    return s ? Text(s->GetVarType(variable)) : "<exit unreached>";
  }
  bool InitializedAtExit(std::u16string_view variable) const {
    An::LocalsState* s = ExitState();
    return s && s->IsVarInitialized(s->Common().IndexOf(variable));
  }
};

// Analyses the global code of "<?php " + code, or its first function with
// `function`; a second pass runs when the first asks for one.
inline Analysed Analyse(const std::string& code, bool function = false, Options options = {}) {
  Analysed a;
  a.Parsed = FlowStateTesting::Parse(FlowTesting::U16(code));
  Ast::LangElement* body = a.Parsed->Unit->Ast();
  if (function) {
    auto* f = a.Parsed->First<Ast::FunctionDecl>();
    a.Routine = CF::RoutineFactory::CreateRoutine(f);
    body = f->Body();
  } else {
    a.Routine = CF::RoutineFactory::CreateRoutine(*a.Parsed->Unit->Ast());
  }
  An::LocalsTable::Create(*a.Routine, nullptr, {}, a.Table, a.Initial);
  a.Graph = CF::Graph::ControlFlowGraph::Build(a.Parsed->Unit, body);
  a.Visitor = std::make_unique<TestVisitor>(a.Table->SharedTypeCtx(), a.Routine, options);
  a.Visitor->AnalyseGraph(*a.Graph, *a.Initial, false);
  if (a.Visitor->Requires2ndPass()) a.Visitor->AnalyseGraph(*a.Graph, *a.Initial, true);
  return a;
}

// Type texts compared as sets of their union members.
inline std::vector<std::string> Members(const std::string& text) {
  std::vector<std::string> parts;
  size_t depth = 0, start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '|';
    if (c == '<' || c == '{' || c == '(') ++depth;
    if ((c == '>' || c == '}' || c == ')') && depth) --depth;
    if (c == '|' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

}  // namespace FlowAnalysisTesting
