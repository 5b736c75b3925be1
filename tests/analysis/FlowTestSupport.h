/*
 * Turns a PHP snippet into a control-flow graph and the graph into one string that tests can
 * compare. Build parses the snippet and keeps unit, graph and source text together in a Built;
 * Print hands the last two to a GraphPrinter, which numbers the blocks while it is constructed and
 * only reads afterwards. Statement text is cut from the source by span, so the printer needs the
 * very text that was parsed. RoutineBodies stands apart: it walks a parsed file and collects the
 * nodes from which graphs can be built.
 */
#pragma once
// Graphs of snippets and a compact text form of a graph for the tests: one
// line per block, numbered in breadth-first order from the start block (the
// detached blocks and what they lead to after it, marked with "*"); Exit is X,
// ExceptionExit is E. A line holds the block's statements as written,
// separated by " | ", and its edge:
//   3            a plain edge           if(c) 1 : 2     a conditional edge
//   leave0 X     leaving a try region   try 1 catch 2 finally 3
//   foreach(e) 2 / next 3 : 4           switch(v) 1,2,3
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/flow/ControlFlowGraph.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace FlowTesting {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using namespace Quillon::PHP::ControlFlow::Graph;
using Quillon::PHP::Text::Span;

inline std::string U8(std::u16string_view s) { return Quillon::Platform::Utf16ToUtf8(s); }
inline std::u16string U16(std::string_view s) { return Quillon::Platform::Utf8ToUtf16(s); }

struct Built {
  std::shared_ptr<CodeSourceUnit> Unit;
  std::shared_ptr<ControlFlowGraph> Graph;
  std::u16string Code;
  Span BodySpan = Span::Invalid();
};

// The graph of the file's global code, or of its first function when `function` is set.
inline Built Build(std::string code, bool function = false) {
  Built b;
  // Spans count from the start of this prefixed text, so the snippet's first character is at
  // offset 6, not 0.
  b.Code = U16("<?php " + code);
  b.Unit = CodeSourceUnit::ParseCode(b.Code, u"t.php");
  // Stays the global code when no function is asked for, or when none stands among the file's
  // top-level statements; nested functions are not searched.
  LangElement* body = b.Unit->Ast();
  if (function) {
    for (Statement* s : b.Unit->Ast()->Statements()) {
      if (auto* f = dynamic_cast<FunctionDecl*>(s)) {
        body = f->Body();
        break;
      }
    }
  }
  b.BodySpan = body->Span();
  b.Graph = ControlFlowGraph::Build(b.Unit, body);
  return b;
}

// Holds a reference and a view, so the graph and the source text must both outlive the printer.
class GraphPrinter {
 public:
  GraphPrinter(ControlFlowGraph& graph, std::u16string_view code) : graph_(graph), code_(code) { Number(); }

  std::string Print() {
    std::string out;
    for (Block* b : order_) {
      if (!out.empty()) out += "\n";
      out += Id(b);
      if (detached_.count(b)) out += "*";
      out += ":";
      for (size_t i = 0; i < b->Statements().size(); ++i) out += (i ? " | " : " ") + Text(b->Statements()[i]);
      out += " -> " + EdgeText(b->NextEdge());
    }
    return out;
  }
  std::string Id(const Block* b) const {
    if (b == graph_.Exit()) return "X";
    if (b == graph_.ExceptionExit()) return "E";
    auto it = ids_.find(b);
    // A block the numbering never reached prints as "?", which makes a lost target visible in the
    // text.
    return it == ids_.end() ? "?" : std::to_string(it->second);
  }
  const std::vector<Block*>& Order() const { return order_; }
  std::string Text(const LangElement* e) const {
    if (!e) return "-";
    Span s = e->Span();
    // A span past the end of the text gives "?" instead of letting substr throw.
    if (!s.IsValid() || s.End() > static_cast<int32_t>(code_.size())) return "?";
    // Offsets count UTF-16 units, so the piece is cut first and converted to UTF-8 after.
    std::string t = U8(code_.substr(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length)));
    std::string flat;
    for (char c : t) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      // Runs of white space shrink to one space, so a statement over several lines still prints on
      // one.
      if (c == ' ' && !flat.empty() && flat.back() == ' ') continue;
      flat += c;
    }
    return flat;
  }

 private:
  void Number() {
    std::deque<Block*> queue;
    auto add = [&](Block* b) {
      if (b == graph_.Exit() || b == graph_.ExceptionExit()) return;
      // The number is taken before the push, so a block's id is its index in order_. A failed
      // emplace means the block is already numbered, which also ends the walk on cycles.
      if (b && ids_.emplace(b, static_cast<int>(order_.size())).second) {
        order_.push_back(b);
        queue.push_back(b);
      }
    };
    auto drain = [&] {
      while (!queue.empty()) {
        Block* b = queue.front();
        queue.pop_front();
        if (Edge* e = b->NextEdge()) {
          for (size_t i = 0; i < e->TargetCount(); ++i) add(e->TargetAt(i));
        }
      }
    };
    add(graph_.Start());
    drain();
    // Each detached block is drained before the next is added, so its successors follow it
    // directly. Only the listed blocks get the star: in "3*: -> 4", block 4 stays plain. One
    // already reached from the start keeps its number and is starred too, as block 2 is for "for
    // (;;) { break; } echo 1;".
    for (Block* d : graph_.DetachedBlocks()) {
      detached_.insert(d);
      add(d);
      drain();
    }
  }
  std::string Targets(const Edge* e) const {
    std::string s;
    for (size_t i = 0; i < e->TargetCount(); ++i) s += (i ? "," : "") + Id(e->TargetAt(i));
    return s;
  }
  std::string EdgeText(const Edge* e) const {
    if (!e) return "end";
    // The leave and foreach edges are tried before SimpleEdge: an edge that matches both casts
    // would otherwise print as a bare target and lose its region or enumeree.
    if (auto* l = dynamic_cast<const LeaveTryEdge*>(e)) return "leave" + std::to_string(l->FromRegion()) + " " + Id(l->Target());
    if (auto* f = dynamic_cast<const ForeachEnumereeEdge*>(e)) return "foreach(" + Text(f->Enumeree()) + ") " + Id(f->Target());
    if (auto* s = dynamic_cast<const SimpleEdge*>(e)) return Id(s->Target());
    if (auto* c = dynamic_cast<const ConditionalEdge*>(e))
      return "if(" + Text(c->Condition()) + ") " + Id(c->TrueTarget()) + " : " + Id(c->FalseTarget());
    if (auto* t = dynamic_cast<const TryCatchEdge*>(e)) {
      std::string s = "try " + Id(t->BodyBlock());
      if (!t->CatchBlocks().empty()) {
        s += " catch ";
        for (size_t i = 0; i < t->CatchBlocks().size(); ++i) s += (i ? "," : "") + Id(t->CatchBlocks()[i]);
      }
      if (t->FinallyBlock()) s += " finally " + Id(t->FinallyBlock());
      return s;
    }
    if (auto* m = dynamic_cast<const ForeachMoveNextEdge*>(e)) return "next " + Id(m->BodyBlock()) + " : " + Id(m->EndBlock());
    if (auto* w = dynamic_cast<const SwitchEdge*>(e)) return "switch(" + Text(w->SwitchValue()) + ") " + Targets(w);
    return "?";
  }

  ControlFlowGraph& graph_;
  std::u16string_view code_;
  std::unordered_map<const Block*, int> ids_;
  std::vector<Block*> order_;
  std::unordered_set<const Block*> detached_;
};

