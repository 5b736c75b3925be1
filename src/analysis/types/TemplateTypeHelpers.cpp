/*
 * Hands out, one per call, the template and alias tags that apply at a syntax element. The
 * constructor climbs the tree once and notes the class block, the nearest function and the file's
 * definitions. MoveNext then drains these three sources in that order, reading the doc block of a
 * function only when its turn comes. TryGetTemplateVar stops at the first matching name, so this
 * order decides between equal names: with T declared on both a class and its method, the class's
 * tag is found.
 */
#include "analysis/types/TemplateTypeHelpers.h"

#include "syntax/SourceUnit.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace Ast = Syntax::Ast;

namespace {

bool IsFunctionDeclaration(const Ast::LangElement* e) { return FastCast<const Ast::IFunctionDeclaration>(e) != nullptr; }

bool IsClassDeclaration(const Ast::LangElement* e) {
  return FastCast<const Ast::NamedTypeDecl>(e) || FastCast<const Ast::AnonymousTypeDecl>(e);
}

// The nearest function declaration strictly above the element.
const Ast::LangElement* EnclosingFunction(const Ast::LangElement* element) {
  for (auto* e = element ? element->ContainingElement() : nullptr; e; e = e->ContainingElement())
    if (IsFunctionDeclaration(e)) return e;
  return nullptr;
}

}  // namespace

std::shared_ptr<Ast::IDocBlock> TemplateTypeHelpers::GetEntries(const Ast::LangElement* element) {
  if (!element) return nullptr;
  return Ast::PHPDocBlockHelper::GetDocComment(*element);
}

TemplateTypeHelpers::TemplateTypesEnumerator::TemplateTypesEnumerator(const Ast::LangElement* element) {
  // The climb starts at the element itself, so a function or class declaration sees its own tags
  // too.
  for (auto* e = element; e; e = e->ContainingElement()) {
    if (!nextFunction_ && IsFunctionDeclaration(e)) nextFunction_ = e;
    if (IsClassDeclaration(e)) {
      // An outer class met later replaces an inner one.
      owner_ = e;
      block_ = GetEntries(e);
    }
    if (auto* global = const_cast<Ast::LangElement*>(e)->AsGlobalCode()) {
      if (auto* unit = FastCast<const Nodes::ISourceUnitWithTypeDefs>(global->SourceUnit())) typeDefs_ = unit->TypeDefs();
      break;
    }
  }
  entry_ = block_ ? block_->FirstEntry() : nullptr;
  if (!block_) owner_ = nullptr;
}

bool TemplateTypeHelpers::TemplateTypesEnumerator::MoveNext() {
  for (;;) {
    while (entry_) {
      Ast::IDocEntry* e = entry_;
      // entry_ moves on before the tag is returned, so the next call resumes behind it; entries of
      // other kinds are passed over.
      entry_ = entry_->Next();
      if (auto* tag = FastCast<const DocComments::TypeAliasTag>(e)) {
        current_ = tag;
        currentOwner_ = owner_;
        return true;
      }
    }
    // A function without a doc comment leaves entry_ null, and the loop simply goes on to the next
    // function outward.
    if (nextFunction_) {
      owner_ = nextFunction_;
      nextFunction_ = EnclosingFunction(nextFunction_);
      block_ = GetEntries(owner_);
      entry_ = block_ ? block_->FirstEntry() : nullptr;
      continue;
    }
    if (typeDefIndex_ < typeDefs_.size()) {
      current_ = typeDefs_[typeDefIndex_++];
      currentOwner_ = nullptr;
      if (current_) return true;
      continue;
    }
    current_ = nullptr;
    currentOwner_ = nullptr;
    return false;
  }
}

bool TemplateTypeHelpers::TryGetTemplateVar(const Ast::LangElement* element, const Syntax::Name& name,
                                            const DocComments::TypeAliasTag*& tag, const Ast::LangElement*& owner) {
  tag = nullptr;
  owner = nullptr;
  // A qualified name can only mean a class, so it is refused before any tree is walked.
  if (name.IsEmpty() || name.Value().find(u'\\') != std::u16string_view::npos) return false;
  for (TemplateTypesEnumerator e(element); e.MoveNext();) {
    if (e.Current()->Identifier().Name.Equals(name)) {
      tag = e.Current();
      owner = e.CurrentOwner();
      return true;
    }
  }
  return false;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
