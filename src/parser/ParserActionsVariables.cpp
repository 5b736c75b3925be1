// Actions of variables, member and static access, calls and their arguments,
// class name references and array items.
#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

// An argument list is a pooled list, the signature of f(...), one boxed
// (named or unpacked) argument, or one positional argument that travels as
// its expression with its start in the numeric word (see rule 307).
std::span<const ActualParam> Parser::ArgumentsOf(const SemanticValueType& arguments, ActualParam& single) {
  // The returned span owns nothing. It points at single, into the box or into the pooled list, so
  // it holds as long as both the caller's variable and the value stay unchanged.
  const ObjectRef& o = arguments.Object();
  if (!o) return {};
  if (o.Kind == ValueObjectKind::Node) {
    // The argument_list rule stored this offset. An offset of 12 gives an empty span at 12, and a
    // negative one means that the position is not known.
    auto start = static_cast<int32_t>(arguments.Long());
    single = PositionalArgument(start >= 0 ? Span::Unchecked(start, 0) : Span::Invalid(), NodeOf(arguments));
    return std::span<const ActualParam>(&single, 1);
  }
  if (auto* sig = TryBoxOf<CallSignature>(arguments)) {
    return std::span<const ActualParam>(sig->Parameters.data(), sig->Parameters.size());
  }
  if (auto* one = TryBoxOf<ActualParam>(arguments)) return std::span<const ActualParam>(one, 1);
  if (auto* list = TryBoxOf<PooledList<ActualParam>>(arguments)) {
    // A box with a null list falls through to the empty result.
    if (*list) return std::span<const ActualParam>((*list)->data(), (*list)->size());
  }
  return {};
}

// Unlike ArgumentsOf, which gives a view, this puts the arguments into an array of the arena, so
// the signature does not depend on the pooled list or on the local variable after the value is
// dropped.
CallSignature Parser::FinalizeCallSignature(Span parentheses, const SemanticValueType& arguments) {
  // The forms of ArgumentsOf, the commonest (one positional argument, a
  // list) first.
  const ObjectRef& o = arguments.Object();
  if (!o) return CallSignature(ActualParam::EmptyArray(), parentheses);
  if (o.Kind == ValueObjectKind::Node) {
    auto start = static_cast<int32_t>(arguments.Long());
    ActualParam one = PositionalArgument(start >= 0 ? Span::Unchecked(start, 0) : Span::Invalid(), NodeOf(arguments));
    return CallSignature(Arena().NewArray<ActualParam>(std::span<const ActualParam>(&one, 1)), parentheses);
  }
  if (auto* list = TryBoxOf<PooledList<ActualParam>>(arguments)) {
    // A null list and an empty one share the common empty array, so nothing is allocated for them.
    if (!*list || (*list)->empty()) return CallSignature(ActualParam::EmptyArray(), parentheses);
    return CallSignature(
        Arena().NewArray<ActualParam>(std::span<const ActualParam>((*list)->data(), (*list)->size())), parentheses);
  }
  // The parameters are taken over as they are, but the span becomes that of the parentheses given
  // by the caller.
  if (auto* sig = TryBoxOf<CallSignature>(arguments)) return CallSignature(sig->Parameters, parentheses);
  if (auto* one = TryBoxOf<ActualParam>(arguments)) {
    return CallSignature(Arena().NewArray<ActualParam>(std::span<const ActualParam>(one, 1)), parentheses);
  }
  return CallSignature(ActualParam::EmptyArray(), parentheses);
}

// `argument_expr: expr` has no action: a positional argument travels as its
// expression, and only named and unpacked ones are boxed. The argument starts
// where its symbol does.
ActualParam Parser::OtherArgumentAt(int32_t i) {
  const SemanticValueType& v = V(i);
  // The argument is still a symbol of its own here, so its position comes from P(i). The stored
  // offset is needed later, once the parentheses have swallowed the symbol.
  if (v.Object() && v.Object().Kind == ValueObjectKind::Node) return PositionalArgument(P(i), NodeOf(v));
  if (auto* boxed = TryBoxOf<ActualParam>(v)) return *boxed;
  return PositionalArgument(P(i), NodeOf(v));
}

