/*
 * Declares the operations a PHP parser calls to turn grammar matches into syntax tree nodes,
 * together with their standard implementation. A semantic action hands over children that are
 * already built, so trees grow from the leaves up. The inline forms that take child nodes first
 * narrow them to the class needed, then allocate the parent in the source unit's arena, then link
 * the children to it. Arguments and array items are plain values rather than nodes, so their
 * expressions get a parent only when the call or array holding them is made. The operations share
 * the source unit, with its arena and its count of nested throws, and the linking mode, which has
 * to be settled before the first node is made.
 */
#pragma once
// The node factory: the parser's semantic actions never construct a node
// themselves, they call these operations. The basic factory builds the node
// classes into its source unit's arena, picks compact variants, converts
// loosely typed arguments to the classes each node needs, checks the operands
// of unset and isset, and links each node's children to it as it makes it.
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>

#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxErrors.h"
#include "syntax/TypeRefs.h"
#include "syntax/UpdateParents.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Syntax::Ast {

using Span = Text::Span;
using NodeList = std::span<LangElement* const>;

// Children mostly arrive as LangElement*, so the compiler does not catch a statement passed where
// an expression belongs; the implementation finds that out at run time. Within the class a method
// name hides the node class of the same name, which is why types such as Ast::MatchArm and
// Ast::ArrayItem are written with their namespace in the signatures. Adding a pure virtual
// operation here breaks any concrete factory that does not implement it.
class INodesFactory : public IDocBlockFactory {
 public:
  // 1-5: the root, namespaces, declare, use.
  virtual LangElement* GlobalCode(Span span, std::span<Statement* const> statements,
                                  std::shared_ptr<NamingContext> context) = 0;
  // The two overloads differ only in the body: this one takes the namespace's content as a node,
  // the next one is for a namespace given without one. In both an absent name is std::nullopt, so
  // it cannot be confused with a name that happens to be empty.
  virtual LangElement* Namespace(Span span, const std::optional<QualifiedName>& name, Span nameSpan, LangElement* body,
                                 std::shared_ptr<NamingContext> context) = 0;
  virtual LangElement* Namespace(Span span, const std::optional<QualifiedName>& name, Span nameSpan,
                                 std::shared_ptr<NamingContext> context) = 0;
  virtual LangElement* Declare(Span span, NodeList directives, LangElement* statement) = 0;
  virtual LangElement* Use(Span span, std::span<UseBase* const> clauses, AliasKind kind) = 0;
  // 6-13: functions, properties, parameters, types, methods.
  virtual LangElement* Function(Span span, bool conditional, bool aliasReturn, PhpMemberAttributes modifiers,
                                TypeRef* returnType, const Name& name, Span nameSpan,
                                std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                                Span paramsSpan, LangElement* body) = 0;
  // Parameters and captured variables are both lists of FormalParam and sit in separate arguments,
  // so swapping them compiles without complaint. The closure's written order holds: function
  // (params) use (uses) { body }.
  virtual LangElement* Lambda(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                              std::span<FormalParam* const> params, Span paramsSpan, std::span<FormalParam* const> uses,
                              LangElement* body) = 0;
  // Unlike Lambda it has no list of captured variables, since a PHP arrow function captures the
  // enclosing scope by itself and has no use clause.
  virtual LangElement* ArrowFunc(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                                 std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) = 0;
  // The optional around the hooks lets a property without a hook list be told apart from one whose
  // list is empty; passing an empty list for the first case would lose that difference.
  virtual LangElement* PropertyDecl(Span span, PhpMemberAttributes modifiers, TypeRef* type, const VariableNameRef& name,
                                    std::optional<NodeList> hooks, LangElement* initializer) = 0;
  virtual LangElement* PropertyHook(Span span, bool aliasReturn, PhpMemberAttributes modifiers, const Name& name,
                                    Span nameSpan, std::optional<std::span<FormalParam* const>> params, Span paramsSpan,
                                    LangElement* body) = 0;
  // Returns FormalParam* rather than the general node type, so the parser can gather the results
  // straight into the spans of parameters that Function, Method and Lambda take, without casting
  // them.
  virtual FormalParam* Parameter(Span span, const VariableNameRef& name, TypeRef* typeHint, uint8_t flags,
                                 LangElement* defaultValue, PhpMemberAttributes promotion,
                                 std::optional<NodeList> hooks) = 0;
  virtual LangElement* Type(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers,
                            const Name& name, Span nameSpan, std::span<FormalTypeParam* const> typeParams,
                            INamedTypeRef* baseClass, std::span<INamedTypeRef* const> interfaces, NodeList members,
                            Span bodySpan) = 0;
  virtual LangElement* Method(Span span, bool aliasReturn, PhpMemberAttributes modifiers, TypeRef* returnType,
                              Span returnTypeSpan, std::u16string_view name, Span nameSpan,
                              std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                              Span paramsSpan, std::span<const ActualParam> baseCtorParams, LangElement* body) = 0;
  // 14-22: traits, globals, member lists, constants, enum cases.
  virtual LangElement* TraitUse(Span span, std::span<TypeRef* const> traits, LangElement* adaptationBlock) = 0;
  virtual LangElement* TraitAdaptationPrecedence(Span span, const Ast::TraitMemberName& method,
                                                 std::span<TypeRef* const> replaced) = 0;
  // An alias may change the name, the visibility or both. For "foo as bar" no visibility is
  // written, so newVisibility is std::nullopt, which is not the same as passing some default
  // modifier.
  virtual LangElement* TraitAdaptationAlias(Span span, const std::optional<Ast::TraitMemberName>& method,
                                            const NameRef& newName, std::optional<PhpMemberAttributes> newVisibility) = 0;
  virtual LangElement* Global(Span span, NodeList variables) = 0;
  // Modifiers and type belong to the list and not to its entries: "private int $a, $b;" is one
  // call here with two FieldDecl results, and FieldDecl itself has no argument for either.
  virtual LangElement* DeclList(Span span, PhpMemberAttributes modifiers, NodeList declarations, TypeRef* type) = 0;
  virtual LangElement* FieldDecl(Span span, const VariableName& name, LangElement* initializer) = 0;
  virtual LangElement* ClassConstDecl(Span span, const VariableName& name, Span nameSpan, LangElement* value) = 0;
  virtual LangElement* GlobalConstDecl(Span span, bool conditional, const VariableName& name, Span nameSpan,
                                       LangElement* value) = 0;
  virtual LangElement* EnumCase(Span span, std::u16string_view name, Span nameSpan, LangElement* value) = 0;
  // 23-50: statements.
  virtual LangElement* Block(Span span, NodeList statements) = 0;
  virtual LangElement* TraitAdaptationBlock(Span span, NodeList adaptations) = 0;
  // The closing token is kept because the colon form of a block can end in different keywords,
  // such as endif or endwhile, and the statements alone do not tell which one was written.
  virtual LangElement* ColonBlock(Span span, NodeList statements, Tokens closingToken) = 0;
  virtual LangElement* SimpleBlock(Span span, NodeList statements) = 0;
  virtual LangElement* Echo(Span span, NodeList arguments) = 0;
  virtual LangElement* Unset(Span span, NodeList variables) = 0;
  virtual LangElement* InlineHtml(Span span, std::u16string_view text) = 0;
  virtual LangElement* TryCatch(Span span, LangElement* body, NodeList catches, LangElement* finallyItem) = 0;
  // The caught types come as one reference, so the alternatives of "catch (A | B $e)" have to be
  // joined into a single TypeRef before this call.
  virtual LangElement* Catch(Span span, TypeRef* types, Ast::DirectVarUse* variable, LangElement* body) = 0;
  virtual LangElement* Finally(Span span, LangElement* body) = 0;
  virtual LangElement* Throw(Span span, LangElement* expression) = 0;
  virtual LangElement* HaltCompiler(Span span) = 0;
  virtual LangElement* ExpressionStmt(Span span, LangElement* expression) = 0;
  virtual LangElement* Static(Span span, NodeList declarations) = 0;
  virtual LangElement* StaticVarDecl(Span span, const VariableName& name, LangElement* initializer) = 0;
  virtual LangElement* EmptyStmt(Span span) = 0;
  // Arguments follow the order of the source, so the body comes before the condition here and
  // after it in While. Both are LangElement*, so a swapped pair compiles.
  virtual LangElement* Do(Span span, LangElement* body, LangElement* condition, Span condSpan, Span whileSpan) = 0;
  virtual LangElement* While(Span span, LangElement* condition, Span condSpan, LangElement* body) = 0;
  virtual LangElement* For(Span span, NodeList init, NodeList cond, NodeList action, Span parensSpan,
                           LangElement* body) = 0;
  // Key and value come as ForeachVar, which ForeachVariable makes first from the target and its
  // by-reference mark. The key stands before the value, as in "foreach ($a as $k => $v)".
  virtual LangElement* Foreach(Span span, LangElement* enumeree, Ast::ForeachVar* key, Ast::ForeachVar* value,
                               LangElement* body) = 0;
  // Takes only the first branch. The others are reached through the chain that the parser links
  // from it, so no separate list of branches is passed.
  virtual LangElement* If(ConditionalStmt* first) = 0;
  virtual LangElement* Switch(Span span, LangElement* subject, Span parensSpan, NodeList items, Tokens closingToken,
                              Span closingTokenSpan) = 0;
  virtual LangElement* Case(Span span, LangElement* label, LangElement* block) = 0;
  virtual LangElement* Jump(Span span, JumpStmt::Types kind, LangElement* operand) = 0;
  virtual LangElement* Yield(Span span, LangElement* key, LangElement* value) = 0;
  virtual LangElement* YieldFrom(Span span, LangElement* expression) = 0;
  virtual LangElement* Label(Span span, std::u16string_view label, Span labelSpan) = 0;
  virtual LangElement* Goto(Span span, std::u16string_view label, Span labelSpan) = 0;
  // 51-66: expressions.
  virtual LangElement* EncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) = 0;
  virtual LangElement* StringEncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) = 0;
  virtual LangElement* HeredocExpression(Span span, LangElement* expression, Tokens labelQuote,
                                         std::u16string_view label) = 0;
  virtual LangElement* Exit(Span span, LangElement* operand) = 0;
  virtual LangElement* Eval(Span span, LangElement* operand) = 0;
  virtual LangElement* Empty(Span span, LangElement* operand) = 0;
  virtual LangElement* Isset(Span span, NodeList operands) = 0;
  virtual LangElement* Inclusion(Span span, bool conditional, InclusionTypes kind, LangElement* target) = 0;
  virtual LangElement* Literal(Span span, const LiteralValue& value, std::u16string_view sourceText) = 0;
  virtual LangElement* Literal(Span span, int64_t value, std::u16string_view sourceText) = 0;
  // Next to the int64_t overload this makes a plain int argument ambiguous, since int converts
  // equally well to int64_t and to double. Callers have to pass a value that already has one of
  // the two types.
  virtual LangElement* Literal(Span span, double value, std::u16string_view sourceText) = 0;
  // A string literal of the text `value` (the same as Literal with that value,
  // without building one).
  virtual LangElement* TextLiteral(Span span, std::u16string_view value, std::u16string_view sourceText) {
    // The view is copied into a temporary LiteralValue that dies at the end of this statement, so
    // an implementation of Literal must take what it needs from its argument before it returns and
    // must not keep a reference to it.
    return Literal(span, LiteralValue(std::u16string(value)), sourceText);
  }
  // The operator is given here as a token, while UnaryOperation and Assignment take a value of
  // Operations. The two enumerations are not interchangeable, so the mapping from token to
  // operation is left to the node being built.
  virtual LangElement* BinaryOperation(Span span, Tokens operatorToken, LangElement* left, LangElement* right) = 0;
  virtual LangElement* UnaryOperation(Span span, Operations operation, LangElement* operand) = 0;
  // Two neighbouring flags choose among four forms: $i++ is increment true and postfix true, ++$i
  // is true and false, $i-- is false and true, --$i is false and false.
  virtual LangElement* IncrementDecrement(Span span, LangElement* variable, bool increment, bool postfix) = 0;
  virtual LangElement* ConditionalEx(Span span, LangElement* condition, LangElement* trueExpr,
                                     LangElement* falseExpr) = 0;
  virtual LangElement* Concat(Span span, NodeList parts) = 0;
  // 67-72: assignments and variables.
  virtual LangElement* Assignment(Span span, LangElement* target, LangElement* value, Operations operation) = 0;
  // Four overloads cover two independent choices: whether the name is known or computed by an
  // expression, and whether the owner is an object expression or a class reference. A variable
  // with no owner goes through an object form with a null memberOf.
  virtual LangElement* Variable(Span span, VariableName name, LangElement* memberOf, bool hasDollar) = 0;
  virtual LangElement* Variable(Span span, VariableName name, TypeRef* classRef) = 0;
  virtual LangElement* Variable(Span span, LangElement* nameExpr, LangElement* memberOf) = 0;
  // With a computed name, a bare nullptr as the last argument is ambiguous between this overload
  // and the one above, because it converts to LangElement* and to TypeRef* alike. A caller without
  // an owner has to pass a typed null pointer.
  virtual LangElement* Variable(Span span, LangElement* nameExpr, TypeRef* classRef) = 0;
  virtual Ast::ForeachVar* ForeachVariable(Span span, LangElement* target, bool byRef) = 0;
  // 73-81: type references.
  virtual TypeRef* TypeReference(Span span, const QualifiedName& name) = 0;
  virtual TypeRef* AliasedTypeReference(Span span, const QualifiedName& name, TypeRef* original) = 0;
  virtual TypeRef* PrimitiveTypeReference(Span span, PrimitiveTypeRef::PrimitiveType kind) = 0;
  virtual TypeRef* ReservedTypeReference(Span span, ReservedTypeRef::ReservedType kind) = 0;
  virtual TypeRef* NullableTypeReference(Span span, LangElement* inner) = 0;
  virtual TypeRef* TypeReference(Span span, LangElement* node) = 0;
  // A list of types given to TypeReference stands for a union, as in "A|B"; types joined by "&" go
  // to IntersectionTypeReference instead. The two take the same arguments, so only the operation
  // chosen tells them apart.
  virtual TypeRef* TypeReference(Span span, NodeList alternatives) = 0;
  virtual TypeRef* IntersectionTypeReference(Span span, NodeList parts) = 0;
  // Takes much the same parts as Type but no name, and returns a TypeRef. That lets an inline
  // "class { ... }" be passed as the classRef of New like any named class.
  virtual TypeRef* AnonymousTypeReference(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers,
                                          std::span<FormalTypeParam* const> typeParams, INamedTypeRef* baseClass,
                                          std::span<INamedTypeRef* const> interfaces, NodeList members,
                                          Span bodySpan) = 0;
  // 82-91: constants, calls, arguments.
  virtual LangElement* PseudoConstUse(Span span, PseudoConstUse::Types kind) = 0;
  virtual LangElement* ConstUse(Span span, const TranslatedQualifiedName& name) = 0;
  virtual LangElement* ClassConstUse(Span span, TypeRef* classRef, const Name& name, Span nameSpan) = 0;
  virtual LangElement* ClassConstUse(Span span, TypeRef* classRef, LangElement* nameExpr) = 0;
  // A null memberOf means a plain function call, name(...), while a non-null one means
  // memberOf->name(...). Static calls do not come here: they use the overloads that take a
  // TypeRef.
  virtual LangElement* Call(Span span, const TranslatedQualifiedName& name, Ast::CallSignature arguments,
                            LangElement* memberOf) = 0;
  virtual LangElement* Call(Span span, LangElement* nameExpr, Ast::CallSignature arguments, LangElement* memberOf) = 0;
  virtual LangElement* Call(Span span, const Name& name, Span nameSpan, Ast::CallSignature arguments,
                            TypeRef* classRef) = 0;
  virtual LangElement* Call(Span span, LangElement* nameExpr, Ast::CallSignature arguments, TypeRef* classRef) = 0;
  // Takes a whole call signature rather than one operand, so clone can be given an argument list
  // like a call.
  virtual LangElement* Clone(Span span, Ast::CallSignature arguments) = 0;
  // Returns a value and not a node. An ActualParam cannot be the parent of its expression, so the
  // link is set only when the call receiving the argument is made.
  virtual ActualParam ActualParameter(Span span, LangElement* expression, uint8_t flags,
                                      const std::optional<VariableNameRef>& name) = 0;
  // 92-105: arrays, new, instanceof, lists, shell, match, attributes, doc comments.
  virtual LangElement* NewArray(Span span, std::span<const Ast::ArrayItem> items, bool keywordSyntax) = 0;
  // Two different things share this name. This operation makes the node of an element access such
  // as $a[1], while the type Ast::ArrayItem is the value describing one entry of an array literal
  // or list, made by the three operations below.
  virtual LangElement* ArrayItem(Span span, bool braceSyntax, LangElement* array, LangElement* index) = 0;
  virtual Ast::ArrayItem ArrayItemValue(Span span, LangElement* key, LangElement* value) = 0;
  virtual Ast::ArrayItem ArrayItemRef(Span span, LangElement* key, LangElement* variable) = 0;
  virtual Ast::ArrayItem ArrayItemSpread(Span span, LangElement* expression) = 0;
  // The optional keeps "new A" apart from "new A()": the first can be passed as std::nullopt, the
  // second as an empty span.
  virtual LangElement* New(Span span, TypeRef* classRef, std::optional<std::span<const ActualParam>> arguments,
                           Span argumentsSpan) = 0;
  virtual LangElement* InstanceOf(Span span, LangElement* expression, TypeRef* classRef) = 0;
  virtual LangElement* List(Span span, std::span<const Ast::ArrayItem> items, bool keywordSyntax) = 0;
  virtual LangElement* Shell(Span span, LangElement* command) = 0;
  virtual Ast::MatchEx* Match(Span span, LangElement* subject, NodeList arms) = 0;
  virtual Ast::MatchArm* MatchArm(Span span, std::span<Expression* const> conditions, LangElement* result) = 0;
  virtual LangElement* Attribute(Span span, TypeRef* classRef, Ast::CallSignature arguments) = 0;
  virtual LangElement* AttributeGroup(Span span, std::optional<std::span<AttributeElement* const>> attributes) = 0;
  // The block is owned through a shared pointer and not by the arena, the same form in which
  // CreateDocBlock returns it, so it can be held by others besides the node.
  virtual LangElement* PHPDoc(Span span, std::shared_ptr<IDocBlock> block) = 0;

  // Beyond the node operations: the memory of the trees being built, for the
  // parts the parser assembles itself (arrays of its pooled lists, use clauses),
  // and the branches of an if statement, which the parser links into a chain.
  virtual SyntaxArena& NodeArena() = 0;
  // Makes one link of an if chain. It returns the concrete class, because the parser still has to
  // connect the branches to one another, and If then accepts only that class.
  virtual ConditionalStmt* ConditionalBranch(Span span, LangElement* condition, LangElement* statement,
                                             Span condSpan) = 0;
};

