#include "model/project/TraitHelpers.h"

#include <mutex>
#include <optional>
#include <typeinfo>

#include "analysis/flow/MergedTableNodes.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/TypeNode.h"
#include "model/library/AliasedMethodNode.h"
#include "model/library/LibraryTypeNode.h"
#include "syntax/PropertyCollection.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"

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

// A trait name declared several times stands for its first declarations
// only: a name in many files costs a bounded walk.
constexpr size_t MaxTraitDeclarations = 5;
template <class F>
void ForEachDeclaration(const std::shared_ptr<const Tables::ITableType>& type, F&& visit) {
  if (!type) return;
  // A type test first: a failing cast walks the whole hierarchy of the type.
  if (typeid(*type) == typeid(ControlFlow::Analysis::Tables::MergedClass)) {
    const auto& parts = dynamic_cast<const ControlFlow::Analysis::Tables::MergedClass&>(*type).Parts();
    for (size_t i = 0; i < parts.size() && i < MaxTraitDeclarations; ++i)
      if (parts[i] && !visit(parts[i])) return;
    return;
  }
  visit(type);
}

// Whether asking the type for a member can lead through trait uses of its
// own (and so back to a type being asked); unknown kinds of types may.
bool MayUseTraits(const Tables::ITableType* type) {
  // Casts to the exact type are cheap; to a wrong one they are not.
  const std::type_info& kind = typeid(*type);
  if (kind == typeid(Library::LibraryTypeNode)) return !dynamic_cast<const Library::LibraryTypeNode&>(*type).TraitUses().empty();
  if (kind == typeid(Ast::TypeNode)) return !dynamic_cast<const Ast::TypeNode&>(*type).TraitUses().empty();
  return true;
}

}  // namespace

TraitHelpers::Host TraitHelpers::HostOf(const Ast::TypeNode& type) {
  Host host;
  host.Type = &type;
  host.Owner = &type;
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
      ForEachDeclaration(tables->GetClass(*name), [&](const std::shared_ptr<const Tables::ITableType>& declaration) {
        auto node = FastPointerCast<const ITypeNode>(declaration);
        if (node && visited->insert(node.get()).second) result.push_back(std::move(node));
        return true;
      });
    }
  }
  return result;
}

namespace {

// The rules of one adaptation block, read once: each "as" rule with the
// trait it names, each "insteadof" rule with the traits it excludes. Kept on
// the block; two threads that build it at once build equal tables and one
// of them is kept. Statements without a block share the one empty table.
struct RuleTable {
  struct Alias {
    const SA::TraitAdaptationAlias* Rule;
    std::optional<Syntax::QualifiedName> Trait;
  };
  struct Precedence {
    Syntax::Name Member;
    std::vector<Syntax::QualifiedName> Ignored;
  };
  std::vector<Alias> Aliases;
  std::vector<Precedence> Precedences;

  static const RuleTable& Empty() {
    static const RuleTable empty;
    return empty;
  }
  static std::shared_ptr<const RuleTable> Build(const SA::TraitAdaptationBlock& block) {
    auto table = std::make_shared<RuleTable>();
    for (SA::TraitAdaptation* adaptation : block.Adaptations()) {
      if (auto* alias = FastCast<SA::TraitAdaptationAlias>(adaptation)) {
        table->Aliases.push_back({alias, NameOf(alias->TraitMemberName().Trait)});
      } else if (auto* precedence = FastCast<SA::TraitAdaptationPrecedence>(adaptation)) {
        Precedence rule{precedence->TraitMemberName().Member.Name, {}};
        for (SA::TypeRef* ignored : precedence->IgnoredTypes())
          if (auto name = NameOf(ignored)) rule.Ignored.push_back(std::move(*name));
        table->Precedences.push_back(std::move(rule));
      }
    }
    return table;
  }
};

struct CachedRuleTable {
  std::shared_ptr<const RuleTable> Table;
};

const RuleTable& RulesOf(const SA::TraitAdaptationBlock* block) {
  if (!block || block->Adaptations().empty()) return RuleTable::Empty();
  CachedRuleTable cached;
  if (block->TryGetProperty(cached) && cached.Table) return *cached.Table;
  std::lock_guard lock(Syntax::PropertyLockFor(block));
  if (block->TryGetProperty(cached) && cached.Table) return *cached.Table;
  cached.Table = RuleTable::Build(*block);
  const_cast<SA::TraitAdaptationBlock*>(block)->SetProperty(cached);
  // The bag keeps the table for the block's life.
  return *cached.Table;
}

// The "as" rule of the block for the trait's member: the last rule naming the
// member without a trait, or with this trait.
const SA::TraitAdaptationAlias* IsAliased(const SA::TraitAdaptationBlock* block, const Syntax::QualifiedName& trait,
                                          const Syntax::Name& member) {
  const RuleTable::Alias* found = nullptr;
  for (const RuleTable::Alias& alias : RulesOf(block).Aliases)
    if (alias.Rule->TraitMemberName().Member.Name.Equals(member)) found = &alias;
  if (!found) return nullptr;
  return !found->Trait || *found->Trait == trait ? found->Rule : nullptr;
}

// An "insteadof" rule of this or a later statement excludes the trait's member.
bool IsHidden(std::span<SA::TraitsUse* const> uses, size_t start, const Syntax::QualifiedName& trait, const Syntax::Name& member) {
  for (size_t i = start; i < uses.size(); ++i) {
    for (const RuleTable::Precedence& precedence : RulesOf(uses[i]->TraitAdaptationBlock()).Precedences) {
      if (!precedence.Member.Equals(member)) continue;
      for (const Syntax::QualifiedName& ignored : precedence.Ignored)
        if (ignored == trait) return true;
    }
  }
  return false;
}

bool HasNewName(const SA::TraitAdaptationAlias* rule) { return rule && !rule->NewName().Name.IsEmpty(); }

// The method as the using type sees it under the rule.
std::shared_ptr<const Tables::ITableFunction> Adapt(const TraitHelpers::Host& host, std::shared_ptr<const Tables::ITableFunction> method,
                                                    const SA::TraitAdaptationAlias* rule) {
  auto node = FastPointerCast<const IMethodNode>(method);
  if (!rule || !node) return method;
  Syntax::PhpMemberAttributes attributes = node->MemberAttributes();
  if (auto modifiers = rule->NewModifiers())
    attributes = static_cast<Syntax::PhpMemberAttributes>((static_cast<uint16_t>(attributes) & ~3u) | static_cast<uint16_t>(*modifiers));
  Syntax::Name name = HasNewName(rule) ? rule->NewName().Name : node->MemberName();
  return std::make_shared<const Library::AliasedMethodNode>(node, std::move(name), attributes,
                                                            host.Owner ? host.Owner : FastCast<const BaseNode>(host.Type),
                                                            host.Type ? host.Type->QualifiedName() : Syntax::QualifiedName());
}

}  // namespace

