#include "analysis/flow/RoutineHelpers.h"

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"

namespace Quillon::PHP::ControlFlow {

using namespace Syntax::Ast;
using Analysis::Helpers::SemanticUtils;

namespace {

bool IsStatic(PhpMemberAttributes modifiers) {
  return (static_cast<uint16_t>(modifiers) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) != 0;
}

}  // namespace

bool RoutineHelpers::HasThisVariable(const IRoutine& routine) {
  const LangElement* element = routine.Element();
  if (auto* method = dynamic_cast<const MethodDecl*>(element)) return !IsStatic(method->Modifiers());
  return dynamic_cast<const PropertyHookDecl*>(element) || dynamic_cast<const LambdaFunctionExpr*>(element);
}

bool RoutineHelpers::TargetsLegacyConstructors(const PHP::Nodes::Tables::ITables* tables) {
  auto* project = dynamic_cast<const Analysis::Tables::IHasPhpEnvironment*>(tables);
  if (!project) return false;
  const auto id = Analysis::Tables::PhpEnvironmentProjectExtensions::EnvironmentIdOrDefault(project);
  return id.Version.Major > 0 && id.Version.Major < 8;
}

bool RoutineHelpers::IsConstructor(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables) {
  auto* method = dynamic_cast<const MethodDecl*>(routine.Element());
  if (!method) return false;
  const Syntax::Name& name = method->Name().Name;
  if (name.Equals(Syntax::Name::SpecialMethodNames::Construct())) return true;
  auto* type = dynamic_cast<const NamedTypeDecl*>(routine.TypeCtx());
  if (!type || !type->QualifiedName().IsSimpleName() || IsStatic(method->Modifiers())) return false;
  if (!name.Equals(type->Name().Name) || !TargetsLegacyConstructors(tables)) return false;
  for (const TypeMemberDecl* member : type->Members()) {
    auto* other = dynamic_cast<const MethodDecl*>(member);
    if (other && other->Name().Name.Equals(Syntax::Name::SpecialMethodNames::Construct())) return false;
  }
  return true;
}

bool RoutineHelpers::IsDestructor(const IRoutine& routine) {
  auto* method = dynamic_cast<const MethodDecl*>(routine.Element());
  return method && method->Name().Name.Equals(Syntax::Name::SpecialMethodNames::Destruct());
}

bool RoutineHelpers::IsMethod(const IRoutine& routine, MethodDecl*& method) {
  method = dynamic_cast<MethodDecl*>(routine.Element());
  return method != nullptr;
}

std::optional<ExpectedRoutineDocType> RoutineHelpers::GetRoutineDocType(const IRoutine& routine,
                                                                       const PHP::Nodes::Tables::ITables*,
                                                                       int32_t requirementKind) {
  return ExpectedRoutineDocType::Resolve(routine, requirementKind);
}

std::shared_ptr<IDocBlock> RoutineHelpers::GetContainingRoutinePHPDoc(const LangElement* element) {
  for (const LangElement* e = element; e; e = e->ContainingElement()) {
    if (auto doc = PHPDocBlockHelper::GetDocComment(*e)) return doc;
    if (dynamic_cast<const Statement*>(e) || dynamic_cast<const TypeMemberDecl*>(e)) break;
  }
  return nullptr;
}

bool RoutineHelpers::NeverReturns(const IRoutine& routine) {
  if (const Syntax::Ast::TypeRef* hint = routine.ReturnType()) return SemanticUtils::NeverReturns(hint);
  const LangElement* element = routine.Element();
  if (!element) return false;
  if (SemanticUtils::NeverReturns(AstExtensions::GetAttributes(*element))) return true;
  auto doc = PHPDocBlockHelper::GetDocComment(*element);
  return doc && SemanticUtils::NeverReturns(doc.get());
}

}  // namespace Quillon::PHP::ControlFlow
