/*
 * Turns a PHPDoc type text into one syntax-tree reference by running the shared type parser with
 * this factory as its callback. Names and literals end as leaf references, while the nullable,
 * union and intersection methods wrap references built before them. What differs between calls
 * (naming context, base position, arena) travels in the argument, so a single shared factory
 * object is enough. Detail such as array elements, callable parameters and object properties is
 * dropped. A null reference stands for a missing operand, and the combining methods pass the other
 * operand through.
 */
#include "phpdoc/parser/TypeRefFactory.h"

#include <vector>

#include "phpdoc/parser/TypeNameLexer.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::DocComments {

using Syntax::QualifiedName;
using Syntax::Ast::IntersectionTypeRef;
using Syntax::Ast::MultipleTypeRef;
using Syntax::Ast::NullableTypeRef;
using Syntax::Ast::PrimitiveTypeRef;
using Syntax::Ast::ReservedTypeRef;
using Syntax::Ast::TypeRef;
using Text::Span;
using Kind = PrimitiveTypeRef::PrimitiveType;

namespace {

// PrimitiveKind searches only this list. A kind that is not listed falls through to the
// reserved-name and class-name steps of Type.
constexpr Kind kKinds[] = {Kind::Int,      Kind::Float,  Kind::String, Kind::Bool,  Kind::Array, Kind::Callable, Kind::Void,
                           Kind::Iterable, Kind::Object, Kind::Mixed,  Kind::Never, Kind::True,  Kind::False,    Kind::Null};

std::optional<Kind> PrimitiveKind(std::u16string_view name) {
  for (Kind kind : kKinds)
    if (Platform::EqualsAsciiIgnoreCase(name, PrimitiveTypeRef::Keyword(kind))) return kind;
  return std::nullopt;
}

// The span must still be relative to the parsed text, because Resolve adds the base position: with
// position 100, a span starting at 5 becomes 105. Passing a resolved span would shift it twice.
TypeRef* Primitive(const TypeRefFactoryArgument& a, Span span, Kind kind) {
  return a.Arena->New<PrimitiveTypeRef>(a.Resolve(span), kind);
}

// The span from the start of one reference to the end of another; either may be missing
// or have no position.
Span FromTo(const TypeRef* first, const TypeRef* last) {
  const Span a = first ? first->Span() : Span::Invalid();
  const Span b = last ? last->Span() : Span::Invalid();
  // Cover is reached only with two valid spans. If both sides lack a position, the result is
  // invalid too.
  if (!a.IsValid()) return b;
  if (!b.IsValid()) return a;
  return Detail::Cover(a, b);
}

// An intersection is also a MultipleTypeRef, so the first cast alone would accept `A&B` and Union
// would spread its members, losing the grouping.
bool IsUnion(const TypeRef* ref) {
  return FastCast<const MultipleTypeRef>(ref) != nullptr && FastCast<const IntersectionTypeRef>(ref) == nullptr;
}

// `A|B|C` and `A&B&C` become one reference each: a left operand of the same kind is
// spread into the new member list. A left operand of the other kind stays one member,
// so `(A&B)|C` keeps its meaning.
template <class TResult>
TypeRef* Combine(const TypeRefFactoryArgument& a, TypeRef* left, TypeRef* right, bool spreadLeft) {
  if (left == nullptr) return right;
  if (right == nullptr) return left;
  std::vector<TypeRef*> members;
  if (spreadLeft) {
    // The cast relies on the caller: spreadLeft may be true only when left was found to be a union
    // or an intersection. For `A|B|C`, left holds A and B, and C is appended below.
    const auto& existing = static_cast<MultipleTypeRef*>(left)->MultipleTypes();
    members.assign(existing.begin(), existing.end());
  } else {
    members.push_back(left);
  }
  // The right operand is never spread, so `A|(B|C)` has two members, the second being a union
  // itself.
  members.push_back(right);
  return a.Arena->New<TResult>(FromTo(left, right), a.Arena->NewArray(members));
}

}  // namespace

