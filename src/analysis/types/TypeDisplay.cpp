// Declared type hints as masks and as display text.
#include <algorithm>

#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeNameReduce.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/contracts/TypeHintValue.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

Syntax::QualifiedName Translated(const Syntax::QualifiedName& name, const Syntax::NamingContext* naming) {
  // A fully qualified name needs no resolving, and without a naming context there is nothing to
  // resolve it against.
  if (!naming || name.IsFullyQualifiedName()) return name;
  Syntax::QualifiedName translated;
  Syntax::TryTranslateAlias(name, Syntax::AliasKind::Type, naming->Aliases(), naming->CurrentNamespace, translated);
  return translated;
}

// Declared ahead because this resolver and TypeHelpers::ReduceTypeSpec call each other.
std::u16string ResolveSpecName(std::u16string_view name, const void* state);

}  // namespace

TypeRefMask TypeHelpers::GetTypeMask(const PHP::Nodes::TypeHintValue& hint, TypeRefContext& context,
                                     const PHP::Nodes::TypeRef::ITypeContext* element, const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
  if (!hint.Hint && (!hint.TypeText || hint.TypeText->empty())) return TypeRefMask::AnyType();
  const auto* owner = element ? element : hint.Owner;
  // A syntax node takes precedence over text. Only here is IsNullable applied: a nullable int
  // gives the int mask joined with the null mask.
  if (hint.Hint) {
    TypeRefMask mask = context.GetTypeMask(hint.Hint, owner, callSite);
    if (hint.IsNullable) mask |= context.GetNullTypeMask();
    return mask;
  }
  // Names in the text can refer to self, parent or template parameters, so without an owner to
  // answer for them the result is any type.
  if (!owner) return TypeRefMask::AnyType();
  return TypeRefMaskParser::GetTypeMask(context, *hint.TypeText, hint.NamingContext, owner, callSite);
}

std::optional<std::u16string> TypeHelpers::ToString(const PHP::Nodes::TypeHintValue& hint, const PHP::Nodes::TypeRef::ITypeContext* element,
                                                    const PHP::Nodes::TypeRef::ICallSiteContext* callSite, bool plainArrays,
                                                    bool showDetails, const Syntax::NamingContext* shortNameContext, int32_t mode) {
  if (!hint.Hint && (!hint.TypeText || hint.TypeText->empty())) return std::nullopt;
  // The state lives on this stack frame and reaches the resolver as an untyped pointer, so it is
  // valid only during the Reduce call. FromText is set only when there is no syntax node.
  ReduceTypeNameState state{element ? element : hint.Owner, callSite, hint.NamingContext, shortNameContext, mode, hint.Hint == nullptr};
  // The lambda captures nothing, so one static resolver serves all calls; what varies between them
  // travels in the state.
  static const TypeNameReduce::NameResolver resolver = [](std::u16string_view name, const void* s) {
    return ReduceTypeName(name, *static_cast<const ReduceTypeNameState*>(s));
  };
  if (hint.Hint)
    return TypeNameReduce::Reduce(const_cast<Syntax::Ast::TypeRef*>(hint.Hint), resolver, &state, plainArrays, showDetails);
  return TypeNameReduce::Reduce(*hint.TypeText, resolver, &state, plainArrays, showDetails);
}

std::u16string TypeHelpers::ReduceTypeName(std::u16string_view name, const ReduceTypeNameState& state) {
  // A template parameter keeps its written name. Without this check, T in a namespace App could be
  // resolved like a class name. The scratch context and mask are discarded, as only whether the
  // name is known matters.
  if (name.find(u'\\') == std::u16string_view::npos && state.Element && state.FromText) {
    TypeRefContext scratch;
    TypeRefMask mask;
    if (state.Element->TryGetTypeArgument(scratch, Syntax::Name(name), state.CallSite, mask)) return std::u16string(name);
  }
  Syntax::QualifiedName parsed = Syntax::QualifiedName::Parse(name, false);
  if (state.Naming && !parsed.IsFullyQualifiedName()) parsed = Translated(parsed, state.Naming);
  // For App\Models\User, mode 1 gives User and mode 2 the whole name.
  if (state.Mode == 1) return parsed.Name().ToString();
  if (state.Mode == 2) return parsed.ToString();
  return NameUtils::ToShortString(parsed, Syntax::AliasKind::Type, state.ShortNameContext);
}

