#include "features/editor/ConventionsCatalogue.h"

namespace Quillon::PHP::Features::Editor {

ConventionsCatalogue& ConventionsCatalogue::Instance() {
  static ConventionsCatalogue* catalogue = new ConventionsCatalogue();
  return *catalogue;
}

void ConventionsCatalogue::AddCodeActions(ActionsSource source) {
  std::lock_guard<std::mutex> guard(lock_);
  if (source) actions_.push_back(std::move(source));
}

void ConventionsCatalogue::AddFormatSettings(SettingsSource source) {
  std::lock_guard<std::mutex> guard(lock_);
  if (source) settings_.push_back(std::move(source));
}

std::map<std::u16string, ConventionEntry> ConventionsCatalogue::Build(
    const std::vector<Refactoring::CodeActions::CodeActionInfo>& actions, const std::vector<ExposedSetting>& settings) {
  std::map<std::u16string, ConventionEntry> result;
  for (const auto& action : actions) {
    if (!action.EditorConfigKey || action.EditorConfigKey->empty()) continue;
    result.insert_or_assign(*action.EditorConfigKey,
                            ConventionEntry{action.Description,
                                            std::vector<std::u16string>{u"false", u"autofix", u"message", u"warning", u"error"}});
  }
  for (const auto& setting : settings)
    if (!setting.Key.empty()) result.insert_or_assign(setting.Key, ConventionEntry{setting.Description, std::nullopt});
  return result;
}

std::map<std::u16string, ConventionEntry> ConventionsCatalogue::GetConventions() const {
  std::vector<Refactoring::CodeActions::CodeActionInfo> actions;
  std::vector<ExposedSetting> settings;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& source : actions_) {
      auto part = source();
      actions.insert(actions.end(), part.begin(), part.end());
    }
    for (const auto& source : settings_) {
      auto part = source();
      settings.insert(settings.end(), part.begin(), part.end());
    }
  }
  return Build(actions, settings);
}

}  // namespace Quillon::PHP::Features::Editor
