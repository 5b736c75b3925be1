#include "model/project/TraitHelpers.h"

#include "model/ast/AstHelpers.h"
#include "model/ast/TypeNode.h"
#include "model/library/AliasedMethodNode.h"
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

TraitHelpers::Host TraitHelpers::HostOf(const Ast::TypeNode& type) {
  Host host;
  host.Type = &type;
  host.Uses = type.TraitUses();
  if (!host.Uses.empty()) host.Tables = TablesOf(type);
  return host;
}

std::vector<std::shared_ptr<const ITypeNode>> TraitHelpers::GetUsedTraits(const Ast::TypeNode& type, Tables::VisitedTypes* visited) {
  if (type.TraitUses().empty()) return {};
  return GetUsedTraits(HostOf(type), visited);
}

std::shared_ptr<const Tables::ITableFunction> TraitHelpers::FindTraitMethod(const Ast::TypeNode& type, Tables::VisitedTypes* visited,
                                                                           const Syntax::Name& name) {
  if (type.TraitUses().empty()) return nullptr;
  return FindTraitMethod(HostOf(type), visited, name);
}

std::vector<std::shared_ptr<const ITypeNode>> TraitHelpers::GetUsedTraits(const Host& host, Tables::VisitedTypes* visited) {
  std::vector<std::shared_ptr<const ITypeNode>> result;
  if (host.Uses.empty() || !host.Tables) return result;
  const auto& tables = host.Tables;
  Tables::VisitedTypes own;
  if (!visited) visited = &own;
  visited->insert(host.Type);
  for (SA::TraitsUse* use : host.Uses) {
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

namespace {

// The "as" rule of the block for the trait's member: the last rule naming the
// member without a trait, or with this trait.
const SA::TraitAdaptationAlias* IsAliased(const SA::TraitAdaptationBlock* block, const Syntax::QualifiedName& trait,
                                          const Syntax::Name& member) {
  if (!block) return nullptr;
  const SA::TraitAdaptationAlias* found = nullptr;
  for (SA::TraitAdaptation* adaptation : block->Adaptations()) {
    auto* alias = dynamic_cast<SA::TraitAdaptationAlias*>(adaptation);
    if (alias && alias->TraitMemberName().Member.Name.Equals(member)) found = alias;
  }
  if (!found) return nullptr;
  auto qualifier = NameOf(found->TraitMemberName().Trait);
  return !qualifier || *qualifier == trait ? found : nullptr;
}

// An "insteadof" rule of this or a later statement excludes the trait's member.
bool IsHidden(std::span<SA::TraitsUse* const> uses, size_t start, const Syntax::QualifiedName& trait, const Syntax::Name& member) {
  for (size_t i = start; i < uses.size(); ++i) {
    SA::TraitAdaptationBlock* block = uses[i]->TraitAdaptationBlock();
    if (!block) continue;
    for (SA::TraitAdaptation* adaptation : block->Adaptations()) {
      auto* precedence = dynamic_cast<SA::TraitAdaptationPrecedence*>(adaptation);
      if (!precedence || !precedence->TraitMemberName().Member.Name.Equals(member)) continue;
      for (SA::TypeRef* ignored : precedence->IgnoredTypes())
        if (auto name = NameOf(ignored); name && *name == trait) return true;
    }
  }
  return false;
}

bool HasNewName(const SA::TraitAdaptationAlias* rule) { return rule && !rule->NewName().Name.IsEmpty(); }

// The method as the using type sees it under the rule.
std::shared_ptr<const Tables::ITableFunction> Adapt(const TraitHelpers::Host& host, std::shared_ptr<const Tables::ITableFunction> method,
                                                    const SA::TraitAdaptationAlias* rule) {
  auto node = std::dynamic_pointer_cast<const IMethodNode>(method);
  if (!rule || !node) return method;
  Syntax::PhpMemberAttributes attributes = node->MemberAttributes();
  if (auto modifiers = rule->NewModifiers())
    attributes = static_cast<Syntax::PhpMemberAttributes>((static_cast<uint16_t>(attributes) & ~3u) | static_cast<uint16_t>(*modifiers));
  Syntax::Name name = HasNewName(rule) ? rule->NewName().Name : node->MemberName();
  return std::make_shared<const Library::AliasedMethodNode>(node, std::move(name), attributes, dynamic_cast<const BaseNode*>(host.Type),
                                                            host.Type ? host.Type->QualifiedName() : Syntax::QualifiedName());
}

}  // namespace

std::shared_ptr<const Tables::ITableFunction> TraitHelpers::FindTraitMethod(const Host& host, Tables::VisitedTypes* visited,
                                                                           const Syntax::Name& name) {
  if (host.Uses.empty() || !host.Tables) return nullptr;
  Tables::VisitedTypes own;
  if (!visited) visited = &own;
  visited->insert(host.Type);
  for (size_t j = 0; j < host.Uses.size(); ++j) {
    SA::TraitsUse* use = host.Uses[j];
    SA::TraitAdaptationBlock* block = use->TraitAdaptationBlock();
    // `m as n` brings m in under the name n.
    const SA::TraitAdaptationAlias* byNewName = nullptr;
    if (block) {
      for (SA::TraitAdaptation* adaptation : block->Adaptations()) {
        auto* alias = dynamic_cast<SA::TraitAdaptationAlias*>(adaptation);
        if (HasNewName(alias) && alias->NewName().Name.Equals(name)) byNewName = alias;
      }
    }
    const Syntax::Name search = byNewName ? byNewName->TraitMemberName().Member.Name : name;
    SA::TypeRef* qualifier = byNewName ? byNewName->TraitMemberName().Trait : nullptr;
    std::span<SA::TypeRef* const> list(use->TraitsList().begin(), use->TraitsList().end());
    if (qualifier && list.size() > 1) list = std::span<SA::TypeRef* const>(&qualifier, 1);
    for (SA::TypeRef* trait : list) {
      auto traitName = NameOf(trait);
      if (!traitName) continue;
      auto traitType = host.Tables->GetClass(*traitName);
      if (!traitType || !visited->insert(traitType.get()).second) continue;
      if (IsHidden(host.Uses, j, *traitName, search) && !HasNewName(byNewName)) continue;
      auto method = traitType->GetMethod(search, visited);
      if (!method) continue;
      const SA::TraitAdaptationAlias* rule = byNewName ? byNewName : IsAliased(block, *traitName, search);
      // Asked by its own name, a method that "as" also renames keeps that
      // name (PHP offers both); only a change of visibility applies.
      if (!byNewName && HasNewName(rule)) rule = nullptr;
      return Adapt(host, std::move(method), rule);
    }
  }
  return nullptr;
}

std::vector<std::shared_ptr<const IMethodNode>> TraitHelpers::EnumerateTraitMethods(const Host& host, Tables::VisitedTypes* visited) {
  std::vector<std::shared_ptr<const IMethodNode>> result;
  if (host.Uses.empty() || !host.Tables) return result;
  Tables::VisitedTypes own;
  if (!visited) visited = &own;
  visited->insert(host.Type);
  for (size_t i = 0; i < host.Uses.size(); ++i) {
    SA::TraitsUse* use = host.Uses[i];
    SA::TraitAdaptationBlock* block = use->TraitAdaptationBlock();
    for (SA::TypeRef* trait : use->TraitsList()) {
      auto traitName = NameOf(trait);
      if (!traitName) continue;
      auto traitType = std::dynamic_pointer_cast<const ITypeNode>(host.Tables->GetClass(*traitName));
      if (!traitType || !visited->insert(traitType.get()).second) continue;
      for (const auto& method : traitType->Methods()) {
        if (!method) continue;
        const Syntax::QualifiedName declaring = method->MemberOf();
        const Syntax::Name member = method->MemberName();
        const bool hidden = IsHidden(host.Uses, i, declaring, member);
        if (const SA::TraitAdaptationAlias* rule = IsAliased(block, declaring, member)) {
          result.push_back(std::dynamic_pointer_cast<const IMethodNode>(Adapt(host, method, rule)));
          if (HasNewName(rule) && !rule->NewName().Name.Equals(member) && !hidden) result.push_back(method);
        } else if (!hidden) {
          result.push_back(method);
        }
      }
    }
  }
  return result;
}

}  // namespace Quillon::PHP::Nodes::Helpers
