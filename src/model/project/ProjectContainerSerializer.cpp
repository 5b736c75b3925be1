#include "model/project/ProjectContainerSerializer.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "model/ast/FunctionNodes.h"
#include "model/library/JsonRecords.h"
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

// Where a declaration was read: its file's path and its place in the file.
// Files are read side by side, so the project lists its declarations in the
// order the reads happened to finish; a package file written in that order
// would differ from run to run.
struct Place {
  std::u16string File;
  int32_t Start = -1;
};

Place PlaceOf(const INode* node) {
  const auto* ast = FastCast<const Ast::BaseAstNode>(node);
  if (!ast) return {};
  Place place;
  try {
    place.File = ast->FileName();
  } catch (const std::bad_cast&) {
    return {};  // not under a file node: no place
  }
  place.Start = ast->Span().Start;
  return place;
}

template <class R>
std::string CompactJson(const R& record) {
  std::string out;
  Platform::JsonWriter writer(out);
  Manual::Json::WriteRecord(writer, record, true);
  return out;
}

// The records in the order of their files' paths (ordinal), then of their
// places in the file; two records of one place (which only a declaration
// without a file has) by their written text. Of two declarations of one name
// in different files, the one of the file whose path sorts first comes first.
template <class R>
std::vector<std::shared_ptr<R>> InFileOrder(std::vector<std::pair<Place, std::shared_ptr<R>>> placed) {
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    if (int c = a.first.File.compare(b.first.File); c != 0) return c < 0;
    if (a.first.Start != b.first.Start) return a.first.Start < b.first.Start;
    return CompactJson(*a.second) < CompactJson(*b.second);
  });
  std::vector<std::shared_ptr<R>> records;
  records.reserve(placed.size());
  for (auto& [place, record] : placed) records.push_back(std::move(record));
  return records;
}

}  // namespace

std::shared_ptr<Builtin::LibraryNodeContent> ProjectContainerSerializer::Serialize(const INodesCollection* project) {
  if (!project) throw Platform::ArgumentNullException("project");
  auto content = std::make_shared<Builtin::LibraryNodeContent>();
  content->nodes_v = Builtin::LibraryNodeContent::CurrentVersion;

  const auto* folder = FastCast<const IProjectFolder>(project);
  const bool keepIgnored = folder && folder->ProjectName().find(u"polyfill-") != std::u16string::npos;
  std::vector<std::pair<Place, std::shared_ptr<Manual::Model::Function>>> functions;
  for (const auto& function : project->Functions()) {
    const auto* node = FastCast<const Ast::FunctionNode>(function.get());
    if (!node) continue;
    if (HasAnyFlag(node->Kind(), NodeKind::IsIgnored) && !keepIgnored) continue;
    if (auto record = Cleanup(node->Serialize())) functions.emplace_back(PlaceOf(node), std::move(record));
  }
  content->Functions = InFileOrder(std::move(functions));
  std::vector<std::pair<Place, std::shared_ptr<Manual::Model::Type>>> types;
  for (const auto& type : project->Types()) {
    auto* model = FastCast<const Common::ISerializableModel<Manual::Model::Type>>(type.get());
    if (!model || type->IsAnonymous()) continue;
    if (auto record = model->Serialize()) types.emplace_back(PlaceOf(type.get()), std::move(record));
  }
  content->Types = InFileOrder(std::move(types));
  std::vector<std::pair<Place, std::shared_ptr<Manual::Model::ConstantOrProperty>>> constants;
  for (const auto& constant : project->Constants()) {
    auto* model = FastCast<const Common::ISerializableModel<Manual::Model::ConstantOrProperty>>(constant.get());
    if (!model) continue;
    if (auto record = model->Serialize()) constants.emplace_back(PlaceOf(constant.get()), std::move(record));
  }
  content->Constants = InFileOrder(std::move(constants));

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
