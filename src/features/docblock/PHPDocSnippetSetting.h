#pragma once
// What the user configured for the doc comments of one family of
// declarations (functions, classes, properties, variables): whether a
// skeleton is made at all, on one line or several, the summary, and tags that
// replace, remove or join the generated ones.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon::PHP::Features::DocSnippets {

struct PHPDocSnippetSetting {
  struct Tag {
    // Without "@".
    std::u16string Name;
    // None removes the generated tag of that name.
    std::optional<std::u16string> Value;
  };

  bool Enable = true;
  bool SingleLine = false;
  // None: the generated summary; the empty text: no summary line.
  std::optional<std::u16string> Summary;
  std::vector<Tag> Tags;

  // From the setting's JSON text (what the options keep, "null" when unset);
  // a value of an unexpected shape keeps the defaults.
  static PHPDocSnippetSetting FromJson(std::string_view json, bool singleLineDefault);
};

}  // namespace Quillon::PHP::Features::DocSnippets
