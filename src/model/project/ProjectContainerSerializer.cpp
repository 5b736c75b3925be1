#include "model/project/ProjectContainerSerializer.h"

#include "model/ast/FunctionNodes.h"
#include "model/common/SerializableModelExtensions.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace {

template <class T>
void SerializeFramework(const T* candidate, Builtin::LibraryNodeContent& content) {
  if (const auto* framework = FastCast<const Frameworks::ISerializablePhpFramework>(candidate))
    framework->SerializeTo(content);
}

// The value of a configuration entry: only a string literal says it.
std::optional<std::u16string> ConfigValue(const Syntax::Ast::Expression* value) {
  if (auto* literal = FastCast<const Syntax::Ast::StringLiteral>(value)) return literal->ToString();
  return std::nullopt;
}

void SerializeLaravel(const Frameworks::ILaravelFramework& laravel, Builtin::LibraryNodeContent& content) {
  for (const std::u16string& service : laravel.Services()) {
    Syntax::QualifiedName className;
    std::optional<std::u16string> alias;
    if (!laravel.TryResolveServiceDefinition(service, className, alias)) continue;
    auto definition = std::make_shared<Manual::Model::ServiceDefinition>();
    definition->ServiceName = service;
    if (!className.Name().IsEmpty()) definition->ServiceClass = className.ToString();
    definition->ServiceAliasTarget = alias;
    content.Services.push_back(std::move(definition));
  }
  for (const std::u16string& key : laravel.Configs()) {
    if (!content.configs) content.configs.emplace();
    const Syntax::Ast::Expression* value = nullptr;
    (*content.configs)[key] = laravel.TryGetConfigValue(key, value) ? ConfigValue(value) : std::nullopt;
  }
}

}  // namespace

std::shared_ptr<Builtin::LibraryNodeContent> ProjectContainerSerializer::Serialize(const INodesCollection* project) {
  if (!project) throw Platform::ArgumentNullException("project");
  auto content = std::make_shared<Builtin::LibraryNodeContent>();
  content->nodes_v = Builtin::LibraryNodeContent::CurrentVersion;

  const auto* folder = FastCast<const IProjectFolder>(project);
  const bool keepIgnored = folder && folder->ProjectName().find(u"polyfill-") != std::u16string::npos;
  for (const auto& function : project->Functions()) {
    const auto* node = FastCast<const Ast::FunctionNode>(function.get());
    if (!node) continue;
    if (HasAnyFlag(node->Kind(), NodeKind::IsIgnored) && !keepIgnored) continue;
    if (auto record = Cleanup(node->Serialize())) content->Functions.push_back(std::move(record));
  }
  for (const auto& type : project->Types()) {
    auto* model = FastCast<const Common::ISerializableModel<Manual::Model::Type>>(type.get());
    if (!model || type->IsAnonymous()) continue;
    if (auto record = model->Serialize()) content->Types.push_back(std::move(record));
  }
  for (const auto& constant : project->Constants()) {
    auto* model = FastCast<const Common::ISerializableModel<Manual::Model::ConstantOrProperty>>(constant.get());
    if (!model) continue;
    if (auto record = model->Serialize()) content->Constants.push_back(std::move(record));
  }

  if (const auto* reference = FastCast<const IReference>(project)) {
    for (const auto& item : reference->References())
      SerializeFramework(item.get(), *content);
  }
  if (folder && folder->Frameworks()) {
    for (const auto& framework : folder->Frameworks()->Frameworks()) {
      SerializeFramework(framework.get(), *content);
      if (const auto* laravel = FastCast<const Frameworks::ILaravelFramework>(framework.get()))
        SerializeLaravel(*laravel, *content);
    }
  }
  return content;
}

std::shared_ptr<Manual::Model::Function> ProjectContainerSerializer::Cleanup(std::shared_ptr<Manual::Model::Function> function) {
  if (!function) return function;
  if (function->ReturnType &&
      (function->ReturnType->empty() || function->ReturnType == function->ReturnTypeHint || *function->ReturnType == u"mixed"))
    function->ReturnType.reset();
  if (function->Parameters) {
    for (auto& parameter : *function->Parameters) {
      if (parameter && parameter->Type && (parameter->Type == parameter->TypeHint || *parameter->Type == u"mixed"))
        parameter->Type.reset();
    }
    if (function->Parameters->empty()) function->Parameters.reset();
  }
  return function;
}

}  // namespace Quillon::PHP::Nodes::Project
