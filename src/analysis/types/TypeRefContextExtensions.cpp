/*
 * Turns class names, PHPDoc texts, aliases, attributes and the meanings of parent and static into
 * type masks, whose bits stand for entries of the TypeRefContext passed in. Resolving may add
 * entries to that context, so a mask is to be read with the context that produced it. Two values
 * steer the control flow: 0 means no type and -1 means unknown, and several methods try the next
 * source when they get either. Texts go to TypeRefMaskParser, plain names to the context's
 * look-ups. The one state kept between calls is the per-thread list of imports in progress, which
 * ends alias cycles.
 */
#include "analysis/types/TypeRefContextExtensions.h"

#include <vector>

#include "analysis/flow/IRoutine.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "analysis/types/MixedAwareUnion.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Declarations.h"
#include "syntax/SemanticComparison.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/TextUtils.h"
#include "syntax/PHPDocBlock.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

TypeRefMask TypeRefContextExtensions::MergeMixedAware(TypeRefContext& context, TypeRefMask a, TypeRefMask b) {
  return Detail::MergeMixedAware(context, a, b);
}

TypeRefMask TypeRefContextExtensions::MergeMixedAware(TypeRefContext& context, std::span<const TypeRefMask> masks) {
  // Starts from 0 and not from -1: a start of -1 would count as an unknown member and put the
  // mixed entry into every result. An empty span therefore gives 0.
  TypeRefMask result = 0;
  for (TypeRefMask mask : masks) result = Detail::MergeMixedAware(context, result, mask);
  return result;
}

bool TypeRefContextExtensions::IsMixedOnly(const TypeRefContext& context, TypeRefMask mask) {
  // Tested before the entry look-up, because -1 stands for no particular entry of the context.
  if (mask.IsAnyType()) return true;
  return mask.IsSingleType() && context.IsMixed(mask);
}

TypeRefMask TypeRefContextExtensions::WithTypeArgs(TypeRefMask mask, TypeRefContext& context,
                                                   std::span<const TypeRefMask> typeArguments) {
  if (typeArguments.empty()) return mask;
  auto types = context.GetTypes(mask);
  // Arguments can belong to one class only: for Foo|Bar it would be open which of the two takes
  // them, so such a mask goes back as it came, as does 0.
  if (__builtin_popcountll(types.Bits()) != 1) return mask;
  auto e = types.GetEnumerator();
  e.MoveNext();
  std::vector<TypeRefMask> arguments(typeArguments.begin(), typeArguments.end());
  // The new entry is made from the class name and the arguments alone, so arguments the old entry
  // carried are replaced, not extended.
  return context.AddToContextMask(std::make_shared<const GenericClassTypeRef>(e.Current()->QualifiedName(), std::move(arguments)));
}

TypeRefMask TypeRefContextExtensions::GetParentTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                                        const Analysis::Tables::ITypeInheritanceGraph* subTypes,
                                                        std::span<const TypeRefMask> typeArguments) {
  if (!typeContext) return TypeRefMask::AnyType();
  const TypeRefMask parent = typeContext->GetParentTypeRef(context);
  // What the type context knows itself wins. Only 0 or -1 leads on to the doc comment and the
  // sub-type index.
  if (!parent.IsVoid() && !parent.IsAnyType())
    return typeArguments.empty() ? parent : WithTypeArgs(parent, context, typeArguments);
  if (subTypes) {
    auto* routine = FastCast<const ControlFlow::IRoutine>(typeContext);
    const Syntax::Ast::TypeDecl* declaration = routine ? routine->TypeCtx() : nullptr;
    if (declaration && (static_cast<int32_t>(declaration->Modifiers()) & 0x100) != 0) {
      TypeRefMask d = ResolveTraitParentTypeMask(context, declaration);
      // The index is asked only when the doc comment yields nothing known, so a declared parent is
      // not widened by the parents of the using classes.
      if (d.IsVoid() || d.IsAnyType()) {
        const auto users = subTypes->GetTraitUsers(declaration->QualifiedName());
        if (!users.empty()) {
          // Drops the -1 of the failed look-up before merging. With users whose parents are A and
          // B the result is A|B; a user whose parent is -1 adds the mixed entry, and A and B stay.
          d = 0;
          for (const auto& user : users)
            if (user) d = MergeMixedAware(context, d, user->GetParentTypeRef(context));
        }
      }
      // When every user pointer is null, d is still 0. It becomes -1, since the parent is unknown
      // rather than absent.
      return d.IsVoid() ? TypeRefMask::AnyType() : d;
    }
  }
  return parent;
}

