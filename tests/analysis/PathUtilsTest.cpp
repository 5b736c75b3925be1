/*
 * Checks the path helpers on literal paths, covering both separators, local paths and file URIs.
 * The helpers work on text alone, so none of the paths has to exist. Scheme trimming is tested
 * first, because the later comparisons, sub-path checks and segment walks also accept URIs and
 * expect them to behave like the local path inside. Most tests are tables or lists of input and
 * expected output, and each stands on its own.
 */
#include "analysis/PathUtils.h"

#include <gtest/gtest.h>

using Quillon::PHP::ControlFlow::PathUtils;
using Quillon::Platform::StringComparison;

namespace {

TEST(PathUtilsTest, TrimFileSchemeLeavesLocalPathsAndSlicesSimpleFileUris) {
  struct Case {
    std::u16string_view In, Out;
  };
  const Case cases[] = {
      {u"/var/www/a.php", u"/var/www/a.php"},
      {u"C:\\site\\a.php", u"C:\\site\\a.php"},
      {u"src/a.php", u"src/a.php"},
      {u"file:///home/u/a.php", u"/home/u/a.php"},
      {u"file:///C:/x/y.php", u"C:/x/y.php"},
      {u"file:///C:/x/y.php?line=3#top", u"C:/x/y.php"},
      {u"file:///home/u/my%20file.php", u"/home/u/my file.php"},
      {u"file:///c%3A/x/y.php", u"c:/x/y.php"},
      {u"https://example.org/a%20b/c.php", u"/a b/c.php"},
      // "://" beyond the first 16 characters: a local path.
      {u"/very/long/prefix/x://y", u"/very/long/prefix/x://y"},
      {u"not a uri://", u"not a uri://"},
  };
  // The message narrows each UTF-16 unit to a char, which stays readable because the rows are
  // plain ASCII.
  for (const Case& c : cases) EXPECT_EQ(PathUtils::TrimFileScheme(c.In), c.Out) << std::string(c.In.begin(), c.In.end());

  std::u16string storage;
  std::u16string_view in = u"file:///home/a.php";
  std::u16string_view out = PathUtils::TrimFileScheme(in, storage);
  EXPECT_EQ(out.data(), in.data() + 7) << "a simple file URI is sliced, not copied";
  EXPECT_TRUE(storage.empty());
}

TEST(PathUtilsTest, TryTrimLocalPathRefusesOtherSchemesAndEscapes) {
  int32_t start, length;
  // On refusal the outputs still describe the whole input, here start 0 and all 10 characters.
  EXPECT_FALSE(PathUtils::TryTrimLocalPath(u"http://a/b", start, length));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 10);
  // The scheme is matched by exact case, so a capital F is refused.
  EXPECT_FALSE(PathUtils::TryTrimLocalPath(u"File:///a", start, length));
  // An escape has to be decoded, and a start and length into the original text cannot express
  // that.
  EXPECT_FALSE(PathUtils::TryTrimLocalPath(u"file:///a%20b", start, length));
  EXPECT_TRUE(PathUtils::TryTrimLocalPath(u"file:///a/b", start, length));
  EXPECT_EQ(start, 7);
  EXPECT_EQ(length, 4);
}

