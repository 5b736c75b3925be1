/*
 * Prints a PHP syntax tree back as source text. The visitors walk the nodes in source order and
 * emit tokens through Write, which records the token in lastToken_ and lets OutputBetween place
 * whitespace or PHP tags before Output receives the text. Spacing depends only on neighbouring
 * tokens and the pending text, so visitors hold no layout of their own and must write tokens in
 * their final order. Grouping parentheses come mostly from nodes in the tree, not from a
 * precedence check. SourceCodeGenerator at the end is the concrete sink, appending to a caller's
 * string.
 */
#include "syntax/CodePrinter.h"

#include <charconv>
#include <functional>
#include <cmath>
#include <string>

#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/PhpStringLiteral.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::CodeGenerator {

using namespace Ast;
using T = Tokens;

namespace {

// END counts as outside PHP, so code written right after END gets an opening tag first.
bool OutsidePhp(Tokens t) { return t == T::END || t == T::T_INLINE_HTML || t == T::T_CLOSE_TAG; }

// Tokens that get no automatic whitespace on either side. A separator has to touch the name parts
// around it, and a space next to a string piece would become part of the string's value.
bool Quiet(Tokens t) {
  return t == T::T_WHITESPACE || t == T::T_INLINE_HTML || t == T::T_NS_SEPARATOR || CodeGenerator::IsStringInterior(t);
}

// Widens char by char without decoding, so it suits ASCII only. The callers here pass formatted
// numbers.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// A variable name expression that may follow "$" or "->" without braces.
bool IsPlainVariable(const Expression* e) {
  // A DirectVarUse with an object is a property access such as $o->a, which is not plain and needs
  // braces when used as a name.
  if (auto* d = FastCast<const DirectVarUse>(e)) return d->IsMemberOf() == nullptr;
  // Peels one dollar per level: $$$a is plain because $$a is, and that is because $a is. Any other
  // expression at the core makes the whole chain not plain.
  if (auto* i = FastCast<const IndirectVarUse>(e)) return i->IsMemberOf() == nullptr && IsPlainVariable(i->VarNameEx());
  return false;
}

// The braces or dollar-braces a name expression was written with are printed
// by the caller; the inner expression is what is printed inside.
Expression* UnwrapNameBraces(Expression* e) {
  // Removes one layer only. Braces nested inside the result stay and print as part of it.
  if (auto* b = FastCast<EncapsedExpression::BracesExpression>(e)) return b->GetExpression();
  if (auto* b = FastCast<EncapsedExpression::DollarBracesExpression>(e)) return b->GetExpression();
  return e;
}

// Every code unit from 0x80 up counts as a name character, because PHP accepts such bytes in
// identifiers. Missing one would let a variable in a string run into the text after it.
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

bool IsLocalVariable(const Expression* e) {
  auto* d = FastCast<const DirectVarUse>(e);
  return d && !d->IsMemberOf();
}

// The text of a part that a string can hold without braces ("$a", "$a->b",
// "$a[0]", "$a[key]", "$a[$i]"), given the literal text that follows it; false
// when the part needs the "{$...}" form.
bool SimpleInterpolation(const Expression* part, std::u16string_view following, std::u16string& text) {
  // Only the first character of the following text can extend a name, so looking at that one is
  // enough.
  bool nextIsName = !following.empty() && IsNameChar(following.front());
  if (auto* d = FastCast<const DirectVarUse>(part)) {
    // "$a" before the text "bc" would read back as the variable $abc, so this case has to become
    // "{$a}bc". The same holds for a property name.
    if (nextIsName) return false;
    if (!d->IsMemberOf()) {
      // Literal text such as "[0]" or "->x" right after "$a" would be taken as an index or a
      // property access instead of text.
      if (following.starts_with(u"[") || following.starts_with(u"->") || following.starts_with(u"?->")) return false;
      text = u"$" + std::u16string(d->VarName().Value());
      return true;
    }
    auto* object = FastCast<const DirectVarUse>(d->IsMemberOf());
    // The unbraced form reaches one property deep, from a local variable. $a->b->c has a property
    // access as its object and goes to the braced form, as does a null-safe access.
    if (!IsLocalVariable(object) || d->IsNullSafe()) return false;
    text = u"$" + std::u16string(object->VarName().Value()) + u"->" + std::u16string(d->VarName().Value());
    return true;
  }
  if (auto* item = FastCast<const ItemUse>(part)) {
    // Nested items such as $a[0][1] fail here because their array is itself an item. A following
    // "[" is refused too, so that literal text cannot look like a second index.
    if (item->IsBraces() || !IsLocalVariable(item->Array()) || following.starts_with(u"[")) return false;
    std::u16string index;
    if (auto* i = FastCast<const LongIntLiteral>(item->Index())) {
      index = Ascii(std::to_string(i->Value()));
    } else if (IsLocalVariable(item->Index())) {
      // The cast relies on IsLocalVariable having just confirmed the type; the array's cast below
      // relies on the check at the top of this branch.
      index = u"$" + std::u16string(static_cast<const DirectVarUse*>(item->Index())->VarName().Value());
    } else if (auto* s = FastCast<const StringLiteral>(item->Index())) {
      // Inside a string the key stands without quotes: "$a[key]" reads the element 'key'. That
      // works only for keys shaped like an identifier, so an empty key, a leading digit or another
      // character such as a space sends the part to the braced form.
      index = s->ToString();
      if (index.empty() || (index[0] >= u'0' && index[0] <= u'9')) return false;
      for (char16_t c : index)
        if (!IsNameChar(c)) return false;
    } else {
      return false;
    }
    text = u"$" + std::u16string(static_cast<const DirectVarUse*>(item->Array())->VarName().Value()) + u"[" + index + u"]";
    return true;
  }
  return false;
}

}  // namespace

// The tokens printed between string delimiters. T_CURLY_OPEN stands for both "{" and "${" in
// VisitInterpolated.
bool CodeGenerator::IsStringInterior(Tokens token) {
  return token == T::T_ENCAPSED_AND_WHITESPACE || token == T::T_CURLY_OPEN;
}

// For tokens whose spelling is fixed. Names, literals and other tokens with text of their own use
// the overload below.
void CodeGenerator::Write(Tokens token) {
  const std::u16string& text = SyntaxFacts::GetTokenText(token);
  Write(token, text);
}

void CodeGenerator::Write(Tokens token, std::u16string_view text) {
  // lastToken_ moves on before OutputBetween runs, so the old value is kept and passed along
  // explicitly.
  Tokens previous = lastToken_;
  lastToken_ = token;
  // pendingText_ is a view of the caller's buffer that lets OutputBetween look at the start of the
  // coming text. It is cleared straight afterwards because that buffer may be a temporary.
  pendingText_ = text;
  OutputBetween(previous, token);
  pendingText_ = {};
  Output(token, text);
}

