/*
 * Parses dotted version numbers strictly and tests whether an environment's runtime is PHP.
 */
#include "model/contracts/Environments.h"

namespace Quillon::PHP::Nodes::Environments {

bool Version::TryParse(std::u16string_view text, Version& version) {
  int32_t parts[4] = {0, 0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (true) {
    // Every part must start with a digit and have a free slot, which rejects "8.", "8..1" and a
    // fifth part.
    if (count == 4 || i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    int64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      value = value * 10 + (text[i] - u'0');
      // Tested after each digit, so the int64 cannot overflow however long the number is.
      if (value > INT32_MAX) return false;
      ++i;
    }
    parts[count++] = static_cast<int32_t>(value);
    if (i == text.size()) break;
    if (text[i] != u'.') return false;
    ++i;
  }
  // "8" fails here, while "8.1" gives 8, 1, 0, 0; version is written on success alone.
  if (count < 2) return false;
  version = Version(parts[0], parts[1], parts[2], parts[3]);
  return true;
}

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
