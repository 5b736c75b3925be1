/*
 * Checks how a ClientUri is read from a client's text, compared, turned into a local path and
 * written back. Percent escapes are decoded on the way in, ToString shows the decoded form, and
 * ToUriString encodes it again for the client. Equality and hash both ignore case, so differently
 * spelled URIs of one document meet in a hash container. The last test runs the whole circle from
 * a path to a URI string and back.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "frame/ClientUri.h"
#include "platform/Exceptions.h"

using Quillon::LanguageServer::TextDocument::ClientUri;

namespace {

TEST(ClientUri, DecodesEscapesAndIgnoresCase) {
  ClientUri a(u"file:///home/u/my%20file.php");
  EXPECT_EQ(a.ToString(), u"file:///home/u/my file.php");
  ClientUri b(u"FILE:///HOME/U/MY%20FILE.PHP");
  EXPECT_EQ(a, b);
  // Equal URIs must hash alike, or the set lookup below would miss b.
  EXPECT_EQ(a.Hash(), b.Hash());
  EXPECT_NE(a, ClientUri(u"file:///home/u/other.php"));
  std::unordered_set<ClientUri> set{a};
  EXPECT_TRUE(set.count(b));
  // Non-ASCII letters fold too, and multi-byte escapes decode as UTF-8.
  EXPECT_EQ(ClientUri(u"file:///%C3%A9t%C3%A9.php"), ClientUri(u"file:///\u00c9T\u00c9.php"));
  EXPECT_EQ(ClientUri().Hash(), 0u);
  EXPECT_FALSE(ClientUri().HasValue());
  // A URI without a value differs from one holding an empty string.
  EXPECT_NE(ClientUri(), ClientUri(u""));
}

// An escape that cannot be decoded stays as written instead of failing. "%zz" has no hex digits,
// "%2" lacks its second one, 0xFF never occurs in UTF-8, and 0xC3 needs a following byte. F0 9F 98
// 80 are the four bytes of one character, U+1F600.
TEST(ClientUri, DecodingTable) {
  struct Case {
    const char16_t* uri;
    const char16_t* normalised;
  };
  const Case cases[] = {
      {u"file:///a%2Fb", u"file:///a/b"},
      {u"file:///a%zz%2", u"file:///a%zz%2"},         // malformed escapes stay
      {u"file:///a%FFb", u"file:///a%FFb"},           // not UTF-8
      {u"file:///a%C3", u"file:///a%C3"},             // truncated sequence
      {u"file:///a%00b", u"file:///a%00b"},           // no NUL in a path
      {u"file:///%F0%9F%98%80", u"file:///\U0001F600"},
      // Query and fragment are split off first and kept as they came.
      {u"file:///a%20b.php?x=%20#f%20", u"file:///a b.php?x=%20#f%20"},
      {u"file:///a%3Fb.php", u"file:///a?b.php"},
      {u"untitled:Untitled-1", u"untitled:Untitled-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClientUri(c.uri).ToString(), c.normalised);
}

// The slash before a drive is dropped only when another follows the colon: "/c:/dir" becomes
// "c:/dir" but "/c:" stays. An empty host and localhost in any case are local; another host is
// not.
TEST(ClientUri, LocalPaths) {
  struct Case {
    const char16_t* uri;
    bool local;
    const char16_t* path;
  };
  const Case cases[] = {
      {u"file:///home/u/a.php", true, u"/home/u/a.php"},
      {u"file:///c:/dir/a.php", true, u"c:/dir/a.php"},
      {u"file:///C%3A/dir/a.php", true, u"C:/dir/a.php"},
      {u"file:///c:", true, u"/c:"},
      {u"file:///a.php#x", true, u"/a.php"},
      {u"file:///a.php?q", true, u"/a.php"},
      // An escaped "#" or "?" belongs to the file name.
      {u"file:///a%23b%3F.php", true, u"/a#b?.php"},
      {u"file://localhost/home/a.php", true, u"/home/a.php"},
      {u"file://LocalHost/c:/a.php", true, u"c:/a.php"},
      {u"file://server/share/a.php", false, u""},
      {u"untitled:Untitled-1", false, u""},
      {u"http://x/a.php", false, u""},
      {u"file:/", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string path;
    EXPECT_EQ(ClientUri(c.uri).TryGetLocalPath(path), c.local);
    // The path is compared only on success; its content after a failure is left open.
    if (c.local) {
      EXPECT_EQ(path, c.path);
    }
  }
  std::u16string path;
  EXPECT_FALSE(ClientUri().TryGetLocalPath(path));
}

TEST(ClientUri, FromLocalPathRoundTrips) {
  ClientUri uri = ClientUri::FromLocalPath(u"/home/u/a.php");
  EXPECT_EQ(uri.ToString(), u"file:///home/u/a.php");
  std::u16string path;
  ASSERT_TRUE(uri.TryGetLocalPath(path));
  EXPECT_EQ(path, u"/home/u/a.php");
  EXPECT_EQ(uri, ClientUri(u"file:///home/u/a.php"));

  // Backslashes turn into slashes and the drive gets a leading slash, while the letter keeps its
  // case.
  EXPECT_EQ(ClientUri::FromLocalPath(u"C:\\dir\\a.php").ToString(), u"file:///C:/dir/a.php");

  // Reserved characters are encoded on the way to the client and read back
  // as the same URI and path.
  ClientUri odd = ClientUri::FromLocalPath(u"/home/u/a b#1?%.php");
  // An unescaped "#" or "?" would be split off as fragment or query when the string is read back,
  // cutting the path short.
  EXPECT_EQ(odd.ToUriString(), u"file:///home/u/a%20b%231%3F%25.php");
  ClientUri back(odd.ToUriString());
  EXPECT_EQ(back, odd);
  ASSERT_TRUE(back.TryGetLocalPath(path));
  EXPECT_EQ(path, u"/home/u/a b#1?%.php");

  EXPECT_THROW(ClientUri::FromLocalPath(u""), Quillon::Platform::IndexOutOfRangeException);
  EXPECT_THROW(ClientUri(std::optional<std::u16string>()), Quillon::Platform::ArgumentNullException);
}

}  // namespace
