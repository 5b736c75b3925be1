#pragma once
// Classifies a host name the way URI hosts are told apart: an IPv4 or IPv6
// address (as inet_pton reads them; IPv6 with or without brackets), a DNS
// name (dot-separated labels of letters, digits and inner hyphens, each 1 to
// 63 characters, 255 at most in all, one trailing dot allowed), or unknown.
#include <string_view>

namespace Quillon::Platform {

enum class UriHostNameType : int32_t { Unknown = 0, Basic = 1, Dns = 2, IPv4 = 3, IPv6 = 4 };

struct HostName {
  static UriHostNameType Check(std::u16string_view name);
  static bool IsIPv4(std::u16string_view text);
  // Without brackets.
  static bool IsIPv6(std::u16string_view text);
  static bool IsDnsName(std::u16string_view text);
};

}  // namespace Quillon::Platform
