#include "frame/ProtocolLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Quillon::LanguageServer::JsonRpc {

namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

std::shared_ptr<ProtocolLogFile> ProtocolLogFile::Open(const std::string& path) {
  // O_NOFOLLOW refuses a link in the last component; O_NONBLOCK keeps a FIFO
  // planted at the path from blocking start-up (it is refused below anyway).
  // The file is emptied only after it has been checked to be a regular file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    int error = errno;
    if (error == ELOOP) ThrowErrno(error, "Protocol log '" + path + "' is a symbolic link");
    ThrowErrno(error, "Cannot create the protocol log '" + path + "'");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    ThrowErrno(error, "Cannot inspect the protocol log '" + path + "'");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    ThrowErrno(EINVAL, "Protocol log '" + path + "' is not a regular file");
  }
  // An existing log may have been readable by others; it is about to hold
  // this session's sources.
  if ((st.st_mode & 0077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0600);
  if (::ftruncate(fd, 0) != 0) {
    int error = errno;
    ::close(fd);
    ThrowErrno(error, "Cannot empty the protocol log '" + path + "'");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_shared<ProtocolLogFile>(OpenKey{}, fd);
}

ProtocolLogFile::~ProtocolLogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ProtocolLogFile::Append(std::string_view body) {
  std::lock_guard<std::mutex> guard(lock_);
  static const char kLineFeed = '\n';
  iovec parts[2] = {{const_cast<char*>(body.data()), body.size()}, {const_cast<char*>(&kLineFeed), 1}};
  int index = 0;
  while (index < 2) {
    ssize_t n = ::writev(fd_, parts + index, 2 - index);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EACCES || errno == EPERM) ThrowErrno(errno, "Protocol log");
      return;  // a full disk or a broken log must not end the session
    }
    auto written = static_cast<std::size_t>(n);
    while (index < 2 && written >= parts[index].iov_len) {
      written -= parts[index].iov_len;
      ++index;
    }
    if (index < 2) {
      parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + written;
      parts[index].iov_len -= written;
    }
  }
  if (::fdatasync(fd_) != 0 && (errno == EACCES || errno == EPERM)) ThrowErrno(errno, "Protocol log");
}

LspLogger ProtocolLogFile::MakeLogger(std::shared_ptr<ProtocolLogFile> file) {
  return [file = std::move(file)](std::string_view body) { file->Append(body); };
}

}  // namespace Quillon::LanguageServer::JsonRpc
