#pragma once
// The PHPDoc types a routine's variable table reads: the doc block that
// documents the routine's parameters, with the names and type context its
// texts are read in.
//
// This form reads the routine's own doc block only; following inherited
// documentation up the class graph belongs to the routine's declaration node.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "analysis/types/TypeRefContext.h"

namespace Quillon::PHP::Syntax::Ast {
class IDocBlock;
}

namespace Quillon::PHP::ControlFlow {

class IRoutine;

class ExpectedRoutineDocType {
 public:
  // Requirement kind 1: the block has a @param tag; 2: a @return tag; otherwise any block.
  static std::optional<ExpectedRoutineDocType> Resolve(const IRoutine& routine, int32_t requirementKind);

  Syntax::Ast::IDocBlock* DocBlock() const { return doc_.get(); }
  // The @param type of the parameter by its name (else its position); false when none is written.
  bool TryResolveParameterType(TypeRef::TypeRefContext& ctx, int32_t index, std::u16string_view name,
                               PHP::Nodes::TypeRef::TypeRefMask& mask) const;

 private:
  std::shared_ptr<Syntax::Ast::IDocBlock> doc_;
  const IRoutine* routine_ = nullptr;
};

}  // namespace Quillon::PHP::ControlFlow
