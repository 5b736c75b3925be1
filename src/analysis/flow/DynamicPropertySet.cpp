/*
 * Keeps a short list of keys and type masks for one routine, joining masks as assignments come in,
 * and passes the whole list to a store when asked. Masks are merged in the type context given at
 * construction, and that same context goes to the store beside them so they can be read there. The
 * store receives the list under the routine's source path and an identifier built from its class
 * and name.
 */
#include "analysis/flow/DynamicPropertySet.h"

#include "analysis/flow/IRoutine.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/SourceUnit.h"

namespace Quillon::PHP::ControlFlow::Analysis::Dynamic {

DynamicPropertySet::DynamicPropertySet(TypeRefContext* typeCtx, const IRoutine* routine) : typeCtx_(typeCtx), routine_(routine) {
  if (!typeCtx_) throw Platform::ArgumentNullException("typeCtx");
  if (!routine_) throw Platform::ArgumentNullException("routine");
}

TypeRefMask DynamicPropertySet::GetPropertyType(const DynamicPropertyKey& key) const {
  // The first match is the only one, since SetPropertyType adds a key just once.
  for (const auto& [k, mask] : types_)
    if (k == key) return mask;
  return 0;
}

void DynamicPropertySet::SetPropertyType(const DynamicPropertyKey& key, TypeRefMask mask) {
  // No entry is ever created with a void mask, so a 0 from GetPropertyType can stand for an absent
  // key.
  if (mask.IsVoid()) return;
  for (auto& [k, stored] : types_)
    if (k == key) {
      stored = TypeRef::TypeRefContextExtensions::MergeMixedAware(*typeCtx_, stored, mask);
      return;
    }
  types_.emplace_back(key, mask);
}

std::u16string DynamicPropertySet::RoutineId(const IRoutine& routine) {
  const Syntax::QualifiedNameRef name = routine.Name();
  Syntax::Ast::TypeDecl* type = routine.TypeCtx();
  if (!type) return name.QualifiedName.ToString();
  // A member's simple name joins its class's in one string.
  if (name.QualifiedName.IsSimpleName()) return type->QualifiedName().ToString(&name.QualifiedName.Name(), false);
  return type->QualifiedName().ToString() + u"::" + name.QualifiedName.ToString();
}

void DynamicPropertySet::WriteProperties(Tables::IDynamicTables* tables) const {
  // A routine without a source unit has no path to be stored under. An empty list is no reason to
  // stop here.
  if (tables == nullptr || routine_->SourceUnit() == nullptr) return;
  if (!routineId_) routineId_ = RoutineId(*routine_);
  tables->ReplaceDynamicProperties(routine_->SourceUnit()->FilePath(), *routineId_, *typeCtx_, types_);
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Dynamic
