#pragma once
// An expandable in-memory byte stream with a length and a read/write position.
// Shortening it keeps the storage it has grown, so a pooled stream reused for
// the next payload does not allocate again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Quillon::Platform {

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(size_t capacity) { buffer_.reserve(capacity); }

  size_t Length() const { return buffer_.size(); }
  size_t Capacity() const { return buffer_.capacity(); }
  size_t Position() const { return position_; }
  // A position beyond the end is allowed; the next write fills the gap with zeros.
  void SetPosition(size_t position) { position_ = position; }
  // Truncates or zero-extends; a position beyond the new end moves to it.
  void SetLength(size_t length) {
    buffer_.resize(length);
    if (position_ > length) position_ = length;
  }

  void Write(const void* data, size_t count);
  void Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void WriteByte(uint8_t value) { Write(&value, 1); }
  // Copies up to count bytes from the position on; returns how many were read.
  size_t Read(void* destination, size_t count);
  // The next byte, or -1 at the end.
  int ReadByte();

  // The whole content, from the start to the length, whatever the position.
  std::span<const uint8_t> Content() const { return {buffer_.data(), buffer_.size()}; }
  uint8_t* Data() { return buffer_.data(); }
  const uint8_t* Data() const { return buffer_.data(); }
  std::vector<uint8_t> ToArray() const { return {buffer_.begin(), buffer_.end()}; }

 private:
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
};

}  // namespace Quillon::Platform
