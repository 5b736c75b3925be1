/*
 * Builds PHP syntax tree nodes bottom-up: children are made first and their pointers are handed to
 * the call that makes the parent. As and ToArray narrow untyped children to the class a node needs
 * and throw std::bad_cast on a mismatch, while lists are placed in the arena beside the nodes.
 * Parent links are set either as nodes are built, through Adopt, AdoptEach, LinkChild and Linked,
 * or by one walk over the finished tree; linking_ selects the mode. GlobalCode closes the
 * sequence, since it makes the root and starts that walk. The source unit is the shared state: it
 * takes the naming context and the count of throw expressions.
 */
#include "syntax/NodesFactory.h"

#include <typeinfo>
#include <vector>

#include "platform/Exceptions.h"
#include "syntax/NodeCast.h"
#include "syntax/UpdateParents.h"

namespace Quillon::PHP::Syntax::Ast {

using Platform::ArgumentException;
using Platform::ArgumentNullException;
using Platform::ArgumentOutOfRangeException;

namespace {
// A present argument of another class than the node needs is a type error.
template <class T, class U>
T* As(U* node) {
  // Null passes through as null, so optional children need no test at the call site. A method that
  // requires its child has to check for null itself, as Assignment and ArrayItemRef do.
  if (!node) return nullptr;
  if (auto* t = NodeCast<T>(node)) return t;
  // Raised before the parent node exists, because the arguments of New are evaluated first. A
  // caller therefore sees either a complete node or an exception.
  throw std::bad_cast();
}
}  // namespace

// Turns a list of LangElement pointers into an arena array of T pointers, keeping order and
// length. Null entries stay in place as null: a list of three whose second entry is null gives
// three slots, the second one null.
template <class T>
ArrayRef<T*> BasicNodesFactory::ToArray(NodeList nodes) {
  // An empty list yields a default ArrayRef, so nothing is taken from the arena.
  if (nodes.empty()) return {};
  // Written in place; a node of the wrong class throws before the array is
  // handed out (its memory stays with the arena).
  return Arena().NewArrayFilled<T*>(nodes.size(), [&](T** out) {
    for (size_t i = 0; i < nodes.size(); ++i) out[i] = As<T>(nodes[i]);
  });
}

BasicNodesFactory::BasicNodesFactory(std::shared_ptr<Syntax::SourceUnit> sourceUnit)
    : sourceUnit_(std::move(sourceUnit)) {
  // The test reads the member, not the parameter, because the parameter has already been moved
  // from and is empty at this point.
  if (!sourceUnit_) throw ArgumentNullException("sourceUnit");
  // Started before a node can be built, so that what Throw adds later falls into a count that is
  // already running.
  sourceUnit_->StartCountingThrowExpressions();
}

// True for an empty list as well as for one made up of empty items. NewArray and List use it to
// drop such a list altogether; a single filled item is enough to keep the whole list, holes
// included.
bool BasicNodesFactory::IsAllNull(std::span<const Ast::ArrayItem> items) {
  for (const auto& item : items) {
    if (!item.IsEmpty()) return false;
  }
  return true;
}

Span BasicNodesFactory::BlockSpan(Span span, std::span<Statement* const> statements) {
  // A valid span from the caller wins. The statements are consulted only when it is invalid and
  // there is at least one of them; an empty block without a span keeps its invalid one.
  if (span.IsValid() || statements.empty()) return span;
  Statement* first = statements.front();
  Statement* last = statements.back();
  // Statement lists may hold nulls, since ToArray lets them through and EmptyStmt can return one.
  // With a null at either end there is no position to measure from, so the invalid span is
  // returned.
  if (!first || !last) return span;
  return SpanFromTo(first->Span(), last->Span());
}

// Reports an operand that is not a variable to the error sink instead of throwing, so the calling
// method goes on and still builds its node. A null operand is passed over without a report.
void BasicNodesFactory::CheckVarUse(LangElement* operand) {
  if (!operand) return;
  // Takes off one enclosing layer, so unset(($a)) is judged by $a. A second layer is not removed.
  if (auto* enc = NodeCast<Ast::EncapsedExpression>(operand)) operand = enc->GetExpression();
  if (NodeCast<VariableUse>(operand)) return;
  // Without a sink there is nowhere to report to, and the operand is accepted as it stands.
  Errors::IErrorSink<Span>* sink = DiagnosticSink();
  if (!sink) return;
  // The operand can be null here even though null was turned away at the top: an enclosing node
  // may hold no expression. The error then carries an invalid span.
  sink->Error(operand ? operand->Span() : Span::Invalid(), Errors::FatalErrors::CheckVarUseFault, {});
}

void BasicNodesFactory::CheckVarUse(NodeList operands) {
  for (LangElement* e : operands) CheckVarUse(e);
}

// Tells whether a type name is really the primitive null or false. kind is written only when the
// result is true, so callers must not read it after false.
bool BasicNodesFactory::IsPHP8PrimitiveTypeName(TypeRef* type, PrimitiveTypeRef::PrimitiveType& kind) {
  // A name that was translated through the naming context is judged by what stood in the source,
  // not by what it was translated to.
  if (auto* translated = NodeCast<TranslatedTypeRef>(type)) {
    TypeRef* written = translated->WrittenType();
    // typeid compares the exact class, so a written type of a class derived from these two is
    // turned down, where NodeCast could have let it pass.
    if (!written || (typeid(*written) != typeid(ClassTypeRef) && typeid(*written) != typeid(TranslatedTypeRef)))
      return false;
    type = written;
  }
  auto* named = NodeCast<INamedTypeRef>(type);
  if (!named) return false;
  const QualifiedName& name = named->ClassName();
  // Only a bare name can mean the primitive. Foo\null and \null both stay class names.
  if (!name.IsSimpleName() || name.IsFullyQualifiedName()) return false;
  if (name == QualifiedName::NullName()) {
    kind = PrimitiveTypeRef::PrimitiveType::Null;
    return true;
  }
  if (name == QualifiedName::FalseName()) {
    kind = PrimitiveTypeRef::PrimitiveType::False;
    return true;
  }
  return false;
}

// Returned without parent links on purpose: If later makes the condition and the statement
// children of the IfStmt itself, not of this branch.
ConditionalStmt* BasicNodesFactory::ConditionalBranch(Span span, LangElement* condition, LangElement* statement,
                                                      Span condSpan) {
  return Arena().New<ConditionalStmt>(span, As<Expression>(condition), As<Statement>(statement), condSpan);
}

// The aliasing constructor with an empty owner gives a handle whose get() is not null while its
// use_count is 0. Copying or dropping such a handle never deletes the block.
std::shared_ptr<IDocBlock> BasicNodesFactory::CreateDocBlock(Span span, std::u16string_view text) {
  // The block lives in the unit's arena like any node; the handle owns nothing
  // (holding the unit would make a cycle through the node's property bag), so
  // whoever keeps it beyond the tree holds the unit, as for any node.
  return std::shared_ptr<IDocBlock>(std::shared_ptr<void>(), Arena().New<PHPDocBlock>(span, text, Arena()));
}

LangElement* BasicNodesFactory::GlobalCode(Span span, std::span<Statement* const> statements,
                                           std::shared_ptr<NamingContext> context) {
  // Checked before the move below, after which the parameter no longer says whether a context was
  // given.
  if (!context) throw ArgumentNullException("context");
  // The unit gets the naming context before the root is created with a pointer to that unit.
  sourceUnit_->SetNaming(std::move(context));
  auto* root = Arena().New<Ast::GlobalCode>(span, Arena().NewArray<Statement*>(statements), sourceUnit_.get());
  // In AfterParse mode a single walk from the root sets the parents of the whole tree. Otherwise
  // the lower levels were dealt with as they were built, and just the top statements remain to be
  // adopted by the root.
  if (linking_ == ParentLinking::AfterParse) Utilities::UpdateParentHelper::UpdateParents(root);
  else AdoptEach(root, root->Statements());
  return root;
}

// The form with a body, marked by the false flag. A body that is not a BlockStmt throws, and a
// missing name, as in "namespace { }", leaves the name reference empty.
LangElement* BasicNodesFactory::Namespace(Span span, const std::optional<QualifiedName>& name, Span nameSpan,
                                          LangElement* body, std::shared_ptr<NamingContext> context) {
  std::optional<QualifiedNameRef> ref;
  if (name) ref = QualifiedNameRef(nameSpan, *name);
  return Linked(Arena().New<NamespaceDecl>(span, ref, false, std::move(context), As<BlockStmt>(body)));
}

// The form without a body, marked by the true flag: the node gets a null block, and the statements
// that follow the declaration are not attached here.
LangElement* BasicNodesFactory::Namespace(Span span, const std::optional<QualifiedName>& name, Span nameSpan,
                                          std::shared_ptr<NamingContext> context) {
  std::optional<QualifiedNameRef> ref;
  if (name) ref = QualifiedNameRef(nameSpan, *name);
  return Linked(Arena().New<NamespaceDecl>(span, ref, true, std::move(context), nullptr));
}

LangElement* BasicNodesFactory::Declare(Span span, NodeList directives, LangElement* statement) {
  return Linked(Arena().New<DeclareStmt>(span, ToArray<GlobalConstantDecl>(directives), As<Statement>(statement)));
}

// The clauses arrive already typed, so they go straight into an arena array with no class check,
// unlike the NodeList arguments elsewhere.
LangElement* BasicNodesFactory::Use(Span span, std::span<UseBase* const> clauses, AliasKind kind) {
  return Linked(Arena().New<UseStatement>(span, Arena().NewArray<UseBase*>(clauses), kind));
}

LangElement* BasicNodesFactory::Function(Span span, bool conditional, bool aliasReturn, PhpMemberAttributes modifiers,
                                         TypeRef* returnType, const Name& name, Span nameSpan,
                                         std::span<FormalTypeParam* const> typeParams,
                                         std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) {
  Signature signature(aliasReturn, Arena().NewArray<FormalParam*>(params), paramsSpan);
  // Kept in a local because the typed pointer is needed twice: once by the constructor and once by
  // Adopt.
  BlockStmt* block = As<BlockStmt>(body);
  auto* f = Arena().New<FunctionDecl>(span, conditional, modifiers, name, nameSpan, signature, returnType, block);
  // The children the traversal hands over, linked directly: a new
  // declaration has no doc comment or attributes yet.
  AdoptEach(f, signature.FormalParams);
  Adopt(f, returnType, block);
  // Type parameters live in the property bag, not in a field of the node, so a function without
  // them carries no entry. The access without a lock relies on the node not having been handed out
  // yet.
  if (!typeParams.empty()) f->PropertiesNoLock().SetProperty(TypeSignature{Arena().NewArray<FormalTypeParam*>(typeParams)});
  return f;
}

// The body must be a block here, whereas ArrowFunc below needs an expression. Handing either of
// them the other kind ends in std::bad_cast.
LangElement* BasicNodesFactory::Lambda(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                                       std::span<FormalParam* const> params, Span paramsSpan,
                                       std::span<FormalParam* const> uses, LangElement* body) {
  Signature signature(aliasReturn, Arena().NewArray<FormalParam*>(params), paramsSpan);
  return Linked(Arena().New<LambdaFunctionExpr>(span, headingSpan, signature, Arena().NewArray<FormalParam*>(uses), returnType,
                                         As<BlockStmt>(body)));
}

LangElement* BasicNodesFactory::ArrowFunc(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                                          std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) {
  Signature signature(aliasReturn, Arena().NewArray<FormalParam*>(params), paramsSpan);
  return Linked(Arena().New<ArrowFunctionExpr>(span, headingSpan, signature, returnType, As<Expression>(body)));
}

// An absent hooks argument is an error, while an empty list is the normal case of a property
// without hooks. The optional lets the two be told apart.
LangElement* BasicNodesFactory::PropertyDecl(Span span, PhpMemberAttributes modifiers, TypeRef* type,
                                             const VariableNameRef& name, std::optional<NodeList> hooks,
                                             LangElement* initializer) {
  if (!hooks) throw ArgumentNullException("hooks");
  return Linked(Arena().New<Ast::PropertyDecl>(span, modifiers, type, name, ToArray<PropertyHookDecl>(*hooks),
                                        As<Expression>(initializer)));
}

LangElement* BasicNodesFactory::PropertyHook(Span span, bool aliasReturn, PhpMemberAttributes modifiers,
                                             const Name& name, Span nameSpan,
                                             std::optional<std::span<FormalParam* const>> params, Span paramsSpan,
                                             LangElement* body) {
  // Absent parameters and an empty list differ: "set" gives no parameters and an invalid span,
  // while "set()" gives no parameters but keeps the span of the parentheses.
  Signature signature = params ? Signature(aliasReturn, Arena().NewArray<FormalParam*>(*params), paramsSpan)
                               : Signature(aliasReturn, {}, Span::Invalid());
  // The body is passed on without As, because a hook may have either a block or a single
  // expression as its body.
  return Linked(Arena().New<PropertyHookDecl>(span, modifiers, name, nameSpan, signature, body));
}

FormalParam* BasicNodesFactory::Parameter(Span span, const VariableNameRef& name, TypeRef* typeHint, uint8_t flags,
                                          LangElement* defaultValue, PhpMemberAttributes promotion,
                                          std::optional<NodeList> hooks) {
  // Absent and empty hooks come to the same thing here, an empty array, unlike in PropertyDecl
  // where absent is refused.
  ArrayRef<PropertyHookDecl*> hookArray = hooks ? ToArray<PropertyHookDecl>(*hooks) : ArrayRef<PropertyHookDecl*>();
  Expression* initValue = As<Expression>(defaultValue);
  FormalParam* param = FormalParam::Create(Arena(), span, name, typeHint, flags, initValue, promotion, hookArray);
  // In the other modes no links are set at this point; with AfterParse the walk started by
  // GlobalCode takes care of them.
  if (linking_ != ParentLinking::AsBuilt) return param;
  // The children the traversal hands over, linked directly (a new parameter
  // has no attributes yet): its type and default value, and the hooks of a
  // parameter that declares a property. The hooks of one that does not are
  // no part of any walk: what they hold is left without parents, as a walk
  // leaves it. (A parameter with hooks is never of the compact class.)
  LinkChild(param, typeHint);
  LinkChild(param, initValue);
  if (!hookArray.empty()) {
    // A parameter such as "public int $x { get => 1; }" declares a property and so owns its hooks.
    if (param->IsConstructorProperty()) {
      AdoptEach(param, hookArray);
    } else {
      // PropertyHook has already linked what lies below each hook while building it, so those
      // links have to be taken back to match the result of a walk.
      for (PropertyHookDecl* hook : hookArray) Utilities::UpdateParentHelper::UnlinkDescendants(hook);
    }
  }
  return param;
}

LangElement* BasicNodesFactory::Type(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers,
                                     const Name& name, Span nameSpan, std::span<FormalTypeParam* const> typeParams,
                                     INamedTypeRef* baseClass, std::span<INamedTypeRef* const> interfaces,
                                     NodeList members, Span bodySpan) {
  auto* type = Arena().New<NamedTypeDecl>(span, headingSpan, conditional, modifiers, name, nameSpan,
                                          Arena().NewArray<FormalTypeParam*>(typeParams), baseClass,
                                          Arena().NewArray<INamedTypeRef*>(interfaces), ToArray<TypeMemberDecl>(members),
                                          bodySpan);
  // The children the traversal hands over (no doc comment or attributes yet).
  LinkChild(type, type->BaseClass());
  // The lists are read back from the node because their typed arena copies were made inside the
  // constructor call and have no local name.
  AdoptEach(type, type->ImplementsList());
  AdoptEach(type, type->Members());
  return type;
}

// Wraps the plain text in a Name and leaves the work to NamedMethod. The unnamed Span is accepted
// but not used.
LangElement* BasicNodesFactory::Method(Span span, bool aliasReturn, PhpMemberAttributes modifiers, TypeRef* returnType,
                                       Span, std::u16string_view name, Span nameSpan,
                                       std::span<FormalTypeParam* const> typeParams,
                                       std::span<FormalParam* const> params, Span paramsSpan,
                                       std::span<const ActualParam> baseCtorParams, LangElement* body) {
  return NamedMethod(span, aliasReturn, modifiers, returnType, Syntax::Name(name), nameSpan, typeParams, params,
                     paramsSpan, baseCtorParams, body);
}

LangElement* BasicNodesFactory::NamedMethod(Span span, bool aliasReturn, PhpMemberAttributes modifiers,
                                            TypeRef* returnType, Syntax::Name name, Span nameSpan,
                                            std::span<FormalTypeParam* const> typeParams,
                                            std::span<FormalParam* const> params, Span paramsSpan,
                                            std::span<const ActualParam> baseCtorParams, LangElement* body) {
  // Cast before anything is allocated for the method, and kept because both the constructor and
  // the final Adopt need it. A null body, as an abstract method has, passes through.
  BlockStmt* block = As<BlockStmt>(body);
  auto* method = Arena().New<MethodDecl>(span, NameRef(nameSpan, std::move(name)), aliasReturn,
                                         Arena().NewArray<FormalParam*>(params), paramsSpan,
                                         Arena().NewArray<FormalTypeParam*>(typeParams), block, modifiers,
                                         Arena().NewArray<ActualParam>(baseCtorParams), returnType);
  // As Function's: the parameters, the return type and the body.
  AdoptEach(method, method->Signature().FormalParams);
  return Adopt(method, returnType, block);
}

// The adaptation block is optional: for "use A, B;" it is null and stays null in the node.
LangElement* BasicNodesFactory::TraitUse(Span span, std::span<TypeRef* const> traits, LangElement* adaptationBlock) {
  return Linked(Arena().New<TraitsUse>(span, Arena().NewArray<TypeRef*>(traits),
                                As<Ast::TraitAdaptationBlock>(adaptationBlock)));
}

LangElement* BasicNodesFactory::TraitAdaptationPrecedence(Span span, const Ast::TraitMemberName& method,
                                                          std::span<TypeRef* const> replaced) {
  return Linked(Arena().New<Ast::TraitAdaptationPrecedence>(span, method, Arena().NewArray<TypeRef*>(replaced)));
}

LangElement* BasicNodesFactory::TraitAdaptationAlias(Span span, const std::optional<Ast::TraitMemberName>& method,
                                                     const NameRef& newName,
                                                     std::optional<PhpMemberAttributes> newVisibility) {
  // The old member name is optional in the signature but required in fact. The new visibility
  // really is optional and is passed on as given.
  if (!method) throw ArgumentNullException("oldname");
  return Linked(Arena().New<Ast::TraitAdaptationAlias>(span, *method, newName, newVisibility));
}

LangElement* BasicNodesFactory::Global(Span span, NodeList variables) {
  // Global variables must be SimpleVarUse nodes; another kind of expression throws here instead of
  // being reported to the sink.
  auto* node = Arena().New<GlobalStmt>(span, ToArray<SimpleVarUse>(variables));
  AdoptEach(node, node->VarList());
  return node;
}

// The first declaration decides which kind of list is built, and the others must match it. A field
// followed by a class constant picks the field branch, where ToArray then throws std::bad_cast on
// the second entry.
LangElement* BasicNodesFactory::DeclList(Span span, PhpMemberAttributes modifiers, NodeList declarations,
                                         TypeRef* type) {
  LangElement* first = declarations.empty() ? nullptr : declarations.front();
  if (NodeCast<Ast::FieldDecl>(first)) {
    // A single field is stored directly, without an array. The static_cast is sound because
    // NodeCast has just succeeded on the same pointer.
    FieldList fields = declarations.size() == 1 ? FieldList(static_cast<Ast::FieldDecl*>(first))
                                                : FieldList(ToArray<Ast::FieldDecl>(declarations));
    auto* list = Arena().New<FieldDeclList>(span, modifiers, fields, type);
    // The children the traversal hands over (no doc comment or attributes yet).
    if (linking_ == ParentLinking::AsBuilt) {
      LinkChild(list, type);
      // Indexing through FieldList works for both of its forms, so the loop need not know whether
      // a single field or an array was stored.
      for (size_t i = 0; i < fields.size(); ++i) LinkChild(list, fields[i]);
    }
    return list;
  }
  if (NodeCast<ClassConstantDecl>(first)) {
    auto* list = Arena().New<ConstDeclList>(span, modifiers, ToArray<ClassConstantDecl>(declarations), type);
    AdoptEach(list, list->Constants());
    return Adopt(list, type);
  }
  if (NodeCast<GlobalConstantDecl>(first)) {
    // Global constants have neither modifiers nor a type, so those two arguments are dropped in
    // this branch.
    return Linked(Arena().New<GlobalConstDeclList>(span, ToArray<GlobalConstantDecl>(declarations)));
  }
  // Reached by an empty list, by a null first entry and by a declaration of another class.
  throw ArgumentException("");
}

LangElement* BasicNodesFactory::FieldDecl(Span span, const VariableName& name, LangElement* initializer) {
  Expression* e = As<Expression>(initializer);
  return Adopt(Arena().New<Ast::FieldDecl>(span, name, e), e);
}

LangElement* BasicNodesFactory::ClassConstDecl(Span span, const VariableName& name, Span nameSpan, LangElement* value) {
  // The name text is copied into the arena because the node outlives the argument it came from.
  return Linked(Arena().New<ClassConstantDecl>(span, Arena().NewText(name.Value()), nameSpan, As<Expression>(value)));
}

LangElement* BasicNodesFactory::GlobalConstDecl(Span span, bool conditional, const VariableName& name, Span nameSpan,
                                                LangElement* value) {
  auto* c = Linked(Arena().New<GlobalConstantDecl>(span, Arena().NewText(name.Value()), nameSpan, As<Expression>(value)));
  // The marker is set only for conditional declarations, so a missing property means an
  // unconditional one.
  if (conditional) c->PropertiesNoLock().SetProperty(GlobalConstantDecl::IsConditionalProperty::Instance());
  return c;
}

// The value is null for a case without one: "case A;" against "case A = 1;".
LangElement* BasicNodesFactory::EnumCase(Span span, std::u16string_view name, Span nameSpan, LangElement* value) {
  return Linked(Arena().New<EnumCaseDecl>(span, Syntax::Name(name), nameSpan, As<Expression>(value)));
}

LangElement* BasicNodesFactory::Block(Span span, NodeList statements) {
  // Converted before the node is made, since BlockSpan needs typed statements to derive a span
  // from. The same array then serves the node and the links. ColonBlock and SimpleBlock follow the
  // same order.
  ArrayRef<Statement*> list = ToArray<Statement>(statements);
  auto* block = Arena().New<BlockStmt>(BlockSpan(span, list.Span()), list);
  AdoptEach(block, list);
  return block;
}

LangElement* BasicNodesFactory::TraitAdaptationBlock(Span span, NodeList adaptations) {
  return Linked(Arena().New<Ast::TraitAdaptationBlock>(span, ToArray<TraitAdaptation>(adaptations)));
}

LangElement* BasicNodesFactory::ColonBlock(Span span, NodeList statements, Tokens closingToken) {
  ArrayRef<Statement*> list = ToArray<Statement>(statements);
  auto* block = Arena().New<ColonBlockStmt>(BlockSpan(span, list.Span()), list, closingToken);
  AdoptEach(block, list);
  return block;
}

LangElement* BasicNodesFactory::SimpleBlock(Span span, NodeList statements) {
  ArrayRef<Statement*> list = ToArray<Statement>(statements);
  auto* block = Arena().New<SimpleBlockStmt>(BlockSpan(span, list.Span()), list);
  AdoptEach(block, list);
  return block;
}

LangElement* BasicNodesFactory::Echo(Span span, NodeList arguments) {
  // One argument gets the compact SimpleEcho without an array. Any other count takes the array
  // form, so "echo $a, $b;" becomes a MultiEcho with two entries.
  if (arguments.size() == 1) {
    Expression* e = As<Expression>(arguments[0]);
    return Adopt(Arena().New<EchoStmt::SimpleEcho>(span, e), e);
  }
  ArrayRef<Expression*> list = ToArray<Expression>(arguments);
  auto* echo = Arena().New<EchoStmt::MultiEcho>(span, list);
  AdoptEach(echo, list);
  return echo;
}

LangElement* BasicNodesFactory::Unset(Span span, NodeList variables) {
  // A wrong operand is reported here and the node is still built with it, so parsing can go on. An
  // operand that is not an Expression at all still throws in ToArray.
  CheckVarUse(variables);
  auto* node = Arena().New<UnsetStmt>(span, ToArray<Expression>(variables));
  AdoptEach(node, node->VarList());
  return node;
}

// Text outside the PHP tags is represented as an echo of a string literal; the echo node and its
// literal share one span.
LangElement* BasicNodesFactory::InlineHtml(Span span, std::u16string_view text) {
  StringLiteral* literal = StringLiteral::Create(Arena(), span, text);
  return Adopt(Arena().New<EchoStmt::HtmlCode>(span, literal), literal);
}

LangElement* BasicNodesFactory::TryCatch(Span span, LangElement* body, NodeList catches, LangElement* finallyItem) {
  return Linked(Arena().New<TryStmt>(span, As<BlockStmt>(body), ToArray<CatchItem>(catches), As<FinallyItem>(finallyItem)));
}

// Several caught types arrive as one TypeRef, such as the MultipleTypeRef that TypeReference
// builds for "A|B".
LangElement* BasicNodesFactory::Catch(Span span, TypeRef* types, Ast::DirectVarUse* variable, LangElement* body) {
  return Linked(Arena().New<CatchItem>(span, types, variable, As<BlockStmt>(body)));
}

LangElement* BasicNodesFactory::Finally(Span span, LangElement* body) {
  return Linked(Arena().New<FinallyItem>(span, As<BlockStmt>(body)));
}

LangElement* BasicNodesFactory::Throw(Span span, LangElement* expression) {
  auto* node = Arena().New<ThrowEx>(span, As<Expression>(expression));
  // Counted after the node has been made, so an operand of the wrong class throws without changing
  // the count.
  sourceUnit_->AddNestedThrowExpressions(1);
  return Linked(node);
}

// The node has no children, so there is nothing to link.
LangElement* BasicNodesFactory::HaltCompiler(Span span) { return Arena().New<Ast::HaltCompiler>(span); }

LangElement* BasicNodesFactory::ExpressionStmt(Span span, LangElement* expression) {
  Expression* e = As<Expression>(expression);
  return Adopt(CountedStatement(Arena().New<Ast::ExpressionStmt>(span, e)), e);
}

LangElement* BasicNodesFactory::Static(Span span, NodeList declarations) {
  return Linked(Arena().New<StaticStmt>(span, ToArray<Ast::StaticVarDecl>(declarations)));
}

LangElement* BasicNodesFactory::StaticVarDecl(Span span, const VariableName& name, LangElement* initializer) {
  return Linked(Arena().New<Ast::StaticVarDecl>(span, name, As<Expression>(initializer)));
}

LangElement* BasicNodesFactory::EmptyStmt(Span span) {
  // Only a one-character span, the semicolon itself, makes a node. A span of length 0, or of
  // length 2 as for "?>", gives null, so users of statement lists have to allow for null entries.
  if (span.Length != 1) return nullptr;
  return Arena().New<Ast::EmptyStmt>(span);
}

// The position of the keyword must come from the caller, because in a do loop it follows the body
// and cannot be worked out from the start of the statement.
LangElement* BasicNodesFactory::Do(Span span, LangElement* body, LangElement* condition, Span condSpan,
                                   Span whileSpan) {
  return Linked(Arena().New<WhileStmt>(span, WhileStmt::Do, As<Expression>(condition), condSpan, As<Statement>(body),
                                whileSpan));
}

LangElement* BasicNodesFactory::While(Span span, LangElement* condition, Span condSpan, LangElement* body) {
  Span whileSpan = Span::Invalid();
  if (span.IsValid()) {
    // A valid span is still refused if its start is negative, since the keyword position below is
    // derived from it.
    if (span.Start < 0) throw ArgumentOutOfRangeException("start");
    // The statement begins with its keyword, and "while" has 5 letters: a statement starting at 20
    // gives a keyword span from 20 to 25.
    whileSpan = Span(span.Start, 5);
  }
  return Linked(Arena().New<WhileStmt>(span, WhileStmt::While, As<Expression>(condition), condSpan, As<Statement>(body),
                                whileSpan));
}

// Each of the three lists may be empty, so "for (;;)" produces three empty arrays and not an
// error.
LangElement* BasicNodesFactory::For(Span span, NodeList init, NodeList cond, NodeList action, Span parensSpan,
                                    LangElement* body) {
  return Linked(Arena().New<ForStmt>(span, ToArray<Expression>(init), ToArray<Expression>(cond), ToArray<Expression>(action),
                              parensSpan, As<Statement>(body)));
}

LangElement* BasicNodesFactory::Foreach(Span span, LangElement* enumeree, Ast::ForeachVar* key, Ast::ForeachVar* value,
                                        LangElement* body) {
  Expression* e = As<Expression>(enumeree);
  Statement* s = As<Statement>(body);
  // The links go to the targets inside the two ForeachVar objects, because ForeachVariable hands
  // them over unlinked. A loop without a key has a null key, which must not be dereferenced.
  return Adopt(Arena().New<ForeachStmt>(span, e, key, value, s), e, key ? key->Target() : nullptr,
               value ? value->Target() : nullptr, s);
}

// Takes the head of a chain joined through Next, one branch for each part of the statement. A null
// head still gives a node, with no branches and an invalid span.
LangElement* BasicNodesFactory::If(ConditionalStmt* first) {
  Span span = Span::Invalid();
  if (first) {
    ConditionalStmt* last = first;
    while (last->Next()) last = last->Next();
    // The statement runs from its first branch to its last one; for if, elseif and else that is
    // from the start of the first to the end of the third.
    span = SpanFromTo(first->Span(), last->Span());
  }
  auto* node = Arena().New<IfStmt>(span, first);
  // ConditionalBranch set no links, so this loop is where the conditions and bodies get their
  // parent. A branch without a condition passes null to LinkChild.
  if (Linking() == ParentLinking::AsBuilt) {
    // The branches' parts belong to the statement itself, not to the branches.
    for (ConditionalStmt* c = node->Conditions(); c; c = c->Next()) {
      LinkChild(node, c->Condition());
      LinkChild(node, c->Statement());
    }
  }
  return node;
}

LangElement* BasicNodesFactory::Switch(Span span, LangElement* subject, Span parensSpan, NodeList items,
                                       Tokens closingToken, Span closingTokenSpan) {
  Expression* e = As<Expression>(subject);
  auto* node = Arena().New<SwitchStmt>(span, e, ToArray<SwitchItem>(items), closingToken, parensSpan, closingTokenSpan);
  AdoptEach(node, node->SwitchItems());
  return Adopt(node, e);
}

// The block is just a carrier for the statements: they are taken over by the item and the block
// itself does not enter the tree.
LangElement* BasicNodesFactory::Case(Span span, LangElement* label, LangElement* block) {
  auto* b = As<BlockStmt>(block);
  ArrayRef<Statement*> statements = b ? b->Statements() : ArrayRef<Statement*>();
  Span itemSpan = Span::Invalid();
  Span blockSpan = b ? b->Span() : Span::Invalid();
  // The item reaches from its own start to the end of the block: a start of 40 and a block ending
  // at 75 give a length of 35. The last test keeps the length from becoming negative. If either
  // span is invalid, as with an empty block that has none, the item span stays invalid too.
  if (span.IsValid() && blockSpan.IsValid() && blockSpan.End() >= span.Start) {
    itemSpan = Span::Unchecked(span.Start, blockSpan.End() - span.Start);
  }
  SwitchItem* item;
  // A missing label means the default branch.
  if (label) {
    Expression* value = As<Expression>(label);
    item = Adopt(Arena().New<CaseItem>(itemSpan, value, statements), value);
  } else {
    item = Arena().New<DefaultItem>(itemSpan, statements);
  }
  // Block may already have made itself the parent of these statements. Adopting them again points
  // them at the item, which is the node that really holds them.
  AdoptEach(item, statements);
  return item;
}

LangElement* BasicNodesFactory::Jump(Span span, JumpStmt::Types kind, LangElement* operand) {
  // The operand is null for a bare "return;" or "break;", and the node keeps that null.
  Expression* e = As<Expression>(operand);
  return Adopt(Arena().New<JumpStmt>(span, kind, e), e);
}

// Key and value are both optional: "yield;" has neither and "yield $v" has just a value.
LangElement* BasicNodesFactory::Yield(Span span, LangElement* key, LangElement* value) {
  return Linked(Arena().New<YieldEx>(span, As<Expression>(key), As<Expression>(value)));
}

LangElement* BasicNodesFactory::YieldFrom(Span span, LangElement* expression) {
  return Linked(Arena().New<YieldFromEx>(span, As<Expression>(expression)));
}

LangElement* BasicNodesFactory::Label(Span span, std::u16string_view label, Span labelSpan) {
  return Arena().New<LabelStmt>(span, Arena().NewText(label), labelSpan);
}

LangElement* BasicNodesFactory::Goto(Span span, std::u16string_view label, Span labelSpan) {
  return Arena().New<GotoStmt>(span, Arena().NewText(label), labelSpan);
}

LangElement* BasicNodesFactory::EncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) {
  Expression* inner = As<Expression>(expression);
  // Single-character tokens have their character code as value, which lets the switch compare them
  // with char literals.
  switch (static_cast<int32_t>(openDelimiter)) {
    case '(': return Adopt(Arena().New<Ast::EncapsedExpression::ParenthesisExpression>(span, inner), inner);
    case '{': return Adopt(Arena().New<Ast::EncapsedExpression::BracesExpression>(span, inner), inner);
    default: break;
  }
  // "${" is a token of its own with no character code, so it is tested apart from the switch.
  if (openDelimiter == TokenValues::T_DOLLAR_OPEN_CURLY_BRACES)
    return Adopt(Arena().New<Ast::EncapsedExpression::DollarBracesExpression>(span, inner), inner);
  // The message holds the numeric token value, which for a one-character token is its character
  // code.
  throw ArgumentOutOfRangeException("openDelimiter", "unexpected opening token " +
                                                         std::to_string(static_cast<int32_t>(openDelimiter)));
}

