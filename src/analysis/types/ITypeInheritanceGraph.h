#pragma once
// The sub-type and trait-user index of a set of symbol tables; the project tables
// implement it, and a graph without such tables answers through the shared empty one.
#include <memory>
#include <vector>

#include "model/contracts/Tables.h"
#include "syntax/Names.h"

namespace Quillon::PHP::ControlFlow::Analysis::Tables {

class ITypeInheritanceGraph {
 public:
  virtual ~ITypeInheritanceGraph() = default;
  // The declarations that name the class as their base class or an implemented interface.
  virtual std::vector<std::shared_ptr<const PHP::Nodes::Tables::ITableType>> GetSubTypes(const Syntax::QualifiedName& name) const = 0;
  // The declarations that use the trait.
  virtual std::vector<std::shared_ptr<const PHP::Nodes::Tables::ITableType>> GetTraitUsers(const Syntax::QualifiedName& name) const = 0;
};

// Knows no sub-types and no trait users; one shared instance.
class EmptyTypeInheritanceGraph final : public ITypeInheritanceGraph {
 public:
  static const EmptyTypeInheritanceGraph& Instance() {
    static const EmptyTypeInheritanceGraph instance;
    return instance;
  }
  std::vector<std::shared_ptr<const PHP::Nodes::Tables::ITableType>> GetSubTypes(const Syntax::QualifiedName&) const override { return {}; }
  std::vector<std::shared_ptr<const PHP::Nodes::Tables::ITableType>> GetTraitUsers(const Syntax::QualifiedName&) const override { return {}; }
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Tables
