/*
 * Holds the tree nodes for what PHP code declares, together with closures and arrow functions.
 * Nodes refer to their children by raw pointer or ArrayRef and have no code here that frees them,
 * so the children must outlive the parent. Code that needs only parameters, return type and body
 * can treat functions, methods, hooks and lambdas alike through IFunctionDeclaration; a
 * TreeVisitor enters a node through VisitMe. Common data sits in fields, while rarer data such as
 * the hooks of a promoted parameter goes to the property bag. Several nodes keep only the start of
 * a name and work out its span on demand.
 */
#pragma once
// Declaration nodes: functions, closures, arrow functions, property hooks,
// parameters, classes, interfaces, traits, enums and their members, attributes.
#include <atomic>
#include <memory>
#include <optional>

#include "syntax/AstNode.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Syntax::Ast {

// Declared early because Signature holds pointers to parameters, while the class itself needs
// PropertyHookDecl, which in turn holds a Signature.
class FormalParam;
class NamespaceDecl;

// A parameter list.
struct Signature {
  ArrayRef<FormalParam*> FormalParams;
  bool AliasReturn = false;
  // A default-built signature has an invalid span, so test the span before using its position.
  Text::Span Span = Text::Span::Invalid();
  Signature() = default;
  Signature(bool aliasReturn, ArrayRef<FormalParam*> params, Text::Span span)
      : FormalParams(params), AliasReturn(aliasReturn), Span(span) {}
};

// Functions, methods, hooks and lambdas alike.
class IFunctionDeclaration {
 public:
  virtual const Ast::Signature& GetSignature() const = 0;
  virtual TypeRef* GetReturnType() const = 0;
  virtual LangElement* GetBody() const = 0;

 protected:
  // Protected and not virtual: a node cannot be deleted through this interface, and the interface
  // takes no part in how long nodes live.
  ~IFunctionDeclaration() = default;
};

// A formal type parameter; nothing creates one yet, only its place is fixed.
class FormalTypeParam final : public LangElementEntireSpan {
 public:
  explicit FormalTypeParam(Text::Span span) : LangElementEntireSpan(span) {}
  // Does nothing on purpose: no visitor method exists for this node to call, so a walk passes over
  // it silently.
  void VisitMe(TreeVisitor&) override {}
};

// Formal type parameters of a function, method or type (property bag).
struct TypeSignature {
  ArrayRef<FormalTypeParam*> TypeParams;
};

class FunctionDecl final : public Statement, public IFunctionDeclaration {
 public:
  // Inside this class the methods Name and Signature hide the types of the same name, which is why
  // the types are written as Syntax::Name and Ast::Signature. Dropping the qualifier would make
  // the name refer to the method.
  FunctionDecl(Text::Span span, bool isConditional, PhpMemberAttributes modifiers, Syntax::Name name,
               Text::Span nameSpan, Ast::Signature signature, TypeRef* returnType, BlockStmt* body)
      : Statement(span), body_(body), returnType_(returnType), modifiers_(modifiers), isConditional_(isConditional),
        nameSpan_(nameSpan), name_(std::move(name)), signature_(signature) {}
  BlockStmt* Body() const { return body_; }
  TypeRef* ReturnType() const { return returnType_; }
  PhpMemberAttributes Modifiers() const { return modifiers_; }
  bool IsConditional() const { return isConditional_; }
  Text::Span NameSpan() const { return nameSpan_; }
  const Syntax::Name& Name() const { return name_; }
  const Ast::Signature& Signature() const { return signature_; }
  Text::Span HeadingSpan() const;
  const Ast::Signature& GetSignature() const override { return signature_; }
  TypeRef* GetReturnType() const override { return returnType_; }
  // Gives the block as a plain LangElement, because other implementers of the interface may have
  // an expression as their body.
  LangElement* GetBody() const override { return body_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  BlockStmt* body_;
  TypeRef* returnType_;
  PhpMemberAttributes modifiers_;
  bool isConditional_;
  Text::Span nameSpan_;
  Syntax::Name name_;
  Ast::Signature signature_;
};

// A method of a type. Unlike FunctionDecl it keeps no span for its name, only the start, and it
// has no field of its own for modifiers, type parameters or base constructor arguments, although
// the constructor takes them all.
class MethodDecl final : public TypeMemberDecl, public IFunctionDeclaration {
 public:
  MethodDecl(Text::Span span, const NameRef& name, bool aliasReturn, ArrayRef<FormalParam*> parameters,
             Text::Span parenthesesSpan, ArrayRef<FormalTypeParam*> typeParameters, BlockStmt* body,
             PhpMemberAttributes modifiers, ArrayRef<ActualParam> baseCtorParameters, TypeRef* returnType);
  // The shared instance of a magic method name written exactly as stored there.
  static Syntax::Name Intern(const Syntax::Name& name);

