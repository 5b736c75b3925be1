/*
 * Reads and writes file descriptors, retrying calls cut short by a signal and throwing on other
 * failures. A reader waits on its input and on an eventfd together, so another thread can end the
 * wait.
 */
#include "frame/ByteStreams.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <system_error>

namespace Quillon::LanguageServer::JsonRpc {

FdInputStream::FdInputStream(int fd, bool owns)
    : fd_(fd), owns_(owns), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FdInputStream::~FdInputStream() {
  if (owns_ && fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void FdInputStream::Interrupt() {
  // Read never drains this counter, so one signal makes the current and later reads return 0.
  if (wakeFd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

std::size_t FdInputStream::Read(std::span<char> buffer) {
  if (buffer.empty()) return 0;
  for (;;) {
    // Without an eventfd the code goes straight to a plain blocking read.
    if (wakeFd_ >= 0) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "poll");
      }
      // Tested before the input, so an interrupt wins even when data is waiting.
      if (fds[1].revents & POLLIN) return 0;
      // POLLHUP or POLLERR: let read report the end or the error.
    }
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    throw std::system_error(errno, std::generic_category(), "read");
  }
}

FdOutputStream::~FdOutputStream() {
  if (owns_ && fd_ >= 0) ::close(fd_);
}

void FdOutputStream::Write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write");
    }
    // A pipe may take part of the bytes; the loop goes on with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::size_t MemoryInputStream::Read(std::span<char> buffer) {
  // The position never passes the end, so the subtraction cannot wrap; at the end it yields 0.
  std::size_t n = std::min(buffer.size(), data_.size() - position_);
  if (chunk_ > 0) n = std::min(n, chunk_);
  std::memcpy(buffer.data(), data_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace Quillon::LanguageServer::JsonRpc
