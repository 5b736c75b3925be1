/*
 * Defines the grammar that turns the tokens around the caret into a NodeInfo, the context for a
 * hover or completion request. The rows in kRows name the rules, and Grammar() converts them once
 * into interned names, token sets and split elements. PresentRules() then picks the rules whose
 * condition holds for one request. When a rule matches, its builder receives the values of the
 * matched elements and returns a larger value: a name, a type reference, an expression or, for
 * NodeInfo rows, the context itself. Builders create syntax nodes through the Language's factory
 * and attach source text to many of them, which outer builders extend.
 */
#include "features/completion/parser/Language.h"

#include <algorithm>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/ParserFactory.h"
#include "model/ast/GlobalCodeNode.h"
#include "analysis/flow/Routines.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::CodeSense::Parser {

using Syntax::Tokens;
using Syntax::QualifiedName;
using Syntax::Ast::Expression;
using NK = Nodes::NodeKind;
using NU = NodeUsage;

// The factory is constructed from fragments_, so fragments_ has to be declared before factory_ in
// the class: members initialise in declaration order, whatever the order written here.
Language::Language(CodeSenseContext context, int32_t caretPosition, FindNodeFlags flags)
    : context_(std::move(context)), caretPosition_(caretPosition), flags_(flags),
      fragments_(std::make_shared<Syntax::SourceUnit>()),
      factory_(std::make_unique<Syntax::Ast::BasicNodesFactory>(fragments_)) {}

bool Language::MemberLevel() const { return context_.IsInTypeDeclaration(); }

// True when the routine around the caret is the global code. A missing routine or a routine
// without an element gives false, so this is not simply the opposite of InRoutine().
bool Language::GlobalRoutine() const {
  return context_.Routine && context_.Routine->Element() && context_.Routine->Element()->AsGlobalCode() != nullptr;
}

// Tells whether a property hook name could be written at the caret. The caret has to be at or
// after the end of the initializer, or of the property name when there is no initializer, and
// outside each hook body. GlobalRoutine() has to hold too, so a caret that belongs to some
// function or method is ruled out first.
bool Language::HookPosition() const {
  auto* property = context_.PropertyDecl;
  if (!property || !GlobalRoutine()) return false;
  Text::Span initializer = property->Initializer() ? property->Initializer()->Span() : property->NameSpan();
  // A position equal to the end passes: with an initializer at 20..21, position 21 is accepted and
  // position 20 is not.
  if (!initializer.IsValid() || initializer.End() > context_.Position) return false;
  for (auto* hook : property->Hooks()) {
    if (!hook || !hook->Body()) continue;
    Text::Span body = hook->Body()->Span();
    // The body range is half open. A caret at its first character is inside the body and gives no
    // hook position, while a caret at its end offset is outside.
    if (body.IsValid() && body.Start <= context_.Position && context_.Position < body.End()) return false;
  }
  return true;
}

// An enum is a TypeDecl with the Enum bit among its modifiers, so the test masks that bit and does
// not compare the whole value, which may carry other modifiers.
bool Language::InEnum() const {
  return context_.TypeDecl &&
         (static_cast<uint32_t>(context_.TypeDecl->Modifiers()) & static_cast<uint32_t>(Syntax::PhpMemberAttributes::Enum)) != 0;
}

// Functions, methods and closures count as routines here; global code does not. With no routine or
// no element the result is false.
bool Language::InRoutine() const {
  auto* element = context_.Routine ? context_.Routine->Element() : nullptr;
  return element && (dynamic_cast<Syntax::Ast::FunctionDecl*>(element) || dynamic_cast<Syntax::Ast::MethodDecl*>(element) ||
                     dynamic_cast<Syntax::Ast::LambdaFunctionExpr*>(element));
}

// Each node starts from this context and is handed the same fragments_ pointer on which the
// factory was built, because the expressions placed in the node come from that factory.
std::shared_ptr<NodeInfo> Language::NewNode() const {
  auto node = std::make_shared<NodeInfo>(context_);
  node->SetFragments(fragments_);
  return node;
}

// Gives the context for names in a top-level `use` statement. PHP reads such names as fully
// qualified, so neither the current namespace nor earlier imports may affect them. The copy gets a
// new, empty NamingContext instead of having the shared one cleared, which would change context_
// as well.
CodeSenseContext Language::CtxWithoutNs() const {
  CodeSenseContext copy = context_;
  copy.TypeDecl = nullptr;
  copy.PropertyDecl = nullptr;
  copy.NamingContext = std::make_shared<Syntax::NamingContext>();
  return copy;
}

QualifiedName Language::FullName(const Syntax::Ast::TypeDecl* type) { return type ? type->QualifiedName() : QualifiedName(); }

// Puts the current namespace in front of a short name and marks the result fully qualified: in
// namespace A\B the name C becomes \A\B\C. Without a naming context or a current namespace the
// name lands in the global namespace.
QualifiedName Language::FullName(std::u16string_view name, const Syntax::NamingContext* naming) {
  std::vector<Syntax::Name> parts;
  if (naming && naming->CurrentNamespace) {
    for (const auto& part : naming->CurrentNamespace->Namespaces()) parts.push_back(part);
    if (!naming->CurrentNamespace->Name().IsEmpty()) parts.push_back(naming->CurrentNamespace->Name());
  }
  return QualifiedName(Syntax::Name(name), parts, true);
}

// The caller's choice about the leading backslash wins; without one, the backslash appears exactly
// when the name is fully qualified.
std::u16string Language::QualifiedNameString(const QualifiedName& name, std::optional<bool> leadingBackslash) {
  bool lead = leadingBackslash.value_or(name.IsFullyQualifiedName());
  return (lead ? u"\\" : u"") + name.ToString();
}

// A null info gives nullopt, not an empty string, so a context can tell "no name" from "an empty
// name".
std::optional<std::u16string> Language::QualifiedNameString(const QualifiedNameInfo* info) {
  if (!info) return std::nullopt;
  return QualifiedNameString(info->QualifiedName);
}

// The words parent, self and static are reserved only when written bare. A qualified or fully
// qualified spelling such as \self skips this branch and goes through the naming context like
// other class names.
Syntax::Ast::TypeRef* Language::TypeRef(Text::Span span, const QualifiedName& name) {
  if (name.IsSimpleName() && !name.IsFullyQualifiedName()) {
    using Kind = Syntax::Ast::ReservedTypeRef::ReservedType;
    if (name.IsParentClassName()) return factory_->ReservedTypeReference(span, Kind::Parent);
    if (name.IsSelfClassName()) return factory_->ReservedTypeReference(span, Kind::Self);
    if (name.IsStaticClassName()) return factory_->ReservedTypeReference(span, Kind::Static);
  }
  return factory_->TypeReference(span, QualifiedNameExtension::Translate(name, context_.NamingContext.get(), false));
}

// Tokens that may follow a finished value but not a function name about to be called, such as the
// comma in `foo,`.
bool Language::IsAfterVarUse(std::u16string_view next) {
  return next == u"->" || next == u"[" || next == u")" || next == u"," || next == u"?->";
}
// Either a static access follows, as in `Foo::`, or a variable does, as in `Foo $x`, where the
// name is a type hint.
bool Language::IsAfterTypeUse(std::u16string_view next) { return next == u"::" || next.starts_with(u"$"); }
// Picks the kind from the text after the name. For Method and ClassConstant: `Foo::bar(` gives
// Method, `Foo::bar;` gives ClassConstant, and other text, for instance an operator, leaves both
// bits set.
NK Language::GuessNodeType(std::u16string_view next, NK call, NK value) {
  if (next == u"(") return call;
  if (IsAfterVarUse(next) || next == u";") return value;
  return call | value;
}
// Language constructs that read like function calls although no `(` needs to follow. The
// comparison is exact, so only the lower-case spelling matches.
bool Language::IsBuiltinFunction(std::u16string_view name) {
  static constexpr std::u16string_view words[] = {u"echo", u"include", u"require", u"include_once", u"require_once",
                                                  u"exit", u"print", u"die", u"clone"};
  return std::find(std::begin(words), std::end(words), name) != std::end(words);
}
bool Language::IsBuiltinFunction(const QualifiedName& name) {
  return name.IsSimpleName() && IsBuiltinFunction(name.Name().Value());
}

