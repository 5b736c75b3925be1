#pragma once
// The protocol log: every message body read or written, one per line. The
// log holds document text and settings, so the file is private to the user
// (mode 0600) and is never opened through a symbolic link.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Quillon::LanguageServer::JsonRpc {

// Receives one message body. Called by the reader for each body read and by
// the writer for each body written, possibly at the same time.
using LspLogger = std::function<void(std::string_view body)>;

class ProtocolLogFile {
 public:
  // Creates the file, or empties an existing regular file, at `path`.
  // Refuses (std::system_error) a symbolic link, a file that is not a regular
  // file, and a path that cannot be created.
  static std::shared_ptr<ProtocolLogFile> Open(const std::string& path);

  struct OpenKey {
   private:
    OpenKey() = default;
    friend class ProtocolLogFile;
  };
  ProtocolLogFile(OpenKey, int fd) : fd_(fd) {}
  ~ProtocolLogFile();
  ProtocolLogFile(const ProtocolLogFile&) = delete;
  ProtocolLogFile& operator=(const ProtocolLogFile&) = delete;

  // Writes the body and one line feed and flushes them to the disk before
  // returning. Write failures are swallowed (the log must never take the
  // server down), except a lack of access rights, which is raised.
  void Append(std::string_view body);

  // A logger that appends to this file and keeps it alive.
  static LspLogger MakeLogger(std::shared_ptr<ProtocolLogFile> file);

 private:
  std::mutex lock_;
  int fd_;
};

}  // namespace Quillon::LanguageServer::JsonRpc