std::shared_ptr<const Tables::ITableFunction> TraitHelpers::FindTraitMethod(const Host& host, Tables::VisitedTypes* visited,
                                                                           const Syntax::Name& name) {
  if (host.Uses.empty() || !host.Tables) return nullptr;
  // The guard against traits that use each other is made only when a trait
  // uses traits itself: the usual look-up allocates nothing.
  std::optional<Tables::VisitedTypes> own;
  if (visited) visited->insert(host.Type);
  auto guard = [&]() {
    if (!visited) {
      visited = &own.emplace();
      visited->insert(host.Type);
    }
    return visited;
  };
  for (size_t j = 0; j < host.Uses.size(); ++j) {
    SA::TraitsUse* use = host.Uses[j];
    SA::TraitAdaptationBlock* block = use->TraitAdaptationBlock();
    // `m as n` brings m in under the name n.
    const SA::TraitAdaptationAlias* byNewName = nullptr;
    for (const RuleTable::Alias& alias : RulesOf(block).Aliases)
      if (HasNewName(alias.Rule) && alias.Rule->NewName().Name.Equals(name)) byNewName = alias.Rule;
    const Syntax::Name search = byNewName ? byNewName->TraitMemberName().Member.Name : name;
    SA::TypeRef* qualifier = byNewName ? byNewName->TraitMemberName().Trait : nullptr;
    std::span<SA::TypeRef* const> list(use->TraitsList().begin(), use->TraitsList().end());
    if (qualifier && list.size() > 1) list = std::span<SA::TypeRef* const>(&qualifier, 1);
    for (SA::TypeRef* trait : list) {
      auto traitName = NameOf(trait);
      if (!traitName) continue;
      if (IsHidden(host.Uses, j, *traitName, search) && !HasNewName(byNewName)) continue;
      std::shared_ptr<const Tables::ITableFunction> found;
      ForEachDeclaration(host.Tables->GetClass(*traitName), [&](const std::shared_ptr<const Tables::ITableType>& traitType) {
        if (visited || MayUseTraits(traitType.get())) {
          if (!guard()->insert(traitType.get()).second) return true;
        }
        found = traitType->GetMethod(search, visited);
        return found == nullptr;
      });
      if (!found) continue;
      const SA::TraitAdaptationAlias* rule = byNewName ? byNewName : IsAliased(block, *traitName, search);
      // Asked by its own name, a method that "as" also renames keeps that
      // name (PHP offers both); only a change of visibility applies.
      if (!byNewName && HasNewName(rule)) rule = nullptr;
      return Adapt(host, std::move(found), rule);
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
      std::vector<std::shared_ptr<const ITypeNode>> declarations;
      ForEachDeclaration(host.Tables->GetClass(*traitName), [&](const std::shared_ptr<const Tables::ITableType>& declaration) {
        auto node = FastPointerCast<const ITypeNode>(declaration);
        if (node && visited->insert(node.get()).second) declarations.push_back(std::move(node));
        return true;
      });
      for (const auto& traitType : declarations)  // each declaration once, in order
      for (const auto& method : traitType->Methods()) {
        if (!method) continue;
        const Syntax::QualifiedName declaring = method->MemberOf();
        const Syntax::Name member = method->MemberName();
        const bool hidden = IsHidden(host.Uses, i, declaring, member);
        if (const SA::TraitAdaptationAlias* rule = IsAliased(block, declaring, member)) {
          result.push_back(FastPointerCast<const IMethodNode>(Adapt(host, method, rule)));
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
