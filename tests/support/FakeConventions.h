#pragma once
// .editorconfig conventions of one file given as a plain map, for tests of
// the code that reads them.
#include <map>
#include <string>
#include <string_view>

#include "model/config/IConventionContext.h"

namespace Quillon::Tests {

class FakeConventions final : public Utils::EditorConfig::IConventionContext {
 public:
  FakeConventions() = default;
  FakeConventions(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}
  bool IsEmpty() const override { return values_.empty(); }
  bool TryGetConvention(std::string_view name, std::string& value) const override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return false;
    value = it->second;
    return true;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace Quillon::Tests
