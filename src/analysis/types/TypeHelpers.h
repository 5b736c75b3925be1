#pragma once
// Predicates and conversions over type references and masks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types/TypeRefs.h"
#include "model/contracts/TypeTexts.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}
namespace Quillon::PHP::ControlFlow {
class IRoutine;
}
namespace Quillon::PHP::ControlFlow::Analysis {
class LocalsState;
}
namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class TypeDecl;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::Nodes {
struct TypeHintValue;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

class ClassRefGraph;

class TypeHelpers {
 public:
  // The direct supertypes of a declaration: its base class, then its interfaces
  // in declaration order; names without a value are skipped.
  class ExtendsEnumerator {
   public:
    explicit ExtendsEnumerator(const PHP::Nodes::Tables::ITableType* type);
    bool MoveNext();
    const PHP::Nodes::TypeRef::QualifiedNameSpec& Current() const { return current_; }

   private:
    std::vector<PHP::Nodes::TypeRef::QualifiedNameSpec> interfaces_;
    int32_t position_ = -1;
    PHP::Nodes::TypeRef::QualifiedNameSpec current_;
    PHP::Nodes::TypeRef::QualifiedNameSpec baseClass_;
  };

  // The settings of one reduction of a hint to display text.
  struct ReduceTypeNameState {
    const PHP::Nodes::TypeRef::ITypeContext* Element = nullptr;
    const PHP::Nodes::TypeRef::ICallSiteContext* CallSite = nullptr;
    const Syntax::NamingContext* Naming = nullptr;
    const Syntax::NamingContext* ShortNameContext = nullptr;
    // 1: the last segment; 2: the full name; else the short form for ShortNameContext.
    int32_t Mode = 2;
    bool FromText = false;
  };

  // ---- type hints ----
  // Mixed for an empty hint; the element is the given one, else the hint's own.
  static TypeRefMask GetTypeMask(const PHP::Nodes::TypeHintValue& hint, TypeRefContext& context,
                                 const PHP::Nodes::TypeRef::ITypeContext* element, const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // No text for an empty hint.
  static std::optional<std::u16string> ToString(const PHP::Nodes::TypeHintValue& hint, const PHP::Nodes::TypeRef::ITypeContext* element,
                                                const PHP::Nodes::TypeRef::ICallSiteContext* callSite, bool plainArrays, bool showDetails,
                                                const Syntax::NamingContext* shortNameContext, int32_t mode);
  static std::u16string ReduceTypeName(std::u16string_view name, const ReduceTypeNameState& state);
  // A base type's text as the user wrote it, names resolved where the element stands.
  static std::u16string ReduceTypeSpec(const PHP::Nodes::TypeRef::QualifiedNameSpec& spec, const Syntax::Ast::LangElement* element);
  static std::u16string ReduceTypeSpec(std::u16string_view typeText, const Syntax::Ast::LangElement* element);
  // The known items of the array shapes of a mask, by key, their masks joined.
  static bool CollectArrayItems(const TypeRefContext& context, TypeRefMask mask,
                                std::optional<std::vector<PHP::Nodes::TypeRef::TypeRefArrayItem>>& items);

  // ---- visibility (visibility is the member attributes masked with 3) ----
  static bool IsVisible(const PHP::Nodes::Tables::ITableTypeMember* member, const Syntax::QualifiedName& declaringClass,
                        const Syntax::Ast::TypeDecl* scopeDeclaration, const std::optional<Syntax::QualifiedName>& scopeName,
                        ClassRefGraph& graph, int32_t visibility);
  static bool IsProtectedVisible(const PHP::Nodes::Tables::ITableTypeMember* member, const Syntax::QualifiedName& declaringClass,
                                 const Syntax::QualifiedName& scopeClass, ClassRefGraph& graph);

  // ---- assignability and conversions ----
  static bool IsAssignableFrom(TypeRefMask target, TypeRefMask value, TypeRefContext& context, ClassRefGraph& graph, bool strict);
  static bool IsStrictNumericConversion(TypeRefMask value, TypeRefMask target, const TypeRefContext& context);
  static bool IsImplicitConversionToString(TypeRefMask mask, TypeRefContext& context, ClassRefGraph* graph);
  static bool IsObjectConvertibleToString(TypeRefMask mask, TypeRefContext& context, ClassRefGraph* graph);
  // Invariant rules: an integer (white space and a sign allowed), else a float.
  static bool IsNumber(const std::u16string* text, double& value, int64_t& integer);

  // ---- predicates on masks ----
  static bool IsEmptyArray(TypeRefMask mask, const TypeRefContext& context);
  static bool IsCallable(TypeRefMask mask, TypeRefContext& context, ClassRefGraph* graph);
  static bool HasArrayAccess(TypeRefMask mask, TypeRefContext& context, ClassRefGraph& graph);
  static bool HasDestructor(TypeRefMask mask, TypeRefContext& context, ClassRefGraph& graph);
  static bool IsForeachable(TypeRefMask mask, const TypeRefContext& context);
  static bool IsTraversable(TypeRefMask mask, TypeRefContext& context, ClassRefGraph& graph);
  static bool IsStringOnly(TypeRefMask mask, const TypeRefContext& context);
  // The routine's variable of that name exists in the state and its type there
  // includes a string or is mixed.
  static bool IsStringOrMixed(const Analysis::LocalsState* state, std::u16string_view variable, const TypeRefContext& context);
  static bool IsThisType(const TypeRefContext& context, const IRoutine* routine, TypeRefMask mask);

  // ---- names ----
  static bool IsValidClassName(std::u16string_view text);
  static bool IsThrowableTypeOrUnknown(const Syntax::QualifiedName& className, ClassRefGraph& graph);

  // The class and interface entries of a mask (no object primitive, no shapes).
  static std::vector<TypeRefPtr> ClassesOf(const TypeRefContext& context, TypeRefMask mask);
  // Key, value, send and return types of the generators of a mask; false (four voids) without one.
  static bool ResolveGeneratorSignature(TypeRefContext& context, TypeRefMask mask, TypeRefMask& key, TypeRefMask& value,
                                        TypeRefMask& send, TypeRefMask& result);
  // A class type named by the generated name of an anonymous class ("class@anonymous...").
  static bool IsAnonymousType(const ITypeRef* type);
  // Key, value, send and return types of one generator's type arguments; a missing one
  // is mixed. With one argument the key is int and the argument the value.
  static void ResolveGeneratorSignature(TypeRefContext& context, std::span<const TypeRefMask> typeArguments, TypeRefMask& key,
                                        TypeRefMask& value, TypeRefMask& send, TypeRefMask& result);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