LangElement* BasicNodesFactory::StringEncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) {
  Expression* inner = As<Expression>(expression);
  switch (static_cast<int32_t>(openDelimiter)) {
    case '"': return Adopt(Arena().New<Ast::EncapsedExpression::DoubleQuotedExpression>(span, inner), inner);
    case '\'': return Adopt(Arena().New<Ast::EncapsedExpression::SingleQuotedExpression>(span, inner), inner);
    case '`': return Adopt(Arena().New<Ast::EncapsedExpression::BackQuotedExpression>(span, inner), inner);
    default:
      throw ArgumentOutOfRangeException("openDelimiter", "unexpected opening token " +
                                                             std::to_string(static_cast<int32_t>(openDelimiter)));
  }
}

// The quote around the label picks the node: <<<'EOT' gives a nowdoc, <<<"EOT" a heredoc with the
// flag true, and <<<EOT a heredoc with the flag false. The label text is copied into the arena in
// each case.
LangElement* BasicNodesFactory::HeredocExpression(Span span, LangElement* expression, Tokens labelQuote,
                                                  std::u16string_view label) {
  Expression* inner = As<Expression>(expression);
  TextRef text = Arena().NewText(label);
  if (labelQuote == TokenOf('\'')) return Adopt(Arena().New<Ast::EncapsedExpression::NowDocExpression>(span, inner, text), inner);
  return Adopt(Arena().New<Ast::EncapsedExpression::HereDocExpression>(span, inner, text, labelQuote == TokenOf('"')), inner);
}

