#pragma once
// The entries of a type context: class names, generic classes, object and array
// shapes, arrays, primitive types, string kinds and template parameters. Every
// reference is immutable and shared (std::shared_ptr<const ITypeRef>) between
// contexts and threads; masks inside a reference are relative to the context
// that holds it, and Transfer rebuilds the reference for another context.
//
// Equality decides whether a context reuses an entry. Equal references always
// have equal hash codes, which lets the context skip most comparisons.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/ITypeRef.h"
#include "model/contracts/TypeAliasRef.h"
#include "model/contracts/TypeContexts.h"
#include "model/contracts/TypeRefMask.h"
#include "syntax/Names.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

using PHP::Nodes::TypeRef::ITemplateTypeRef;
using PHP::Nodes::TypeRef::IStructuredObjectTypeRef;
using PHP::Nodes::TypeRef::IStructuredTypeRef;
using PHP::Nodes::TypeRef::ITypeRef;
using PHP::Nodes::TypeRef::TypeRefArrayItem;
using PHP::Nodes::TypeRef::TypeRefMask;
using PHP::Nodes::TypeRef::TypeRefTypeCode;
using TypeRefPtr = std::shared_ptr<const ITypeRef>;

class TypeRefContext;
namespace Helpers {
class ClassRefGraph;
}

// What every reference of this file answers the same way unless it says otherwise.
class TypeRefBase : public virtual ITypeRef {
 public:
  bool IsObject() const override { return false; }
  bool IsArray() const override { return false; }
  bool IsPrimitiveType() const override { return false; }
  bool IsLambda() const override { return false; }
  bool IsTemplateArgument() const override { return false; }
  const std::vector<TypeRefArrayItem>* ArrayItems() const override { return nullptr; }
  TypeRefMask ElementType() const override { return 0; }
  std::span<const TypeRefMask> TypeArguments() const override { return {}; }
  TypeRefMask LambdaReturnType() const override { return 0; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext&, TypeRefContext&, int32_t) const override { return self; }
};

class ClassTypeRef : public TypeRefBase {
 public:
  explicit ClassTypeRef(Syntax::QualifiedName name) : name_(std::move(name)) {}
  Syntax::QualifiedName QualifiedName() const override { return name_; }
  const Syntax::QualifiedName& ClassName() const { return name_; }
  bool IsObject() const override { return true; }
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::Object; }
  // A plain class compares names only: it equals a generic class or an object shape
  // of its name whatever their arguments.
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;
  int32_t GetHashCode() const override { return name_.GetHashCode(); }

 private:
  Syntax::QualifiedName name_;
};

class GenericClassTypeRef final : public ClassTypeRef {
 public:
  GenericClassTypeRef(Syntax::QualifiedName name, std::vector<TypeRefMask> typeArguments)
      : ClassTypeRef(std::move(name)), typeArguments_(std::move(typeArguments)) {}
  std::span<const TypeRefMask> TypeArguments() const override { return typeArguments_; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;

 private:
  std::vector<TypeRefMask> typeArguments_;
};

// object{a: int, b: string}: named object; properties sorted by key (ordinal).
class StructuredObjectTypeRef final : public ClassTypeRef, public IStructuredObjectTypeRef {
 public:
  explicit StructuredObjectTypeRef(std::vector<TypeRefArrayItem> properties);
  const std::vector<TypeRefArrayItem>& Properties() const { return properties_; }
  bool IsPrimitiveType() const override { return true; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  // Another object shape with the same keys; the property types play no part.
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;

 private:
  std::vector<TypeRefArrayItem> properties_;
};

class ArrayTypeRef : public TypeRefBase {
 public:
  // 0 for the empty array.
  explicit ArrayTypeRef(TypeRefMask elementType) : elementType_(elementType) {}
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName::ArrayName(); }
  bool IsArray() const override { return true; }
  bool IsPrimitiveType() const override { return true; }
  TypeRefMask ElementType() const override { return elementType_; }
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::Array; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;
  int32_t GetHashCode() const override { return ~elementType_.GetHashCode(); }

 private:
  TypeRefMask elementType_;
};

// array{id: int, name: string}: items sorted by key (ordinal).
class ArrayTypeRefWithKeys final : public ArrayTypeRef, public IStructuredTypeRef {
 public:
  ArrayTypeRefWithKeys(TypeRefMask elementType, std::vector<TypeRefArrayItem> items);
  const std::vector<TypeRefArrayItem>* ArrayItems() const override { return &items_; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;

 private:
  std::vector<TypeRefArrayItem> items_;
};

// The primitive types; one shared instance per code 1-10 (see TypeRefContext).
class PrimitiveTypeRef final : public TypeRefBase {
 public:
  // Codes outside 1-11 are an argument error.
  explicit PrimitiveTypeRef(TypeRefTypeCode code);
  Syntax::QualifiedName QualifiedName() const override { return name_; }
  const Syntax::QualifiedName& ClassName() const { return name_; }
  bool IsObject() const override { return code_ == TypeRefTypeCode::Object; }
  bool IsArray() const override { return code_ == TypeRefTypeCode::Array; }
  bool IsPrimitiveType() const override { return true; }
  bool IsLambda() const override { return code_ == TypeRefTypeCode::Callable; }
  TypeRefMask ElementType() const override { return TypeRefMask::AnyType(); }
  TypeRefMask LambdaReturnType() const override { return TypeRefMask::AnyType(); }
  TypeRefTypeCode TypeCode() const override { return code_; }
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;
  int32_t GetHashCode() const override { return static_cast<int32_t>(code_); }

