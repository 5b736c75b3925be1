/*
 * Turns PHPDoc tags into type-argument entries and searches finished arrays of them. Create sorts
 * a tag into import, alias or template parameter; the last two go on to CreateAlias, which picks
 * the entry class. The lookup helpers rely on that choice, since a template parameter may be
 * stored as either class.
 */
#include "model/contracts/TypeAliasRef.h"

#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::TypeRef {

std::shared_ptr<const TypeAliasRef> TypeAliasRef::Create(const DocComments::TypeAliasTag* tag,
                                                         const Syntax::NamingContext* namingContext,
                                                         const ITypeContext* owner) {
  if (tag == nullptr) throw Platform::ArgumentNullException("tag");
  Syntax::NameRef identifier = tag->Identifier();
  // The identifier's start must be read before its name is moved into the entry below.
  const int32_t position = identifier.HasValue() ? identifier.Span.Start : -1;
  const auto* import = FastCast<const DocComments::TypeImportTag>(tag);
  if (import != nullptr && !DocComments::ViewOf(import->ImportedType()).empty() &&
      !DocComments::ViewOf(import->ImportedFrom()).empty()) {
    Syntax::QualifiedName from = Syntax::QualifiedName::Parse(DocComments::ViewOf(import->ImportedFrom()), false);
    // Without a naming context, or when no alias matches, the class name stays as it was parsed.
    if (namingContext != nullptr) {
      Syntax::QualifiedName translated;
      if (Syntax::TryTranslateAlias(from, Syntax::AliasKind::Type, namingContext->Aliases(),
                                    namingContext->CurrentNamespace, translated))
        from = std::move(translated);
    }
    // An import keeps its type text empty and carries the imported name and class instead, so it
    // never counts as a template.
    return std::make_shared<TypeRef>(std::move(identifier.Name), position, std::u16string(), namingContext, owner,
                                     std::u16string(DocComments::ViewOf(import->ImportedType())), false,
                                     std::move(from));
  }
  // An import missing either name arrives here too and becomes a plain alias, not a template.
  const bool isTemplate = FastCast<const DocComments::TypeTag>(tag) == nullptr && import == nullptr;
  const std::u16string* typeText = tag->TypeName().get();
  return CreateAlias(std::move(identifier.Name), position, typeText, namingContext, owner, isTemplate);
}

std::shared_ptr<const TypeAliasRef> TypeAliasRef::CreateAlias(Syntax::Name name, int32_t position,
                                                              const std::u16string* typeText,
                                                              const Syntax::NamingContext* namingContext,
                                                              const ITypeContext* owner, bool isTemplate) {
  // Only templates collapse to the simple form; an alias with no text stays a TypeRef holding an
  // empty string.
  if (isTemplate && (typeText == nullptr || typeText->empty()))
    return std::make_shared<SimpleTemplateTypeRef>(std::move(name), position);
  return std::make_shared<TypeRef>(std::move(name), position, typeText ? *typeText : std::u16string(), namingContext,
                                   owner, std::nullopt, isTemplate, Syntax::QualifiedName());
}

bool TypeAliasRefExtensions::TryFind(TypeAliasRefs entries, std::u16string_view name,
                                     std::shared_ptr<const TypeAliasRef>& entry) {
  for (const auto& candidate : entries) {
    // Null entries are skipped, and the first of several equal names wins.
    if (candidate && candidate->Name().Value() == name) {
      entry = candidate;
      return true;
    }
  }
  // Clears whatever the caller passed in, so a miss never leaves an earlier entry behind.
  entry.reset();
  return false;
}

// For an unbounded T, a bounded U and one alias the result is 2.
int32_t TypeAliasRefExtensions::CountTemplateTypes(TypeAliasRefs entries) {
  int32_t count = 0;
  for (const auto& entry : entries) {
    if (FastCast<const TypeAliasRef::SimpleTemplateTypeRef>(entry.get()) != nullptr) {
      ++count;
    } else if (const auto* typeRef = FastCast<const TypeAliasRef::TypeRef>(entry.get())) {
      if (typeRef->IsTemplate()) ++count;
    }
  }
  return count;
}

}  // namespace Quillon::PHP::Nodes::TypeRef
