// Actions of expressions and operators: assignments, binary and unary
// operators, casts, new, match, isset, include and the other special forms.
#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

// Builds the node for `++` and `--`, where `post` tells that the operator follows the operand. An
// operand that is not a VariableUse is reported as an error and returned by itself, so the tree
// goes on without the operator. The error is placed on the operand, or on the whole expression if
// there is none.
LangElement* Parser::CreateIncDec(Span span, LangElement* variable, bool increment, bool post) {
  if (NodeCast<VariableUse>(variable)) return factory_->IncrementDecrement(span, variable, increment, post);
  Report(variable ? variable->Span() : span, Errors::FatalErrors::CheckVarUseFault);
  return variable;
}

// Works as ActionDeclaration does, for the expression rules: each case picks its operands by their
// place in the rule and leaves one node or list as the result. Rules without a case take the
// default action.
void Parser::ActionExpression(int32_t rule) {
  switch (rule) {
    // ---- new
    case Rules::new_dereferenceable__T_NEW_class_name_reference_argument_list: {
      // The signature is a local value and the span on the next line looks into its parameters, so
      // it has to live until the factory call returns.
      CallSignature sig = FinalizeCallSignature(P(3), V(3));
      SetNode(factory_->New(At(), TypeOf(2), std::span<const ActualParam>(sig.Parameters.data(), sig.Parameters.size()),
                            P(3)));
      break;
    }
    case Rules::new_dereferenceable__T_NEW_anonymous_class:
    case Rules::new_dereferenceable__T_NEW_attributes_anonymous_class: {
      // The rule with attributes, 406, has one symbol more, which moves the class from the second
      // place to the third. Both literals must follow the numbering of the grammar.
      AnonymousClass* anon = Box<AnonymousClass>(rule == 405 ? 2 : 3);
      if (rule == 406) {
        if (auto* t = NodeCast<AnonymousTypeRef>(anon->Type)) {
          // In `new #[A] class {}` the attributes belong to the class and not to the `new`
          // expression, so they are put on the declaration inside the type reference. The returned
          // node is not needed here, as the expression is built from the type.
          FinalizeAttributes(static_cast<LangElement*>(t->TypeDeclaration()), ListOf<LangElement*>(2));
        }
      }
      // At most one of the two sources is used, and the signature goes first. If the class was
      // written without arguments, the span stays empty.
      std::span<const ActualParam> args;
      if (anon->Signature) {
        args = std::span<const ActualParam>(anon->Signature->Parameters.data(), anon->Signature->Parameters.size());
      } else if (anon->Arguments) {
        args = std::span<const ActualParam>(anon->Arguments->data(), anon->Arguments->size());
      }
      SetNode(factory_->New(At(), anon->Type, args, anon->ArgumentsSpan));
      break;
    }
    case Rules::new_non_dereferenceable__T_NEW_class_name_reference:
      // `new Foo` without parentheses passes nullopt and an invalid span, whereas `new Foo()` goes
      // through the first rule and passes a real argument list.
      SetNode(factory_->New(At(), TypeOf(2), std::nullopt, Span::Invalid()));
      break;

    // ---- assignments
    case Rules::expr__T_LIST_lparen_array_pair_list_rparen_assign_expr: {
      std::span<const ArrayItem> items = Items(3);
      // The last argument tells `list(...)` from the short `[...]` form below, which passes false;
      // the assignment around it is the same for both.
      LangElement* list = factory_->List(SpanFromTo(P(1), P(4)), items, true);
      SetNode(factory_->Assignment(At(), list, N(6), Operations::AssignValue));
      break;
    }
    case Rules::expr__lbracket_array_pair_list_rbracket_assign_expr: {
      std::span<const ArrayItem> items = Items(2);
      LangElement* list = factory_->List(CombineSpans(P(1), P(3)), items, false);
      SetNode(factory_->Assignment(At(), list, N(5), Operations::AssignValue));
      break;
    }
    case Rules::expr__variable_assign_expr:
      // The plain and the compound assignments share the shape `variable operator expr`, so Assign
      // is told nothing but the operation.
      SetNode(Assign(Operations::AssignValue));
      break;
    case Rules::expr__variable_assign_ampersand_variable:
      // `=` and `&` are two symbols, which puts the right-hand side in fourth place instead of
      // third.
      SetNode(factory_->Assignment(At(), N(1), N(4), Operations::AssignRef));
      break;
    case Rules::expr__variable_assign_ampersand_new_dereferenceable:
    case Rules::expr__variable_assign_ampersand_new_non_dereferenceable:
      // `$a = &new C` still gives the normal reference assignment; the deprecation is reported
      // next to it and does not replace the node.
      SetNode(factory_->Assignment(At(), N(1), N(4), Operations::AssignRef));
      Report(At(), Errors::Warnings::AssignNewAsRefIsDeprecated);
      break;
    case Rules::expr__T_CLONE_clone_argument_list:
      SetNode(factory_->Clone(At(), FinalizeCallSignature(P(2), V(2))));
      break;
    case Rules::expr__T_CLONE_lparen_T_ELLIPSIS_rparen: {
      // For `clone(...)` the signature is first made with an empty span at the start of the
      // ellipsis. The next line keeps its parameters but gives it the span from the opening to the
      // closing parenthesis.
      CallSignature sig = CallSignature::CreateCallableConvert(Arena(), Span::Unchecked(P(3).Start, 0));
      SetNode(factory_->Clone(At(), CallSignature(sig.Parameters, CombineSpans(P(2), P(4)))));
      break;
    }
    case Rules::expr__T_CLONE_expr: {
      // `clone $x` is wrapped as a call with one argument, so all three forms give the same kind
      // of node. The invalid span shows that there were no parentheses. The one-element array is
      // made in the arena, because the local argument ends with this block.
      ActualParam arg = factory_->ActualParameter(P(2), N(2), 0, std::nullopt);
      SetNode(factory_->Clone(At(), CallSignature(Arena().NewArray<ActualParam>({arg}), Span::Invalid())));
      break;
    }
    case Rules::expr__variable_T_PLUS_EQUAL_expr: SetNode(Assign(Operations::AssignAdd)); break;
    case Rules::expr__variable_T_MINUS_EQUAL_expr: SetNode(Assign(Operations::AssignSub)); break;
    case Rules::expr__variable_T_MUL_EQUAL_expr: SetNode(Assign(Operations::AssignMul)); break;
    case Rules::expr__variable_T_POW_EQUAL_expr: SetNode(Assign(Operations::AssignPow)); break;
    case Rules::expr__variable_T_DIV_EQUAL_expr: SetNode(Assign(Operations::AssignDiv)); break;
    case Rules::expr__variable_T_CONCAT_EQUAL_expr: SetNode(Assign(Operations::AssignAppend)); break;
    case Rules::expr__variable_T_MOD_EQUAL_expr: SetNode(Assign(Operations::AssignMod)); break;
    case Rules::expr__variable_T_AND_EQUAL_expr: SetNode(Assign(Operations::AssignAnd)); break;
    case Rules::expr__variable_T_OR_EQUAL_expr: SetNode(Assign(Operations::AssignOr)); break;
    case Rules::expr__variable_T_XOR_EQUAL_expr: SetNode(Assign(Operations::AssignXor)); break;
    case Rules::expr__variable_T_SL_EQUAL_expr: SetNode(Assign(Operations::AssignShiftLeft)); break;
    case Rules::expr__variable_T_SR_EQUAL_expr: SetNode(Assign(Operations::AssignShiftRight)); break;
    case Rules::expr__variable_T_COALESCE_EQUAL_expr: SetNode(Assign(Operations::AssignCoalesce)); break;
    // The two flags are increment and post: `$i++` is true, true and `--$i` is false, false. The
    // operand is the first symbol in the postfix forms and the second in the prefix forms.
    case Rules::expr__variable_T_INC: SetNode(CreateIncDec(At(), N(1), true, true)); break;
    case Rules::expr__T_INC_variable: SetNode(CreateIncDec(At(), N(2), true, false)); break;
    case Rules::expr__variable_T_DEC: SetNode(CreateIncDec(At(), N(1), false, true)); break;
    case Rules::expr__T_DEC_variable: SetNode(CreateIncDec(At(), N(2), false, false)); break;

    // ---- binary operators: the operator token names the operation
    case Rules::expr__expr_T_BOOLEAN_OR_expr: SetNode(BinaryOp(Tokens::T_BOOLEAN_OR)); break;
    case Rules::expr__expr_T_BOOLEAN_AND_expr: SetNode(BinaryOp(Tokens::T_BOOLEAN_AND)); break;
    case Rules::expr__expr_T_LOGICAL_OR_expr: SetNode(BinaryOp(Tokens::T_LOGICAL_OR)); break;
    case Rules::expr__expr_T_LOGICAL_AND_expr: SetNode(BinaryOp(Tokens::T_LOGICAL_AND)); break;
    case Rules::expr__expr_T_LOGICAL_XOR_expr: SetNode(BinaryOp(Tokens::T_LOGICAL_XOR)); break;
    // A one-character operator has its character code as its token number, hence the casts of
    // character literals here and below.
    case Rules::expr__expr_pipe_expr: SetNode(BinaryOp(static_cast<Tokens>('|'))); break;
    // PHP's grammar splits `&` into two tokens by what follows it, so that `&$x` in a parameter
    // list can be recognised. Between two expressions the split has no meaning: `$a & 1` comes in
    // as 401 and `$a & $b` as 400, and BinaryOp has to treat both as bitwise and.
    case Rules::expr__expr_T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG_expr: SetNode(BinaryOp(static_cast<Tokens>(401))); break;
    case Rules::expr__expr_T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG_expr: SetNode(BinaryOp(static_cast<Tokens>(400))); break;
    case Rules::expr__expr_caret_expr: SetNode(BinaryOp(static_cast<Tokens>('^'))); break;
    case Rules::expr__expr_dot_expr: SetNode(BinaryOp(static_cast<Tokens>('.'))); break;
    case Rules::expr__expr_plus_expr: SetNode(BinaryOp(static_cast<Tokens>('+'))); break;
    case Rules::expr__expr_minus_expr: SetNode(BinaryOp(static_cast<Tokens>('-'))); break;
    case Rules::expr__expr_star_expr: SetNode(BinaryOp(static_cast<Tokens>('*'))); break;
    case Rules::expr__expr_T_POW_expr: SetNode(BinaryOp(Tokens::T_POW)); break;
    case Rules::expr__expr_slash_expr: SetNode(BinaryOp(static_cast<Tokens>('/'))); break;
    case Rules::expr__expr_percent_expr: SetNode(BinaryOp(static_cast<Tokens>('%'))); break;
    case Rules::expr__expr_T_SL_expr: SetNode(BinaryOp(Tokens::T_SL)); break;
    case Rules::expr__expr_T_SR_expr: SetNode(BinaryOp(Tokens::T_SR)); break;
    case Rules::expr__expr_T_IS_IDENTICAL_expr: SetNode(BinaryOp(Tokens::T_IS_IDENTICAL)); break;
    case Rules::expr__expr_T_IS_NOT_IDENTICAL_expr: SetNode(BinaryOp(Tokens::T_IS_NOT_IDENTICAL)); break;
    case Rules::expr__expr_T_IS_EQUAL_expr: SetNode(BinaryOp(Tokens::T_IS_EQUAL)); break;
    case Rules::expr__expr_T_IS_NOT_EQUAL_expr: SetNode(BinaryOp(Tokens::T_IS_NOT_EQUAL)); break;
    // 399 is the token number of `|>`, which must not be confused with the single `|` above. Like
    // 400 and 401 it is written as a number and has to follow the grammar.
    case Rules::expr__expr_T_PIPE_OPERATOR_expr: SetNode(BinaryOp(static_cast<Tokens>(399))); break;
    case Rules::expr__expr_less_expr: SetNode(BinaryOp(static_cast<Tokens>('<'))); break;
    case Rules::expr__expr_T_IS_SMALLER_OR_EQUAL_expr: SetNode(BinaryOp(Tokens::T_IS_SMALLER_OR_EQUAL)); break;
    case Rules::expr__expr_greater_expr: SetNode(BinaryOp(static_cast<Tokens>('>'))); break;
    case Rules::expr__expr_T_IS_GREATER_OR_EQUAL_expr: SetNode(BinaryOp(Tokens::T_IS_GREATER_OR_EQUAL)); break;
    case Rules::expr__expr_T_SPACESHIP_expr: SetNode(BinaryOp(Tokens::T_SPACESHIP)); break;
    case Rules::expr__expr_T_COALESCE_expr: SetNode(BinaryOp(Tokens::T_COALESCE)); break;

    // ---- unary operators and casts
    case Rules::expr__plus_expr: SetNode(UnaryOp(Operations::Plus)); break;
    case Rules::expr__minus_expr: SetNode(UnaryOp(Operations::Minus)); break;
    case Rules::expr__bang_expr: SetNode(UnaryOp(Operations::LogicNegation)); break;
    case Rules::expr__tilde_expr: SetNode(UnaryOp(Operations::BitNegation)); break;
    case Rules::expr__T_INT_CAST_expr: SetNode(UnaryOp(Operations::Int64Cast)); break;
    case Rules::expr__T_DOUBLE_CAST_expr: SetNode(UnaryOp(Operations::DoubleCast)); break;
    case Rules::expr__T_STRING_CAST_expr: SetNode(UnaryOp(Operations::StringCast)); break;
    case Rules::expr__T_ARRAY_CAST_expr: SetNode(UnaryOp(Operations::ArrayCast)); break;
    case Rules::expr__T_OBJECT_CAST_expr: SetNode(UnaryOp(Operations::ObjectCast)); break;
    case Rules::expr__T_BOOL_CAST_expr: SetNode(UnaryOp(Operations::BoolCast)); break;
    case Rules::expr__T_UNSET_CAST_expr: SetNode(UnaryOp(Operations::UnsetCast)); break;
    case Rules::expr__at_expr: SetNode(UnaryOp(Operations::AtSign)); break;
    case Rules::expr__T_PRINT_expr: SetNode(UnaryOp(Operations::Print)); break;

    case Rules::expr__expr_T_INSTANCEOF_class_name_reference:
      SetNode(factory_->InstanceOf(At(), N(1), TypeOf(3)));
      break;
    case Rules::expr__lparen_expr_rparen:
      // Parentheses are kept as a node of their own instead of being dropped, so the tree still
      // shows where they were written, and the span covers them.
      SetNode(factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('(')));
      break;
    case Rules::expr__expr_question_expr_colon_expr:
      SetNode(factory_->ConditionalEx(At(), N(1), N(3), N(5)));
      break;
    case Rules::expr__expr_question_colon_expr:
      // The short form `$a ?: $b` has no middle part, which null marks. `?` and `:` are two
      // symbols, so the last operand is the fourth.
      SetNode(factory_->ConditionalEx(At(), N(1), nullptr, N(4)));
      break;
    case Rules::expr__T_EXIT_exit_expr:
      SetNode(factory_->Exit(At(), N(2)));
      break;
    case Rules::expr__backticks_expr:
      SetNode(factory_->Shell(At(), N(1)));
      break;
    case Rules::expr__T_YIELD:
      // The arguments after the span are key and value. A bare `yield` has neither, `yield $v`
      // leaves the key null, and `yield $k => $v` fills both.
      SetNode(factory_->Yield(At(), nullptr, nullptr));
      break;
    case Rules::expr__T_YIELD_expr:
      SetNode(factory_->Yield(At(), nullptr, N(2)));
      break;
    case Rules::expr__T_YIELD_expr_T_DOUBLE_ARROW_expr:
      SetNode(factory_->Yield(At(), N(2), N(4)));
      break;
    case Rules::expr__T_YIELD_FROM_expr:
      SetNode(factory_->YieldFrom(At(), N(2)));
      break;
    case Rules::expr__T_THROW_expr:
      SetNode(factory_->Throw(At(), N(2)));
      break;
    case Rules::expr__attributes_inline_function:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case Rules::expr__T_STATIC_inline_function:
      SetNode(MakeLambdaStatic(N(2), At()));
      break;
    case Rules::expr__attributes_T_STATIC_inline_function:
      // The closure is made static first and then gets its attributes. The span given to it covers
      // the whole expression, so it starts at the attributes and not at `static`.
      SetNode(FinalizeAttributes(MakeLambdaStatic(N(3), At()), ListOf<LangElement*>(1)));
      break;

    // ---- match
    case Rules::match__T_MATCH_lparen_expr_rparen_lbrace_match_arm_list_rbrace:
      SetNode(factory_->Match(At(), N(3), AsNodes(ListOf<LangElement*>(6))));
      break;
    case Rules::match_arm_list__empty:
      NewListResult<LangElement*>();
      break;
    case Rules::match_arm_list__non_empty_match_arm_list_possible_comma:
      // The first symbol's list is the result as it stands. A comma after the last arm leaves no
      // trace, unlike in parameter lists, where it adds a null entry.
      ResultForOverwrite();
      break;
    case Rules::non_empty_match_arm_list__match_arm:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::non_empty_match_arm_list__non_empty_match_arm_list_comma_match_arm:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::match_arm__match_arm_cond_list_possible_comma_T_DOUBLE_ARROW_expr: {
      std::vector<Expression*> conditions;
      // The cast is unchecked and relies on the condition list being filled from `expr` symbols
      // alone. A trailing comma before the arrow is not recorded.
      for (LangElement* c : Nodes(1)) conditions.push_back(static_cast<Expression*>(c));
      SetNode(factory_->MatchArm(At(), conditions, N(4)));
      break;
    }
    case Rules::match_arm__T_DEFAULT_possible_comma_T_DOUBLE_ARROW_expr:
      // The default arm is known by its empty condition list. No other arm can have one, as a
      // condition list starts with one expression.
      SetNode(factory_->MatchArm(At(), {}, N(4)));
      break;
    case Rules::match_arm_cond_list__expr:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::match_arm_cond_list__match_arm_cond_list_comma_expr:
      AppendResult<LangElement*>(1, N(3));
      break;

    // ---- isset, empty, include, eval
    case Rules::internal_functions_in_yacc__T_ISSET_lparen_isset_variables_possible_comma_rparen: {
      // The list is copied so that the null entry for a trailing comma can be added without
      // touching the parsed one: `isset($a, $b,)` passes three entries, the last of them null.
      std::vector<LangElement*> vars = Nodes(3);
      if (V(4).Bool()) vars.push_back(nullptr);
      SetNode(factory_->Isset(At(), vars));
      break;
    }
    case Rules::internal_functions_in_yacc__T_EMPTY_lparen_expr_rparen:
      SetNode(factory_->Empty(At(), N(3)));
      break;
    case Rules::internal_functions_in_yacc__T_INCLUDE_expr:
      // The four inclusion forms differ in the kind they pass. Each also records whether it stands
      // in conditional code, as type declarations do.
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::Include, N(2)));
      break;
    case Rules::internal_functions_in_yacc__T_INCLUDE_ONCE_expr:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::IncludeOnce, N(2)));
      break;
    case Rules::internal_functions_in_yacc__T_EVAL_lparen_expr_rparen:
      // The expression is the third symbol because of the opening parenthesis; in the include and
      // require rules, which have none of their own, it is the second.
      SetNode(factory_->Eval(At(), N(3)));
      break;
    case Rules::internal_functions_in_yacc__T_REQUIRE_expr:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::Require, N(2)));
      break;
    case Rules::internal_functions_in_yacc__T_REQUIRE_ONCE_expr:
      SetNode(factory_->Inclusion(At(), IsConditional(), InclusionTypes::RequireOnce, N(2)));
      break;
    case Rules::isset_variables__isset_variable:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::isset_variables__isset_variables_comma_isset_variable:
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