namespace {

using Args = std::span<const Value>;

// This accessor and the ones after it read a Value as one kind and give nullopt, an invalid span
// or null when it holds another. Builders rely on this for optional elements, whose slot can be
// empty.
std::optional<std::u16string> Str(const Value& v) {
  if (auto* s = std::get_if<std::u16string>(&v)) return *s;
  return std::nullopt;
}
Text::Span Sp(const Value& v) {
  if (auto* s = std::get_if<Text::Span>(&v)) return *s;
  return Text::Span::Invalid();
}
// The pointer is borrowed from the shared_ptr inside the Value, so it may be used only while that
// Value is alive. The same holds for Paren().
const QualifiedNameInfo* QN(const Value& v) {
  if (auto* q = std::get_if<std::shared_ptr<const QualifiedNameInfo>>(&v)) return q->get();
  return nullptr;
}
const ParenthesisResult* Paren(const Value& v) {
  if (auto* p = std::get_if<std::shared_ptr<const ParenthesisResult>>(&v)) return p->get();
  return nullptr;
}
Expression* Expr(const Value& v) {
  if (auto* e = std::get_if<Expression*>(&v)) return *e;
  return nullptr;
}
Syntax::Ast::TypeRef* TypeOf(const Value& v) {
  if (auto* t = std::get_if<Syntax::Ast::TypeRef*>(&v)) return *t;
  return nullptr;
}
// A missing text, an empty one and one made of spaces, tabs or line breaks are all blank. Rules
// ending in identifierOrWs can deliver white space as their text, which must not be taken for a
// name.
bool IsBlank(const std::optional<std::u16string>& text) {
  return !text || std::all_of(text->begin(), text->end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}
std::u16string TextOf(const Syntax::Ast::LangElement* node) { return AstNodeText::GetText(node).value_or(u""); }
// Gives back the expression itself when it can be the target of a member access or an index, and
// null otherwise. The builders then create the node without a target, though its text still
// includes the target's text.
Expression* AsVarLike(Expression* e) { return dynamic_cast<Syntax::Ast::VarLikeConstructUse*>(e) ? e : nullptr; }
Expression* AsExpression(Syntax::Ast::LangElement* node) { return node ? node->AsExpression() : nullptr; }
// Stores the source text on a node and returns the node, so a builder can finish in one statement.
// TextOf() reads this text back when an outer expression is put together.
template <class T>
T* WithText(T* node, std::optional<std::u16string> text) {
  return AstNodeText::SetText(node, std::move(text));
}
// Arguments are parsed here, when a builder asks for them, and that takes the running parser.
// Without a group, or outside a parse, the signature is empty.
Syntax::Ast::CallSignature SignatureOf(Language& l, const Value& v) {
  auto* group = Paren(v);
  if (!group || !l.CurrentParser()) return Syntax::Ast::CallSignature();
  return group->GetCallSignature(*l.CurrentParser());
}
// Joins two spans, tolerating unknown ones. 10..14 and 16..20 give 10..20; if the first is invalid
// the last is returned; a last span that is invalid or ends before the first starts, such as 2..5,
// leaves 10..14.
Text::Span From(Text::Span first, Text::Span last) {
  if (!first.IsValid()) return last;
  if (!last.IsValid() || last.End() < first.Start) return first;
  return Text::Span::FromBounds(first.Start, last.End());
}
// A zero-length span marks an insertion point, with no text belonging to the element.
Text::Span CaretSpan(const Language& l) { return Text::Span(l.CaretPosition(), 0); }

// The usual start of a context builder: name and spans of the "@" element.
enum class Blank { Keep, None, Caret };
// Blank decides what becomes of a missing or white-space name. Keep passes name and span on as
// they are. None drops the name but keeps the span. Caret sets an empty name at the caret, so for
// `$a->` followed by spaces the spaces are not treated as the element.
std::shared_ptr<NodeInfo> Node(const Language& l, std::optional<std::u16string> name, Text::Span span, Blank blank,
                               NK kind, NU usage) {
  auto node = l.NewNode();
  if (blank == Blank::None && IsBlank(name)) name.reset();
  if (blank == Blank::Caret && IsBlank(name)) {
    name = std::u16string();
    span = CaretSpan(l);
  }
  node->SetElement(std::move(name), span);
  node->SetNodeKind(kind);
  node->SetUsage(usage);
  return node;
}
// The element span and the name span are kept apart, since a matched element need not coincide
// with the name in it. With a null info the element has no name and no name span is set.
std::shared_ptr<NodeInfo> NameNode(const Language& l, const QualifiedNameInfo* info, Text::Span span, NK kind, NU usage) {
  auto node = l.NewNode();
  node->SetElement(Language::QualifiedNameString(info), span);
  if (info) node->SetNameSpan(info->NameSpan);
  node->SetNodeKind(kind);
  node->SetUsage(usage);
  return node;
}
std::vector<std::u16string> List(std::initializer_list<std::u16string_view> items) {
  std::vector<std::u16string> list;
  for (auto item : items) list.emplace_back(item);
  return list;
}

// Serves rules that matter by matching alone, such as VariableList, UnionType and NodeLambda; the
// builders further up do not read the value.
Value Empty(Language&, Args) { return std::u16string(); }

// ---------------------------------------------------------------- expressions

Value B41(Language& l, Args) {
  // After a closing brace the object left of `->` is not known. It is represented by a variable
  // with an empty literal as its name and invalid spans, because builders such as B47 dereference
  // their member-of expression and need a non-null one.
  auto& f = l.Factory();
  auto* name = f.Literal(Text::Span::Invalid(), Syntax::Ast::LiteralValue(std::u16string()), u"");
  return AsExpression(f.Variable(Text::Span::Invalid(), name, static_cast<Syntax::Ast::LangElement*>(nullptr)));
}
// Turns what stands before `::` into a type reference. A bare name arrives as a constant use from
// B55, so its written name goes through TypeRef(), which recognises self, parent and static. Other
// expressions, such as `$a`, become an indirect reference. The text already ends in `::`, so B44,
// B45 and B46 append only the member.
Value B42(Language& l, Args args) {
  Expression* e = Expr(args[0]);
  if (auto* constant = dynamic_cast<Syntax::Ast::GlobalConstUse*>(e)) {
    auto written = constant->FullName().WrittenName;
    auto* type = l.TypeRef(e->Span(), written);
    std::u16string text = AstNodeText::GetText(e).value_or(written.ToString());
    return WithText(type, text + u"::");
  }
  auto* type = l.Factory().TypeReference(e->Span(), e);
  return WithText(type, TextOf(e) + u"::");
}
// The text always joins with `->`, also when the source has `?->`: `$a?->b` is stored as `$a->b`.
Value B43(Language& l, Args args) {
  Expression* m = Expr(args[0]);
  auto name = Str(args[1]).value_or(u"");
  auto* v = AsExpression(l.Factory().Variable(Sp(args[2]), Syntax::VariableName(name), AsVarLike(m), false));
  return WithText(v, TextOf(m) + u"->" + name);
}
Value B44(Language& l, Args args) {
  auto* type = TypeOf(args[0]);
  auto name = Str(args[1]).value_or(u"");
  auto* c = AsExpression(l.Factory().ClassConstUse(From(type->Span(), Sp(args[2])), type, Syntax::Name(name), Sp(args[2])));
  return WithText(c, TextOf(type) + name);
}
// VariableName takes the name without its dollar sign, while the text keeps it: `Foo::$bar` gives
// the name bar. The default "$" keeps substr(1) valid when the text is missing.
Value B45(Language& l, Args args) {
  auto* type = TypeOf(args[0]);
  auto var = Str(args[1]).value_or(u"$");
  auto* v = AsExpression(l.Factory().Variable(Sp(args[2]), Syntax::VariableName(std::u16string_view(var).substr(1)), type));
  return WithText(v, TextOf(type) + var);
}
// The call's span runs from the type to the closing parenthesis if a group was matched, otherwise
// to the end of the name. The text shows `()` without the arguments.
Value B46(Language& l, Args args) {
  auto* type = TypeOf(args[0]);
  auto name = Str(args[1]).value_or(u"");
  auto* c = AsExpression(l.Factory().Call(From(type->Span(), Paren(args[3]) ? Paren(args[3])->Span : Sp(args[2])),
                                          Syntax::Name(name), Sp(args[2]), SignatureOf(l, args[3]), type));
  return WithText(c, TextOf(type) + name + u"()");
}
// A method name belongs to no namespace, so it is wrapped as it is and not resolved through the
// naming context. The call's span ends with the name, unlike the static call in B46.
Value B47(Language& l, Args args) {
  Expression* m = Expr(args[0]);
  auto name = Str(args[1]).value_or(u"");
  Syntax::TranslatedQualifiedName fn(QualifiedName(Syntax::Name(name)), Sp(args[2]));
  auto* c = AsExpression(l.Factory().Call(From(m->Span(), Sp(args[2])), fn, SignatureOf(l, args[3]), AsVarLike(m)));
  return WithText(c, TextOf(m) + u"->" + name + u"()");
}
// Covers `$f()` and `$a->$f()`. The isMemberOf element is optional, so m may be null, and then
// both the target and the `->` in the text are left out.
Value B48(Language& l, Args args) {
  Expression* m = Expr(args[0]);
  auto var = Str(args[1]).value_or(u"$");
  auto* nameExpr = l.Factory().Variable(Sp(args[2]), Syntax::VariableName(std::u16string_view(var).substr(1)), nullptr, true);
  auto* c = AsExpression(l.Factory().Call(Text::Span::Invalid(), nameExpr, SignatureOf(l, args[3]), AsVarLike(m)));
  return WithText(c, (m ? TextOf(m) + u"->" : u"") + var + u"()");
}
// Shared by `new Name` and `new $var`. The argument list stays unset without parentheses, which
// keeps `new A` distinct from `new A()`. It is a view into the local signature, so it is valid
// only until this function returns.
Value NewOf(Language& l, Text::Span span, Syntax::Ast::TypeRef* type, const Value& group, std::u16string text) {
  auto signature = SignatureOf(l, group);
  std::optional<std::span<const Syntax::Ast::ActualParam>> arguments;
  if (Paren(group)) arguments = std::span<const Syntax::Ast::ActualParam>(signature.Parameters.begin(), signature.Parameters.end());
  auto* n = AsExpression(l.Factory().New(span, type, arguments, Paren(group) ? Paren(group)->Span : Text::Span::Invalid()));
  return WithText(n, std::move(text));
}
// The type reference is made from the written name, so `new static` stays a reserved type, while
// the text uses the translated name. The parentheses let an outer builder append a member, as in
// `(new \A\B)->m`.
Value B49(Language& l, Args args) {
  auto* info = QN(args[2]);
  auto translated = QualifiedNameExtension::Translate(info->QualifiedName, l.Context().NamingContext.get(), false);
  return NewOf(l, From(Sp(args[1]), info->Span), l.TypeRef(info->Span, info->QualifiedName), args[3],
               u"(new " + Language::QualifiedNameString(translated) + u")");
}
Value B50(Language& l, Args args) {
  auto var = Str(args[2]).value_or(u"$");
  auto* v = l.Factory().Variable(Sp(args[3]), Syntax::VariableName(std::u16string_view(var).substr(1)), nullptr, true);
  auto* type = l.Factory().TypeReference(Sp(args[3]), v);
  return NewOf(l, From(Sp(args[1]), Sp(args[3])), type, args[4], u"(new " + var + u")");
}
// Only the first entry of the bracket group is the index, and `$a[]` leaves it null. The span is
// valid only if both the array and the group are known. The text is always `$a[]`, whatever the
// index was.
Value B51(Language& l, Args args) {
  Expression* e = Expr(args[0]);
  auto* group = Paren(args[1]);
  Text::Span span = e->Span().IsValid() && group ? From(e->Span(), group->Span) : Text::Span::Invalid();
  Expression* index = nullptr;
  if (group && !group->Params.empty()) {
    auto signature = SignatureOf(l, args[1]);
    if (!signature.Parameters.empty()) index = signature.Parameters[0].GetExpression();
  }
  auto* item = AsExpression(l.Factory().ArrayItem(span, false, AsVarLike(e), index));
  return WithText(item, TextOf(e) + u"[]");
}
// In `$a->$b` the member's name is the value of `$b`, so a variable for `$b` is built first and
// then used as the name expression of the outer variable.
Value B52(Language& l, Args args) {
  Expression* m = Expr(args[0]);
  auto var = Str(args[1]).value_or(u"$");
  auto* name = l.Factory().Variable(Sp(args[2]), Syntax::VariableName(std::u16string_view(var).substr(1)), AsVarLike(m), true);
  auto* v = AsExpression(l.Factory().Variable(From(m->Span(), Sp(args[2])), name, static_cast<Syntax::Ast::LangElement*>(nullptr)));
  return WithText(v, TextOf(m) + u"->" + var);
}
Value B53(Language& l, Args args) {
  auto var = Str(args[0]).value_or(u"$");
  auto* v = AsExpression(l.Factory().Variable(Sp(args[1]), Syntax::VariableName(std::u16string_view(var).substr(1)), nullptr, true));
  return WithText(v, var);
}
// The function name is resolved by the rules for functions, which differ from those for classes
// and constants, and the text shows the resolved name, not the written one.
Value B54(Language& l, Args args) {
  auto* info = QN(args[0]);
  auto* group = Paren(args[2]);
  auto fn = QualifiedNameExtension::TranslateFunctionName(info->QualifiedName, info->Span, l.Context().NamingContext.get());
  auto* c = AsExpression(l.Factory().Call(From(info->Span, group ? group->Span : info->Span), fn, SignatureOf(l, args[2]), nullptr));
  return WithText(c, Language::QualifiedNameString(fn.ResolvedName.QualifiedName) + u"()");
}
// A bare name can be a class, a function or a constant, and the text after it decides which import
// rules translate it: `::` means class, `(` means function, the rest constant. Magic constants are
// tested first because they are never resolved in a namespace.
Value B55(Language& l, Args args) {
  auto* info = QN(args[0]);
  auto next = Str(args[2]).value_or(u"");
  Text::Span span = Sp(args[1]);
  Syntax::Ast::PseudoConstUse::Types kind;
  Syntax::Ast::LangElement* node;
  if (ParserFactory::IsPseudoConstant(info->QualifiedName, kind)) {
    node = l.Factory().PseudoConstUse(span, kind);
  } else {
    const auto* naming = l.Context().NamingContext.get();
    Syntax::TranslatedQualifiedName name;
    if (next == u"::") {
      auto translated = QualifiedNameExtension::Translate(info->QualifiedName, naming, false);
      // The written name is kept beside the translated one, since B42 builds its type reference
      // from the written form.
      name = Syntax::TranslatedQualifiedName(Syntax::QualifiedNameRef(span, translated), info->QualifiedName, std::nullopt);
    } else if (next == u"(") {
      name = QualifiedNameExtension::TranslateFunctionName(info->QualifiedName, span, naming);
    } else {
      name = QualifiedNameExtension::TranslateConstName(info->QualifiedName, span, naming);
    }
    node = l.Factory().ConstUse(span, name);
  }
  return WithText(AsExpression(node), Language::QualifiedNameString(info->QualifiedName));
}
// Calls the result of a parenthesised expression, as in `($f)(1)`. No text is attached, so
// TextOf() may yield an empty string for it.
Value B56(Language& l, Args args) {
  return AsExpression(l.Factory().Call(Text::Span::Invalid(), Expr(args[1]), SignatureOf(l, args[3]), static_cast<Syntax::Ast::LangElement*>(nullptr)));
}
Value B59(Language& l, Args args) {
  return AsExpression(l.Factory().ConditionalEx(Text::Span::Invalid(), Expr(args[1]), Expr(args[3]), Expr(args[5])));
}

// ---------------------------------------------------------------- contexts

Value B60(Language& l, Args args) {
  auto next = Str(args[3]).value_or(u"");
  // A completion request offers methods and fields alike, as the word may still change. Otherwise
  // a following `(` settles the kind: `$a->b(` is a method and `$a->b` a field.
  NK kind = l.Has(FindNodeFlags::Completion) ? NK::Method | NK::Field : next == u"(" ? NK::Method : NK::Field;
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::Caret, kind, NU::TypeMembers | NU::InstanceMember);
  node->SetIsMemberOf(Expr(args[0]));
  return node;
}
// Context after `::`. A named or reserved type gives an owner name, while for an indirect type
// such as `$a::` the owner stays empty and the expression goes into IsMemberOf instead.
Value B61(Language& l, Args args) {
  auto* type = TypeOf(args[0]);
  Text::Span typeSpan = Sp(args[1]);
  auto next = Str(args[4]).value_or(u"");
  QualifiedName owner;
  Expression* memberOf = nullptr;
  if (auto* named = dynamic_cast<Syntax::Ast::INamedTypeRef*>(type)) owner = named->ClassName();
  else if (auto* reserved = dynamic_cast<Syntax::Ast::ReservedTypeRef*>(type)) owner = QualifiedName(reserved->Name());
  else if (auto* indirect = dynamic_cast<Syntax::Ast::IndirectTypeRef*>(type)) memberOf = indirect->ClassNameVar();
  const auto& ctx = l.Context();
  // Inside a `use A, B { A::foo ... }` block the same tokens name a trait's method, not a static
  // member access. The members are searched for a trait use that covers the caret, and this comes
  // before the ordinary case so that the adaptation usage wins.
  if (ctx.TypeDecl && !owner.Name().IsEmpty()) {
    for (auto* member : ctx.TypeDecl->Members()) {
      if (!member) continue;
      Text::Span s = member->Span();
      if (s.IsValid() && s.Start <= ctx.Position && ctx.Position < s.End() && dynamic_cast<Syntax::Ast::TraitsUse*>(member)) {
        auto node = Node(l, Str(args[2]), Sp(args[3]), Blank::Caret, NK::Method, NU::TraitAdaptation);
        node->SetOwnerType(owner);
        return node;
      }
    }
  }
  // Without a matched member the caret takes the place of its start. If the type text ends at 15,
  // `::` included, a caret at 14 still lies in it and gives an Unknown context, while a caret at
  // 15 asks for a member.
  Text::Span element = Sp(args[3]);
  int32_t start = element.IsValid() ? element.Start : l.CaretPosition();
  if (typeSpan.IsValid() && start < typeSpan.End()) return Node(l, u"", CaretSpan(l), Blank::Keep, NK::Unknown, NU::None);
  auto node = Node(l, Str(args[2]), element, Blank::Caret, Language::GuessNodeType(next, NK::Method, NK::ClassConstant),
                   NU::TypeMembers | NU::StaticMember);
  node->SetOwnerType(owner);
  node->SetIsMemberOf(memberOf);
  return node;
}
// The name loses its dollar sign but the span keeps it: `Foo::$ba` gives ba, and a lone `$` gives
// an empty name. The owner is resolved to its full name through the naming context.
Value B62(Language& l, Args args) {
  auto var = Str(args[2]).value_or(u"$");
  auto node = Node(l, var.substr(std::min<size_t>(1, var.size())), Sp(args[3]), Blank::Keep, NK::Field,
                   NU::TypeMembers | NU::StaticField);
  node->SetOwnerType(QualifiedNameExtension::Translate(QN(args[0])->QualifiedName, l.Context().NamingContext.get(), false));
  return node;
}
Value B63(Language& l, Args args) { return Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::Label, NU::Labels); }
// Between the `use` of a closure and its `(` no name can be written, so the context is
// deliberately Unknown with no usage.
Value B65(Language& l, Args) { return Node(l, u"", CaretSpan(l), Blank::Keep, NK::Unknown, NU::None); }
Value B66(Language& l, Args args) {
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::Caret, NK::Keyword, NU::Keywords);
  node->SetExpected(List({u"use"}));
  return node;
}
Value B67(Language& l, Args args) {
  auto name = Str(args[4]);
  // Strips the leading dollar signs. For "$" alone find_first_not_of returns npos, and the min()
  // turns that into the size, which leaves an empty string instead of an out-of-range substr.
  if (!IsBlank(name)) name = name->substr(std::min(name->find_first_not_of(u'$'), name->size()));
  auto node = Node(l, name, Sp(args[5]), Blank::Caret, NK::LocalVariable, NU::LocalVariables);
  // In the heading of a closure (its use list) the variables are those of the code around it.
  auto& ctx = node->MutableContext();
  // Applies while the caret is before the closure's body and the closure has a parent routine. The
  // context changed here is the node's own, so other builders go on seeing the closure as the
  // routine.
  if (auto* lambda = dynamic_cast<ControlFlow::LambdaRoutine*>(ctx.Routine.get())) {
    Text::Span body = lambda->BodySpan();
    if (body.IsValid() && ctx.Position < body.Start && lambda->Parent()) ctx.Routine = lambda->Parent();
  }
  return node;
}
// With no trait name typed yet the element has no name, and the name span at the caret tells where
// one would go.
Value B69(Language& l, Args args) {
  auto* info = QN(args[1]);
  if (!info) {
    auto node = Node(l, std::nullopt, Text::Span::Invalid(), Blank::Keep, NK::Type, NU::Use);
    node->SetNameSpan(CaretSpan(l));
    return node;
  }
  return NameNode(l, info, Sp(args[2]), NK::Type, NU::Use);
}
// Common part of the contexts inside a trait use block. Only a wholly absent name puts the name
// span at the caret.
std::shared_ptr<NodeInfo> Adaptation(Language& l, const Value& name, const Value& span, NK kind) {
  auto node = Node(l, Str(name), Sp(span), Blank::Keep, kind, NU::TraitAdaptation);
  if (IsNull(name)) node->SetNameSpan(CaretSpan(l));
  return node;
}
// At the start of an adaptation the word may be a trait name or directly a method name, so the
// kinds include types as well as members.
Value B76(Language& l, Args args) { return Adaptation(l, args[1], args[2], NK::IsTypeMember | NK::Type | NK::Function); }
// After `Trait::` a method is wanted. Its owner is the name as written in the source, without
// translation through the naming context.
Value B77(Language& l, Args args) {
  auto node = Adaptation(l, args[3], args[4], NK::Method);
  node->SetOwnerType(QN(args[1])->QualifiedName);
  return node;
}
// What follows `insteadof` is a trait, hence a type and not a method.
Value B78(Language& l, Args args) { return Adaptation(l, args[3], args[4], NK::Type); }
Value B79(Language& l, Args args) {
  return Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::Keyword, NU::Declaration | NU::PropertyHook);
}
Value B80(Language& l, Args args) {
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::ClassConstant, NU::Declaration | NU::ConstantName);
  node->SetOwnerType(Language::FullName(l.Context().TypeDecl));
  return node;
}
// A new member can begin here, so keywords are expected. The list also has short words that are
// not PHP keywords, such as ctor and pubf.
Value B81(Language& l, Args args) {
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::Keyword, NU::Keywords);
  node->SetExpected(List({u"function", u"case", u"protected", u"private", u"public", u"static", u"const", u"abstract",
                          u"final", u"var", u"use", u"ctor", u"__invoke", u"fun", u"prisf", u"prif", u"prosf", u"prof",
                          u"pubf", u"pubsf"}));
  return node;
}
// Straight after a top-level `use` comes a type name or one of the words const and function. The
// node's context is replaced as a whole, so the namespace does not affect the suggestions.
Value B82(Language& l, Args args) {
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::Caret, NK::Keyword | NK::Type, NU::Use);
  node->MutableContext() = l.CtxWithoutNs();
  node->SetExpected(List({u"const", u"function"}));
  return node;
}
// The word after `use` selects the import: `use function` wants functions, `use const` constants,
// and with neither, types.
Value B83(Language& l, Args args) {
  auto keyword = Str(args[1]);
  NK kind = keyword == u"function" ? NK::Function : keyword == u"const" ? NK::Constant : NK::Type;
  auto node = NameNode(l, QN(args[3]), Sp(args[4]), kind, NU::Use);
  node->MutableContext() = l.CtxWithoutNs();
  return node;
}
Value B84(Language& l, Args args) {
  auto node = Node(l, Str(args[2]), Sp(args[3]), Blank::None, NK::Keyword, NU::Keywords);
  node->SetExpected(List({u"extends", u"implements"}));
  return node;
}
// Being inside a type does not make it a method: a function declared within a function in a class
// is still a plain function. Only a real method gets the enclosing type as its owner.
Value B85(Language& l, Args args) {
  const auto& ctx = l.Context();
  auto* element = ctx.Routine ? ctx.Routine->Element() : nullptr;
  bool function = !ctx.TypeDecl || dynamic_cast<Syntax::Ast::FunctionDecl*>(element);
  auto node = Node(l, Str(args[2]), Sp(args[3]), Blank::None, function ? NK::Function : NK::Method,
                   NU::Declaration | NU::FunctionName);
  if (!function) node->SetOwnerType(Language::FullName(ctx.TypeDecl));
  return node;
}
// The element holds the full name although the source shows the short one: class C in namespace
// A\B gives `\A\B\C`, with a span over C alone.
Value B86(Language& l, Args args) {
  auto name = Language::FullName(Str(args[1]).value_or(u""), l.Context().NamingContext.get());
  return Node(l, Language::QualifiedNameString(name), Sp(args[2]), Blank::Keep, NK::Type, NU::Declaration | NU::TypeName);
}
Value B87(Language& l, Args args) { return NameNode(l, QN(args[1]), Sp(args[2]), NK::Namespace, NU::Declaration | NU::NamespaceName); }
// After `as` the user makes up a new name, so the usage asks for no suggestions.
Value B88(Language& l, Args args) { return Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::Unknown, NU::NoCompletion); }
// The parameter info carries a start position and a name; the VariableNameRef made from the two
// supplies the span. An absent info gives an empty value instead of a context.
Value B89(Language& l, Args args) {
  auto* info = std::get_if<std::shared_ptr<const FnParamInfo>>(&args[0]);
  if (!info || !*info) return std::monostate();
  Syntax::VariableNameRef ref(Text::Span((*info)->Position, 0), (*info)->Name);
  return Node(l, (*info)->Name, ref.Span(), Blank::Keep, NK::LocalVariable, NU::Declaration | NU::VariableName);
}
// The same rule serves class constants and global ones. Outside a type the type pointer is null,
// and FullName() turns it into an empty owner.
Value B90(Language& l, Args args) {
  const auto* type = l.Context().TypeDecl;
  auto node = Node(l, Str(args[3]), Sp(args[4]), Blank::None, type ? NK::ClassConstant : NK::Constant,
                   NU::Declaration | NU::ConstantName);
  node->SetOwnerType(Language::FullName(type));
  return node;
}
Value B91(Language& l, Args args) {
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::Keyword, NU::Keywords);
  node->SetExpected(List({u"function", u"protected", u"private", u"public", u"static", u"const"}));
  return node;
}
Value B92(Language& l, Args args) {
  Text::Span span = Sp(args[4]).IsValid() ? Sp(args[4]) : CaretSpan(l);
  auto node = Node(l, Str(args[3]), span, Blank::None, NK::Keyword | NK::Type, NU::Keywords | NU::Locals);
  node->SetExpected(List({u"function", u"abstract", u"final", u"static", u"array", u"mixed", u"const"}));
  return node;
}
Value B93(Language& l, Args args) {
  auto var = Str(args[4]).value_or(u"$");
  auto node = Node(l, var.substr(std::min<size_t>(1, var.size())), Sp(args[5]), Blank::Keep, NK::Field,
                   NU::Declaration | NU::PropertyName);
  node->SetOwnerType(Language::FullName(l.Context().TypeDecl));
  return node;
}
// A bare word after a modifier may be a keyword still being typed, such as `static`, or a type. A
// qualified or fully qualified name can only be a type.
Value B94(Language& l, Args args) {
  auto* info = QN(args[2]);
  NK kind = info && info->QualifiedName.IsSimpleName() && !info->QualifiedName.IsFullyQualifiedName() ? NK::Keyword | NK::Type : NK::Type;
  return NameNode(l, info, Sp(args[3]), kind, NU::Locals);
}
// Variables already listed in the same `global` statement are passed as exceptions, so they are
// not offered twice.
Value B95(Language& l, Args args) {
  auto name = Str(args[1]);
  if (!IsBlank(name)) name = name->substr(std::min(name->find_first_not_of(u'$'), name->size()));
  auto node = Node(l, name, Sp(args[2]), Blank::None, NK::GlobalVariable, NU::GlobalVariables);
  if (auto* info = std::get_if<std::shared_ptr<const GlobalUseInfo>>(&args[0]); info && *info)
    node->SetExcept((*info)->Variables);
  return node;
}
Value B96(Language& l, Args args) {
  auto node = Node(l, Str(args[1]), Sp(args[2]), Blank::None, NK::Keyword, NU::Keywords);
  node->SetExpected(List({u"class"}));
  return node;
}
// Shared by return types and by types after a modifier. If nothing was matched the span falls back
// to the caret.
std::shared_ptr<NodeInfo> TypeHints(Language& l, const Value& name, const Value& span) {
  Text::Span s = Sp(span).IsValid() ? Sp(span) : CaretSpan(l);
  auto node = Node(l, Str(name), s, Blank::None, NK::Keyword | NK::Type, NU::TypeHints);
  node->SetExpected(List({u"array", u"mixed", u"void", u"never", u"true", u"false", u"resource"}));
  return node;
}
Value B97(Language& l, Args args) { return TypeHints(l, args[6], args[7]); }
Value B98(Language& l, Args args) { return TypeHints(l, args[3], args[4]); }
// Context for an array key. `$GLOBALS['x']` is special, since its keys are global variables: the
// quotes are cut off and the element becomes x, though its span still includes them.
Value B99(Language& l, Args args) {
  Expression* e = Expr(args[0]);
  auto key = Str(args[3]);
  Text::Span keySpan = Sp(args[4]);
  auto* variable = dynamic_cast<Syntax::Ast::DirectVarUse*>(e);
  bool globals = variable && variable->VarName() == u"GLOBALS";
  std::shared_ptr<NodeInfo> node;
  // The size has to be above 2, so an empty pair of quotes takes the general branch, and the first
  // and last characters must be the same quote.
  if (globals && key && key->size() > 2 && (key->front() == u'\'' || key->front() == u'"') && key->back() == key->front()) {
    node = Node(l, key->substr(1, key->size() - 2), keySpan, Blank::Keep, NK::GlobalVariable, NU::ArrayKeys);
  } else {
    // With no key typed yet, the element sits directly behind the opening bracket.
    Text::Span span = keySpan.IsValid() ? keySpan : Text::Span(Sp(args[2]).End(), 0);
    node = Node(l, key.value_or(u""), span, Blank::Keep,
                NK::Keyword | NK::Constant | NK::Function | NK::Variable, NU::ArrayKeys);
  }
  node->SetArrayExpression(e);
  return node;
}
// Recognises the array form of a callable, such as `[$this, 'run']`. Only `$this` and `__CLASS__`
// inside a type qualify, because just these are known to mean the enclosing type; other variables
// give an empty value. The element keeps the quotes of the string.
Value B100(Language& l, Args args) {
  auto first = Str(args[1]);
  const auto* type = l.Context().TypeDecl;
  if (!type || !(first == u"__CLASS__" || first == u"$this")) return std::monostate();
  Text::Span span = Sp(args[5]).IsValid() ? Sp(args[5]) : Text::Span(Sp(args[3]).End(), 0);
  auto node = Node(l, Str(args[4]).value_or(u""), span, Blank::Keep, NK::Method, NU::FunctionStrings);
  node->SetOwnerType(type->QualifiedName());
  return node;
}
Value B101(Language& l, Args args) { return NameNode(l, QN(args[2]), Sp(args[3]), NK::Type, NU::New | NU::ThrowNew); }
Value B102(Language& l, Args args) { return NameNode(l, QN(args[1]), Sp(args[2]), NK::Type, NU::New); }
Value B103(Language& l, Args args) { return NameNode(l, QN(args[1]), Sp(args[2]), NK::Type, NU::Attribute | NU::New); }
// An interface lists its parents after `extends`, but they have to be interfaces, so it gets the
// Implements usage just like a class after `implements`.
Value B104(Language& l, Args args) {
  bool implements = Str(args[3]) == u"implements" || Str(args[0]) == u"interface";
  return NameNode(l, QN(args[5]), Sp(args[6]), NK::Type, implements ? NU::Implements : NU::Extends);
}
Value B105(Language& l, Args args) { return NameNode(l, QN(args[1]), Sp(args[2]), NK::Type, NU::Types); }
// A name without a more specific context. A matched `->` before it makes it a member name, which
// other rules handle, so the result is then empty.
Value B106(Language& l, Args args) {
  if (!IsNull(args[0])) return std::monostate();
  auto* info = QN(args[1]);
  auto next = Str(args[2]).value_or(u"");
  const auto& name = info->QualifiedName;
  // Only a bare name can still turn into a keyword or a variable. `A\b` and `\b` start from
  // Unknown, which adds no kind of its own.
  NK base = name.IsSimpleName() && !name.IsFullyQualifiedName() ? NK::Keyword | NK::Variable : NK::Unknown;
  NK namesKinds = NK::Namespace | NK::Constant | NK::Type | NK::Function;
  NK kind;
  Syntax::Ast::PseudoConstUse::Types pseudo;
  // Completion keeps all kinds open, as what follows the caret says little about a word being
  // typed. Otherwise the first test that fits decides: `foo(` is a function, `foo)` a constant,
  // `foo::` a type, and `foo:` a label. In the last case Variable is dropped from the base.
  if (l.Has(FindNodeFlags::Completion)) kind = base | namesKinds;
  else if (next == u"(") kind = NK::Function;
  else if (Language::IsBuiltinFunction(name)) kind = NK::Function;
  else if (ParserFactory::IsPseudoConstant(name, pseudo) || Language::IsAfterVarUse(next)) kind = NK::Constant;
  else if (Language::IsAfterTypeUse(next)) kind = NK::Type;
  else if (next == u":" && name.IsSimpleName()) kind = NK::Label;
  else kind = (base & NK::Keyword) | namesKinds;
  return NameNode(l, info, info->Span, kind, NU::Locals);
}
// Completion uses only the part before the caret. For `$fooBar` at 10 and a caret at 13, the
// length is 3, the text becomes `$fo`, the name fo and the span 10..13. A caret right before the
// dollar sign gives no context.
Value B107(Language& l, Args args) {
  auto text = Str(args[0]).value_or(u"");
  Text::Span span = Sp(args[1]);
  if (l.Has(FindNodeFlags::Completion) && span.IsValid() && l.CaretPosition() >= span.Start && l.CaretPosition() < span.End()) {
    int32_t length = l.CaretPosition() - span.Start;
    if (length == 0) return std::monostate();
    span = Text::Span(span.Start, length);
    text = text.substr(0, static_cast<size_t>(length));
  }
  return Node(l, text.substr(std::min<size_t>(1, text.size())), span, Blank::Keep, NK::LocalVariable, NU::LocalVariables);
}
// Bare names are accepted only before `::`; others could as well be functions or constants. Unlike
// B106, this rule is also active among the members of a type.
Value B108(Language& l, Args args) {
  auto* info = QN(args[0]);
  const auto& name = info->QualifiedName;
  if (Str(args[1]) != u"::" && !name.IsFullyQualifiedName() && name.IsSimpleName()) return std::monostate();
  return NameNode(l, info, info->Span, NK::Type, NU::Locals);
}
// After `->` a keyword is a member name, so the result is empty. With Inclusive the caret may
// touch the end of the word, and the kinds are then widened beyond Keyword to names that may begin
// with it.
Value B109(Language& l, Args args) {
  if (!IsNull(args[0])) return std::monostate();
  NK kind = l.Has(FindNodeFlags::Inclusive) ? NK::Keyword | NK::Label | NK::Constant | NK::Type | NK::Function : NK::Keyword;
  return Node(l, Str(args[1]), Sp(args[2]), Blank::Keep, kind, NU::Locals);
}
Value B110(Language& l, Args args) {
  auto text = Str(args[1]).value_or(u"");
  auto next = Str(args[3]).value_or(u"");
  NK kind;
  // A lone separator starts a fully qualified name and is treated as a type, even for completion.
  if (text == u"\\") kind = NK::Type;
  else if (l.Has(FindNodeFlags::Completion)) kind = NK::Keyword | NK::Constant | NK::Type | NK::Function | NK::LocalVariable;
  else if (next == u"(" || Language::IsBuiltinFunction(text)) kind = NK::Function;
  else if (Language::IsAfterTypeUse(next)) kind = NK::Type;
  else if (Language::IsAfterVarUse(next)) kind = NK::Keyword | NK::Constant;
  else kind = NK::Keyword | NK::Constant | NK::Type | NK::Function;
  auto node = Node(l, text, Sp(args[2]), Blank::Keep, kind, NU::Locals);
  // The name begins behind the leading backslash while the element includes it: a lone `\` at 5
  // has a span of length 1 and a name span of length 0 at 6.
  if (text.starts_with(u"\\") && Sp(args[2]).Length > 0) node->SetNameSpan(Text::Span(Sp(args[2]).Start + 1, Sp(args[2]).Length - 1));
  return node;
}
// Last resort for a single word not preceded by `->`. null, true and false match in any letter
// case, as PHP allows, and count as magic constants together with names like `__LINE__`.
Value B111(Language& l, Args args) {
  if (!IsNull(args[0])) return std::monostate();
  auto text = Str(args[1]).value_or(u"");
  Syntax::Ast::PseudoConstUse::Types pseudo;
  NK kind;
  if (ParserFactory::IsPseudoConstant(text, pseudo) || Syntax::EqualsIgnoreCase(text, u"null") ||
      Syntax::EqualsIgnoreCase(text, u"true") || Syntax::EqualsIgnoreCase(text, u"false"))
    kind = NK::MagicConstant;
  else if (Language::IsBuiltinFunction(text)) kind = NK::Function;
  else kind = NK::Keyword | NK::Constant | NK::Function;
  return Node(l, text, Sp(args[2]), Blank::Keep, kind, NU::Locals);
}

