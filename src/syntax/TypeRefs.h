#pragma once
// Type references: where PHP code names a type (hints, new, instanceof, catch,
// "::", extends and implements lists, trait uses, attributes). The PHPDoc type
// parser builds the same nodes from doc-comment types.
#include <string>
#include <unordered_map>

#include "syntax/AstNode.h"

namespace Quillon::PHP::Syntax::Ast {

class AnonymousTypeDecl;

class PrimitiveTypeRef final : public TypeRef {
 public:
  enum class PrimitiveType : int32_t {
    Int, Float, String, Bool, Array, Callable, Void, Iterable, Object, Mixed, Never, True, False, Null
  };
  PrimitiveTypeRef(Text::Span span, PrimitiveType type) : type_(type), start_(StartOf(span)) {}

  PrimitiveType Type() const { return type_; }
  // The keyword as the shared name; an unknown kind is an invalid-operation error.
  const Name& SimpleName() const;
  static std::u16string_view Keyword(PrimitiveType type);
  Text::Span Span() const override;
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  std::optional<Syntax::QualifiedName> QualifiedName() const override { return Syntax::QualifiedName(SimpleName()); }
  std::u16string ToString() const override { return SimpleName().ToString(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  PrimitiveType type_;
  int32_t start_;
};

class ReservedTypeRef final : public TypeRef {
 public:
  enum class ReservedType : int32_t { Parent, Self, Static };
  ReservedTypeRef(Text::Span span, ReservedType type) : type_(type), start_(StartOf(span)) {}

  ReservedType Type() const { return type_; }
  const Syntax::Name& Name() const;
  // "parent", "self" and "static", in any letter case, to their kinds.
  static const std::unordered_map<Syntax::Name, ReservedType>& ReservedTypes();
  Text::Span Span() const override;
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  std::optional<Syntax::QualifiedName> QualifiedName() const override { return Syntax::QualifiedName(Name()); }
  std::u16string ToString() const override { return Name().ToString(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ReservedType type_;
  int32_t start_;
};

// A type named by a name: ClassTypeRef and TranslatedTypeRef.
class INamedTypeRef : public TypeRef {
 public:
  virtual const Syntax::QualifiedName& ClassName() const = 0;
};

class ClassTypeRef final : public INamedTypeRef {
 public:
  ClassTypeRef(Text::Span span, Syntax::QualifiedName className) : span_(span), className_(std::move(className)) {}

  const Syntax::QualifiedName& ClassName() const override { return className_; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  std::optional<Syntax::QualifiedName> QualifiedName() const override { return className_; }
  std::u16string ToString() const override { return className_.ToString(); }
  // Equal to another ClassTypeRef (exactly that class) of an equal name.
  bool Equals(const TypeRef& other) const override;
  int32_t GetHashCode() const override { return className_.GetHashCode(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Text::Span span_;
  Syntax::QualifiedName className_;
};

// A reference as written together with the name it translates to.
class TranslatedTypeRef final : public INamedTypeRef {
 public:
  TranslatedTypeRef(TypeRef* writtenType, Syntax::QualifiedName className)
      : writtenType_(writtenType), className_(std::move(className)) {}

  TypeRef* WrittenType() const { return writtenType_; }
  const Syntax::QualifiedName& ClassName() const override { return className_; }
  Text::Span Span() const override { return writtenType_ ? writtenType_->Span() : Text::Span::Invalid(); }
  void SetSpan(Text::Span span) override { if (writtenType_) writtenType_->SetSpan(span); }
  std::optional<Syntax::QualifiedName> QualifiedName() const override { return className_; }
  std::u16string ToString() const override { return className_.ToString(); }
  // Equal to another TranslatedTypeRef whose written reference is equal.
  bool Equals(const TypeRef& other) const override;
  int32_t GetHashCode() const override { return className_.GetHashCode(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TypeRef* writtenType_;
  Syntax::QualifiedName className_;
};

// The class of new $cls: an expression.
class IndirectTypeRef final : public TypeRef {
 public:
  explicit IndirectTypeRef(Expression* classNameVar) : classNameVar_(classNameVar) {}
  Expression* ClassNameVar() const { return classNameVar_; }
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}
  std::u16string ToString() const override { return {}; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* classNameVar_;
};

class NullableTypeRef final : public TypeRef {
 public:
  NullableTypeRef(Text::Span span, TypeRef* targetType) : targetType_(targetType), span_(span) {}
  TypeRef* TargetType() const { return targetType_; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  std::optional<Syntax::QualifiedName> QualifiedName() const override {
    return targetType_ ? targetType_->QualifiedName() : std::nullopt;
  }
  // "?T", or "T|null" when T is a union or an intersection.
  std::u16string ToString() const override;
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TypeRef* targetType_;
  Text::Span span_;
};

// A union A|B; members may be any references, nested ones included.
class MultipleTypeRef : public TypeRef, public IMultipleTypeRef {
 public:
  MultipleTypeRef(Text::Span span, ArrayRef<TypeRef*> types) : types_(types), span_(span) {}
  const ArrayRef<TypeRef*>& MultipleTypes() const { return types_; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  // Members joined with "|" ("&" for an intersection); nested unions and
  // intersections in parentheses.
  std::u16string ToString() const override;
  void VisitMe(TreeVisitor& visitor) override;

 protected:
  virtual char16_t Separator() const { return u'|'; }

 private:
  ArrayRef<TypeRef*> types_;
  Text::Span span_;
};

class IntersectionTypeRef final : public MultipleTypeRef {
 public:
  using MultipleTypeRef::MultipleTypeRef;
  void VisitMe(TreeVisitor& visitor) override;

 protected:
  char16_t Separator() const override { return u'&'; }
};

class AnonymousTypeRef final : public TypeRef {
 public:
  explicit AnonymousTypeRef(AnonymousTypeDecl* declaration) : declaration_(declaration) {}
  AnonymousTypeDecl* TypeDeclaration() const { return declaration_; }
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}
  std::u16string ToString() const override { return u"anonymous class"; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  AnonymousTypeDecl* declaration_;
};

}  // namespace Quillon::PHP::Syntax::Ast
