#pragma once
// The template and type-alias tags visible from a syntax element: those of the
// enclosing class, then of each enclosing function moving outward, then the type
// definitions of the whole file.
#include <memory>
#include <span>

#include "syntax/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class IDocBlock;
class IDocEntry;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::DocComments {
class TypeAliasTag;
}

namespace Quillon::PHP::ControlFlow::Nodes {

// A parsed file whose type definitions apply to the whole file.
class ISourceUnitWithTypeDefs {
 public:
  virtual ~ISourceUnitWithTypeDefs() = default;
  virtual std::span<const DocComments::TypeAliasTag* const> TypeDefs() const = 0;
};

}  // namespace Quillon::PHP::ControlFlow::Nodes

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

class TemplateTypeHelpers {
 public:
  class TemplateTypesEnumerator {
   public:
    explicit TemplateTypesEnumerator(const Syntax::Ast::LangElement* element);
    bool MoveNext();
    const DocComments::TypeAliasTag* Current() const { return current_; }
    // The class or function whose doc comment holds the tag; null for a file definition.
    const Syntax::Ast::LangElement* CurrentOwner() const { return currentOwner_; }

   private:
    const Syntax::Ast::LangElement* nextFunction_ = nullptr;
    const Syntax::Ast::LangElement* owner_ = nullptr;
    std::span<const DocComments::TypeAliasTag* const> typeDefs_;
    size_t typeDefIndex_ = 0;
    bool inTypeDefs_ = false;
    std::shared_ptr<Syntax::Ast::IDocBlock> block_;  // keeps the entries alive
    Syntax::Ast::IDocEntry* entry_ = nullptr;
    const DocComments::TypeAliasTag* current_ = nullptr;
    const Syntax::Ast::LangElement* currentOwner_ = nullptr;
  };

  // The first visible tag of that name (ignoring case); false for a name with a backslash.
  static bool TryGetTemplateVar(const Syntax::Ast::LangElement* element, const Syntax::Name& name,
                                const DocComments::TypeAliasTag*& tag, const Syntax::Ast::LangElement*& owner);
  // The element's doc block (parsed on first use of its entries), or null.
  static std::shared_ptr<Syntax::Ast::IDocBlock> GetEntries(const Syntax::Ast::LangElement* element);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
