/*
 * Checks the path side of the editor features with tables of inputs and expected answers. One
 * group classifies URIs and paths and one decodes file bytes with the help of the file name. The
 * others test exclusion patterns, first through a collection that gathers them and then through
 * the factory that turns a single pattern into a matcher. Failure messages in the tables convert
 * the UTF-16 text to UTF-8 so that it can be printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/PathUtils2.h"
#include "features/editor/EncodingHelper.h"
#include "features/editor/ExcludeCollection.h"
#include "features/editor/SubPathMatchFactory.h"
#include "platform/Utf.h"

using Quillon::PHP::Editor::EncodingHelper;
using Quillon::PHP::Editor::ExcludeCollection;
using Quillon::PHP::Editor::PathUtils2;
using Quillon::PHP::Editor::SubPathMatchCallback;
using Quillon::PHP::Editor::SubPathMatchFactory;
using Quillon::Platform::Utf16ToUtf8;

namespace {

// The three flags are independent: the lower-case phpmanual address is both special and metadata,
// while the upper-case one is metadata only.
TEST(PathUtils2Test, UrisAndPathsAreClassified) {
  struct Case {
    std::u16string text;
    bool special, metadata, ignoredFolder;
  };
  const Case cases[] = {
      {u"untitled:Untitled-1", true, false, false},
      {u"file:///a/b.php", false, false, false},
      {u"vscode-chat-code-block://x", true, false, false},
      {u"git:/a?b", true, false, false},
      {u"C:/x.php", false, false, false},
      {u"x-anysphere:/a", true, false, false},
      // Schemes compare exactly; the metadata test ignores case.
      {u"PHPMANUAL://core/strlen", false, true, false},
      {u"phpmanual://core/strlen", true, true, false},
      {u"file:///w/$METADATA$/Foo.php", false, true, false},
      {u"/w/.git/config", false, false, true},
      {u"/w/.github/x.yml", false, false, false},
      {u"/w/.VSCODE/x", false, false, false},
      {u"c:\\w\\.vs\\x.php", false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathUtils2::IsSpecialUri(c.text), c.special) << Utf16ToUtf8(c.text);
    EXPECT_EQ(PathUtils2::IsMetadataUri(c.text), c.metadata) << Utf16ToUtf8(c.text);
    EXPECT_EQ(PathUtils2::IsInDefaultIgnoredFolder(c.text), c.ignoredFolder) << Utf16ToUtf8(c.text);
  }
  // The extension comes without its dot and keeps its case. Only the last path segment counts, so
  // the dot in the folder a.b gives no extension, with either kind of slash.
  EXPECT_EQ(PathUtils2::GetExtension(u"/a.b/c.PHP"), u"PHP");
  EXPECT_EQ(PathUtils2::GetExtension(u"/a.b/c"), u"");
  EXPECT_EQ(PathUtils2::GetExtension(u"c:\\x.y\\z.inc"), u"inc");
  // A bare path gains the file scheme and its space is left unescaped; text that already has a
  // scheme comes back unchanged.
  EXPECT_EQ(PathUtils2::ToUri(u"/w/a b.php"), u"file:///w/a b.php");
  EXPECT_EQ(PathUtils2::ToUri(u"untitled:Untitled-1"), u"untitled:Untitled-1");
  EXPECT_EQ(PathUtils2::ToUri(u"file:///w/a.php"), u"file:///w/a.php");
}

TEST(EncodingHelperTest, ACharsetInTheNameWinsElseTheDetectorDecides) {
  // The same bytes serve two outcomes: 0xE9 is a letter when the name says iso-8859-15, but an
  // incomplete sequence in UTF-8, where it becomes U+FFFD.
  const std::vector<uint8_t> latin1 = {'<', '?', 'p', 'h', 'p', ' ', 0xE9};     // "é" in Latin-1
  const std::vector<uint8_t> cyrillic = {0xC0};                                // "А" in windows-1251
  // The three-byte mark selects UTF-8 and must not appear in the decoded text, which is just the
  // two characters after it.
  const std::vector<uint8_t> bom = {0xEF, 0xBB, 0xBF, '<', '?'};
  struct Case {
    std::u16string path;
    std::vector<uint8_t> bytes;
    int codePage;
    std::u16string text;
  };
  const Case cases[] = {
      {u"/t/from.windows-1251.php", cyrillic, 1251, u"\u0410"},
      {u"/t/from.iso-8859-15.php", latin1, 28605, u"<?php \u00e9"},
      {u"/t/from.cp932.php", {'a'}, 20127, u"a"},
      // No charset in these names: the detector, which takes invalid UTF-8
      // with replacement characters.
      {u"/t/from.php", latin1, 65001, u"<?php \ufffd"},
      {u"/t/index.php", latin1, 65001, u"<?php \ufffd"},
      {u"/t/index.php", bom, 65001, u"<?"},
  };
  for (const auto& c : cases) {
    std::u16string text;
    auto encoding = EncodingHelper::DetectEncoding(c.path, c.bytes, 0, c.bytes.size(), text);
    EXPECT_EQ(encoding.CodePage(), c.codePage) << Utf16ToUtf8(c.path);
    EXPECT_EQ(text, c.text) << Utf16ToUtf8(c.path);
  }
}

TEST(ExcludeCollectionTest, PatternsExcludeWhatTheyName) {
  struct Case {
    std::u16string pattern;
    std::vector<std::u16string> excluded, kept;
  };
  const Case cases[] = {
      {u"**/node_modules", {u"a/node_modules/x.php", u"node_modules"}, {u"a/node_modules2/x.php"}},
      {u"src/{a,b}/gen", {u"src/a/gen/x.php", u"src/b/gen/x.php"}, {u"src/c/gen/x.php"}},
      {u"**/*.min.js", {u"a/b/c.min.js"}, {u"a/b/c.js"}},
      {u"build/**/tmp", {u"build/tmp", u"build/x/tmp", u"build/x/y/tmp/z.php"}, {u"build/x/tmq"}},
      {u"file[0-9].php", {u"file1.php"}, {u"fileA.php"}},
      {u"file[!0-9].php", {u"fileA.php"}, {u"file1.php"}},
      {u"Vendor", {u"Vendor/a.php"}, {u"vendor/a.php"}},
      {u"vendor", {u"vendor/a/b.php"}, {u"src/vendor.php"}},
      {u"{a,b", {}, {u"a", u"b", u"{a,b"}},
      {u"a?c/*.php", {u"abc/x.php"}, {u"ac/x.php", u"abc/x.inc"}},
  };
  for (const auto& c : cases) {
    // Each pattern gets a fresh collection, so a path cannot be excluded by a pattern from an
    // earlier row.
    ExcludeCollection exclusions;
    exclusions.AddExclude(c.pattern);
    for (const auto& path : c.excluded) EXPECT_TRUE(exclusions.IsExcluded(path)) << Utf16ToUtf8(c.pattern + u" " + path);
    for (const auto& path : c.kept) EXPECT_FALSE(exclusions.IsExcluded(path)) << Utf16ToUtf8(c.pattern + u" " + path);
  }
}