// The first rule that matches decides, so order matters: changes between PHP and inline text, then
// names, then quiet tokens, then punctuation. It calls Output rather than Write, which leaves
// lastToken_ alone and avoids recursion.
void CodeGenerator::OutputBetween(Tokens previous, Tokens next) {
  bool nextOpensPhp = next == T::T_INLINE_HTML || next == T::T_OPEN_TAG || next == T::T_OPEN_TAG_WITH_ECHO;
  if (OutsidePhp(previous)) {
    if (previous == T::T_INLINE_HTML && next == T::T_INLINE_HTML) {
      // Two pieces of inline text stay two: an empty PHP block between them.
      Output(T::T_OPEN_TAG, u"<?php ");
      Output(T::T_CLOSE_TAG, u"?>");
      // The closing tag eats one line break here as well. Text "a" followed by text "\nb" prints
      // a, an empty PHP block, two line breaks and b, and reads back with the single break it had.
      std::u16string_view text = pendingText_;
      if (text.starts_with(u"\n") || text.starts_with(u"\r")) Output(T::T_WHITESPACE, u"\n");
      return;
    }
    // Going from inline text or END into code needs an opening tag, and PHP requires whitespace
    // after it. A token that opens PHP itself, or inline text, needs nothing added.
    if (!nextOpensPhp) {
      Output(T::T_OPEN_TAG, u"<?php");
      Output(T::T_WHITESPACE, u"\n");
    }
    return;
  }
  if (next == T::T_INLINE_HTML || next == T::T_OPEN_TAG) {
    Output(T::T_CLOSE_TAG, u"?>");
    // PHP swallows one line break right after "?>"; give it one to swallow so
    // the inline text keeps its own.
    std::u16string_view text = pendingText_;
    if (next == T::T_INLINE_HTML && (text.starts_with(u"\n") || text.starts_with(u"\r"))) Output(T::T_WHITESPACE, u"\n");
    return;
  }
  // A keyword written against a name's leading "\" would read back as one
  // namespaced name ("extends\Foo"); a name part before it is a name itself.
  if (next == T::T_NS_SEPARATOR && previous != T::T_STRING && previous != T::T_NAMESPACE && previous != T::END &&
      !Quiet(previous)) {
    // The space is needed only when the previous token's spelling ends in a name character.
    // "extends" before "\Foo" gets one, while "(" before "\Foo" falls through and prints "(\Foo".
    const std::u16string* before = nullptr;
    if (SyntaxFacts::TryGetTokenText(previous, before) && before && !before->empty() && IsNameChar(before->back())) {
      Output(T::T_WHITESPACE, u" ");
      return;
    }
  }
  if (Quiet(previous) || Quiet(next)) return;
  // Together with the two lines below, a call statement comes out as "foo ($a );": a space before
  // "(", none after it, one before ")", and none before ";".
  if (next == T::T_SEMI || next == T::T_COMMA || previous == T::T_LPAREN) return;
  // A semicolon breaks the line wherever it stands, also between the parts of a for header. PHP
  // ignores the extra whitespace there.
  if (previous == T::T_SEMI || previous == T::T_LBRACE || previous == T::T_RBRACE) Output(T::T_WHITESPACE, u"\n");
  else Output(T::T_WHITESPACE, u" ");
}

void CodeGenerator::VisitQualifiedName(const QualifiedName& name) { ProcessQN(name); }

// Namespaces holds the parts before the last name. A\B\C has the parts A and B and the name C. The
// leading separator appears only when the name is fully qualified.
void CodeGenerator::ProcessQN(const QualifiedName& name) {
  auto parts = name.Namespaces();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || name.IsFullyQualifiedName()) Write(T::T_NS_SEPARATOR);
    Write(T::T_STRING, parts[i].Value());
  }
  // A name made of namespace parts alone ends without a trailing separator. VisitUse depends on
  // this for group prefixes, since it writes the separator before the brace itself.
  if (name.Name().IsEmpty()) return;
  if (!parts.empty() || name.IsFullyQualifiedName()) Write(T::T_NS_SEPARATOR);
  Write(T::T_STRING, name.Name().Value());
}

// Public has no bit of its own: it is the absence of bits 1 and 2. writePublic therefore lets the
// caller choose between spelling it out and leaving it implied.
void CodeGenerator::ProcessModifiers(PhpMemberAttributes modifiers, bool writePublic) {
  uint16_t m = static_cast<uint16_t>(modifiers);
  if (writePublic && !(m & 3)) Write(T::T_PUBLIC);
  if (m & 1) Write(T::T_PRIVATE);
  if (m & 2) Write(T::T_PROTECTED);
  // Asymmetric visibility of properties.
  switch (m & 0x7000) {
    case 0x1000: Write(T::T_PUBLIC_SET); break;
    case 0x2000: Write(T::T_PRIVATE_SET); break;
    case 0x4000: Write(T::T_PROTECTED_SET); break;
    default: break;
  }
  if (m & 4) Write(T::T_READONLY);
  if (m & 8) Write(T::T_STATIC);
  if (m & 0x20) Write(T::T_ABSTRACT);
  if (m & 0x40) Write(T::T_FINAL);
}

void CodeGenerator::VisitVariableName(const VariableName& name, bool withDollar, bool varName) {
  // Dollar and name go out as one token, so no space can fall between them. varName matters only
  // without the dollar, where it picks the token kind and leaves the text the same.
  if (withDollar) Write(T::T_VARIABLE, u"$" + std::u16string(name.Value()));
  else Write(varName ? T::T_STRING_VARNAME : T::T_STRING, name.Value());
}

// Passing END as the separator means none. A null entry prints nothing but its separator is still
// written, so the positions of the other entries hold.
template <class List>
void CodeGenerator::VisitElementList(const List& list, Tokens separator) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && separator != T::END) Write(separator);
    if (list[i]) VisitElement(list[i]);
  }
}

void CodeGenerator::VisitArgumentList(const ArrayRef<ActualParam>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) Write(T::T_COMMA);
    VisitActualParam(list[i]);
  }
}

void CodeGenerator::VisitItemList(const ArrayRef<ArrayItem>& items) {
  // An empty item prints nothing while its comma stays, which is how [, $b] keeps $b in second
  // place. The const_cast only meets VisitArrayItem's parameter type; that method does not change
  // the item.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) Write(T::T_COMMA);
    VisitArrayItem(const_cast<ArrayItem&>(items[i]));
  }
}

void CodeGenerator::VisitStatements(const ArrayRef<Statement*>& statements) {
  for (size_t i = 0; i < statements.size(); ++i) VisitElement(statements[i]);
}

void CodeGenerator::VisitCallSignature(const CallSignature& signature) {
  Write(T::T_LPAREN);
  // The callable form f(...) has the ellipsis in place of arguments, so the parameter list is not
  // printed for it.
  if (signature.IsCallableConvert()) Write(T::T_ELLIPSIS);
  else VisitArgumentList(signature.Parameters);
  Write(T::T_RPAREN);
}

// Flag 2 marks a spread argument and flag 1 one passed by reference. A name comes first, as in
// "name: $value".
void CodeGenerator::VisitActualParam(const ActualParam& x) {
  if (auto name = x.Name()) {
    Write(T::T_STRING, name->Name().Value());
    Write(T::T_COLON);
  }
  if (x.GetFlags() & 2) Write(T::T_ELLIPSIS);
  if (x.GetFlags() & 1) Write(T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG);
  VisitElement(x.GetExpression());
}

void CodeGenerator::VisitSignature(const Signature& signature) {
  Write(T::T_LPAREN);
  VisitElementList(signature.FormalParams, T::T_COMMA);
  Write(T::T_RPAREN);
}

void CodeGenerator::VisitFormalParam(FormalParam& x) {
  // A parameter without a name prints nothing at all, not even its attributes or type.
  if (x.VarName().IsEmpty()) return;
  ArrayRef<AttributeGroup*> attributes = AstExtensions::GetAttributes(x);
  for (size_t i = 0; i < attributes.size(); ++i) VisitElement(attributes[i]);
  // Public is spelled out here because a modifier is what turns a constructor parameter into a
  // property. Dropping it would read back as an ordinary parameter.
  if (x.AllFlags() & 0xF8) ProcessModifiers(x.ConstructorPropertyFlags(), true);
  VisitElement(x.TypeHint());
  if (x.PassedByRef()) Write(T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG);
  if (x.IsVariadicParam()) Write(T::T_ELLIPSIS);
  VisitVariableName(x.VarName(), true, false);
  if (Expression* init = x.InitValue()) {
    Write(T::T_EQ);
    VisitElement(init);
  }
  ArrayRef<PropertyHookDecl*> hooks = x.Hooks();
  if (hooks.size() > 0) {
    Write(T::T_LBRACE);
    for (size_t i = 0; i < hooks.size(); ++i) VisitElement(hooks[i]);
    Write(T::T_RBRACE);
  }
}

// Shared printer for functions, methods and closures; an empty name marks a closure. The body
// writes its own braces or expression, so this method adds only what stands before it, or a
// semicolon when there is no body.
void CodeGenerator::VisitRoutineDecl(LangElement* routine, const Signature& signature, LangElement* body,
                                     std::u16string_view name, TypeRef* returnType, PhpMemberAttributes modifiers,
                                     const ArrayRef<FormalParam*>* useParams) {
  (void)routine;
  // Nothing else marks an arrow function: it has no name and its body is an expression. A closure
  // with a block body prints with "function" instead.
  bool arrow = name.empty() && FastCast<Expression>(body) != nullptr;
  // Public is left out because PHP treats a method without a visibility keyword as public.
  ProcessModifiers(modifiers, false);
  Write(arrow ? T::T_FN : T::T_FUNCTION);
  if (signature.AliasReturn) Write(T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG);
  if (!name.empty()) Write(T::T_STRING, name);
  VisitSignature(signature);
  // The clause is left out when nothing is captured, as is usual for closures that take no outer
  // variables.
  if (useParams && useParams->size() > 0) {
    Write(T::T_USE);
    Write(T::T_LPAREN);
    VisitElementList(*useParams, T::T_COMMA);
    Write(T::T_RPAREN);
  }
  if (returnType) {
    Write(T::T_COLON);
    VisitElement(returnType);
  }
  if (arrow) Write(T::T_DOUBLE_ARROW);
  // A missing body is a declaration only, such as an abstract or interface method, and ends with a
  // semicolon.
  if (body) VisitElement(body);
  else Write(T::T_SEMI);
}

