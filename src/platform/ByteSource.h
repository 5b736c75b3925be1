#pragma once
// Seekable sources of bytes: a file read through a small buffer, or bytes
// already in memory. Readers of binary formats take one of these so that
// every length they find can be checked against what is really left.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace Quillon::Platform {

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  // Up to `count` bytes; fewer only at the end.
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  virtual uint64_t Position() const = 0;
  // A position past the end is clamped to the end.
  virtual void Seek(uint64_t position) = 0;
  virtual uint64_t Length() const = 0;

  uint64_t Remaining() const { return Length() - Position(); }
  // Exactly `count` bytes or EndOfStreamException.
  void ReadExactly(uint8_t* buffer, size_t count);
  int ReadByte();
};

class MemoryByteSource final : public IByteSource {
 public:
  // The bytes must outlive the source.
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* buffer, size_t count) override;
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override { position_ = position > bytes_.size() ? bytes_.size() : position; }
  uint64_t Length() const override { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

class FileByteSource final : public IByteSource {
 public:
  // Opens the file for reading; failure throws std::system_error.
  explicit FileByteSource(const std::string& path, size_t bufferSize = 4096);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  size_t Read(uint8_t* buffer, size_t count) override;
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override;
  uint64_t Length() const override { return length_; }

 private:
  int fd_ = -1;
  uint64_t length_ = 0;
  uint64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  size_t bufferFill_ = 0;
};

}  // namespace Quillon::Platform
