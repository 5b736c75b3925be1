/*
 * Feeds composite format strings and arguments to FormatMessage and compares the result as UTF-8.
 * Bad input never throws here: a placeholder that is malformed or has no argument stays in the
 * text.
 */
#include "platform/StringFormat.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Utf.h"

using namespace Quillon::Platform;

namespace {
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }
}  // namespace

TEST(FormatMessageTest, CompositeFormatting) {
  // The types differ on purpose: {1:D4} pads 42 to 0042, {3:D3} turns -3 into -003 with the sign
  // not counted, and {1,-5} aligns to the left.
  std::vector<MessageArgument> args = {u"x", int32_t{42}, -7.5, int64_t{-3}};
  struct Case {
    const char16_t* format;
    const char* expected;
  } cases[] = {
      {u"{0} and {1}", "x and 42"},
      {u"{{0}} is {0}", "{0} is x"},
      {u"}} {{", "} {"},
      {u"{2}", "-7.5"},
      {u"[{1,5}] [{1,-5}]", "[   42] [42   ]"},
      {u"{1:D4} {3:D3} {1:X}", "0042 -003 2A"},
      {u"{9} {x} {0", "{9} {x} {0"},  // no such argument, malformed: kept as written
      {u"{0,x}", "{0,x}"},
      {u"lone } and {", "lone } and {"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(FormatMessage(c.format, args)), c.expected) << U8(c.format);
  // Numbers never depend on a culture: no group separators, '.' as the point.
  std::vector<MessageArgument> numbers = {int64_t{1234567}, 1e20, 0.1};
  EXPECT_EQ(U8(FormatMessage(u"{0} {1} {2}", numbers)), "1234567 1E+20 0.1");
  // Plain strings work as arguments too; with only one given, {1} stays as written.
  std::u16string texts[] = {u"a"};
  EXPECT_EQ(U8(FormatMessage(u"{0}{{}}{1}", texts)), "a{}{1}");
}
