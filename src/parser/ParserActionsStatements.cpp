// Actions of statements and control flow, and the assembly of blocks, if
// chains and the bodies of unbracketed namespaces.
#include <array>

#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

namespace {
using NodeListValue = PooledList<LangElement*>;
}

// The statement list belongs to the symbol being reduced, which is dropped
// after the action: the doc comments are merged into it in place.
LangElement* Parser::FinalizeBlock(Span span, PooledList<LangElement*>* statements) {
  // Stands in for the list of an empty block, so that doc comments found in the block still have a
  // list to go into. It has to live until the factory has been called.
  std::vector<LangElement*> none;
  std::vector<LangElement*>& list = statements && *statements ? **statements : none;
  // Must come before the block is made, since the factory is given the list with the comments in
  // it.
  MergeDocComments(span, list);
  return factory_->Block(span, list);
}

// The same assembly as FinalizeBlock for a body between a colon and an end keyword. The closing
// token is passed on so that the node knows which keyword ended it.
LangElement* Parser::FinalizeColonBlock(Span span, PooledList<LangElement*>* statements, Tokens closing) {
  std::vector<LangElement*> none;
  std::vector<LangElement*>& list = statements && *statements ? **statements : none;
  MergeDocComments(span, list);
  return factory_->ColonBlock(span, list, closing);
}

// A case has no closing delimiter, so its block ends where its last statement ends. With no
// statements the span stays as the caller gave it and no doc comments are merged.
LangElement* Parser::FinalizeCaseBlock(Span span, PooledList<LangElement*>* statements) {
  std::vector<LangElement*> none;
  std::vector<LangElement*>& list = statements && *statements ? **statements : none;
  if (!list.empty() && list.back()) {
    // The span is widened before the merge, because the merge works with the span it is given.
    span = CombineSpans(span, list.back()->Span());
    MergeDocComments(span, list);
  }
  return factory_->Block(span, list);
}

// Gives each unbracketed namespace the statements that follow it, up to the next namespace of
// either form, and takes them out of the outer list. From A; s1 s2 B; s3 the list becomes A and B,
// with s1 and s2 in the body of A and s3 in that of B. Statements ahead of the first namespace
// stay where they are.
void Parser::AssignStatements(std::vector<LangElement*>& statements) {
  bool simple = false, braced = false;
  for (size_t i = 0; i < statements.size(); ++i) {
    auto* ns = Ast::NodeCast<NamespaceDecl>(statements[i]);
    if (!ns) continue;
    if (ns->IsSimpleSyntax()) {
      simple = true;
      size_t next = i + 1;
      while (next < statements.size() && !Ast::NodeCast<NamespaceDecl>(statements[next])) ++next;
      // Nothing lies between this declaration and the next one or the end. The body is then an
      // empty block of length 0 right after the declaration, so it is still set.
      if (next == i + 1) {
        Span s = ns->Span();
        ns->SetBody(static_cast<BlockStmt*>(factory_->SimpleBlock(Span::Unchecked(s.End(), 0), {})));
      } else {
        std::vector<LangElement*> body(statements.begin() + static_cast<ptrdiff_t>(i + 1),
                                       statements.begin() + static_cast<ptrdiff_t>(next));
        // The body spans from its first to its last statement. Either may be null and then counts
        // as an invalid span.
        Span span = CombineSpans(body.front() ? body.front()->Span() : Span::Invalid(),
                                 body.back() ? body.back()->Span() : Span::Invalid());
        ns->SetBody(static_cast<BlockStmt*>(factory_->SimpleBlock(span, body)));
        // The statements were copied into the body first, so removing them here loses nothing.
        // Afterwards the next namespace, if there is one, sits at i + 1, where the loop goes on.
        statements.erase(statements.begin() + static_cast<ptrdiff_t>(i + 1),
                         statements.begin() + static_cast<ptrdiff_t>(next));
      }
    } else {
      braced = true;
    }
    // Once both forms have been seen, this and each later namespace is reported: for A; B {} C;
    // the reports are at B and C.
    if (simple && braced) Report(ns->QualifiedName().Span, Errors::FatalErrors::MixedNamespaceDeclaration);
  }
}

