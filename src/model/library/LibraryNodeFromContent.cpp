#include "model/library/LibraryNodeFromContent.h"

#include <filesystem>
#include <unordered_map>

#include "analysis/PathUtils.h"
#include "model/library/AliasedTypeNode.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/ManualNodes.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "model/project/NameHelpers.h"
#include "platform/Utf.h"
#include "syntax/Expressions.h"
#include "syntax/SyntaxArena.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

bool IsMagicConstantName(const std::optional<std::u16string>& name) {
  if (!name) return true;
  return Platform::OrdinalIgnoreCase::Equals(*name, u"true") || Platform::OrdinalIgnoreCase::Equals(*name, u"false") ||
         Platform::OrdinalIgnoreCase::Equals(*name, u"null");
}

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string lower(text);
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  return lower;
}

// The books describe a function alias ("sizeof" of "count") by its target
// alone, without parameters: made as it stands it would take no arguments.
// Such an alias takes the signature of its target function in the same
// content (aliases of methods, "Class::method", stay as they are).
std::vector<std::optional<PHP::Manual::Model::Function>> SignedAliases(const PHP::Manual::Model::Content& content) {
  std::vector<std::optional<PHP::Manual::Model::Function>> signed_(content.Functions.size());
  std::unordered_map<std::u16string, const PHP::Manual::Model::Function*> byName;
  for (size_t i = 0; i < content.Functions.size(); ++i) {
    const auto& record = content.Functions[i];
    if (!record || !record->Alias || record->Parameters) continue;
    if (byName.empty())
      for (const auto& other : content.Functions)
        if (other && other->Name && other->Parameters) byName.emplace(LowerAscii(*other->Name), other.get());
    const auto it = byName.find(LowerAscii(*record->Alias));
    if (it == byName.end()) continue;
    auto& made = signed_[i].emplace(*record);
    made.Parameters = it->second->Parameters;
    if (!made.ReturnType) made.ReturnType = it->second->ReturnType;
    if (!made.ReturnTypeHint) made.ReturnTypeHint = it->second->ReturnTypeHint;
    if (!made.Throws) made.Throws = it->second->Throws;
  }
  return signed_;
}

}  // namespace

LibraryNodeFromContent::LibraryNodeFromContent(const PHP::Manual::Model::Content& content, std::u16string name,
                                               std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
                                               std::shared_ptr<const Tables::ITables> tables)
    : LibraryNodeFromContent(content, std::move(name), std::move(language), std::move(location), std::move(tables), nullptr) {}

LibraryNodeFromContent::LibraryNodeFromContent(const PHP::Manual::Model::Content& content, std::u16string name,
                                               std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
                                               std::shared_ptr<const Tables::ITables> tables,
                                               const ExtraFunctions& extraFunctions)
    : LibraryNode(std::move(name), std::move(language), std::move(location), std::move(tables)) {
  NodeList functions, types, constants;
  functions.reserve(content.Functions.size());
  const auto aliases = SignedAliases(content);
  for (size_t i = 0; i < content.Functions.size(); ++i)
    if (const auto& record = content.Functions[i])
      functions.push_back(std::make_unique<LibraryFunctionNode>(aliases[i] ? *aliases[i] : *record, this));
  constants.reserve(content.Constants.size());
  for (const auto& record : content.Constants) {
    if (!record) continue;
    if (IsMagicConstantName(record->Name)) constants.push_back(std::make_unique<BuiltinConstantNode>(*record, this));
    else constants.push_back(std::make_unique<LibraryConstantNode>(*record, this));
  }
  types.reserve(content.Types.size());
  for (const auto& record : content.Types) {
    if (!record || (record->Name && Helpers::NameHelpers::IsReservedTypeName(*record->Name))) continue;
    types.push_back(std::make_unique<LibraryTypeNode>(*record, this));
  }
  if (extraFunctions) extraFunctions(*this, functions);
  AddClassAliases(content, types);

  for (const auto& definition : content.Services) {
    if (!definition || !definition->ServiceName) continue;  // a nameless definition cannot be asked for
    auto [it, added] = services_.insert_or_assign(*definition->ServiceName, definition);
    if (added) serviceNames_.push_back(*definition->ServiceName);
  }
  if (const auto* package = FastCast<const Builtin::LibraryNodeContent>(&content)) {
    configs_ = package->configs;
    components_ = package->Components;
    if (configs_) {
      for (const auto& [key, value] : *configs_) {
        if (!value) continue;
        if (!arena_) arena_ = std::make_unique<Syntax::SyntaxArena>();
        configLiterals_[key] = Syntax::Ast::StringLiteral::Create(*arena_, Text::Span(), *value);
      }
    }
  }

  SetFunctions(std::move(functions));
  SetTypes(std::move(types));
  SetConstants(std::move(constants));
  FreeStringTable();
}