// ---------------------------------------------------------------- trivial yields

Value Y2(Language&, Args args) {
  // self, parent and static become ordinary one-part names here, so rules that expect a
  // QualifiedName accept them too. Name span and element span are the same.
  auto text = Str(args[0]).value_or(u"");
  Text::Span span = Sp(args[1]);
  return std::make_shared<const QualifiedNameInfo>(QualifiedName(Syntax::Name(text)), span, span);
}
Value Y22(Language&, Args args) { return args[0]; }
// Lets an identifier token spelled `static` pass as T_STATIC; other identifiers give an empty
// value.
Value Y26(Language&, Args args) {
  auto text = Str(args[0]);
  if (text == u"static") return *text;
  return std::monostate();
}
Value Y27(Language&, Args args) { return args[0]; }
// White space takes the place of a name not typed yet. Its position is the caret, but at most the
// end of the white space: for 10..20, a caret at 14 gives 14 and one at 25 gives 20.
Value Y28(Language& l, Args args) {
  Text::Span span = Sp(args[1]);
  return std::make_shared<const QualifiedNameInfo>(std::min(span.End(), l.CaretPosition()));
}
// The yields here pass one argument on unchanged. The index counts the elements of the row's body,
// so for `T_EXTENDS QualifiedName` args[1] is the name.
Value Y33(Language&, Args args) { return args[1]; }
Value Y34(Language&, Args args) { return args[0]; }
Value Y36(Language&, Args args) { return args[0]; }
Value Y39(Language&, Args) { return true; }
Value Y40(Language&, Args args) { return args[0]; }
Value Y57(Language&, Args args) { return args[1]; }
Value Y58(Language&, Args args) { return args[3]; }
Value YUse(Language&, Args) { return std::u16string(u"use"); }
Value Y72(Language&, Args args) { return Str(args[0]).value_or(u"") + u"::" + Str(args[2]).value_or(u""); }
Value Y73(Language&, Args args) { return args[0]; }
// Rebuilds the adaptation as text: `foo as private bar`, or `foo as bar` without a modifier. Both
// parts after `as` are optional.
Value Y74(Language&, Args args) {
  std::u16string text = Str(args[0]).value_or(u"") + u" as ";
  if (auto v = Str(args[2])) text += *v + u" ";
  if (auto a = Str(args[3])) text += *a;
  return text;
}
Value Y75(Language&, Args args) { return Str(args[0]).value_or(u"") + u" insteadof " + Str(args[2]).value_or(u""); }

