#pragma once
// The exception kinds shared by the whole program. Argument errors carry the
// parameter's name; every kind derives from std::exception through
// std::runtime_error / std::logic_error so generic handlers can report them.
#include <stdexcept>
#include <string>

namespace Quillon::Platform {

class ArgumentException : public std::invalid_argument {
 public:
  explicit ArgumentException(const std::string& message, std::string paramName = {})
      : std::invalid_argument(Compose(message, paramName)), paramName_(std::move(paramName)) {}
  const std::string& ParamName() const noexcept { return paramName_; }

 protected:
  static std::string Compose(const std::string& message, const std::string& paramName) {
    if (paramName.empty()) return message;
    return message + " (Parameter '" + paramName + "')";
  }

 private:
  std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(std::string paramName)
      : ArgumentException("Value cannot be null.", std::move(paramName)) {}
  ArgumentNullException(std::string paramName, const std::string& message)
      : ArgumentException(message, std::move(paramName)) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  explicit ArgumentOutOfRangeException(std::string paramName,
                                       const std::string& message = "Specified argument was out of the range of valid values.")
      : ArgumentException(message, std::move(paramName)) {}
};

class IndexOutOfRangeException : public std::out_of_range {
 public:
  explicit IndexOutOfRangeException(const std::string& message = "Index was outside the bounds of the array.")
      : std::out_of_range(message) {}
};

class InvalidOperationException : public std::logic_error {
 public:
  explicit InvalidOperationException(const std::string& message = "Operation is not valid due to the current state of the object.")
      : std::logic_error(message) {}
};

// Use of an object after its Dispose; names the object.
class ObjectDisposedException : public InvalidOperationException {
 public:
  explicit ObjectDisposedException(std::string objectName)
      : InvalidOperationException("Cannot access a disposed object. Object name: '" + objectName + "'."),
        objectName_(std::move(objectName)) {}
  const std::string& ObjectName() const noexcept { return objectName_; }

 private:
  std::string objectName_;
};

class NotSupportedException : public std::logic_error {
 public:
  explicit NotSupportedException(const std::string& message = "Specified method is not supported.")
      : std::logic_error(message) {}
};

class OperationCanceledException : public std::runtime_error {
 public:
  explicit OperationCanceledException(const std::string& message = "The operation was canceled.")
      : std::runtime_error(message) {}
};

// A stream ended before the bytes its reader needed.
class EndOfStreamException : public std::runtime_error {
 public:
  explicit EndOfStreamException(const std::string& message = "Unable to read beyond the end of the stream.")
      : std::runtime_error(message) {}
};

// Text that does not have the form a parser expects (a number, say).
class FormatException : public std::runtime_error {
 public:
  explicit FormatException(const std::string& message = "The input string was not in a correct format.")
      : std::runtime_error(message) {}
};

// An arithmetic result or parsed value beyond the range of its type.
class OverflowException : public std::runtime_error {
 public:
  explicit OverflowException(const std::string& message = "Arithmetic operation resulted in an overflow.")
      : std::runtime_error(message) {}
};

}  // namespace Quillon::Platform
