#pragma once
// PHPDoc type text to a mask: the factory of the PHPDoc type-expression parser
// that resolves names (keywords, template parameters, use aliases, self/static/
// parent, classes) and builds array, object and callable types in the caller's
// type context.
//
// Unreadable text gives -1 (mixed) and what cannot be resolved degrades to -1;
// nothing here throws on bad PHPDoc.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/TypeContexts.h"
#include "phpdoc/parser/TypeNameFactory.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::TypeRef {
class FunctionCallContext;
}
namespace Quillon::PHP::Syntax::Ast {
class Expression;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::ITypeContext;

// What the parser hands through every factory operation.
struct TypeNameParserData {
  TypeRefContext* MaskContext = nullptr;
  const ITypeContext* Types = nullptr;
  const ICallSiteContext* CallSite = nullptr;
  const Syntax::NamingContext* Naming = nullptr;
  // Names without a leading backslash are taken as fully qualified.
  bool FullyQualified = false;
};

class TypeRefMaskParser final : public DocComments::ITypeNameFactory<TypeRefMask, TypeNameParserData> {
 public:
  using Data = TypeNameParserData;
  using Condition = DocComments::ConditionOperation<TypeRefMask>;
  // A value of a condition: null (monostate), a boolean, a 32-bit integer or a string.
  using Value = std::variant<std::monostate, bool, int32_t, std::u16string>;

  static TypeRefMaskParser& Instance();

  // 0 for empty text, -1 for text that is not a type; a missing `types` names "types".
  static TypeRefMask GetTypeMask(TypeRefContext& context, std::u16string_view text, const Syntax::NamingContext* naming,
                                 const ITypeContext* types, const ICallSiteContext* callSite = nullptr, bool fullyQualified = false);
  // The same by reading the text afresh; GetTypeMask replays this thread's
  // recorded parse of the text where it has one.
  static TypeRefMask ParseTypeMask(TypeRefContext& context, std::u16string_view text, const Syntax::NamingContext* naming,
                                   const ITypeContext* types, const ICallSiteContext* callSite = nullptr, bool fullyQualified = false);

  // A fully qualified name only when it begins with T; never a namespaced name or
  // self, static and parent.
  static bool CanBeTemplateTypeName(const Syntax::QualifiedName& name);
  // "null", "true", "false" (any case), a whole 32-bit integer (invariant rules) or a
  // single-quoted string.
  static bool TryParseValue(std::u16string_view text, Value& value);
  static std::optional<bool> ResolveOperation(std::u16string_view op, int32_t comparison);

  // ---- conditions at a call site ----
  // The call whose arguments and environment a condition may test: the type
  // context when that is a call, else the call site when that is one.
  static const FunctionCallContext* CallOf(const Data& data);
  // `$param`: the argument passed for the parameter and its recorded type; a
  // plain identifier: the call's binding of that template parameter.
  static bool TryResolveIdentifier(TypeRefContext& context, const FunctionCallContext& call, std::u16string_view identifier,
                                   TypeRefMask& mask, const Syntax::Ast::Expression*& argument);
  static std::optional<bool> EvaluateIsCondition(const Data& data, std::u16string_view identifier, TypeRefMask operand);
  // The value of `$param`, of PHP_VERSION_ID and the like, or of a global constant.
  static bool TryGetValue(const Data& data, const FunctionCallContext& call, std::u16string_view identifier, Value& value);
  static std::optional<bool> EvaluateConditionAtCall(const Data& data, const Condition& condition);
  // The argument of the template `name` of `className` that `type` gives, through its bound bases.
  static bool TryGetTemplateTypeOfBase(const FunctionCallContext& call, TypeRefContext& context, const ITypeRef& type,
                                       const Syntax::QualifiedName& className, std::u16string_view name, TypeRefMask& mask);

  TypeRefMask Type(const Data& data, Text::Span span, std::u16string_view name, const Elements* typeArguments) override;
  // Type in two steps, for a caller that keeps a name's keyword look-up: the
  // keyword a name is (with or without a leading backslash), and what a name
  // that is none resolves to.
  static PHPDoc::KnownTypeMask FindKeyword(std::u16string_view name);
  static TypeRefMask NamedType(const Data& data, std::u16string_view name, std::span<const TypeRefMask> arguments);
  // The same with the name read already (by QualifiedName::Parse, without
  // the fully-qualified flag the data may add).
  static TypeRefMask NamedType(const Data& data, const Syntax::QualifiedName& parsed, std::span<const TypeRefMask> arguments);
  TypeRefMask Callable(const Data& data, Text::Span span, std::u16string_view name, const Pairs* parameters,
                       const TypeRefMask& returnType) override;
  TypeRefMask Array(const Data& data, Text::Span span, const TypeRefMask& element) override;
  TypeRefMask StructuredArray(const Data& data, Text::Span span, const Pairs& entries) override;
  TypeRefMask Object(const Data& data, Text::Span span, const Pairs* properties) override;
  std::optional<bool> EvaluateCondition(const Data& data, const Condition& condition) override;
  TypeRefMask ConditionalReturn(const Data& data, Text::Span span, const Condition& condition, std::optional<bool> evaluation,
                                const TypeRefMask& thenType, const TypeRefMask& elseType) override;
  TypeRefMask Nullable(const Data& data, Text::Span span, const TypeRefMask& inner) override;
  TypeRefMask Union(const Data& data, const TypeRefMask& left, const TypeRefMask& right) override;
  TypeRefMask Intersection(const Data& data, const TypeRefMask& left, const TypeRefMask& right) override;
  TypeRefMask Enclosed(const Data& data, Text::Span span, const TypeRefMask& inner, bool parenthesized) override;
  TypeRefMask Negation(const Data& data, Text::Span span, const TypeRefMask& inner) override;
  TypeRefMask Literal(const Data& data, Text::Span span, std::u16string_view text) override;
  TypeRefMask Offset(const Data& data, const TypeRefMask& target, Text::Span bracketsSpan, Text::Span keySpan,
                     std::u16string_view key) override;
  TypeRefMask TemplateType(const Data& data, Text::Span span, const TypeRefMask& first, const TypeRefMask& second,
                           std::u16string_view templateName, Text::Span nameSpan) override;
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
