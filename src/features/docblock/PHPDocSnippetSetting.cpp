#include "features/docblock/PHPDocSnippetSetting.h"

#include "platform/Json.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Features::DocSnippets {

PHPDocSnippetSetting PHPDocSnippetSetting::FromJson(std::string_view json, bool singleLineDefault) {
  PHPDocSnippetSetting setting;
  setting.SingleLine = singleLineDefault;
  Platform::JsonValue value;
  try {
    value = Platform::JsonValue::Parse(json);
  } catch (const std::exception&) {
    return setting;
  }
  if (!value.IsObject()) {
    if (value.Kind() == Platform::JsonValueKind::False) setting.Enable = false;
    return setting;
  }
  for (const auto& member : value.Members()) {
    const std::string_view name = member.Name();
    const auto& item = member.Value();
    if (name.empty()) continue;
    if (name[0] == '@') {
      Tag tag;
      tag.Name = Platform::Utf8ToUtf16(name.substr(1));
      if (item.IsString())
        tag.Value = item.GetString();
      else if (!(item.IsNull() || item.Kind() == Platform::JsonValueKind::False))
        continue;
      setting.Tags.push_back(std::move(tag));
    } else if (Platform::OrdinalIgnoreCase::Equals(name, "enable")) {
      setting.Enable = item.Kind() == Platform::JsonValueKind::True;
    } else if (Platform::OrdinalIgnoreCase::Equals(name, "singleline")) {
      setting.SingleLine = item.Kind() == Platform::JsonValueKind::True;
    } else if (Platform::OrdinalIgnoreCase::Equals(name, "summary")) {
      setting.Summary = item.IsString() ? item.GetString() : std::u16string();
    }
  }
  return setting;
}

}  // namespace Quillon::PHP::Features::DocSnippets
