#include "model/project/TraitHelpers.h"

#include <mutex>
#include <optional>
#include <typeinfo>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/TypeNode.h"
#include "model/library/AliasedMethodNode.h"
#include "model/library/LibraryTypeNode.h"
#include "platform/FastCast.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/PropertyCollection.h"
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

// A trait name declared several times stands for its first declarations
// only: a name in many files costs a bounded walk.
constexpr size_t MaxTraitDeclarations = 5;
template <class F>
void ForEachDeclaration(const std::shared_ptr<const Tables::ITableType>& type, F&& visit) {
  if (!type) return;
  // The remembering cast: a type test against a class the object is not
  // compares the classes' names.
  if (const auto* merged = FastCast<const ControlFlow::Analysis::Tables::MergedClass>(type.get())) {
    const auto& parts = merged->Parts();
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
  if (kind == typeid(Library::LibraryTypeNode)) return !FastCast<const Library::LibraryTypeNode>(type)->TraitUses().empty();
  if (kind == typeid(Ast::TypeNode)) return !FastCast<const Ast::TypeNode>(type)->TraitUses().empty();
  return true;
}

bool HasNewName(const SA::TraitAdaptationAlias* rule) { return rule && !rule->NewName().Name.IsEmpty(); }

// The rules of one adaptation block, read once: each "as" rule with the
// trait it names, each "insteadof" rule with the traits it excludes. Kept on
// the block; two threads that build it at once build equal tables and one
// of them is kept. Statements without a block share the one empty table.
struct RuleTable {
  // The names of the rule and their hashes are kept beside it, so that a
  // look-up compares integers of one array before it reads any text.
  struct Alias {
    const SA::TraitAdaptationAlias* Rule = nullptr;
    std::optional<Syntax::QualifiedName> Trait;
    Syntax::Name Member;
    // Empty when the rule keeps the name.
    Syntax::Name NewName;
    int32_t MemberHash = 0;
    int32_t NewNameHash = 0;
    bool Renames = false;
    bool NamesMember(const Syntax::Name& name) const { return MemberHash == name.GetHashCode() && Member.Equals(name); }
    bool RenamesTo(const Syntax::Name& name) const { return Renames && NewNameHash == name.GetHashCode() && NewName.Equals(name); }
  };
  struct Precedence {
    Syntax::Name Member;
    std::vector<Syntax::QualifiedName> Ignored;
  };
  std::vector<Alias> Aliases;
  std::vector<Precedence> Precedences;

  static const std::shared_ptr<const RuleTable>& Empty() {
    static const std::shared_ptr<const RuleTable> empty = std::make_shared<const RuleTable>();
    return empty;
  }
  static std::shared_ptr<const RuleTable> Build(const SA::TraitAdaptationBlock& block) {
    auto table = std::make_shared<RuleTable>();
    for (SA::TraitAdaptation* adaptation : block.Adaptations()) {
      if (auto* alias = FastCast<SA::TraitAdaptationAlias>(adaptation)) {
        Alias entry;
        entry.Rule = alias;
        entry.Trait = NameOf(alias->TraitMemberName().Trait);
        entry.Member = alias->TraitMemberName().Member.Name;
        entry.MemberHash = entry.Member.GetHashCode();
        entry.Renames = HasNewName(alias);
        if (entry.Renames) {
          entry.NewName = alias->NewName().Name;
          entry.NewNameHash = entry.NewName.GetHashCode();
        }
        table->Aliases.push_back(std::move(entry));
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

std::shared_ptr<const RuleTable> RulesOf(const SA::TraitAdaptationBlock* block) {
  if (!block || block->Adaptations().empty()) return RuleTable::Empty();
  CachedRuleTable cached;
  if (block->TryGetProperty(cached) && cached.Table) return cached.Table;
  std::lock_guard lock(Syntax::PropertyLockFor(block));
  if (block->TryGetProperty(cached) && cached.Table) return cached.Table;
  cached.Table = RuleTable::Build(*block);
  const_cast<SA::TraitAdaptationBlock*>(block)->SetProperty(cached);
  // The bag keeps the table for the block's life.
  return cached.Table;
}

}  // namespace

struct TraitHelpers::UseTable {
  struct Use {
    // Per entry of the statement's trait list: its name (none for an entry
    // that names nothing) and what its `@use` says of it.
    std::vector<std::optional<Syntax::QualifiedName>> Traits;
    std::vector<TypeRef::QualifiedNameSpec> Specs;
    std::shared_ptr<const RuleTable> Rules;
    // The statement's "as" rules within Aliases.
    uint32_t AliasBegin = 0;
    uint32_t AliasEnd = 0;
    bool Binds = false;
  };
  // A trait method adapted for the type, made once: the table keeps it and
  // hands it out as a node of the library.
  // Published at the head of a list that only grows: readers walk it
  // without a lock, makers take AdaptedLock.
  struct Adapted {
    size_t Use;
    const void* Method;
    const SA::TraitAdaptationAlias* Rule;
    std::unique_ptr<const Library::AliasedMethodNode> Node;
    const Adapted* Next;
  };

  std::vector<Use> Uses;
  // The "as" rules of all statements in statement order, copied together
  // so that a look-up reads one array.
  std::vector<RuleTable::Alias> Aliases;
  bool AnyPrecedence = false;
  // The using type's, for reading the arguments of its uses; only when one binds.
  std::shared_ptr<const Syntax::NamingContext> Naming;
  std::mutex AdaptedLock;
  std::atomic<const Adapted*> Made{nullptr};

  ~UseTable() {
    for (const Adapted* made = Made.load(std::memory_order_acquire); made;) {
      const Adapted* next = made->Next;
      delete made;
      made = next;
    }
  }
  UseTable(const UseTable&) = delete;
  UseTable& operator=(const UseTable&) = delete;

  const Adapted* FindAdapted(size_t use, const void* method, const SA::TraitAdaptationAlias* rule) const {
    for (const Adapted* made = Made.load(std::memory_order_acquire); made; made = made->Next)
      if (made->Use == use && made->Method == method && made->Rule == rule) return made;
    return nullptr;
  }

  std::span<const RuleTable::Alias> AliasesOf(size_t use) const {
    return std::span<const RuleTable::Alias>(Aliases.data() + Uses[use].AliasBegin, Uses[use].AliasEnd - Uses[use].AliasBegin);
  }

  UseTable(std::span<SA::TraitsUse* const> uses, const Tables::ITableType& type) {
    Uses.reserve(uses.size());
    bool anyBinds = false;
    for (SA::TraitsUse* statement : uses) {
      Use& use = Uses.emplace_back();
      use.Rules = RulesOf(statement->TraitAdaptationBlock());
      use.AliasBegin = static_cast<uint32_t>(Aliases.size());
      Aliases.insert(Aliases.end(), use.Rules->Aliases.begin(), use.Rules->Aliases.end());
      use.AliasEnd = static_cast<uint32_t>(Aliases.size());
      AnyPrecedence |= !use.Rules->Precedences.empty();
      // A `@use Tr<Foo>` (or its psalm-, phpstan- forms) in the statement's doc comment.
      std::shared_ptr<SA::IDocBlock> doc = SA::PHPDocBlockHelper::GetDocComment(*statement);
      for (SA::TypeRef* trait : statement->TraitsList()) {
        auto name = NameOf(trait);
        TypeRef::QualifiedNameSpec spec;
        if (name && doc) {
          spec = ControlFlow::TypeRef::Helpers::PHPDoc::GetTraitUseSpec(doc.get(), *name);
          if (spec.Spec && !spec.Spec->empty()) use.Binds = true;
        }
        // Keys of the tables are not fully qualified: asking without the flag copies nothing.
        if (name && name->IsFullyQualifiedName()) name = name->WithFullyQualified(false);
        use.Traits.push_back(std::move(name));
        use.Specs.push_back(std::move(spec));
      }
      anyBinds |= use.Binds;
    }
    if (anyBinds) Naming = ControlFlow::NameUtils::CreateNamingContext(FastCast<const INode>(&type));
  }

  const Syntax::QualifiedName* TraitAt(size_t use, size_t index) const {
    const auto& name = Uses[use].Traits[index];
    return name ? &*name : nullptr;
  }

  // The "as" rule of the statement for the trait's member: the last rule
  // naming the member without a trait, or with this trait.
  const SA::TraitAdaptationAlias* IsAliased(size_t use, const Syntax::QualifiedName& trait, const Syntax::Name& member) const {
    const RuleTable::Alias* found = nullptr;
    for (const RuleTable::Alias& alias : AliasesOf(use))
      if (alias.NamesMember(member)) found = &alias;
    if (!found) return nullptr;
    return !found->Trait || found->Trait->Equals(trait) ? found->Rule : nullptr;
  }

  // An "insteadof" rule of this or a later statement excludes the trait's member.
  bool IsHidden(size_t start, const Syntax::QualifiedName& trait, const Syntax::Name& member) const {
    if (!AnyPrecedence) return false;
    for (size_t i = start; i < Uses.size(); ++i) {
      for (const RuleTable::Precedence& precedence : Uses[i].Rules->Precedences) {
        if (!precedence.Member.Equals(member)) continue;
        for (const Syntax::QualifiedName& ignored : precedence.Ignored)
          if (ignored.Equals(trait)) return true;
      }
    }
    return false;
  }
};

TraitHelpers::UseTableSlot::~UseTableSlot() { delete table_.load(std::memory_order_acquire); }

const TraitHelpers::UseTable* TraitHelpers::UseTableSlot::Get(std::span<SA::TraitsUse* const> uses, const Tables::ITableType& type) const {
  if (UseTable* table = table_.load(std::memory_order_acquire)) return table;
  auto made = std::make_unique<UseTable>(uses, type);
  UseTable* expected = nullptr;
  if (table_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
  return expected;
}

namespace {

using UseTable = TraitHelpers::UseTable;

// The table of the query: the host's own, or one read for this query alone.
struct QueryTable {
  const UseTable* Table;
  std::unique_ptr<UseTable> Own;
  explicit QueryTable(const TraitHelpers::Host& host) : Table(host.Table) {
    if (!Table && host.Type) {
      Own = std::make_unique<UseTable>(host.Uses, *host.Type);
      Table = Own.get();
    }
  }
  const UseTable* operator->() const { return Table; }
};

const Tables::ITables* TablesOf(const TraitHelpers::Host& host) { return host.BorrowedTables ? host.BorrowedTables : host.Tables.get(); }

bool InLibrary(const IMethodNode* node, const Library::LibraryNode* library) {
  auto* libraryNode = FastCast<const Library::BaseLibraryNode>(node);
  return libraryNode && libraryNode->LibraryNode() == library;
}

// The method as the using type sees it through statement `use`, trait entry
// `index`, under the rule: renamed or with another visibility, and with the
// trait's templates bound when the use gives them arguments.
// Whether Adapt changes the method found through statement `use`, entry
// `index`, under the rule.
bool Adapts(const UseTable& table, size_t use, size_t index, const SA::TraitAdaptationAlias* rule) {
  if (rule) return true;
  const TypeRef::QualifiedNameSpec& spec = table.Uses[use].Specs[index];
  return spec.Spec && !spec.Spec->empty();
}

std::shared_ptr<const Tables::ITableFunction> Adapt(const TraitHelpers::Host& host, const UseTable& table, size_t use, size_t index,
                                                    std::shared_ptr<const Tables::ITableFunction> method,
                                                    const std::shared_ptr<const ITypeNode>& trait, const SA::TraitAdaptationAlias* rule) {
  const TypeRef::QualifiedNameSpec& spec = table.Uses[use].Specs[index];
  const bool binds = spec.Spec && !spec.Spec->empty() && trait;
  const IMethodNode* node = FastCast<const IMethodNode>(method.get());
  if ((!rule && !binds) || !node) return method;
  // A library's own trait methods, adapted for one of its types, are made
  // once; they point at the trait and its method without owning them (the
  // library that hands them out keeps all three, and the method's owner,
  // that library, is the owner of the answer).
  const bool once = host.Library && InLibrary(node, host.Library);
  if (once)
    if (const UseTable::Adapted* made = table.FindAdapted(use, node, rule))
      return std::shared_ptr<const Tables::ITableFunction>(std::move(method), made->Node.get());
  Syntax::PhpMemberAttributes attributes = node->MemberAttributes();
  if (rule)
    if (auto modifiers = rule->NewModifiers())
      attributes = static_cast<Syntax::PhpMemberAttributes>((static_cast<uint16_t>(attributes) & ~3u) | static_cast<uint16_t>(*modifiers));
  Syntax::Name name = HasNewName(rule) ? rule->NewName().Name : node->MemberName();
  const BaseNode* owner = host.Owner ? host.Owner : FastCast<const BaseNode>(host.Type);
  // The using type and the trait, whenever known, read self, parent and
  // templates of the method's types in the using type.
  Library::AliasedMethodNode::TraitUse traitUse;
  traitUse.ContainingType = FastCast<const ITypeNode>(host.Type);
  if (traitUse.ContainingType) traitUse.TraitType = trait;
  if (binds) {
    traitUse.Spec = spec;
    traitUse.Naming = table.Naming;
  }
  if (once) {
    auto& shared = const_cast<UseTable&>(table);
    std::lock_guard lock(shared.AdaptedLock);
    if (const UseTable::Adapted* made = table.FindAdapted(use, node, rule))
      return std::shared_ptr<const Tables::ITableFunction>(std::move(method), made->Node.get());
    if (traitUse.TraitType) traitUse.TraitType = std::shared_ptr<const ITypeNode>(std::shared_ptr<const void>(), trait.get());
    auto made = std::make_unique<UseTable::Adapted>(UseTable::Adapted{
        use, node, rule,
        std::make_unique<const Library::AliasedMethodNode>(std::shared_ptr<const IMethodNode>(std::shared_ptr<const void>(), node),
                                                           std::move(name), attributes, owner,
                                                           host.Type ? host.Type->QualifiedName() : Syntax::QualifiedName(),
                                                           std::move(traitUse)),
        shared.Made.load(std::memory_order_relaxed)});
    const Library::AliasedMethodNode* adapted = made->Node.get();
    shared.Made.store(made.release(), std::memory_order_release);
    return std::shared_ptr<const Tables::ITableFunction>(std::move(method), adapted);
  }
  return std::make_shared<const Library::AliasedMethodNode>(FastPointerCast<const IMethodNode>(std::move(method)), std::move(name),
                                                            attributes, owner,
                                                            host.Type ? host.Type->QualifiedName() : Syntax::QualifiedName(),
                                                            std::move(traitUse));
}

// Each declaration of each trait the host's statements name, once per query
// (the visited set, made for the query when none is given, remembers them),
// as visit(table, statement, entry, trait); nothing without statements or tables.
template <class F>
void ForEachUsedTrait(const TraitHelpers::Host& host, Tables::VisitedTypes* visited, F&& visit) {
  const Tables::ITables* tables = TablesOf(host);
  if (host.Uses.empty() || !tables) return;
  const QueryTable table(host);
  Tables::VisitedTypes own;
  if (!visited) visited = &own;
  visited->insert(host.Type);
  for (size_t j = 0; j < table->Uses.size(); ++j) {
    for (size_t k = 0; k < table->Uses[j].Traits.size(); ++k) {
      const Syntax::QualifiedName* name = table->TraitAt(j, k);
      if (!name) continue;
      ForEachDeclaration(tables->GetClass(*name), [&](const std::shared_ptr<const Tables::ITableType>& declaration) {
        auto node = FastPointerCast<const ITypeNode>(declaration);
        if (node && visited->insert(node.get()).second) visit(*table.Table, j, k, node);
        return true;
      });
    }
  }
}

}  // namespace

TraitHelpers::Host TraitHelpers::HostOf(const Ast::TypeNode& type) {
  Host host;
  host.Type = &type;
  host.Owner = &type;
  host.Uses = type.TraitUses();
  if (!host.Uses.empty()) {
    host.Tables = TablesOf(type);
    host.Table = type.TraitUseTable().Get(host.Uses, type);
  }
  return host;
}

bool TraitHelpers::IsMethodAliased(const ITypeNode* type, const Syntax::QualifiedName& trait, const Syntax::Name& method,
                                   Syntax::Name& effective) {
  effective = method;
  if (method.IsEmpty() || !type) return false;
  // Only the statements are read: no tables are needed to see the rules.
  Host host;
  if (const auto* parsed = FastCast<const Ast::TypeNode>(type)) {
    host.Type = parsed;
    host.Uses = parsed->TraitUses();
    if (!host.Uses.empty()) host.Table = parsed->TraitUseTable().Get(host.Uses, *parsed);
  } else if (const auto* library = FastCast<const Library::LibraryTypeNode>(type)) {
    host.Type = library;
    host.Uses = library->TraitUses();
    if (!host.Uses.empty()) host.Table = library->TraitUseTable().Get(host.Uses, *library);
  } else {
    return false;
  }
  if (host.Uses.empty()) return false;
  const QueryTable table(host);
  for (size_t j = 0; j < table->Uses.size(); ++j) {
    const SA::TraitAdaptationAlias* rule = table->IsAliased(j, trait, method);
    if (!HasNewName(rule)) continue;
    effective = rule->NewName().Name;
    return !effective.Equals(method);
  }
  return false;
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

std::vector<std::shared_ptr<const IMethodNode>> TraitHelpers::EnumerateTraitMethods(const Ast::TypeNode& type, Tables::VisitedTypes* visited) {
  if (type.TraitUses().empty()) return {};
  return EnumerateTraitMethods(HostOf(type), visited);
}

std::vector<std::shared_ptr<const IMethodNode>> TraitHelpers::TraitMethods(const ITypeNode& trait, Tables::VisitedTypes* visited) {
  if (const auto* members = FastCast<const ITypeNodeEx>(&trait)) return members->GetMethods(visited, MemberSources::All);
  return trait.Methods();
}
std::vector<std::shared_ptr<const IFieldNode>> TraitHelpers::TraitFields(const ITypeNode& trait, Tables::VisitedTypes* visited) {
  if (const auto* members = FastCast<const ITypeNodeEx>(&trait)) return members->GetFields(visited, MemberSources::All);
  return trait.Fields();
}
std::vector<std::shared_ptr<const IConstantNode>> TraitHelpers::TraitConstants(const ITypeNode& trait, Tables::VisitedTypes* visited) {
  if (const auto* members = FastCast<const ITypeNodeEx>(&trait)) return members->GetConstants(visited, MemberSources::All);
  return trait.Constants();
}

std::vector<std::shared_ptr<const ITypeNode>> TraitHelpers::GetUsedTraits(const Host& host, Tables::VisitedTypes* visited) {
  std::vector<std::shared_ptr<const ITypeNode>> result;
  ForEachUsedTrait(host, visited, [&](const UseTable&, size_t, size_t, const std::shared_ptr<const ITypeNode>& trait) { result.push_back(trait); });
  return result;
}

std::shared_ptr<const Tables::ITableFunction> TraitHelpers::FindTraitMethod(const Host& host, Tables::VisitedTypes* visited,
                                                                           const Syntax::Name& name) {
  const Tables::ITables* tables = TablesOf(host);
  if (host.Uses.empty() || !tables) return nullptr;
  const QueryTable table(host);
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
  for (size_t j = 0; j < table->Uses.size(); ++j) {
    const UseTable::Use& use = table->Uses[j];
    // `m as n` brings m in under the name n.
    const RuleTable::Alias* byNewName = nullptr;
    for (const RuleTable::Alias& alias : table->AliasesOf(j))
      if (alias.RenamesTo(name)) byNewName = &alias;
    const SA::TraitAdaptationAlias* renaming = byNewName ? byNewName->Rule : nullptr;
    const Syntax::Name& search = byNewName ? byNewName->Member : name;
    // A rule naming its trait, in a statement of several, searches that trait only.
    const Syntax::QualifiedName* qualifier = byNewName && byNewName->Trait ? &*byNewName->Trait : nullptr;
    const bool onlyQualifier = qualifier && use.Traits.size() > 1;
    for (size_t k = 0; k < use.Traits.size(); ++k) {
      const Syntax::QualifiedName* traitName = table->TraitAt(j, k);
      if (!traitName || (onlyQualifier && !traitName->Equals(*qualifier))) continue;
      if (!byNewName && table->IsHidden(j, *traitName, search)) continue;
      std::shared_ptr<const Tables::ITableFunction> found;
      // Points into `trait`, which holds the declarations for the loop's step.
      const std::shared_ptr<const Tables::ITableType>* declaring = nullptr;
      const std::shared_ptr<const Tables::ITableType> trait = tables->GetClass(*traitName);
      ForEachDeclaration(trait, [&](const std::shared_ptr<const Tables::ITableType>& traitType) {
        if (visited || MayUseTraits(traitType.get())) {
          if (!guard()->insert(traitType.get()).second) return true;
        }
        found = traitType->GetMethod(search, visited);
        if (found) declaring = &traitType;
        return found == nullptr;
      });
      if (!found) continue;
      const SA::TraitAdaptationAlias* rule = renaming ? renaming : table->IsAliased(j, *traitName, search);
      // Asked by its own name, a method that "as" also renames keeps that
      // name (PHP offers both); only a change of visibility applies.
      if (!renaming && HasNewName(rule)) rule = nullptr;
      if (!Adapts(*table.Table, j, k, rule)) return found;
      return Adapt(host, *table.Table, j, k, std::move(found), FastPointerCast<const ITypeNode>(*declaring), rule);
    }
  }
  return nullptr;
}

std::vector<std::shared_ptr<const IMethodNode>> TraitHelpers::EnumerateTraitMethods(const Host& host, Tables::VisitedTypes* visited) {
  std::vector<std::shared_ptr<const IMethodNode>> result;
  ForEachUsedTrait(host, visited, [&](const UseTable& table, size_t i, size_t k, const std::shared_ptr<const ITypeNode>& traitType) {
    auto adapted = [&](const std::shared_ptr<const IMethodNode>& method, const SA::TraitAdaptationAlias* rule) {
      return FastPointerCast<const IMethodNode>(Adapt(host, table, i, k, method, traitType, rule));
    };
    for (const auto& method : TraitMethods(*traitType, visited)) {
      if (!method) continue;
      const Syntax::QualifiedName declaring = method->MemberOf();
      const Syntax::Name member = method->MemberName();
      const bool hidden = table.IsHidden(i, declaring, member);
      if (const SA::TraitAdaptationAlias* rule = table.IsAliased(i, declaring, member)) {
        result.push_back(adapted(method, rule));
        if (HasNewName(rule) && !rule->NewName().Name.Equals(member) && !hidden) result.push_back(adapted(method, nullptr));
      } else if (!hidden) {
        result.push_back(adapted(method, nullptr));
      }
    }
  });
  return result;
}

}  // namespace Quillon::PHP::Nodes::Helpers
