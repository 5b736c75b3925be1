/*
 * Answers Laravel questions about PHP classes: whether one descends from the Eloquent model, which
 * factory and table belong to it, and which attributes it has. ResolveModelProperties ties most of
 * it together. It takes the documented properties if there are some, and otherwise asks the
 * framework contract by class name, by the name from ResolveModelFactory and by table name,
 * joining the answers into one list. Apart from the constant class names no state is kept here, so
 * each call works from the tables it is given.
 */
#include "model/common/LaravelFrameworkExtensions.h"

#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "model/ast/FieldNodes.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Nodes.h"
#include "model/project/StringExtension.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

namespace {
Syntax::QualifiedName Named(std::u16string_view text) { return Syntax::QualifiedName::Parse(text, true); }
}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the language makes that first initialisation thread-safe. The other name accessors work the same
// way.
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
const Syntax::QualifiedName& LaravelFrameworkExtensions::UseFactoryAttribute() {
  static const Syntax::QualifiedName name = Named(u"Illuminate\\Database\\Eloquent\\Attributes\\UseFactory");
  return name;
}
const Syntax::QualifiedName& LaravelFrameworkExtensions::AppModels() {
  static const Syntax::QualifiedName name = Named(u"App\\Models");
  return name;
}

bool LaravelFrameworkExtensions::IsEloquentModel(const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& className,
                                                 const TypeRef::QualifiedNameSpec& baseClassName, bool isTrait) {
  // A direct base is settled from the declared name alone, so this case works even with null
  // tables. Longer inheritance chains need the class graph below.
  if (baseClassName.HasValue() && baseClassName.Name.Equals(EloquentModel())) return true;
  if (!tables) return false;
  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
  if (!isTrait) return graph->IsSubclassOf(className, EloquentModel());
  // A trait is judged by the classes that use it, and one Eloquent user is enough even if the
  // others are unrelated.
  for (const auto& user : graph->SubTypes().GetTraitUsers(className))
    if (user && graph->IsSubclassOf(user->QualifiedName(), EloquentModel())) return true;
  return false;
}

