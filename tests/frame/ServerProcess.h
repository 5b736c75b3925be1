/*
 * Owns one child process and the parent's ends of its two pipes. The constructor spawns the child,
 * Send and SendRaw write to its input, and ReadBody collects output bytes in a buffer from which
 * TakeFrame cuts whole messages. WaitFor and WaitForResponse filter those messages, while WaitExit
 * reaps the child and remembers its status. Callers should check Started first, because the
 * constructor reports a failure only through it. A test that wants an orderly exit calls
 * CloseInput and then WaitExit before the object is destroyed.
 */
#pragma once
// Starts the real server executable with pipes on its standard streams and
// talks framed JSON-RPC to it, for end-to-end tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

extern char** environ;

namespace QuillonTest {

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> arguments = {}) {
    // A server that has ended must show up as a write error here, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // With O_CLOEXEC the child does not inherit the raw pipe ends. The copies made by the dup2
    // actions lack that flag, so only the standard streams survive into the server.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> argv = {QUILLON_SERVER_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    // The pointers lead into the strings of argv, so argv must not change between here and the
    // spawn. The list has to end with a null pointer.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (posix_spawn(&pid_, QUILLON_SERVER_EXE, &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    // The parent then drops its copies of the child's ends. If out[1] stayed open here, reading
    // output_ would never report end of file after the server ended.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }

  ~ServerProcess() {
    CloseInput();
    // A child not yet reaped is killed at once, with no time to finish, and then waited for so
    // that no zombie remains. Once status_ is set the pid may belong to another process and must
    // not be signalled.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  bool Started() const { return pid_ > 0; }

  void SendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A pipe may take only part of the bytes, hence the loop. On an error the rest is dropped
      // silently; the caller notices through a missing answer or WaitExit.
      ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  static std::string Frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  void Send(const std::string& body) { SendRaw(Frame(body)); }

  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The next message body the server wrote, or none within the time-out.
  std::optional<std::string> ReadBody(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Buffered frames come first: one read can bring several messages, and the later ones are
      // then returned without polling, even when no time is left.
      if (auto body = TakeFrame()) return body;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{output_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      ssize_t n = ::read(output_, chunk, sizeof chunk);
      // 0 means the server closed its output; a partial frame may still be in the buffer at that
      // point.
      if (n <= 0) return std::nullopt;
      received_.append(chunk, static_cast<std::size_t>(n));
      // received_ shrinks as frames are taken, whereas all_ keeps every byte read, headers
      // included.
      all_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads messages until one matches; the ones before it are kept in Skipped().
  std::optional<Quillon::Platform::JsonValue> WaitFor(
      const std::function<bool(const Quillon::Platform::JsonValue&)>& match,
      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // Each read gets only the time that remains, so a stream of messages that don't match cannot
      // extend the total wait. A skipped message is not offered to later calls, so waits must
      // follow the order in which the server writes.
      auto body = ReadBody(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!body) return std::nullopt;
      auto message = Quillon::Platform::JsonValue::Parse(*body);
      if (match(message)) return message;
      skipped_.push_back(*body);
    }
    return std::nullopt;
  }
  std::optional<Quillon::Platform::JsonValue> WaitForResponse(std::int64_t id) {
    return WaitFor([id](const Quillon::Platform::JsonValue& m) {
      // Requests from the server carry ids too, and these may equal the id of a client request;
      // the absence of a method name marks an answer.
      return !m.Find("method").IsString() && m.Find("id").TryGetInt64() == id;
    });
  }

  // The exit status, or none when the process has not ended within the time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        // Death by a signal is reported as in a shell: exit code 3 gives 3, while SIGKILL, signal
        // 9, gives 137. The status is stored because a reaped child cannot be waited for again.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      ::usleep(10000);
    }
    return status_;
  }

  // Everything the server wrote so far (after a ReadAllOutput or the reads).
  std::string ReadAllOutput(std::chrono::milliseconds timeout) {
    // The time-out starts anew for each message, so the whole call can take longer than one
    // time-out.
    while (ReadBody(timeout)) {
    }
    return all_;
  }
  const std::vector<std::string>& Skipped() const { return skipped_; }

 private:
  std::optional<std::string> TakeFrame() {
    auto end = received_.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    const std::string header = received_.substr(0, end);
    const std::string prefix = "Content-Length: ";
    // Tests whether the header starts with the prefix. The number parsing below stops at the first
    // character that is no digit, so header lines after the length are ignored.
    if (header.rfind(prefix, 0) != 0) return std::nullopt;
    std::size_t length = std::stoul(header.substr(prefix.size()));
    // For "Content-Length: 2", a blank line and "{}", end is 17, the body starts at 21 and 23
    // bytes are needed. With fewer, nothing is consumed and ReadBody fetches more.
    if (received_.size() < end + 4 + length) return std::nullopt;
    std::string body = received_.substr(end + 4, length);
    received_.erase(0, end + 4 + length);
    return body;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::optional<int> status_;
  std::string received_;
  std::string all_;
  std::vector<std::string> skipped_;
};

}  // namespace QuillonTest