// When a basic factory sets the parent links of its nodes. As each node is
// made, its children are linked to it (cheap: they were just made too, and the
// parser's later steps that change a node's children keep the links); after
// the parse, one walk over the finished tree links everything, as it did
// before the links were kept up while building. Both give every node the same
// parent.
enum class ParentLinking : uint8_t { AsBuilt, AfterParse };

// Offers two ways to the same nodes: the virtual operations of the interface, and non-virtual
// inline forms for the frequent cases. The parser may take the second way only when the factory is
// exactly this class. A change to how a node is made has to be carried out in both, or trees would
// differ by the path taken.
class BasicNodesFactory : public INodesFactory {
 public:
  // The unit the trees belong to (and whose arena holds them); shared with the caller.
  explicit BasicNodesFactory(std::shared_ptr<Syntax::SourceUnit> sourceUnit);

  ParentLinking Linking() const { return linking_; }
  // The mode is read anew for each node being linked and nothing is done to nodes already made. A
  // switch from AfterParse to AsBuilt in the middle of a parse would leave the earlier nodes
  // without parents until a walk over the tree sets them.
  void SetLinking(ParentLinking linking) { linking_ = linking; }

  // Returns a reference to the factory's own pointer, so a caller that wants the unit, and with it
  // the nodes, to outlive the factory must copy the shared pointer.
  const std::shared_ptr<Syntax::SourceUnit>& SourceUnit() const { return sourceUnit_; }
  // The nodes handed out are raw pointers into this arena, so they must not be used once the
  // source unit is gone. The unit is not checked for null here.
  SyntaxArena& Arena() { return sourceUnit_->Arena(); }
  // Receives the factory's diagnostics; none here, so nothing is reported.
  virtual Errors::IErrorSink<Span>* DiagnosticSink() const { return nullptr; }