LibraryNodeFromContent::~LibraryNodeFromContent() = default;

void LibraryNodeFromContent::AddClassAliases(const PHP::Manual::Model::Content& content, NodeList& types) {
  if (content.ClassAliases.empty()) return;
  // The types made so far, by name; of two of one name the later counts.
  std::unordered_map<Syntax::QualifiedName, const ITypeNode*, QualifiedNameHashIgnoreCase> index;
  for (const auto& node : types)
    if (auto* type = FastCast<const ITypeNode>(node.get())) index[type->QualifiedName().WithFullyQualified(false)] = type;
  for (const auto& record : content.ClassAliases) {
    if (!record) continue;
    auto alias = Syntax::QualifiedName::Parse(record->Alias ? *record->Alias : u"", false);
    auto className = Syntax::QualifiedName::Parse(record->ClassName ? *record->ClassName : u"", false);
    auto it = index.find(className);
    if (it == index.end()) {
      if (!alias.Equals(className)) foreignAliases_.emplace_back(alias, className);
      continue;
    }
    if (alias.IsPrimitiveTypeName())
      extensions_.push_back(std::make_shared<PrimitiveTypeExtensionNode>(std::shared_ptr<const ITypeNode>(std::shared_ptr<void>(), it->second)));
    types.push_back(std::make_unique<AliasedTypeNode>(it->second, Intern(alias), this));
  }
  SetClassAliases(foreignAliases_);
}

Sequence<std::shared_ptr<const ITypeNode>> LibraryNodeFromContent::Types() const {
  auto own = LibraryNode::Types();
  if (extensions_.empty() && foreignAliases_.empty()) return own;
  std::vector<std::shared_ptr<const ITypeNode>> more;
  auto self = weak_from_this().lock();
  for (const auto& extension : extensions_) more.push_back(std::shared_ptr<const ITypeNode>(self, extension.get()));
  for (const auto& [alias, className] : foreignAliases_) {
    auto target = FastPointerCast<const ITypeNode>(AliasTables().GetClass(className));
    if (target) more.push_back(std::make_shared<AliasedTypeNode>(std::move(target), alias, nullptr));
  }
  return Sequence<std::shared_ptr<const ITypeNode>>::ConcatSafe(own, Sequence<std::shared_ptr<const ITypeNode>>::FromVector(std::move(more)));
}

bool LibraryNodeFromContent::TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const {
  className = Syntax::QualifiedName();
  if (services_.empty()) return false;
  std::u16string current = service;
  // The asked name and two alias hops: a longer chain is not followed.
  for (int lookups = 0; lookups < 3; ++lookups) {
    auto it = services_.find(current);
    if (it == services_.end()) return false;
    const auto& definition = *it->second;
    if (definition.ServiceClass) {
      className = Syntax::QualifiedName::Parse(*definition.ServiceClass, false);
      return true;
    }
    if (!definition.ServiceAliasTarget) return false;
    current = *definition.ServiceAliasTarget;
  }
  return false;
}

