#include "syntax/TypeRefs.h"

#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {

std::u16string_view PrimitiveTypeRef::Keyword(PrimitiveType type) {
  static constexpr std::u16string_view keywords[] = {u"int",    u"float",  u"string", u"bool",  u"array",
                                                     u"callable", u"void", u"iterable", u"object", u"mixed",
                                                     u"never",  u"true",   u"false",  u"null"};
  auto i = static_cast<size_t>(type);
  if (i >= std::size(keywords)) throw Platform::InvalidOperationException("unknown primitive type");
  return keywords[i];
}

const Name& PrimitiveTypeRef::SimpleName() const {
  static const Name names[] = {Name(u"int"),    Name(u"float"),  Name(u"string"), Name(u"bool"),  Name(u"array"),
                               Name(u"callable"), Name(u"void"), Name(u"iterable"), Name(u"object"), Name(u"mixed"),
                               Name(u"never"),  Name(u"true"),   Name(u"false"),  Name(u"null")};
  auto i = static_cast<size_t>(type_);
  if (i >= std::size(names)) throw Platform::InvalidOperationException("unknown primitive type");
  return names[i];
}

Text::Span PrimitiveTypeRef::Span() const {
  return SpanOf(start_, static_cast<int32_t>(SimpleName().Value().size()));
}
void PrimitiveTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitPrimitiveTypeRef(*this); }

const Syntax::Name& ReservedTypeRef::Name() const {
  switch (type_) {
    case ReservedType::Parent:
      return Syntax::Name::ParentClassName();
    case ReservedType::Self:
      return Syntax::Name::SelfClassName();
    case ReservedType::Static:
      return Syntax::Name::StaticClassName();
  }
  throw Platform::InvalidOperationException("unknown reserved type");
}

const std::unordered_map<Syntax::Name, ReservedTypeRef::ReservedType>& ReservedTypeRef::ReservedTypes() {
  static const std::unordered_map<Syntax::Name, ReservedType> table = {
      {Syntax::Name::ParentClassName(), ReservedType::Parent},
      {Syntax::Name::SelfClassName(), ReservedType::Self},
      {Syntax::Name::StaticClassName(), ReservedType::Static}};
  return table;
}

Text::Span ReservedTypeRef::Span() const { return SpanOf(start_, static_cast<int32_t>(Name().Value().size())); }
void ReservedTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitReservedTypeRef(*this); }

bool ClassTypeRef::Equals(const TypeRef& other) const {
  auto* o = FastCast<const ClassTypeRef>(&other);
  return o && className_ == o->className_;
}
void ClassTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitClassTypeRef(*this); }

bool TranslatedTypeRef::Equals(const TypeRef& other) const {
  auto* o = FastCast<const TranslatedTypeRef>(&other);
  if (!o) return false;
  if (!writtenType_ || !o->writtenType_) return writtenType_ == o->writtenType_;
  return writtenType_->Equals(*o->writtenType_);
}
void TranslatedTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitTranslatedTypeRef(*this); }

Text::Span IndirectTypeRef::Span() const { return classNameVar_ ? classNameVar_->Span() : Text::Span::Invalid(); }
void IndirectTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitIndirectTypeRef(*this); }

std::u16string NullableTypeRef::ToString() const {
  std::u16string inner = targetType_ ? targetType_->ToString() : std::u16string();
  if (FastCast<const MultipleTypeRef>(targetType_)) return inner + u"|null";
  return u"?" + inner;
}
void NullableTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitNullableTypeRef(*this); }

std::u16string MultipleTypeRef::ToString() const {
  std::u16string text;
  bool first = true;
  for (TypeRef* member : types_) {
    if (!first) text += Separator();
    first = false;
    if (!member) continue;
    if (FastCast<const MultipleTypeRef>(member)) {
      text += u'(';
      text += member->ToString();
      text += u')';
    } else {
      text += member->ToString();
    }
  }
  return text;
}
void MultipleTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitMultipleTypeRef(*this); }
void IntersectionTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitIntersectionTypeRef(*this); }

Text::Span AnonymousTypeRef::Span() const { return declaration_ ? declaration_->Span() : Text::Span::Invalid(); }
void AnonymousTypeRef::VisitMe(TreeVisitor& visitor) { visitor.VisitAnonymousTypeRef(*this); }

}  // namespace Quillon::PHP::Syntax::Ast
