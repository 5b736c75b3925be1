// Actions of functions, parameters, types, classes, interfaces, traits,
// enums, their members and property hooks, closures and arrow functions.
#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

namespace {

// The modifier lists keep, above the 16 flag bits, whether a visibility or a
// set-visibility keyword was written: public is 0 and would not show twice.
constexpr int64_t kVisibilityWritten = 0x10000;
// Set-visibility has its own mark because one member may carry both kinds of keyword, as in
// `public private(set)`: the two marks can then be tested apart from each other.
constexpr int64_t kSetVisibilityWritten = 0x20000;

// Narrowing to 16 bits drops both marks, so they exist while a modifier list is being collected
// and are gone once a node is made. `protected` arrives as 0x10002 and leaves as 2; `public`
// arrives as 0x10000 and leaves as 0. Every modifier list must pass through here before it reaches
// the factory.
PhpMemberAttributes Attr(int64_t v) { return static_cast<PhpMemberAttributes>(static_cast<uint16_t>(v)); }

}  // namespace

// Copies a parameter list into a buffer the caller supplies and returns a view of that buffer. The
// view stays good until the same buffer is filled again, so two lists needed at once must use two
// buffers. A missing list gives an empty span and leaves the buffer cleared.
std::span<FormalParam* const> Parser::Params(const SemanticValueType& v, std::vector<FormalParam*>& into) {
  into.clear();
  auto* list = BoxOf<PooledList<LangElement*>>(v);
  if (!list || !*list) return {};
  // The cast is unchecked, so the list must hold parameter nodes. A null entry, which stands for a
  // trailing comma, is passed on as null and counts as one element of the span.
  for (LangElement* p : **list) into.push_back(static_cast<FormalParam*>(p));
  return into;
}

// Copies the list of the i-th symbol into a vector of its own, so a caller may add to the result
// without changing the parsed list. A missing list gives an empty vector.
std::vector<LangElement*> Parser::Nodes(int32_t i) {
  auto* list = ListOf<LangElement*>(i);
  if (!list || !*list) return {};
  return std::vector<LangElement*>((*list)->begin(), (*list)->end());
}

// Marks a closure as static after it was built, because the keyword stands before the closure and
// is reduced by an outer rule. The new span takes in the keyword as well. A node that is not a
// LambdaFunctionExpr is handed back unchanged.
LangElement* Parser::MakeLambdaStatic(LangElement* lambda, Span span) {
  if (auto* l = Ast::NodeCast<LambdaFunctionExpr>(lambda)) {
    l->SetIsStatic(true);
    l->ChangeSpan(span);
  }
  return lambda;
}