  // Stores a literal's written text on it (nothing for an empty text); a
  // factory that shares equal texts overrides it.
  virtual void StoreLiteralText(Ast::Literal& literal, std::u16string_view text);

  // The commonest nodes made without a virtual call, for a parser that knows
  // the factory is of this class itself (another class may override the
  // operation each of them stands for, so it is not asked this way). Each
  // makes the node that operation makes.
  //   Variable(span, name, nullptr, true): $name.
  LangElement* LocalVariable(Span span, VariableName name) {
    // Its own span is one longer than the name, so it is never the form
    // written without "$".
    int32_t n = static_cast<int32_t>(name.Value().size()) + 1;
    // The start is counted back from the end, so the node covers only the variable even if `span`
    // begins earlier. For $abc ending at offset 10 the name has 3 characters, n is 4 and the start
    // is 6. An invalid span has no usable end and takes the start of Span::Invalid() instead.
    int32_t start = span.IsValid() ? span.End() - n : StartOf(Span::Invalid());
    // The name is moved away here, so its length had to be read above. The node has no children,
    // hence no linking step.
    return Arena().New<DirectVarUse::LocalDirectVarUse>(start, std::move(name));
  }
  //   Call(span, name, arguments, nullptr) for an unqualified name that stands
  //   for itself (no alias, no namespace to try first).
  LangElement* PlainFunctionCall(Span nameSpan, Name name, Ast::CallSignature arguments) {
    // Only the start of the name's span is handed on, not its length. No object or class reference
    // takes part, so the arguments are the only children.
    auto* call = Arena().New<DirectFcnCall::SimpleLocalDirectFcnCall>(StartOf(nameSpan), std::move(name), arguments);
    // Reads the parameters again after the node was given the signature, which is why `arguments`
    // is passed on above without std::move, unlike the name.
    AdoptArguments(call, arguments.Parameters);
    return call;
  }
  //   Call(span, {name}, arguments, memberOf): memberOf->name(...).
  LangElement* MethodCall(Span nameSpan, Name name, Ast::CallSignature arguments, LangElement* memberOf) {
    // This test has to come first: ExpressionOperand lets null through, and the node below would
    // then be a member call without an object. Falling back to the plain form also means that,
    // without an owner, the name must meet that form's condition of standing for itself.
    if (!memberOf) return PlainFunctionCall(nameSpan, std::move(name), arguments);
    // Converted before anything is allocated, so an owner that is not an expression throws
    // std::bad_cast with no node made.
    Expression* m = ExpressionOperand(memberOf);
    auto* call = Arena().New<DirectFcnCall::MemberDirectFcnCall>(m, StartOf(nameSpan), std::move(name), arguments);
    AdoptArguments(call, arguments.Parameters);
    // The owner is linked after the arguments. The order does not matter, since each link touches
    // only the child concerned, but leaving out either step would leave children without a parent
    // in AsBuilt mode.
    return Adopt(call, m);
  }
  //   ConstUse(span, name) for an unqualified name that stands for itself
  //   (resolved: the name, fully qualified).
  LangElement* PlainConstUse(Span span, QualifiedName resolved, bool writtenFullyQualified) {
    // `resolved` is fully qualified whichever way the source wrote the constant, so the flag is
    // what preserves whether the leading backslash was there. There are no child nodes to link.
    return Arena().New<GlobalConstUse::SimpleGlobalConstUse>(span, std::move(resolved), writtenFullyQualified);
  }
  //   Variable(span, name, memberOf, hasDollar).
  LangElement* NamedVariable(Span span, VariableName name, LangElement* memberOf, bool hasDollar) {
    // The length depends on how the name was written: for $ab it is 3, for the ab of $o->ab it is
    // 2. It must be taken before the name is moved into the node below.
    int32_t n = static_cast<int32_t>(name.Value().size()) + (hasDollar ? 1 : 0);
    // The incoming span may cover the owner too, so the variable's own part is cut from its end.
    // With $o->ab ending at offset 10, n is 2 and the result starts at 8 with length 2. An invalid
    // span stays invalid instead of being used in the subtraction.
    Span own = span.IsValid() ? Span::Unchecked(span.End() - n, n) : Span::Invalid();
    Expression* m = ExpressionOperand(memberOf);
    // Create receives the owner, null or not, so one call serves both $name and a member access.
    // Adopt skips a null owner, so no test is needed here.
    return Adopt(DirectVarUse::Create(Arena(), own, std::move(name), m), m);
  }
  //   ArrayItem(span, braceSyntax, array, index).
  LangElement* ArrayItemUse(Span span, bool braceSyntax, LangElement* array, LangElement* index) {
    Expression* a = ExpressionOperand(array);
    // A null index, as for the append form $a[], passes through as null, is stored that way and is
    // skipped when linking.
    Expression* i = ExpressionOperand(index);
    // Braces and brackets give different node classes, so the way the access was written survives
    // in the tree. Each class gets its own return because Adopt hands back the exact type it was
    // given, and the two pointers have no common type for a conditional expression to deduce.
    if (braceSyntax) return Adopt(Arena().New<ItemUse::ComplexItemUse>(span, a, i), a, i);
    return Adopt(Arena().New<ItemUse::SimpleItemUse>(span, a, i), a, i);
  }
  //   Assignment(span, target, value, operation) of a value (any operation
  //   but AssignRef).
  LangElement* ValueAssignment(Span span, LangElement* target, LangElement* value, Operations operation) {
    // The target is held to a stricter rule than the value: being an expression is not enough, it
    // must be variable-like. Both are converted before Create runs, so a wrong operand throws
    // std::bad_cast and leaves no partly built node.
    VarLikeConstructUse* t = AssignmentTarget(target);
    Expression* v = ExpressionOperand(value);
    return Adopt(ValueAssignEx::Create(Arena(), span, operation, t, v), t, v);
  }
  //   BinaryOperation(span, operatorToken, left, right).
  LangElement* BinaryOperationOf(Span span, Tokens operatorToken, LangElement* left, LangElement* right) {
    Expression* l = ExpressionOperand(left);
    Expression* r = ExpressionOperand(right);
    // Adopt links just the children named in this call and does not look into the node. If
    // BinaryEx ever held a further child, it would have to be added here as well, or it would have
    // no parent in AsBuilt mode.
    return Adopt(BinaryEx::Create(Arena(), span, operatorToken, l, r), l, r);
  }
  //   UnaryOperation(span, operation, operand).
  LangElement* UnaryOperationOf(Span span, Operations operation, LangElement* operand) {
    Expression* e = ExpressionOperand(operand);
    return Adopt(Arena().New<UnaryEx>(span, operation, e), e);
  }
  //   TypeReference(span, name).
  TypeRef* ClassTypeReference(Span span, const QualifiedName& name) { return Arena().New<ClassTypeRef>(span, name); }
  //   ArrayItemValue(span, key, value).
  Ast::ArrayItem ArrayItemOf(LangElement* key, LangElement* value) {
    // A value is required, whereas a null key is accepted and means an entry without one, as the 5
    // in [5]. Without this test a null value would pass through ExpressionOperand unnoticed and
    // produce an item holding nothing.
    if (!value) throw Platform::ArgumentNullException("value");
    // The item's fields start with the value and then the key, the reverse of this function's
    // parameters. No parent is set here: the item is not a node, and AdoptItems links its key and
    // value to the array that takes it in.
    return Ast::ArrayItem{ExpressionOperand(value), ExpressionOperand(key), Ast::ArrayItem::ByValue};
  }
  //   ActualParameter(span, expression, 0, std::nullopt).
  ActualParam PositionalArgument(Span span, LangElement* expression) {
    // A null expression passes through as null, while a node that is no expression throws
    // std::bad_cast. The expression stays without a parent until AdoptArguments runs for the call
    // that receives it.
    return ActualParam(span, ExpressionOperand(expression), 0);
  }
  //   Method(span, ..., name.Value(), ...), the name given as a name (the
  //   parser's own, which the node then shares instead of making its text).
  LangElement* NamedMethod(Span span, bool aliasReturn, PhpMemberAttributes modifiers, TypeRef* returnType, Name name,
                           Span nameSpan, std::span<FormalTypeParam* const> typeParams,
                           std::span<FormalParam* const> params, Span paramsSpan,
                           std::span<const ActualParam> baseCtorParams, LangElement* body);
  //   ExpressionStmt(span, expression).
  LangElement* ExpressionStatementOf(Span span, LangElement* expression) {
    Expression* e = ExpressionOperand(expression);
    // The new statement goes through CountedStatement before linking, so that for "throw $e;" the
    // unit's count of nested throws drops by one. A statement built around a throw without this
    // step would leave the throw counted as nested.
    return Adopt(CountedStatement(Arena().New<Ast::ExpressionStmt>(span, e)), e);
  }
  //   Literal(span, value, sourceText) of an integer.
  LangElement* IntegerLiteral(Span span, int64_t value, std::u16string_view sourceText) {
    // The written text goes straight to Create and not through StoreLiteralText, so an override of
    // that hook has no say here. This is one reason the form is limited to factories of exactly
    // this class.
    return LongIntLiteral::Create(Arena(), span, value, sourceText);
  }

