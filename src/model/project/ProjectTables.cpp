#include "model/project/ProjectTables.h"

#include "analysis/flow/MergedTableNodes.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace Merged = ControlFlow::Analysis::Tables;

namespace {
const IFileDeclarations* Declarations(const IFileInfo& file) { return FastCast<const IFileDeclarations>(&file); }

template <class T>
std::vector<std::shared_ptr<const T>> ToArray(std::span<const std::shared_ptr<const T>> nodes) {
  return std::vector<std::shared_ptr<const T>>(nodes.begin(), nodes.end());
}
}  // namespace

ProjectFunctionsCache::ProjectFunctionsCache(IProjectContainer* project) : ProjectTablesCacheByQualifiedName(project) {
  Initialize();
}
ProjectFunctionsCache::NodeArray ProjectFunctionsCache::GetNodes(const IFileInfo& file) const {
  auto* declarations = Declarations(file);
  return declarations ? ToArray(declarations->Functions()) : NodeArray{};
}
std::shared_ptr<const ITableFunction> ProjectFunctionsCache::MergeNodes(
    std::span<const std::shared_ptr<const ITableFunction>> nodes) const {
  return Merged::MergedFunction::Merge(NodeArray(nodes.begin(), nodes.end()));
}

ProjectTypesCache::ProjectTypesCache(IProjectContainer* project) : ProjectTablesCacheByQualifiedName(project) {
  Initialize();
}
ProjectTypesCache::NodeArray ProjectTypesCache::GetNodes(const IFileInfo& file) const {
  auto* declarations = Declarations(file);
  return declarations ? ToArray(declarations->Types()) : NodeArray{};
}
std::shared_ptr<const ITableType> ProjectTypesCache::MergeNodes(std::span<const std::shared_ptr<const ITableType>> nodes) const {
  return Merged::MergedClass::Merge(NodeArray(nodes.begin(), nodes.end()));
}

ProjectConstantsCache::ProjectConstantsCache(IProjectContainer* project) : ProjectTablesCacheByQualifiedName(project) {
  Initialize();
}
ProjectConstantsCache::NodeArray ProjectConstantsCache::GetNodes(const IFileInfo& file) const {
  auto* declarations = Declarations(file);
  return declarations ? ToArray(declarations->Constants()) : NodeArray{};
}
std::shared_ptr<const ITableConstant> ProjectConstantsCache::MergeNodes(
    std::span<const std::shared_ptr<const ITableConstant>> nodes) const {
  return Merged::MergedConstant::Merge(NodeArray(nodes.begin(), nodes.end()));
}

SubType SubType::Empty() {
  static const auto empty = std::make_shared<const std::vector<std::shared_ptr<const ITableType>>>();
  return SubType{empty, Syntax::QualifiedName()};
}

namespace {
SubType Relation(const std::shared_ptr<const ITableType>& type, Syntax::QualifiedName parent) {
  return SubType{std::make_shared<const std::vector<std::shared_ptr<const ITableType>>>(1, type), std::move(parent)};
}
}  // namespace

ProjectSubTypesCache::ProjectSubTypesCache(IProjectContainer* project) : ProjectTablesCache(project) { Initialize(); }
ProjectSubTypesCache::ProjectSubTypesCache(IProjectContainer* project, NoInitialize) : ProjectTablesCache(project) {}

ProjectSubTypesCache::NodeArray ProjectSubTypesCache::GetNodes(const IFileInfo& file) const {
  NodeArray result;
  auto* declarations = Declarations(file);
  if (!declarations) return result;
  for (const auto& type : declarations->Types()) {
    if (!type) continue;
    TypeRef::QualifiedNameSpec base = type->BaseClassName();
    if (base.HasValue()) result.push_back(Relation(type, base.Name));
    for (const TypeRef::QualifiedNameSpec& implemented : type->Implements())
      result.push_back(Relation(type, implemented.Name));
  }
  return result;
}

SubType ProjectSubTypesCache::MergeNodes(std::span<const SubType> nodes) const {
  if (nodes.empty()) return SubType::Empty();
  if (nodes.size() == 1) return nodes.front();
  auto types = std::make_shared<std::vector<std::shared_ptr<const ITableType>>>();
  for (const SubType& node : nodes) types->insert(types->end(), node.TypeList().begin(), node.TypeList().end());
  return SubType{std::move(types), nodes.front().ParentName};
}

ProjectTraitUseCache::ProjectTraitUseCache(IProjectContainer* project) : ProjectSubTypesCache(project, NoInitialize{}) {
  Initialize();
}