TEST(PathUtilsTest, IsSubPathMatchesWholeSegmentsAcrossSeparatorsAndSchemes) {
  struct Case {
    std::u16string_view Dir, Path;
    bool Ordinal, Expected;
    std::u16string_view Relative;
  };
  // The relative part keeps the separators of the path it came from. A directory counts as a
  // sub-path of itself, with an empty remainder, while "a/bc" is not under "a/b" because the match
  // has to end at a segment border. An empty directory contains any path.
  const Case cases[] = {
      {u"/var/www", u"\\var\\www\\src\\a.php", true, true, u"src\\a.php"},
      {u"C:\\site\\", u"file:///C:/site/lib/x.php", true, true, u"lib/x.php"},
      {u"a/b", u"a/b", true, true, u""},
      {u"a/b", u"a/b/", true, true, u""},
      {u"a/b", u"a/bc", true, false, u""},
      {u"a/b/c", u"a/b", true, false, u""},
      {u"A/B", u"a/b/x", true, false, u""},
      {u"A/B", u"a/b/x", false, true, u"x"},
      {u"", u"any/where", true, true, u"any/where"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a row expecting an empty remainder proves that the call overwrote
    // it.
    std::u16string relative = u"stale";
    bool result = PathUtils::IsSubPath(c.Dir, c.Path, relative,
                                       c.Ordinal ? StringComparison::Ordinal : StringComparison::OrdinalIgnoreCase);
    EXPECT_EQ(result, c.Expected) << std::string(c.Path.begin(), c.Path.end());
    if (result) {
      EXPECT_EQ(relative, c.Relative);
    }
  }
}

TEST(PathUtilsTest, FileAndDirectoryNames) {
  EXPECT_EQ(PathUtils::GetFileName(u"a/b\\c.php"), u"c.php");
  EXPECT_EQ(PathUtils::GetFileName(u"c.php"), u"c.php");
  EXPECT_EQ(PathUtils::GetFileName(u"a/"), u"");
  EXPECT_EQ(PathUtils::GetDirectoryName(u"a/b\\c.php"), u"a/b");
  // A file directly under the root and a bare file name both give an empty directory.
  EXPECT_EQ(PathUtils::GetDirectoryName(u"/c.php"), u"");
  EXPECT_EQ(PathUtils::GetDirectoryName(u"c.php"), u"");
  EXPECT_EQ(PathUtils::GetFileNameWithoutExtension(u"a/b.c.php"), u"b.c");
  // The only dot is the first character of the name, so everything counts as extension and nothing
  // is left.
  EXPECT_EQ(PathUtils::GetFileNameWithoutExtension(u"a/.env"), u"");
  EXPECT_EQ(PathUtils::GetFileNameWithoutExtension(u"a.d/file"), u"file");
  EXPECT_EQ(PathUtils::TrimExtension(u"a/b.php"), u"a/b");
  // A dot in a directory name does not start an extension, whichever separator follows it.
  EXPECT_EQ(PathUtils::TrimExtension(u"a.d/file"), u"a.d/file");
  EXPECT_EQ(PathUtils::TrimExtension(u"a.d\\file"), u"a.d\\file");
  EXPECT_EQ(PathUtils::TrimSlash(u"a/b/\\/"), u"a/b");
}

TEST(PathUtilsTest, EqualitySegmentSearchAndSuffixes) {
  EXPECT_TRUE(PathUtils::IsEqual(u"/a/b/", u"file:///a/b", StringComparison::Ordinal));
  EXPECT_TRUE(PathUtils::IsEqual(u"C:\\A\\b", u"c:/a/B/", StringComparison::OrdinalIgnoreCase));
  EXPECT_FALSE(PathUtils::IsEqual(u"/a/b", u"/a/b/c", StringComparison::Ordinal));

  // The "vendor" inside "myvendor" starts at 5 but is no whole segment, so the answer is the next
  // one, at 12.
  EXPECT_EQ(PathUtils::IndexOfPathSegment(u"/p/myvendor/vendor/x", u"vendor", StringComparison::Ordinal), 12);
  EXPECT_EQ(PathUtils::IndexOfPathSegment(u"vendor", u"vendor", StringComparison::Ordinal), 0);
  EXPECT_EQ(PathUtils::IndexOfPathSegment(u"/p/vendors/x", u"vendor", StringComparison::Ordinal), -1);
  EXPECT_EQ(PathUtils::IndexOfPathSegment(u"/p/Vendor/Composer/x", u"vendor/composer", StringComparison::OrdinalIgnoreCase), 3);
  // An empty segment is never found.
  EXPECT_EQ(PathUtils::IndexOfPathSegment(u"/p", u"", StringComparison::Ordinal), -1);

  EXPECT_TRUE(PathUtils::EndsWithPath(u"/w/vendor/autoload.php", u"vendor/autoload.php", StringComparison::Ordinal));
  // A leading slash and the kind of separator in the suffix make no difference.
  EXPECT_TRUE(PathUtils::EndsWithPath(u"/w/vendor/autoload.php", u"/vendor\\autoload.php", StringComparison::Ordinal));
  EXPECT_FALSE(PathUtils::EndsWithPath(u"/w/lib/autoload.php", u"vendor/autoload.php", StringComparison::Ordinal));
  EXPECT_FALSE(PathUtils::EndsWithPath(u"autoload.php", u"vendor/autoload.php", StringComparison::Ordinal));
}

TEST(PathUtilsTest, SegmentsKeepEmptyOnesAndDecodeEscapedUris) {
  std::vector<std::u16string> got;
  auto e = PathUtils::EnumerateSegments(u"/a//b/");
  while (e.MoveNext()) got.emplace_back(e.Current());
  // The leading slash and the doubled one each yield an empty segment, but the trailing slash adds
  // none.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"", u"a", u"", u"b"}));

  got.clear();
  auto d = PathUtils::EnumerateSegments(u"file:///x/a%20b/");
  while (d.MoveNext()) got.emplace_back(d.Current());
  // The scheme is dropped and %20 decoded before splitting, so the walk runs over "/x/a b/".
  EXPECT_EQ(got, (std::vector<std::u16string>{u"", u"x", u"a b"}));
}

}  // namespace