  static const TypeRefPtr& Null();
  static const TypeRefPtr& Boolean();
  static const TypeRefPtr& Integer();
  static const TypeRefPtr& Double();
  static const TypeRefPtr& String();
  static const TypeRefPtr& Array();
  static const TypeRefPtr& Object();
  static const TypeRefPtr& Resource();
  static const TypeRefPtr& Callable();
  static const TypeRefPtr& Mixed();

 private:
  TypeRefTypeCode code_;
  Syntax::QualifiedName name_;
};

// The type of the literal ''.
class EmptyStringTypeRef final : public TypeRefBase {
 public:
  static const TypeRefPtr& Instance();
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName::StringName(); }
  bool IsPrimitiveType() const override { return true; }
  TypeRefMask ElementType() const override { return TypeRefMask::AnyType(); }
  TypeRefMask LambdaReturnType() const override { return TypeRefMask::AnyType(); }
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::String; }
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;
  int32_t GetHashCode() const override { return 17219; }
};

class IStringLikeTypeRef {
 public:
  virtual ~IStringLikeTypeRef() = default;
  virtual int32_t NodeKind() const = 0;
  virtual TypeRefMask OfType() const = 0;
};

// A string with a meaning (class-string<Foo>, numeric-string ...): OfType is the
// constraint, -1 when there is none.
class StringTypeRef : public TypeRefBase, public IStringLikeTypeRef {
 public:
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName::StringName(); }
  bool IsPrimitiveType() const override { return true; }
  TypeRefMask ElementType() const override { return TypeRefMask::AnyType(); }
  TypeRefMask LambdaReturnType() const override { return TypeRefMask::AnyType(); }
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::String; }
  TypeRefMask OfType() const override { return ofType_; }
  // A new reference of the same kind with that constraint.
  virtual TypeRefPtr Create(TypeRefMask ofType) const = 0;
  virtual std::u16string_view SpecialName() const = 0;
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  // The same kind with the same constraint.
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;
  int32_t GetHashCode() const override { return static_cast<int32_t>(static_cast<uint32_t>(ofType_.Mask())) ^ 5; }

 protected:
  explicit StringTypeRef(TypeRefMask ofType) : ofType_(ofType) {}

 private:
  TypeRefMask ofType_;
};

#define QUILLON_STRING_KIND(Class, special, kind)                                                 \
  class Class final : public StringTypeRef {                                                      \
   public:                                                                                        \
    explicit Class(TypeRefMask ofType = TypeRefMask::AnyType()) : StringTypeRef(ofType) {}        \
    TypeRefPtr Create(TypeRefMask ofType) const override;                                         \
    std::u16string_view SpecialName() const override { return special; }                          \
    int32_t NodeKind() const override { return kind; }                                            \
  };
QUILLON_STRING_KIND(ClassStringTypeRef, u"class-string", 16)
QUILLON_STRING_KIND(InterfaceStringTypeRef, u"interface-string", 16)
QUILLON_STRING_KIND(TraitStringTypeRef, u"trait-string", 16)
QUILLON_STRING_KIND(EnumStringTypeRef, u"enum-string", 16)
QUILLON_STRING_KIND(CallableStringTypeRef, u"callable-string", 8)
#undef QUILLON_STRING_KIND

class NumericStringTypeRef final : public StringTypeRef {
 public:
  NumericStringTypeRef() : StringTypeRef(TypeRefMask::AnyType()) {}
  static const TypeRefPtr& Instance();
  // Ignores its argument: numeric strings have no constraint.
  TypeRefPtr Create(TypeRefMask) const override;
  std::u16string_view SpecialName() const override { return u"numeric-string"; }
  int32_t NodeKind() const override { return 8192; }
};

// A template parameter: its name and the constraint given after "of" (-1 when none).
class TemplateArgumentTypeRef final : public TypeRefBase, public ITemplateTypeRef {
 public:
  explicit TemplateArgumentTypeRef(Syntax::Name name, TypeRefMask ofType = TypeRefMask::AnyType())
      : name_(std::move(name)), qualifiedName_(name_), ofType_(ofType) {}
  // The entry of a declaration's template parameter, bound to its "of" constraint.
  static TypeRefPtr Create(TypeRefContext& context, const PHP::Nodes::TypeRef::TypeAliasRef* alias,
                           const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // The mask of a constraint text; -1 for none or for the parameter's own name.
  TypeRefMask BindOfType(TypeRefContext& context, const std::u16string* text, const Syntax::NamingContext* naming,
                         const PHP::Nodes::TypeRef::ITypeContext* owner, const PHP::Nodes::TypeRef::ICallSiteContext* callSite) const;
  const Syntax::Name& Name() const { return name_; }
  TypeRefMask OfType() const { return ofType_; }
  // This instance when the constraint is already that mask.
  TypeRefPtr WithOfType(const TypeRefPtr& self, TypeRefMask ofType) const;

  Syntax::QualifiedName QualifiedName() const override { return qualifiedName_; }
  bool IsTemplateArgument() const override { return true; }
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::None; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  bool Equals(const ITypeRef& other) const override;
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;
  int32_t GetHashCode() const override { return name_.GetHashCode(); }

 private:
  Syntax::Name name_;
  Syntax::QualifiedName qualifiedName_;
  TypeRefMask ofType_;
};

// Item lists of shapes compare equal when keys (ordinal) and masks agree pairwise.
bool ArrayItemsEqual(const std::vector<TypeRefArrayItem>* a, const std::vector<TypeRefArrayItem>* b);

}  // namespace Quillon::PHP::ControlFlow::TypeRef
