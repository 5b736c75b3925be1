#pragma once
// The .editorconfig settings the server understands, for the client's
// completion of .editorconfig files: every known code action's key (with the
// words that set how strongly it is suggested) and every formatter setting
// that is exposed (free-form). The code actions and the formatter add their
// lists as sources; a key met twice keeps the later entry.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "features/refactoring/codeactions/CodeActionInfo.h"

namespace Quillon::PHP::Features::Editor {

struct ConventionEntry {
  std::optional<std::u16string> Description;
  // None for a free-form setting.
  std::optional<std::vector<std::u16string>> Values;
};

// One exposed formatter setting: its .editorconfig key and description.
struct ExposedSetting {
  std::u16string Key;
  std::optional<std::u16string> Description;
};

class ConventionsCatalogue {
 public:
  using ActionsSource = std::function<std::vector<Refactoring::CodeActions::CodeActionInfo>()>;
  using SettingsSource = std::function<std::vector<ExposedSetting>()>;

  static ConventionsCatalogue& Instance();
  void AddCodeActions(ActionsSource source);
  void AddFormatSettings(SettingsSource source);

  // Code actions first, then formatter settings.
  std::map<std::u16string, ConventionEntry> GetConventions() const;
  static std::map<std::u16string, ConventionEntry> Build(
      const std::vector<Refactoring::CodeActions::CodeActionInfo>& actions, const std::vector<ExposedSetting>& settings);

 private:
  mutable std::mutex lock_;
  std::vector<ActionsSource> actions_;
  std::vector<SettingsSource> settings_;
};

}  // namespace Quillon::PHP::Features::Editor