bool LibraryNodeFromContent::TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                                         std::optional<std::u16string>& alias) const {
  className = Syntax::QualifiedName();
  alias.reset();
  auto it = services_.find(service);
  if (it == services_.end()) return false;
  className = Syntax::QualifiedName::Parse(it->second->ServiceClass ? *it->second->ServiceClass : u"", false);
  alias = it->second->ServiceAliasTarget;
  return true;
}

std::vector<std::u16string> LibraryNodeFromContent::Configs() const {
  std::vector<std::u16string> keys;
  if (configs_)
    for (const auto& entry : *configs_) keys.push_back(entry.first);
  return keys;
}

bool LibraryNodeFromContent::TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const {
  auto it = configLiterals_.find(key);
  value = it == configLiterals_.end() ? nullptr : it->second;
  return value != nullptr;
}

std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::ComponentsOf(
    Frameworks::Blade::BladeComponentType type) const {
  std::vector<Frameworks::Blade::BladeComponentMeta> result;
  if (components_)
    for (const auto& component : *components_)
      if (component.Type == type) result.push_back(component);
  return result;
}

std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::Views() const {
  return ComponentsOf(Frameworks::Blade::BladeComponentType::View);
}
std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::Components() const {
  return ComponentsOf(Frameworks::Blade::BladeComponentType::ViewComponent);
}
std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::LivewireViews() const {
  return ComponentsOf(Frameworks::Blade::BladeComponentType::LivewireView);
}

std::shared_ptr<Project::IPharProject> LibraryNodeFromContent::GetPharFile(std::u16string_view path) const {
  const auto* location = FastCast<const ComposerNodesLocation>(LocationObject().get());
  if (location == nullptr || !location->PackageRoot()) return nullptr;
  if (!ControlFlow::PathUtils::IsSubPath(*location->PackageRoot(), path, Platform::StringComparison::OrdinalIgnoreCase))
    return nullptr;
  const std::u16string key(path);
  {
    std::lock_guard lock(pharMutex_);
    if (auto it = phars_.find(key); it != phars_.end()) return it->second;
  }
  const std::string file = Platform::Utf16ToUtf8(key);
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(file), error)) return nullptr;
  // Opened outside the lock: two first readers may both open it, the last stored stays.
  Phar::PharFile archive = Phar::PharFile::OpenPharFile(file);
  auto project = std::make_shared<PharProject>(archive);
  project->Initialize(archive);
  std::lock_guard lock(pharMutex_);
  phars_[key] = project;
  return project;
}

LibraryNodeFromContent::PharProject::PharProject(const Phar::PharFile& file) : PharProjectContainer(&file) {}

Project::FileNodePtr LibraryNodeFromContent::PharProject::CreateNode(const std::u16string&, const std::u16string& fullPath,
                                                                      const std::u16string& content) {
  return std::make_shared<PharEntryFileInfo>(fullPath, content, this);
}

std::optional<std::u16string> LibraryNodeFromContent::PharProject::GetContent(const Project::IFileInfo& node) const {
  if (const auto* entry = FastCast<const PharEntryFileInfo>(&node); entry && entry->Project() == this) return entry->Text();
  return PharProjectContainer::GetContent(node);
}

PhpManualLibrary::PhpManualLibrary(const PHP::Manual::Model::Content& content, std::u16string name, std::u16string language,
                                   std::shared_ptr<const ILibraryNodeLocation> location,
                                   std::shared_ptr<const Tables::ITables> tables)
    : LibraryNodeFromContent(content, std::move(name), std::move(language), std::move(location), std::move(tables),
                             [](const LibraryNode& owner, NodeList& functions) {
                               for (auto& function : Builtin::ManualNodes::GetFunctions(owner)) functions.push_back(std::move(function));
                             }) {}

void PhpManualLibrary::SetConsoleGlobalVariables() { SetGlobalVars(Builtin::ManualNodes::MakeConsoleGlobals(this)); }

}  // namespace Quillon::PHP::Nodes::Library