LangElement* BasicNodesFactory::Exit(Span span, LangElement* operand) {
  return Linked(Arena().New<ExitEx>(span, As<Expression>(operand)));
}
LangElement* BasicNodesFactory::Eval(Span span, LangElement* operand) {
  return Linked(Arena().New<EvalEx>(span, As<Expression>(operand)));
}
// No CheckVarUse here, unlike in Isset and Unset, because PHP accepts an arbitrary expression in
// empty().
LangElement* BasicNodesFactory::Empty(Span span, LangElement* operand) {
  Expression* e = As<Expression>(operand);
  return Adopt(Arena().New<EmptyEx>(span, e), e);
}

LangElement* BasicNodesFactory::Isset(Span span, NodeList operands) {
  // Checks the operands as Unset does: faults go to the sink and the node is built regardless.
  CheckVarUse(operands);
  ArrayRef<Expression*> list = ToArray<Expression>(operands);
  auto* isset = Arena().New<IssetEx>(span, list);
  AdoptEach(isset, list);
  return isset;
}

LangElement* BasicNodesFactory::Inclusion(Span span, bool conditional, InclusionTypes kind, LangElement* target) {
  Expression* e = As<Expression>(target);
  return Adopt(Arena().New<IncludingEx>(span, conditional, kind, e), e);
}

