#include "model/project/DynamicPropertySet.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Project::Helpers {

using Lock = Platform::UpgradeableReaderWriterLock;

DynamicPropertySource::DynamicPropertySource(const std::optional<std::u16string>& sourceFile,
                                             const std::optional<std::u16string>& routineId) {
  if (!sourceFile) throw Platform::ArgumentNullException("sourceFile");
  if (!routineId) throw Platform::ArgumentNullException("routineId");
  SourceFile = *sourceFile;
  RoutineId = *routineId;
}

DynamicPropertyVar::DynamicPropertyVar(std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext> context,
                                       Syntax::QualifiedName memberOf, std::u16string name, TypeRef::TypeRefMask type)
    : context_(std::move(context)), memberOf_(std::move(memberOf)), name_(std::move(name)), type_(type) {}

TypeRef::TypeRefMask DynamicPropertyVar::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext*,
                                                         int32_t) const {
  return ctx.AddToContext(*context_, type_, 0);
}

bool DynamicPropertySet::IsDirty(const Property& property) const {
  if (!removed_) return false;
  for (const Assignment& assignment : property)
    if (removed_->contains(assignment.Source.SourceFile)) return true;
  return false;
}

void DynamicPropertySet::SetProperty(const DynamicPropertyKey& key, const std::optional<std::u16string>& sourceFile,
                                     const std::optional<std::u16string>& routineId,
                                     ControlFlow::TypeRef::TypeRefContext& context, TypeRef::TypeRefMask mask) {
  DynamicPropertySource source(sourceFile, routineId);
  Lock::WriteScope write(lock_);
  ClassProperties& entry = classes_[key.ClassName];
  auto found = entry.Properties.find(key.PropertyName);
  if (found != entry.Properties.end() && IsDirty(found->second)) {
    CleanupLocked();
    // The cleanup may have dropped the entry or the list.
    return SetPropertyAfterCleanup(key, source, context, mask);
  }
  Property& property = found != entry.Properties.end() ? found->second : entry.Properties[key.PropertyName];
  TypeRef::TypeRefMask type = entry.Context->AddToContext(context, mask, 0);
  for (Assignment& assignment : property)
    if (assignment.Source == source) {
      assignment.Type = type;
      return;
    }
  NoteSourceKey(source.RoutineId, key);
  property.push_back({type, std::move(source)});
}