// Links the branches of an if statement from the last to the first, so that each node can be given
// its finished successor. For if, elseif, else the else node is made first with no successor, and
// the if node ends up as the head passed to the factory.
LangElement* Parser::CreateIfStatement(std::span<IfStatement> branches) {
  ConditionalStmt* next = nullptr;
  // The test comes before the decrement, so the unsigned index stops after 0 and an empty span
  // runs no turn at all.
  for (size_t i = branches.size(); i-- > 0;) {
    IfStatement& b = branches[i];
    LangElement* body = b.Body;
    // A colon body becomes a block only now, because the branch's end and its closing token are
    // not known until the next keyword has been read.
    if (b.ColonBody) body = FinalizeColonBlock(b.BranchSpan, b.ColonBody.get(), b.Closing);
    // An else branch has no condition and an invalid condition span.
    auto* cond = Arena().New<ConditionalStmt>(b.BranchSpan, Ast::NodeCast<Expression>(b.Condition),
                                              Ast::NodeCast<Statement>(body), b.ConditionSpan);
    cond->SetNext(next);
    next = cond;
  }
  return factory_->If(next);
}

// The statements of symbol i as the body of a colon branch (an empty body has
// no list).
std::shared_ptr<PooledList<LangElement*>> Parser::ColonBodyAt(int32_t i) {
  // The value has the three forms that AppendStatement leaves: nothing, a single node, or a list.
  // The result is a non-null pointer in each case, which is how CreateIfStatement recognizes a
  // colon branch even when its body is empty.
  const SemanticValueType& v = V(i);
  if (v.Object().Kind == ValueObjectKind::Node) {
    return std::make_shared<NodeListValue>(ParserLists::NewList<LangElement*>(NodeOf(v)));
  }
  auto* list = ListOf<LangElement*>(i);
  // The list is moved out of the symbol, because the branch outlives it: the symbol is dropped
  // after this action, while the branch waits for the rest of the if statement.
  return std::make_shared<NodeListValue>(list ? std::move(*list) : NodeListValue());
}

// Gives the statements of a block as a list, whichever form AppendStatement left them in; a block
// without statements may give null. The pointer is borrowed, from the symbol or from
// oneStatement_, and must be used up before the next call, which may overwrite the shared list.
PooledList<LangElement*>* Parser::StatementsAt(int32_t i) {
  const SemanticValueType& v = V(i);
  if (v.Object().Kind != ValueObjectKind::Node) return ListOf<LangElement*>(i);
  if (!oneStatement_) oneStatement_ = ParserLists::NewList<LangElement*>();
  // Leaves exactly one element, whatever was in the list before, including doc comments merged
  // into it for an earlier block.
  oneStatement_->assign(1, NodeOf(v));
  return &oneStatement_;
}

// Closes the branch that is still open when the next keyword of a colon-style if is reached. It
// works on the last entry, so it has to be called before the new branch is appended.
void Parser::FinishColonIfStatement(std::vector<IfStatement>& branches, Span keyword, Tokens token) {
  if (branches.empty()) return;
  IfStatement& last = branches.back();
  if (last.BranchSpan.IsValid() && keyword.IsValid()) {
    // The branch now reaches up to the keyword: one that starts at 10 and is followed by an elseif
    // at 42 covers 10 to 42. The maximum keeps the end from falling before the start.
    last.BranchSpan = Span::FromBounds(last.BranchSpan.Start, std::max(last.BranchSpan.Start, keyword.Start));
  }
  last.Closing = token;
}

// inner_statement_list: %empty (143) has no action: a block without a
// statement has no list, a list of one statement is the statement itself (see
// StatementsAt), and the second statement starts the pooled list.
void Parser::AppendStatement() {
  LangElement* s = N(2);
  // A statement that gave no node, such as a failed expression, is left out, and the list so far
  // remains the result.
  if (!s) {
    ResultForOverwrite();
    return;
  }
  // With statements a, b and c the value goes from empty to the node a, then to a list of a and b,
  // and then c is pushed onto that same list. StatementsAt and ColonBodyAt have to understand each
  // of these forms.
  const SemanticValueType& before = V(1);
  const ObjectRef& o = before.Object();
  if (!o) {
    SetNode(s);
    return;
  }
  if (o.Kind == ValueObjectKind::Node) {
    // The first statement is read out of $1 before the result is written.
    LangElement* first = NodeOf(before);
    SetBox<PooledList<LangElement*>>(ParserLists::NewList<LangElement*>(first, s));
    return;
  }
  PooledList<LangElement*>* list = ListOf<LangElement*>(1);
  (*list)->push_back(s);
  // The list of $1 is the result as it stands.
  ResultForOverwrite();
}