TypeRefMask TypeRefContextExtensions::ResolveTraitParentTypeMask(TypeRefContext& context, const Syntax::Ast::TypeDecl* declaration) {
  if (!declaration) return TypeRefMask::AnyType();
  auto block = Syntax::Ast::PHPDocBlockHelper::GetDocComment(*declaration);
  if (!block) return TypeRefMask::AnyType();
  const auto naming = NameUtils::GetNamingContextOfType(declaration);
  // The tag texts are resolved with the declaration as their type context and with its own naming
  // context, not with those of the class that uses it.
  const TypeContextExtensions::TypeContext owner(declaration);
  TypeRefMask result = 0;
  for (auto* e = block->FirstEntry(); e; e = e->Next()) {
    auto* tag = FastCast<const DocComments::TypeVarDescTag>(e);
    // The first cast gives access to the type name, the other two pick the tag kinds; other tags
    // that carry a type are passed over.
    if (!tag || !(FastCast<const DocComments::ExtendsTag>(e) || FastCast<const DocComments::RequireExtendsTag>(e))) continue;
    if (!tag->TypeName()) continue;
    // A plain union: one tag that resolves to -1 makes the whole result -1, and GetParentTypeMask
    // then turns to the using classes.
    result |= Helpers::TypeRefMaskParser::GetTypeMask(context, *tag->TypeName(), naming.get(), &owner);
  }
  return result.IsVoid() ? TypeRefMask::AnyType() : result;
}

TypeRefMask TypeRefContextExtensions::GetTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::QualifiedNameSpec& spec,
                                                  const Syntax::NamingContext* naming, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                                  const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
  if (!spec.HasValue()) return 0;
  // The text is preferred to the name. The parser throws on a null type context, so a spec with
  // text needs one, while the name branches below accept null.
  if (spec.Spec && !spec.Spec->empty())
    return Helpers::TypeRefMaskParser::GetTypeMask(context, *spec.Spec, naming, typeContext, callSite);
  // No call site is passed on, so static resolves to self with its subclasses here and not to the
  // calling type.
  if (spec.Name.IsSimpleName() && spec.Name.Name().IsReservedClassName())
    return context.GetTypeMaskOfReservedClassName(spec.Name.Name(), typeContext, nullptr, {});
  return context.GetClassTypeMask(spec.Name);
}

TypeRefMask TypeRefContextExtensions::GetTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::TypeAliasRef* alias,
                                                  const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
  if (!alias) return 0;
  auto* typed = FastCast<const PHP::Nodes::TypeRef::TypeAliasRef::TypeRef>(alias);
  // A text equal to the alias's own name would only lead back to the alias, so it is treated like
  // a template parameter and gets an argument entry below.
  if (typed && !typed->IsTemplate() && !typed->TypeText().empty() && typed->TypeText() != alias->Name().Value()) {
    const PHP::Nodes::TypeRef::ITypeContext* owner = typed->Owner();
    // The parser refuses a null type context, so an alias without an owner is read against the
    // empty global one.
    if (!owner) owner = &TypeContextExtensions::EmptyGlobalTypeContext::Instance();
    return Helpers::TypeRefMaskParser::GetTypeMask(context, typed->TypeText(), typed->NamingContext(), owner, callSite);
  }
  return context.AddToContextMask(TemplateArgumentTypeRef::Create(context, alias, callSite));
}

bool TypeRefContextExtensions::TryGetArrayShapeTypeMask(TypeRefContext& context, const IRoutine* routine,
                                                       const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                                       const Syntax::Ast::AttributeElement* attribute, TypeRefMask& mask) {
  namespace Ast = Syntax::Ast;
  // Set first so that each return of false leaves 0 in mask.
  mask = 0;
  auto* named = attribute ? FastCast<const Ast::INamedTypeRef>(attribute->ClassRef()) : nullptr;
  // Only the last part of the name is compared here. The namespace is checked further down, and
  // only when there are arguments, so a bare ArrayShape in another namespace still gives the plain
  // array.
  if (!named || !Syntax::EqualsIgnoreCase(named->ClassName().Name().Value(), u"ArrayShape")) return false;
  const auto& arguments = attribute->CallSignature().Parameters;
  if (arguments.empty()) {
    mask = context.GetArrayTypeMask();
    return true;
  }
  const auto ns = named->ClassName().Namespaces();
  if (ns.size() != 2 || !Syntax::EqualsIgnoreCase(ns[0].Value(), u"JetBrains") || !Syntax::EqualsIgnoreCase(ns[1].Value(), u"PhpStorm"))
    return false;
  // The shape is read from an array literal only; another kind of expression, or an empty literal,
  // returns false.
  auto* shape = FastCast<const Ast::ArrayEx>(arguments[0].GetExpression());
  if (!shape || shape->Items().empty()) return false;
  const PHP::Nodes::TypeRef::ITypeContext* types = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(routine);
  if (!types) types = &TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  const Syntax::NamingContext* naming = routine ? &routine->NamingCtx() : nullptr;
  std::vector<TypeRefArrayItem> entries;
  // For ['id' => 'int', 3 => Foo::class] this builds two entries: key "id" with the int mask and
  // key "3" with the mask of Foo. A key that is neither a string nor an integer literal leaves the
  // entry's key at its default.
  for (const Ast::ArrayItem& item : shape->Items()) {
    if (item.IsEmpty()) continue;
    TypeRefArrayItem entry;
    std::u16string text;
    int64_t number = 0;
    if (item.Key && Syntax::SemanticEqualityExtensions::IsStringLiteral(item.Key, text))
      entry.Key = text;
    else if (item.Key && Syntax::SemanticEqualityExtensions::IsInteger(item.Key, number))
      entry.Key = Text::TextUtils::GetNumeral(static_cast<int32_t>(number));
    Ast::TypeRef* classRef = nullptr;
    if (item.Value && Syntax::SemanticEqualityExtensions::IsStringLiteral(item.Value, text)) {
      // A string value is read as a PHPDoc type, so 'int|null' is a union and not a class name.
      entry.Mask = Helpers::TypeRefMaskParser::GetTypeMask(context, text, naming, types, callSite);
    } else if (item.Value && Syntax::SyntaxFacts::IsClassConstUse(item.Value, classRef) &&
               FastCast<const Ast::INamedTypeRef>(classRef)) {
      const Syntax::QualifiedName& name = static_cast<const Ast::INamedTypeRef*>(classRef)->ClassName();
      entry.Mask = name.IsSimpleName() && name.Name().IsReservedClassName()
                       ? context.GetTypeMaskOfReservedClassName(name.Name(), types, nullptr, {})
                       : context.GetClassTypeMask(name);
    } else {
      // A value that can't be read as a type keeps its key with an unknown type, so the shape
      // still lists the key.
      entry.Mask = TypeRefMask::AnyType();
    }
    entries.push_back(std::move(entry));
  }
  mask = context.GetArrayTypeMask(std::span<const TypeRefArrayItem>(entries));
  return true;
}

