#pragma once
// Replays a declared type hint of the syntax tree (`int`, `?Foo`, `A|B`, `A&B`, `self`)
// through a type-expression factory, calling the operations the PHPDoc parser calls for
// the same type written in a doc comment, so that a factory written for PHPDoc types
// serves declared hints too. The mirror of TypeRefFactory.
#include <string>
#include <vector>

#include "phpdoc/parser/TypeNameFactory.h"
#include "platform/Exceptions.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::DocComments {

template <class TElement, class TArgument>
class TypeRefVisitor final : public Syntax::TreeVisitor {
 public:
  using Factory = ITypeNameFactory<TElement, TArgument>;
  using TypeRef = Syntax::Ast::TypeRef;

  // False (and the default value) for a missing reference.
  static bool Parse(TypeRef* typeRef, Factory* factory, const TArgument& argument, TElement& value) {
    value = TElement{};
    if (typeRef == nullptr) return false;
    if (factory == nullptr) throw Platform::ArgumentNullException("factory");
    TypeRefVisitor visitor(*factory, argument);
    value = visitor.Visit(typeRef);
    return true;
  }

  TypeRefVisitor(Factory& factory, const TArgument& argument) : factory_(factory), argument_(argument) {}

  // The value built for one reference; the default for a missing one.
  TElement Visit(TypeRef* typeRef) {
    if (typeRef == nullptr) return TElement{};
    const size_t depth = results_.size();
    typeRef->VisitMe(*this);
    // Every visit pushes exactly one value; anything else would be a visitor fault.
    if (results_.size() != depth + 1) throw Platform::InvalidOperationException("type reference visit pushed no single value");
    TElement value = std::move(results_.back());
    results_.pop_back();
    return value;
  }

  void VisitPrimitiveTypeRef(Syntax::Ast::PrimitiveTypeRef& x) override {
    results_.push_back(factory_.Type(argument_, x.Span(), x.SimpleName().Value(), nullptr));
  }

  void VisitReservedTypeRef(Syntax::Ast::ReservedTypeRef& x) override {
    results_.push_back(factory_.Type(argument_, x.Span(), x.Name().Value(), nullptr));
  }

  void VisitClassTypeRef(Syntax::Ast::ClassTypeRef& x) override {
    std::u16string name = x.ClassName().IsFullyQualifiedName() ? u"\\" + x.ClassName().ToString() : x.ClassName().ToString();
    results_.push_back(factory_.Type(argument_, x.Span(), name, nullptr));
  }

  void VisitTranslatedTypeRef(Syntax::Ast::TranslatedTypeRef& x) override {
    TypeRef* written = x.WrittenType();
    // A reserved name or an expression keeps what was written; the translation is moot.
    if (FastCast<Syntax::Ast::ReservedTypeRef>(written) != nullptr ||
        FastCast<Syntax::Ast::IndirectTypeRef>(written) != nullptr) {
      results_.push_back(Visit(written));
      return;
    }
    const std::u16string name = u"\\" + x.ClassName().ToString();
    const Text::Span span = written != nullptr ? written->Span() : Text::Span::Invalid();
    results_.push_back(factory_.Type(argument_, span, name, nullptr));
  }

  void VisitNullableTypeRef(Syntax::Ast::NullableTypeRef& x) override {
    TElement inner = Visit(x.TargetType());
    results_.push_back(factory_.Nullable(argument_, x.Span(), inner));
  }

  void VisitMultipleTypeRef(Syntax::Ast::MultipleTypeRef& x) override { Fold(x, false); }
  void VisitIntersectionTypeRef(Syntax::Ast::IntersectionTypeRef& x) override { Fold(x, true); }

  // Never part of a declared hint; they still give one (default) value.
  void VisitIndirectTypeRef(Syntax::Ast::IndirectTypeRef&) override { results_.push_back(TElement{}); }
  void VisitAnonymousTypeRef(Syntax::Ast::AnonymousTypeRef&) override { results_.push_back(TElement{}); }

 private:
  void Fold(Syntax::Ast::MultipleTypeRef& x, bool intersection) {
    TElement accumulated{};
    bool first = true;
    for (TypeRef* member : x.MultipleTypes()) {
      TElement value = Visit(member);
      if (first) {
        accumulated = std::move(value);
        first = false;
      } else {
        accumulated = intersection ? factory_.Intersection(argument_, accumulated, value) : factory_.Union(argument_, accumulated, value);
      }
    }
    results_.push_back(std::move(accumulated));
  }

  Factory& factory_;
  const TArgument& argument_;
  std::vector<TElement> results_;
};

}  // namespace Quillon::PHP::DocComments