// Likewise `array_pair: expr` has no action: a plain value travels as its
// expression. An empty value is the empty item of `possible_array_pair`.
ArrayItem Parser::ArrayItemAt(int32_t i) {
  const SemanticValueType& v = V(i);
  // An item left out, as the first one in [, $a], becomes a default ArrayItem, which keeps the
  // positions of the items after it.
  if (!v.Object()) return ArrayItem();
  if (v.Object().Kind != ValueObjectKind::Node) {
    if (auto* boxed = TryBoxOf<ArrayItem>(v)) return *boxed;
  }
  // Where basic_ is set, it builds the common plain nodes in place of factory_; its array items
  // take no span. A plain value has no key, hence the null.
  if (basic_) return basic_->ArrayItemOf(nullptr, NodeOf(v));
  return factory_->ArrayItemValue(P(i), nullptr, NodeOf(v));
}

// Gives a view into the list on the value stack, so the items have to be used before the symbol's
// value is replaced. A missing list counts as no items.
std::span<const ArrayItem> Parser::Items(int32_t i) {
  auto* list = ListOf<ArrayItem>(i);
  if (!list || !*list) return {};
  return std::span<const ArrayItem>((*list)->data(), (*list)->size());
}

LangElement* Parser::CreateProperty(Span span, LangElement* memberOf, const SemanticValueType& name) {
  // A string is a name known while parsing, as in $a->b, and an empty value is handled as a name
  // too. Anything else is an expression that yields the name, as in $a->{$b}, and goes through
  // factory_ whether or not basic_ is set.
  if (const ObjectRef& o = name.Object(); !o || o.Kind == ValueObjectKind::String) {
    if (basic_) return basic_->NamedVariable(span, VariableNameOf(name), memberOf, memberOf == nullptr);
    return factory_->Variable(span, VariableNameOf(name), memberOf, memberOf == nullptr);
  }
  return factory_->Variable(span, NodeOf(name), memberOf);
}

LangElement* Parser::CreateStaticProperty(Span span, TypeRef* type, LangElement* variable) {
  // The grammar has already built the part after "::" as an ordinary variable. For A::$b its name
  // b is taken out and a new node is made with the type as its owner.
  if (auto* direct = NodeCast<DirectVarUse>(variable)) return factory_->Variable(span, direct->VarName(), type);
  // In A::$$b the variable is an indirect one whose name expression is $b. That inner expression
  // becomes the name of the static property.
  if (auto* indirect = NodeCast<IndirectVarUse>(variable)) {
    return factory_->Variable(span, static_cast<LangElement*>(indirect->VarNameEx()), type);
  }
  // For any other kind of node the variable itself serves as the name expression.
  return factory_->Variable(span, variable, type);
}

LangElement* Parser::AdjustNullSafeOperator(LangElement* expression, int64_t operatorToken) {
  // The two operators build the same node and differ just in this flag, so a plain -> returns the
  // node untouched. A null expression is passed through.
  if (operatorToken == static_cast<int64_t>(Tokens::T_NULLSAFE_OBJECT_OPERATOR) && expression) {
    expression->SetProperty<std::shared_ptr<const VarLikeConstructUse::NullSafeOperationFlag>>(
        VarLikeConstructUse::NullSafeOperationFlag::Instance());
  }
  return expression;
}

void Parser::ActionLocalVariable() {
  if (basic_) SetNode(basic_->LocalVariable(At(), VariableNameAt(1)));
  else SetNode(factory_->Variable(At(), VariableNameAt(1), static_cast<LangElement*>(nullptr), true));
}

