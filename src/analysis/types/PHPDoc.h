#pragma once
// The type keywords PHPDoc comments may use ("int", "array-key", "class-string",
// "non-empty-list" ...) and the mask each stands for in a type context, plus the
// lookups of the param, var and global tags that concern one variable.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/TypeTexts.h"
#include "model/contracts/TypeRefMask.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class IDocBlock;
}
namespace Quillon::PHP::DocComments {
class ParamTag;
class VarTag;
class GlobalTag;
}  // namespace Quillon::PHP::DocComments

namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

using PHP::Nodes::TypeRef::TypeRefMask;

class PHPDoc {
 public:
  // The mask of a keyword in a context, given the masks of the type arguments written
  // after it (empty when none).
  using TypeMaskGetter = TypeRefMask (*)(TypeRefContext& context, std::span<const TypeRefMask> typeArguments);

  static constexpr std::u16string_view IntersectionSeparator = u"&";
  static constexpr std::u16string_view UnionSeparator = u"|";
  static constexpr char16_t UnionSeparatorChars[1] = {u'|'};
  static constexpr std::u16string_view MixedTypeName = u"mixed";
  static constexpr std::u16string_view ArrayTypeName = u"array";

  static bool IsKnownType(std::u16string_view name);
  // The part after the last '-' is exactly "string".
  static bool IsStringType(std::u16string_view name);
  // A keyword's mask with the hint bit; a string-like name's string mask without it.
  static bool TryGetKnownTypeMask(TypeRefContext& context, std::u16string_view name, std::span<const TypeRefMask> typeArguments,
                                  TypeRefMask& mask);
  // The same look-up split in two, for a caller that keeps a name's answer
  // and applies it to many contexts: Find once, Apply per context.
  struct KnownTypeMask {
    TypeMaskGetter Getter = nullptr;
    // A string-like name ("non-empty-string"): the string mask, no hint bit.
    bool IsString = false;
    bool Found() const { return Getter != nullptr || IsString; }
    TypeRefMask Apply(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const;
  };
  static KnownTypeMask FindKnownTypeMask(std::u16string_view name);
  // The keywords to offer, without the aliases "callback", "uint", "long" and the
  // capitalised ones.
  static std::vector<std::u16string_view> KnownTypes();

  static DocComments::ParamTag* GetParamTag(Syntax::Ast::IDocBlock* block, int32_t index, std::u16string_view variableName);
  static DocComments::VarTag* GetVarTag(Syntax::Ast::IDocBlock* block, std::u16string_view variableName);
  static DocComments::GlobalTag* GetGlobalTag(Syntax::Ast::IDocBlock* block, std::u16string_view variableName);
  // The @use text that names the trait (with its template arguments), else the bare name.
  static PHP::Nodes::TypeRef::QualifiedNameSpec GetTraitUseSpec(Syntax::Ast::IDocBlock* block, const Syntax::QualifiedName& traitName);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
