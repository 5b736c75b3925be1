#pragma once
// A small URI parser: absolute URIs (scheme ":" ["//" authority] path
// ["?" query] ["#" fragment]) and relative references. The scheme and the
// host are kept in lower case; path, query and fragment as written. A file
// URI also gives its local path with the escapes decoded.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace Quillon::Platform {

enum class UriKind : int32_t { RelativeOrAbsolute = 0, Absolute = 1, Relative = 2 };

class UriFormatException : public FormatException {
 public:
  explicit UriFormatException(const std::string& message) : FormatException(message) {}
};

class Uri {
 public:
  Uri() = default;
  // Throws UriFormatException when the text is not a URI of that kind.
  explicit Uri(std::u16string_view text, UriKind kind = UriKind::Absolute);
  static bool TryCreate(std::u16string_view text, UriKind kind, Uri& result);

  bool IsAbsoluteUri() const { return absolute_; }
  bool IsFile() const { return absolute_ && scheme_ == u"file"; }
  // Lower case, without ":"; empty for a relative reference.
  const std::u16string& Scheme() const { return scheme_; }
  // Lower case; an IPv6 address keeps its brackets. Empty when there is none.
  const std::u16string& Host() const { return host_; }
  const std::u16string& UserInfo() const { return userInfo_; }
  // -1 when none is written.
  int32_t Port() const { return port_; }
  // As written (escapes kept); a relative reference's whole text before any
  // query or fragment.
  const std::u16string& Path() const { return path_; }
  // Without the leading "?" and "#"; empty when none.
  const std::u16string& Query() const { return query_; }
  const std::u16string& Fragment() const { return fragment_; }
  const std::u16string& OriginalString() const { return original_; }

  // The path with its escapes decoded. For a file URI: a drive path without
  // the slash before the drive letter (file:///C:/x -> C:/x), a host other
  // than localhost as a UNC path (//host/share); otherwise the path.
  std::u16string LocalPath() const;

 private:
  static const char* Parse(std::u16string_view text, UriKind kind, Uri& result);
  std::u16string original_;
  std::u16string scheme_;
  std::u16string userInfo_;
  std::u16string host_;
  int32_t port_ = -1;
  std::u16string path_;
  std::u16string query_;
  std::u16string fragment_;
  bool absolute_ = false;
};

}  // namespace Quillon::Platform