std::u16string TypeHelpers::ReduceTypeSpec(const PHP::Nodes::TypeRef::QualifiedNameSpec& spec, const Syntax::Ast::LangElement* element) {
  if (!spec.HasValue()) return {};
  // The spec text is preferred because it can carry type arguments, as in Collection<int, User>,
  // which the bare name lacks.
  if (spec.Spec && !spec.Spec->empty()) return ReduceTypeSpec(*spec.Spec, element);
  return spec.Name.ToString();
}

std::u16string TypeHelpers::ReduceTypeSpec(std::u16string_view typeText, const Syntax::Ast::LangElement* element) {
  if (typeText.empty()) return {};
  static const TypeNameReduce::NameResolver resolver = ResolveSpecName;
  return TypeNameReduce::Reduce(typeText, resolver, element, false, true);
}

namespace {

// The order of the tests matters: a leading backslash settles the name, keywords come before
// template tags, and only what is left is resolved against the imports and namespace. Moving the
// last step up would qualify keywords and template names as if they were classes.
std::u16string ResolveSpecName(std::u16string_view name, const void* state) {
  auto* element = static_cast<const Syntax::Ast::LangElement*>(state);
  if (name.empty()) return {};
  // \App\User becomes App\User.
  if (name.front() == u'\\') return std::u16string(name.substr(1));
  if (PHPDoc::IsKnownType(name) || name == u"static" || name == u"self" || name == u"parent") return std::u16string(name);
  if (name.find(u'\\') == std::u16string_view::npos) {
    const DocComments::TypeAliasTag* tag = nullptr;
    const Syntax::Ast::LangElement* owner = nullptr;
    if (TemplateTypeHelpers::TryGetTemplateVar(element, Syntax::Name(name), tag, owner)) {
      const bool alias = FastCast<const DocComments::TypeTag>(tag) != nullptr;
      auto* import = FastCast<const DocComments::TypeImportTag>(tag);
      const bool incompleteImport = import && (!import->ImportedType() || !import->ImportedFrom());
      // An alias is replaced by its definition: with Id defined as int|string, Id is shown as
      // int|string, its own names reduced in turn. An import lacking its type or source is treated
      // likewise if it has text. Template parameters and complete imports keep their name.
      if ((alias || incompleteImport) && tag->TypeName() && !tag->TypeName()->empty())
        return TypeHelpers::ReduceTypeSpec(*tag->TypeName(), element);
      return std::u16string(name);
    }
  }
  const auto naming = NameUtils::GetNamingContext(element);
  if (!naming || NameUtils::IsEmpty(naming.get())) return std::u16string(name);
  return Translated(Syntax::QualifiedName::Parse(name, false), naming.get()).ToString();
}

}  // namespace

bool TypeHelpers::CollectArrayItems(const TypeRefContext& context, TypeRefMask mask,
                                    std::optional<std::vector<PHP::Nodes::TypeRef::TypeRefArrayItem>>& items) {
  items.reset();
  for (const auto& type : context.GetTypes(context.GetArraysFromMask(mask))) {
    const auto* known = type->ArrayItems();
    if (!known || known->empty()) continue;
    // The list is created only at the first shape with items, so items stays empty whenever the
    // result is false.
    if (!items) items.emplace();
    for (const auto& item : *known) {
      // Merging by key keeps the order of first sight. The shapes {id: int} and {id: string, name:
      // string} give id as int|string, then name as string.
      auto it = std::find_if(items->begin(), items->end(), [&](const auto& existing) { return existing.Key == item.Key; });
      if (it == items->end())
        items->push_back(item);
      else
        it->Mask = it->Mask | item.Mask;
    }
  }
  return items && !items->empty();
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