  // A throw that became a statement of its own is no longer counted as one
  // nested in an expression (see SourceUnit::NestedThrowExpressions).
  Ast::ExpressionStmt* CountedStatement(Ast::ExpressionStmt* statement) {
    // The first test holds for exit as well as for throw, so the operation is looked at too; an
    // exit statement leaves the count alone. The function must be called once per statement,
    // because a second call would subtract again.
    if (statement->IsThrowOrExit() && statement->Expression()->Operation() == Operations::Throw)
      sourceUnit_->AddNestedThrowExpressions(-1);
    // Hands back the same pointer, so the call can be wrapped around the creation of a statement.
    return statement;
  }

  // Helpers of the grammar actions.
  static bool IsAllNull(std::span<const Ast::ArrayItem> items);
  static Span BlockSpan(Span span, std::span<Statement* const> statements);
  void CheckVarUse(LangElement* operand);
  void CheckVarUse(NodeList operands);
  // "null" and "false" in a union are the primitive types.
  static bool IsPHP8PrimitiveTypeName(TypeRef* type, PrimitiveTypeRef::PrimitiveType& kind);
  // The same arena as Arena(), so arrays and clauses the parser assembles itself live exactly as
  // long as the nodes that refer to them.
  SyntaxArena& NodeArena() override { return Arena(); }
  ConditionalStmt* ConditionalBranch(Span span, LangElement* condition, LangElement* statement,
                                     Span condSpan) override;

