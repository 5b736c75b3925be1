#pragma once
// What the declaration model needs to know of Laravel: the names of the
// framework classes it gives members to, whether a class is an Eloquent
// model, and a model's attributes. The attributes themselves (columns, casts,
// factories) come from the project's Laravel container; without one, a model
// has none.
#include <memory>
#include <optional>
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

  static const Syntax::QualifiedName& UseFactoryAttribute();

  using Attributes = std::vector<std::pair<std::u16string, std::u16string>>;
  // (name, type text) of the model's attributes. A class with @property tags
  // gives those (none when `excludeWhenDocumented`: the tags are its members
  // already); else what the Laravel container knows under the class's name
  // (its casts), its factory's (the factory's keys) and its table's (the
  // migrations' columns), in that order. A class the tables do not hold has
  // those of its default table. Null tables are an argument-null error
  // ("tables").
  static Attributes ResolveModelProperties(const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& model,
                                           bool excludeWhenDocumented);
  // The factory a UseFactory attribute names, else the conventional one for a
  // model under App\Models (App\Models\Admin\Role: Database\Factories\Admin\RoleFactory);
  // the empty name otherwise.
  static Syntax::QualifiedName ResolveModelFactory(const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& model);
  static bool HasUseFactoryAttribute(const Tables::ITableType* type, Syntax::QualifiedName& factory);
  // The string its "table" property starts with; none otherwise.
  static std::optional<std::u16string> ExplicitModelTableName(const Tables::ITableType* type);
  // The short name in snake case with an "s" unless it ends with one:
  // User gives users, BlogPost blog_posts, Address address.
  static std::u16string DefaultModelTableName(const Syntax::QualifiedName& model);
};

}  // namespace Quillon::PHP::Nodes::Common