// An empty text means there is nothing to record, and the literal is left without an entry.
void BasicNodesFactory::StoreLiteralText(Ast::Literal& literal, std::u16string_view text) {
  // Most literals can say their text from their value; only the rest take a
  // bag entry with a copy.
  if (!text.empty() && !literal.KeepWrittenText(text)) literal.PropertiesNoLock().SetProperty(std::u16string(text), Arena());
}

LangElement* BasicNodesFactory::TextLiteral(Span span, std::u16string_view value, std::u16string_view sourceText) {
  // The text stored the base factory's way, asked of the literal's own class
  // directly; a factory of another class may store texts its own way.
  if (baseClass_ == 1) return StringLiteral::Create(Arena(), span, value, sourceText);
  return TextLiteralStored(span, value, sourceText);
}

// Works out once whether this object is exactly a BasicNodesFactory and remembers it in
// baseClass_: negative is not yet known, 1 is this very class, 0 is a derived one. TextLiteral can
// then take its short path without repeating the type test.
LangElement* BasicNodesFactory::TextLiteralStored(Span span, std::u16string_view value, std::u16string_view sourceText) {
  // Determined on use and not in the constructor, because while a base constructor runs,
  // typeid(*this) names the base class even for a derived object.
  if (baseClass_ < 0) baseClass_ = typeid(*this) == typeid(BasicNodesFactory) ? 1 : 0;
  // Tested again because the line above may have just set it.
  if (baseClass_ == 1) return StringLiteral::Create(Arena(), span, value, sourceText);
  // For a derived factory the literal is made without its source text, which then goes through
  // StoreLiteralText, so that factory's own way of storing is respected.
  Ast::Literal* literal = StringLiteral::Create(Arena(), span, value);
  StoreLiteralText(*literal, sourceText);
  return literal;
}

