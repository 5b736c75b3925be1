/*
 * Checks the PHP text generated from Blade templates and the mapping between the two, then two
 * small value types of the server. The template tests build a projection from a fresh snapshot,
 * read its generated content and move offsets in both directions through its mapping. HTML tokens
 * are taken from the same projection, but from the parts outside the PHP. The remaining tests
 * cover the reuse of equal PhpEnvironment records, the reading of the short-tag setting, and the
 * order of VersionStamp values.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/Json.h"
#include "server/BladeProjectionUtils.h"
#include "server/PhpEnvironment.h"
#include "server/VersionStamp.h"
#include "text/TextSnap.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::Text::Snapshot::TextSnap;

namespace {

std::u16string ContentText(const TextProjection& projection) {
  auto content = std::dynamic_pointer_cast<const ITextSnap>(projection.ContentSnapshot());
  // Returns a copy, so the text does not depend on how long the snapshot lives.
  return std::u16string(content->Text().View());
}

std::shared_ptr<TextProjection> Project(const std::u16string& template_) {
  return BladeProjectionUtils::CreateBladeProjection(TextSnap::Create(nullptr, template_, 1));
}

TEST(BladeProjectionTest, EchoIsWrappedWithItsGlueAndMapsBack) {
  std::u16string source = u"<p>Hello {{ $name }}</p>";
  auto projection = Project(source);
  EXPECT_EQ(ContentText(*projection), u"<?php\necho ( $name );\n?>\n");
  ASSERT_EQ(projection->Mapping()->size(), 1u);
  // $name stands at 12 in the template and at 13 in the generated text, so a mapping that returned
  // its input unchanged would fail here.
  int32_t variable = static_cast<int32_t>(source.find(u"$name"));
  int32_t content = -1;
  ASSERT_TRUE(TextProjectionExtensions::TryMapFromSource(*projection, variable, content, false));
  EXPECT_EQ(ContentText(*projection).substr(static_cast<size_t>(content), 5), u"$name");
  int32_t back = -1;
  ASSERT_TRUE(TextProjectionExtensions::TryMapToSource(*projection, content, back, false));
  EXPECT_EQ(back, variable);
  // The glue maps nowhere.
  EXPECT_FALSE(TextProjectionExtensions::TryMapToSource(*projection, 2, back, false));
}

TEST(BladeProjectionTest, EmptyPrefixUseAndSilentBlocks) {
  // The block already ends its own statement. The second semicolon comes from the glue and is an
  // empty statement to PHP.
  EXPECT_EQ(ContentText(*Project(u"@php $a = 1; @endphp")), u"<?php $a = 1; ;\n?>\n");
  std::u16string use = u"@use('App\\Models\\Post', 'P')";
  auto projection = Project(use);
  EXPECT_EQ(ContentText(*projection), u"<?php use App\\Models\\Post as P; ?>\n");
  ASSERT_EQ(projection->Mapping()->size(), 1u);
  const auto& segment = projection->Mapping()->front();
  // The segment covers the class name without its quotes: it starts at 6 in the template and is 15
  // long. The alias is written to the output but has no segment.
  EXPECT_EQ(segment.ContentSpan.Start, static_cast<int32_t>(use.find(u"App")));
  EXPECT_EQ(segment.ContentSpan.Length, static_cast<int32_t>(std::u16string(u"App\\Models\\Post").size()));
  // "<?php use " is ten characters long, so the class name starts at 10.
  EXPECT_EQ(segment.ProjectedStart, 10);

  // A comment, an escaped echo and an @if condition give no PHP at all, not even the $x.
  auto silent = Project(u"{{-- c --}} @{{ literal }} @if($x) @endif");
  EXPECT_EQ(ContentText(*silent), u"");
  EXPECT_TRUE(silent->Mapping()->empty());
  EXPECT_EQ(ContentText(*Project(u"")), u"");
}

TEST(BladeProjectionTest, HtmlTokensComeOnlyFromTheGaps) {
  // The "<b" inside the echo looks like a tag, and it must not be read as one.
  std::u16string source = u"<b>x</b>{{ $a<b }}<i>";
  auto projection = Project(source);
  auto tokens = BladeProjectionUtils::TokenizeHtmlInProjection(projection.get());
  auto echo = static_cast<int32_t>(source.find(u"{{"));
  // The 2 steps over the closing braces, making the range half-open: the echo covers 8 up to, but
  // not including, 18.
  auto echoEnd = static_cast<int32_t>(source.find(u"}}")) + 2;
  std::u16string seen;
  for (const auto& token : tokens) {
    EXPECT_TRUE(token.Span.End() <= echo || token.Span.Start >= echoEnd);
    seen += source.substr(static_cast<size_t>(token.Span.Start), static_cast<size_t>(token.Span.Length));
  }
  // Joined together, the tokens give both gaps in full, with nothing lost or repeated.
  EXPECT_EQ(seen, u"<b>x</b><i>");
  EXPECT_THROW(BladeProjectionUtils::TokenizeHtmlInProjection(nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(PhpEnvironmentTest, SameValueGivesTheSameRecord) {
  auto environment = PhpEnvironment::BuiltIn();
  EXPECT_EQ(environment->Name(), u"Built-in");
  // The comparison is between the returned pointers, so setting a value the record already has
  // must hand back that record and not an equal copy.
  EXPECT_EQ(environment->WithPhpVersion(PhpEnvironment::Version(8, 5, 0)), environment);
  EXPECT_EQ(environment->WithShortOpenTags(ShortOpenTagMode::Auto), environment);
  auto older = environment->WithPhpVersion(PhpEnvironment::Version(7, 4));
  EXPECT_NE(older, environment);
  EXPECT_EQ(older->Name(), u"Built-in");
  EXPECT_EQ(older->WithPhpVersion(PhpEnvironment::Version(7, 4)), older);
  // No version is a value like any other: clearing it a second time changes nothing and returns
  // the same record.
  auto none = older->WithPhpVersion(std::nullopt);
  EXPECT_EQ(none->WithPhpVersion(std::nullopt), none);
  EXPECT_EQ(older->WithShortOpenTags(ShortOpenTagMode::True)->ShortOpenTags(), ShortOpenTagMode::True);
}

TEST(PhpEnvironmentTest, ShortOpenTagSettingValues) {
  using Quillon::Platform::JsonValue;
  // Strings match in any case and JSON booleans are accepted; a number or an unknown word falls
  // back to Auto.
  const std::pair<std::string, ShortOpenTagMode> cases[] = {
      {"\"auto\"", ShortOpenTagMode::Auto}, {"\"TRUE\"", ShortOpenTagMode::True},
      {"\"false\"", ShortOpenTagMode::False}, {"true", ShortOpenTagMode::True},
      {"false", ShortOpenTagMode::False},   {"5", ShortOpenTagMode::Auto},
      {"\"yes\"", ShortOpenTagMode::Auto},
  };
  for (const auto& [json, mode] : cases) EXPECT_EQ(ShortOpenTagExtension::ToEnum(JsonValue::Parse(json)), mode) << json;
}

TEST(VersionStampTest, TimeFirstThenVersionOnAClockThatNeverRepeats) {
  // a and b share a time, so the version decides; c has the lowest version but a later time, and
  // the time wins.
  VersionStamp a(100, 5), b(100, 6), c(101, 1);
  EXPECT_LT(a.CompareTo(b), 0);
  EXPECT_LT(b.CompareTo(c), 0);
  EXPECT_EQ(a.CompareTo(a), 0);
  // Only 62 bits of the time count.
  EXPECT_EQ(VersionStamp(100 | (int64_t{1} << 62), 5), a);
  // Stamps that compare equal must hash alike, so the bit above the 62 has to be left out of the
  // hash too.
  EXPECT_EQ(VersionStamp(100 | (int64_t{1} << 62), 5).GetHashCode(), a.GetHashCode());
  int64_t previous = VersionStamp::NowTicks();
  for (int i = 0; i < 10000; ++i) {
    int64_t now = VersionStamp::NowTicks();
    // Strictly greater, even when two calls fall within one tick of the system clock.
    ASSERT_GT(now, previous);
    previous = now;
  }
}

}  // namespace