ProjectTraitUseCache::NodeArray ProjectTraitUseCache::GetNodes(const IFileInfo& file) const {
  NodeArray result;
  auto* declarations = Declarations(file);
  if (!declarations) return result;
  for (const auto& type : declarations->Types()) {
    auto* user = FastCast<const ITraitUser>(type.get());
    if (!user) continue;
    for (Syntax::QualifiedName& trait : user->UsedTraits()) result.push_back(Relation(type, std::move(trait)));
  }
  return result;
}

ProjectTables::ProjectTables(IProjectContainer* project) : project_(project) {
  if (project == nullptr) throw Platform::ArgumentNullException("project");
  dynamicProperties_ = std::make_unique<Helpers::DynamicPropertySet>();
  functions_ = std::make_unique<ProjectFunctionsCache>(project);
  types_ = std::make_unique<ProjectTypesCache>(project);
  constants_ = std::make_unique<ProjectConstantsCache>(project);
  subTypes_ = std::make_unique<ProjectSubTypesCache>(project);
  traitUsers_ = std::make_unique<ProjectTraitUseCache>(project);
  globals_ = std::make_unique<ProjectGlobalsCache>(project);
  // After the caches: on every file event they are current before this runs.
  updatedToken_ = project->NodeUpdated().Subscribe([this](const FileNodePtr& file, const std::u16string&, ContainerUpdateFlags) {
    dynamicProperties_->RemoveProperties(FileNodes::GetPath(file.get()));
  });
  removedToken_ = project->NodeRemoved().Subscribe([this](const std::u16string& path) { dynamicProperties_->RemoveProperties(path); });
}

ProjectTables::~ProjectTables() { Dispose(); }

void ProjectTables::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  functions_->Dispose();
  types_->Dispose();
  constants_->Dispose();
  subTypes_->Dispose();
  traitUsers_->Dispose();
  globals_->Dispose();
  dynamicProperties_->Clear();
  project_->NodeUpdated().Unsubscribe(updatedToken_);
  project_->NodeRemoved().Unsubscribe(removedToken_);
}

int32_t ProjectTables::Version() const { return project_->Version(); }
std::shared_ptr<const ITableType> ProjectTables::GetClass(const Syntax::QualifiedName& name) const {
  return types_->GetNode(name);
}
std::shared_ptr<const ITableFunction> ProjectTables::GetFunction(const Syntax::QualifiedName& name) const {
  return functions_->GetNode(name);
}
std::shared_ptr<const ITableConstant> ProjectTables::GetConstant(const Syntax::QualifiedName& name) const {
  return constants_->GetNode(name);
}
std::shared_ptr<const Nodes::Tables::ITableVar> ProjectTables::GetGlobalVar(std::u16string_view name) const {
  return globals_->GetNode(Syntax::VariableName(name));
}
std::shared_ptr<const IFileInfo> ProjectTables::GetFile(std::u16string_view path) const { return project_->GetFile(path); }

void ProjectTables::SetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
                                       const std::optional<std::u16string>& sourceFile,
                                       const std::optional<std::u16string>& routineId,
                                       ControlFlow::TypeRef::TypeRefContext& context, TypeRef::TypeRefMask mask) {
  dynamicProperties_->SetProperty(key, sourceFile, routineId, context, mask);
}
std::shared_ptr<const IFieldNode> ProjectTables::GetDynamicProperty(
    const ControlFlow::Analysis::Tables::DynamicPropertyKey& key) const {
  return dynamicProperties_->GetProperty(key);
}
std::vector<std::shared_ptr<const IFieldNode>> ProjectTables::EnumerateDynamicProperties(
    const Syntax::QualifiedName& className) const {
  auto properties = dynamicProperties_->GetProperties(className);
  return std::vector<std::shared_ptr<const IFieldNode>>(properties.begin(), properties.end());
}

std::vector<std::shared_ptr<const ITableType>> ProjectTables::GetSubTypes(const Syntax::QualifiedName& name) const {
  SubType entry = subTypes_->GetNode(name);
  return std::vector<std::shared_ptr<const ITableType>>(entry.TypeList().begin(), entry.TypeList().end());
}
std::vector<std::shared_ptr<const ITableType>> ProjectTables::GetTraitUsers(const Syntax::QualifiedName& name) const {
  SubType entry = traitUsers_->GetNode(name);
  return std::vector<std::shared_ptr<const ITableType>>(entry.TypeList().begin(), entry.TypeList().end());
}

}  // namespace Quillon::PHP::Nodes::Project
