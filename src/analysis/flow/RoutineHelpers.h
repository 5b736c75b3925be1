#pragma once
// Questions about a routine that several parts of the analysis ask.
#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/flow/ExpectedRoutineDocType.h"
#include "analysis/flow/IRoutine.h"

namespace Quillon::PHP::Nodes::Tables {
class ITables;
}
namespace Quillon::PHP::Syntax::Ast {
class IDocBlock;
class MethodDecl;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow {

struct RoutineHelpers {
  // A method that is not static, a property hook, and any closure or arrow
  // function (a static closure too: it may still be bound).
  static bool HasThisVariable(const IRoutine& routine);

  // __construct, or a method named like its class in a class without namespace
  // when the project targets a PHP older than 8.0 (which removed such
  // constructors; no environment means the current PHP).
  static bool IsConstructor(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables);
  static bool IsDestructor(const IRoutine& routine);
  static bool IsMethod(const IRoutine& routine, Syntax::Ast::MethodDecl*& method);
  // Whether the project's tables say it targets PHP below 8.0.
  static bool TargetsLegacyConstructors(const PHP::Nodes::Tables::ITables* tables);

  // The PHPDoc types of the routine: requirement kind 1 asks for a block with a
  // @param tag, 2 for one with a @return tag.
  static std::optional<ExpectedRoutineDocType> GetRoutineDocType(const IRoutine& routine,
                                                                 const PHP::Nodes::Tables::ITables* tables,
                                                                 int32_t requirementKind);
  // The doc block of the element or of the nearest element above it that has
  // one; the walk ends at a statement or a type member without one.
  static std::shared_ptr<Syntax::Ast::IDocBlock> GetContainingRoutinePHPDoc(const Syntax::Ast::LangElement* element);
  // A return type hint decides alone (never); otherwise a NoReturn attribute or
  // a never-returning @return.
  static bool NeverReturns(const IRoutine& routine);
};

}  // namespace Quillon::PHP::ControlFlow
