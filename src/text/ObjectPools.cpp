#include "text/ObjectPools.h"

#include "platform/NoDestructor.h"
#include "text/TextObjectPools.h"

namespace {

using Quillon::PHP::Utilities::ObjectPool;

std::unique_ptr<std::u16string> NewStringBuilder() {
  auto builder = std::make_unique<std::u16string>();
  builder->reserve(16);
  return builder;
}

void ClearStringBuilder(std::u16string& builder) { builder.clear(); }

}  // namespace

namespace Quillon::PHP::DocComments::ObjectPool {

Utilities::ObjectPool<std::u16string>& ObjectPools::StringBuilderPool() {
  static Platform::NoDestructor<Utilities::ObjectPool<std::u16string>> pool(
      NewStringBuilder, Utilities::ObjectPool<std::u16string>::DefaultSize(), ClearStringBuilder);
  return pool.Get();
}

std::u16string ObjectPoolsExtensions::GetStringAndFree(std::unique_ptr<std::u16string> builder) {
  if (!builder) return {};
  std::u16string text(*builder);
  ObjectPools::StringBuilderPool().Free(std::move(builder));
  return text;
}

}  // namespace Quillon::PHP::DocComments::ObjectPool

namespace Quillon::Text {

PHP::Utilities::ObjectPool<std::u16string>& ObjectPools::StringBuilderPool() {
  static Platform::NoDestructor<PHP::Utilities::ObjectPool<std::u16string>> pool(
      NewStringBuilder, PHP::Utilities::ObjectPool<std::u16string>::DefaultSize(), ClearStringBuilder);
  return pool.Get();
}

PHP::Utilities::ObjectPool<Platform::MemoryStream>& MemoryStreamPool::Pool() {
  static Platform::NoDestructor<PHP::Utilities::ObjectPool<Platform::MemoryStream>> pool(
      [] { return std::make_unique<Platform::MemoryStream>(); },
      PHP::Utilities::ObjectPool<Platform::MemoryStream>::DefaultSize(),
      [](Platform::MemoryStream& stream) { stream.SetLength(0); });
  return pool.Get();
}

std::vector<uint8_t> MemoryStreamPool::GetArrayAndFree(std::unique_ptr<Platform::MemoryStream> stream) {
  if (!stream) return {};
  std::vector<uint8_t> content = stream->ToArray();
  Pool().Free(std::move(stream));
  return content;
}

}  // namespace Quillon::Text