// ---- statements ----

void CodeGenerator::VisitGlobalCode(GlobalCode& x) { VisitStatements(x.Statements()); }

// Three block styles share this visitor. The two special kinds are tested first, and whatever
// remains is an ordinary block in braces.
void CodeGenerator::VisitBlockStmt(BlockStmt& x) {
  if (auto* colon = FastCast<ColonBlockStmt>(&x)) {
    Write(T::T_COLON);
    VisitStatements(x.Statements());
    // The closing token tells whether this block ends its statement. In "if ($a): x(); else: y();
    // endif;" the first block stops before "else" and the second writes "endif;".
    Tokens closing = colon->ClosingToken();
    switch (closing) {
      case T::T_ENDIF:
      case T::T_ENDWHILE:
      case T::T_ENDFOR:
      case T::T_ENDFOREACH:
      case T::T_ENDDECLARE:
        Write(closing);
        Write(T::T_SEMI);
        break;
      default:
        break;  // elseif/else: the if statement writes the next branch's keyword
    }
    return;
  }
  // A simple block has no delimiters of its own, so its statements print directly in the
  // surrounding code.
  if (FastCast<SimpleBlockStmt>(&x)) {
    VisitStatements(x.Statements());
    return;
  }
  Write(T::T_LBRACE);
  VisitStatements(x.Statements());
  Write(T::T_RBRACE);
}

void CodeGenerator::VisitExpressionStmt(ExpressionStmt& x) {
  VisitElement(x.Expression());
  Write(T::T_SEMI);
}

void CodeGenerator::VisitEmptyStmt(EmptyStmt&) { Write(T::T_SEMI); }

void CodeGenerator::VisitEchoStmt(EchoStmt& x) {
  // Text outside PHP is an echo node of a special kind. It prints verbatim, and OutputBetween adds
  // the closing tag before it and the opening tag after it. A missing literal counts as empty
  // text.
  if (auto* html = FastCast<EchoStmt::HtmlCode>(&x)) {
    std::u16string text = html->Literal() ? html->Literal()->ToString() : std::u16string();
    Write(T::T_INLINE_HTML, text);
    return;
  }
  Write(T::T_ECHO);
  // The parameters come either as one expression or as a list; at most one of the two is printed.
  ParametersEnumerable params = x.Parameters();
  if (params.Single) {
    VisitElement(params.Single);
  } else if (params.Many) {
    VisitElementList(*params.Many, T::T_COMMA);
  }
  Write(T::T_SEMI);
}

// The branches form a linked list. The first is always "if"; a later one is "elseif" when it has a
// condition and "else" when it has none.
void CodeGenerator::VisitIfStmt(IfStmt& x) {
  bool first = true;
  for (ConditionalStmt* c = x.Conditions(); c; c = c->Next()) {
    if (first) Write(T::T_IF);
    else Write(c->Condition() ? T::T_ELSEIF : T::T_ELSE);
    first = false;
    if (c->Condition()) {
      Write(T::T_LPAREN);
      VisitElement(c->Condition());
      Write(T::T_RPAREN);
    }
    VisitElement(c->Statement());
  }
}

// Branches are printed by VisitIfStmt, which alone knows whether a branch is the first, so
// visiting one directly is an error.
void CodeGenerator::VisitConditionalStmt(ConditionalStmt&) { throw Platform::InvalidOperationException(""); }

void CodeGenerator::VisitWhileStmt(WhileStmt& x) {
  if (x.LoopType() == WhileStmt::While) {
    Write(T::T_WHILE);
    Write(T::T_LPAREN);
    VisitElement(x.CondExpr());
    Write(T::T_RPAREN);
    VisitElement(x.Body());
    return;
  }
  // Unlike the while form, whose body ends the statement, do-while ends with its condition and
  // needs its own semicolon.
  Write(T::T_DO);
  VisitElement(x.Body());
  Write(T::T_WHILE);
  Write(T::T_LPAREN);
  VisitElement(x.CondExpr());
  Write(T::T_RPAREN);
  Write(T::T_SEMI);
}

// Empty lists print nothing, while both semicolons are always written, so an endless loop keeps
// its "for (;;)" shape.
void CodeGenerator::VisitForStmt(ForStmt& x) {
  Write(T::T_FOR);
  Write(T::T_LPAREN);
  VisitElementList(x.InitExList(), T::T_COMMA);
  Write(T::T_SEMI);
  VisitElementList(x.CondExList(), T::T_COMMA);
  Write(T::T_SEMI);
  VisitElementList(x.ActionExList(), T::T_COMMA);
  Write(T::T_RPAREN);
  VisitElement(x.Body());
}

void CodeGenerator::VisitForeachStmt(ForeachStmt& x) {
  Write(T::T_FOREACH);
  Write(T::T_LPAREN);
  VisitElement(x.Enumeree());
  Write(T::T_AS);
  if (x.KeyVariable()) {
    VisitForeachVar(x.KeyVariable());
    Write(T::T_DOUBLE_ARROW);
  }
  VisitForeachVar(x.ValueVariable());
  Write(T::T_RPAREN);
  VisitElement(x.Body());
}

// The key is optional and a null variable prints nothing. The ampersand belongs to the loop
// variable, as in "as $k => &$v".
void CodeGenerator::VisitForeachVar(ForeachVar* x) {
  if (!x) return;
  if (x->IsAlias()) Write(T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG);
  VisitElement(x->Target());
}

void CodeGenerator::VisitSwitchStmt(SwitchStmt& x) {
  Write(T::T_SWITCH);
  Write(T::T_LPAREN);
  VisitElement(x.SwitchValue());
  Write(T::T_RPAREN);
  // The opening and closing marks must agree, so one flag decides both: ":" with "endswitch;", or
  // a pair of braces.
  bool alternative = x.ClosingToken() == T::T_ENDSWITCH;
  Write(alternative ? T::T_COLON : T::T_LBRACE);
  VisitElementList(x.SwitchItems(), T::END);
  if (alternative) {
    Write(T::T_ENDSWITCH);
    Write(T::T_SEMI);
  } else {
    Write(T::T_RBRACE);
  }
}

void CodeGenerator::VisitCaseItem(CaseItem& x) {
  Write(T::T_CASE);
  VisitElement(x.CaseVal());
  Write(T::T_COLON);
  VisitStatements(x.Statements());
}

void CodeGenerator::VisitDefaultItem(DefaultItem& x) {
  Write(T::T_DEFAULT);
  Write(T::T_COLON);
  VisitStatements(x.Statements());
}

void CodeGenerator::VisitSwitchItem(SwitchItem& x) { VisitStatements(x.Statements()); }

void CodeGenerator::VisitJumpStmt(JumpStmt& x) {
  switch (x.Type()) {
    case JumpStmt::Types::Return: Write(T::T_RETURN); break;
    case JumpStmt::Types::Continue: Write(T::T_CONTINUE); break;
    case JumpStmt::Types::Break: Write(T::T_BREAK); break;
  }
  VisitElement(x.Expression());
  Write(T::T_SEMI);
}

void CodeGenerator::VisitGotoStmt(GotoStmt& x) {
  Write(T::T_GOTO);
  Write(T::T_STRING, x.LabelName());
  Write(T::T_SEMI);
}

void CodeGenerator::VisitLabelStmt(LabelStmt& x) {
  Write(T::T_STRING, x.Name());
  Write(T::T_COLON);
}

void CodeGenerator::VisitTryStmt(TryStmt& x) {
  Write(T::T_TRY);
  VisitElement(x.Body());
  VisitElementList(x.Catches(), T::END);
  VisitElement(x.GetFinallyItem());
}

void CodeGenerator::VisitCatchItem(CatchItem& x) {
  Write(T::T_CATCH);
  Write(T::T_LPAREN);
  VisitElement(x.TargetType());
  VisitElement(x.Variable());
  Write(T::T_RPAREN);
  VisitElement(x.Body());
}

