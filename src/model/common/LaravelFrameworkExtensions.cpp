#include "model/common/LaravelFrameworkExtensions.h"

#include "analysis/types/ClassRefGraph.h"
#include "model/ast/FieldNodes.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Nodes.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Common {

namespace {
Syntax::QualifiedName Named(std::u16string_view text) { return Syntax::QualifiedName::Parse(text, true); }
}  // namespace

const Syntax::QualifiedName& LaravelFrameworkExtensions::EloquentModel() {
  static const Syntax::QualifiedName name = Named(u"Illuminate\\Database\\Eloquent\\Model");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::EloquentBuilder() {
  static const Syntax::QualifiedName name = Named(u"Illuminate\\Database\\Eloquent\\Builder");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::QueryBuilder() {
  static const Syntax::QualifiedName name = Named(u"Illuminate\\Database\\Query\\Builder");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::ScopeAttribute() {
  static const Syntax::QualifiedName name = Named(u"Illuminate\\Database\\Eloquent\\Attributes\\Scope");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::Facade() {
  static const Syntax::QualifiedName name = Named(u"Illuminate\\Support\\Facades\\Facade");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::LivewireComponent() {
  static const Syntax::QualifiedName name = Named(u"Livewire\\Component");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::ComputedAttribute() {
  static const Syntax::QualifiedName name = Named(u"Livewire\\Attributes\\Computed");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::AppModels() {
  static const Syntax::QualifiedName name = Named(u"App\\Models");
  return name;
}

bool LaravelFrameworkExtensions::IsEloquentModel(const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& className,
                                                 const TypeRef::QualifiedNameSpec& baseClassName, bool isTrait) {
  if (baseClassName.HasValue() && baseClassName.Name.Equals(EloquentModel())) return true;
  if (!tables) return false;
  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
  if (!isTrait) return graph->IsSubclassOf(className, EloquentModel());
  for (const auto& user : graph->SubTypes().GetTraitUsers(className))
    if (user && graph->IsSubclassOf(user->QualifiedName(), EloquentModel())) return true;
  return false;
}

LaravelFrameworkExtensions::Attributes LaravelFrameworkExtensions::ResolveModelProperties(
    const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& model, bool excludeWhenDocumented) {
  if (!tables) throw Platform::ArgumentNullException("tables");
  Attributes result;
  // @property tags document the attributes themselves.
  if (auto* type = dynamic_cast<const ITypeNodeEx*>(tables->GetClass(model).get())) {
    bool documented = false;
    for (const auto& field : type->GetFields(nullptr, static_cast<MemberSources>(2))) {
      auto* tag = dynamic_cast<const Ast::PhpDocFieldNode*>(field.get());
      if (!tag) continue;
      documented = true;
      if (!excludeWhenDocumented) result.emplace_back(std::u16string(tag->Name()), tag->KnownType().value_or(std::u16string()));
    }
    if (documented) return result;
  }
  if (auto* laravel = dynamic_cast<const Frameworks::ILaravelFramework*>(tables.get())) laravel->TryGetModelAttributes(model.ToString(), result);
  return result;
}

}  // namespace Quillon::PHP::Nodes::Common