namespace {

// The text of a plain string literal written as PHP source; none for any
// other expression (concatenations, interpolations, constants).
std::optional<std::u16string> StringLiteralText(std::u16string_view code) {
  // The first and last characters must be the same quote. That alone would let 'a' . 'b' through,
  // which is why the loop refuses an unescaped inner quote.
  if (code.size() < 2 || code.front() != code.back() || (code.front() != u'\'' && code.front() != u'"')) return std::nullopt;
  const char16_t quote = code.front();
  code = code.substr(1, code.size() - 2);
  std::u16string text;
  for (size_t i = 0; i < code.size(); ++i) {
    const char16_t c = code[i];
    if (c == quote) return std::nullopt;
    // Double quotes would need interpolation and escape handling, so a dollar sign or a backslash
    // gives none: "users" is read, "{$prefix}users" is not.
    if (quote == u'"' && (c == u'$' || c == u'\\')) return std::nullopt;
    // Single quotes know two escapes, \' and \\. Skipping the backslash also carries i past an
    // escaped quote, so the quote test above does not see it: 'it\'s' yields it's. Other
    // backslashes are kept as written.
    if (c == u'\\' && i + 1 < code.size() && (code[i + 1] == u'\'' || code[i + 1] == u'\\')) ++i;
    text += code[i];
  }
  return text;
}

void AppendAttributes(const Frameworks::ILaravelFramework* laravel, const std::u16string& key, LaravelFrameworkExtensions::Attributes& result) {
  LaravelFrameworkExtensions::Attributes found;
  // A null framework, an empty key and a failed lookup all leave result as it was. Found entries
  // are appended without removing duplicates, so a name reported under two keys is listed twice.
  if (!laravel || key.empty() || !laravel->TryGetModelAttributes(key, found)) return;
  result.insert(result.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace

std::u16string LaravelFrameworkExtensions::DefaultModelTableName(const Syntax::QualifiedName& model) {
  std::u16string table = StringExtension::AdjustIdentifier(u"", model.Name().Value(), StringExtension::NamingConvention::snake_case);
  // An empty name stays empty, and AppendAttributes then skips the lookup.
  if (!table.empty() && table.back() != u's') table += u's';
  return table;
}

std::optional<std::u16string> LaravelFrameworkExtensions::ExplicitModelTableName(const Tables::ITableType* type) {
  // The declared property only: the model's own extension asks for the
  // table while it lists the model's fields.
  auto* withSources = FastCast<const ITypeNodeEx>(type);
  if (!withSources) return std::nullopt;
  for (const auto& field : withSources->GetFields(nullptr, MemberSources::Declared)) {
    // The first property named table decides. If its value is missing or not a plain literal, the
    // result is none and callers fall back on the default name.
    if (!field || field->Name() != u"table") continue;
    const std::optional<std::u16string> value = field->InitialValue();
    return value ? StringLiteralText(*value) : std::nullopt;
  }
  return std::nullopt;
}

bool LaravelFrameworkExtensions::HasUseFactoryAttribute(const Tables::ITableType* type, Syntax::QualifiedName& factory) {
  // Cleared first, so the output is an empty name after every failure below.
  factory = Syntax::QualifiedName();
  const Syntax::Ast::AttributeElement* attribute = nullptr;
  if (!ControlFlow::Analysis::Helpers::SemanticUtils::ClassHasAttribute(type, UseFactoryAttribute(), &attribute) ||
      !attribute)
    return false;
  const auto& arguments = attribute->CallSignature().Parameters;
  if (arguments.empty()) return false;
  Syntax::Ast::TypeRef* classRef = nullptr;
  // Only the first argument counts, and it must be a class constant use, as in
  // #[UseFactory(RoleFactory::class)].
  if (!Syntax::SyntaxFacts::IsClassConstUse(arguments[0].GetExpression(), classRef) || !classRef) return false;
  std::optional<Syntax::QualifiedName> name;
  if (auto* c = FastCast<Syntax::Ast::ClassTypeRef>(classRef)) name = c->ClassName();
  else if (auto* t = FastCast<Syntax::Ast::TranslatedTypeRef>(classRef)) name = t->ClassName();
  // A reference of neither kind leaves name unset, and the attribute then counts as absent.
  if (!name || name->Name().IsEmpty()) return false;
  factory = *name;
  return true;
}

Syntax::QualifiedName LaravelFrameworkExtensions::ResolveModelFactory(const std::shared_ptr<const Tables::ITables>& tables,
                                                                     const Syntax::QualifiedName& model) {
  Syntax::QualifiedName factory;
  // The attribute wins over the naming convention and also applies to models outside App\Models.
  // Null tables only skip this step.
  if (tables && HasUseFactoryAttribute(tables->GetClass(model).get(), factory)) return factory;
  // The size test also keeps begin() + 2 below within range.
  if (model.Namespaces().size() < 2 || !ControlFlow::NameUtils::StartsWith(model, AppModels())) return Syntax::QualifiedName();
  std::vector<Syntax::Name> namespaces{Syntax::Name(u"Database"), Syntax::Name(u"Factories")};
  // The leading App and Models are replaced, deeper namespaces are kept. App\Models\User has
  // nothing left after the first two, so it gives Database\Factories\UserFactory.
  namespaces.insert(namespaces.end(), model.Namespaces().begin() + 2, model.Namespaces().end());
  return Syntax::QualifiedName(Syntax::Name(std::u16string(model.Name().Value()) + u"Factory"), std::move(namespaces), false);
}

LaravelFrameworkExtensions::Attributes LaravelFrameworkExtensions::ResolveModelProperties(
    const std::shared_ptr<const Tables::ITables>& tables, const Syntax::QualifiedName& model, bool excludeWhenDocumented) {
  if (!tables) throw Platform::ArgumentNullException("tables");
  // Null when the tables do not implement the Laravel contract. AppendAttributes then adds
  // nothing, and only @property tags can yield attributes.
  auto* laravel = FastCast<const Frameworks::ILaravelFramework>(tables.get());
  Attributes result;
  const auto type = tables->GetClass(model);
  if (!type) {
    AppendAttributes(laravel, DefaultModelTableName(model), result);
    return result;
  }
  // @property tags document the attributes themselves.
  if (auto* withSources = FastCast<const ITypeNodeEx>(type.get())) {
    // Set by the first tag even when tags are excluded, so a documented class returns an empty
    // list in that mode instead of going on to the lookups below.
    bool documented = false;
    for (const auto& field : withSources->GetFields(nullptr, static_cast<MemberSources>(2))) {
      auto* tag = FastCast<const Ast::PhpDocFieldNode>(field.get());
      if (!tag) continue;
      documented = true;
      // A tag without a known type is still listed, with an empty type text.
      if (!excludeWhenDocumented) result.emplace_back(std::u16string(tag->Name()), tag->KnownType().value_or(std::u16string()));
    }
    if (documented) return result;
  }
  AppendAttributes(laravel, model.ToString(), result);
  if (const Syntax::QualifiedName factory = ResolveModelFactory(tables, model); !factory.Name().IsEmpty())
    AppendAttributes(laravel, factory.ToString(), result);
  // A literal $table = 'people' makes the key people; without one, a class User is looked up as
  // users.
  AppendAttributes(laravel, ExplicitModelTableName(type.get()).value_or(DefaultModelTableName(model)), result);
  return result;
}

}  // namespace Quillon::PHP::Nodes::Common