void CodeGenerator::VisitFinallyItem(FinallyItem& x) {
  Write(T::T_FINALLY);
  VisitElement(x.Body());
}

void CodeGenerator::VisitUnsetStmt(UnsetStmt& x) {
  Write(T::T_UNSET);
  Write(T::T_LPAREN);
  VisitElementList(x.VarList(), T::T_COMMA);
  Write(T::T_RPAREN);
  Write(T::T_SEMI);
}

void CodeGenerator::VisitGlobalStmt(GlobalStmt& x) {
  Write(T::T_GLOBAL);
  VisitElementList(x.VarList(), T::T_COMMA);
  Write(T::T_SEMI);
}

void CodeGenerator::VisitStaticStmt(StaticStmt& x) {
  Write(T::T_STATIC);
  VisitElementList(x.StVarList(), T::T_COMMA);
  Write(T::T_SEMI);
}

void CodeGenerator::VisitStaticVarDecl(StaticVarDecl& x) {
  VisitVariableName(x.VarName(), true, false);
  if (x.Initializer()) {
    Write(T::T_EQ);
    VisitElement(x.Initializer());
  }
}

void CodeGenerator::VisitDeclareStmt(DeclareStmt& x) {
  Write(T::T_DECLARE);
  Write(T::T_LPAREN);
  VisitElementList(x.ConstantDeclarations(), T::T_COMMA);
  Write(T::T_RPAREN);
  // Without a real body the directive applies to the code after it and ends in a semicolon. A null
  // statement and an empty one print the same.
  if (!x.Statement() || FastCast<EmptyStmt>(x.Statement())) Write(T::T_SEMI);
  else VisitElement(x.Statement());
}

void CodeGenerator::VisitHaltCompiler(HaltCompiler&) {
  Write(T::T_HALT_COMPILER);
  Write(T::T_LPAREN);
  Write(T::T_RPAREN);
  Write(T::T_SEMI);
}

void CodeGenerator::VisitNamespaceDecl(NamespaceDecl& x) {
  Write(T::T_NAMESPACE);
  // A namespace without a name prints only the keyword, which together with a braced body is PHP's
  // form for global code. The name is copied so that clearing the qualified flag leaves the tree
  // unchanged; a declared name takes no leading separator.
  if (x.QualifiedName().HasValue()) {
    QualifiedName name = x.QualifiedName().QualifiedName;
    name.SetIsFullyQualifiedName(false);
    VisitQualifiedName(name);
  }
  if (!x.IsSimpleSyntax()) {
    if (x.Body()) VisitElement(x.Body());
    else {
      Write(T::T_LBRACE);
      Write(T::T_RBRACE);
    }
    return;
  }
  // In the unbraced form the statements follow the semicolon directly. Visiting the body as a
  // block could put braces around them, which this form does not allow.
  Write(T::T_SEMI);
  if (x.Body()) VisitStatements(x.Body()->Statements());
}

// Doc comments print nothing, neither as statements nor as blocks, so they do not survive a round
// trip through this printer.
void CodeGenerator::VisitPHPDocStmt(PHPDocStmt&) {}
void CodeGenerator::VisitPHPDocBlock(IDocBlock&) {}

void CodeGenerator::VisitGlobalConstDeclList(GlobalConstDeclList& x) {
  Write(T::T_CONST);
  VisitElementList(x.Constants(), T::T_COMMA);
  Write(T::T_SEMI);
}

void CodeGenerator::VisitGlobalConstantDecl(GlobalConstantDecl& x) {
  Write(T::T_STRING, x.Name());
  Write(T::T_EQ);
  VisitElement(x.Initializer());
}

void CodeGenerator::VisitClassConstantDecl(ClassConstantDecl& x) {
  Write(T::T_STRING, x.Name());
  Write(T::T_EQ);
  VisitElement(x.Initializer());
}

void CodeGenerator::VisitUseStatement(UseStatement& x) {
  Write(T::T_USE);
  if (x.Kind() == AliasKind::Function) Write(T::T_FUNCTION);
  else if (x.Kind() == AliasKind::Constant) Write(T::T_CONST);
  // Only a single group of plain type kind may mix kinds, as in "use A\{B, function c}", where the
  // keyword stands before each member. Otherwise it was already written once after "use".
  bool writeKind = x.Kind() == AliasKind::Type && x.Uses().size() == 1 && FastCast<GroupUse>(x.Uses()[0]);
  QualifiedName empty;
  for (size_t i = 0; i < x.Uses().size(); ++i) {
    if (i > 0) Write(T::T_COMMA);
    VisitUse(x.Uses()[i], empty, writeKind);
  }
  Write(T::T_SEMI);
}

// Calls itself once for each member of a group, handing down the group's prefix so that members
// print relative to it.
void CodeGenerator::VisitUse(UseBase* use, const QualifiedName& prefix, bool writeKind) {
  if (auto* simple = FastCast<SimpleUse>(use)) {
    if (writeKind) {
      if (simple->Kind() == AliasKind::Function) Write(T::T_FUNCTION);
      else if (simple->Kind() == AliasKind::Constant) Write(T::T_CONST);
    }
    const QualifiedName& full = simple->Name();
    auto parts = full.Namespaces();
    // Leading parts are dropped by count and not compared, so a member's name must start with the
    // prefix. Prefix A\B and member A\B\C\D print as C\D. With the empty prefix of a plain use
    // nothing is dropped.
    size_t skip = std::min(prefix.Namespaces().size(), parts.size());
    QualifiedName relative(full.Name(), parts.subspan(skip), false);
    VisitQualifiedName(relative);
    // The alias is written only when it differs from the last name part: "use A\B as B" prints as
    // "use A\B".
    if (simple->Alias().Value() != full.Name().Value()) {
      Write(T::T_AS);
      Write(T::T_STRING, simple->Alias().Value());
    }
    return;
  }
  if (auto* group = FastCast<GroupUse>(use)) {
    VisitQualifiedName(group->Prefix());
    Write(T::T_NS_SEPARATOR);
    Write(T::T_LBRACE);
    for (size_t i = 0; i < group->Uses().size(); ++i) {
      if (i > 0) Write(T::T_COMMA);
      VisitUse(group->Uses()[i], group->Prefix(), writeKind);
    }
    Write(T::T_RBRACE);
    return;
  }
  throw Platform::NotSupportedException("use clause");
}

void CodeGenerator::VisitFunctionDecl(FunctionDecl& x) {
  VisitRoutineDecl(&x, x.Signature(), x.Body(), x.Name().Value(), x.ReturnType(), PhpMemberAttributes::None, nullptr);
}

void CodeGenerator::VisitMethodDecl(MethodDecl& x) {
  VisitRoutineDecl(&x, x.Signature(), x.Body(), x.Name().Name.Value(), x.ReturnType(), x.Modifiers(), nullptr);
}

void CodeGenerator::VisitTypeDeclHeader(TypeDecl& declaration, const CallSignature* constructorArguments) {
  PhpMemberAttributes modifiers = declaration.Modifiers();
  ProcessModifiers(modifiers, false);
  // The three bits select interface, trait or enum; with none of them the declaration is a class.
  uint16_t kind = static_cast<uint16_t>(modifiers) & 0x580;
  Write(kind == 0x80 ? T::T_INTERFACE : kind == 0x100 ? T::T_TRAIT : kind == 0x400 ? T::T_ENUM : T::T_CLASS);
  // Constructor arguments stand between "class" and the rest of the header, as in "new class (1)
  // extends B". A negative span length leaves the parentheses out.
  if (constructorArguments && constructorArguments->Span.Length >= 0) VisitCallSignature(*constructorArguments);
  NameRef nameRef = declaration.Name();
  std::u16string_view name = nameRef.Name.Value();
  // An anonymous class may carry a generated name with this prefix. It is not valid source, so it
  // must not be printed.
  if (!name.empty() && !name.starts_with(u"class@anonymous")) Write(T::T_STRING, name);
  if (kind == 0x400) {
    if (TypeRef* backing = AstExtensions::GetEnumBackingType(declaration)) {
      Write(T::T_COLON);
      VisitElement(backing);
    }
  }
  if (declaration.BaseClass()) {
    Write(T::T_EXTENDS);
    VisitElement(declaration.BaseClass());
  }
  if (declaration.ImplementsList().size() > 0) {
    // The list holds an interface's parents as well, and PHP introduces those with "extends", not
    // "implements".
    Write(kind == 0x80 ? T::T_EXTENDS : T::T_IMPLEMENTS);
    VisitElementList(declaration.ImplementsList(), T::T_COMMA);
  }
}