LangElement* BasicNodesFactory::Literal(Span span, const LiteralValue& value, std::u16string_view sourceText) {
  Ast::Literal* literal = Ast::Literal::Create(Arena(), span, value, sourceText);
  StoreLiteralText(*literal, sourceText);
  return literal;
}

LangElement* BasicNodesFactory::Literal(Span span, int64_t value, std::u16string_view sourceText) {
  // The value alone does not show how it was written: 0x1F and 31 are the same number. The flags
  // are therefore taken from the source text.
  auto* literal = Arena().New<LongIntLiteral>(span, value, Ast::Literal::DetermineNumberLiteralFlags(sourceText));
  StoreLiteralText(*literal, sourceText);
  return literal;
}

LangElement* BasicNodesFactory::Literal(Span span, double value, std::u16string_view sourceText) {
  auto* literal = Arena().New<DoubleLiteral>(
      span, value, Ast::Literal::DetermineNumberLiteralFlags(sourceText) | NumberLiteralFlags::Floating);
  StoreLiteralText(*literal, sourceText);
  return literal;
}

LangElement* BasicNodesFactory::BinaryOperation(Span span, Tokens operatorToken, LangElement* left,
                                                LangElement* right) {
  return BinaryOperationOf(span, operatorToken, left, right);
}