// Conditions for the Present column. They depend on the request's context alone and not on the
// tokens matched, so they can be evaluated before parsing.
bool Always(const Language&) { return true; }
bool CondA(const Language& l) { return l.MemberLevel(); }
bool CondAC(const Language& l) { return l.MemberLevel() && l.HookPosition(); }
bool CondAD(const Language& l) { return l.MemberLevel() && l.InEnum(); }
bool CondNotAB(const Language& l) { return !l.MemberLevel() && l.GlobalRoutine(); }
bool CondAorB(const Language& l) { return l.MemberLevel() || l.GlobalRoutine(); }
bool CondE(const Language& l) { return l.InType(); }
bool CondF(const Language& l) { return l.InRoutine(); }
bool CondNotF(const Language& l) { return !l.InRoutine(); }
bool CondNotA(const Language& l) { return !l.MemberLevel(); }

using Rules::RuleKind;

// One grammar rule as written in the table. Rows with the same Name are alternatives for the same
// symbol.
struct Row {
  int32_t Position;
  std::u16string_view Name;
  RuleKind Kind;
  std::u16string_view Body;  // the body, or the token names of a terminal rule
  // Set for each row of kind Symbols and null for the other kinds.
  Rules::Builder Build;
  Rules::Condition Present;
};

constexpr std::u16string_view kKeywords =
    u"T_CLASS|T_INTERFACE|T_TRAIT|T_ENUM|T_FUNCTION|T_FN|T_NEW|T_YIELD|T_TRY|T_CATCH|T_THROW|T_FINALLY|T_NAMESPACE|"
    u"T_FINAL|T_ABSTRACT|T_VAR|T_CONST|T_PUBLIC|T_PROTECTED|T_PRIVATE|T_STATIC|T_READONLY|T_GLOBAL|T_USE|T_AS|T_GOTO|"
    u"T_FOREACH|T_ENDFOREACH|T_FOR|T_ENDFOR|T_DO|T_WHILE|T_SWITCH|T_MATCH|T_ENDSWITCH|T_CASE|T_IMPLEMENTS|T_EXTENDS|"
    u"T_BREAK|T_CONTINUE|T_DEFAULT|T_LOGICAL_AND|T_LOGICAL_OR|T_LOGICAL_XOR|T_ELSE|T_ELSEIF|T_IF|T_INSTANCEOF|"
    u"T_INSTEADOF|T_RETURN|T_CLONE";