void CodeGenerator::VisitTypeDecl(TypeDecl& declaration, const CallSignature* constructorArguments) {
  VisitTypeDeclHeader(declaration, constructorArguments);
  Write(T::T_LBRACE);
  VisitElementList(declaration.Members(), T::END);
  Write(T::T_RBRACE);
}

void CodeGenerator::VisitTypeDecl(TypeDecl& x) { VisitTypeDecl(x, nullptr); }
void CodeGenerator::VisitNamedTypeDecl(NamedTypeDecl& x) { VisitTypeDecl(x, nullptr); }
void CodeGenerator::VisitAnonymousTypeDecl(AnonymousTypeDecl& x) { VisitTypeDecl(x, nullptr); }

void CodeGenerator::VisitFieldDeclList(FieldDeclList& x) {
  uint16_t m = static_cast<uint16_t>(x.Modifiers());
  // Visibility goes first with public spelled out, because a property needs at least one modifier.
  // The second call has the visibility bits masked off and writePublic false, so no second
  // visibility appears: a public static property prints "public static".
  ProcessModifiers(static_cast<PhpMemberAttributes>(m & 3), true);
  ProcessModifiers(static_cast<PhpMemberAttributes>(m & ~3), false);
  VisitElement(x.Type());
  const FieldList& fields = x.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) Write(T::T_COMMA);
    VisitElement(fields[i]);
  }
  Write(T::T_SEMI);
}

void CodeGenerator::VisitFieldDecl(FieldDecl& x) {
  VisitVariableName(x.Name(), true, false);
  if (x.Initializer()) {
    Write(T::T_EQ);
    VisitElement(x.Initializer());
  }
}

void CodeGenerator::VisitPropertyDecl(PropertyDecl& x) {
  // Modifiers are split as in VisitFieldDeclList. The hooks' braces end the declaration, so no
  // semicolon follows.
  uint16_t m = static_cast<uint16_t>(x.Modifiers());
  ProcessModifiers(static_cast<PhpMemberAttributes>(m & 3), true);
  ProcessModifiers(static_cast<PhpMemberAttributes>(m & ~3), false);
  VisitElement(x.Type());
  VisitVariableName(x.Name(), true, false);
  if (x.Initializer()) {
    Write(T::T_EQ);
    VisitElement(x.Initializer());
  }
  Write(T::T_LBRACE);
  VisitElementList(x.Hooks(), T::END);
  Write(T::T_RBRACE);
}

void CodeGenerator::VisitPropertyHookDecl(PropertyHookDecl& x) {
  ProcessModifiers(x.Modifiers(), false);
  if (x.Signature().AliasReturn) Write(T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG);
  Write(T::T_STRING, x.Name().Value());
  // Parentheses appear when the signature has a span or holds parameters. A plain "get" or "set"
  // prints without them, since "get" and "get()" are not interchangeable in a hook.
  if (x.Signature().Span.Length >= 0 || x.Signature().FormalParams.size() > 0) VisitSignature(x.Signature());
  LangElement* body = x.Body();
  // The body decides the ending: none gives "get;", an expression gives "get => $x;", and a block
  // closes itself with its brace.
  if (!body) {
    Write(T::T_SEMI);
  } else if (auto* e = FastCast<Expression>(body)) {
    Write(T::T_DOUBLE_ARROW);
    VisitElement(e);
    Write(T::T_SEMI);
  } else if (FastCast<BlockStmt>(body)) {
    VisitElement(body);
  } else {
    throw Platform::InvalidOperationException("property hook body");
  }
}

void CodeGenerator::VisitConstDeclList(ConstDeclList& x) {
  ProcessModifiers(x.Modifiers(), false);
  Write(T::T_CONST);
  VisitElementList(x.Constants(), T::T_COMMA);
  Write(T::T_SEMI);
}

void CodeGenerator::VisitEnumCaseDecl(EnumCaseDecl& x) {
  Write(T::T_CASE);
  Write(T::T_STRING, x.Name().Value());
  if (x.Initializer()) {
    Write(T::T_EQ);
    VisitElement(x.Initializer());
  }
  Write(T::T_SEMI);
}

void CodeGenerator::VisitTraitsUse(TraitsUse& x) {
  Write(T::T_USE);
  VisitElementList(x.TraitsList(), T::T_COMMA);
  // The adaptation block closes the statement with its brace; without one a semicolon is needed.
  if (x.TraitAdaptationBlock()) VisitElement(x.TraitAdaptationBlock());
  else Write(T::T_SEMI);
}

void CodeGenerator::VisitTraitAdaptationBlock(TraitAdaptationBlock& x) {
  Write(T::T_LBRACE);
  VisitElementList(x.Adaptations(), T::END);
  Write(T::T_RBRACE);
}

namespace {
// Tokens go out through the write callback, which the callers bind to their generator's Write, so
// spacing stays based on the same last token.
void WriteTraitMember(CodeGenerator& g, const TraitMemberName& member,
                      const std::function<void(Tokens, std::u16string_view)>& write) {
  if (member.Trait) {
    // As written, like the names after "insteadof": the resolved name would
    // read back as a fully qualified reference of another kind.
    g.VisitElement(member.Trait);
    write(T::T_DOUBLE_COLON, u"::");
  }
  write(T::T_STRING, member.Member.Name.Value());
}
}  // namespace

void CodeGenerator::VisitTraitAdaptationAlias(TraitAdaptationAlias& x) {
  auto write = [this](Tokens t, std::u16string_view s) { Write(t, s); };
  WriteTraitMember(*this, x.TraitMemberName(), write);
  Write(T::T_AS);
  // Present modifiers with no visibility bit print as "public": "as public x" keeps its keyword,
  // while an alias without modifiers prints only the new name.
  if (auto m = x.NewModifiers()) ProcessModifiers(*m, true);
  if (x.NewName().HasValue()) Write(T::T_STRING, x.NewName().Name.Value());
  Write(T::T_SEMI);
}

void CodeGenerator::VisitTraitAdaptationPrecedence(TraitAdaptationPrecedence& x) {
  auto write = [this](Tokens t, std::u16string_view s) { Write(t, s); };
  WriteTraitMember(*this, x.TraitMemberName(), write);
  Write(T::T_INSTEADOF);
  VisitElementList(x.IgnoredTypes(), T::T_COMMA);
  Write(T::T_SEMI);
}

// Each attribute writes its own brackets and the group adds none, so a group of A and B prints as
// two bracketed attributes, which PHP treats the same. Empty argument parentheses are dropped.
void CodeGenerator::VisitAttribute(AttributeElement& x) {
  Write(T::T_ATTRIBUTE);
  VisitElement(x.ClassRef());
  if (x.CallSignature().Parameters.size() > 0) VisitCallSignature(x.CallSignature());
  Write(T::T_RBRACKET);
}

void CodeGenerator::VisitAttributeGroup(AttributeGroup& x) { VisitElementList(x.Attributes(), T::END); }

// ---- expressions ----

void CodeGenerator::WriteMemberOperator(const VarLikeConstructUse& x) {
  Write(x.IsNullSafe() ? T::T_NULLSAFE_OBJECT_OPERATOR : T::T_OBJECT_OPERATOR);
}

// Prints the computed name after "->", "::" or "$". A plain variable stands alone, as in $o->$n;
// anything else needs braces, as in $o->{'a b'}, or PHP would read only part of the expression as
// the name.
void CodeGenerator::VisitMemberName(Expression* nameExpr) {
  if (FastCast<EncapsedExpression::BracesExpression>(nameExpr)) {
    VisitElement(nameExpr);  // written with braces: keep them
    return;
  }
  // Braces were handled above, so only the dollar-brace form is unwrapped here. Whether its
  // content gets braces is then decided afresh.
  Expression* inner = UnwrapNameBraces(nameExpr);
  if (IsPlainVariable(inner)) {
    VisitElement(inner);
    return;
  }
  Write(T::T_LBRACE);
  VisitElement(inner);
  Write(T::T_RBRACE);
}

// The same node covers $a and $o->a. After the arrow the name is a bare identifier, because a
// dollar there would mean a property named by a variable.
void CodeGenerator::VisitDirectVarUse(DirectVarUse& x) {
  if (Expression* object = x.IsMemberOf()) {
    VisitElement(object);
    WriteMemberOperator(x);
    Write(T::T_STRING, x.VarName().Value());
    return;
  }
  VisitVariableName(x.VarName(), true, false);
}

