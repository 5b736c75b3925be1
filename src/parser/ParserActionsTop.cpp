// Actions of the file level: the start rule, statement lists, namespaces, use
// declarations, top-level constants, names and attributes.
#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

namespace {

using Strings = PooledList<Name>;

// The last part becomes the simple name and the parts before it become the namespaces, so {A, B,
// C} gives the name C with the namespaces A and B. A single part gives a name with an empty
// namespace span.
QualifiedName NameOfParts(const std::vector<Name>& parts, bool fullyQualified) {
  // An empty vector has no last element, and size() - 1 would wrap around to a huge span length,
  // so this case has to leave first.
  if (parts.empty()) return QualifiedName(Name(), std::span<const Name>(), fullyQualified);
  return QualifiedName(parts.back(), std::span<const Name>(parts.data(), parts.size() - 1), fullyQualified);
}

// The same taking the parts of a list that is dropped right after: the last
// part moves into the name instead of being counted once more.
QualifiedName NameOfDroppedParts(std::vector<Name>& parts, bool fullyQualified) {
  if (parts.empty()) return QualifiedName(Name(), std::span<const Name>(), fullyQualified);
  // The moved-from last element stays in the vector, so the size is unchanged and the span of
  // size() - 1 leaves exactly that element out. The caller must not read the last part of the list
  // afterwards.
  Name last = std::move(parts.back());
  return QualifiedName(std::move(last), std::span<const Name>(parts.data(), parts.size() - 1), fullyQualified);
}

}  // namespace

// Hides whether a namespace_name value is a boxed list or still a lone T_STRING. The returned
// reference points either into the value v or at the caller's single, so both have to outlive its
// use. The vector single is filled in the second case alone.
std::vector<Name>& Parser::NamespaceParts(const SemanticValueType& v, std::vector<Name>& single) {
  if (PooledList<Name>* list = TryBoxOf<PooledList<Name>>(v)) return **list;
  single.assign(1, NameOf(v));
  return single;
}

QualifiedNameRef Parser::QualifiedNameAt(int32_t i) {
  const SemanticValueType& v = V(i);
  // The boxed name is moved out, which leaves the symbol's value spent: take the name of a given
  // symbol once, and keep the result if it is needed again.
  if (QualifiedNameRef* boxed = TryBoxOf<QualifiedNameRef>(v)) return std::move(*boxed);
  // A simple name: no namespace parts, not fully qualified.
  return QualifiedNameRef(P(i), QualifiedName(NameOf(v)));
}

// From PHP 8.0 on a qualified name is a single token, so nothing may stand
// between its parts: "\A \B" or "a/**/\b" is a syntax error there, at the
// separator. The tree is built all the same.
void Parser::RequireAdjacentNameParts(Span before, Span separator, Span after) {
  // Older language versions read the parts as separate tokens, where blanks between them are
  // legal, so the check ends here for them.
  if (!HasFeatures(features_, LanguageFeatures::Php80Set)) return;
  // Two parts touch when the end of one equals the start of the next. In "A \B" the name ends at 1
  // and the separator starts at 2, which counts as apart. An invalid span switches its side off,
  // which is how the rules with a leading separator pass a missing first part.
  const bool apartBefore = before.IsValid() && separator.IsValid() && before.End() != separator.Start;
  const bool apartAfter = separator.IsValid() && after.IsValid() && separator.End() != after.Start;
  // One error is reported even when both sides are apart.
  if (apartBefore || apartAfter) Errors::ErrorSinkExtensions::SyntaxError(*errors_, u"\\", separator);
}

// A name of one part stays the T_STRING (see QualifiedNameAt); a longer one
// is boxed.
void Parser::KeepNamespaceName() {
  // The list is consumed here, since the box that replaces it takes over its last part. The flag
  // is false because this rule has no leading separator.
  if (auto* parts = TryBoxOf<Strings>(V(1))) [[unlikely]] {
    SetBox(QualifiedNameRef(At(), NameOfDroppedParts(**parts, false)));
  }
}