// Reserved words that may also serve as an identifier, as in `$a->list`. Some of them, among them
// T_NEW, T_FOR and T_CLONE, are in kKeywords too and so match either symbol.
constexpr std::u16string_view kIdentifiers =
    u"T_ECHO|T_EVAL|T_PRINT|T_EXIT|T_EMPTY|T_DECLARE|T_CLONE|T_NEW|T_FOR|T_FOREACH|T_DEFAULT|T_REQUIRE|T_REQUIRE_ONCE|"
    u"T_INCLUDE|T_INCLUDE_ONCE|T_ISSET|T_UNSET|T_FUNC_C|T_CLASS_C|T_METHOD_C|T_PROPERTY_C|T_NS_C|T_TRAIT_C|T_DIR|"
    u"T_FILE|T_LINE|T_LIST";

// In a body, `|` separates alternatives, `?` marks an element that may be missing, and `@` adds
// the element's span as an extra argument. A missing optional element keeps its slots: in row 97
// the last name is args[6] and its span args[7], whether or not the `&` was there. Builders use
// these fixed indexes, so a changed body needs its builder changed with it. Positions run from 1
// without gaps, in row order.
const Row kRows[] = {
    {1, u"QualifiedName", RuleKind::QualifiedName, u"", nullptr, Always},
    {2, u"QualifiedName", RuleKind::Symbols, u"T_SELF|T_PARENT|T_STATIC@", Y2, Always},
    {3, u"()", RuleKind::Parenthesis, u"T_LPAREN|T_RPAREN", nullptr, Always},
    {4, u"[]", RuleKind::Parenthesis, u"T_LBRACKET|T_RBRACKET", nullptr, Always},
    {5, u"{}", RuleKind::Parenthesis, u"T_LBRACE|T_RBRACE", nullptr, Always},
    {6, u"->", RuleKind::Terminal, u"T_OBJECT_OPERATOR|T_NULLSAFE_OBJECT_OPERATOR", nullptr, Always},
    {7, u"::", RuleKind::Terminal, u"T_DOUBLE_COLON", nullptr, Always},
    {8, u":", RuleKind::Terminal, u"T_COLON", nullptr, Always},
    {9, u",", RuleKind::Terminal, u"T_COMMA", nullptr, Always},
    {10, u";", RuleKind::Terminal, u"T_SEMI", nullptr, Always},
    {11, u"{", RuleKind::Terminal, u"T_LBRACE", nullptr, Always},
    {12, u"}", RuleKind::Terminal, u"T_RBRACE", nullptr, Always},
    {13, u"(", RuleKind::Terminal, u"T_LPAREN", nullptr, Always},
    {14, u"[", RuleKind::Terminal, u"T_LBRACKET", nullptr, Always},
    {15, u"&", RuleKind::Terminal, u"T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG|T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG", nullptr, Always},
    {16, u"as", RuleKind::Terminal, u"T_AS", nullptr, Always},
    {17, u"=", RuleKind::Terminal, u"T_EQ", nullptr, Always},
    {18, u"=>", RuleKind::Terminal, u"T_DOUBLE_ARROW", nullptr, Always},
    {19, u"insteadof", RuleKind::Terminal, u"T_INSTEADOF", nullptr, Always},
    {20, u"identifier", RuleKind::Terminal, u"T_STRING", nullptr, Always},
    {21, u"identifier", RuleKind::Terminal, kIdentifiers, nullptr, Always},
    {22, u"identifierOrWs", RuleKind::Symbols, u"identifier", Y22, Always},
    {23, u"identifierOrWs", RuleKind::Terminal, u"T_WHITESPACE", nullptr, Always},
    {24, u"VariableList", RuleKind::Symbols, u"VariableList? T_VARIABLE ,", Empty, Always},
    {25, u"lookup", RuleKind::Lookup, u"", nullptr, Always},
    {26, u"T_STATIC", RuleKind::Symbols, u"T_STRING", Y26, Always},
    {27, u"QualifiedNameOrWs", RuleKind::Symbols, u"QualifiedName", Y27, Always},
    {28, u"QualifiedNameOrWs", RuleKind::Symbols, u"T_WHITESPACE@", Y28, Always},
    {29, u"QualifiedNamesOrWs", RuleKind::Symbols, u"QualifiedNamesOrWs QualifiedName ,", Empty, Always},
    {30, u"QualifiedNamesOrWs", RuleKind::Symbols, u"T_WHITESPACE", Empty, Always},
    {31, u"UnionType", RuleKind::Symbols, u"UnionType? T_ARRAY|QualifiedName T_PIPE|&", Empty, Always},
    {32, u"global", RuleKind::Global, u"", nullptr, Always},
    {33, u"extends", RuleKind::Symbols, u"T_EXTENDS QualifiedName", Y33, Always},
    {34, u"implements", RuleKind::Symbols, u"T_IMPLEMENTS QualifiedNamesOrWs", Y34, Always},
    {35, u"fnparam", RuleKind::FnParam, u"", nullptr, Always},
    {36, u"''", RuleKind::Symbols, u"T_CONSTANT_ENCAPSED_STRING", Y36, Always},
    {37, u"keyword", RuleKind::Terminal, kKeywords, nullptr, Always},
    {38, u"BeforeTypeMemberStart", RuleKind::Terminal, u"T_SEMI|T_RBRACE", nullptr, CondA},
    {39, u"BeforeTypeMemberStart", RuleKind::Symbols, u"T_CLASS|T_INTERFACE|T_TRAIT|T_ENUM identifier|()? extends? implements? {", Y39, CondA},
    {40, u"isMemberOf", RuleKind::Symbols, u"expression ->", Y40, Always},
    {41, u"isMemberOf", RuleKind::Symbols, u"} ->", B41, Always},
    {42, u"isStaticMemberOf", RuleKind::Symbols, u"expression ::", B42, Always},
    {43, u"expression", RuleKind::Symbols, u"isMemberOf identifier@", B43, Always},
    {44, u"expression", RuleKind::Symbols, u"isStaticMemberOf keyword|identifier@", B44, Always},
    {45, u"expression", RuleKind::Symbols, u"isStaticMemberOf T_VARIABLE@", B45, Always},
    {46, u"expression", RuleKind::Symbols, u"isStaticMemberOf identifier@ ()", B46, Always},
    {47, u"expression", RuleKind::Symbols, u"isMemberOf identifier@ ()", B47, Always},
    {48, u"expression", RuleKind::Symbols, u"isMemberOf? T_VARIABLE@ ()", B48, Always},
    {49, u"expression", RuleKind::Symbols, u"T_NEW@ QualifiedName ()?", B49, Always},
    {50, u"expression", RuleKind::Symbols, u"T_NEW@ T_VARIABLE@ ()?", B50, Always},
    {51, u"expression", RuleKind::Symbols, u"expression []", B51, Always},
    {52, u"expression", RuleKind::Symbols, u"isMemberOf T_VARIABLE@", B52, Always},
    {53, u"expression", RuleKind::Symbols, u"T_VARIABLE@", B53, Always},
    {54, u"expression", RuleKind::Symbols, u"QualifiedName@ ()", B54, Always},
    {55, u"expression", RuleKind::Symbols, u"QualifiedName@ lookup", B55, Always},
    {56, u"expression", RuleKind::Symbols, u"T_LPAREN expression T_RPAREN ()", B56, Always},
    {57, u"expression", RuleKind::Symbols, u"T_LPAREN expression T_RPAREN", Y57, Always},
    {58, u"expression", RuleKind::Symbols, u"T_LPAREN expression T_EQ expression T_RPAREN", Y58, Always},
    {59, u"expression", RuleKind::Symbols, u"T_LPAREN  expression T_QUESTION expression : expression T_RPAREN", B59, Always},
    {60, u"NodeInfo", RuleKind::Symbols, u"isMemberOf identifierOrWs@? lookup", B60, Always},
    {61, u"NodeInfo", RuleKind::Symbols, u"isStaticMemberOf@ T_CLASS|keyword|identifierOrWs@? lookup", B61, Always},
    {62, u"NodeInfo", RuleKind::Symbols, u"QualifiedName :: T_DOLLAR|T_VARIABLE@", B62, Always},
    {63, u"NodeInfo", RuleKind::Symbols, u"T_GOTO identifierOrWs@", B63, Always},
    {64, u"NodeLambda", RuleKind::Symbols, u"T_FUNCTION ()", Empty, Always},
    {65, u"NodeInfo", RuleKind::Symbols, u"NodeLambda T_USE T_WHITESPACE", B65, Always},
    {66, u"NodeInfo", RuleKind::Symbols, u"NodeLambda T_WHITESPACE|keyword|identifier@", B66, Always},
    {67, u"NodeInfo", RuleKind::Symbols, u"NodeLambda T_USE ( VariableList? T_WHITESPACE|T_DOLLAR|T_VARIABLE|identifier@?", B67, Always},
    {68, u"TraitUse", RuleKind::Symbols, u"T_USE QualifiedNamesOrWs", YUse, CondA},
    {69, u"NodeInfo", RuleKind::Symbols, u"TraitUse QualifiedName@?", B69, CondA},
    {70, u"TraitUseBlock", RuleKind::Symbols, u"TraitUse QualifiedName {", YUse, CondA},
    {71, u"TraitUseBlock", RuleKind::Symbols, u"TraitUseBlock TraitAdaptation", YUse, CondA},
    {72, u"TraitMember", RuleKind::Symbols, u"identifier :: identifier", Y72, CondA},
    {73, u"TraitMember", RuleKind::Symbols, u"identifier", Y73, CondA},
    {74, u"TraitAdaptation", RuleKind::Symbols, u"TraitMember as T_PRIVATE|T_PROTECTED|T_PUBLIC? identifier? ;", Y74, CondA},
    {75, u"TraitAdaptation", RuleKind::Symbols, u"TraitMember insteadof identifier ;", Y75, CondA},
    {76, u"NodeInfo", RuleKind::Symbols, u"TraitUseBlock identifier@?", B76, CondA},
    {77, u"NodeInfo", RuleKind::Symbols, u"TraitUseBlock QualifiedName :: identifier@?", B77, CondA},
    {78, u"NodeInfo", RuleKind::Symbols, u"TraitUseBlock TraitMember insteadof identifier@?", B78, CondA},
    {79, u"NodeInfo", RuleKind::Symbols, u"{|}|; identifierOrWs@", B79, CondAC},
    {80, u"NodeInfo", RuleKind::Symbols, u"T_CASE identifierOrWs@", B80, CondAD},
    {81, u"NodeInfo", RuleKind::Symbols, u"BeforeTypeMemberStart identifierOrWs@", B81, CondA},
    {82, u"NodeInfo", RuleKind::Symbols, u"T_USE T_WHITESPACE|keyword|identifier@", B82, CondNotAB},
    {83, u"NodeInfo", RuleKind::Symbols, u"T_USE T_FUNCTION|T_CONST? QualifiedNamesOrWs QualifiedNameOrWs@", B83, CondNotAB},
    {84, u"NodeInfo", RuleKind::Symbols, u"T_CLASS|T_INTERFACE|T_TRAIT|T_ENUM identifier|() T_WHITESPACE|T_STRING|T_EXTENDS|T_IMPLEMENTS@", B84, Always},
    {85, u"NodeInfo", RuleKind::Symbols, u"T_FUNCTION &? identifierOrWs@", B85, Always},
    {86, u"NodeInfo", RuleKind::Symbols, u"T_CLASS|T_INTERFACE|T_TRAIT|T_ENUM identifier@", B86, Always},
    {87, u"NodeInfo", RuleKind::Symbols, u"T_NAMESPACE QualifiedNameOrWs@", B87, Always},
    {88, u"NodeInfo", RuleKind::Symbols, u"T_AS identifierOrWs@", B88, Always},
    {89, u"NodeInfo", RuleKind::Symbols, u"fnparam", B89, Always},
    {90, u"NodeInfo", RuleKind::Symbols, u"T_CONST UnionType? T_ARRAY|QualifiedName? identifierOrWs@", B90, CondAorB},
    {91, u"NodeInfo", RuleKind::Symbols, u"T_ABSTRACT|T_FINAL|T_STATIC identifierOrWs@", B91, CondE},
    {92, u"NodeInfo", RuleKind::Symbols, u"T_PUBLIC|T_PRIVATE|T_PROTECTED T_QUESTION? UnionType? identifierOrWs@", B92, CondE},
    {93, u"NodeInfo", RuleKind::Symbols, u"T_VAR|T_PUBLIC|T_PRIVATE|T_PROTECTED|T_STATIC|T_READONLY|T_PRIVATE_SET|T_PUBLIC_SET|T_PROTECTED_SET T_QUESTION? UnionType? T_ARRAY|QualifiedNameOrWs T_VARIABLE|T_DOLLAR@", B93, CondE},
    {94, u"NodeInfo", RuleKind::Symbols, u"T_VAR|T_PUBLIC|T_PRIVATE|T_PROTECTED|T_PRIVATE_SET|T_PUBLIC_SET|T_PROTECTED_SET|T_STATIC|T_READONLY T_QUESTION? QualifiedNameOrWs@", B94, CondE},
    {95, u"NodeInfo", RuleKind::Symbols, u"global T_VARIABLE|T_DOLLAR|identifierOrWs@", B95, CondF},
    {96, u"NodeInfo", RuleKind::Symbols, u"T_ABSTRACT|T_FINAL identifierOrWs@", B96, CondNotF},
    {97, u"NodeInfo", RuleKind::Symbols, u"T_FUNCTION|T_FN &? T_STRING? () : UnionType? identifierOrWs@?", B97, Always},
    {98, u"NodeInfo", RuleKind::Symbols, u"T_PUBLIC|T_PROTECTED|T_PRIVATE|T_STATIC|T_CONST T_QUESTION? UnionType? identifierOrWs@?", B98, Always},
    {99, u"NodeInfo", RuleKind::Symbols, u"expression [@ identifierOrWs|''@?", B99, Always},
    {100, u"NodeInfo", RuleKind::Symbols, u"[ T_CLASS_C|T_VARIABLE ,@ ''@?", B100, Always},
    {101, u"NodeInfo", RuleKind::Symbols, u"T_THROW T_NEW QualifiedNameOrWs@", B101, Always},
    {102, u"NodeInfo", RuleKind::Symbols, u"T_NEW QualifiedNameOrWs@", B102, Always},
    {103, u"NodeInfo", RuleKind::Symbols, u"T_ATTRIBUTE QualifiedNameOrWs@", B103, Always},
    {104, u"NodeInfo", RuleKind::Symbols, u"T_CLASS|T_INTERFACE|T_TRAIT|T_ENUM identifier|()? extends? T_EXTENDS|T_IMPLEMENTS QualifiedNamesOrWs? QualifiedNameOrWs@", B104, Always},
    {105, u"NodeInfo", RuleKind::Symbols, u"T_INSTANCEOF QualifiedNameOrWs@", B105, CondNotA},
    {106, u"NodeInfo", RuleKind::Symbols, u"->? QualifiedName lookup", B106, CondNotA},
    {107, u"NodeInfo", RuleKind::Symbols, u"T_VARIABLE|T_DOLLAR@", B107, CondNotA},
    {108, u"NodeInfo", RuleKind::Symbols, u"QualifiedName lookup", B108, Always},
    {109, u"NodeInfo", RuleKind::Symbols, u"->? keyword@", B109, Always},
    {110, u"NodeInfo", RuleKind::Symbols, u"T_LPAREN|T_LBRACE|T_COMMA T_NS_SEPARATOR|identifier@ lookup?", B110, Always},
    {111, u"NodeInfo", RuleKind::Symbols, u"->? identifier@", B111, Always},
};

}  // namespace