void CodeGenerator::VisitIndirectVarUse(IndirectVarUse& x) {
  if (Expression* object = x.IsMemberOf()) {
    VisitElement(object);
    WriteMemberOperator(x);
    VisitMemberName(x.VarNameEx());
    return;
  }
  // $$a comes out as "$ $a", since the two tokens are spaced like any others; PHP accepts
  // whitespace there.
  Write(T::T_DOLLAR);
  VisitMemberName(x.VarNameEx());
}

void CodeGenerator::VisitItemUse(ItemUse& x) {
  // The old brace form $a{0} means the same as $a[0] and no longer parses, so
  // both print with brackets.
  VisitElement(x.Array());
  Write(T::T_LBRACKET);
  VisitElement(x.Index());
  Write(T::T_RBRACKET);
}

void CodeGenerator::VisitDirectStFldUse(DirectStFldUse& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  VisitVariableName(x.PropertyName(), true, false);
}

void CodeGenerator::VisitIndirectStFldUse(IndirectStFldUse& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  Write(T::T_DOLLAR);
  VisitMemberName(x.FieldNameExpr());
}

void CodeGenerator::VisitDirectClassConstUse(DirectClassConstUse& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  Write(T::T_STRING, x.ConstantName());
}

void CodeGenerator::VisitIndirectClassConstUse(IndirectClassConstUse& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  Write(T::T_LBRACE);
  VisitElement(x.NameExpr());
  Write(T::T_RBRACE);
}

void CodeGenerator::VisitPseudoClassConstUse(PseudoClassConstUse& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  if (x.Type() != 0) throw Platform::InvalidOperationException("");
  Write(T::T_CLASS);
}

// These base kinds are printed through the visitors of their concrete subclasses, so arriving at
// one of these is an error and throws instead of silently dropping code.
void CodeGenerator::VisitClassConstUse(ClassConstUse&) { throw Platform::InvalidOperationException("unreachable"); }
void CodeGenerator::VisitConstantUse(ConstantUse&) { throw Platform::InvalidOperationException(""); }
void CodeGenerator::VisitVarLikeConstructUse(VarLikeConstructUse&) { throw Platform::InvalidOperationException(""); }
void CodeGenerator::VisitFunctionCall(FunctionCall&) { throw Platform::InvalidOperationException(""); }
void CodeGenerator::VisitAssignEx(AssignEx&) { throw Platform::InvalidOperationException(""); }

void CodeGenerator::VisitGlobalConstUse(GlobalConstUse& x) {
  // The three keywords are recognised by their resolved name and print unqualified however they
  // were written. Other constants print as written, because their resolved name could bypass the
  // file's namespace and use clauses.
  const QualifiedName& resolved = x.FullName().ResolvedName.QualifiedName;
  if (resolved == QualifiedName::NullName() || resolved == QualifiedName::TrueName() ||
      resolved == QualifiedName::FalseName()) {
    Write(T::T_STRING, resolved.Name().Value());
    return;
  }
  VisitQualifiedName(x.FullName().WrittenName);
}

void CodeGenerator::VisitPseudoConstUse(PseudoConstUse& x) {
  Tokens token;
  if (SyntaxFacts::TryGetPseudoConstUseToken(x.Type(), token)) Write(token);
}

// Covers both f() and $o->f(). The written name is used so that it still resolves through the
// surrounding namespace and use clauses.
void CodeGenerator::VisitDirectFcnCall(DirectFcnCall& x) {
  if (Expression* object = x.IsMemberOf()) {
    VisitElement(object);
    WriteMemberOperator(x);
  }
  VisitQualifiedName(x.FullName().WrittenName);
  VisitCallSignature(x.CallSignature());
}

void CodeGenerator::VisitIndirectFcnCall(IndirectFcnCall& x) {
  if (Expression* object = x.IsMemberOf()) {
    VisitElement(object);
    WriteMemberOperator(x);
    VisitMemberName(x.NameExpr());
  } else {
    // A function called through an expression, such as $f(), prints that expression as it is. Only
    // a member name may be wrapped in braces.
    VisitElement(x.NameExpr());
  }
  VisitCallSignature(x.CallSignature());
}

void CodeGenerator::VisitDirectStMtdCall(DirectStMtdCall& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  Write(T::T_STRING, x.MethodName().Value());
  VisitCallSignature(x.CallSignature());
}

void CodeGenerator::VisitIndirectStMtdCall(IndirectStMtdCall& x) {
  VisitElement(x.TargetType());
  Write(T::T_DOUBLE_COLON);
  VisitMemberName(x.MethodNameExpr());
  VisitCallSignature(x.CallSignature());
}

void CodeGenerator::VisitNewEx(NewEx& x) {
  Write(T::T_NEW);
  // The arguments of an anonymous class belong inside its header, so they are handed down instead
  // of being printed after the declaration.
  if (auto* anonymous = FastCast<AnonymousTypeRef>(x.ClassNameRef())) {
    if (anonymous->TypeDeclaration()) VisitTypeDecl(*anonymous->TypeDeclaration(), &x.CallSignature());
    return;
  }
  VisitElement(x.ClassNameRef());
  // Parentheses are written even without arguments, which PHP treats the same as leaving them out.
  VisitCallSignature(x.CallSignature());
}

// No parentheses are added for precedence. In ($a + $b) * $c they print because the tree holds a
// parenthesis node, so code that builds or rewrites trees must insert such nodes wherever grouping
// matters.
void CodeGenerator::VisitBinaryEx(BinaryEx& x) {
  VisitElement(x.Left());
  Tokens op = x.OperatorToken();
  if (op != T::END) Write(op);
  VisitElement(x.Right());
}

void CodeGenerator::VisitUnaryEx(UnaryEx& x) {
  // The space between tokens matters here: a minus applied to a negated value prints "- - $a",
  // while without it PHP would read a decrement.
  Write(SyntaxFacts::GetOperationToken(x.Operation()));
  VisitElement(x.Expr());
}

void CodeGenerator::VisitIncDecEx(IncDecEx& x) {
  Tokens op = x.Inc() ? T::T_INC : T::T_DEC;
  std::u16string_view text = x.Inc() ? u"++" : u"--";
  // The operator goes on one side only. The position changes the expression's value, so it has to
  // follow IsPost.
  if (!x.IsPost()) Write(op, text);
  VisitElement(x.Variable());
  if (x.IsPost()) Write(op, text);
}

void CodeGenerator::VisitValueAssignEx(ValueAssignEx& x) {
  VisitElement(x.Target());
  Write(x.Operation() == Operations::AssignValue ? T::T_EQ : SyntaxFacts::GetOperationToken(x.Operation()));
  VisitElement(x.RValue());
}

void CodeGenerator::VisitRefAssignEx(RefAssignEx& x) {
  VisitElement(x.Target());
  Write(T::T_EQ);
  Write(T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG);
  VisitElement(x.RValue());
}

void CodeGenerator::VisitConditionalEx(ConditionalEx& x) {
  VisitElement(x.CondExpr());
  Write(T::T_QUESTION);
  VisitElement(x.TrueExpr());
  Write(T::T_COLON);
  VisitElement(x.FalseExpr());
}

void CodeGenerator::VisitInstanceOfEx(InstanceOfEx& x) {
  VisitElement(x.GetExpression());
  Write(T::T_INSTANCEOF);
  VisitElement(x.ClassNameRef());
}

// Joins the operands with dots. The same node type inside a quoted expression is printed as pieces
// of one string by VisitInterpolated.
void CodeGenerator::VisitConcatEx(ConcatEx& x) { VisitElementList(x.Expressions(), T::T_DOT); }

void CodeGenerator::VisitIssetEx(IssetEx& x) {
  Write(T::T_ISSET);
  Write(T::T_LPAREN);
  VisitElementList(x.VarList(), T::T_COMMA);
  Write(T::T_RPAREN);
}

void CodeGenerator::VisitEmptyEx(EmptyEx& x) {
  Write(T::T_EMPTY);
  Write(T::T_LPAREN);
  VisitElement(x.GetExpression());
  Write(T::T_RPAREN);
}

void CodeGenerator::VisitEvalEx(EvalEx& x) {
  Write(T::T_EVAL);
  Write(T::T_LPAREN);
  VisitElement(x.Code());
  Write(T::T_RPAREN);
}

