/*
 * Copies bytes in and out of one growing vector; reads and writes advance the same position.
 */
#include "platform/MemoryStream.h"

#include <cstring>

namespace Quillon::Platform {

void MemoryStream::Write(const void* data, size_t count) {
  // An empty write returns before the resize, so it does not extend the stream even when the
  // position lies beyond the end.
  if (count == 0) return;
  size_t end = position_ + count;
  if (end > buffer_.size()) buffer_.resize(end);
  std::memcpy(buffer_.data() + position_, data, count);
  position_ = end;
}

size_t MemoryStream::Read(void* destination, size_t count) {
  if (position_ >= buffer_.size()) return 0;
  size_t available = buffer_.size() - position_;
  if (count > available) count = available;
  if (count > 0) std::memcpy(destination, buffer_.data() + position_, count);
  position_ += count;
  return count;
}

int MemoryStream::ReadByte() {
  if (position_ >= buffer_.size()) return -1;
  return buffer_[position_++];
}

}  // namespace Quillon::Platform