void Parser::ActionVariableSwitch(int32_t rule) {
  switch (rule) {
    // ---- argument lists
    case Rules::argument_list__lparen_non_empty_argument_list_possible_comma_rparen:
    case Rules::clone_argument_list__lparen_non_empty_clone_argument_list_possible_comma_rparen: {
      // One argument came without a list (rule 309 has no action); with a
      // trailing comma, which is one empty last argument, it joins a list.
      bool comma = V(3).Bool();
      const SemanticValueType& arguments = V(2);
      if (auto* list = TryBoxOf<PooledList<ActualParam>>(arguments)) {
        // The empty argument is what records the trailing comma: ($a, $b,) gives three entries,
        // the last of them empty.
        if (*list && comma) (*list)->push_back(ActualParam());
        ResultForOverwrite() = std::move(V(2));
      } else if (!arguments.Object()) {
        ResultForOverwrite() = std::move(V(2));
      } else if (comma) {
        // The argument is taken out before SetBox writes the result, and the one-argument
        // shorthand is given up because it has no room for the empty entry.
        ActualParam only = ArgumentAt(2);
        SetBox(ParserLists::NewList<ActualParam>(only, ActualParam()));
      } else if (arguments.Object().Kind == ValueObjectKind::Node) {
        // After this reduction the symbol covers the parentheses, so the start of the argument
        // would be lost. In f($a) the argument starts at 2; that 2 goes into the numeric word and
        // comes back as an empty span at 2 in ArgumentsOf and FinalizeCallSignature.
        int64_t start = StartOf(P(2));
        SemanticValueType& result = ResultForOverwrite();
        result = std::move(V(2));
        result.SetLong(start);
      } else {
        // What remains must be a boxed named or unpacked argument; a value of another type stops
        // the parse with an exception instead of being read as one.
        if (!TryBoxOf<ActualParam>(arguments)) throw std::bad_cast();
        ResultForOverwrite() = std::move(V(2));
      }
      break;
    }
    case Rules::argument_list__lparen_T_ELLIPSIS_rparen:
      // The signature for f(...) is marked by an empty span at the start of the ellipsis.
      SetBox(CallSignature::CreateCallableConvert(Arena(), Span::Unchecked(P(2).Start, 0)));
      break;
    case Rules::non_empty_clone_argument_list__argument_no_expr:
      // In a clone list a lone named or unpacked argument starts a list at once, unlike in the
      // ordinary argument list.
      NewListResult<ActualParam>(ArgumentAt(1));
      break;
    case Rules::non_empty_argument_list__non_empty_argument_list_comma_argument:
    case Rules::non_empty_clone_argument_list__non_empty_clone_argument_list_comma_argument:
      // In ($a, $b, $c) the first comma finds the bare value $a and builds the list [$a, $b]; the
      // second finds that list and appends $c.
      if (const SemanticValueType& first = V(1); first.Object() && !TryBoxOf<PooledList<ActualParam>>(first)) {
        // The second argument: the first, as it came, joins it in a list.
        ActualParam head = ArgumentAt(1);
        SetBox(ParserLists::NewList<ActualParam>(head, ArgumentAt(3)));
      } else {
        AppendResult<ActualParam>(1, ArgumentAt(3));
      }
      break;
    case Rules::clone_argument_list__lparen_argument_expr_comma_rparen: {
      auto list = ParserLists::NewList<ActualParam>(ArgumentAt(2));
      // The same mark for a trailing comma as in the ordinary argument list: an empty last entry.
      list->push_back(ActualParam());
      SetBox(std::move(list));
      break;
    }
    case Rules::non_empty_clone_argument_list__argument_expr_comma_argument: {
      ActualParam first = ArgumentAt(1);
      SetBox(ParserLists::NewList<ActualParam>(first, ArgumentAt(3)));
      break;
    }
    case Rules::argument_no_expr__identifier_colon_expr:
      // The name before the colon is kept with its own span, while the argument spans both name
      // and value.
      SetBox(factory_->ActualParameter(At(), N(3), 0, VariableNameRef(P(1), VariableNameAt(1))));
      break;
    case Rules::argument_no_expr__T_ELLIPSIS_expr:
      SetBox(factory_->ActualParameter(At(), N(2), ActualParam::IsUnpack, std::nullopt));
      break;

    // ---- calls
    case Rules::function_call__name_argument_list: {
      CallSignature sig = FinalizeCallSignature(P(2), V(2));
      // An unqualified name (still its T_STRING) that stands for itself
      // makes the plain call, without building its translation first.
      if (basic_ && !TryBoxOf<QualifiedNameRef>(V(1))) {
        // The copy of the name leaves symbol 1 intact, so the general path below can still read it
        // when the name does need translation.
        Name name = NameAt(1);
        if (NameStandsForItself(name, AliasKind::Function)) {
          SetNode(basic_->PlainFunctionCall(P(1), std::move(name), sig));
          break;
        }
      }
      // The general path, for qualified names, for names that an import or the namespace can
      // change, and for a parser without basic_.
      SetNode(factory_->Call(At(), TranslateQNRFunction(QualifiedNameAt(1)), sig, static_cast<LangElement*>(nullptr)));
      break;
    }
    case Rules::function_call__class_name_T_DOUBLE_COLON_member_name_argument_list:
    case Rules::function_call__variable_class_name_T_DOUBLE_COLON_member_name_argument_list: {
      // A class name is already a type reference. An expression such as $a in $a::f() has to be
      // wrapped into one first, with the span of that expression.
      TypeRef* type = rule == 515 ? TypeOf(1) : factory_->TypeReference(P(1), N(1));
      CallSignature sig = FinalizeCallSignature(P(4), V(4));
      const ObjectRef& name = V(3).Object();
      // A string is a fixed method name; otherwise the name is an expression, as in A::{$f}(), and
      // is evaluated from its node.
      if (name && name.Kind == ValueObjectKind::String) {
        SetNode(factory_->Call(At(), NameAt(3), P(3), sig, type));
      } else {
        SetNode(factory_->Call(At(), N(3), sig, type));
      }
      break;
    }
    case Rules::function_call__callable_expr_argument_list:
      SetNode(factory_->Call(At(), N(1), FinalizeCallSignature(P(2), V(2)), static_cast<LangElement*>(nullptr)));
      break;
    case Rules::callable_variable__array_object_dereferenceable_object_operator_property_name_argument_list: {
      CallSignature sig = FinalizeCallSignature(P(4), V(4));
      const ObjectRef& name = V(3).Object();
      LangElement* call;
      // An empty name takes the path of a plain one here, the same choice as in CreateProperty.
      if (basic_ && (!name || name.Kind == ValueObjectKind::String)) {
        call = basic_->MethodCall(P(3), NameAt(3), sig, N(1));
      } else if (!name || name.Kind == ValueObjectKind::String) {
        // Method names are not subject to namespaces or imports, so the same simple name serves as
        // original and as translation, and there is no fallback name.
        QualifiedName simple{NameAt(3)};
        call = factory_->Call(At(), TranslatedQualifiedName(QualifiedNameRef(P(3), simple), simple, std::nullopt), sig,
                              N(1));
      } else {
        call = factory_->Call(At(), N(3), sig, N(1));
      }
      // Symbol 2 carries the operator's token number. The flag is set on the finished call, so it
      // works for each of the three ways of building it.
      SetNode(AdjustNullSafeOperator(call, V(2).Long()));
      break;
    }

    // ---- class names
    case Rules::class_name__T_STATIC:
      SetNode(factory_->ReservedTypeReference(At(), ReservedTypeRef::ReservedType::Static));
      break;
    case Rules::class_name__name:
      // An unqualified class name (still its T_STRING) that stands for
      // itself, and is not self, parent or static, is the plain reference.
      if (basic_ && !TryBoxOf<QualifiedNameRef>(V(1))) {
        Name name = NameAt(1);
        // The words self, parent and static must not become ordinary class references, so they go
        // on to CreateTypeRef even when no import touches them.
        if (!name.IsReservedClassName() && NameStandsForItself(name, AliasKind::Type)) {
          SetNode(basic_->ClassTypeReference(P(1), QualifiedName(std::move(name))));
          break;
        }
      }
      SetNode(CreateTypeRef(QualifiedNameAt(1), false));
      break;
    case Rules::class_name_reference__new_variable:
      SetNode(factory_->TypeReference(At(), N(1)));
      break;
    case Rules::class_name_reference__lparen_expr_rparen:
      // The parentheses are kept as a node of their own around the expression, and the type
      // reference is built on that node.
      SetNode(factory_->TypeReference(At(), factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('('))));
      break;

    // ---- variables
    case Rules::object_operator__T_OBJECT_OPERATOR:
      // The token number is the value that AdjustNullSafeOperator compares later, so both operator
      // rules have to store it.
      Result().SetLong(static_cast<int64_t>(Tokens::T_OBJECT_OPERATOR));
      break;
    case Rules::object_operator__T_NULLSAFE_OBJECT_OPERATOR:
      Result().SetLong(static_cast<int64_t>(Tokens::T_NULLSAFE_OBJECT_OPERATOR));
      break;
    case Rules::dereferencable__lparen_expr_rparen:
    case Rules::callable_expr__lparen_expr_rparen:
      SetNode(factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('(')));
      break;
    case Rules::callable_variable__array_object_dereferenceable_lbracket_optional_expr_rbracket:
    case Rules::new_variable__new_variable_lbracket_optional_expr_rbracket:
      // The index is optional: in $a[] there is no expression between the brackets.
      if (basic_) SetNode(basic_->ArrayItemUse(At(), false, N(1), N(3)));
      else SetNode(factory_->ArrayItem(At(), false, N(1), N(3)));
      break;
    case Rules::variable__array_object_dereferenceable_object_operator_property_name:
    case Rules::new_variable__new_variable_object_operator_property_name:
      SetNode(AdjustNullSafeOperator(CreateProperty(At(), N(1), V(3)), V(2).Long()));
      break;
    // Recovery for a member access whose name is missing or broken, as while "$a->" is being
    // typed. The object stays in the tree, so the code before the error is still usable.
    case Rules::variable__array_object_dereferenceable_object_operator_error: {
      SemanticValueType empty;
      // A string value, even without characters, sends CreateProperty down its branch for fixed
      // names.
      empty.SetString(std::make_shared<const std::u16string>());
      SetNode(AdjustNullSafeOperator(CreateProperty(At(), N(1), empty), V(2).Long()));
      // Ends the parser's recovery mode, so the next syntax error is reported at once instead of
      // being held back until several tokens have been shifted.
      yyerrok();
      break;
    }
    case Rules::simple_variable__T_VARIABLE:  // called from DoAction's table directly
      ActionLocalVariable();
      break;
    case Rules::simple_variable__dollar_error:
      // The node covers the dollar sign alone, not the tokens skipped during recovery.
      SetNode(factory_->Variable(P(1), VariableName(u""), static_cast<LangElement*>(nullptr), true));
      yyerrok();
      break;
    case Rules::simple_variable__dollar_lbrace_expr_rbrace:
      // In ${expr} the inner node spans from brace to brace, while the variable also covers the
      // dollar sign.
      SetNode(factory_->Variable(At(), factory_->EncapsedExpression(SpanFromTo(P(2), P(4)), N(3), static_cast<Tokens>('{')),
                                 static_cast<LangElement*>(nullptr)));
      break;
    case Rules::simple_variable__dollar_simple_variable:
      // In $$a the variable $a built by the inner reduction becomes the name expression of the
      // outer one. CreateStaticProperty relies on this shape.
      SetNode(factory_->Variable(At(), N(2), static_cast<LangElement*>(nullptr)));
      break;
    case Rules::static_member__class_name_T_DOUBLE_COLON_simple_variable:
    case Rules::new_variable__class_name_T_DOUBLE_COLON_simple_variable:
      SetNode(CreateStaticProperty(At(), TypeOf(1), N(3)));
      break;
    case Rules::static_member__variable_class_name_T_DOUBLE_COLON_simple_variable:
    case Rules::new_variable__new_variable_T_DOUBLE_COLON_simple_variable:
      // The left side is an expression, not a class name, so it is wrapped into a type reference
      // before the property is built.
      SetNode(CreateStaticProperty(At(), factory_->TypeReference(P(1), N(1)), N(3)));
      break;
    case Rules::member_name__lbrace_expr_rbrace:
    case Rules::property_name__lbrace_expr_rbrace:
      SetNode(factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('{')));
      break;

    // ---- array items
    // 598 (possible_array_pair: %empty) and 603 (array_pair: expr) have no
    // action: see ArrayItemAt.
    case Rules::non_empty_array_pair_list__non_empty_array_pair_list_comma_possible_array_pair:
      // A comma with nothing after it still adds an item: [1, ] yields two entries, the second of
      // them empty.
      AppendResult<ArrayItem>(1, ArrayItemAt(3));
      break;
    case Rules::non_empty_array_pair_list__possible_array_pair:
      // The pair may be empty here as well, so the list can start with an empty item.
      NewListResult<ArrayItem>(ArrayItemAt(1));
      break;
    case Rules::array_pair__expr_T_DOUBLE_ARROW_expr:
      // Both sides are expressions. The key comes first in either factory, and the null key of the
      // rules below means that none was written.
      if (basic_) SetRecord(basic_->ArrayItemOf(N(1), N(3)));
      else SetRecord(factory_->ArrayItemValue(At(), N(1), N(3)));
      break;
    case Rules::array_pair__expr_T_DOUBLE_ARROW_ampersand_variable:
      // The ampersand is symbol 3, so the variable is symbol 4. The item records a reference to
      // it, not a plain value.
      SetRecord(factory_->ArrayItemRef(At(), N(1), N(4)));
      break;
    case Rules::array_pair__ampersand_variable:
      SetRecord(factory_->ArrayItemRef(At(), nullptr, N(2)));
      break;
    case Rules::array_pair__T_ELLIPSIS_expr:
      SetRecord(factory_->ArrayItemSpread(At(), N(2)));
      break;
    case Rules::array_pair__expr_T_DOUBLE_ARROW_T_LIST_lparen_array_pair_list_rparen: {
      // The nested items are a view into symbol 5, so the list node has to be built before
      // SetRecord writes the result.
      std::span<const ArrayItem> items = Items(5);
      // The inner list spans from T_LIST to its closing parenthesis, symbols 3 to 6, and the item
      // around it also covers the key and the arrow.
      SetRecord(factory_->ArrayItemValue(At(), N(1), factory_->List(SpanFromTo(P(3), P(6)), items, true)));
      break;
    }
    case Rules::array_pair__T_LIST_lparen_array_pair_list_rparen: {
      std::span<const ArrayItem> items = Items(3);
      // Without a key the symbols shift down by two: the items are symbol 3 and the list runs from
      // 1 to 4.
      SetRecord(factory_->ArrayItemValue(At(), nullptr, factory_->List(SpanFromTo(P(1), P(4)), items, true)));
      break;
    }
    default:
      // Also the rules whose value is the empty one (the empty rules of
      // flags, optional parts and lists that may be missing) or $1 as it
      // stands: the engine's own reduction gives the same, without a call.
      UseDefaultAction();
      break;
  }
}

}  // namespace Quillon::PHP::Syntax