  BlockStmt* Body() const { return body_; }
  TypeRef* ReturnType() const { return returnType_; }
  // Builds the reference anew on each call. The length comes from the stored text, so a method
  // "render" whose name starts at 120 gets a span of six characters from 120. This holds only
  // while the stored name is as long as the name in the source.
  NameRef Name() const { return NameRef(SpanOf(nameStart_, static_cast<int32_t>(name_.Value().size())), name_); }
  const Ast::Signature& Signature() const { return signature_; }
  Text::Span HeadingSpan() const;
  // Wraps the arguments in a type of their own, which tells them apart from other values that are
  // also an ArrayRef<ActualParam>.
  struct BaseCtorParamsHolder {
    ArrayRef<ActualParam> Params;
  };
  const Ast::Signature& GetSignature() const override { return signature_; }
  TypeRef* GetReturnType() const override { return returnType_; }
  LangElement* GetBody() const override { return body_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  BlockStmt* body_;
  TypeRef* returnType_;
  int32_t nameStart_;
  Syntax::Name name_;
  Ast::Signature signature_;
};

// A closure, and the base of the arrow function. It stores a start and an end instead of a span:
// the start comes from the span passed in, but the end comes from the body, so the end of the
// passed span is dropped. With a span starting at 10 and a body ending at 42, the node ends at 42.
// The body must therefore have its final span before this node is built; a later change to the
// body's span does not reach it.
class LambdaFunctionExpr : public Expression, public IFunctionDeclaration {
 public:
  LambdaFunctionExpr(Text::Span span, Text::Span headingSpan, Ast::Signature signature, ArrayRef<FormalParam*> useParams,
                     TypeRef* returnType, LangElement* body, PhpMemberAttributes modifiers = PhpMemberAttributes::None)
      : useParams_(useParams), body_(body), returnType_(returnType), start_(StartOf(span)),
        end_(body ? EndOf(body->Span()) : -1), headingEnd_(headingSpan.IsValid() ? headingSpan.End() : -1),
        modifiers_(modifiers), signature_(signature) {}
  // The variables of the use clause.
  const ArrayRef<FormalParam*>& UseParams() const { return useParams_; }
  // A BlockStmt for closures, the expression after "=>" for arrow functions.
  LangElement* Body() const { return body_; }
  TypeRef* ReturnType() const { return returnType_; }
  PhpMemberAttributes Modifiers() const { return modifiers_; }
  bool IsStatic() const { return HasFlag(modifiers_, PhpMemberAttributes::Static); }
  // Works on the modifiers after construction, which matters for arrow functions: their
  // constructor takes no modifiers and so begins with None.
  void SetIsStatic(bool value);
  const Ast::Signature& Signature() const { return signature_; }
  // Only the end of the heading is stored, in headingEnd_; the heading has no start of its own in
  // this class.
  Text::Span HeadingSpan() const;
  void ChangeSpan(Text::Span span) { start_ = StartOf(span); }
  // The body's end is read once, when the node is made: asking the body each
  // time would walk a chain of nested arrow functions to its end.
  Text::Span Span() const override { return SpanFromToEnd(start_, end_); }
  // Moves the start only. The end of the given span is ignored, since the end belongs to the body,
  // so Span() may differ from the span just set.
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  Operations Operation() const override { return Operations::Closure; }
  const Ast::Signature& GetSignature() const override { return signature_; }
  TypeRef* GetReturnType() const override { return returnType_; }
  LangElement* GetBody() const override { return body_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<FormalParam*> useParams_;
  LangElement* body_;
  TypeRef* returnType_;
  int32_t start_;
  // -1 when the node was built without a body.
  int32_t end_;
  // -1 when the heading span passed in was invalid.
  int32_t headingEnd_;
  PhpMemberAttributes modifiers_;
  Ast::Signature signature_;
};

// Adds no state and does not override VisitMe, so visitors receive it through the same call as a
// closure. Operation() tells the two apart. The list of use variables is always empty here.
class ArrowFunctionExpr final : public LambdaFunctionExpr {
 public:
  ArrowFunctionExpr(Text::Span span, Text::Span headingSpan, Ast::Signature signature, TypeRef* returnType,
                    Expression* body)
      : LambdaFunctionExpr(span, headingSpan, signature, ArrayRef<FormalParam*>(), returnType, body) {}
  Operations Operation() const override { return Operations::ArrowFunc; }
};

// One hook of a property. It is not a type member itself: a PropertyDecl lists its hooks, and a
// promoted parameter carries them in its property bag.
class PropertyHookDecl final : public LangElementEntireSpan, public IFunctionDeclaration {
 public:
  PropertyHookDecl(Text::Span span, PhpMemberAttributes modifiers, Syntax::Name name, Text::Span nameSpan,
                   Ast::Signature signature, LangElement* body)
      : LangElementEntireSpan(span), body_(body), modifiers_(modifiers), nameSpan_(nameSpan), name_(std::move(name)),
        signature_(signature) {}
  // A BlockStmt, an Expression for the "=>" form, or null.
  LangElement* Body() const { return body_; }
  PhpMemberAttributes Modifiers() const { return modifiers_; }
  Text::Span NameSpan() const { return nameSpan_; }
  const Syntax::Name& Name() const { return name_; }
  // Replaces the name but leaves NameSpan() as it was, so after a change the span still describes
  // the source text and its length may not fit the new name.
  void SetName(Syntax::Name name) { name_ = std::move(name); }
  const Ast::Signature& Signature() const { return signature_; }
  const Ast::Signature& GetSignature() const override { return signature_; }
  // A hook has no return type of its own, so code working through IFunctionDeclaration must accept
  // null here.
  TypeRef* GetReturnType() const override { return nullptr; }
  LangElement* GetBody() const override { return body_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  LangElement* body_;
  PhpMemberAttributes modifiers_;
  Text::Span nameSpan_;
  Syntax::Name name_;
  Ast::Signature signature_;
};

// ---- Parameters ----

// A parameter written as just its variable (the compact form).
class FormalParam : public LangElementEntireSpan {
 public:
  // The flags share one byte with the promotion bits, which lie above the low three. By reference
  // plus variadic is 1 | 4 = 5, which is not above 7 and so is no promotion; any bit from 8 up
  // makes the value greater than 7. A new plain flag must stay within the low three bits, or
  // IsConstructorProperty() would report it as a promotion.
  enum Flags : uint8_t { Default = 0, IsByRef = 1, IsVariadic = 4 };
  static FormalParam* Create(SyntaxArena& arena, const VariableNameRef& name);
  // The result has the base type, so callers read the type hint, default value and flags through
  // the virtual getters. The hooks have no field in either parameter class; Hooks() looks them up
  // in the property bag.
  static FormalParam* Create(SyntaxArena& arena, Text::Span span, const VariableNameRef& name, TypeRef* typeHint,
                             uint8_t flags, Expression* initValue, PhpMemberAttributes constructorPropertyFlags,
                             ArrayRef<PropertyHookDecl*> hooks);

