#pragma once
// Byte streams at the edge of the process: the standard streams the protocol
// travels on, and in-memory streams for tests and buffers. Reading returns 0
// only at the end of the input; failures of the underlying descriptor are
// std::system_error.
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace Quillon::LanguageServer::JsonRpc {

// Raised when the input ends in the middle of a message body.
using EndOfStreamException = Platform::EndOfStreamException;

class IInputStream {
 public:
  virtual ~IInputStream() = default;
  // Reads at most buffer.size() bytes; blocks until at least one byte is
  // available or the input has ended. Returns 0 only at the end of input.
  virtual std::size_t Read(std::span<char> buffer) = 0;
  // Makes a blocked or later Read return 0, from any thread, where the
  // stream supports it (so that a reader thread can be stopped).
  virtual void Interrupt() {}
};

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;
  // Writes all of the bytes or throws.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() = 0;
};

// A stream over a file descriptor it does not own (the standard streams) or
// owns (when constructed with owns = true).
class FdInputStream final : public IInputStream {
 public:
  explicit FdInputStream(int fd, bool owns = false);
  ~FdInputStream() override;
  FdInputStream(const FdInputStream&) = delete;
  FdInputStream& operator=(const FdInputStream&) = delete;
  std::size_t Read(std::span<char> buffer) override;
  void Interrupt() override;

 private:
  int fd_;
  bool owns_;
  int wakeFd_;  // an eventfd that Interrupt signals
};

class FdOutputStream final : public IOutputStream {
 public:
  explicit FdOutputStream(int fd, bool owns = false) : fd_(fd), owns_(owns) {}
  ~FdOutputStream() override;
  FdOutputStream(const FdOutputStream&) = delete;
  FdOutputStream& operator=(const FdOutputStream&) = delete;
  void Write(std::string_view bytes) override;
  void Flush() override {}

 private:
  int fd_;
  bool owns_;
};

// Input from a fixed byte string; optionally hands out at most `chunk` bytes
// per read so that tests see the pieces a pipe would deliver.
class MemoryInputStream final : public IInputStream {
 public:
  explicit MemoryInputStream(std::string data, std::size_t chunk = 0) : data_(std::move(data)), chunk_(chunk) {}
  std::size_t Read(std::span<char> buffer) override;
  std::size_t Position() const { return position_; }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

class MemoryOutputStream final : public IOutputStream {
 public:
  void Write(std::string_view bytes) override { data_.append(bytes); }
  void Flush() override { ++flushes_; }
  const std::string& Data() const { return data_; }
  int Flushes() const { return flushes_; }

 private:
  std::string data_;
  int flushes_ = 0;
};

}  // namespace Quillon::LanguageServer::JsonRpc
