#pragma once
// The types one routine's analysis assigns to properties no class declares,
// gathered per (class, property) while the routine is walked and written to
// the project's store when the walk ends, tagged with the routine's file and
// identifier.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/flow/IDynamicTables.h"
#include "analysis/types/TypeRefContext.h"

namespace Quillon::PHP::ControlFlow {
class IRoutine;
}

namespace Quillon::PHP::ControlFlow::Analysis::Dynamic {

using Tables::DynamicPropertyKey;
using TypeRef::TypeRefContext;
using TypeRef::TypeRefMask;

class DynamicPropertySet {
 public:
  // A null context or routine is an argument-null error ("typeCtx", "routine").
  DynamicPropertySet(TypeRefContext* typeCtx, const IRoutine* routine);

  // 0 when nothing is recorded under the key.
  TypeRefMask GetPropertyType(const DynamicPropertyKey& key) const;
  // A void mask records nothing; a second type on a key joins the first.
  void SetPropertyType(const DynamicPropertyKey& key, TypeRefMask mask);
  const std::vector<std::pair<DynamicPropertyKey, TypeRefMask>>& PropertyTypes() const { return types_; }
  void Clear() { types_.clear(); }

  // Hands what was recorded to the store as this routine's whole set: an
  // empty set still replaces what an earlier analysis of it left there.
  void WriteProperties(Tables::IDynamicTables* tables) const;

  // The routine's identifier in the store: Class::method inside a class, else the routine's name.
  static std::u16string RoutineId(const IRoutine& routine);

 private:
  TypeRefContext* typeCtx_;
  const IRoutine* routine_;
  // RoutineId of routine_, made at the first write: a routine walked twice
  // writes twice, and its name does not change in between.
  mutable std::optional<std::u16string> routineId_;
  // In the order keys were first added; a routine assigns few.
  std::vector<std::pair<DynamicPropertyKey, TypeRefMask>> types_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Dynamic