  FormalParam(Text::Span span, VariableName name) : LangElementEntireSpan(span), name_(std::move(name)) {}
  // In the compact form the parameter is nothing but its variable, so the span of the node is also
  // the span of the name. FormalParamEx overrides this because its node covers more than the name.
  virtual VariableNameRef Name() const { return VariableNameRef(Span(), name_); }
  const VariableName& VarName() const { return name_; }
  // This getter and the virtual ones below answer for the compact form, which has no type, default
  // value or flags. That saves the fields for them in the plainest parameters.
  virtual TypeRef* TypeHint() const { return nullptr; }
  virtual Expression* InitValue() const { return nullptr; }
  virtual uint8_t AllFlags() const { return 0; }
  // Goes through the virtual AllFlags(), so it is right for both forms without an override.
  bool PassedByRef() const { return AllFlags() & IsByRef; }
  bool IsVariadicParam() const { return AllFlags() & IsVariadic; }
  // Any promotion bit set (a constructor property).
  bool IsConstructorProperty() const { return AllFlags() > 7; }
  virtual PhpMemberAttributes ConstructorPropertyFlags() const { return PhpMemberAttributes::None; }
  // The hooks of a promoted property (property bag).
  ArrayRef<PropertyHookDecl*> Hooks() const { return GetProperty<ArrayRef<PropertyHookDecl*>>(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  VariableName name_;
};

// The full form of a parameter, with room for a type, a default value and flags. The name itself
// stays in the base class; only its span is added, since the node's own span no longer matches it.
class FormalParamEx final : public FormalParam {
 public:
  FormalParamEx(Text::Span span, const VariableNameRef& name, TypeRef* typeHint, uint8_t flags, Expression* initValue,
                PhpMemberAttributes constructorPropertyFlags);
  VariableNameRef Name() const override { return VariableNameRef(nameSpan_, VarName()); }
  Text::Span NameSpan() const { return nameSpan_; }
  TypeRef* TypeHint() const override { return typeHint_; }
  Expression* InitValue() const override { return initValue_; }
  uint8_t AllFlags() const override { return flags_; }
  PhpMemberAttributes ConstructorPropertyFlags() const override;

 private:
  TypeRef* typeHint_;
  Expression* initValue_;
  Text::Span nameSpan_;
  // Plain flags in the low three bits, promotion bits above them.
  uint8_t flags_;
};

// ---- Types ----

class TypeDecl : public Statement {
 public:
  INamedTypeRef* BaseClass() const { return baseClass_; }
  const ArrayRef<INamedTypeRef*>& ImplementsList() const { return implementsList_; }
  const ArrayRef<TypeMemberDecl*>& Members() const { return members_; }
  PhpMemberAttributes Modifiers() const { return modifiers_; }
  Text::Span HeadingSpan() const { return headingSpan_; }
  Text::Span BodySpan() const { return bodySpan_; }
  // There is no field for this among the members below; the answer belongs to the flags of
  // TypeDeclData.
  bool IsConditional() const;
  // Lets code that holds a Statement reach the type declaration without a cast.
  TypeDecl* AsTypeDecl() override { return this; }
  virtual NameRef Name() const = 0;
  virtual Syntax::QualifiedName QualifiedName() const = 0;

  // Extra flags of a type declaration (property bag); flag 1: declared conditionally.
  struct TypeDeclData {
    int32_t Flags = 0;
    // Hands out shared ownership, so the data stays alive as long as a caller keeps the pointer.
    static std::shared_ptr<TypeDeclData> GetOrAdd(TypeDecl& type);
    static void Set(TypeDecl& type, std::shared_ptr<TypeDeclData> holder);
  };

 protected:
  // Protected, as only the named and the anonymous form can be created. The conditional flag and
  // the type parameters are taken here but have no fields in this class.
  TypeDecl(Text::Span span, Text::Span headingSpan, bool isConditional, PhpMemberAttributes modifiers,
           ArrayRef<FormalTypeParam*> typeParameters, INamedTypeRef* baseClass, ArrayRef<INamedTypeRef*> implementsList,
           ArrayRef<TypeMemberDecl*> members, Text::Span bodySpan);

 private:
  INamedTypeRef* baseClass_;
  ArrayRef<INamedTypeRef*> implementsList_;
  ArrayRef<TypeMemberDecl*> members_;
  PhpMemberAttributes modifiers_;
  Text::Span headingSpan_;
  Text::Span bodySpan_;
};

// A declaration with a written name. Its qualified name depends on the namespace around it, which
// is looked up through the parents and not passed in, so the node must be linked into its tree
// before that question is asked.
class NamedTypeDecl final : public TypeDecl {
 public:
  NamedTypeDecl(Text::Span span, Text::Span headingSpan, bool isConditional, PhpMemberAttributes modifiers,
                Syntax::Name name, Text::Span nameSpan, ArrayRef<FormalTypeParam*> typeParameters,
                INamedTypeRef* baseClass, ArrayRef<INamedTypeRef*> implementsList, ArrayRef<TypeMemberDecl*> members,
                Text::Span bodySpan)
      : TypeDecl(span, headingSpan, isConditional, modifiers, typeParameters, baseClass, implementsList, members,
                 bodySpan),
        nameSpan_(nameSpan), name_(std::move(name)) {}
  NameRef Name() const override { return NameRef(nameSpan_, name_); }
  Text::Span NameSpan() const { return nameSpan_; }
  // The nearest namespace declaration above, cached once found.
  NamespaceDecl* ContainingNamespace() const;
  Syntax::QualifiedName QualifiedName() const override;
  void VisitMe(TreeVisitor& visitor) override;

 private:
  // Written by whichever thread asks first; every writer stores the same answer.
  mutable std::atomic<NamespaceDecl*> namespace_{nullptr};
  Text::Span nameSpan_;
  Syntax::Name name_;
};

class AnonymousTypeDecl final : public TypeDecl {
 public:
  AnonymousTypeDecl(Text::Span span, Text::Span headingSpan, bool isConditional, PhpMemberAttributes modifiers,
                    ArrayRef<FormalTypeParam*> typeParameters, INamedTypeRef* baseClass,
                    ArrayRef<INamedTypeRef*> implementsList, ArrayRef<TypeMemberDecl*> members, Text::Span bodySpan)
      : TypeDecl(span, headingSpan, isConditional, modifiers, typeParameters, baseClass, implementsList, members,
                 bodySpan) {}
  // No name is stored, because the source has none. GeneratePhpLikeName below can build one from
  // the file and the position: a class that starts at 4096 gets a name ending in 00001000, so two
  // anonymous classes of one file differ by their start.
  NameRef Name() const override;
  Syntax::QualifiedName QualifiedName() const override;
  // "class@anonymous", NUL, the file path (or "<unknown>"), the start as eight hex digits.
  static std::u16string GeneratePhpLikeName(const Syntax::SourceUnit* unit, int32_t start);
  void VisitMe(TreeVisitor& visitor) override;
};

// ---- Members ----

class FieldDecl;

// The fields of a property list: the one field itself, or an array.
class FieldList {
 public:
  // An empty list: the low bit is clear, so it counts as an array and not as a single field.
  FieldList() : bits_(0) {}
  // Marks the pointer by setting its lowest bit, which is free because FieldDecl has virtual
  // methods and is therefore aligned to more than one byte. A field at 0x1000 is stored as 0x1001,
  // and the bit must be cleared before the value is used as a pointer again. This spares an array
  // for the common declaration of one property.
  explicit FieldList(FieldDecl* single) : bits_(reinterpret_cast<uintptr_t>(single) | 1) {}
  explicit FieldList(ArrayRef<FieldDecl*> many);
  size_t size() const;
  // An index other than 0 of a single field is an argument-out-of-range error ("index").
  FieldDecl* operator[](size_t index) const;
  // Tells which of the two meanings bits_ has; check it before decoding the rest.
  bool IsSingle() const { return bits_ & 1; }

 private:
  uintptr_t bits_;  // FieldDecl* | 1, or the array's block
};

class FieldDecl final : public LangElementEntireSpan {
 public:
  FieldDecl(Text::Span span, VariableName name, Expression* initializer)
      : LangElementEntireSpan(span), initializer_(initializer), name_(std::move(name)) {}
  Expression* Initializer() const { return initializer_; }
  const VariableName& Name() const { return name_; }
  // The stored name has no dollar sign, hence the extra 1. For $count at 50 the name has five
  // characters and the span covers six from 50. This relies on the field's span starting at the
  // dollar sign.
  Text::Span NameSpan() const { return SpanOf(StartOf(Span()), static_cast<int32_t>(name_.Value().size()) + 1); }
  // A field is a list of one element: itself.
  size_t Count() const { return 1; }
  FieldDecl* operator[](size_t index);
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* initializer_;
  VariableName name_;
};

// One property statement, which may declare several fields. Modifiers and type are written once in
// PHP and apply to the whole list, so they are kept here and not in each FieldDecl.
class FieldDeclList final : public TypeMemberDecl {
 public:
  FieldDeclList(Text::Span span, PhpMemberAttributes modifiers, FieldList fields, TypeRef* type)
      : TypeMemberDecl(span, modifiers), fields_(fields), type_(type) {}
  const FieldList& Fields() const { return fields_; }
  TypeRef* Type() const { return type_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  FieldList fields_;
  TypeRef* type_;
};

// Differs from ConstantDecl only in the visitor method it leads to. Its modifiers and type are
// found in the ConstDeclList around it.
class ClassConstantDecl final : public ConstantDecl {
 public:
  ClassConstantDecl(Text::Span span, TextRef name, Text::Span nameSpan, Expression* initializer)
      : ConstantDecl(span, name, nameSpan, initializer) {}
  void VisitMe(TreeVisitor& visitor) override;
};

class ConstDeclList final : public TypeMemberDecl {
 public:
  ConstDeclList(Text::Span span, PhpMemberAttributes modifiers, ArrayRef<ClassConstantDecl*> constants, TypeRef* type)
      : TypeMemberDecl(span, modifiers), constants_(constants), type_(type) {}
  const ArrayRef<ClassConstantDecl*>& Constants() const { return constants_; }
  TypeRef* Type() const { return type_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<ClassConstantDecl*> constants_;
  TypeRef* type_;
};

class EnumCaseDecl final : public TypeMemberDecl {
 public:
  // The modifiers are fixed to Static, as a case is reached through the enum's name and not
  // through an instance.
  EnumCaseDecl(Text::Span span, Syntax::Name name, Text::Span nameSpan, Expression* initializer)
      : TypeMemberDecl(span, PhpMemberAttributes::Static), initializer_(initializer), nameSpan_(nameSpan),
        name_(std::move(name)) {}
  Expression* Initializer() const { return initializer_; }
  Text::Span NameSpan() const { return nameSpan_; }
  const Syntax::Name& Name() const { return name_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* initializer_;
  Text::Span nameSpan_;
  Syntax::Name name_;
};

// A property declared with hooks.
class PropertyDecl final : public TypeMemberDecl {
 public:
  // Takes only the start and the text from the name reference; the reference's own span is not
  // kept. One such node declares exactly one property, so unlike FieldDeclList it holds the name
  // and initializer directly.
  PropertyDecl(Text::Span span, PhpMemberAttributes modifiers, TypeRef* type, const VariableNameRef& name,
               ArrayRef<PropertyHookDecl*> hooks, Expression* initializer)
      : TypeMemberDecl(span, modifiers), hooks_(hooks), type_(type), initializer_(initializer), nameStart_(name.Start()),
        name_(name.Name()) {}
  const ArrayRef<PropertyHookDecl*>& Hooks() const { return hooks_; }
  TypeRef* Type() const { return type_; }
  Expression* Initializer() const { return initializer_; }
  const VariableName& Name() const { return name_; }
  // As with FieldDecl, 1 is added for the dollar sign, so nameStart_ must be the position of that
  // sign: $id at 30 gives three characters from 30.
  Text::Span NameSpan() const { return SpanOf(nameStart_, static_cast<int32_t>(name_.Value().size()) + 1); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<PropertyHookDecl*> hooks_;
  TypeRef* type_;
  Expression* initializer_;
  int32_t nameStart_;
  VariableName name_;
};

// The trait member an adaptation names: the trait (or none) and the method.
struct TraitMemberName {
  TypeRef* Trait = nullptr;
  NameRef Member;
};

class TraitAdaptation : public LangElementEntireSpan {
 public:
  // The method has the same name as the struct it returns, so the struct must be written with
  // Ast:: in this class.
  const Ast::TraitMemberName& TraitMemberName() const { return member_; }

 protected:
  TraitAdaptation(Text::Span span, Ast::TraitMemberName member) : LangElementEntireSpan(span), member_(std::move(member)) {}

 private:
  Ast::TraitMemberName member_;
};

// A::m insteadof B, C;
class TraitAdaptationPrecedence final : public TraitAdaptation {
 public:
  TraitAdaptationPrecedence(Text::Span span, Ast::TraitMemberName member, ArrayRef<TypeRef*> ignoredTypes)
      : TraitAdaptation(span, std::move(member)), ignoredTypes_(ignoredTypes) {}
  const ArrayRef<TypeRef*>& IgnoredTypes() const { return ignoredTypes_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<TypeRef*> ignoredTypes_;
};

// A::m as [visibility] [name];
class TraitAdaptationAlias final : public TraitAdaptation {
 public:
  // The modifiers are optional so that "no visibility written" stays distinct from a value of
  // None. In PHP both "m as protected" and "m as other" are valid, so either part may be missing
  // and readers must check each.
  TraitAdaptationAlias(Text::Span span, Ast::TraitMemberName member, NameRef newName,
                       std::optional<PhpMemberAttributes> newModifiers)
      : TraitAdaptation(span, std::move(member)), newModifiers_(newModifiers), newName_(std::move(newName)) {}
  std::optional<PhpMemberAttributes> NewModifiers() const { return newModifiers_; }
  const NameRef& NewName() const { return newName_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  std::optional<PhpMemberAttributes> newModifiers_;
  NameRef newName_;
};

class TraitAdaptationBlock final : public LangElementEntireSpan {
 public:
  TraitAdaptationBlock(Text::Span span, ArrayRef<TraitAdaptation*> adaptations)
      : LangElementEntireSpan(span), adaptations_(adaptations) {}
  const ArrayRef<TraitAdaptation*>& Adaptations() const { return adaptations_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<TraitAdaptation*> adaptations_;
};

// A use clause inside a type. The aliases let code name the adaptation types through this class as
// well; they are the same types as those in the namespace.
class TraitsUse final : public TypeMemberDecl {
 public:
  using TraitAdaptation = Ast::TraitAdaptation;
  using TraitAdaptationPrecedence = Ast::TraitAdaptationPrecedence;
  using TraitAdaptationAlias = Ast::TraitAdaptationAlias;
  // A use clause takes no visibility or other modifier, so None is passed on.
  TraitsUse(Text::Span span, ArrayRef<TypeRef*> traits, Ast::TraitAdaptationBlock* block)
      : TypeMemberDecl(span, PhpMemberAttributes::None), traits_(traits), block_(block) {}
  const ArrayRef<TypeRef*>& TraitsList() const { return traits_; }
  Ast::TraitAdaptationBlock* TraitAdaptationBlock() const { return block_; }
  int32_t HeadingEndPosition() const;
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<TypeRef*> traits_;
  Ast::TraitAdaptationBlock* block_;
};

// ---- Attributes ----

class AttributeElement final : public LangElement, public IAttributeElement {
 public:
  AttributeElement(TypeRef* classRef, Ast::CallSignature signature) : classRef_(classRef), signature_(signature) {}
  TypeRef* ClassRef() const { return classRef_; }
  const Ast::CallSignature& CallSignature() const { return signature_; }
  Text::Span Span() const override;
  // Ignored, because the node has no span field: Span() has to work its answer out from the parts.
  void SetSpan(Text::Span) override {}
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TypeRef* classRef_;
  Ast::CallSignature signature_;
};

// The attributes that share one pair of brackets, as in #[A, B]. Unlike its elements, the group
// stores its span, since the brackets lie outside the elements and could not be recovered from
// them.
class AttributeGroup final : public LangElementEntireSpan, public IAttributeGroup {
 public:
  AttributeGroup(Text::Span span, ArrayRef<AttributeElement*> attributes)
      : LangElementEntireSpan(span), attributes_(attributes) {}
  const ArrayRef<AttributeElement*>& Attributes() const { return attributes_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<AttributeElement*> attributes_;
};

}  // namespace Quillon::PHP::Syntax::Ast
