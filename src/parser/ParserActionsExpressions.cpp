// Actions of expressions and operators: assignments, binary and unary
// operators, casts, new, match, isset, include and the other special forms.
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

LangElement* Parser::CreateIncDec(Span span, LangElement* variable, bool increment, bool post) {
  if (NodeCast<VariableUse>(variable)) return factory_->IncrementDecrement(span, variable, increment, post);
  Report(variable ? variable->Span() : span, Errors::FatalErrors::CheckVarUseFault);
  return variable;
}

void Parser::ActionExpression(int32_t rule) {
  switch (rule) {
    // ---- new
    case 404: {
      CallSignature sig = FinalizeCallSignature(P(3), V(3));
      SetNode(factory_->New(At(), TypeOf(2), std::span<const ActualParam>(sig.Parameters.data(), sig.Parameters.size()),
                            P(3)));
      break;
    }
    case 405:
    case 406: {
      AnonymousClass* anon = Box<AnonymousClass>(rule == 405 ? 2 : 3);
      if (rule == 406) {
        if (auto* t = NodeCast<AnonymousTypeRef>(anon->Type)) {
          FinalizeAttributes(static_cast<LangElement*>(t->TypeDeclaration()), ListOf<LangElement*>(2));
        }
      }
      std::span<const ActualParam> args;
      if (anon->Signature) {
        args = std::span<const ActualParam>(anon->Signature->Parameters.data(), anon->Signature->Parameters.size());
      } else if (anon->Arguments) {
        args = std::span<const ActualParam>(anon->Arguments->data(), anon->Arguments->size());
      }
      SetNode(factory_->New(At(), anon->Type, args, anon->ArgumentsSpan));
      break;
    }
    case 407:
      SetNode(factory_->New(At(), TypeOf(2), std::nullopt, Span::Invalid()));
      break;

    // ---- assignments
    case 409: {
      std::span<const ArrayItem> items = Items(3);
      LangElement* list = factory_->List(SpanFromTo(P(1), P(4)), items, true);
      SetNode(factory_->Assignment(At(), list, N(6), Operations::AssignValue));
      break;
    }
    case 410: {
      std::span<const ArrayItem> items = Items(2);
      LangElement* list = factory_->List(CombineSpans(P(1), P(3)), items, false);
      SetNode(factory_->Assignment(At(), list, N(5), Operations::AssignValue));
      break;
    }
    case 411:
      SetNode(Assign(Operations::AssignValue));
      break;
    case 412:
      SetNode(factory_->Assignment(At(), N(1), N(4), Operations::AssignRef));
      break;
    case 413:
    case 414:
      SetNode(factory_->Assignment(At(), N(1), N(4), Operations::AssignRef));
      Report(At(), Errors::Warnings::AssignNewAsRefIsDeprecated);
      break;
    case 415:
      SetNode(factory_->Clone(At(), FinalizeCallSignature(P(2), V(2))));
      break;
    case 416: {
      CallSignature sig = CallSignature::CreateCallableConvert(Arena(), Span::Unchecked(P(3).Start, 0));
      SetNode(factory_->Clone(At(), CallSignature(sig.Parameters, CombineSpans(P(2), P(4)))));
      break;
    }
    case 417: {
      ActualParam arg = factory_->ActualParameter(P(2), N(2), 0, std::nullopt);
      SetNode(factory_->Clone(At(), CallSignature(Arena().NewArray<ActualParam>({arg}), Span::Invalid())));
      break;
    }
    case 418: SetNode(Assign(Operations::AssignAdd)); break;
    case 419: SetNode(Assign(Operations::AssignSub)); break;
    case 420: SetNode(Assign(Operations::AssignMul)); break;
    case 421: SetNode(Assign(Operations::AssignPow)); break;
    case 422: SetNode(Assign(Operations::AssignDiv)); break;
    case 423: SetNode(Assign(Operations::AssignAppend)); break;
    case 424: SetNode(Assign(Operations::AssignMod)); break;
    case 425: SetNode(Assign(Operations::AssignAnd)); break;
    case 426: SetNode(Assign(Operations::AssignOr)); break;
    case 427: SetNode(Assign(Operations::AssignXor)); break;
    case 428: SetNode(Assign(Operations::AssignShiftLeft)); break;
    case 429: SetNode(Assign(Operations::AssignShiftRight)); break;
    case 430: SetNode(Assign(Operations::AssignCoalesce)); break;
    case 431: SetNode(CreateIncDec(At(), N(1), true, true)); break;
    case 432: SetNode(CreateIncDec(At(), N(2), true, false)); break;
    case 433: SetNode(CreateIncDec(At(), N(1), false, true)); break;
    case 434: SetNode(CreateIncDec(At(), N(2), false, false)); break;

    // ---- binary operators: the operator token names the operation
    case 435: SetNode(BinaryOp(Tokens::T_BOOLEAN_OR)); break;
    case 436: SetNode(BinaryOp(Tokens::T_BOOLEAN_AND)); break;
    case 437: SetNode(BinaryOp(Tokens::T_LOGICAL_OR)); break;
    case 438: SetNode(BinaryOp(Tokens::T_LOGICAL_AND)); break;
    case 439: SetNode(BinaryOp(Tokens::T_LOGICAL_XOR)); break;
    case 440: SetNode(BinaryOp(static_cast<Tokens>('|'))); break;
    case 441: SetNode(BinaryOp(static_cast<Tokens>(401))); break;
    case 442: SetNode(BinaryOp(static_cast<Tokens>(400))); break;
    case 443: SetNode(BinaryOp(static_cast<Tokens>('^'))); break;
    case 444: SetNode(BinaryOp(static_cast<Tokens>('.'))); break;
    case 445: SetNode(BinaryOp(static_cast<Tokens>('+'))); break;
    case 446: SetNode(BinaryOp(static_cast<Tokens>('-'))); break;
    case 447: SetNode(BinaryOp(static_cast<Tokens>('*'))); break;
    case 448: SetNode(BinaryOp(Tokens::T_POW)); break;
    case 449: SetNode(BinaryOp(static_cast<Tokens>('/'))); break;
    case 450: SetNode(BinaryOp(static_cast<Tokens>('%'))); break;
    case 451: SetNode(BinaryOp(Tokens::T_SL)); break;
    case 452: SetNode(BinaryOp(Tokens::T_SR)); break;
    case 453: SetNode(BinaryOp(Tokens::T_IS_IDENTICAL)); break;
    case 454: SetNode(BinaryOp(Tokens::T_IS_NOT_IDENTICAL)); break;
    case 455: SetNode(BinaryOp(Tokens::T_IS_EQUAL)); break;
    case 456: SetNode(BinaryOp(Tokens::T_IS_NOT_EQUAL)); break;
    case 457: SetNode(BinaryOp(static_cast<Tokens>(399))); break;
    case 458: SetNode(BinaryOp(static_cast<Tokens>('<'))); break;
    case 459: SetNode(BinaryOp(Tokens::T_IS_SMALLER_OR_EQUAL)); break;
    case 460: SetNode(BinaryOp(static_cast<Tokens>('>'))); break;
    case 461: SetNode(BinaryOp(Tokens::T_IS_GREATER_OR_EQUAL)); break;
    case 462: SetNode(BinaryOp(Tokens::T_SPACESHIP)); break;
    case 463: SetNode(BinaryOp(Tokens::T_COALESCE)); break;

    // ---- unary operators and casts
    case 464: SetNode(UnaryOp(Operations::Plus)); break;
    case 465: SetNode(UnaryOp(Operations::Minus)); break;
    case 466: SetNode(UnaryOp(Operations::LogicNegation)); break;
    case 467: SetNode(UnaryOp(Operations::BitNegation)); break;
    case 475: SetNode(UnaryOp(Operations::Int64Cast)); break;
    case 476: SetNode(UnaryOp(Operations::DoubleCast)); break;
    case 477: SetNode(UnaryOp(Operations::StringCast)); break;
    case 478: SetNode(UnaryOp(Operations::ArrayCast)); break;
    case 479: SetNode(UnaryOp(Operations::ObjectCast)); break;
    case 480: SetNode(UnaryOp(Operations::BoolCast)); break;
    case 481: SetNode(UnaryOp(Operations::UnsetCast)); break;
    case 483: SetNode(UnaryOp(Operations::AtSign)); break;
    case 486: SetNode(UnaryOp(Operations::Print)); break;

    case 468:
      SetNode(factory_->InstanceOf(At(), N(1), TypeOf(3)));
      break;
    case 469:
      SetNode(factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('(')));
      break;
    case 472:
      SetNode(factory_->ConditionalEx(At(), N(1), N(3), N(5)));
      break;
    case 473:
      SetNode(factory_->ConditionalEx(At(), N(1), nullptr, N(4)));
      break;
    case 482:
      SetNode(factory_->Exit(At(), N(2)));
      break;
    case 485:
      SetNode(factory_->Shell(At(), N(1)));
      break;
    case 487:
      SetNode(factory_->Yield(At(), nullptr, nullptr));
      break;
    case 488:
      SetNode(factory_->Yield(At(), nullptr, N(2)));
      break;
    case 489:
      SetNode(factory_->Yield(At(), N(2), N(4)));
      break;
    case 490:
      SetNode(factory_->YieldFrom(At(), N(2)));
      break;
    case 491:
      SetNode(factory_->Throw(At(), N(2)));
      break;
    case 493:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case 494:
      SetNode(MakeLambdaStatic(N(2), At()));
      break;
    case 495:
      SetNode(FinalizeAttributes(MakeLambdaStatic(N(3), At()), ListOf<LangElement*>(1)));
      break;

    // ---- match
    case 238:
      SetNode(factory_->Match(At(), N(3), AsNodes(ListOf<LangElement*>(6))));
      break;
    case 239:
      NewListResult<LangElement*>();
      break;
    case 240:
      ResultForOverwrite();
      break;
    case 241:
      NewListResult<LangElement*>(N(1));
      break;
    case 242:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 243: {
      std::vector<Expression*> conditions;
      for (LangElement* c : Nodes(1)) conditions.push_back(static_cast<Expression*>(c));
      SetNode(factory_->MatchArm(At(), conditions, N(4)));
      break;
    }
    case 244:
      SetNode(factory_->MatchArm(At(), {}, N(4)));
      break;
    case 245:
      NewListResult<LangElement*>(N(1));
      break;
    case 246:
      AppendResult<LangElement*>(1, N(3));
      break;

    // ---- isset, empty, include, eval
    case 625: {
      std::vector<LangElement*> vars = Nodes(3);
      if (V(4).Bool()) vars.push_back(nullptr);
      SetNode(factory_->Isset(At(), vars));
      break;
    }
    case 626:
      SetNode(factory_->Empty(At(), N(3)));
      break;
    case 627:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::Include, N(2)));
      break;
    case 628:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::IncludeOnce, N(2)));
      break;
    case 629:
      SetNode(factory_->Eval(At(), N(3)));
      break;
    case 630:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::Require, N(2)));
      break;
    case 631:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::RequireOnce, N(2)));
      break;
    case 632:
      NewListResult<LangElement*>(N(1));
      break;
    case 633:
      AppendResult<LangElement*>(1, N(3));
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