  std::shared_ptr<IDocBlock> CreateDocBlock(Span span, std::u16string_view text) override;
  LangElement* GlobalCode(Span span, std::span<Statement* const> statements,
                          std::shared_ptr<NamingContext> context) override;
  LangElement* Namespace(Span span, const std::optional<QualifiedName>& name, Span nameSpan, LangElement* body,
                         std::shared_ptr<NamingContext> context) override;
  LangElement* Namespace(Span span, const std::optional<QualifiedName>& name, Span nameSpan,
                         std::shared_ptr<NamingContext> context) override;
  LangElement* Declare(Span span, NodeList directives, LangElement* statement) override;
  LangElement* Use(Span span, std::span<UseBase* const> clauses, AliasKind kind) override;
  LangElement* Function(Span span, bool conditional, bool aliasReturn, PhpMemberAttributes modifiers,
                        TypeRef* returnType, const Name& name, Span nameSpan,
                        std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                        Span paramsSpan, LangElement* body) override;
  LangElement* Lambda(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                      std::span<FormalParam* const> params, Span paramsSpan, std::span<FormalParam* const> uses,
                      LangElement* body) override;
  LangElement* ArrowFunc(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                         std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) override;
  LangElement* PropertyDecl(Span span, PhpMemberAttributes modifiers, TypeRef* type, const VariableNameRef& name,
                            std::optional<NodeList> hooks, LangElement* initializer) override;
  LangElement* PropertyHook(Span span, bool aliasReturn, PhpMemberAttributes modifiers, const Name& name, Span nameSpan,
                            std::optional<std::span<FormalParam* const>> params, Span paramsSpan,
                            LangElement* body) override;
  FormalParam* Parameter(Span span, const VariableNameRef& name, TypeRef* typeHint, uint8_t flags,
                         LangElement* defaultValue, PhpMemberAttributes promotion,
                         std::optional<NodeList> hooks) override;
  LangElement* Type(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers, const Name& name,
                    Span nameSpan, std::span<FormalTypeParam* const> typeParams, INamedTypeRef* baseClass,
                    std::span<INamedTypeRef* const> interfaces, NodeList members, Span bodySpan) override;
  // Takes the name as a bare view of its text, where NamedMethod accepts a Name the parser already
  // holds. The span of the return type can be passed only here, as the other form has no argument
  // for it.
  LangElement* Method(Span span, bool aliasReturn, PhpMemberAttributes modifiers, TypeRef* returnType,
                      Span returnTypeSpan, std::u16string_view name, Span nameSpan,
                      std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                      Span paramsSpan, std::span<const ActualParam> baseCtorParams, LangElement* body) override;
  LangElement* TraitUse(Span span, std::span<TypeRef* const> traits, LangElement* adaptationBlock) override;
  LangElement* TraitAdaptationPrecedence(Span span, const Ast::TraitMemberName& method,
                                         std::span<TypeRef* const> replaced) override;
  LangElement* TraitAdaptationAlias(Span span, const std::optional<Ast::TraitMemberName>& method,
                                    const NameRef& newName, std::optional<PhpMemberAttributes> newVisibility) override;
  LangElement* Global(Span span, NodeList variables) override;
  LangElement* DeclList(Span span, PhpMemberAttributes modifiers, NodeList declarations, TypeRef* type) override;
  LangElement* FieldDecl(Span span, const VariableName& name, LangElement* initializer) override;
  LangElement* ClassConstDecl(Span span, const VariableName& name, Span nameSpan, LangElement* value) override;
  LangElement* GlobalConstDecl(Span span, bool conditional, const VariableName& name, Span nameSpan,
                               LangElement* value) override;
  LangElement* EnumCase(Span span, std::u16string_view name, Span nameSpan, LangElement* value) override;
  LangElement* Block(Span span, NodeList statements) override;
  LangElement* TraitAdaptationBlock(Span span, NodeList adaptations) override;
  LangElement* ColonBlock(Span span, NodeList statements, Tokens closingToken) override;
  LangElement* SimpleBlock(Span span, NodeList statements) override;
  LangElement* Echo(Span span, NodeList arguments) override;
  LangElement* Unset(Span span, NodeList variables) override;
  LangElement* InlineHtml(Span span, std::u16string_view text) override;
  LangElement* TryCatch(Span span, LangElement* body, NodeList catches, LangElement* finallyItem) override;
  LangElement* Catch(Span span, TypeRef* types, Ast::DirectVarUse* variable, LangElement* body) override;
  LangElement* Finally(Span span, LangElement* body) override;
  LangElement* Throw(Span span, LangElement* expression) override;
  LangElement* HaltCompiler(Span span) override;
  // Has to agree with ExpressionStatementOf, including the correction of the nested throw count,
  // because the parser may use either for the same source.
  LangElement* ExpressionStmt(Span span, LangElement* expression) override;
  LangElement* Static(Span span, NodeList declarations) override;
  LangElement* StaticVarDecl(Span span, const VariableName& name, LangElement* initializer) override;
  LangElement* EmptyStmt(Span span) override;
  LangElement* Do(Span span, LangElement* body, LangElement* condition, Span condSpan, Span whileSpan) override;
  LangElement* While(Span span, LangElement* condition, Span condSpan, LangElement* body) override;
  LangElement* For(Span span, NodeList init, NodeList cond, NodeList action, Span parensSpan,
                   LangElement* body) override;
  LangElement* Foreach(Span span, LangElement* enumeree, Ast::ForeachVar* key, Ast::ForeachVar* value,
                       LangElement* body) override;
  LangElement* If(ConditionalStmt* first) override;
  LangElement* Switch(Span span, LangElement* subject, Span parensSpan, NodeList items, Tokens closingToken,
                      Span closingTokenSpan) override;
  LangElement* Case(Span span, LangElement* label, LangElement* block) override;
  LangElement* Jump(Span span, JumpStmt::Types kind, LangElement* operand) override;
  LangElement* Yield(Span span, LangElement* key, LangElement* value) override;
  LangElement* YieldFrom(Span span, LangElement* expression) override;
  LangElement* Label(Span span, std::u16string_view label, Span labelSpan) override;
  LangElement* Goto(Span span, std::u16string_view label, Span labelSpan) override;
  LangElement* EncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) override;
  LangElement* StringEncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) override;
  LangElement* HeredocExpression(Span span, LangElement* expression, Tokens labelQuote,
                                 std::u16string_view label) override;
  LangElement* Exit(Span span, LangElement* operand) override;
  LangElement* Eval(Span span, LangElement* operand) override;
  LangElement* Empty(Span span, LangElement* operand) override;
  LangElement* Isset(Span span, NodeList operands) override;
  LangElement* Inclusion(Span span, bool conditional, InclusionTypes kind, LangElement* target) override;
  LangElement* Literal(Span span, const LiteralValue& value, std::u16string_view sourceText) override;
  LangElement* Literal(Span span, int64_t value, std::u16string_view sourceText) override;
  LangElement* Literal(Span span, double value, std::u16string_view sourceText) override;
  // Overrides the interface's default so that the usual case need not build a LiteralValue first.
  // The remaining case goes to TextLiteralStored, which is kept out of line so that the frequent
  // path stays small.
  LangElement* TextLiteral(Span span, std::u16string_view value, std::u16string_view sourceText) override;
  LangElement* BinaryOperation(Span span, Tokens operatorToken, LangElement* left, LangElement* right) override;
  LangElement* UnaryOperation(Span span, Operations operation, LangElement* operand) override;
  LangElement* IncrementDecrement(Span span, LangElement* variable, bool increment, bool postfix) override;
  LangElement* ConditionalEx(Span span, LangElement* condition, LangElement* trueExpr, LangElement* falseExpr) override;
  LangElement* Concat(Span span, NodeList parts) override;
  LangElement* Assignment(Span span, LangElement* target, LangElement* value, Operations operation) override;
  // Has to make the same node as NamedVariable and, for $name without an owner, as LocalVariable.
  // That includes the span counted back from the end of the one passed in.
  LangElement* Variable(Span span, VariableName name, LangElement* memberOf, bool hasDollar) override;
  LangElement* Variable(Span span, VariableName name, TypeRef* classRef) override;
  LangElement* Variable(Span span, LangElement* nameExpr, LangElement* memberOf) override;
  LangElement* Variable(Span span, LangElement* nameExpr, TypeRef* classRef) override;
  Ast::ForeachVar* ForeachVariable(Span span, LangElement* target, bool byRef) override;
  TypeRef* TypeReference(Span span, const QualifiedName& name) override;
  TypeRef* AliasedTypeReference(Span span, const QualifiedName& name, TypeRef* original) override;
  TypeRef* PrimitiveTypeReference(Span span, PrimitiveTypeRef::PrimitiveType kind) override;
  TypeRef* ReservedTypeReference(Span span, ReservedTypeRef::ReservedType kind) override;
  TypeRef* NullableTypeReference(Span span, LangElement* inner) override;
  TypeRef* TypeReference(Span span, LangElement* node) override;
  TypeRef* TypeReference(Span span, NodeList alternatives) override;
  TypeRef* IntersectionTypeReference(Span span, NodeList parts) override;
  TypeRef* AnonymousTypeReference(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers,
                                  std::span<FormalTypeParam* const> typeParams, INamedTypeRef* baseClass,
                                  std::span<INamedTypeRef* const> interfaces, NodeList members,
                                  Span bodySpan) override;
  LangElement* PseudoConstUse(Span span, PseudoConstUse::Types kind) override;
  LangElement* ConstUse(Span span, const TranslatedQualifiedName& name) override;
  LangElement* ClassConstUse(Span span, TypeRef* classRef, const Name& name, Span nameSpan) override;
  LangElement* ClassConstUse(Span span, TypeRef* classRef, LangElement* nameExpr) override;
  // Covers more than the inline forms: PlainFunctionCall and MethodCall take a single Name, so a
  // name with an alias or a namespace to try first has to come through here.
  LangElement* Call(Span span, const TranslatedQualifiedName& name, Ast::CallSignature arguments,
                    LangElement* memberOf) override;
  LangElement* Call(Span span, LangElement* nameExpr, Ast::CallSignature arguments, LangElement* memberOf) override;
  LangElement* Call(Span span, const Name& name, Span nameSpan, Ast::CallSignature arguments,
                    TypeRef* classRef) override;
  LangElement* Call(Span span, LangElement* nameExpr, Ast::CallSignature arguments, TypeRef* classRef) override;
  LangElement* Clone(Span span, Ast::CallSignature arguments) override;
  ActualParam ActualParameter(Span span, LangElement* expression, uint8_t flags,
                              const std::optional<VariableNameRef>& name) override;
  LangElement* NewArray(Span span, std::span<const Ast::ArrayItem> items, bool keywordSyntax) override;
  LangElement* ArrayItem(Span span, bool braceSyntax, LangElement* array, LangElement* index) override;
  Ast::ArrayItem ArrayItemValue(Span span, LangElement* key, LangElement* value) override;
  Ast::ArrayItem ArrayItemRef(Span span, LangElement* key, LangElement* variable) override;
  Ast::ArrayItem ArrayItemSpread(Span span, LangElement* expression) override;
  LangElement* New(Span span, TypeRef* classRef, std::optional<std::span<const ActualParam>> arguments,
                   Span argumentsSpan) override;
  LangElement* InstanceOf(Span span, LangElement* expression, TypeRef* classRef) override;
  LangElement* List(Span span, std::span<const Ast::ArrayItem> items, bool keywordSyntax) override;
  LangElement* Shell(Span span, LangElement* command) override;
  Ast::MatchEx* Match(Span span, LangElement* subject, NodeList arms) override;
  Ast::MatchArm* MatchArm(Span span, std::span<Expression* const> conditions, LangElement* result) override;
  LangElement* Attribute(Span span, TypeRef* classRef, Ast::CallSignature arguments) override;
  LangElement* AttributeGroup(Span span, std::optional<std::span<AttributeElement* const>> attributes) override;
  LangElement* PHPDoc(Span span, std::shared_ptr<IDocBlock> block) override;

 private:
  // For lists of general nodes: gives an array whose elements have the class the parent node
  // needs. Copy below is for lists that have the right element type already.
  template <class T>
  ArrayRef<T*> ToArray(NodeList nodes);
  // Makes an array in the arena from a list the caller owns, so a node need not rely on the
  // parser's list staying alive. For lists of pointers only the pointers are copied: the array
  // refers to the same child nodes.
  template <class T>
  ArrayRef<T> Copy(std::span<const T> items) {
    return Arena().NewArray<T>(items);
  }
  // Dereferenced without a test by Arena() and CountedStatement, so the constructor must be given
  // a non-null pointer. Holding a share keeps the unit and its arena alive at least as long as the
  // factory.
  std::shared_ptr<Syntax::SourceUnit> sourceUnit_;
  // Read by the linking helpers below just before they set links. LinkChild does not look at it,
  // so code that calls LinkChild directly has to test the mode first.
  ParentLinking linking_ = ParentLinking::AsBuilt;
  // Whether this factory is of the base class itself, so stores literal texts
  // the base way (asked once: -1 before).
  int8_t baseClass_ = -1;
  // TextLiteral's other way, kept out of its fast path.
  [[gnu::noinline]] LangElement* TextLiteralStored(Span span, std::u16string_view value, std::u16string_view sourceText);

 protected:
  // A new node with its children linked to it, unless the links wait for the
  // walk after the parse.
  template <class T>
  T* Linked(T* node) {
    // Finds the children through the node itself, so the node must already hold all of them. A
    // child attached later is not covered and needs its own link.
    if (linking_ == ParentLinking::AsBuilt) Utilities::UpdateParentHelper::LinkChildren(node);
    return node;
  }
  // The same for the kinds made most, with the children named by the caller
  // (exactly those the node's traversal hands over; null ones are skipped).
  template <class P, class... C>
  P* Adopt(P* parent, C*... children) {
    // Expands to one LinkChild call per child, from left to right. For a binary node that is the
    // left operand and then the right. The parent is returned with its own type, so the call can
    // wrap a creation in a return statement.
    if (linking_ == ParentLinking::AsBuilt) (LinkChild(parent, children), ...);
    return parent;
  }
  // For nodes whose children sit in an array. The mode is tested once before the loop, so nothing
  // is iterated when the links are left to the later walk.
  template <class T>
  void AdoptEach(LangElement* parent, const ArrayRef<T*>& children) {
    if (linking_ != ParentLinking::AsBuilt) return;
    for (T* child : children) LinkChild(parent, child);
  }
  void AdoptArguments(LangElement* parent, const ArrayRef<ActualParam>& arguments) {
    if (linking_ != ParentLinking::AsBuilt) return;
    // The expression's parent becomes the call itself, since the argument between them is only a
    // value. An argument with a null expression is skipped by LinkChild.
    for (const ActualParam& a : arguments) LinkChild(parent, a.GetExpression());
  }
  void AdoptItems(LangElement* parent, const ArrayRef<Ast::ArrayItem>& items) {
    if (linking_ != ParentLinking::AsBuilt) return;
    for (const Ast::ArrayItem& item : items) {
      // Skipped entries, such as the first one in [, $b] = $x, have nothing to link, so neither
      // key nor value is looked at.
      if (item.IsEmpty()) continue;
      // The key is null for an entry written without one, and LinkChild ignores it. For 'k' => $v
      // both key and value get the array as parent, so they are siblings and neither contains the
      // other.
      LinkChild(parent, item.Key);
      LinkChild(parent, item.Value);
    }
  }
  // Sets only the child's pointer to its parent; the parent got its pointers to the children when
  // it was constructed. The null test here is what lets the callers above pass optional children
  // without checking them.
  static void LinkChild(LangElement* parent, LangElement* child) {
    if (child) child->SetContainingElement(parent);
  }
  // An operand that must be an expression when present: a node of another
  // class is a type error.
  static Expression* ExpressionOperand(LangElement* node) {
    // Null means the operand is absent and is passed on as such, so a caller that needs one has to
    // test for it, as ArrayItemOf does. An absent operand and one of the wrong class thus stay
    // distinct outcomes.
    if (!node) return nullptr;
    if (Expression* e = node->AsExpression()) return e;
    // The same exception a failed dynamic_cast to a reference gives. It shows that a grammar
    // action passed the wrong kind of node, such as a statement where an operand belongs.
    throw std::bad_cast();
  }
  // The same for the target of an assignment, which must be variable-like;
  // the commonest, a plain variable, is known without a lookup (by the
  // address of its class's type information: a miss only takes the lookup).
  static VarLikeConstructUse* AssignmentTarget(LangElement* node) {
    // Must precede the typeid below, which throws std::bad_typeid when applied to a dereferenced
    // null pointer.
    if (!node) return nullptr;
    // Equal addresses prove that the node is exactly this class. Unequal ones prove nothing, since
    // a program may hold more than one type_info object for a class, so a miss goes on to the
    // lookup and does not fail. The target of $a = 1 matches here; that of $a[0] = 1 is an item
    // access and takes the slower way.
    if (&typeid(*node) == &typeid(DirectVarUse::LocalDirectVarUse)) {
      // The static cast is valid only because the exact class was established on the line above;
      // the result then converts implicitly to the variable-like base.
      return static_cast<DirectVarUse::LocalDirectVarUse*>(node);
    }
    // Accepts the other variable-like targets, and also a plain variable that the address
    // comparison missed. What fails here cannot be assigned to and ends in std::bad_cast.
    if (auto* t = NodeCast<VarLikeConstructUse>(node)) return t;
    throw std::bad_cast();
  }
};

}  // namespace Quillon::PHP::Syntax::Ast
