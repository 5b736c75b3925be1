#pragma once
// A document URI as the client sends it, normalised: the key under which open
// documents, diagnostics and project files are found. Comparison and hashing
// ignore letter case.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Quillon::LanguageServer::TextDocument {

class ClientUri {
 public:
  // The default value holds no URI.
  ClientUri() = default;
  // Normalises the text: the part before the first "?" or "#" is
  // percent-decoded (escapes that do not form UTF-8 stay as they are); the
  // query and fragment are kept as they came, so an escaped "?" or "#" in a
  // file name is never mistaken for one.
  explicit ClientUri(std::u16string_view uri);
  // A missing text is an ArgumentNullException naming "uri".
  explicit ClientUri(const std::optional<std::u16string>& uri);
  explicit ClientUri(const std::u16string& uri) : ClientUri(std::u16string_view(uri)) {}
  explicit ClientUri(const char16_t* uri);

  // "file://" followed by the path, with a leading "/" added when missing and
  // backslashes turned into slashes. An empty path is an
  // IndexOutOfRangeException.
  static ClientUri FromLocalPath(std::u16string_view path);

  // The local path of a "file://" URI whose authority is empty or
  // "localhost"; a leading slash before a drive letter is dropped
  // (/c:/dir -> c:/dir). URIs of other schemes or of other hosts have none.
  bool TryGetLocalPath(std::u16string& path) const;

  bool HasValue() const { return text_.has_value(); }
  // The normalised text (empty for the default value).
  std::u16string ToString() const { return text_ ? *text_ : std::u16string(); }
  const std::u16string* Text() const { return text_ ? &*text_ : nullptr; }
  // The form sent to the client: the path part percent-encodes space, "#",
  // "?", "%" and control characters, so that it reads back as the same URI.
  std::u16string ToUriString() const;

  bool operator==(const ClientUri& other) const;
  size_t Hash() const;

 private:
  std::optional<std::u16string> text_;
  // Length of the path part of text_ (everything before the query/fragment).
  size_t pathEnd_ = 0;
};

}  // namespace Quillon::LanguageServer::TextDocument

template <>
struct std::hash<Quillon::LanguageServer::TextDocument::ClientUri> {
  size_t operator()(const Quillon::LanguageServer::TextDocument::ClientUri& uri) const noexcept { return uri.Hash(); }
};
