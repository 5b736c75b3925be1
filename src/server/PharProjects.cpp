#include "server/PharProjects.h"

#include "platform/ByteSource.h"
#include "platform/Utf.h"

namespace Quillon::PHP::LanguageServer {

std::shared_ptr<PharProject> PharProject::TryCreate(std::u16string_view path, std::span<const uint8_t> bytes) {
  try {
    Platform::MemoryByteSource source(bytes);
    auto file = Phar::PharFile::ReadPharFile(Platform::Utf16ToUtf8(path), source);
    return std::make_shared<PharProject>(std::u16string(path), std::move(file));
  } catch (...) {
    return nullptr;
  }
}

std::u16string PharProjectsCollection::Key(std::u16string_view path) {
  std::u16string key(path);
  for (auto& c : key)
    if (c == u'\\') c = u'/';
  return key;
}

void PharProjectsCollection::AddOrUpdate(std::shared_ptr<PharProject> project) {
  if (!project) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    projects_[Key(project->Path())] = std::move(project);
  }
  referencesChanged_.Invoke();
}

bool PharProjectsCollection::Remove(std::u16string_view path) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (projects_.erase(Key(path)) == 0) return false;
  }
  referencesChanged_.Invoke();
  return true;
}

size_t PharProjectsCollection::RemoveWithinDirectory(std::u16string_view directory) {
  std::u16string prefix = Key(directory);
  while (!prefix.empty() && prefix.back() == u'/') prefix.pop_back();
  size_t removed = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = projects_.begin(); it != projects_.end();) {
      const auto& key = it->first;
      if (Platform::OrdinalIgnoreCase::StartsWith(key, prefix) && key.size() > prefix.size() && key[prefix.size()] == u'/') {
        it = projects_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
  }
  if (removed > 0) referencesChanged_.Invoke();
  return removed;
}

std::shared_ptr<PharProject> PharProjectsCollection::TryGet(std::u16string_view path) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = projects_.find(Key(path));
  return it == projects_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<PharProject>> PharProjectsCollection::Projects() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::shared_ptr<PharProject>> result;
  for (const auto& [key, project] : projects_) result.push_back(project);
  return result;
}

size_t PharProjectsCollection::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return projects_.size();
}

}  // namespace Quillon::PHP::LanguageServer
