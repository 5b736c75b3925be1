#pragma once
// The expressions a stopped debugger shows with their values next to the
// code: for the stopped line, the routine around it (function, method,
// closure or arrow function, else the file's global code) is walked, and the
// variables, simple property fetches and constant-index array items that the
// stopped statement and the few simple statements before it use are
// reported, with the routine's parameters. On the stopped statement an
// assignment's target is left out: it has no new value yet.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/AstNode.h"
#include "syntax/TreeVisitor.h"
#include "text/Span.h"

namespace Quillon::PHP::CodeSense::DebugInlines {

class InlineValuesResolver final : public Syntax::TreeVisitor {
 public:
  struct InlineValue {
    std::u16string Text;
    std::u16string Expression;
    Text::Span Span = Text::Span::Invalid();
  };
  using Callback = std::function<void(const InlineValue&)>;

  // Simple statements before the stopped one that are examined.
  static constexpr size_t kPreviousStatements = 5;

  // The routine whose body holds the line: the function or method with the
  // shortest span over it, or a closure whose body is shorter; null when
  // none does (the caller then walks the global code).
  static Syntax::Ast::LangElement* ResolveFunctionScope(Syntax::Ast::GlobalCode* file, Text::Span line);

  // `text` is the parsed text (for the written form of array indexes).
  InlineValuesResolver(Syntax::Ast::LangElement* scope, Text::Span line, std::u16string_view text, Callback callback);

  // Walks the scope (the file when none was found) and reports, in order.
  static std::vector<InlineValue> Resolve(Syntax::Ast::GlobalCode* file, Text::Span line, std::u16string_view text);

  // Lets the scope accept the resolver.
  void Run();

  void VisitElement(Syntax::Ast::LangElement* element) override;
  void VisitGlobalCode(Syntax::Ast::GlobalCode& x) override;
  void VisitBlockStmt(Syntax::Ast::BlockStmt& x) override;
  void VisitSwitchItem(Syntax::Ast::SwitchItem& x) override;
  void VisitMethodDecl(Syntax::Ast::MethodDecl& x) override;
  void VisitFunctionDecl(Syntax::Ast::FunctionDecl& x) override;
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  void VisitTypeDecl(Syntax::Ast::TypeDecl& x) override;
  void VisitFormalParam(Syntax::Ast::FormalParam& x) override;
  void VisitValueAssignEx(Syntax::Ast::ValueAssignEx& x) override;
  void VisitRefAssignEx(Syntax::Ast::RefAssignEx& x) override;
  void VisitDirectVarUse(Syntax::Ast::DirectVarUse& x) override;
  void VisitItemUse(Syntax::Ast::ItemUse& x) override;
  void VisitForStmt(Syntax::Ast::ForStmt& x) override;
  void VisitForeachStmt(Syntax::Ast::ForeachStmt& x) override;
  void VisitSwitchStmt(Syntax::Ast::SwitchStmt& x) override;
  void VisitConditionalStmt(Syntax::Ast::ConditionalStmt& x) override;
  void VisitCatchItem(Syntax::Ast::CatchItem& x) override;
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x) override;

 private:
  void Found(Text::Span span, std::u16string text, std::u16string expression);
  void FoundName(Text::Span span, std::u16string_view name) {
    Found(span, u"$" + std::u16string(name), u"$" + std::u16string(name));
  }
  // A variable use: reported when it names a plain variable (not $this), or
  // on the stopped statement a property of one; false when nothing was.
  bool FoundUse(Syntax::Ast::DirectVarUse& use);
  bool OverlapsLine(Text::Span span) const;
  void AssignmentParts(Syntax::Ast::AssignEx& x, Syntax::Ast::Expression* value);
  void StoppedStatement(Syntax::Ast::Statement& statement);
  void VisitChildren(Syntax::Ast::LangElement* element) { Syntax::TreeVisitor::VisitElement(element); }

  Syntax::Ast::LangElement* scope_;
  Text::Span range_;
  std::u16string_view text_;
  Callback callback_;
  Text::Span currentSpan_ = Text::Span::Invalid();
  bool isCurrentStatement_ = false;
  // The statement list being walked, for the statements before the stopped one.
  const Syntax::ArrayRef<Syntax::Ast::Statement*>* statements_ = nullptr;
};

}  // namespace Quillon::PHP::CodeSense::DebugInlines
