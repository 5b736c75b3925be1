#include "model/contracts/Environments.h"

namespace Quillon::PHP::Nodes::Environments {

bool PhpEnvironmentId::IsPhp() const {
  if (!Runtime || Runtime->empty()) return true;
  static constexpr std::u16string_view php = u"php";
  if (Runtime->size() != php.size()) return false;
  for (size_t i = 0; i < php.size(); ++i) {
    char16_t c = (*Runtime)[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != php[i]) return false;
  }
  return true;
}

}  // namespace Quillon::PHP::Nodes::Environments