const Rules::Grammar& Language::Grammar() {
  // Built on the first call and shared afterwards. Initialisation of a local static runs once,
  // even when several threads arrive together.
  static const Rules::Grammar grammar = [] {
    Rules::Grammar built;
    Rules::Grammar* g = &built;
    g->Intern(u"NodeInfo");
    for (const Row& row : kRows) {
      Rules::RuleDef def;
      def.Position = row.Position;
      def.Name = g->Intern(row.Name);
      def.Kind = row.Kind;
      def.Body = std::u16string(row.Body);
      def.Build = row.Build;
      def.Present = row.Present;
      if (row.Kind == RuleKind::Symbols) {
        def.Elements = g->Split(row.Body);
      } else if (row.Kind == RuleKind::Terminal || row.Kind == RuleKind::Parenthesis) {
        std::u16string_view rest = row.Body;
        while (!rest.empty()) {
          size_t bar = rest.find(u'|');
          // With no bar left, find() returns npos and substr takes the whole rest.
          // "T_SEMI|T_RBRACE" gives T_SEMI with the bar at 6, then T_RBRACE, and the loop ends on
          // the empty view.
          auto name = rest.substr(0, bar);
          rest = bar == std::u16string_view::npos ? std::u16string_view() : rest.substr(bar + 1);
          auto it = Rules::TokenKindsByName().find(std::u16string(name));
          // A name missing from the token table is skipped silently, so a misspelt token in a row
          // makes the set smaller without any error.
          if (it != Rules::TokenKindsByName().end()) def.TokenSet.push_back(it->second);
        }
        // The order in the row matters: the first token opens the group and the second closes it.
        // Both names have to be found in the table, or Open and Close stay at their defaults.
        if (row.Kind == RuleKind::Parenthesis && def.TokenSet.size() == 2) {
          def.Open = def.TokenSet[0];
          def.Close = def.TokenSet[1];
        }
      }
      // The index is the size before the push, which makes it the rule's place in Rules. It has to
      // be taken, and def.Name read, before def is moved away.
      int32_t index = static_cast<int32_t>(g->Rules.size());
      g->RulesOf[static_cast<size_t>(def.Name)].push_back(index);
      g->Rules.push_back(std::move(def));
    }
    return built;
  }();
  return grammar;
}

// Evaluates the conditions against this object's context, so the result is valid for one request.
// Bit Position - 1 belongs to a rule, which equals its index in Rules as long as the rows stay
// numbered in order. The bitset has room for positions 1 to 128; set() throws std::out_of_range
// beyond that.
std::bitset<128> Language::PresentRules() const {
  std::bitset<128> present;
  for (const auto& def : Grammar().Rules)
    if (!def.Present || def.Present(*this)) present.set(static_cast<size_t>(def.Position - 1));
  return present;
}

}  // namespace Quillon::PHP::CodeSense::Parser