TypeRefFactory& TypeRefFactory::Instance() {
  // Built on the first call and never destroyed, so it stays usable while other static objects are
  // torn down.
  static Platform::NoDestructor<TypeRefFactory> instance;
  return instance.Get();
}

TypeRef* TypeRefFactory::FromString(int32_t position, std::u16string_view text, const Syntax::NamingContext* naming,
                                    Syntax::SyntaxArena& arena) {
  TArgument argument{naming, position, &arena};
  TypeRef* result = nullptr;
  if (!TypeNameParserMethods<TypeRef*, TArgument>::Parse(text, &Instance(), argument, result)) return nullptr;
  return result;
}

// Tries dashed pseudo types, primitive keywords, reserved names and finally a class name. The
// class step accepts whatever is left, so it has to stay last. Type arguments are ignored.
TypeRef* TypeRefFactory::Type(const TArgument& a, Span span, std::u16string_view name, const Elements*) {
  // PHPDoc pseudo types spelled with dashes name their base type by the last part
  // (`non-empty-string`, `positive-int`, `class-string`); those whose last part names no
  // type are mapped here.
  std::u16string_view last = name;
  // For `non-empty-string` the last dash is at index 9, which leaves `string`. A name that ends in
  // a dash is kept whole.
  if (const size_t dash = name.rfind(u'-'); dash != std::u16string_view::npos && dash + 1 < name.size()) {
    last = name.substr(dash + 1);
    if (name == u"array-key") {
      TypeRef* members[] = {Primitive(a, span, Kind::Int), Primitive(a, span, Kind::String)};
      return a.Arena->New<MultipleTypeRef>(a.Resolve(span), a.Arena->NewArray(std::span<TypeRef* const>(members)));
    }
    if (last == u"list") return Primitive(a, span, Kind::Array);  // non-empty-list
    // Must come before the `of` test, or `int-mask-of` would become mixed instead of int.
    if (name.starts_with(u"int-mask")) return Primitive(a, span, Kind::Int);
    if (last == u"of") return Primitive(a, span, Kind::Mixed);  // key-of, value-of: depend on their argument
  }

  if (last.find(u'\\') == std::u16string_view::npos) {
    // Only the last part is matched, but the reference covers the whole written name.
    if (auto kind = PrimitiveKind(last)) return Primitive(a, span, *kind);
  }

  QualifiedName parsed = QualifiedName::Parse(last, false);
  // A leading backslash or a namespace rules out a reserved meaning, so `\self` goes on as a class
  // name.
  if (!parsed.IsFullyQualifiedName() && parsed.IsSimpleName()) {
    const auto& reserved = ReservedTypeRef::ReservedTypes();
    if (auto it = reserved.find(parsed.Name()); it != reserved.end()) return a.Arena->New<ReservedTypeRef>(a.Resolve(span), it->second);
  }

  // The reference as written is kept inside the translated one, so the source spelling and
  // position survive alias resolution.
  TypeRef* written = a.Arena->New<Syntax::Ast::ClassTypeRef>(a.Resolve(span), parsed);
  if (a.Naming != nullptr) {
    QualifiedName translated;
    if (Syntax::TryTranslateAlias(parsed, Syntax::AliasKind::Type, a.Naming->Aliases(), a.Naming->CurrentNamespace, translated))
      return a.Arena->New<Syntax::Ast::TranslatedTypeRef>(written, std::move(translated));
  }
  return written;
}

TypeRef* TypeRefFactory::Callable(const TArgument& a, Span span, std::u16string_view, const Pairs*, TypeRef* const&) {
  return Primitive(a, span, Kind::Callable);
}

TypeRef* TypeRefFactory::Array(const TArgument& a, Span span, TypeRef* const&) { return Primitive(a, span, Kind::Array); }

TypeRef* TypeRefFactory::StructuredArray(const TArgument& a, Span span, const Pairs&) { return Primitive(a, span, Kind::Array); }

