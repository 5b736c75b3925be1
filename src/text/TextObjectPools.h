#pragma once
// Pools of the text layer: string builders (std::u16string) and in-memory
// byte streams, shared by the whole process.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "text/ObjectPool.h"

namespace Quillon::Text {

struct ObjectPools {
  // Builders start with room for 16 code units and are emptied (their storage
  // kept) on the way back.
  static PHP::Utilities::ObjectPool<std::u16string>& StringBuilderPool();
};

struct MemoryStreamPool {
  // Streams start with no storage and come back with length and position 0.
  static PHP::Utilities::ObjectPool<Platform::MemoryStream>& Pool();
  // The stream's whole content, from its start to its length whatever its
  // position, as a new array; the stream goes back to Pool. No stream gives
  // the empty array.
  static std::vector<uint8_t> GetArrayAndFree(std::unique_ptr<Platform::MemoryStream> stream);
};

}  // namespace Quillon::Text