// Runs the action of one reduced rule. The indexes given to V, P, N and the other accessors count
// all symbols of the right-hand side from 1, including mid-rule actions and the empty backup and
// scope markers. In the class rule the name is 3, mid4 is 5, the opening brace is 9, the member
// list 10 and the closing brace 11. Adding or removing a marker in the grammar therefore shifts
// the indexes in the matching case.
void Parser::ActionDeclaration(int32_t rule) {
  switch (rule) {
    // ---- classes and the other type declarations
    case Rules::mid4:
      // This runs in the middle of the class rule, once modifiers, keyword, name and base are
      // known but before the interfaces and the body are read. The members are thus reduced with
      // the context of their class in place. The first argument of MidV is the number of symbols
      // already read, the second picks one of them. A name without a string becomes an empty view.
      PushClassContext(MidV(4, 3).String() ? std::u16string_view(*MidV(4, 3).String()) : std::u16string_view(),
                       Ast::NodeCast<TypeRef>(NodeOf(MidV(4, 4))), Attr(MidV(4, 1).Long()));
      break;
    case Rules::class_declaration_statement__class_modifiers_T_CLASS_T_STRING_extends_from_mid4_implements_list_backup_doc_comment_enter_scope_lbrace_class_statement_list_rbrace_exit_scope: {
      // The extended class and the implemented interfaces were both collected as type references;
      // here they are turned into named ones, which is the form the type factory takes.
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(6));
      LangElement* node =
          factory_->Type(CombineSpans(P(1), P(2), P(11)), CombineAll({P(1), P(2), P(3), P(4), P(6)}), IsConditional(),
                         Attr(V(1).Long()), NameAt(3), P(3), {}, ConvertToNamedTypeRef(TypeOf(4)), interfaces,
                         AsNodes(ListOf<LangElement*>(10)), CombineSpans(P(9), P(11)));
      SetNode(node);
      SetDoc(node);
      // Balances the push done by mid4. It comes after the node is built, and each path that
      // pushes a context needs one such pop, or the declarations that follow would be reduced in
      // the wrong class.
      PopClassContext();
      break;
    }
    case Rules::class_modifiers__class_modifiers_class_modifier:
      // The new modifier's own position is passed along with the flags gathered so far, so the
      // call can tell which keyword it is dealing with.
      Result().SetLong(AddModifier(V(1).Long(), V(2).Long(), P(2)));
      // The position of the growing list is set by hand to cover the list so far and the new
      // keyword. The flag set next records whether that gave a valid span at all.
      At() = CombineSpans(P(1), P(2));
      SetHasCurrentPosition(At().IsValid());
      break;
    case Rules::class_modifier__T_ABSTRACT:
      // The flag values are raw bits that Attr later casts to PhpMemberAttributes without any
      // mapping, so they must agree with that enum. Abstract, final and readonly use the same bits
      // here as they do on members: 0x20, 0x40 and 4.
      Result().SetLong(0x20);
      break;
    case Rules::class_modifier__T_FINAL:
      Result().SetLong(0x40);
      break;
    case Rules::class_modifier__T_READONLY:
      Result().SetLong(4);
      break;
    case Rules::mid5:
      // A trait has no base, so null is passed, and its kind is given as a fixed attribute because
      // the rule has no modifier list. Two symbols precede this action and the name is the second.
      PushClassContext(MidV(2, 2).String() ? std::u16string_view(*MidV(2, 2).String()) : std::u16string_view(), nullptr,
                       PhpMemberAttributes::Trait);
      break;
    case Rules::trait_declaration_statement__T_TRAIT_T_STRING_mid5_backup_doc_comment_enter_scope_lbrace_class_statement_list_rbrace_exit_scope: {
      LangElement* node = factory_->Type(At(), CombineSpans(P(1), P(2)), IsConditional(), PhpMemberAttributes::Trait,
                                         NameAt(2), P(2), {}, nullptr, {}, AsNodes(ListOf<LangElement*>(7)),
                                         CombineSpans(P(6), P(8)));
      SetNode(node);
      SetDoc(node);
      PopClassContext();
      break;
    }
    case Rules::mid6:
      PushClassContext(MidV(2, 2).String() ? std::u16string_view(*MidV(2, 2).String()) : std::u16string_view(), nullptr,
                       PhpMemberAttributes::Interface);
      break;
    case Rules::interface_declaration_statement__T_INTERFACE_T_STRING_mid6_interface_extends_list_backup_doc_comment_enter_scope_lbrace_class_statement_list_rbrace_exit_scope: {
      // What an interface extends is a list, so it is handed over as the interfaces of the type,
      // and the base class argument stays null.
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(4));
      LangElement* node = factory_->Type(At(), CombineSpans(P(1), P(2), P(4)), IsConditional(),
                                         PhpMemberAttributes::Interface, NameAt(2), P(2), {}, nullptr, interfaces,
                                         AsNodes(ListOf<LangElement*>(8)), CombineSpans(P(7), P(9)));
      SetNode(node);
      SetDoc(node);
      PopClassContext();
      break;
    }
    case Rules::mid7:
      // Four symbols precede this action as in a class, but an enum has no modifiers in front, so
      // the name is the second symbol rather than the third. The third is the backing type.
      PushClassContext(MidV(4, 2).String() ? std::u16string_view(*MidV(4, 2).String()) : std::u16string_view(),
                       Ast::NodeCast<TypeRef>(NodeOf(MidV(4, 4))), PhpMemberAttributes::Enum);
      break;
    case Rules::enum_declaration_statement__T_ENUM_T_STRING_enum_backing_type_extends_from_mid7_implements_list_backup_doc_comment_enter_scope_lbrace_class_statement_list_rbrace_exit_scope: {
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(6));
      LangElement* node = factory_->Type(At(), CombineAll({P(1), P(2), P(3), P(4), P(6)}), IsConditional(),
                                         PhpMemberAttributes::Enum, NameAt(2), P(2), {},
                                         ConvertToNamedTypeRef(TypeOf(4)), interfaces,
                                         AsNodes(ListOf<LangElement*>(10)), CombineSpans(P(9), P(11)));
      SetNode(node);
      SetDoc(node);
      // The backing type is no argument of the type factory, so it is attached to the finished
      // declaration. For an enum without `: type` there is none and the step is skipped.
      if (auto* backing = TypeOf(3)) {
        if (auto* decl = Ast::NodeCast<TypeDecl>(node)) AstExtensions::SetEnumBackingType(*decl, backing);
      }
      PopClassContext();
      break;
    }
    case Rules::enum_backing_type__colon_type_expr:
      // The value is moved up from the second symbol, past the colon, without a new node. After
      // the move the symbol's own value must not be read again.
      ResultForOverwrite() = std::move(V(2));
      break;
    case Rules::enum_case__T_CASE_identifier_enum_case_expr_semicolon: {
      LangElement* node = factory_->EnumCase(At(), Str(2), P(2), N(3));
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case Rules::enum_case_expr__assign_expr:
      ResultForOverwrite() = std::move(V(2));
      break;
    case Rules::extends_from__T_EXTENDS_name:
      // The flag is false wherever a class, interface or trait name is expected, and true for a
      // name in type position, where a word such as `int` may be meant.
      SetNode(CreateTypeRef(QualifiedNameAt(2), false));
      break;
    case Rules::interface_extends_list__T_EXTENDS_name_list:
    case Rules::implements_list__T_IMPLEMENTS_name_list:
      ResultForOverwrite() = std::move(V(2));
      break;

    // ---- parameters and types
    case Rules::is_reference__T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG:
      // By-reference and variadic use separate bits, 1 and 4, so that the parameter rule can join
      // them: `&...$rest` gives 1 | 4 = 5.
      Result().SetLong(1);
      break;
    case Rules::is_variadic__T_ELLIPSIS:
      Result().SetLong(4);
      break;
    case Rules::parameter_list__non_empty_parameter_list_possible_comma: {
      // A trailing comma is one empty last parameter; $1 is the result as it stands.
      if (auto* list = ListOf<LangElement*>(1); list && *list && V(2).Bool()) (*list)->push_back(nullptr);
      ResultForOverwrite();
      break;
    }
    case Rules::optional_parameter_list__lparen_parameter_list_rparen:
      ResultForOverwrite() = std::move(V(2));
      // Empty parentheses must leave a list object behind, because the property hook rule takes a
      // missing object to mean that no parentheses were written. `set()` and `set` would look the
      // same without this.
      if (!Result().Object()) NewListResult<LangElement*>();
      break;
    case Rules::non_empty_parameter_list__attributed_parameter:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::non_empty_parameter_list__non_empty_parameter_list_comma_attributed_parameter:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::attributed_parameter__attributes_parameter: {
      // Attributes are reduced before the parameter they belong to, so they are joined to it here,
      // and the node that comes back is the one kept.
      LangElement* node = FinalizeAttributes(N(2), ListOf<LangElement*>(1));
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case Rules::optional_property_modifiers__optional_property_modifiers_property_modifier:
      // The bit 0x200 records that some modifier was written. The low 16 bits of `public` are 0,
      // so once Attr has cut the marks off, `public $x` could not be told from a plain `$x`
      // without it.
      Result().SetLong(AddModifier(V(1).Long(), V(2).Long(), P(2)) | 0x200);
      At() = CombineSpans(P(1), P(2));
      SetHasCurrentPosition(At().IsValid());
      break;
    case Rules::property_modifier__T_PUBLIC:
      Result().SetLong(0 | kVisibilityWritten);
      break;
    case Rules::property_modifier__T_PROTECTED:
      Result().SetLong(2 | kVisibilityWritten);
      break;
    case Rules::property_modifier__T_PRIVATE:
      // Private is 1 and protected is 2, so a larger number does not mean a narrower visibility.
      // These values must stay the same as those of the member_modifier rules below.
      Result().SetLong(1 | kVisibilityWritten);
      break;
    case Rules::property_modifier__T_READONLY:
      Result().SetLong(4);
      break;
    case Rules::property_modifier__T_PUBLIC_SET:
      // Unlike plain `public`, the set form has a bit of its own, 0x1000, which is still there
      // after Attr. Protected and private set use 0x4000 and 0x2000.
      Result().SetLong(0x1000 | kSetVisibilityWritten);
      break;
    case Rules::property_modifier__T_PROTECTED_SET:
      Result().SetLong(0x4000 | kSetVisibilityWritten);
      break;
    case Rules::property_modifier__T_PRIVATE_SET:
      Result().SetLong(0x2000 | kSetVisibilityWritten);
      break;
    case Rules::parameter__optional_property_modifiers_optional_type_without_static_is_reference_is_variadic_variable_init_optional_optional_property_hook_list: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(5);
      auto* hooks = ListOf<LangElement*>(6);
      // Without braces the optional stays unset; with `{}` it holds an empty list, since the hook
      // list rule starts from a list object. The factory can thus tell the two apart.
      std::optional<NodeList> hookList;
      if (hooks) hookList = AsNodes(hooks);
      // A parameter written with a property modifier is promoted, whatever the modifier's value.
      int64_t modifiers = V(1).Long();
      // The span joins the first five symbols and leaves out the sixth, the hook list. The
      // reference and variadic bits are masked to one byte each before they are joined, to fit the
      // flag argument.
      LangElement* node = factory_->Parameter(CombineSpans(P(1), P(2), P(3), P(4), P(5)), VariableNameRef(v.NameSpan, v.Name),
                                              TypeOf(2), static_cast<uint8_t>((V(3).Long() & 255) | (V(4).Long() & 255)),
                                              v.Initializer, Attr(modifiers), hookList);
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    // Types come in two parallel sets of rules, with and without `static`, as PHP accepts `static`
    // as a return type but not on a parameter or property. Both sets have the same shape, so each
    // pair shares one action.
    case Rules::type_expr__question_type:
    case Rules::type_expr_without_static__question_type_without_static:
      SetNode(factory_->NullableTypeReference(At(), N(2)));
      break;
    case Rules::type_expr__union_type:
    case Rules::type_expr_without_static__union_type_without_static:
      SetNode(factory_->TypeReference(At(), AsNodes(ListOf<LangElement*>(1))));
      break;
    case Rules::type_expr__intersection_type:
    case Rules::type_expr_without_static__intersection_type_without_static:
      SetNode(factory_->IntersectionTypeReference(At(), AsNodes(ListOf<LangElement*>(1))));
      break;
    case Rules::type__T_STATIC:
      SetNode(factory_->ReservedTypeReference(At(), ReservedTypeRef::ReservedType::Static));
      break;
    case Rules::type_without_static__T_ARRAY:
      SetNode(factory_->PrimitiveTypeReference(At(), PrimitiveTypeRef::PrimitiveType::Array));
      break;
    case Rules::type_without_static__T_CALLABLE:
      SetNode(factory_->PrimitiveTypeReference(At(), PrimitiveTypeRef::PrimitiveType::Callable));
      break;
    case Rules::type_without_static__name:
      // Other names in this switch are turned into type references with false; this is the one
      // place that passes true.
      SetNode(CreateTypeRef(QualifiedNameAt(1), true));
      break;
    case Rules::union_type_element__lparen_intersection_type_rparen:
    case Rules::union_type_without_static_element__lparen_intersection_type_without_static_rparen:
      // A parenthesised group inside a union becomes a single intersection node, so `(A&B)|C` is a
      // union list of two entries, not three. Its span includes the parentheses.
      SetNode(factory_->IntersectionTypeReference(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case Rules::union_type__union_type_element_pipe_union_type_element:
    case Rules::union_type_without_static__union_type_without_static_element_pipe_union_type_without_static_element:
    case Rules::intersection_type__type_T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG_type:
    case Rules::intersection_type_without_static__type_without_static_T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG_type_without_static:
      // The list starts with two entries, because these rules match only once an operator has been
      // read. `A|B|C` starts as A and B here, and C is added by the rule below. The surrounding
      // type rule decides whether the list becomes a union or an intersection.
      SetBox<PooledList<LangElement*>>(ParserLists::NewList<LangElement*>(N(1), N(3)));
      break;
    case Rules::union_type__union_type_pipe_union_type_element:
    case Rules::union_type_without_static__union_type_without_static_pipe_union_type_without_static_element:
    case Rules::intersection_type__intersection_type_T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG_type:
    case Rules::intersection_type_without_static__intersection_type_without_static_T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG_type_without_static:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::return_type__colon_type_expr:
      ResultForOverwrite() = std::move(V(2));
      break;

    // ---- class members
    case Rules::class_statement_list__class_statement_list_class_statement:
      AppendResult<LangElement*>(1, N(2));
      break;
    case Rules::class_statement_list__empty:
      // An empty list object is made even for a body without members, because the rule above adds
      // each member to the list of its first symbol.
      NewListResult<LangElement*>();
      break;
    case Rules::attributed_class_statement__variable_modifiers_optional_type_without_static_property_list_semicolon: {
      // Modifiers and type are written once for the whole statement, so they go to the list node:
      // in `public int $a, $b;` both fields share them.
      LangElement* node = factory_->DeclList(At(), Attr(V(1).Long()), AsNodes(ListOf<LangElement*>(3)), TypeOf(2));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::attributed_class_statement__method_modifiers_T_CONST_class_const_list_semicolon: {
      LangElement* node = factory_->DeclList(At(), Attr(V(1).Long()), AsNodes(ListOf<LangElement*>(3)), nullptr);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::attributed_class_statement__method_modifiers_T_CONST_type_expr_class_const_list_semicolon: {
      // The type takes the third place here, which moves the constant list to the fourth. The
      // untyped rule above reads the list from the third and passes null as the type.
      LangElement* node = factory_->DeclList(At(), Attr(V(1).Long()), AsNodes(ListOf<LangElement*>(4)), TypeOf(3));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::attributed_class_statement__method_modifiers_function_returns_ref_identifier_backup_doc_comment_lparen_parameter_list_rparen_return_type_backup_fn_flags_method_body_backup_fn_flags: {
      // The returned view lies in params_, so that buffer must not be filled again before the
      // factory call below has used it. The body read there is null when the method ends in a
      // semicolon.
      std::span<FormalParam* const> params = Params(V(7), params_);
      // The basic factory takes the name from the parser's table, as it does
      // a function's, instead of making its text once more.
      LangElement* node =
          basic_ ? basic_->NamedMethod(At(), V(3).Long() == 1, Attr(V(1).Long()), TypeOf(9), NameAt(4), P(4), {},
                                       params, CombineSpans(P(6), P(8)), {}, N(11))
                 : factory_->Method(At(), V(3).Long() == 1, Attr(V(1).Long()), TypeOf(9), P(9), Str(4), P(4), {},
                                    params, CombineSpans(P(6), P(8)), {}, N(11));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::class_statement__attributes_attributed_class_statement:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case Rules::class_statement__T_USE_name_list_trait_adaptations: {
      std::vector<TypeRef*> traits;
      // The unchecked cast holds because the name_list rules store nothing but results of
      // CreateTypeRef. The insteadof rule below relies on the same.
      for (LangElement* t : Nodes(2)) traits.push_back(static_cast<TypeRef*>(t));
      LangElement* node = factory_->TraitUse(At(), traits, N(3));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::name_list__name:
      NewListResult<LangElement*>(CreateTypeRef(QualifiedNameAt(1), false));
      break;
    case Rules::name_list__name_list_comma_name:
      AppendResult<LangElement*>(1, CreateTypeRef(QualifiedNameAt(3), false));
      break;
    case Rules::trait_adaptations__semicolon:
      // A plain `use T;` gives null, while `use T {}` gives an adaptation block with no entries,
      // so the tree keeps which form was written.
      SetNode(nullptr);
      break;
    case Rules::trait_adaptations__lbrace_rbrace:
      SetNode(factory_->TraitAdaptationBlock(At(), {}));
      break;
    case Rules::trait_adaptations__lbrace_trait_adaptation_list_rbrace:
      SetNode(factory_->TraitAdaptationBlock(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case Rules::trait_adaptation_list__trait_adaptation:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::trait_adaptation_list__trait_adaptation_list_trait_adaptation:
      AppendResult<LangElement*>(1, N(2));
      break;
    case Rules::trait_precedence__absolute_trait_method_reference_T_INSTEADOF_name_list_semicolon: {
      std::vector<TypeRef*> replaced;
      for (LangElement* t : Nodes(3)) replaced.push_back(static_cast<TypeRef*>(t));
      SetNode(factory_->TraitAdaptationPrecedence(At(), BoxedAt<TraitMemberName>(1), replaced));
      break;
    }
    case Rules::trait_alias__trait_method_reference_T_AS_T_STRING_semicolon:
    case Rules::trait_alias__trait_method_reference_T_AS_reserved_non_modifiers_semicolon:
      // No modifier is passed as nullopt rather than 0, because 0 is a real value here: `foo as
      // public;` reduces to 0 after Attr. The next two cases pass the modifier with a new name,
      // and the modifier with an invalid name when only the visibility changes.
      SetNode(factory_->TraitAdaptationAlias(At(), BoxedAt<TraitMemberName>(1), NameRef(P(3), NameAt(3)), std::nullopt));
      break;
    case Rules::trait_alias__trait_method_reference_T_AS_member_modifier_identifier_semicolon:
      SetNode(factory_->TraitAdaptationAlias(At(), BoxedAt<TraitMemberName>(1), NameRef(P(4), NameAt(4)), Attr(V(3).Long())));
      break;
    case Rules::trait_alias__trait_method_reference_T_AS_member_modifier_semicolon:
      SetNode(factory_->TraitAdaptationAlias(At(), BoxedAt<TraitMemberName>(1), NameRef::Invalid(), Attr(V(3).Long())));
      break;
    case Rules::trait_method_reference__identifier:
      // A bare method name has no type before it, which the null marks. The absolute form `T::foo`
      // fills both parts.
      SetBox(TraitMemberName{nullptr, NameRef(P(1), NameAt(1))});
      break;
    case Rules::absolute_trait_method_reference__name_T_DOUBLE_COLON_identifier:
      SetBox(TraitMemberName{CreateTypeRef(QualifiedNameAt(1), false), NameRef(P(3), NameAt(3))});
      break;
    case Rules::method_body__semicolon:
      SetNode(nullptr);
      break;
    case Rules::method_body__lbrace_inner_statement_list_rbrace:
    case Rules::property_hook_body__lbrace_inner_statement_list_rbrace:
      SetNode(FinalizeBlock(CombineSpans(P(1), P(3)), StatementsAt(2)));
      break;
    case Rules::variable_modifiers__non_empty_member_modifiers:
    case Rules::method_modifiers__non_empty_member_modifiers:
    case Rules::non_empty_member_modifiers__member_modifier:
    case Rules::property_hook_modifiers__non_empty_member_modifiers: {
      // Only the number is taken over from the inner rule, with the marks above the low 16 bits
      // still in it, so later modifiers can be compared with those already written.
      const int64_t modifiers = V(1).Long();
      Result().SetLong(modifiers);
      break;
    }
    case Rules::variable_modifiers__T_VAR:
      // `var` means public, yet it carries no mark that a visibility keyword was written, so its
      // value is a plain 0 and not 0x10000.
      Result().SetLong(0);
      break;
    case Rules::non_empty_member_modifiers__non_empty_member_modifiers_member_modifier:
      // For `protected static` the call gets 0x10002 and 8, with the position of `static`.
      Result().SetLong(AddModifier(V(1).Long(), V(2).Long(), P(2)));
      break;
    case Rules::member_modifier__T_PUBLIC:
      Result().SetLong(0 | kVisibilityWritten);
      break;
    case Rules::member_modifier__T_PROTECTED:
      Result().SetLong(2 | kVisibilityWritten);
      break;
    case Rules::member_modifier__T_PRIVATE:
      Result().SetLong(1 | kVisibilityWritten);
      break;
    case Rules::member_modifier__T_PUBLIC_SET:
      Result().SetLong(0x1000 | kSetVisibilityWritten);
      break;
    case Rules::member_modifier__T_PROTECTED_SET:
      Result().SetLong(0x4000 | kSetVisibilityWritten);
      break;
    case Rules::member_modifier__T_PRIVATE_SET:
      Result().SetLong(0x2000 | kSetVisibilityWritten);
      break;
    case Rules::member_modifier__T_STATIC:
      Result().SetLong(8);
      break;
    case Rules::member_modifier__T_ABSTRACT:
      Result().SetLong(0x20);
      break;
    case Rules::member_modifier__T_FINAL:
      Result().SetLong(0x40);
      break;
    case Rules::member_modifier__T_READONLY:
      Result().SetLong(4);
      break;
    case Rules::variable_init_optional__T_VARIABLE_assign_expr:
      // Name, position and initializer travel up together as one record, since the parameter,
      // property and hooked property rules each build a different node from them. Without `= expr`
      // the initializer is null.
      SetRecord(VariableNameValue{P(1), VariableNameAt(1), N(3)});
      break;
    case Rules::variable_init_optional__T_VARIABLE:
      SetRecord(VariableNameValue{P(1), VariableNameAt(1), nullptr});
      break;
    case Rules::property_list__property_list_comma_property:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::property_list__property:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::property__variable_init_optional_backup_doc_comment: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(1);
      LangElement* node = factory_->FieldDecl(At(), v.Name, v.Initializer);
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case Rules::hooked_property__variable_modifiers_optional_type_without_static_variable_init_optional_backup_doc_comment_lbrace_property_hook_list_rbrace: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(3);
      // A property with hooks is a declaration of its own and not an entry of a list, so modifiers
      // and type are given to it directly instead of to a DeclList.
      LangElement* node = factory_->PropertyDecl(At(), Attr(V(1).Long()), TypeOf(2), VariableNameRef(v.NameSpan, v.Name),
                                                 AsNodes(ListOf<LangElement*>(6)), v.Initializer);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::property_hook_list__empty:
      NewListResult<LangElement*>();
      break;
    case Rules::property_hook_list__property_hook_list_property_hook:
      AppendResult<LangElement*>(1, N(2));
      break;
    case Rules::property_hook_list__property_hook_list_attributes_property_hook:
      // The attributes are the second symbol and the hook the third; they are joined before the
      // hook enters the list, so the list holds finished hooks.
      AppendResult<LangElement*>(1, FinalizeAttributes(N(3), ListOf<LangElement*>(2)));
      break;
    case Rules::optional_property_hook_list__lbrace_property_hook_list_rbrace:
      ResultForOverwrite() = std::move(V(2));
      break;
    case Rules::property_hook__property_hook_modifiers_returns_ref_T_STRING_backup_doc_comment_optional_parameter_list_backup_fn_flags_property_hook_body_backup_fn_flags: {
      std::optional<std::span<FormalParam* const>> params;
      // The optional is set when parentheses were written, even empty ones, and stays unset for a
      // hook such as `get`. The view lies in params_, as for a method.
      if (V(5).Object()) params = Params(V(5), params_);
      LangElement* node = factory_->PropertyHook(At(), V(2).Long() == 1, Attr(V(1).Long()), NameAt(3), P(3), params,
                                                 P(5), N(7));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::property_hook_body__semicolon:
      SetNode(nullptr);
      break;
    case Rules::property_hook_body__T_DOUBLE_ARROW_expr_semicolon:
      // The expression itself becomes the body, without a block around it. A hook's body is
      // therefore null for `;`, an expression for `=>` or a block for braces, and the node's users
      // must expect each of these.
      ResultForOverwrite() = std::move(V(2));
      break;
    case Rules::class_const_list__class_const_list_comma_class_const_decl:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::class_const_list__class_const_decl:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::class_const_decl__identifier_assign_expr_backup_doc_comment: {
      LangElement* node = factory_->ClassConstDecl(At(), VariableNameAt(1), P(1), N(3));
      SetNode(node);
      SetDocSpan(node);
      break;
    }

    // ---- anonymous classes
    case Rules::mid8:
      // The constructor arguments come before this action in the rule, so they are reduced while
      // the enclosing class is still the current context. From here on the anonymous class is.
      PushAnonymousClassContext(Ast::NodeCast<TypeRef>(NodeOf(MidV(4, 4))));
      break;
    case Rules::anonymous_class__class_modifiers_T_CLASS_ctor_arguments_extends_from_mid8_implements_list_backup_doc_comment_enter_scope_lbrace_class_statement_list_rbrace_exit_scope: {
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(6));
      TypeRef* type = factory_->AnonymousTypeReference(
          CombineSpans(P(1), P(2), P(11)), CombineAll({P(1), P(2), P(3), P(4), P(6)}), IsConditional(),
          Attr(V(1).Long()), {}, ConvertToNamedTypeRef(TypeOf(4)), interfaces, AsNodes(ListOf<LangElement*>(10)),
          CombineSpans(P(9), P(11)));
      // The factory returns a reference to the type, but the doc comment belongs to the
      // declaration inside it.
      if (auto* anon = Ast::NodeCast<AnonymousTypeRef>(type)) SetDoc(anon->TypeDeclaration());
      // The result is not a node yet: the type is bundled with its arguments for the `new` rules,
      // which build the expression from both.
      AnonymousClass value;
      value.Type = type;
      value.ArgumentsSpan = P(3);
      // The arguments may arrive as a finished signature, as a pooled list or as some other boxed
      // value. The last is unpacked by ArgumentsOf and copied into a pooled list at once, because
      // the view may point to the local `single`. With no value at all, both Signature and
      // Arguments stay unset.
      if (auto* sig = TryBoxOf<CallSignature>(V(3))) {
        value.Signature = *sig;
      } else if (auto* args = TryBoxOf<PooledList<ActualParam>>(V(3))) {
        value.Arguments = std::move(*args);
      } else if (V(3).Object()) {
        ActualParam single;
        std::span<const ActualParam> one = ArgumentsOf(V(3), single);
        value.Arguments = ParserLists::NewList<ActualParam>();
        value.Arguments->assign(one.begin(), one.end());
      }
      PopClassContext();
      SetBox(std::move(value));
      break;
    }

    // ---- closures
    case Rules::inline_function__function_returns_ref_backup_doc_comment_lparen_parameter_list_rparen_lexical_vars_return_type_backup_fn_flags_enter_scope_lbrace_inner_statement_list_rbrace_exit_scope_backup_fn_flags: {
      std::span<FormalParam* const> params = Params(V(5), params_);
      // The captured variables need the second buffer: filling params_ again would overwrite the
      // parameters before the factory reads them.
      std::span<FormalParam* const> uses = Params(V(7), uses_);
      LangElement* body = FinalizeBlock(CombineSpans(P(11), P(13)), StatementsAt(12));
      LangElement* node = factory_->Lambda(At(), CombineAll({P(1), P(6), P(7), P(8)}), V(2).Long() == 1, TypeOf(8),
                                           params, CombineSpans(P(4), P(6)), uses, body);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::inline_function__fn_returns_ref_lparen_parameter_list_rparen_return_type_backup_doc_comment_T_DOUBLE_ARROW_backup_fn_flags_backup_lex_pos_expr_backup_fn_flags: {
      std::span<FormalParam* const> params = Params(V(4), params_);
      // The eleventh symbol, the expression after the arrow, is passed as the body as it is. The
      // rule has neither scope markers nor a list of captured variables, unlike the closure above.
      LangElement* node = factory_->ArrowFunc(At(), CombineSpans(P(1), P(5), P(6)), V(2).Long() == 1, TypeOf(6), params,
                                              CombineSpans(P(3), P(5)), N(11));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::enter_scope__empty:
      // The scope markers match no text and exist for this side effect. In the class and closure
      // rules they stand before the opening brace and after the closing one, so ExitScope has
      // already run when the action of the whole rule starts.
      EnterScope();
      break;
    case Rules::exit_scope__empty:
      ExitScope();
      break;
    case Rules::returns_ref__ampersand:
      Result().SetLong(1);
      break;
    case Rules::lexical_vars__T_USE_lparen_lexical_var_list_possible_comma_rparen:
      // As with parameters, a trailing comma becomes a null last entry: `use ($a,)` gives two
      // entries. It must be added before the list is moved to the result on the next line.
      if (auto* list = ListOf<LangElement*>(3); list && *list && V(4).Bool()) (*list)->push_back(nullptr);
      ResultForOverwrite() = std::move(V(3));
      break;
    case Rules::lexical_var_list__lexical_var_list_comma_lexical_var:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::lexical_var_list__lexical_var:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::lexical_var__T_VARIABLE:
    case Rules::lexical_var__ampersand_T_VARIABLE: {
      // The plain literals stand for the two labels above: 512 is `$x`, with the variable as first
      // symbol, and 513 is `&$x`, with the variable as second and the reference flag set.
      // Renumbering the grammar means changing them too.
      int32_t i = rule == 512 ? 1 : 2;
      // A captured variable is built as a parameter without type, default or modifiers, which is
      // what lets Params read the list of captured variables as well.
      LangElement* node = factory_->Parameter(At(), VariableNameRef(P(i), VariableNameAt(i)), nullptr, rule == 513 ? 1 : 0, nullptr,
                                              PhpMemberAttributes::None, std::nullopt);
      SetNode(node);
      SetDoc(node);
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
