#include "model/project/TraitHelpers.h"

#include "model/ast/AstHelpers.h"
#include "model/ast/TypeNode.h"
#include "syntax/SourceUnit.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace SA = Syntax::Ast;

namespace {

std::shared_ptr<const Tables::ITables> TablesOf(const Ast::TypeNode& type) {
  Project::IProjectContainer* project = Ast::AstHelpers::GetProject(type.GlobalCode()->SourceUnit());
  return project ? project->Tables() : nullptr;
}

std::optional<Syntax::QualifiedName> NameOf(const SA::TypeRef* trait) {
  return trait ? trait->QualifiedName() : std::nullopt;
}

}  // namespace

std::vector<std::shared_ptr<const ITypeNode>> TraitHelpers::GetUsedTraits(const Ast::TypeNode& type, Tables::VisitedTypes* visited) {
  std::vector<std::shared_ptr<const ITypeNode>> result;
  if (type.TraitUses().empty()) return result;
  auto tables = TablesOf(type);
  if (!tables) return result;
  Tables::VisitedTypes own;
  if (!visited) visited = &own;
  visited->insert(&type);
  for (SA::TraitsUse* use : type.TraitUses()) {
    for (SA::TypeRef* trait : use->TraitsList()) {
      auto name = NameOf(trait);
      if (!name) continue;
      auto node = std::dynamic_pointer_cast<const ITypeNode>(tables->GetClass(*name));
      if (!node || !visited->insert(node.get()).second) continue;
      result.push_back(std::move(node));
    }
  }
  return result;
}

std::shared_ptr<const Tables::ITableFunction> TraitHelpers::FindTraitMethod(const Ast::TypeNode& type, Tables::VisitedTypes* visited,
                                                                           const Syntax::Name& name) {
  if (type.TraitUses().empty()) return nullptr;
  auto tables = TablesOf(type);
  if (!tables) return nullptr;
  // `T::m as n` and `m as n` bring m in under the name n.
  for (SA::TraitsUse* use : type.TraitUses()) {
    SA::TraitAdaptationBlock* block = use->TraitAdaptationBlock();
    if (!block) continue;
    for (SA::TraitAdaptation* adaptation : block->Adaptations()) {
      auto* alias = dynamic_cast<SA::TraitAdaptationAlias*>(adaptation);
      if (!alias || alias->NewName().Name.IsEmpty() || !alias->NewName().Name.Equals(name)) continue;
      const auto& member = alias->TraitMemberName();
      auto lookIn = [&](const SA::TypeRef* trait) -> std::shared_ptr<const Tables::ITableFunction> {
        auto traitName = NameOf(trait);
        auto traitType = traitName ? tables->GetClass(*traitName) : nullptr;
        return traitType ? traitType->GetMethod(member.Member.Name, nullptr) : nullptr;
      };
      if (member.Trait) {
        if (auto found = lookIn(member.Trait)) return found;
      } else {
        for (SA::TraitsUse* other : type.TraitUses())
          for (SA::TypeRef* trait : other->TraitsList())
            if (auto found = lookIn(trait)) return found;
      }
    }
  }
  // `A::m insteadof B` hides B's m.
  auto excluded = [&](const Syntax::QualifiedName& trait) {
    for (SA::TraitsUse* use : type.TraitUses()) {
      SA::TraitAdaptationBlock* block = use->TraitAdaptationBlock();
      if (!block) continue;
      for (SA::TraitAdaptation* adaptation : block->Adaptations()) {
        auto* precedence = dynamic_cast<SA::TraitAdaptationPrecedence*>(adaptation);
        if (!precedence || !precedence->TraitMemberName().Member.Name.Equals(name)) continue;
        for (SA::TypeRef* ignored : precedence->IgnoredTypes())
          if (auto ignoredName = NameOf(ignored); ignoredName && *ignoredName == trait) return true;
      }
    }
    return false;
  };
  Tables::VisitedTypes own;
  if (!visited) visited = &own;
  visited->insert(&type);
  for (SA::TraitsUse* use : type.TraitUses()) {
    for (SA::TypeRef* trait : use->TraitsList()) {
      auto traitName = NameOf(trait);
      if (!traitName || excluded(*traitName)) continue;
      auto traitType = tables->GetClass(*traitName);
      if (!traitType || !visited->insert(traitType.get()).second) continue;
      if (auto found = traitType->GetMethod(name, visited)) return found;
    }
  }
  return nullptr;
}

}  // namespace Quillon::PHP::Nodes::Helpers
