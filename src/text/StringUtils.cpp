#include "text/StringUtils.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::Syntax {

int32_t StringUtils::CharsCount(std::u16string_view text, char16_t c) {
  return static_cast<int32_t>(std::count(text.begin(), text.end(), c));
}

std::u16string& StringUtils::Replace(std::u16string& builder, int32_t start, int32_t length, std::u16string_view text) {
  if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > builder.size())
    throw Platform::ArgumentOutOfRangeException(start < 0 || static_cast<size_t>(start) > builder.size() ? "start"
                                                                                                       : "length");
  if (text.empty()) {
    builder.erase(static_cast<size_t>(start), static_cast<size_t>(length));
  } else if (length == 1 && text.size() == 1) {
    builder[static_cast<size_t>(start)] = text[0];
  } else {
    builder.replace(static_cast<size_t>(start), static_cast<size_t>(length), text);
  }
  return builder;
}

std::u16string StringUtils::ReturnStringBuilder(std::unique_ptr<std::u16string> sb) {
  if (!sb) throw Platform::ArgumentNullException("sb");
  std::u16string text(*sb);
  StringBuilderPool().Free(std::move(sb));
  return text;
}

Utilities::ObjectPool<std::u16string>& StringUtils::StringBuilderPool() {
  static Platform::NoDestructor<Utilities::ObjectPool<std::u16string>> pool(
      [] {
        auto builder = std::make_unique<std::u16string>();
        builder->reserve(16);
        return builder;
      },
      Utilities::ObjectPool<std::u16string>::DefaultSize(), [](std::u16string& b) { b.clear(); });
  return pool.Get();
}

}  // namespace Quillon::PHP::Syntax