LangElement* BasicNodesFactory::UnaryOperation(Span span, Operations operation, LangElement* operand) {
  return UnaryOperationOf(span, operation, operand);
}

LangElement* BasicNodesFactory::IncrementDecrement(Span span, LangElement* variable, bool increment, bool postfix) {
  // A target that is not a variable throws here; it is not reported to the sink as in Isset and
  // Unset.
  VariableUse* v = As<VariableUse>(variable);
  return Adopt(Arena().New<IncDecEx>(span, increment, postfix, v), v);
}

// The span argument is not used, and the node is made from its three parts. For the short form "a
// ?: b" the middle part is null and passes through As unchanged.
LangElement* BasicNodesFactory::ConditionalEx(Span, LangElement* condition, LangElement* trueExpr,
                                              LangElement* falseExpr) {
  Expression* c = As<Expression>(condition);
  Expression* t = As<Expression>(trueExpr);
  Expression* f = As<Expression>(falseExpr);
  return Adopt(Arena().New<Ast::ConditionalEx>(c, t, f), c, t, f);
}

LangElement* BasicNodesFactory::Concat(Span, NodeList parts) {
  ArrayRef<Expression*> list = ToArray<Expression>(parts);
  auto* concat = Arena().New<ConcatEx>(list);
  AdoptEach(concat, list);
  return concat;
}

LangElement* BasicNodesFactory::Assignment(Span span, LangElement* target, LangElement* value, Operations operation) {
  // Plain and compound assignments go another way; what follows handles just "=&".
  if (operation != Operations::AssignRef) return ValueAssignment(span, target, value, operation);
  auto* t = As<VarLikeConstructUse>(target);
  auto* v = As<Expression>(value);
  // These tests are needed because As lets null through. A missing operand thus gives
  // ArgumentNullException, while one of the wrong class has already given std::bad_cast.
  if (!t) throw ArgumentNullException("target");
  if (!v) throw ArgumentNullException("rValue");
  return Adopt(Arena().New<RefAssignEx>(t, v), t, v);
}

LangElement* BasicNodesFactory::Variable(Span span, VariableName name, LangElement* memberOf, bool hasDollar) {
  return NamedVariable(span, std::move(name), memberOf, hasDollar);
}

