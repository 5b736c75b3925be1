/*
 * Tells addresses from names by trying the strictest reading first. Check unwraps brackets, which
 * admit only IPv6, then asks for IPv4, IPv6 and a DNS name in that order. The order matters,
 * because the digits and dots of an IPv4 address also form valid DNS labels.
 */
#include "platform/HostName.h"

#include <arpa/inet.h>

#include <string>

namespace Quillon::Platform {

namespace {

// inet_pton wants ASCII; anything else is no address.
bool ToAscii(std::u16string_view text, std::string& out) {
  if (text.empty() || text.size() > 64) return false;
  out.clear();
  for (char16_t c : text) {
    // inet_pton reads up to the first NUL, so an embedded one would hide whatever follows it.
    if (c == 0 || c > 0x7F) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

}  // namespace

bool HostName::IsIPv4(std::u16string_view text) {
  std::string ascii;
  unsigned char buffer[4];
  return ToAscii(text, ascii) && inet_pton(AF_INET, ascii.c_str(), buffer) == 1;
}

bool HostName::IsIPv6(std::u16string_view text) {
  std::string ascii;
  unsigned char buffer[16];
  // A zone index ("%eth0") names an interface of this machine; the address
  // before it decides.
  size_t zone = text.find(u'%');
  if (zone != std::u16string_view::npos) {
    // "fe80::1%" has an empty zone and is refused; "fe80::1%eth0" goes on as "fe80::1".
    if (zone + 1 == text.size()) return false;
    text = text.substr(0, zone);
  }
  return ToAscii(text, ascii) && inet_pton(AF_INET6, ascii.c_str(), buffer) == 1;
}

bool HostName::IsDnsName(std::u16string_view text) {
  if (!text.empty() && text.back() == u'.') text.remove_suffix(1);
  if (text.empty() || text.size() > 255) return false;
  size_t labelStart = 0;
  // The loop runs one step past the text, so the last label is checked like those before a dot.
  // "a..b" fails on its empty middle label.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'.') {
      char16_t c = text[i];
      // Letters beyond ASCII are those of internationalised names; their
      // punycode form obeys the same rules.
      bool ok = IsAsciiLetterOrDigit(c) || c == u'-' || (c >= 0x80 && !(c >= 0xFFF0));
      if (!ok) return false;
      continue;
    }
    size_t length = i - labelStart;
    if (length == 0 || length > 63) return false;
    if (text[labelStart] == u'-' || text[i - 1] == u'-') return false;
    labelStart = i + 1;
  }
  return true;
}

UriHostNameType HostName::Check(std::u16string_view name) {
  if (name.empty()) return UriHostNameType::Unknown;
  if (name.size() > 2 && name.front() == u'[' && name.back() == u']')
    return IsIPv6(name.substr(1, name.size() - 2)) ? UriHostNameType::IPv6 : UriHostNameType::Unknown;
  if (IsIPv4(name)) return UriHostNameType::IPv4;
  if (IsIPv6(name)) return UriHostNameType::IPv6;
  if (IsDnsName(name)) return UriHostNameType::Dns;
  return UriHostNameType::Unknown;
}

}  // namespace Quillon::Platform