void CodeGenerator::VisitExitEx(ExitEx& x) {
  Write(T::T_EXIT);
  Expression* result = x.ResultExpr();
  // A bare "exit" is valid and gets no parentheses.
  if (!result) return;
  // "exit 1" does not parse: the operand needs its parentheses, also when the
  // tree kept none.
  if (FastCast<EncapsedExpression::ParenthesisExpression>(result)) {
    VisitElement(result);
    return;
  }
  Write(T::T_LPAREN);
  VisitElement(result);
  Write(T::T_RPAREN);
}

void CodeGenerator::VisitIncludingEx(IncludingEx& x) {
  switch (x.InclusionType()) {
    case InclusionTypes::Include: Write(T::T_INCLUDE); break;
    case InclusionTypes::IncludeOnce: Write(T::T_INCLUDE_ONCE); break;
    case InclusionTypes::Require: Write(T::T_REQUIRE); break;
    case InclusionTypes::RequireOnce: Write(T::T_REQUIRE_ONCE); break;
    default: throw Platform::NotSupportedException("inclusion kind");
  }
  VisitElement(x.Target());
}

void CodeGenerator::VisitShellEx(ShellEx& x) {
  Expression* command = x.Command();
  if (FastCast<EncapsedExpression::BackQuotedExpression>(command)) {
    VisitElement(command);
    return;
  }
  // Printing only the command would turn the shell call into a plain string.
  VisitInterpolated(T::T_BACKQUOTE, command);
}

void CodeGenerator::VisitYieldEx(YieldEx& x) {
  Write(T::T_YIELD);
  if (x.KeyExpr()) {
    VisitElement(x.KeyExpr());
    Write(T::T_DOUBLE_ARROW);
  }
  VisitElement(x.ValueExpr());
}

void CodeGenerator::VisitYieldFromEx(YieldFromEx& x) {
  Write(T::T_YIELD_FROM);
  VisitElement(x.ValueExpr());
}

void CodeGenerator::VisitThrowEx(ThrowEx& x) {
  Write(T::T_THROW);
  VisitElement(x.GetExpression());
}

void CodeGenerator::VisitMatchEx(MatchEx& x) {
  Write(T::T_MATCH);
  Write(T::T_LPAREN);
  VisitElement(x.MatchValue());
  Write(T::T_RPAREN);
  Write(T::T_LBRACE);
  VisitElementList(x.MatchItems(), T::T_COMMA);
  Write(T::T_RBRACE);
}

void CodeGenerator::VisitMatchItem(MatchArm& x) {
  // An arm without conditions is the default arm; there is no separate node for it.
  if (x.ConditionList().size() == 0) Write(T::T_DEFAULT);
  else VisitElementList(x.ConditionList(), T::T_COMMA);
  Write(T::T_DOUBLE_ARROW);
  VisitElement(x.GetExpression());
}

void CodeGenerator::VisitArrayEx(ArrayEx& x) {
  // Short brackets serve both array values and destructuring. The long form has to tell them
  // apart, because "array(" and "list(" are not interchangeable.
  if (x.Flags() & ArrayEx::ShortSyntax) {
    Write(T::T_LBRACKET);
    VisitItemList(x.Items());
    Write(T::T_RBRACKET);
    return;
  }
  Write((x.Flags() & ArrayEx::IsArray) ? T::T_ARRAY : T::T_LIST);
  Write(T::T_LPAREN);
  VisitItemList(x.Items());
  Write(T::T_RPAREN);
}

void CodeGenerator::VisitListEx(ArrayEx& x) { VisitArrayEx(x); }

void CodeGenerator::VisitArrayItem(ArrayItem& item) {
  if (item.IsEmpty()) return;
  if (item.Key) {
    VisitElement(item.Key);
    Write(T::T_DOUBLE_ARROW);
  }
  // An item is by reference or spread, not both, and the mark stands directly before the value:
  // "'k' => &$v" or "...$v".
  if (item.IsByRef()) Write(T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG);
  else if (item.IsSpread()) Write(T::T_ELLIPSIS);
  VisitElement(item.Value);
}

// Prints a string with embedded expressions between two equal delimiters. All text inside uses
// string-interior tokens so that OutputBetween adds no whitespace. A lone expression is treated as
// a list of one part, and null content gives an empty string.
void CodeGenerator::VisitInterpolated(Tokens delimiter, Expression* content) {
  Write(delimiter);
  std::vector<Expression*> parts;
  if (auto* concat = FastCast<ConcatEx>(content)) {
    for (size_t i = 0; i < concat->Expressions().size(); ++i) parts.push_back(concat->Expressions()[i]);
  } else if (content) {
    parts.push_back(content);
  }
  for (size_t index = 0; index < parts.size(); ++index) {
    Expression* part = parts[index];
    if (auto* s = FastCast<StringLiteral>(part)) {
      std::u16string value = s->ToString();
      std::u16string escaped;
      if (delimiter == T::T_BACKQUOTE) {
        for (char16_t c : value) {
          // Between backquotes only these three characters are escaped: the delimiter, the escape
          // character itself, and the dollar that would start a variable. The text a`b prints as
          // a\`b.
          if (c == u'`' || c == u'\\' || c == u'$') escaped += u'\\';
          escaped += c;
        }
      } else {
        StringGenerator::AppendAsPhpDoubleQuotedString(&escaped, value);
      }
      Write(T::T_ENCAPSED_AND_WHITESPACE, escaped);
      continue;
    }
    if (!part) continue;
    // The unescaped text after this part decides whether the short form is possible. When another
    // expression follows it stays empty, which is right because "$" or "{" ends a variable name.
    std::u16string following;
    if (index + 1 < parts.size())
      if (auto* next = FastCast<StringLiteral>(parts[index + 1])) following = next->ToString();
    std::u16string simple;
    // For $a followed by "s" the short form is refused and "{$a}s" is printed; followed by " s" it
    // prints "$a s".
    if (SimpleInterpolation(part, following, simple)) {
      Write(T::T_ENCAPSED_AND_WHITESPACE, simple);
      continue;
    }
    if (auto* dollar = FastCast<EncapsedExpression::DollarBracesExpression>(part)) {
      // "${name}" names the variable; "${expr}" takes the name from the expression.
      auto* named = FastCast<DirectVarUse>(dollar->GetExpression());
      if (named && !named->IsMemberOf()) {
        Write(T::T_ENCAPSED_AND_WHITESPACE, u"${" + std::u16string(named->VarName().Value()) + u"}");
      } else {
        // The name here is computed, so the expression prints in full between "${" and "}" instead
        // of as a bare name.
        Write(T::T_CURLY_OPEN, u"${");
        VisitElement(dollar->GetExpression());
        Write(T::T_ENCAPSED_AND_WHITESPACE, u"}");
      }
    } else if (auto* braces = FastCast<EncapsedExpression::BracesExpression>(part)) {
      // PHP starts an interpolation only when "$" directly follows "{". T_CURLY_OPEN is a quiet
      // token, so no space gets in between; "{ $a" would be literal text plus a variable.
      Write(T::T_CURLY_OPEN, u"{");
      VisitElement(braces->GetExpression());
      Write(T::T_ENCAPSED_AND_WHITESPACE, u"}");
    } else {
      Write(T::T_CURLY_OPEN, u"{");
      VisitElement(part);
      // The closing brace is part of the string: nothing may precede it.
      Write(T::T_ENCAPSED_AND_WHITESPACE, u"}");
    }
    // An empty piece keeps any separator away from the closing delimiter.
    Write(T::T_ENCAPSED_AND_WHITESPACE, u"");
  }
  // Needed most when there are no parts: two delimiters in a row would otherwise get a space
  // between them, turning "" into a string of one space.
  Write(T::T_ENCAPSED_AND_WHITESPACE, u"");
  Write(delimiter);
}

void CodeGenerator::VisitEncapsedExpression(EncapsedExpression& x) {
  // A heredoc prints as the double-quoted string of the same parts: it needs
  // no line structure and reads back with the same value.
  if (x.OpenToken() == T::T_START_HEREDOC || FastCast<EncapsedExpression::DoubleQuotedExpression>(&x)) {
    VisitInterpolated(T::T_DOUBLE_QUOTES, x.GetExpression());
    return;
  }
  if (FastCast<EncapsedExpression::BackQuotedExpression>(&x)) {
    VisitInterpolated(T::T_BACKQUOTE, x.GetExpression());
    return;
  }
  if (FastCast<EncapsedExpression::SingleQuotedExpression>(&x)) {
    VisitElement(x.GetExpression());  // its literal prints single-quoted itself
    return;
  }
  // The remaining kinds, such as parentheses and braces, name their own opening and closing
  // tokens, so one path prints them all.
  Tokens open = x.OpenToken();
  Write(open);
  VisitElement(x.GetExpression());
  Write(x.CloseToken());
}

