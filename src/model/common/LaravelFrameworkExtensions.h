#pragma once
// What the declaration model needs to know of Laravel: the names of the
// framework classes it gives members to, whether a class is an Eloquent
// model, and a model's attributes. The attributes themselves (columns, casts,
// factories) come from the project's Laravel container; without one, a model
// has none.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/contracts/Tables.h"
#include "model/contracts/TypeTexts.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes::Common {

struct LaravelFrameworkExtensions {
  static const Syntax::QualifiedName& EloquentModel();
  static const Syntax::QualifiedName& EloquentBuilder();
  static const Syntax::QualifiedName& QueryBuilder();
  static const Syntax::QualifiedName& ScopeAttribute();
  static const Syntax::QualifiedName& Facade();
  static const Syntax::QualifiedName& LivewireComponent();
  static const Syntax::QualifiedName& ComputedAttribute();
  // The namespace models live in.
  static const Syntax::QualifiedName& AppModels();

  // Derives from the Eloquent model; a trait when a class using it does.
  static bool IsEloquentModel(const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& className,
                              const TypeRef::QualifiedNameSpec& baseClassName, bool isTrait);

  using Attributes = std::vector<std::pair<std::u16string, std::u16string>>;
  // (name, type text) of the model's attributes. A class with @property tags
  // gives those (none when `excludeWhenDocumented`: the tags are its members
  // already); else what the Laravel container knows for the class. Null
  // tables are an argument-null error ("tables").
  static Attributes ResolveModelProperties(const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& model,
                                           bool excludeWhenDocumented);
};

}  // namespace Quillon::PHP::Nodes::Common
