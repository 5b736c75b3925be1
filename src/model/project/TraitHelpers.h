#pragma once
// The members a type brings in through its trait uses: the method a used
// trait gives under a name (aliases and insteadof applied, the trait's
// template parameters bound by the use's `@use` arguments) and the members of
// all used traits. Traits are looked up in the tables of the type's project;
// a type without project or traits has none.
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "model/contracts/Nodes.h"

namespace Quillon::PHP::Nodes::Ast {
class TypeNode;
}
namespace Quillon::PHP::Nodes {
class BaseNode;
}
namespace Quillon::PHP::Nodes::Library {
class LibraryNode;
}
namespace Quillon::PHP::Syntax::Ast {
class TraitsUse;
}

namespace Quillon::PHP::Nodes::Helpers {

struct TraitHelpers {
  // What a type's trait-use statements say, read once: the traits' names,
  // the rules of each adaptation block and the arguments of each `@use`.
  struct UseTable;
  // The table of one type, made on first use and kept with the type (two
  // threads that make it at once make equal tables; one is kept).
  class UseTableSlot {
   public:
    UseTableSlot() = default;
    UseTableSlot(const UseTableSlot&) = delete;
    UseTableSlot& operator=(const UseTableSlot&) = delete;
    ~UseTableSlot();
    const UseTable* Get(std::span<Syntax::Ast::TraitsUse* const> uses, const Tables::ITableType& type) const;

   private:
    mutable std::atomic<UseTable*> table_{nullptr};
  };

  // A type that uses traits: the type, its trait-use statements and the
  // tables its trait names resolve in (parsed and library types alike).
  struct Host {
    const Tables::ITableType* Type = nullptr;
    std::span<Syntax::Ast::TraitsUse* const> Uses;
    std::shared_ptr<const Tables::ITables> Tables;
    // The type as the owner of the members adapted for it; null: found from Type.
    const BaseNode* Owner = nullptr;
    // The statements read once; null: read for this query.
    const UseTable* Table = nullptr;
    // The library the type belongs to: the methods it adapts from traits of
    // the same library are made once and kept with the table.
    const Library::LibraryNode* Library = nullptr;
    // Tables the caller keeps alive for the query, used in place of Tables.
    const Tables::ITables* BorrowedTables = nullptr;
  };
  static Host HostOf(const Ast::TypeNode& type);
  static std::vector<std::shared_ptr<const ITypeNode>> GetUsedTraits(const Host& host, Tables::VisitedTypes* visited);
  static std::shared_ptr<const Tables::ITableFunction> FindTraitMethod(const Host& host, Tables::VisitedTypes* visited,
                                                                      const Syntax::Name& name);
  // The methods the traits bring in: "insteadof" excludes, "as" renames or
  // changes visibility (a renamed method also comes under its own name).
  static std::vector<std::shared_ptr<const IMethodNode>> EnumerateTraitMethods(const Host& host, Tables::VisitedTypes* visited);
  // A used trait's members, the traits it uses in turn read with the
  // caller's visited set: traits that use each other end there.
  static std::vector<std::shared_ptr<const IMethodNode>> TraitMethods(const ITypeNode& trait, Tables::VisitedTypes* visited);
  static std::vector<std::shared_ptr<const IFieldNode>> TraitFields(const ITypeNode& trait, Tables::VisitedTypes* visited);
  static std::vector<std::shared_ptr<const IConstantNode>> TraitConstants(const ITypeNode& trait, Tables::VisitedTypes* visited);
  template <class T>
  using Enumerator = std::function<std::vector<std::shared_ptr<const T>>(const ITypeNode& trait, Tables::VisitedTypes* visited)>;
  template <class T>
  static std::vector<std::shared_ptr<const T>> GetMembersFromTraits(const Host& host, const Enumerator<T>& members,
                                                                    Tables::VisitedTypes* visited) {
    std::vector<std::shared_ptr<const T>> result;
    if (host.Uses.empty()) return result;
    Tables::VisitedTypes own;
    if (!visited) visited = &own;
    for (const auto& trait : GetUsedTraits(host, visited)) {
      auto part = members(*trait, visited);
      result.insert(result.end(), part.begin(), part.end());
    }
    return result;
  }

  // The used traits' type nodes in use order, each once (the visited set
  // guards against traits that use each other).
  static std::vector<std::shared_ptr<const ITypeNode>> GetUsedTraits(const Ast::TypeNode& type, Tables::VisitedTypes* visited);
  static std::shared_ptr<const Tables::ITableFunction> FindTraitMethod(const Ast::TypeNode& type, Tables::VisitedTypes* visited,
                                                                      const Syntax::Name& name);
  static std::vector<std::shared_ptr<const IMethodNode>> EnumerateTraitMethods(const Ast::TypeNode& type, Tables::VisitedTypes* visited);
  template <class T>
  static std::vector<std::shared_ptr<const T>> GetMembersFromTraits(const Ast::TypeNode& type, const Enumerator<T>& members,
                                                                    Tables::VisitedTypes* visited) {
    std::vector<std::shared_ptr<const T>> result;
    Tables::VisitedTypes own;
    if (!visited) visited = &own;
    for (const auto& trait : GetUsedTraits(type, visited)) {
      auto part = members(*trait, visited);
      result.insert(result.end(), part.begin(), part.end());
    }
    return result;
  }
  // Whether the type's trait uses make the trait's method available under
  // another name ("as" with a new name); `effective` gets the name it goes
  // by (the method's own when not renamed, or renamed to itself in another
  // case). Parsed and library types answer; any other node answers false.
  static bool IsMethodAliased(const ITypeNode* type, const Syntax::QualifiedName& trait, const Syntax::Name& method,
                              Syntax::Name& effective);
  // The first trait member of exactly that name.
  template <class T>
  static std::shared_ptr<const T> GetMemberFromTrait(const Ast::TypeNode& type, std::u16string_view name,
                                                     const Enumerator<T>& members) {
    Tables::VisitedTypes visited;
    for (const auto& member : GetMembersFromTraits(type, members, &visited))
      if (member && member->Name() == name) return member;
    return nullptr;
  }
};

}  // namespace Quillon::PHP::Nodes::Helpers
