// Actions of statements and control flow, and the assembly of blocks, if
// chains and the bodies of unbracketed namespaces.
#include <array>

#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {
using NodeListValue = PooledList<LangElement*>;
}

// The statement list belongs to the symbol being reduced, which is dropped
// after the action: the doc comments are merged into it in place.
LangElement* Parser::FinalizeBlock(Span span, PooledList<LangElement*>* statements) {
  std::vector<LangElement*> none;
  std::vector<LangElement*>& list = statements && *statements ? **statements : none;
  MergeDocComments(span, list);
  return factory_->Block(span, list);
}

LangElement* Parser::FinalizeColonBlock(Span span, PooledList<LangElement*>* statements, Tokens closing) {
  std::vector<LangElement*> none;
  std::vector<LangElement*>& list = statements && *statements ? **statements : none;
  MergeDocComments(span, list);
  return factory_->ColonBlock(span, list, closing);
}

LangElement* Parser::FinalizeCaseBlock(Span span, PooledList<LangElement*>* statements) {
  std::vector<LangElement*> none;
  std::vector<LangElement*>& list = statements && *statements ? **statements : none;
  if (!list.empty() && list.back()) {
    span = CombineSpans(span, list.back()->Span());
    MergeDocComments(span, list);
  }
  return factory_->Block(span, list);
}

void Parser::AssignStatements(std::vector<LangElement*>& statements) {
  bool simple = false, braced = false;
  for (size_t i = 0; i < statements.size(); ++i) {
    auto* ns = Ast::NodeCast<NamespaceDecl>(statements[i]);
    if (!ns) continue;
    if (ns->IsSimpleSyntax()) {
      simple = true;
      size_t next = i + 1;
      while (next < statements.size() && !Ast::NodeCast<NamespaceDecl>(statements[next])) ++next;
      if (next == i + 1) {
        Span s = ns->Span();
        ns->SetBody(static_cast<BlockStmt*>(factory_->SimpleBlock(Span::Unchecked(s.End(), 0), {})));
      } else {
        std::vector<LangElement*> body(statements.begin() + static_cast<ptrdiff_t>(i + 1),
                                       statements.begin() + static_cast<ptrdiff_t>(next));
        Span span = CombineSpans(body.front() ? body.front()->Span() : Span::Invalid(),
                                 body.back() ? body.back()->Span() : Span::Invalid());
        ns->SetBody(static_cast<BlockStmt*>(factory_->SimpleBlock(span, body)));
        statements.erase(statements.begin() + static_cast<ptrdiff_t>(i + 1),
                         statements.begin() + static_cast<ptrdiff_t>(next));
      }
    } else {
      braced = true;
    }
    if (simple && braced) Report(ns->QualifiedName().Span, Errors::FatalErrors::MixedNamespaceDeclaration);
  }
}