LangElement* BasicNodesFactory::Variable(Span span, VariableName name, TypeRef* classRef) {
  // Finds the "$" by counting back from the end: the name's length plus 1 for the sign itself. For
  // A::$foo at 10 to 17 this is 17 - 3 - 1 = 13. It must be computed before name is moved below,
  // and -1 marks an unknown position.
  int32_t start = span.IsValid() ? span.End() - static_cast<int32_t>(name.Value().size()) - 1 : -1;
  // Only the start is recorded, with length 0; a reader who needs the extent of the name has to
  // add it from the text.
  return Adopt(Arena().New<DirectStFldUse>(classRef, VariableNameRef(Span::Unchecked(start, 0), std::move(name))),
               classRef);
}

LangElement* BasicNodesFactory::Variable(Span span, LangElement* nameExpr, LangElement* memberOf) {
  Expression* n = As<Expression>(nameExpr);
  Expression* m = As<Expression>(memberOf);
  return Adopt(Arena().New<IndirectVarUse>(span, n, m), n, m);
}

LangElement* BasicNodesFactory::Variable(Span, LangElement* nameExpr, TypeRef* classRef) {
  return Linked(Arena().New<IndirectStFldUse>(classRef, As<Expression>(nameExpr)));
}

Ast::ForeachVar* BasicNodesFactory::ForeachVariable(Span, LangElement* target, bool byRef) {
  // An array target means destructuring, as in "foreach ($x as [$a, $b])". byRef is not passed on
  // in that case, and other targets must be variables.
  if (target && typeid(*target) == typeid(ArrayEx)) return Arena().New<Ast::ForeachVar>(static_cast<ArrayEx*>(target), false);
  return Arena().New<Ast::ForeachVar>(As<VariableUse>(target), byRef);
}

TypeRef* BasicNodesFactory::TypeReference(Span span, const QualifiedName& name) {
  return Arena().New<ClassTypeRef>(span, name);
}

// Keeps the name as written together with its translation. IsPHP8PrimitiveTypeName depends on the
// original still being reachable through this node.
TypeRef* BasicNodesFactory::AliasedTypeReference(Span, const QualifiedName& name, TypeRef* original) {
  return Adopt(Arena().New<TranslatedTypeRef>(original, name), original);
}

TypeRef* BasicNodesFactory::PrimitiveTypeReference(Span span, PrimitiveTypeRef::PrimitiveType kind) {
  return Arena().New<PrimitiveTypeRef>(span, kind);
}

TypeRef* BasicNodesFactory::ReservedTypeReference(Span span, ReservedTypeRef::ReservedType kind) {
  return Arena().New<ReservedTypeRef>(span, kind);
}

TypeRef* BasicNodesFactory::NullableTypeReference(Span span, LangElement* inner) {
  return Linked(Arena().New<NullableTypeRef>(span, As<TypeRef>(inner)));
}

TypeRef* BasicNodesFactory::TypeReference(Span, LangElement* node) {
  // A node that already is a type is returned untouched. Otherwise it is an expression that yields
  // the class at run time, as in "new $name", and gets wrapped.
  if (auto* t = NodeCast<TypeRef>(node)) return t;
  return Linked(Arena().New<IndirectTypeRef>(As<Expression>(node)));
}

// Builds a union type, first turning alternatives that are just the names null or false into
// primitive types. For "Foo|null" the first entry stays a class name, the second becomes a
// PrimitiveTypeRef, and both go into one MultipleTypeRef.
TypeRef* BasicNodesFactory::TypeReference(Span span, NodeList alternatives) {
  std::vector<TypeRef*> types;
  types.reserve(alternatives.size());
  for (LangElement* a : alternatives) types.push_back(As<TypeRef>(a));
  // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
  // index does not wrap within it, even for an empty list.
  for (size_t i = types.size(); i-- > 0;) {
    TypeRef* t = types[i];
    // Null entries and types that are not class names are left as they are.
    if (!t || (typeid(*t) != typeid(ClassTypeRef) && typeid(*t) != typeid(TranslatedTypeRef))) continue;
    PrimitiveTypeRef::PrimitiveType kind;
    // The replacement takes over the span of the name it stands for, so positions in the tree do
    // not shift.
    if (IsPHP8PrimitiveTypeName(t, kind)) types[i] = Arena().New<PrimitiveTypeRef>(t->Span(), kind);
  }
  // A single alternative needs no wrapper and is returned with its own span, already replaced if
  // it was a primitive name.
  if (types.size() == 1) return types[0];
  return Linked(Arena().New<MultipleTypeRef>(span, Arena().NewArray<TypeRef*>(types)));
}

TypeRef* BasicNodesFactory::IntersectionTypeReference(Span span, NodeList parts) {
  // As in the union case, one part stands for itself. No names are turned into primitives here.
  if (parts.size() == 1) return As<TypeRef>(parts[0]);
  return Linked(Arena().New<IntersectionTypeRef>(span, ToArray<TypeRef>(parts)));
}

TypeRef* BasicNodesFactory::AnonymousTypeReference(Span span, Span headingSpan, bool conditional,
                                                   PhpMemberAttributes modifiers,
                                                   std::span<FormalTypeParam* const> typeParams,
                                                   INamedTypeRef* baseClass, std::span<INamedTypeRef* const> interfaces,
                                                   NodeList members, Span bodySpan) {
  // Linked twice in this method: here for the members and other children of the declaration, and
  // below to tie the declaration to the type reference that wraps it, which is what an expression
  // such as NewEx can hold.
  auto* decl = Linked(Arena().New<AnonymousTypeDecl>(span, headingSpan, conditional, modifiers,
                                              Arena().NewArray<FormalTypeParam*>(typeParams), baseClass,
                                              Arena().NewArray<INamedTypeRef*>(interfaces),
                                              ToArray<TypeMemberDecl>(members), bodySpan));
  return Linked(Arena().New<AnonymousTypeRef>(decl));
}

LangElement* BasicNodesFactory::PseudoConstUse(Span span, Ast::PseudoConstUse::Types kind) {
  return Arena().New<Ast::PseudoConstUse>(span, kind);
}

LangElement* BasicNodesFactory::ConstUse(Span span, const TranslatedQualifiedName& name) {
  return GlobalConstUse::Create(Arena(), span, name);
}

LangElement* BasicNodesFactory::ClassConstUse(Span span, TypeRef* classRef, const Name& name, Span nameSpan) {
  // The constant's name is copied into the arena, as the node keeps it as text and not as a Name.
  return Adopt(Arena().New<DirectClassConstUse>(span, classRef, Arena().NewText(name.Value()), nameSpan), classRef);
}

LangElement* BasicNodesFactory::ClassConstUse(Span span, TypeRef* classRef, LangElement* nameExpr) {
  return Linked(Arena().New<IndirectClassConstUse>(span, classRef, As<Expression>(nameExpr)));
}

LangElement* BasicNodesFactory::Call(Span span, const TranslatedQualifiedName& name, Ast::CallSignature arguments,
                                     LangElement* memberOf) {
  DirectFcnCall* call;
  Expression* m = nullptr;
  // Without an object this is a function call, and the full translated name is kept for later
  // lookup.
  if (!memberOf) {
    call = DirectFcnCall::Create(Arena(), span, name, arguments);
  } else {
    // A method is not looked up through namespaces, so just the last part of the resolved name is
    // used: App\foo becomes foo for "$o->foo()".
    NameRef simple(name.ResolvedName.Span, name.ResolvedName.QualifiedName.Name());
    m = As<Expression>(memberOf);
    call = DirectFcnCall::Create(Arena(), span, simple, arguments, m);
  }
  AdoptArguments(call, arguments.Parameters);
  // m is still null for a plain function call, and Adopt is handed that null.
  return Adopt(call, m);
}

