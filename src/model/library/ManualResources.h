#pragma once
// The manual books compiled into the program. The table is generated at build
// time from data/books/*.json.gz (tools/resources), sorted ordinally by name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Quillon::PHP::Manual {

struct EmbeddedResource {
  std::string_view Name;
  const uint8_t* Data;
  size_t Size;

  std::span<const uint8_t> Bytes() const { return {Data, Size}; }
};

// Every embedded book, in ordinal order of the names.
std::span<const EmbeddedResource> ManualResources();

}  // namespace Quillon::PHP::Manual
