/*
 * Splits text into the parts of a URI and turns a file URI back into a local path. The constructor
 * and TryCreate both go through Parse, which reports failure as a message and success as a null
 * pointer; one turns the message into an exception, the other into false. Parse trims the text,
 * looks for a scheme, cuts off fragment and query, and then splits what is left into authority and
 * path. LocalPath works later from the stored path and host, and decodes escapes only in its own
 * copy.
 */
#include "platform/Uri.h"

#include "platform/HostName.h"
#include "platform/PercentEncoding.h"

namespace Quillon::Platform {

namespace {

bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Non-ASCII letters pass through unchanged, so a host's case is folded only within A to Z.
char16_t ToLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = ToLowerAscii(c);
  return out;
}

// Control characters never appear in a URI, escaped or not they would be
// read differently by different readers.
bool HasControl(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The length of a scheme at the start of the text (followed by ":"), or 0.
size_t SchemeLength(std::u16string_view text) {
  if (text.empty() || !IsAlpha(text[0])) return 0;
  size_t i = 1;
  while (i < text.size() && (IsAlpha(text[i]) || IsDigit(text[i]) || text[i] == u'+' || text[i] == u'-' || text[i] == u'.'))
    ++i;
  return i < text.size() && text[i] == u':' ? i : 0;
}

// Characters accepted in a host without brackets. The delimiters ":", "@" and "[" are absent, so
// one left over after the authority is split makes the host invalid.
bool IsRegNameChar(char16_t c) {
  if (IsAlpha(c) || IsDigit(c) || c >= 0x80) return true;
  switch (c) {
    case u'-': case u'.': case u'_': case u'~': case u'%': case u'!': case u'$': case u'&': case u'\'':
    case u'(': case u')': case u'*': case u'+': case u',': case u';': case u'=':
      return true;
    default:
      return false;
  }
}

}  // namespace

Uri::Uri(std::u16string_view text, UriKind kind) {
  if (const char* error = Parse(text, kind, *this)) throw UriFormatException(error);
}

bool Uri::TryCreate(std::u16string_view text, UriKind kind, Uri& result) {
  // Parse fills fields as it goes, so it works on a local object and the caller's result stays
  // untouched on failure.
  Uri parsed;
  if (Parse(text, kind, parsed) != nullptr) return false;
  result = std::move(parsed);
  return true;
}

// Expects a default-constructed result: parts the text lacks are not reset, so an old port or
// query would survive.
const char* Uri::Parse(std::u16string_view text, UriKind kind, Uri& result) {
  // Surrounding blanks are not part of the URI.
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  if (text.empty()) return "Invalid URI: The URI is empty.";
  // Runs after the trim, so a tab at either end is accepted but one inside the text is not.
  if (HasControl(text)) return "Invalid URI: The URI contains invalid characters.";
  result.original_.assign(text);

  size_t schemeLength = SchemeLength(text);
  // A single letter before ":" is a drive, not a scheme.
  if (schemeLength == 1) schemeLength = 0;
  if (schemeLength == 0) {
    if (kind == UriKind::Absolute) return "Invalid URI: The format of the URI could not be determined.";
    result.absolute_ = false;
    std::u16string_view rest = text;
    // The fragment is cut before the query, since a "?" after "#" belongs to the fragment: "a#b?c"
    // has the fragment "b?c" and no query.
    size_t hash = rest.find(u'#');
    if (hash != std::u16string_view::npos) {
      result.fragment_.assign(rest.substr(hash + 1));
      rest = rest.substr(0, hash);
    }
    size_t question = rest.find(u'?');
    if (question != std::u16string_view::npos) {
      result.query_.assign(rest.substr(question + 1));
      rest = rest.substr(0, question);
    }
    result.path_.assign(rest);
    return nullptr;
  }
  if (kind == UriKind::Relative) return "Invalid URI: A relative URI cannot have a scheme.";

  result.absolute_ = true;
  result.scheme_ = LowerAscii(text.substr(0, schemeLength));
  std::u16string_view rest = text.substr(schemeLength + 1);
  const bool file = result.scheme_ == u"file";
  // Declared outside the block because rest becomes a view into it and is read until the end of
  // the function. original_ keeps the backslashes.
  std::u16string normalized;
  if (file) {
    // File URIs come from editors on every platform; a backslash is a slash.
    normalized.assign(rest);
    for (char16_t& c : normalized)
      if (c == u'\\') c = u'/';
    rest = normalized;
  }

  size_t hash = rest.find(u'#');
  if (hash != std::u16string_view::npos) {
    result.fragment_.assign(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find(u'?');
  if (question != std::u16string_view::npos) {
    result.query_.assign(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/') {
    rest.remove_prefix(2);
    size_t slash = rest.find(u'/');
    std::u16string_view authority = rest.substr(0, slash == std::u16string_view::npos ? rest.size() : slash);
    std::u16string_view path = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
    // file://C:/dir names a drive, not a host C with an empty port.
    if (file && authority.size() == 2 && IsAlpha(authority[0]) && authority[1] == u':') {
      result.path_ = u"/";
      result.path_.append(rest);
      return nullptr;
    }
    // The last "@" separates the user info, so "a@b@host" gives "a@b" and "host".
    size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) {
      result.userInfo_.assign(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::u16string_view host = authority;
    std::u16string_view port;
    if (!authority.empty() && authority[0] == u'[') {
      size_t close = authority.find(u']');
      if (close == std::u16string_view::npos) return "Invalid URI: The hostname could not be parsed.";
      // The brackets stay part of the host, and the colons inside them are never taken for the
      // port's.
      host = authority.substr(0, close + 1);
      std::u16string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != u':') return "Invalid URI: The hostname could not be parsed.";
        port = after.substr(1);
        if (port.empty()) return "Invalid URI: Invalid port specified.";
      }
      if (HostName::Check(host) != UriHostNameType::IPv6) return "Invalid URI: The hostname could not be parsed.";
    } else {
      // With "a:b:80" the port is "80" and the host "a:b", which the character check below then
      // rejects.
      size_t colon = authority.rfind(u':');
      if (colon != std::u16string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) return "Invalid URI: Invalid port specified.";
      }
      for (char16_t c : host)
        if (!IsRegNameChar(c)) return "Invalid URI: The hostname could not be parsed.";
      if (host.empty() && !file) return "Invalid URI: The hostname could not be parsed.";
    }
    if (!port.empty()) {
      int64_t value = 0;
      for (char16_t c : port) {
        if (!IsDigit(c)) return "Invalid URI: Invalid port specified.";
        value = value * 10 + (c - u'0');
        // Checked after each digit, so a long run of digits cannot overflow value; leading zeros
        // are harmless, "0080" being 80.
        if (value > 65535) return "Invalid URI: Invalid port specified.";
      }
      result.port_ = static_cast<int32_t>(value);
    }
    result.host_ = LowerAscii(host);
    result.path_.assign(path);
    if (result.path_.empty()) result.path_ = u"/";
    return nullptr;
  }
  if (file && rest.empty()) return "Invalid URI: The format of the URI could not be determined.";
  // Without "//" there is no authority: "mailto:a@b" has the path "a@b", an empty host and port
  // -1.
  result.path_.assign(rest);
  return nullptr;
}

std::u16string Uri::LocalPath() const {
  std::u16string path = PercentDecode(path_);
  if (!IsFile()) return path;
  if (!host_.empty() && host_ != u"localhost") return u"//" + host_ + path;
  // Tested on the decoded path, so an escaped colon after the drive letter counts too.
  if (path.size() >= 3 && path[0] == u'/' && IsAlpha(path[1]) && path[2] == u':') path.erase(0, 1);
  return path;
}

}  // namespace Quillon::Platform