namespace {

// The imported aliases being resolved on this thread.
struct PendingImportedTypeResolve {
  Syntax::QualifiedName ClassName;
  std::u16string AliasName;
  // Compared first to spare the string comparisons. It must be a hash that ignores case, as the
  // name comparison does, or two spellings of one alias would not match.
  int32_t Hash;
  bool operator==(const PendingImportedTypeResolve& other) const {
    return Hash == other.Hash && ClassName.Equals(other.ClassName) && Syntax::EqualsIgnoreCase(AliasName, other.AliasName);
  }
};

// Used as a stack: GetImportedTypeMask pushes before it asks the class and pops on leaving, so the
// last element belongs to the innermost call.
thread_local std::vector<PendingImportedTypeResolve> pendingImports;
// Bounds chains that never repeat a key, which the comparison of keys can't stop.
constexpr size_t kMaxPendingImports = 16;

}  // namespace

TypeRefMask TypeRefContextExtensions::GetImportedTypeMask(TypeRefContext& context, const PHP::Nodes::Tables::ITables* tables,
                                                          const PHP::Nodes::TypeRef::TypeAliasRef* alias,
                                                          const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
  if (!alias) return 0;
  auto* typed = FastCast<const PHP::Nodes::TypeRef::TypeAliasRef::TypeRef>(alias);
  // An alias that is not an import needs neither tables nor a pending entry.
  if (!typed || !typed->ImportedTypeName()) return GetTypeMask(context, alias, callSite);
  if (!tables) return TypeRefMask::AnyType();
  const auto type = tables->GetClass(typed->ImportedFrom());
  if (!type) return TypeRefMask::AnyType();
  const std::u16string& imported = *typed->ImportedTypeName();
  PendingImportedTypeResolve key{type->QualifiedName(), imported, Syntax::HashIgnoreCase(imported)};
  if (pendingImports.size() >= kMaxPendingImports) return TypeRefMask::AnyType();
  // If X in A is imported from B and X in B from A, the keys (B, X) and (A, X) are pushed in turn;
  // the next request for (B, X) finds itself here and ends with -1.
  for (const auto& pending : pendingImports)
    if (pending == key) return TypeRefMask::AnyType();
  pendingImports.push_back(std::move(key));
  // Declared after the push, so it removes exactly the entry added above, on a return as well as
  // on an exception.
  struct Pop {
    ~Pop() { pendingImports.pop_back(); }
  } pop;
  TypeRefMask mask = 0;
  if (type->TryGetTypeArgument(context, Syntax::Name(imported), callSite, mask)) return mask;
  return TypeRefMask::AnyType();
}

TypeRefMask TypeRefContextExtensions::GetStaticTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                                        const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                                        std::span<const TypeRefMask> typeArguments) {
  if (callSite) {
    const TypeRefMask calling = callSite->GetCallingTypeRef(context, typeArguments);
    // A calling type of 0 or -1 says nothing about the class, so self is used instead.
    if (!calling.IsVoid() && !calling.IsAnyType()) return calling;
  }
  if (!typeContext) return TypeRefMask::AnyType();
  // Static may name a class derived from the one that holds the code, hence the subclasses flag.
  return typeContext->GetSelfTypeRef(context).WithIncludesSubclasses(true);
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
