#pragma once
// The PHPDoc types a routine's variable table reads: the doc block that
// documents the routine's parameters, with the names and type context its
// texts are read in.
//
// A method whose own block is missing or only inherits takes the block of the
// nearest base declaration of the same name that satisfies the requirement
// (breadth first through the class graph), or, for a base declared without a
// syntax tree, that declaration itself. Private methods and constructors keep
// their own block.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::Syntax::Ast {
class IDocBlock;
class MethodDecl;
}

namespace Quillon::PHP::ControlFlow {

class IRoutine;
namespace TypeRef::Helpers {
class ClassRefGraph;
}

class ExpectedRoutineDocType {
 public:
  // Requirement kind 1: the block has a @param tag; 2: a @return tag; otherwise
  // it is not an inherit-doc block only.
  static bool Satisfies(Syntax::Ast::IDocBlock* doc, int32_t requirementKind);
  // The routine's own block when it satisfies the kind; for a method with
  // tables, the inherited source as above.
  static std::optional<ExpectedRoutineDocType> Resolve(const IRoutine& routine, int32_t requirementKind,
                                                       const PHP::Nodes::Tables::ITables* tables = nullptr);
  static std::optional<ExpectedRoutineDocType> Resolve(const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                                       const PHP::Nodes::Tables::ITables* tables,
                                                       Syntax::Ast::MethodDecl& method, int32_t requirementKind);

  Syntax::Ast::IDocBlock* DocBlock() const { return doc_.get(); }
  // The base declaration that supplies the types itself, or null.
  const PHP::Nodes::Tables::ITableFunction* InheritedFunction() const { return inherited_.get(); }
  const PHP::Nodes::TypeRef::ITypeContext* TypeContext() const;
  // The @param type of the parameter by its name (else its position); false when none is written.
  bool TryResolveParameterType(TypeRef::TypeRefContext& ctx, int32_t index, std::u16string_view name,
                               PHP::Nodes::TypeRef::TypeRefMask& mask) const;
  // The @return type; a @return without type text answers false without
  // asking an inherited declaration.
  bool TryResolveReturnType(TypeRef::TypeRefContext& ctx, PHP::Nodes::TypeRef::TypeRefMask& mask) const;

 private:
  std::shared_ptr<Syntax::Ast::IDocBlock> doc_;
  const IRoutine* routine_ = nullptr;
  std::shared_ptr<const IRoutine> ownRoutine_;
  std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> inherited_;
  const PHP::Nodes::TypeRef::ITypeContext* typeContext_ = nullptr;
  const PHP::Nodes::TypeRef::ICallSiteContext* callSite_ = nullptr;
  const Syntax::NamingContext* naming_ = nullptr;
  // Keeps the base node the contexts point to.
  std::shared_ptr<TypeRef::Helpers::ClassRefGraph> graph_;
};

}  // namespace Quillon::PHP::ControlFlow