inline std::string Print(const Built& b) { return GraphPrinter(*b.Graph, b.Code).Print(); }

// Every routine body of a file: its global code, functions, methods, closures,
// arrow functions and property hooks, outermost first.
class RoutineBodies final : public TreeVisitor {
 public:
  static std::vector<LangElement*> Of(GlobalCode* file) {
    RoutineBodies r;
    if (file) {
      r.Bodies.push_back(file);
      r.VisitElement(file);
    }
    return r.Bodies;
  }
  void VisitFunctionDecl(FunctionDecl& x) override {
    // Added before the base visit, so an outer body precedes those nested in it; the base call is
    // what reaches the nested ones.
    Add(x.Body());
    TreeVisitor::VisitFunctionDecl(x);
  }
  void VisitMethodDecl(MethodDecl& x) override {
    Add(x.Body());
    TreeVisitor::VisitMethodDecl(x);
  }
  void VisitLambdaFunctionExpr(LambdaFunctionExpr& x) override {
    Add(x.Body());
    TreeVisitor::VisitLambdaFunctionExpr(x);
  }
  void VisitPropertyHookDecl(PropertyHookDecl& x) override {
    Add(x.Body());
    TreeVisitor::VisitPropertyHookDecl(x);
  }
  std::vector<LangElement*> Bodies;

 private:
  void Add(LangElement* body) {
    // Routines without a body, such as abstract methods, are left out.
    if (body) Bodies.push_back(body);
  }
};

}  // namespace FlowTesting