// The block's span includes both braces.
void Parser::BracedBlock() { SetNode(FinalizeBlock(At(), StatementsAt(2))); }

void Parser::ExpressionStatement() {
  if (basic_) SetNode(basic_->ExpressionStatementOf(At(), N(1)));
  else SetNode(factory_->ExpressionStmt(At(), N(1)));
}

// A bare return passes a null expression.
void Parser::ReturnStatement() { SetNode(factory_->Jump(At(), JumpStmt::Types::Return, N(2))); }

// The first branch of an if statement is boxed on its own (most have no
// other); an elseif starts the list of branches.
void Parser::StartIf() {
  // The body is a plain statement, so there is no colon body and no closing token yet to record.
  // The condition's span includes its parentheses.
  SetRecord(IfStatement{N(3), N(5), nullptr, static_cast<Tokens>(0), At(), CombineSpans(P(2), P(4))});
}

void Parser::IfWithoutElse() {
  // The value is one boxed branch when there was no elseif, and otherwise a list. The single
  // branch is handed over in place as a span of length 1.
  if (IfStatement* only = TryBoxOf<IfStatement>(V(1))) {
    SetNode(CreateIfStatement(std::span<IfStatement>(only, 1)));
    return;
  }
  SetNode(CreateIfStatement(**ListOf<IfStatement>(1)));
}

// Used where a statement sits between the scope markers. The value can be moved because the symbol
// is dropped after the action.
void Parser::PassSecond() { ResultForOverwrite() = std::move(V(2)); }

