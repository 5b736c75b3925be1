/*
 * Parses literal texts and compares the resulting parts, or the refusal, with expected values. Uri
 * is entered in two ways: the constructor throws on bad text, while TryCreate reports the outcome
 * as a bool and fills a Uri that the caller owns. HostName::Check is tested separately, as a plain
 * classification of a name.
 */
#include "platform/Uri.h"

#include <gtest/gtest.h>

#include "platform/HostName.h"

using Quillon::Platform::HostName;
using Quillon::Platform::Uri;
using Quillon::Platform::UriHostNameType;
using Quillon::Platform::UriKind;

namespace {

TEST(UriTest, AbsoluteUrisSplitIntoPartsWithSchemeAndHostInLowerCase) {
  // Mixed case shows which parts are folded: scheme and host come back in lower case, while user,
  // path and fragment keep theirs. Path keeps %20 as written; LocalPath decodes it.
  Uri uri(u"HTTPS://User@Example.ORG:8443/a%20b/C.php?x=1#Frag");
  EXPECT_TRUE(uri.IsAbsoluteUri());
  EXPECT_EQ(uri.Scheme(), u"https");
  EXPECT_EQ(uri.UserInfo(), u"User");
  EXPECT_EQ(uri.Host(), u"example.org");
  EXPECT_EQ(uri.Port(), 8443);
  EXPECT_EQ(uri.Path(), u"/a%20b/C.php");
  EXPECT_EQ(uri.Query(), u"x=1");
  EXPECT_EQ(uri.Fragment(), u"Frag");
  EXPECT_EQ(uri.LocalPath(), u"/a b/C.php");

  // The brackets stay part of Host, and the colons inside them are not taken for the start of a
  // port.
  Uri v6(u"http://[::1]:80/");
  EXPECT_EQ(v6.Host(), u"[::1]");
  EXPECT_EQ(v6.Port(), 80);
}

TEST(UriTest, FileUrisGiveTheirLocalPath) {
  struct Case {
    std::u16string_view Text, Local;
  };
  // A drive letter loses the slash before it and may even stand where a host would. The host
  // localhost is dropped, another host becomes a // prefix, and escapes are decoded as UTF-8, so
  // %E2%82%AC gives the single unit U+20AC.
  const Case cases[] = {
      {u"file:///home/u/a%20b.php", u"/home/u/a b.php"},
      {u"file:///C:/x/y.php", u"C:/x/y.php"},
      {u"file://C:/x/y.php", u"C:/x/y.php"},
      {u"file://C:\\site", u"C:/site"},
      {u"file://localhost/etc/x", u"/etc/x"},
      {u"file://server/share/x", u"//server/share/x"},
      {u"file:///x/%E2%82%AC", u"/x/\u20AC"},
  };
  for (const Case& c : cases) {
    Uri uri;
    ASSERT_TRUE(Uri::TryCreate(c.Text, UriKind::Absolute, uri)) << std::string(c.Text.begin(), c.Text.end());
    EXPECT_TRUE(uri.IsFile());
    EXPECT_EQ(uri.LocalPath(), c.Local);
  }
}

TEST(UriTest, MalformedTextIsRefusedForTheKindAskedFor) {
  Uri uri;
  // Port 99999 is above 65535, the highest a port can be, and a colon with no digits after it is
  // refused too.
  const std::u16string_view notAbsolute[] = {u"", u"   ", u"/var/www", u"C:\\x", u"http://", u"http://a:99999/",
                                             u"http://a:/", u"http://[zz]/", u"http://a b/", u"http://a/\x01"};
  for (auto text : notAbsolute) EXPECT_FALSE(Uri::TryCreate(text, UriKind::Absolute, uri)) << std::string(text.begin(), text.end());
  EXPECT_TRUE(Uri::TryCreate(u"mailto:a@b.c", UriKind::Absolute, uri));
  EXPECT_TRUE(Uri::TryCreate(u"a/b?c#d", UriKind::Relative, uri));
  // Reads what the relative parse just stored, so it has to come before the next successful
  // TryCreate on the same object.
  EXPECT_FALSE(uri.IsAbsoluteUri());
  EXPECT_EQ(uri.Path(), u"a/b");
  EXPECT_FALSE(Uri::TryCreate(u"http://a/", UriKind::Relative, uri));
  EXPECT_TRUE(Uri::TryCreate(u"http://a/", UriKind::RelativeOrAbsolute, uri));
  EXPECT_THROW(Uri(u"no scheme"), Quillon::Platform::UriFormatException);
}

TEST(HostNameTest, ClassifiesAddressesAndDnsNames) {
  struct Case {
    std::u16string_view Name;
    UriHostNameType Type;
  };
  const Case cases[] = {
      {u"localhost", UriHostNameType::Dns},
      {u"my-host.example.org", UriHostNameType::Dns},
      {u"example.org.", UriHostNameType::Dns},
      {u"127.0.0.1", UriHostNameType::IPv4},
      {u"::1", UriHostNameType::IPv6},
      {u"[fe80::1]", UriHostNameType::IPv6},
      {u"fe80::1%eth0", UriHostNameType::IPv6},
      {u"", UriHostNameType::Unknown},
      {u"-bad.org", UriHostNameType::Unknown},
      {u"bad-.org", UriHostNameType::Unknown},
      {u"a..b", UriHostNameType::Unknown},
      {u"under_score", UriHostNameType::Unknown},
      {u"a b", UriHostNameType::Unknown},
      {u"[127.0.0.1]", UriHostNameType::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(HostName::Check(c.Name), c.Type) << std::string(c.Name.begin(), c.Name.end());
  // A DNS label holds at most 63 characters, so these two lines stand on either side of the limit.
  EXPECT_EQ(HostName::Check(std::u16string(64, u'a')), UriHostNameType::Unknown);
  EXPECT_EQ(HostName::Check(std::u16string(63, u'a')), UriHostNameType::Dns);
}

}  // namespace
