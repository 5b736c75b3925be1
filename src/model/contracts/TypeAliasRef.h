#pragma once
// One entry of a declaration's type arguments: a template parameter, or a
// type alias declared or imported by a doc tag. Entries are immutable and
// shared as std::shared_ptr<const TypeAliasRef>; a declaration's array of
// them is published once and handed out as a span.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "text/Names.h"

namespace Quillon::PHP::DocComments {
class TypeAliasTag;
}

namespace Quillon::PHP::Nodes::TypeRef {

class ITypeContext;

class TypeAliasRef {
 public:
  class SimpleTemplateTypeRef;
  class TypeRef;

  virtual ~TypeAliasRef() = default;

  // The alias or parameter name; compared exactly, hashed ignoring case.
  const Syntax::Name& Name() const { return name_; }
  // Where the identifier was written (file offset), -1 when unknown.
  int32_t Position() const { return position_; }

  // The entry of a template, type-alias or import tag. An import tag that
  // names both the imported type and its class imports it (the class name
  // resolved through the naming context's class aliases); any other tag
  // becomes an alias (an alias tag, or an import lacking a name) or a
  // template parameter (every other tag). A null tag throws naming "tag".
  static std::shared_ptr<const TypeAliasRef> Create(const DocComments::TypeAliasTag* tag,
                                                     const Syntax::NamingContext* namingContext,
                                                     const ITypeContext* owner);
  // A template parameter without a bound is a SimpleTemplateTypeRef; every
  // other entry is a TypeRef with the text ("" for none).
  static std::shared_ptr<const TypeAliasRef> CreateAlias(Syntax::Name name, int32_t position,
                                                          const std::u16string* typeText,
                                                          const Syntax::NamingContext* namingContext,
                                                          const ITypeContext* owner, bool isTemplate);

 protected:
  TypeAliasRef(Syntax::Name name, int32_t position) : name_(std::move(name)), position_(position) {}

 private:
  Syntax::Name name_;
  int32_t position_;
};

// A template parameter without a bound.
class TypeAliasRef::SimpleTemplateTypeRef final : public TypeAliasRef {
 public:
  SimpleTemplateTypeRef(Syntax::Name name, int32_t position) : TypeAliasRef(std::move(name), position) {}
};

// A bounded template parameter (IsTemplate), a local alias, or an imported
// one (ImportedTypeName set). The naming context and owner are the
// declaring element's, which outlives the entry.
class TypeAliasRef::TypeRef final : public TypeAliasRef {
 public:
  TypeRef(Syntax::Name name, int32_t position, std::u16string typeText, const Syntax::NamingContext* namingContext,
          const ITypeContext* owner, std::optional<std::u16string> importedTypeName, bool isTemplate,
          Syntax::QualifiedName importedFrom)
      : TypeAliasRef(std::move(name), position),
        typeText_(std::move(typeText)),
        namingContext_(namingContext),
        owner_(owner),
        importedTypeName_(std::move(importedTypeName)),
        isTemplate_(isTemplate),
        importedFrom_(std::move(importedFrom)) {}

  const std::u16string& TypeText() const { return typeText_; }
  const Syntax::NamingContext* NamingContext() const { return namingContext_; }
  const ITypeContext* Owner() const { return owner_; }
  const std::optional<std::u16string>& ImportedTypeName() const { return importedTypeName_; }
  bool IsTemplate() const { return isTemplate_; }
  // The class an imported alias comes from; empty unless imported.
  const Syntax::QualifiedName& ImportedFrom() const { return importedFrom_; }

 private:
  std::u16string typeText_;
  const Syntax::NamingContext* namingContext_;
  const ITypeContext* owner_;
  std::optional<std::u16string> importedTypeName_;
  bool isTemplate_;
  Syntax::QualifiedName importedFrom_;
};

using TypeAliasRefs = std::span<const std::shared_ptr<const TypeAliasRef>>;

struct TypeAliasRefExtensions {
  // The first entry whose name equals `name` exactly (case-sensitive).
  static bool TryFind(TypeAliasRefs entries, std::u16string_view name, std::shared_ptr<const TypeAliasRef>& entry);
  // Template parameters: every SimpleTemplateTypeRef and every TypeRef with IsTemplate.
  static int32_t CountTemplateTypes(TypeAliasRefs entries);
};

}  // namespace Quillon::PHP::Nodes::TypeRef