void CodeGenerator::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  // The empty name marks a closure for VisitRoutineDecl, which picks "fn" or "function" from the
  // body.
  VisitRoutineDecl(&x, x.Signature(), x.Body(), u"", x.ReturnType(), x.Modifiers(), &x.UseParams());
}

// ---- literals ----

void CodeGenerator::VisitLongIntLiteral(LongIntLiteral& x) { Write(T::T_LNUMBER, Ascii(std::to_string(x.Value()))); }

// Takes the shortest digits that read back as the same double, then lays them out as a plain
// decimal or with an exponent. 1234.5 gives digits 12345 and exponent 3, which puts the point
// after the fourth digit.
std::u16string CodeGenerator::FormatDouble(double value) {
  // PHP has no literal for this value, so the name of its constant is printed.
  if (std::isnan(value)) return u"NAN";
  // An exponent beyond the range of doubles reads back as infinity.
  if (std::isinf(value)) return value > 0 ? u"1.0E+999" : u"-1.0E+999";
  char buffer[64];
  // The longest shortest-form result takes 24 characters, so the buffer suffices. to_chars writes
  // no terminator, which is why the string is built from the returned end pointer.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string sci(buffer, result.ptr);
  size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exponent = std::stoi(sci.substr(e + 1));
  // The sign is set aside so that the layout below counts digits only, and put back at the end.
  // Negative zero keeps its sign and prints as -0.0.
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string out;
  // Exponents from -5 to 14 print as plain decimals: 0.00001 stays as it is, while 1e15 becomes
  // 1E+15.
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      // 0.00012 has digits 12 and exponent -4, so three zeros go between the point and the digits.
      out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      // When the digits end before the decimal point, zeros fill the gap: 100 has the digit 1 and
      // exponent 2, gets two zeros and prints as 100.0.
      out = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      out = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
    }
    // An integral double keeps a decimal point so that it reads back as a double.
    if (out.find('.') == std::string::npos) out += ".0";
  } else {
    // One digit goes before the point and the rest after it: 1.5e-7 prints as 1.5E-07 and 1e20 as
    // 1E+20. No ".0" is needed here, because an exponent alone makes PHP read a float.
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    std::string exp = std::to_string(exponent < 0 ? -exponent : exponent);
    if (exp.size() < 2) exp = "0" + exp;
    out += std::string("E") + (exponent < 0 ? "-" : "+") + exp;
  }
  if (negative) out = "-" + out;
  return Ascii(out);
}

void CodeGenerator::VisitDoubleLiteral(DoubleLiteral& x) { Write(T::T_DNUMBER, FormatDouble(x.Value())); }

void CodeGenerator::VisitStringLiteral(StringLiteral& x) {
  // Only raw strings holding 8-bit text take the escaped, double-quoted path. All others print in
  // single quotes, where PHP expands no variables.
  if (auto* raw = FastCast<StringLiteral::RawStringLiteral>(&x); raw && raw->Contains8bitText()) {
    // Bytes that are no UTF-8 text survive only as escapes.
    std::string bytes = raw->Value().ToBytes();
    std::u16string text = u"\"";
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    for (unsigned char b : bytes) {
      if (b >= 0x80) {
        // Two digits are always written, one for each half of the byte: 0xE9 gives \xE9 and a line
        // feed, further down, \x0A. PHP reads at most two digits, so text after the escape stays
        // separate.
        text += u"\\x";
        text += hex[b >> 4];
        text += hex[b & 15];
      } else {
        // Hexadecimal escapes for control bytes too: an escape never merges
        // with a following digit.
        char16_t c = b;
        if (c < 0x20) {
          text += u"\\x";
          text += hex[c >> 4];
          text += hex[c & 15];
        } else {
          // Bytes from 0x20 to 0x7F pass through the shared double-quote escaping one at a time.
          StringGenerator::AppendAsPhpDoubleQuotedString(&text, std::u16string_view(&c, 1));
        }
      }
    }
    text += u'"';
    Write(T::T_CONSTANT_ENCAPSED_STRING, text);
    return;
  }
  Write(T::T_CONSTANT_ENCAPSED_STRING, StringGenerator::EscapeAsSingleQuotedString(x.ToString()));
}

void CodeGenerator::VisitBinaryStringLiteral(BinaryStringLiteral&) {
  // Refuses the literal instead of printing text that might read back differently.
  throw Platform::NotSupportedException("binary string literal");
}

void CodeGenerator::VisitBoolLiteral(BoolLiteral& x) { Write(T::T_STRING, x.Value() ? u"true" : u"false"); }
void CodeGenerator::VisitNullLiteral(NullLiteral&) { Write(T::T_STRING, u"null"); }

// ---- type references ----

void CodeGenerator::VisitPrimitiveTypeRef(PrimitiveTypeRef& x) {
  auto name = x.QualifiedName();
  // A nameless type has nothing to print; throwing prevents a declaration that silently lost its
  // type.
  if (!name || name->Name().IsEmpty()) throw Platform::InvalidOperationException("primitive type without name");
  VisitQualifiedName(*name);
}

void CodeGenerator::VisitReservedTypeRef(ReservedTypeRef& x) {
  auto name = x.QualifiedName();
  if (!name || name->Name().IsEmpty()) throw Platform::InvalidOperationException("reserved type without name");
  VisitQualifiedName(*name);
}

void CodeGenerator::VisitClassTypeRef(ClassTypeRef& x) { VisitQualifiedName(x.ClassName()); }

void CodeGenerator::VisitTranslatedTypeRef(TranslatedTypeRef& x) {
  // The type as written is preferred, so an alias prints as the alias. The class name is used only
  // when no written form was kept.
  if (x.WrittenType()) VisitElement(x.WrittenType());
  else VisitQualifiedName(x.ClassName());
}

void CodeGenerator::VisitIndirectTypeRef(IndirectTypeRef& x) { VisitElement(x.ClassNameVar()); }

void CodeGenerator::VisitNullableTypeRef(NullableTypeRef& x) {
  Write(T::T_QUESTION);
  VisitElement(x.TargetType());
}

void CodeGenerator::VisitMultipleTypeRef(MultipleTypeRef& x) {
  // A union inside another type needs parentheses to keep its grouping. This is read from the
  // containing element, so parent links must be correct for the output to be right.
  bool nested = FastCast<TypeRef>(x.ContainingElement()) != nullptr;
  if (nested) Write(T::T_LPAREN);
  VisitElementList(x.MultipleTypes(), T::T_PIPE);
  if (nested) Write(T::T_RPAREN);
}

void CodeGenerator::VisitIntersectionTypeRef(IntersectionTypeRef& x) {
  // Same rule as for unions: the intersection in (A&B)|null sits inside a union and keeps its
  // parentheses, while A&B as a whole parameter type gets none.
  bool nested = FastCast<TypeRef>(x.ContainingElement()) != nullptr;
  if (nested) Write(T::T_LPAREN);
  VisitElementList(x.MultipleTypes(), T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG);
  if (nested) Write(T::T_RPAREN);
}

void CodeGenerator::VisitAnonymousTypeRef(AnonymousTypeRef& x) {
  // Reached outside a "new" expression, so there are no constructor arguments to pass; VisitNewEx
  // prints its class directly.
  if (x.TypeDeclaration()) VisitTypeDecl(*x.TypeDeclaration(), nullptr);
}

// ---- the whole-file printer ----

SourceCodeGenerator::SourceCodeGenerator(std::u16string* output) : output_(output) {
  // The string is borrowed, not owned, and must outlive the generator. Text is appended, so
  // existing content stays in front.
  if (!output) throw Platform::ArgumentNullException("output");
}

void SourceCodeGenerator::Output(Tokens, std::u16string_view text) { *output_ += text; }

void SourceCodeGenerator::OutputBetween(Tokens previous, Tokens next) { CodeGenerator::OutputBetween(previous, next); }

}  // namespace Quillon::PHP::Syntax::CodeGenerator
