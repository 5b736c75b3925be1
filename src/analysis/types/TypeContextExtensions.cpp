/*
 * Works out what self, parent and template names mean at a syntax element. The constructor fixes
 * the containing type once, and the queries turn it into masks of whichever TypeRefContext the
 * caller passes. Template names go through TypeArgs, which collects the visible tags on first use
 * and then shares that list between threads. The parent query parses doc text with this same
 * object as context, so it can be re-entered, and a per-thread stack stops the recursion.
 */
#include "analysis/types/TypeContextExtensions.h"
#include "platform/NoDestructor.h"

#include "analysis/types/NameUtils.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/contracts/Projects.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

namespace Ast = Syntax::Ast;
using PHP::Nodes::TypeRef::TypeRefMask;

const TypeContextExtensions::EmptyGlobalTypeContext& TypeContextExtensions::EmptyGlobalTypeContext::Instance() {
  static const Platform::NoDestructor<EmptyGlobalTypeContext> instance;
  return instance.Get();
}

namespace {

// A null declaration counts as no trait, which lets GetParentTypeRef ask before it has tested
// type_.
bool IsTrait(const Ast::TypeDecl* type) {
  return type && (static_cast<uint16_t>(type->Modifiers()) & 0x100) != 0;
}

// The type contexts resolving their @extends text on this thread.
thread_local std::vector<const TypeContextExtensions::TypeContext*> resolvingParents;

}  // namespace

TypeContextExtensions::TypeContext::TypeContext(const Ast::LangElement* element) : element_(element) {
  if (!element) throw Platform::ArgumentNullException("context");
  type_ = Ast::AstExtensions::LookupContainingElement<Ast::TypeDecl>(element);
}

// TypeArgs hands ownership of the published list to aliases_, so it is freed here; the pointer is
// still null when no template name was ever asked for.
TypeContextExtensions::TypeContext::~TypeContext() { delete aliases_.load(std::memory_order_acquire); }

TypeRefMask TypeContextExtensions::TypeContext::GetSelfTypeRef(TypeRefContext& context) const {
  // In a trait, self means the class that uses it, which the declaration cannot tell.
  if (!type_ || IsTrait(type_)) return TypeRefMask::AnyType();
  const Syntax::QualifiedName name = type_->QualifiedName();
  if (name.IsSimpleName() && name.Name().IsReservedClassName()) return TypeRefMask::AnyType();
  return context.GetClassTypeMask(name);
}

TypeRefMask TypeContextExtensions::TypeContext::GetParentTypeRef(TypeRefContext& context) const {
  const bool trait = IsTrait(type_);
  // Without a usable base class a trait answers any type, as its parent depends on the using
  // class; a class, or code outside one, answers the empty mask.
  if (!type_ || !type_->BaseClass()) return trait ? TypeRefMask::AnyType() : TypeRefMask(0);
  const Syntax::QualifiedName& base = type_->BaseClass()->ClassName();
  if (base.IsSimpleName() && base.Name().IsReservedClassName()) return trait ? TypeRefMask::AnyType() : TypeRefMask(0);
  if (auto block = Ast::PHPDocBlockHelper::GetDocComment(*type_)) {
    for (auto* e = block->FirstEntry(); e; e = e->Next()) {
      auto* tag = FastCast<const DocComments::ExtendsTag>(e);
      // The first @extends with text decides and later ones are not read. If none has text, the
      // base class name below is used without type arguments.
      if (!tag || !tag->TypeName() || tag->TypeName()->empty()) continue;
      for (const auto* pending : resolvingParents)
        if (pending == this) return TypeRefMask::AnyType();
      resolvingParents.push_back(this);
      // Pops on return and on an exception alike. An entry left behind would make later calls for
      // this context on the thread answer any type.
      struct Pop {
        ~Pop() { resolvingParents.pop_back(); }
      } pop;
      const auto naming = NameUtils::GetNamingContext(element_);
      return Helpers::TypeRefMaskParser::GetTypeMask(context, *tag->TypeName(), naming.get(), this);
    }
  }
  return context.GetClassTypeMask(base);
}

bool TypeContextExtensions::TypeContext::TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name,
                                                           const PHP::Nodes::TypeRef::ICallSiteContext*, TypeRefMask& mask) const {
  mask = 0;
  std::shared_ptr<const PHP::Nodes::TypeRef::TypeAliasRef> alias;
  if (!PHP::Nodes::TypeRef::TypeAliasRefExtensions::TryFind(TypeArgs(), name.Value(), alias)) return false;
  auto* typed = FastCast<const PHP::Nodes::TypeRef::TypeAliasRef::TypeRef>(alias.get());
  // Only an alias imported from another type needs the project's tables; the others resolve from
  // their own tag.
  if (!typed || !typed->ImportedTypeName()) {
    mask = TypeRefContextExtensions::GetTypeMask(context, alias.get(), nullptr);
    return true;
  }
  const PHP::Nodes::Tables::ITables* tables = nullptr;
  // Holds the tables until the look-up below is done. Without an enclosing file or a project,
  // tables stays null and the look-up still runs.
  std::shared_ptr<const PHP::Nodes::Tables::ITables> kept;
  if (auto* global = Ast::AstExtensions::LookupContainingElement<Ast::GlobalCode>(element_)) {
    if (auto project = global->GetProperty<std::shared_ptr<PHP::Nodes::Project::IProject>>()) {
      kept = project->Tables();
      tables = kept.get();
    }
  }
  mask = TypeRefContextExtensions::GetImportedTypeMask(context, tables, alias.get(), nullptr);
  return true;
}

const TypeContextExtensions::TypeContext::Aliases& TypeContextExtensions::TypeContext::TypeArgs() const {
  if (const Aliases* published = aliases_.load(std::memory_order_acquire)) return *published;
  auto collected = std::make_unique<const Aliases>(CollectTypeArgs());
  const Aliases* expected = nullptr;
  // When two threads collect at once, one exchange succeeds and gives up its unique_ptr. The other
  // fails, finds the winner's list in expected and frees its own on return, so both return the
  // same list.
  if (aliases_.compare_exchange_strong(expected, collected.get(), std::memory_order_acq_rel)) return *collected.release();
  return *expected;
}

TypeContextExtensions::TypeContext::Aliases TypeContextExtensions::TypeContext::CollectTypeArgs() const {
  Aliases aliases;
  const auto naming = NameUtils::GetNamingContext(element_);
  // The naming context outlives the aliases through the tree that owns it; a context
  // made here for an element outside any file is kept by the first alias.
  for (Helpers::TemplateTypeHelpers::TemplateTypesEnumerator e(element_); e.MoveNext();) {
    // Aliases are looked up by name, so a tag without one could not be found.
    if (e.Current()->IdentifierText().empty()) continue;
    aliases.push_back(PHP::Nodes::TypeRef::TypeAliasRef::Create(e.Current(), naming.get(), this));
  }
  return aliases;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