// Runs the action of one statement rule, with symbols counted from 1. Markers that read no text,
// such as enter_scope and backup_doc_comment, count too: the body of a while loop is symbol 6
// because enter_scope is symbol 5.
void Parser::ActionStatement(int32_t rule) {
  switch (rule) {
    case Rules::inner_statement_list__inner_statement_list_inner_statement:
      AppendStatement();
      break;
    case Rules::inner_statement__attributes_attributed_statement:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    // This is the rule for a nested position, so the node is made and the error is reported with
    // it. The tree stays complete either way.
    case Rules::inner_statement__T_HALT_COMPILER_lparen_rparen_semicolon:
      SetNode(factory_->HaltCompiler(At()));
      Report(At(), Errors::FatalErrors::InvalidHaltCompiler);
      break;
    case Rules::statement__lbrace_inner_statement_list_rbrace:
      BracedBlock();
      break;
    case Rules::statement__lbrace_inner_statement_list_error:
      // The closing brace did not come. The statements read so far are kept as a block, and
      // yyerrok ends the parser's recovery mode so that a following syntax error is reported
      // again.
      SetNode(FinalizeBlock(At(), StatementsAt(2)));
      yyerrok();
      break;
    case Rules::statement__enter_scope_if_stmt_exit_scope:
    case Rules::statement__enter_scope_alt_if_stmt_exit_scope:
      PassSecond();
      break;
    case Rules::statement__T_WHILE_lparen_expr_rparen_enter_scope_while_statement_exit_scope:
      SetNode(factory_->While(At(), N(3), CombineSpans(P(2), P(4)), N(6)));
      break;
    case Rules::statement__T_DO_enter_scope_statement_T_WHILE_lparen_expr_rparen_semicolon_exit_scope:
      // The arguments are the body, the condition, the span of the condition's parentheses and
      // that of the while keyword.
      SetNode(factory_->Do(At(), N(3), N(6), CombineSpans(P(5), P(7)), P(4)));
      break;
    case Rules::statement__T_FOR_lparen_for_exprs_semicolon_for_exprs_semicolon_for_exprs_rparen_enter_scope_for_statement_exit_scope: {
      auto* a = ListOf<LangElement*>(3);
      auto* b = ListOf<LangElement*>(5);
      auto* c = ListOf<LangElement*>(7);
      SetNode(factory_->For(At(), AsNodes(a), AsNodes(b), AsNodes(c), CombineSpans(P(2), P(8)), N(10)));
      break;
    }
    case Rules::statement__T_SWITCH_lparen_expr_rparen_enter_scope_switch_case_list_exit_scope: {
      // The case list has already stored its closing token and position in this object, so they
      // are read from there and not from this rule's symbols.
      SwitchObject* sw = Box<SwitchObject>(6);
      SetNode(factory_->Switch(At(), N(3), CombineSpans(P(2), P(4)), AsNodes(&sw->Items), sw->Closing, sw->ClosingSpan));
      break;
    }
    case Rules::statement__T_BREAK_optional_expr_semicolon:
      SetNode(factory_->Jump(At(), JumpStmt::Types::Break, N(2)));
      break;
    case Rules::statement__T_CONTINUE_optional_expr_semicolon:
      SetNode(factory_->Jump(At(), JumpStmt::Types::Continue, N(2)));
      break;
    case Rules::statement__T_RETURN_optional_expr_semicolon:
      ReturnStatement();
      break;
    case Rules::statement__T_GLOBAL_global_var_list_semicolon:
      SetNode(factory_->Global(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case Rules::statement__T_STATIC_static_var_list_semicolon:
      SetNode(factory_->Static(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case Rules::statement__T_ECHO_echo_expr_list_semicolon:
      SetNode(factory_->Echo(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case Rules::statement__T_ECHO_echo_expr_list_error:
      // A missing semicolon does not lose the statement: the expressions that were read are kept,
      // and recovery ends.
      SetNode(factory_->Echo(At(), AsNodes(ListOf<LangElement*>(2))));
      yyerrok();
      break;
    case Rules::statement__T_INLINE_HTML:
      SetNode(factory_->InlineHtml(At(), Str(1)));
      break;
    case Rules::statement__expr_semicolon:
      ExpressionStatement();
      break;
    case Rules::statement__expr_error:
      // The statement takes the span of its expression alone, as the second symbol is the parser's
      // error marker. A null expression gives a null statement, which AppendStatement leaves out.
      SetNode(N(1) ? factory_->ExpressionStmt(P(1), N(1)) : nullptr);
      yyerrok();
      break;
    case Rules::statement__T_UNSET_lparen_unset_variables_possible_comma_rparen_semicolon: {
      std::vector<LangElement*> vars = Nodes(3);
      // A trailing comma is kept as a null entry at the end, so unset($a,) gives two entries, the
      // second null.
      if (V(4).Bool()) vars.push_back(nullptr);
      SetNode(factory_->Unset(At(), vars));
      break;
    }
    case Rules::statement__T_FOREACH_lparen_expr_T_AS_foreach_variable_rparen_enter_scope_foreach_statement_exit_scope:
      // Without an arrow there is no key, so null is passed in its place and symbol 5 is the
      // value. In the form with an arrow, symbol 5 is the key and symbol 7 the value.
      SetNode(factory_->Foreach(At(), N(3), nullptr, Box<ForeachVar*>(5) ? *Box<ForeachVar*>(5) : nullptr, N(8)));
      break;
    case Rules::statement__T_FOREACH_lparen_expr_T_AS_foreach_variable_T_DOUBLE_ARROW_foreach_variable_rparen_enter_scope_foreach_statement_exit_scope:
      SetNode(factory_->Foreach(At(), N(3), Box<ForeachVar*>(5) ? *Box<ForeachVar*>(5) : nullptr,
                                Box<ForeachVar*>(7) ? *Box<ForeachVar*>(7) : nullptr, N(10)));
      break;
    case Rules::statement__T_DECLARE_lparen_const_list_rparen_declare_statement:
      SetNode(factory_->Declare(At(), AsNodes(ListOf<LangElement*>(3)), N(5)));
      break;
    case Rules::statement__semicolon:
      SetNode(factory_->EmptyStmt(At()));
      break;
    case Rules::statement__T_TRY_lbrace_inner_statement_list_rbrace_enter_scope_catch_list_finally_statement_exit_scope: {
      // The block covers the braces only; the try keyword belongs to the outer node.
      LangElement* body = FinalizeBlock(CombineSpans(P(2), P(4)), StatementsAt(3));
      SetNode(factory_->TryCatch(At(), body, AsNodes(ListOf<LangElement*>(6)), N(7)));
      break;
    }
    case Rules::statement__T_GOTO_T_STRING_semicolon:
      SetNode(factory_->Goto(At(), Str(2), P(2)));
      break;
    case Rules::statement__T_STRING_colon:
      SetNode(factory_->Label(At(), Str(1), P(1)));
      break;
    case Rules::statement__T_VOID_CAST_expr_semicolon:
      // The cast and the statement round it share one span, the semicolon included.
      SetNode(factory_->ExpressionStmt(At(), factory_->UnaryOperation(At(), Operations::VoidCast, N(2))));
      break;
    case Rules::catch_list__empty:
      // An empty list is made at once, so the rule that adds a catch can append to symbol 1
      // without asking whether it is the first.
      NewListResult<LangElement*>();
      break;
    case Rules::catch_list__catch_list_T_CATCH_lparen_catch_name_list_optional_variable_rparen_lbrace_inner_statement_list_rbrace: {
      // The alternatives of one catch, as in A|B, are combined into a single type reference.
      std::vector<LangElement*> types = Nodes(4);
      TypeRef* typeRef = factory_->TypeReference(P(4), NodeList(types));
      LangElement* body = FinalizeBlock(CombineSpans(P(7), P(9)), StatementsAt(8));
      // The item's span starts at the catch keyword. At() would not do, since the rule's first
      // symbol is the list of all earlier catches.
      AppendResult<LangElement*>(
          1, factory_->Catch(CombineSpans(P(2), P(9)), typeRef, Ast::NodeCast<DirectVarUse>(N(5)), body));
      break;
    }
    case Rules::optional_variable__T_VARIABLE:
      SetNode(factory_->Variable(P(1), VariableNameAt(1), static_cast<LangElement*>(nullptr), true));
      break;
    case Rules::catch_name_list__name:
      NewListResult<LangElement*>(CreateTypeRef(QualifiedNameAt(1), false));
      break;
    case Rules::catch_name_list__catch_name_list_pipe_name:
      AppendResult<LangElement*>(1, CreateTypeRef(QualifiedNameAt(3), false));
      break;
    case Rules::finally_statement__T_FINALLY_lbrace_inner_statement_list_rbrace:
      SetNode(factory_->Finally(At(), FinalizeBlock(CombineSpans(P(2), P(4)), StatementsAt(3))));
      break;
    case Rules::unset_variables__unset_variable:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::unset_variables__unset_variables_comma_unset_variable:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::function_declaration_statement__function_returns_ref_function_name_backup_doc_comment_lparen_parameter_list_rparen_return_type_backup_fn_flags_enter_scope_lbrace_inner_statement_list_rbrace_exit_scope_backup_fn_flags: {
      // The parameters are symbol 6 and the body symbol 12, because the backup markers and
      // enter_scope are counted as well.
      std::span<FormalParam* const> params = Params(V(6), params_);
      LangElement* body = FinalizeBlock(CombineSpans(P(11), P(13)), StatementsAt(12));
      LangElement* node = factory_->Function(At(), IsConditional(), V(2).Long() == 1, PhpMemberAttributes::None,
                                             TypeOf(8), NameAt(3), P(3), {}, params, CombineSpans(P(5), P(7)), body);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::foreach_variable__variable:
      // The variable is boxed as a ForeachVar pointer instead of being set as a node, and the
      // foreach rules read it back through Box of the same type. The two sides have to change
      // together.
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), N(1), false));
      break;
    case Rules::foreach_variable__ampersand_variable:
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), N(2), true));
      break;
    case Rules::foreach_variable__T_LIST_lparen_array_pair_list_rparen: {
      std::span<const ArrayItem> items = Items(3);
      // The flag separates the list() form from the bracket form below, where it is false and the
      // items are symbol 2.
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), factory_->List(At(), items, true), false));
      break;
    }
    case Rules::foreach_variable__lbracket_array_pair_list_rbracket: {
      std::span<const ArrayItem> items = Items(2);
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), factory_->List(At(), items, false), false));
      break;
    }
    case Rules::for_statement__colon_inner_statement_list_T_ENDFOR_semicolon:
    case Rules::foreach_statement__colon_inner_statement_list_T_ENDFOREACH_semicolon:
    case Rules::declare_statement__colon_inner_statement_list_T_ENDDECLARE_semicolon:
    case Rules::while_statement__colon_inner_statement_list_T_ENDWHILE_semicolon: {
      // The four rules have the same shape and differ in the end keyword. The rule numbers have to
      // follow GrammarRules.h, and a number not tested here ends up as T_ENDWHILE.
      Tokens closing = rule == 224 ? Tokens::T_ENDFOR
                       : rule == 226 ? Tokens::T_ENDFOREACH
                       : rule == 228 ? Tokens::T_ENDDECLARE
                                     : Tokens::T_ENDWHILE;
      // The block stops where the end keyword starts, so neither the keyword nor the semicolon
      // belongs to it. If either position is unknown, the span of the whole rule is used.
      Span span = P(1).IsValid() && P(3).IsValid() ? Span::FromBounds(P(1).Start, P(3).Start) : At();
      SetNode(FinalizeColonBlock(span, StatementsAt(2), closing));
      break;
    }
    case Rules::switch_case_list__lbrace_case_list_rbrace:
    case Rules::switch_case_list__lbrace_semicolon_case_list_rbrace:
    case Rules::switch_case_list__colon_case_list_T_ENDSWITCH_semicolon:
    case Rules::switch_case_list__colon_semicolon_case_list_T_ENDSWITCH_semicolon: {
      // Rules 229 and 231 have no semicolon before the cases, so the list is symbol 2; in the
      // other two it is symbol 3. The closing token is the symbol right after the list.
      int32_t list = (rule == 229 || rule == 231) ? 2 : 3;
      int32_t closing = list + 1;
      if (SwitchObject* sw = Box<SwitchObject>(list)) {
        // Rules up to 230 are the brace forms, the later ones end with endswitch. The token is
        // stored in the object for the switch statement, which is reduced later.
        sw->WithClosingToken(rule <= 230 ? static_cast<Tokens>('}') : Tokens::T_ENDSWITCH, P(closing));
      }
      ResultForOverwrite() = std::move(V(list));
      break;
    }
    case Rules::case_list__empty:
      // Even a switch without cases gets an object, which then carries the closing token.
      SetBox(SwitchObject());
      break;
    case Rules::case_list__case_list_T_CASE_expr_case_separator_inner_statement_list: {
      // The value is copied, not moved, because the box is read from symbol 1 again below. The new
      // case is pushed into that box and reaches the result through it.
      Result() = V(1);
      LangElement* block = FinalizeCaseBlock(CombineSpans(P(4), P(5)), StatementsAt(5));
      // The item runs from its own case keyword to its last statement, without the cases before it
      // in symbol 1.
      LangElement* item = factory_->Case(CombineAll({P(2), P(3), P(4), P(5)}), N(3), block);
      Box<SwitchObject>(1)->Items->push_back(item);
      break;
    }
    case Rules::case_list__case_list_T_DEFAULT_case_separator_inner_statement_list: {
      Result() = V(1);
      LangElement* block = FinalizeCaseBlock(CombineSpans(P(3), P(4)), StatementsAt(4));
      // A null condition marks the default branch.
      LangElement* item = factory_->Case(CombineSpans(P(2), P(3), P(4)), nullptr, block);
      Box<SwitchObject>(1)->Items->push_back(item);
      break;
    }
    case Rules::if_stmt_without_else__T_IF_lparen_expr_rparen_statement:
      StartIf();
      break;
    case Rules::if_stmt_without_else__if_stmt_without_else_T_ELSEIF_lparen_expr_rparen_statement: {
      // The span starts at the elseif keyword, since symbol 1 holds the earlier branches.
      IfStatement branch{N(4), N(6), nullptr, static_cast<Tokens>(0), CombineSpans(P(2), P(5), P(6)),
                         CombineSpans(P(3), P(5))};
      if (IfStatement* first = TryBoxOf<IfStatement>(V(1))) {
        // The first elseif turns the single boxed branch into a list of two. Later ones find a
        // list and append to it.
        SetBox<PooledList<IfStatement>>(ParserLists::NewList<IfStatement>(std::move(*first), std::move(branch)));
      } else {
        AppendResult<IfStatement>(1, std::move(branch));
      }
      break;
    }
    case Rules::if_stmt__if_stmt_without_else:
      IfWithoutElse();
      break;
    case Rules::if_stmt__if_stmt_without_else_T_ELSE_statement: {
      IfStatement otherwise{nullptr, N(3), nullptr, static_cast<Tokens>(0), CombineSpans(P(2), P(3)), Span::Invalid()};
      if (IfStatement* first = TryBoxOf<IfStatement>(V(1))) {
        // A plain if with else needs just these two branches, so they go in a local array and no
        // pooled list is made.
        std::array<IfStatement, 2> both{std::move(*first), std::move(otherwise)};
        SetNode(CreateIfStatement(both));
        break;
      }
      auto& list = **ListOf<IfStatement>(1);
      list.push_back(std::move(otherwise));
      SetNode(CreateIfStatement(list));
      break;
    }
    case Rules::alt_if_stmt_without_else__T_IF_lparen_expr_rparen_colon_inner_statement_list: {
      auto body = ColonBodyAt(6);
      // The colon form starts with a list at once, unlike StartIf, because later rules go back to
      // the last branch to set its end. The closing token stays 0 until then.
      NewListResult<IfStatement>(
          IfStatement{N(3), nullptr, std::move(body), static_cast<Tokens>(0), At(), CombineSpans(P(2), P(4))});
      break;
    }
    case Rules::alt_if_stmt_without_else__alt_if_stmt_without_else_T_ELSEIF_lparen_expr_rparen_colon_inner_statement_list: {
      auto& list = **ListOf<IfStatement>(1);
      // The order matters: the previous branch is closed while it is still the last one, and then
      // the new branch is appended.
      FinishColonIfStatement(list, P(2), Tokens::T_ELSEIF);
      auto body = ColonBodyAt(7);
      list.push_back(IfStatement{N(4), nullptr, std::move(body), static_cast<Tokens>(0), CombineSpans(P(2), P(6), P(7)),
                                 CombineSpans(P(3), P(5))});
      ResultForOverwrite();
      break;
    }
    case Rules::alt_if_stmt__alt_if_stmt_without_else_T_ENDIF_semicolon: {
      auto& list = **ListOf<IfStatement>(1);
      // The endif keyword closes whichever branch is open, be it the if or its last elseif, and
      // now the chain can be built.
      FinishColonIfStatement(list, P(2), Tokens::T_ENDIF);
      SetNode(CreateIfStatement(list));
      break;
    }
    case Rules::alt_if_stmt__alt_if_stmt_without_else_T_ELSE_colon_inner_statement_list_T_ENDIF_semicolon: {
      auto& list = **ListOf<IfStatement>(1);
      // The else keyword ends the branch before it. The else branch itself is complete in this
      // rule, so its closing token and its end, at the start of endif, are filled in directly.
      FinishColonIfStatement(list, P(2), Tokens::T_ELSE);
      auto body = ColonBodyAt(4);
      Span span = P(2).IsValid() && P(5).IsValid() ? Span::FromBounds(P(2).Start, P(5).Start) : P(2);
      list.push_back(IfStatement{nullptr, nullptr, std::move(body), Tokens::T_ENDIF, span, Span::Invalid()});
      SetNode(CreateIfStatement(list));
      break;
    }
    case Rules::global_var_list__global_var_list_comma_global_var:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::global_var_list__global_var:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::static_var_list__static_var_list_comma_static_var:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::static_var_list__static_var:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::static_var__variable_init_optional: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(1);
      // The variable's name and its optional initial value were gathered in one record by the rule
      // before.
      SetNode(factory_->StaticVarDecl(At(), v.Name, v.Initializer));
      break;
    }
    case Rules::const_decl__T_STRING_assign_expr_backup_doc_comment: {
      LangElement* node = factory_->GlobalConstDecl(At(), false, VariableNameAt(1), P(1), N(3));
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case Rules::echo_expr_list__echo_expr_list_comma_echo_expr:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::echo_expr_list__echo_expr:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::for_exprs__empty:
      // An omitted part of a for header is an empty list, so for(;;) passes three empty lists to
      // the loop.
      NewListResult<LangElement*>();
      break;
    case Rules::non_empty_for_exprs__non_empty_for_exprs_comma_expr:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::non_empty_for_exprs__expr:
      NewListResult<LangElement*>(N(1));
      break;
    default:
      // Also the rules whose value is the empty one (the empty rules of
      // flags, optional parts and lists that may be missing) or $1 as it
      // stands: the engine's own reduction gives the same, without a call.
      UseDefaultAction();
      break;
  }
}

}  // namespace Quillon::PHP::Syntax