LangElement* Parser::CreateIfStatement(std::span<IfStatement> branches) {
  ConditionalStmt* next = nullptr;
  for (size_t i = branches.size(); i-- > 0;) {
    IfStatement& b = branches[i];
    LangElement* body = b.Body;
    if (b.ColonBody) body = FinalizeColonBlock(b.BranchSpan, b.ColonBody.get(), b.Closing);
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
  const SemanticValueType& v = V(i);
  if (v.Object().Kind == ValueObjectKind::Node) {
    return std::make_shared<NodeListValue>(ParserLists::NewList<LangElement*>(NodeOf(v)));
  }
  auto* list = ListOf<LangElement*>(i);
  return std::make_shared<NodeListValue>(list ? std::move(*list) : NodeListValue());
}

PooledList<LangElement*>* Parser::StatementsAt(int32_t i) {
  const SemanticValueType& v = V(i);
  if (v.Object().Kind != ValueObjectKind::Node) return ListOf<LangElement*>(i);
  if (!oneStatement_) oneStatement_ = ParserLists::NewList<LangElement*>();
  oneStatement_->assign(1, NodeOf(v));
  return &oneStatement_;
}

void Parser::FinishColonIfStatement(std::vector<IfStatement>& branches, Span keyword, Tokens token) {
  if (branches.empty()) return;
  IfStatement& last = branches.back();
  if (last.BranchSpan.IsValid() && keyword.IsValid()) {
    last.BranchSpan = Span::FromBounds(last.BranchSpan.Start, std::max(last.BranchSpan.Start, keyword.Start));
  }
  last.Closing = token;
}

// inner_statement_list: %empty (143) has no action: a block without a
// statement has no list, a list of one statement is the statement itself (see
// StatementsAt), and the second statement starts the pooled list.
void Parser::AppendStatement() {
  LangElement* s = N(2);
  if (!s) {
    ResultForOverwrite();
    return;
  }
  const SemanticValueType& before = V(1);
  const ObjectRef& o = before.Object();
  if (!o) {
    SetNode(s);
    return;
  }
  if (o.Kind == ValueObjectKind::Node) {
    LangElement* first = NodeOf(before);
    SetBox<PooledList<LangElement*>>(ParserLists::NewList<LangElement*>(first, s));
    return;
  }
  PooledList<LangElement*>* list = ListOf<LangElement*>(1);
  (*list)->push_back(s);
  // The list of $1 is the result as it stands.
  ResultForOverwrite();
}

void Parser::BracedBlock() { SetNode(FinalizeBlock(At(), StatementsAt(2))); }

void Parser::ExpressionStatement() {
  if (basic_) SetNode(basic_->ExpressionStatementOf(At(), N(1)));
  else SetNode(factory_->ExpressionStmt(At(), N(1)));
}

void Parser::ReturnStatement() { SetNode(factory_->Jump(At(), JumpStmt::Types::Return, N(2))); }

// The first branch of an if statement is boxed on its own (most have no
// other); an elseif starts the list of branches.
void Parser::StartIf() {
  SetRecord(IfStatement{N(3), N(5), nullptr, static_cast<Tokens>(0), At(), CombineSpans(P(2), P(4))});
}

void Parser::IfWithoutElse() {
  if (IfStatement* only = TryBoxOf<IfStatement>(V(1))) {
    SetNode(CreateIfStatement(std::span<IfStatement>(only, 1)));
    return;
  }
  SetNode(CreateIfStatement(**ListOf<IfStatement>(1)));
}

void Parser::PassSecond() { ResultForOverwrite() = std::move(V(2)); }

void Parser::ActionStatement(int32_t rule) {
  switch (rule) {
    case 142:
      AppendStatement();
      break;
    case 146:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case 147:
      SetNode(factory_->HaltCompiler(At()));
      Report(At(), Errors::FatalErrors::InvalidHaltCompiler);
      break;
    case 148:
      BracedBlock();
      break;
    case 149:
      SetNode(FinalizeBlock(At(), StatementsAt(2)));
      yyerrok();
      break;
    case 150:
    case 151:
      PassSecond();
      break;
    case 152:
      SetNode(factory_->While(At(), N(3), CombineSpans(P(2), P(4)), N(6)));
      break;
    case 153:
      SetNode(factory_->Do(At(), N(3), N(6), CombineSpans(P(5), P(7)), P(4)));
      break;
    case 154: {
      auto* a = ListOf<LangElement*>(3);
      auto* b = ListOf<LangElement*>(5);
      auto* c = ListOf<LangElement*>(7);
      SetNode(factory_->For(At(), AsNodes(a), AsNodes(b), AsNodes(c), CombineSpans(P(2), P(8)), N(10)));
      break;
    }
    case 155: {
      SwitchObject* sw = Box<SwitchObject>(6);
      SetNode(factory_->Switch(At(), N(3), CombineSpans(P(2), P(4)), AsNodes(&sw->Items), sw->Closing, sw->ClosingSpan));
      break;
    }
    case 156:
      SetNode(factory_->Jump(At(), JumpStmt::Types::Break, N(2)));
      break;
    case 157:
      SetNode(factory_->Jump(At(), JumpStmt::Types::Continue, N(2)));
      break;
    case 158:
      ReturnStatement();
      break;
    case 159:
      SetNode(factory_->Global(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case 160:
      SetNode(factory_->Static(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case 161:
      SetNode(factory_->Echo(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case 162:
      SetNode(factory_->Echo(At(), AsNodes(ListOf<LangElement*>(2))));
      yyerrok();
      break;
    case 163:
      SetNode(factory_->InlineHtml(At(), Str(1)));
      break;
    case 164:
      ExpressionStatement();
      break;
    case 165:
      SetNode(N(1) ? factory_->ExpressionStmt(P(1), N(1)) : nullptr);
      yyerrok();
      break;
    case 166: {
      std::vector<LangElement*> vars = Nodes(3);
      if (V(4).Bool()) vars.push_back(nullptr);
      SetNode(factory_->Unset(At(), vars));
      break;
    }
    case 167:
      SetNode(factory_->Foreach(At(), N(3), nullptr, Box<ForeachVar*>(5) ? *Box<ForeachVar*>(5) : nullptr, N(8)));
      break;
    case 168:
      SetNode(factory_->Foreach(At(), N(3), Box<ForeachVar*>(5) ? *Box<ForeachVar*>(5) : nullptr,
                                Box<ForeachVar*>(7) ? *Box<ForeachVar*>(7) : nullptr, N(10)));
      break;
    case 169:
      SetNode(factory_->Declare(At(), AsNodes(ListOf<LangElement*>(3)), N(5)));
      break;
    case 170:
      SetNode(factory_->EmptyStmt(At()));
      break;
    case 171: {
      LangElement* body = FinalizeBlock(CombineSpans(P(2), P(4)), StatementsAt(3));
      SetNode(factory_->TryCatch(At(), body, AsNodes(ListOf<LangElement*>(6)), N(7)));
      break;
    }
    case 172:
      SetNode(factory_->Goto(At(), Str(2), P(2)));
      break;
    case 173:
      SetNode(factory_->Label(At(), Str(1), P(1)));
      break;
    case 174:
      SetNode(factory_->ExpressionStmt(At(), factory_->UnaryOperation(At(), Operations::VoidCast, N(2))));
      break;
    case 175:
      NewListResult<LangElement*>();
      break;
    case 176: {
      std::vector<LangElement*> types = Nodes(4);
      TypeRef* typeRef = factory_->TypeReference(P(4), NodeList(types));
      LangElement* body = FinalizeBlock(CombineSpans(P(7), P(9)), StatementsAt(8));
      AppendResult<LangElement*>(
          1, factory_->Catch(CombineSpans(P(2), P(9)), typeRef, Ast::NodeCast<DirectVarUse>(N(5)), body));
      break;
    }
    case 178:
      SetNode(factory_->Variable(P(1), VariableNameAt(1), static_cast<LangElement*>(nullptr), true));
      break;
    case 179:
      NewListResult<LangElement*>(CreateTypeRef(QualifiedNameAt(1), false));
      break;
    case 180:
      AppendResult<LangElement*>(1, CreateTypeRef(QualifiedNameAt(3), false));
      break;
    case 182:
      SetNode(factory_->Finally(At(), FinalizeBlock(CombineSpans(P(2), P(4)), StatementsAt(3))));
      break;
    case 183:
      NewListResult<LangElement*>(N(1));
      break;
    case 184:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 190: {
      std::span<FormalParam* const> params = Params(V(6), params_);
      LangElement* body = FinalizeBlock(CombineSpans(P(11), P(13)), StatementsAt(12));
      LangElement* node = factory_->Function(At(), IsConditional(), V(2).Long() == 1, PhpMemberAttributes::None,
                                             TypeOf(8), NameAt(3), P(3), {}, params, CombineSpans(P(5), P(7)), body);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 219:
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), N(1), false));
      break;
    case 220:
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), N(2), true));
      break;
    case 221: {
      std::span<const ArrayItem> items = Items(3);
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), factory_->List(At(), items, true), false));
      break;
    }
    case 222: {
      std::span<const ArrayItem> items = Items(2);
      SetRecord<ForeachVar*>(factory_->ForeachVariable(At(), factory_->List(At(), items, false), false));
      break;
    }
    case 224:
    case 226:
    case 228:
    case 248: {
      Tokens closing = rule == 224 ? Tokens::T_ENDFOR
                       : rule == 226 ? Tokens::T_ENDFOREACH
                       : rule == 228 ? Tokens::T_ENDDECLARE
                                     : Tokens::T_ENDWHILE;
      Span span = P(1).IsValid() && P(3).IsValid() ? Span::FromBounds(P(1).Start, P(3).Start) : At();
      SetNode(FinalizeColonBlock(span, StatementsAt(2), closing));
      break;
    }
    case 229:
    case 230:
    case 231:
    case 232: {
      int32_t list = (rule == 229 || rule == 231) ? 2 : 3;
      int32_t closing = list + 1;
      if (SwitchObject* sw = Box<SwitchObject>(list)) {
        sw->WithClosingToken(rule <= 230 ? static_cast<Tokens>('}') : Tokens::T_ENDSWITCH, P(closing));
      }
      ResultForOverwrite() = std::move(V(list));
      break;
    }
    case 233:
      SetBox(SwitchObject());
      break;
    case 234: {
      Result() = V(1);
      LangElement* block = FinalizeCaseBlock(CombineSpans(P(4), P(5)), StatementsAt(5));
      LangElement* item = factory_->Case(CombineAll({P(2), P(3), P(4), P(5)}), N(3), block);
      Box<SwitchObject>(1)->Items->push_back(item);
      break;
    }
    case 235: {
      Result() = V(1);
      LangElement* block = FinalizeCaseBlock(CombineSpans(P(3), P(4)), StatementsAt(4));
      LangElement* item = factory_->Case(CombineSpans(P(2), P(3), P(4)), nullptr, block);
      Box<SwitchObject>(1)->Items->push_back(item);
      break;
    }
    case 249:
      StartIf();
      break;
    case 250: {
      IfStatement branch{N(4), N(6), nullptr, static_cast<Tokens>(0), CombineSpans(P(2), P(5), P(6)),
                         CombineSpans(P(3), P(5))};
      if (IfStatement* first = TryBoxOf<IfStatement>(V(1))) {
        SetBox<PooledList<IfStatement>>(ParserLists::NewList<IfStatement>(std::move(*first), std::move(branch)));
      } else {
        AppendResult<IfStatement>(1, std::move(branch));
      }
      break;
    }
    case 251:
      IfWithoutElse();
      break;
    case 252: {
      IfStatement otherwise{nullptr, N(3), nullptr, static_cast<Tokens>(0), CombineSpans(P(2), P(3)), Span::Invalid()};
      if (IfStatement* first = TryBoxOf<IfStatement>(V(1))) {
        std::array<IfStatement, 2> both{std::move(*first), std::move(otherwise)};
        SetNode(CreateIfStatement(both));
        break;
      }
      auto& list = **ListOf<IfStatement>(1);
      list.push_back(std::move(otherwise));
      SetNode(CreateIfStatement(list));
      break;
    }
    case 253: {
      auto body = ColonBodyAt(6);
      NewListResult<IfStatement>(
          IfStatement{N(3), nullptr, std::move(body), static_cast<Tokens>(0), At(), CombineSpans(P(2), P(4))});
      break;
    }
    case 254: {
      auto& list = **ListOf<IfStatement>(1);
      FinishColonIfStatement(list, P(2), Tokens::T_ELSEIF);
      auto body = ColonBodyAt(7);
      list.push_back(IfStatement{N(4), nullptr, std::move(body), static_cast<Tokens>(0), CombineSpans(P(2), P(6), P(7)),
                                 CombineSpans(P(3), P(5))});
      ResultForOverwrite();
      break;
    }
    case 255: {
      auto& list = **ListOf<IfStatement>(1);
      FinishColonIfStatement(list, P(2), Tokens::T_ENDIF);
      SetNode(CreateIfStatement(list));
      break;
    }
    case 256: {
      auto& list = **ListOf<IfStatement>(1);
      FinishColonIfStatement(list, P(2), Tokens::T_ELSE);
      auto body = ColonBodyAt(4);
      Span span = P(2).IsValid() && P(5).IsValid() ? Span::FromBounds(P(2).Start, P(5).Start) : P(2);
      list.push_back(IfStatement{nullptr, nullptr, std::move(body), Tokens::T_ENDIF, span, Span::Invalid()});
      SetNode(CreateIfStatement(list));
      break;
    }
    case 322:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 323:
      NewListResult<LangElement*>(N(1));
      break;
    case 325:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 326:
      NewListResult<LangElement*>(N(1));
      break;
    case 327: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(1);
      SetNode(factory_->StaticVarDecl(At(), v.Name, v.Initializer));
      break;
    }
    case 394: {
      LangElement* node = factory_->GlobalConstDecl(At(), false, VariableNameAt(1), P(1), N(3));
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case 395:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 396:
      NewListResult<LangElement*>(N(1));
      break;
    case 398:
      NewListResult<LangElement*>();
      break;
    case 400:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 401:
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