void DynamicPropertySet::NoteSourceKey(const std::u16string& routineId, const DynamicPropertyKey& key) {
  std::vector<DynamicPropertyKey>& keys = sourceKeys_[routineId];
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

void DynamicPropertySet::SetPropertyAfterCleanup(const DynamicPropertyKey& key, const DynamicPropertySource& source,
                                                 ControlFlow::TypeRef::TypeRefContext& context,
                                                 TypeRef::TypeRefMask mask) {
  ClassProperties& entry = classes_[key.ClassName];
  Property& property = entry.Properties[key.PropertyName];
  TypeRef::TypeRefMask type = entry.Context->AddToContext(context, mask, 0);
  for (Assignment& assignment : property)
    if (assignment.Source == source) {
      assignment.Type = type;
      return;
    }
  NoteSourceKey(source.RoutineId, key);
  property.push_back({type, source});
}

void DynamicPropertySet::ReplaceSource(const std::u16string& sourceFile, const std::u16string& routineId,
                                       ControlFlow::TypeRef::TypeRefContext& context,
                                       const std::vector<std::pair<DynamicPropertyKey, TypeRef::TypeRefMask>>& properties) {
  DynamicPropertySource source(sourceFile, routineId);
  Lock::WriteScope write(lock_);
  CleanupLocked();
  std::vector<DynamicPropertyKey> kept;
  auto found = sourceKeys_.find(routineId);
  if (found != sourceKeys_.end()) {
    for (DynamicPropertyKey& key : found->second) {
      auto cls = classes_.find(key.ClassName);
      if (cls == classes_.end()) continue;
      auto property = cls->second.Properties.find(key.PropertyName);
      if (property == cls->second.Properties.end()) continue;
      std::erase_if(property->second, [&](const Assignment& assignment) { return assignment.Source == source; });
      // Another file's routine of the same id keeps the key in the index.
      if (std::any_of(property->second.begin(), property->second.end(),
                      [&](const Assignment& assignment) { return assignment.Source.RoutineId == routineId; }))
        kept.push_back(std::move(key));
    }
    found->second = std::move(kept);
  }
  for (const auto& [key, mask] : properties) {
    ClassProperties& entry = classes_[key.ClassName];
    entry.Properties[key.PropertyName].push_back({entry.Context->AddToContext(context, mask, 0), source});
    NoteSourceKey(routineId, key);
  }
  if (properties.empty() && found != sourceKeys_.end() && found->second.empty()) sourceKeys_.erase(found);
}

namespace {
TypeRef::TypeRefMask Merge(const std::vector<TypeRef::TypeRefMask>& types) {
  uint64_t bits = 0;
  for (TypeRef::TypeRefMask type : types) bits |= type.Mask();
  return TypeRef::TypeRefMask(bits);
}
}  // namespace

std::shared_ptr<const DynamicPropertyVar> DynamicPropertySet::GetProperty(const DynamicPropertyKey& key) {
  Lock::UpgradeableScope scope(lock_);
  auto cls = classes_.find(key.ClassName);
  if (cls == classes_.end()) return nullptr;
  auto found = cls->second.Properties.find(key.PropertyName);
  if (found == cls->second.Properties.end()) return nullptr;
  if (IsDirty(found->second)) {
    scope.EnterWrite();
    CleanupLocked();
    cls = classes_.find(key.ClassName);
    if (cls == classes_.end()) return nullptr;
    found = cls->second.Properties.find(key.PropertyName);
    if (found == cls->second.Properties.end()) return nullptr;
  }
  if (found->second.empty()) return nullptr;
  std::vector<TypeRef::TypeRefMask> types;
  for (const Assignment& assignment : found->second) types.push_back(assignment.Type);
  return std::make_shared<const DynamicPropertyVar>(cls->second.Context, key.ClassName, key.PropertyName, Merge(types));
}

std::vector<std::shared_ptr<const DynamicPropertyVar>> DynamicPropertySet::GetProperties(
    const Syntax::QualifiedName& className) {
  std::vector<std::shared_ptr<const DynamicPropertyVar>> result;
  Lock::UpgradeableScope scope(lock_);
  auto cls = classes_.find(className);
  if (cls == classes_.end()) return result;
  bool dirty = false;
  for (const auto& [name, property] : cls->second.Properties) dirty = dirty || IsDirty(property);
  if (dirty) {
    scope.EnterWrite();
    CleanupLocked();
    cls = classes_.find(className);
    if (cls == classes_.end()) return result;
  }
  for (const auto& [name, property] : cls->second.Properties) {
    if (property.empty()) continue;
    std::vector<TypeRef::TypeRefMask> types;
    for (const Assignment& assignment : property) types.push_back(assignment.Type);
    result.push_back(std::make_shared<const DynamicPropertyVar>(cls->second.Context, className, name, Merge(types)));
  }
  return result;
}

void DynamicPropertySet::RemoveProperties(std::u16string_view path) {
  Lock::UpgradeableScope scope(lock_);
  if (classes_.empty()) return;
  scope.EnterWrite();
  if (!removed_) removed_ = std::make_unique<RemovedFiles>();
  removed_->emplace(path);
}

bool DynamicPropertySet::HasRemovedFiles() const {
  Lock::ReadScope read(lock_);
  return removed_ != nullptr;
}

void DynamicPropertySet::CleanupLocked() {
  if (!removed_) return;
  std::unique_ptr<RemovedFiles> removed = std::move(removed_);
  std::vector<Syntax::QualifiedName> emptyClasses;
  for (auto& [className, entry] : classes_) {
    if (entry.Properties.empty()) {
      emptyClasses.push_back(className);
      continue;
    }
    std::vector<std::u16string> emptyProperties;
    for (auto& [name, property] : entry.Properties) {
      if (property.empty()) {
        emptyProperties.push_back(name);
        continue;
      }
      for (size_t i = property.size(); i-- > 0;)
        if (removed->contains(property[i].Source.SourceFile)) property.erase(property.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const std::u16string& name : emptyProperties) entry.Properties.erase(name);
  }
  for (const Syntax::QualifiedName& name : emptyClasses) classes_.erase(name);
}

void DynamicPropertySet::Clear() {
  Lock::WriteScope write(lock_);
  removed_.reset();
  classes_.clear();
  sourceKeys_.clear();
}

}  // namespace Quillon::PHP::Nodes::Project::Helpers