TypeRef* TypeRefFactory::Object(const TArgument& a, Span span, const Pairs*) { return Primitive(a, span, Kind::Object); }

// No condition is ever decided here, which is why ConditionalReturn ignores its evaluation
// argument and keeps both branches.
std::optional<bool> TypeRefFactory::EvaluateCondition(const TArgument&, const ConditionOperation<TypeRef*>&) { return std::nullopt; }

TypeRef* TypeRefFactory::ConditionalReturn(const TArgument& a, Span, const ConditionOperation<TypeRef*>&, std::optional<bool>,
                                           TypeRef* const& thenType, TypeRef* const& elseType) {
  // Either branch may be taken: both, side by side, without spreading them.
  if (thenType == nullptr || elseType == nullptr) return thenType ? thenType : elseType;
  TypeRef* members[] = {thenType, elseType};
  return a.Arena->New<MultipleTypeRef>(FromTo(thenType, elseType), a.Arena->NewArray(std::span<TypeRef* const>(members)));
}

TypeRef* TypeRefFactory::Nullable(const TArgument& a, Span span, TypeRef* const& inner) {
  if (inner == nullptr) return nullptr;
  // From the `?` to the end of its operand, so that a union around it covers the operand.
  const Span question = a.Resolve(span);
  // The operand's span is already a document span, while the question mark's had to be resolved
  // first. For `?Foo` at position 100, 100 to 101 and 101 to 104 combine into 100 to 104.
  const Span target = inner->Span();
  return a.Arena->New<NullableTypeRef>(target.IsValid() ? Detail::Cover(question, target) : question, inner);
}

TypeRef* TypeRefFactory::Union(const TArgument& a, TypeRef* const& left, TypeRef* const& right) {
  return Combine<MultipleTypeRef>(a, left, right, IsUnion(left));
}

TypeRef* TypeRefFactory::Intersection(const TArgument& a, TypeRef* const& left, TypeRef* const& right) {
  return Combine<IntersectionTypeRef>(a, left, right, FastCast<const IntersectionTypeRef>(left) != nullptr);
}

// Parentheses leave no trace in the tree, so `(A|B)|C` is spread into three members just like
// `A|B|C`.
TypeRef* TypeRefFactory::Enclosed(const TArgument&, Span, TypeRef* const& inner, bool) { return inner; }

TypeRef* TypeRefFactory::Negation(const TArgument&, Span, TypeRef* const& inner) { return inner; }

TypeRef* TypeRefFactory::Literal(const TArgument& a, Span span, std::u16string_view text) {
  Kind kind = Kind::Mixed;  // class constants and wildcards: the constant's type is not known here
  // Tested first because front() must not be called on an empty view.
  if (text.empty()) {
    kind = Kind::Mixed;
  } else if (text.front() == u'\'' || text.front() == u'"') {
    kind = Kind::String;
  } else if (TypeNameLexer::IsNumberChar(text.front())) {
    // Only a dot makes a number a float: `1.5` is float, `15` is int.
    kind = text.find(u'.') != std::u16string_view::npos ? Kind::Float : Kind::Int;
  } else if (text == u"min" || text == u"max") {
    // These words are the open bounds of an integer range such as `int<min, max>`.
    kind = Kind::Int;
  }
  return Primitive(a, span, kind);
}

TypeRef* TypeRefFactory::Offset(const TArgument& a, TypeRef* const& target, Span bracketsSpan, Span, std::u16string_view) {
  // The target's span is already resolved; only the fallback to the brackets still needs it. The
  // key is not used.
  const Span start = target != nullptr && target->Span().IsValid() ? target->Span() : a.Resolve(bracketsSpan);
  return a.Arena->New<PrimitiveTypeRef>(start, Kind::Mixed);
}

TypeRef* TypeRefFactory::TemplateType(const TArgument&, Span, TypeRef* const&, TypeRef* const&, std::u16string_view, Span) {
  // Union and Intersection treat this null as a missing operand and return the other one
  // unchanged.
  return nullptr;
}

}  // namespace Quillon::PHP::DocComments
