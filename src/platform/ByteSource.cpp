#include "platform/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace Quillon::Platform {

void IByteSource::ReadExactly(uint8_t* buffer, size_t count) {
  while (count > 0) {
    size_t got = Read(buffer, count);
    if (got == 0) throw EndOfStreamException();
    buffer += got;
    count -= got;
  }
}

int IByteSource::ReadByte() {
  uint8_t b;
  return Read(&b, 1) == 1 ? b : -1;
}

size_t MemoryByteSource::Read(uint8_t* buffer, size_t count) {
  size_t n = std::min(count, bytes_.size() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

FileByteSource::FileByteSource(const std::string& path, size_t bufferSize) : buffer_(std::max<size_t>(bufferSize, 1)) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = errno != 0 ? errno : EISDIR;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), path);
  }
  length_ = uint64_t(st.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

void FileByteSource::Seek(uint64_t position) { position_ = std::min(position, length_); }

size_t FileByteSource::Read(uint8_t* buffer, size_t count) {
  size_t total = 0;
  while (count > 0 && position_ < length_) {
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
      size_t at = size_t(position_ - bufferStart_);
      size_t n = std::min(count, bufferFill_ - at);
      std::memcpy(buffer, buffer_.data() + at, n);
      buffer += n;
      count -= n;
      total += n;
      position_ += n;
      continue;
    }
    // Large reads go straight to the caller's buffer.
    if (count >= buffer_.size()) {
      ssize_t got = ::pread(fd_, buffer, count, off_t(position_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      buffer += got;
      count -= size_t(got);
      total += size_t(got);
      position_ += uint64_t(got);
      continue;
    }
    ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), off_t(position_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bufferStart_ = position_;
    bufferFill_ = size_t(got);
  }
  return total;
}

}  // namespace Quillon::Platform