LangElement* BasicNodesFactory::Call(Span, LangElement* nameExpr, Ast::CallSignature arguments, LangElement* memberOf) {
  return Linked(Arena().New<IndirectFcnCall>(As<Expression>(nameExpr), arguments, As<Expression>(memberOf)));
}

LangElement* BasicNodesFactory::Call(Span, const Name& name, Span nameSpan, Ast::CallSignature arguments,
                                     TypeRef* classRef) {
  auto* call = Arena().New<DirectStMtdCall>(classRef, NameRef(nameSpan, name), arguments);
  AdoptArguments(call, arguments.Parameters);
  return Adopt(call, classRef);
}

LangElement* BasicNodesFactory::Call(Span, LangElement* nameExpr, Ast::CallSignature arguments, TypeRef* classRef) {
  return Linked(Arena().New<IndirectStMtdCall>(classRef, As<Expression>(nameExpr), arguments));
}

LangElement* BasicNodesFactory::Clone(Span span, Ast::CallSignature arguments) {
  // One argument without a valid argument span is the operator form, "clone $x", and becomes a
  // unary operation. With a valid span, another number of arguments or the callable form
  // "clone(...)", it is built as a call.
  if (!arguments.Span.IsValid() && arguments.Parameters.size() == 1 && !arguments.IsCallableConvert()) {
    return Linked(Arena().New<UnaryEx>(span, Operations::Clone, arguments.Parameters[0].GetExpression()));
  }
  return Linked(Arena().New<DirectFcnCall::CloneFcnCall>(StartOf(span), arguments));
}

ActualParam BasicNodesFactory::ActualParameter(Span span, LangElement* expression, uint8_t flags,
                                               const std::optional<VariableNameRef>& name) {
  Expression* e = As<Expression>(expression);
  // A name, as in "f(a: 1)", wraps the expression in a NamedArgument node. The ActualParam itself
  // is returned by value, so its links are left to the call that receives it, through
  // AdoptArguments.
  if (name) return ActualParam(span, Arena().New<NamedArgument>(e, *name), flags);
  return ActualParam(span, e, flags);
}

LangElement* BasicNodesFactory::NewArray(Span span, std::span<const Ast::ArrayItem> items, bool keywordSyntax) {
  ArrayRef<Ast::ArrayItem> array = IsAllNull(items) ? ArrayRef<Ast::ArrayItem>() : Copy(items);
  // The flag passed on is the opposite of keywordSyntax: array(1) passes false and [1] passes
  // true.
  ArrayEx* node = ArrayEx::CreateArray(Arena(), span, array, !keywordSyntax);
  AdoptItems(node, array);
  return node;
}

LangElement* BasicNodesFactory::ArrayItem(Span span, bool braceSyntax, LangElement* array, LangElement* index) {
  return ArrayItemUse(span, braceSyntax, array, index);
}

Ast::ArrayItem BasicNodesFactory::ArrayItemValue(Span, LangElement* key, LangElement* value) {
  return ArrayItemOf(key, value);
}

Ast::ArrayItem BasicNodesFactory::ArrayItemRef(Span, LangElement* key, LangElement* variable) {
  // A reference needs a variable to refer to. The test has to stand here because As would hand a
  // null on into the item.
  if (!variable) throw ArgumentNullException("value");
  return Ast::ArrayItem{As<VariableUse>(variable), As<Expression>(key), Ast::ArrayItem::ByRef};
}

Ast::ArrayItem BasicNodesFactory::ArrayItemSpread(Span, LangElement* expression) {
  if (!expression) throw ArgumentNullException("value");
  // A spread item has no key of its own, so null is stored in its place.
  return Ast::ArrayItem{As<Expression>(expression), nullptr, Ast::ArrayItem::Spread};
}

LangElement* BasicNodesFactory::New(Span span, TypeRef* classRef, std::optional<std::span<const ActualParam>> arguments,
                                    Span argumentsSpan) {
  // "new A" without a list and "new A()" with an empty one both end up with no arguments. Just
  // argumentsSpan, passed on as given, can still tell them apart.
  ArrayRef<ActualParam> args = arguments ? Copy(*arguments) : ActualParam::EmptyArray();
  auto* node = Arena().New<NewEx>(span, classRef, args, argumentsSpan);
  AdoptArguments(node, args);
  return Adopt(node, classRef);
}

LangElement* BasicNodesFactory::InstanceOf(Span, LangElement* expression, TypeRef* classRef) {
  Expression* e = As<Expression>(expression);
  return Adopt(Arena().New<InstanceOfEx>(e, classRef), e, classRef);
}

LangElement* BasicNodesFactory::List(Span span, std::span<const Ast::ArrayItem> items, bool keywordSyntax) {
  // Holes matter in destructuring: in "[, $b] = $x" the empty first item is kept so that $b stays
  // at position 1. The list is dropped only if it has nothing but holes.
  ArrayRef<Ast::ArrayItem> array = IsAllNull(items) ? ArrayRef<Ast::ArrayItem>() : Copy(items);
  ArrayEx* node = ArrayEx::CreateList(Arena(), span, array, !keywordSyntax);
  AdoptItems(node, array);
  return node;
}

LangElement* BasicNodesFactory::Shell(Span span, LangElement* command) {
  return Linked(Arena().New<ShellEx>(span, As<Expression>(command)));
}

Ast::MatchEx* BasicNodesFactory::Match(Span span, LangElement* subject, NodeList arms) {
  return Linked(Arena().New<Ast::MatchEx>(span, As<Expression>(subject), ToArray<Ast::MatchArm>(arms)));
}

// The conditions come in already typed as expressions, so only the result goes through a class
// check.
Ast::MatchArm* BasicNodesFactory::MatchArm(Span span, std::span<Expression* const> conditions, LangElement* result) {
  return Linked(Arena().New<Ast::MatchArm>(span, Arena().NewArray<Expression*>(conditions), As<Expression>(result)));
}

LangElement* BasicNodesFactory::Attribute(Span, TypeRef* classRef, Ast::CallSignature arguments) {
  return Linked(Arena().New<AttributeElement>(classRef, arguments));
}

LangElement* BasicNodesFactory::AttributeGroup(Span span, std::optional<std::span<AttributeElement* const>> attributes) {
  // As with the hooks of PropertyDecl, an absent list is refused while an empty one is accepted.
  if (!attributes) throw ArgumentNullException("attributes");
  return Linked(Arena().New<Ast::AttributeGroup>(span, Arena().NewArray<AttributeElement*>(*attributes)));
}

LangElement* BasicNodesFactory::PHPDoc(Span, std::shared_ptr<IDocBlock> block) {
  // Moving the handle does not extend the life of a block made by CreateDocBlock, as that handle
  // owns nothing; the arena has to stay alive as long as this node is used.
  return Linked(Arena().New<PHPDocStmt>(std::move(block)));
}

}  // namespace Quillon::PHP::Syntax::Ast