TEST(ExcludeCollectionTest, ClearKeepsOnlyTheDefaultNames) {
  // Names given to the constructor are the defaults: they apply at any depth and outlive Clear,
  // unlike the patterns added later.
  ExcludeCollection exclusions({u".git", u"node_modules"});
  // Empty and dot entries are ignored; the next check shows that they do not exclude an ordinary
  // path.
  for (std::u16string_view ignored : {u"", u".", u".."}) exclusions.AddExclude(ignored);
  EXPECT_FALSE(exclusions.IsExcluded(u"a/b.php"));
  // The repeated pattern is deliberate input: adding it twice must neither fail nor survive Clear.
  exclusions.AddExcludes({u"**/cache", u"**/cache", u"gen"});
  EXPECT_TRUE(exclusions.IsExcluded(u"x/cache/y.php"));
  EXPECT_TRUE(exclusions.IsExcluded(u"gen/y.php"));
  EXPECT_TRUE(exclusions.IsExcluded(u"w/node_modules/y.php"));
  exclusions.Clear();
  EXPECT_FALSE(exclusions.IsExcluded(u"x/cache/y.php"));
  EXPECT_FALSE(exclusions.IsExcluded(u"gen/y.php"));
  // The default name still applies after Clear, and backslashes separate folders just as slashes
  // do.
  EXPECT_TRUE(exclusions.IsExcluded(u"w\\.git\\config"));
}

TEST(SubPathMatchFactoryTest, EmptyPatternsMakeNoMatcherAndCatchAllsTakeEverything) {
  SubPathMatchCallback matcher;
  EXPECT_FALSE(SubPathMatchFactory::TryCreateMatcher(u"   ", matcher));
  for (std::u16string_view all : {u"**", u"**/*", u"/", u" ** "}) {
    // The assertion ends the test when no matcher was made, so the call below cannot run on an
    // unset one or on one left from the previous pattern.
    ASSERT_TRUE(SubPathMatchFactory::TryCreateMatcher(all, matcher));
    EXPECT_TRUE(matcher(u"any/where/x.php"));
  }
  // The star needs a non-empty segment: a alone has none and a//x has an empty one. a/x/y passes
  // because a/x already matches and covers what is below it.
  ASSERT_TRUE(SubPathMatchFactory::TryCreateMatcher(u"a/*", matcher));
  EXPECT_FALSE(matcher(u"a"));
  EXPECT_FALSE(matcher(u"a//x"));
  EXPECT_TRUE(matcher(u"a/x/y"));
}

}  // namespace
