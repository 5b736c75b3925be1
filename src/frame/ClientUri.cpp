/*
 * Turns a client's document URI into one decoded text that can be compared, and turns that text
 * back into a local path or the form sent out. After decoding, a "?" or "#" in the text may belong
 * to a file name, so pathEnd_ records where the path part really ends. The two members must
 * therefore be set together; the conversions and operator== rely on both.
 */
#include "frame/ClientUri.h"

#include "platform/Exceptions.h"
#include "platform/PercentEncoding.h"
#include "platform/StringComparison.h"

namespace Quillon::LanguageServer::TextDocument {

namespace {

using Platform::PercentDecode;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

ClientUri::ClientUri(std::u16string_view uri) {
  size_t cut = uri.find_first_of(u"?#");
  if (cut == std::u16string_view::npos) cut = uri.size();
  std::u16string text = PercentDecode(uri.substr(0, cut));
  pathEnd_ = text.size();
  text.append(uri.substr(cut));
  text_ = std::move(text);
}

ClientUri::ClientUri(const std::optional<std::u16string>& uri) {
  if (!uri) throw Platform::ArgumentNullException("uri");
  *this = ClientUri(std::u16string_view(*uri));
}

ClientUri::ClientUri(const char16_t* uri) {
  if (!uri) throw Platform::ArgumentNullException("uri");
  *this = ClientUri(std::u16string_view(uri));
}

ClientUri ClientUri::FromLocalPath(std::u16string_view path) {
  if (path.empty()) throw Platform::IndexOutOfRangeException();
  std::u16string text = u"file://";
  if (path[0] != u'/') text.push_back(u'/');
  for (char16_t c : path) text.push_back(c == u'\\' ? u'/' : c);
  ClientUri result;
  // The whole text is path, and it is taken literally: a "%20" in a file name is not decoded, and
  // ToUriString writes its "%" as "%25".
  result.pathEnd_ = text.size();
  result.text_ = std::move(text);
  return result;
}

bool ClientUri::TryGetLocalPath(std::u16string& path) const {
  static constexpr std::u16string_view kScheme = u"file://";
  if (!text_ || text_->size() < kScheme.size() || std::u16string_view(*text_).substr(0, kScheme.size()) != kScheme)
    return false;
  // The subtraction cannot wrap: a query or fragment starts with "?" or "#", which the scheme
  // lacks, so a text that matched the scheme has pathEnd_ of at least 7.
  std::u16string_view rest = std::u16string_view(*text_).substr(kScheme.size(), pathEnd_ - kScheme.size());
  // The authority runs up to the first slash: only none or "localhost" names
  // this machine.
  size_t slash = rest.find(u'/');
  std::u16string_view authority = rest.substr(0, slash == std::u16string_view::npos ? rest.size() : slash);
  if (!authority.empty()) {
    static constexpr std::u16string_view kLocalhost = u"localhost";
    if (!Platform::OrdinalIgnoreCase::Equals(authority, kLocalhost)) return false;
    rest.remove_prefix(authority.size());
  }
  if (rest.size() > 3 && rest[0] == u'/' && rest[2] == u':' && IsAsciiLetter(rest[1])) rest.remove_prefix(1);
  path.assign(rest);
  return true;
}

std::u16string ClientUri::ToUriString() const {
  if (!text_) return {};
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text_->size() + 8);
  for (size_t i = 0; i < pathEnd_; ++i) {
    char16_t c = (*text_)[i];
    if (c == u' ' || c == u'#' || c == u'?' || c == u'%' || c < 0x20 || c == 0x7F) {
      out.push_back(u'%');
      // Only characters up to 0x7F get here, so two hex digits are enough: "#" is 0x23 and becomes
      // "%23".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.append(*text_, pathEnd_, std::u16string::npos);
  return out;
}

bool ClientUri::operator==(const ClientUri& other) const {
  if (text_.has_value() != other.text_.has_value()) return false;
  if (!text_) return true;
  // Comparing pathEnd_ keeps a file name containing "?" apart from a path with a query, though
  // their texts are equal. Hash leaves it out, which merely lets those two collide.
  return pathEnd_ == other.pathEnd_ && Platform::OrdinalIgnoreCase::Equals(*text_, *other.text_);
}

size_t ClientUri::Hash() const { return text_ ? Platform::OrdinalIgnoreCase::Hash(*text_) : 0; }

}  // namespace Quillon::LanguageServer::TextDocument
