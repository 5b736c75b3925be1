#include "model/contracts/TypeRefMask.h"

namespace Quillon::PHP::Nodes::TypeRef {

std::string TypeRefMask::ToUtf8String() const {
  // -1 has the hint bit too, but mixed is never "only a hint".
  if (IsAnyType()) return "mixed";
  std::string text;
  uint64_t slots = mask_ & TypeSlotsMask;
  if (slots == 0) {
    text = "void";
  } else {
    for (int i = 0; slots != 0; ++i, slots >>= 1) {
      if ((slots & 1) == 0) continue;
      if (!text.empty()) text.push_back(',');
      text += std::to_string(i);
    }
  }
  if (IsHint()) text += " (hint)";
  return text;
}

std::u16string TypeRefMask::ToString() const {
  std::string ascii = ToUtf8String();
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace Quillon::PHP::Nodes::TypeRef