void Parser::AppendTopStatement() {
  // A statement without a node adds nothing to the list. The list itself must still be handed on
  // as the result, or the statements gathered so far would be lost.
  LangElement* s = N(2);
  if (s) AppendResult<LangElement*>(1, s);
  else Result() = std::move(V(1));
}

void Parser::ActionTop(int32_t rule) {
  switch (rule) {
    // Runs before the first statement is reduced, so the file starts with no current namespace.
    case Rules::mid1:
      SetNamingContext(nullptr);
      break;
    case Rules::start__mid1_top_statement_list: {
      AssignNamingContext();
      auto* list = ListOf<LangElement*>(2);
      std::vector<LangElement*> statements;
      // A missing list leaves the vector empty, and the steps below then run on no statements.
      if (list) statements.assign((*list)->begin(), (*list)->end());
      // The span runs from 0 to the largest 32-bit signed value, so it takes in every position of
      // the file. The merge comes before AssignStatements and before the filter below, which both
      // work on the vector it was given.
      MergeDocComments(Span::Unchecked(0, 2147483647), statements);
      AssignStatements(statements);
      std::vector<Statement*> stmts;
      stmts.reserve(statements.size());
      for (LangElement* s : statements) {
        // Elements that are not statements drop out here, so the global code can hold fewer
        // entries than the list had.
        if (auto* st = Ast::NodeCast<Statement>(s)) stmts.push_back(st);
      }
      result_ = static_cast<GlobalCode*>(factory_->GlobalCode(At(), stmts, NamingShared()));
      break;
    }
    case Rules::top_statement_list__top_statement_list_top_statement:
      AppendTopStatement();
      break;
    case Rules::top_statement_list__empty:
      // Starts the list that AppendTopStatement extends, so a file or block without statements
      // still has a list.
      NewListResult<LangElement*>();
      break;
    // namespace_name: T_STRING keeps its value (most names have one part);
    // a second part starts the list.
    case Rules::namespace_name__namespace_name_T_NS_SEPARATOR_T_STRING:
      RequireAdjacentNameParts(P(1), P(2), P(3));
      // For A\B\C the first reduction finds the plain T_STRING A and builds the list [A, B]; the
      // second finds that list and appends C.
      if (TryBoxOf<Strings>(V(1))) {
        AppendResult<Name>(1, NameAt(3));
      } else {
        Strings parts = ParserLists::NewList<Name>(NameAt(1));
        parts->push_back(NameAt(3));
        SetBox<Strings>(std::move(parts));
      }
      break;
    case Rules::name__namespace_name:
      KeepNamespaceName();
      break;
    case Rules::name__T_NS_SEPARATOR_namespace_name:
      // Nothing stands before a leading separator, so just the gap after it is checked.
      RequireAdjacentNameParts(Span::Invalid(), P(1), P(2));
      if (auto* parts = TryBoxOf<Strings>(V(2))) {
        SetBox(QualifiedNameRef(At(), NameOfDroppedParts(**parts, true)));
      } else {
        // A single part has no list to take apart, but it must be boxed all the same: left as a
        // bare T_STRING it would read as not fully qualified in QualifiedNameAt.
        SetBox(QualifiedNameRef(At(), QualifiedName(NameAt(2), std::span<const Name>(), true)));
      }
      break;
    case Rules::name__T_NAMESPACE_T_NS_SEPARATOR_namespace_name: {
      RequireAdjacentNameParts(P(1), P(2), P(3));
      // Backs the reference from NamespaceParts when the name has one part, so it must live until
      // the merge has built the qualified name.
      std::vector<Name> single;
      SetBox(QualifiedNameRef(At(), MergeWithCurrentNamespace(NamespaceParts(V(3), single))));
      break;
    }
    case Rules::attribute_decl__class_name:
      SetNode(factory_->Attribute(At(), TypeOf(1), CallSignature::Empty()));
      break;
    case Rules::attribute_decl__class_name_argument_list:
      SetNode(factory_->Attribute(At(), TypeOf(1), FinalizeCallSignature(P(2), V(2))));
      break;
    case Rules::attribute_group__attribute_decl:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::attribute_group__attribute_group_comma_attribute_decl:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::attribute__T_ATTRIBUTE_attribute_group_possible_comma_rbracket: {
      std::vector<AttributeElement*> attrs;
      if (auto* list = ListOf<LangElement*>(2)) {
        for (LangElement* a : **list) {
          // Elements that are not attributes are left out of the group.
          if (auto* e = Ast::NodeCast<AttributeElement>(a)) attrs.push_back(e);
        }
      }
      SetNode(factory_->AttributeGroup(At(), std::span<AttributeElement* const>(attrs)));
      break;
    }
    case Rules::attributes__attribute:
      NewListResult<LangElement*>(N(1));
      break;
    case Rules::attributes__attributes_attribute:
      AppendResult<LangElement*>(1, N(2));
      break;
    case Rules::top_statement__attributes_attributed_statement:
      // The statement is already built when its attributes are attached, and the result is the
      // node that FinalizeAttributes gives back.
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case Rules::top_statement__T_HALT_COMPILER_lparen_rparen_semicolon:
      SetNode(factory_->HaltCompiler(At()));
      break;
    case Rules::top_statement__T_NAMESPACE_namespace_name_semicolon: {
      // Runs before SetNamingContext replaces the context, so it still sees the one that the
      // preceding code was parsed under.
      AssignNamingContext();
      std::vector<Name> single;
      SetNamingContext(&NamespaceParts(V(2), single));
      // CurrentNamespace is read after the context was set from this declaration, so it is the new
      // name. This form has no braces, so the node is made without a body and is remembered in
      // currentNamespace_.
      auto* node = static_cast<NamespaceDecl*>(factory_->Namespace(At(), Naming().CurrentNamespace, P(2), NamingShared()));
      currentNamespace_ = node;
      SetNode(node);
      SetDoc(node);
      break;
    }
    // A mid-rule action: the name has to be in force before the statements between the braces are
    // reduced, because they resolve their names against it.
    case Rules::mid2:
    {
      std::vector<Name> single;
      // The whole rule is not on the stack yet. Of the three symbols before this action,
      // T_NAMESPACE, the name and the doc comment backup, the second is the name.
      SetNamingContext(&NamespaceParts(MidV(3, 2), single));
      break;
    }
    case Rules::top_statement__T_NAMESPACE_namespace_name_backup_doc_comment_mid2_lbrace_top_statement_list_rbrace: {
      // The mid-rule action takes up a position of its own (4), so the braces are symbols 5 and 7
      // and the statements symbol 6.
      LangElement* body = FinalizeBlock(CombineSpans(P(5), P(7)), ListOf<LangElement*>(6));
      LangElement* node = factory_->Namespace(At(), Naming().CurrentNamespace, P(2), body, NamingShared());
      SetNode(node);
      SetDoc(node);
      // Must follow the creation of the node, which still needs the naming context of this
      // namespace.
      ResetNamingContext();
      break;
    }
    case Rules::mid3:
      // A namespace block without a name is parsed as global code.
      SetNamingContext(nullptr);
      break;
    case Rules::top_statement__T_NAMESPACE_backup_doc_comment_mid3_lbrace_top_statement_list_rbrace: {
      LangElement* body = FinalizeBlock(CombineSpans(P(4), P(6)), ListOf<LangElement*>(5));
      // There is no name and so no span for one; the span of the whole declaration takes its
      // place.
      LangElement* node = factory_->Namespace(At(), std::nullopt, At(), body, NamingShared());
      SetNode(node);
      SetDoc(node);
      ResetNamingContext();
      break;
    }
    case Rules::top_statement__T_USE_mixed_group_use_declaration_semicolon:
    case Rules::top_statement__T_USE_use_declarations_semicolon: {
      auto* uses = ListOf<UseBase*>(2);
      SetNode(factory_->Use(At(), std::span<UseBase* const>((*uses)->data(), (*uses)->size()), AliasKind::Type));
      // Puts the kind back to its default, so that a kind set by use_type during this declaration
      // does not leak into the next one.
      useKind_ = AliasKind::Type;
      break;
    }
    case Rules::top_statement__T_USE_use_type_group_use_declaration_semicolon:
    case Rules::top_statement__T_USE_use_type_use_declarations_semicolon: {
      // The use_type symbol moves the declarations to position 3, and its value, stored by the two
      // use_type rules, gives the kind of the whole statement.
      auto* uses = ListOf<UseBase*>(3);
      SetNode(factory_->Use(At(), std::span<UseBase* const>((*uses)->data(), (*uses)->size()),
                            static_cast<AliasKind>(V(2).Kind())));
      useKind_ = AliasKind::Type;
      break;
    }
    case Rules::top_statement__T_CONST_const_list_semicolon: {
      LangElement* node = factory_->DeclList(At(), PhpMemberAttributes::None, AsNodes(ListOf<LangElement*>(2)), nullptr);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case Rules::use_type__T_FUNCTION:
      // The kind is stored twice. The declarations are reduced before the statement and a group
      // takes its kind from useKind_, while the statement and the inline items read it from the
      // symbol's value. The number is cast back to AliasKind, so it must agree with the
      // enumerator.
      useKind_ = AliasKind::Function;
      Result().SetKind(1);
      break;
    case Rules::use_type__T_CONST:
      useKind_ = AliasKind::Constant;
      Result().SetKind(2);
      break;
    case Rules::group_use_declaration__namespace_name_T_NS_SEPARATOR_lbrace_unprefixed_use_declarations_possible_comma_rbrace:
    case Rules::group_use_declaration__T_NS_SEPARATOR_namespace_name_T_NS_SEPARATOR_lbrace_unprefixed_use_declarations_possible_comma_rbrace:
    case Rules::mixed_group_use_declaration__namespace_name_T_NS_SEPARATOR_lbrace_inline_use_declarations_possible_comma_rbrace:
    case Rules::mixed_group_use_declaration__T_NS_SEPARATOR_namespace_name_T_NS_SEPARATOR_lbrace_inline_use_declarations_possible_comma_rbrace: {
      bool full = rule == Rules::group_use_declaration__T_NS_SEPARATOR_namespace_name_T_NS_SEPARATOR_lbrace_unprefixed_use_declarations_possible_comma_rbrace ||
                  rule == Rules::mixed_group_use_declaration__T_NS_SEPARATOR_namespace_name_T_NS_SEPARATOR_lbrace_inline_use_declarations_possible_comma_rbrace;
      // A leading separator shifts the other symbols by one: in A\{...} the prefix is symbol 1 and
      // the list symbol 4, in \A\{...} they are 2 and 5.
      int32_t o = full ? 1 : 0;
      if (full) RequireAdjacentNameParts(Span::Invalid(), P(1), P(2));
      std::vector<Name> single;
      std::vector<Name>& prefix = NamespaceParts(V(1 + o), single);
      // The prefix span includes the separator before the brace, and the leading one where there
      // is one.
      Span prefixSpan = full ? CombineSpans(P(1), P(2), P(3)) : CombineSpans(P(1), P(2));
      std::vector<ContextAlias> items;
      // The two group forms hold different elements. Those of an unprefixed list have no kind and
      // all get useKind_; those of an inline list bring their own.
      if (rule <= 123) {
        for (const CompleteAlias& a : **ListOf<CompleteAlias>(4 + o)) {
          items.push_back(ContextAlias{useKind_, CombineSpans(a.Name.Span, a.Alias.Span), a.Name, a.Alias});
        }
      } else {
        for (const ContextAlias& a : **ListOf<ContextAlias>(4 + o)) items.push_back(a);
      }
      UseBase* group = AddAliases(At(), prefix, prefixSpan, items, full);
      // A group counts as a list of one declaration, so the T_USE rules read groups and plain
      // declarations in the same way.
      NewListResult<UseBase*>(group);
      break;
    }
    case Rules::possible_comma__comma:
      // Lets the rule that uses this symbol tell a trailing comma from none, as the argument lists
      // do through Bool().
      Result().SetBool(true);
      break;
    case Rules::inline_use_declarations__inline_use_declarations_comma_inline_use_declaration:
      AppendResult<ContextAlias>(1, BoxedAt<ContextAlias>(3));
      break;
    case Rules::inline_use_declarations__inline_use_declaration:
      NewListResult<ContextAlias>(BoxedAt<ContextAlias>(1));
      break;
    case Rules::unprefixed_use_declarations__unprefixed_use_declarations_comma_unprefixed_use_declaration:
      AppendResult<CompleteAlias>(1, BoxedAt<CompleteAlias>(3));
      break;
    case Rules::unprefixed_use_declarations__unprefixed_use_declaration:
      NewListResult<CompleteAlias>(BoxedAt<CompleteAlias>(1));
      break;
    case Rules::use_declarations__use_declarations_comma_use_declaration:
      AppendResult<UseBase*>(1, AddAlias(BoxedAt<CompleteAlias>(3)));
      break;
    case Rules::use_declarations__use_declaration:
      NewListResult<UseBase*>(AddAlias(BoxedAt<CompleteAlias>(1)));
      break;
    case Rules::inline_use_declaration__unprefixed_use_declaration: {
      const CompleteAlias& a = BoxedAt<CompleteAlias>(1);
      // The kind is given outright instead of taken from useKind_: in A\{function f, B} that field
      // still holds Function from the first item when B is reduced.
      SetBox(ContextAlias{AliasKind::Type, At(), a.Name, a.Alias});
      break;
    }
    case Rules::inline_use_declaration__use_type_unprefixed_use_declaration: {
      const CompleteAlias& a = BoxedAt<CompleteAlias>(2);
      SetBox(ContextAlias{static_cast<AliasKind>(V(1).Kind()), At(), a.Name, a.Alias});
      break;
    }
    case Rules::unprefixed_use_declaration__namespace_name: {
      std::vector<Name> single;
      // Without "as" the alias is the invalid NameRef, which marks that none was written.
      SetBox(CompleteAlias{QualifiedNameRef(At(), NameOfParts(NamespaceParts(V(1), single), false)), NameRef::Invalid()});
      break;
    }
    case Rules::unprefixed_use_declaration__namespace_name_T_AS_T_STRING: {
      std::vector<Name> single;
      // The span is that of the name alone, as the alias carries its own.
      SetBox(CompleteAlias{QualifiedNameRef(P(1), NameOfParts(NamespaceParts(V(1), single), false)),
                           NameRef(P(3), NameAt(3))});
      break;
    }
    case Rules::use_declaration__unprefixed_use_declaration:
      break;  // = $1
    case Rules::use_declaration__T_NS_SEPARATOR_unprefixed_use_declaration: {
      RequireAdjacentNameParts(Span::Invalid(), P(1), P(2));
      CompleteAlias a = BoxedAt<CompleteAlias>(2);
      // The inner rule built the name as not fully qualified and without the separator. For \A\B
      // both are corrected here: the span now starts at the separator and the name becomes fully
      // qualified.
      a.Name = QualifiedNameRef(CombineSpans(P(1), a.Name.Span), a.Name.QualifiedName.WithFullyQualified(true));
      SetBox(std::move(a));
      break;
    }
    case Rules::const_list__const_list_comma_const_decl:
      AppendResult<LangElement*>(1, N(3));
      break;
    case Rules::const_list__const_decl:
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
