#pragma once
// The titles and messages of code actions that fix issues, looked up by name
// in one string table (so they follow the user-interface culture like every
// other text).
#include <string>

#include "platform/StringTables.h"

namespace Quillon::Lathmere::Resources {

class Issues {
 public:
  static const Platform::StringTable& ResourceManager();

  static std::u16string AddNullableTypeHint() { return ResourceManager().GetString("AddNullableTypeHint"); }
  static std::u16string FixUnknownPropertyTitle() { return ResourceManager().GetString("FixUnknownPropertyTitle"); }
  static std::u16string PsrClassNameMissmatchTitle() {
    return ResourceManager().GetString("PsrClassNameMissmatchTitle");
  }
  static std::u16string PsrFileNameMissmatchTitle() {
    return ResourceManager().GetString("PsrFileNameMissmatchTitle");
  }
  static std::u16string RemoveUnnecessaryArgs() { return ResourceManager().GetString("RemoveUnnecessaryArgs"); }
};

}  // namespace Quillon::Lathmere::Resources
