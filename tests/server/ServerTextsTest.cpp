/*
 * Reads texts through Resources under the neutral, a French and a Japanese UI culture and expects
 * the same English wording from all three. Accessors and a lookup by key draw on one table, and
 * counted texts are completed by FormatMessage.
 */
#include "server/Resources.h"

#include <gtest/gtest.h>

#include "platform/Utf.h"
#include "support/CultureScope.h"

using Quillon::PHP::LanguageServer::Resources;
using Quillon::Platform::CultureInfo;
using Quillon::Platform::MessageArgument;

namespace {
std::string U8(const std::u16string& s) { return Quillon::Platform::Utf16ToUtf8(s); }
}  // namespace

TEST(ServerTextsTest, TextsAreTheNeutralOnesInEveryCulture) {
  Quillon::Tests::CultureScope culture;
  for (const char* culture : {"", "fr-CA", "ja"}) {
    CultureInfo::SetCurrentUICulture(CultureInfo::Get(culture));
    // The span views this local, so it has to outlive the FormatMessage call.
    MessageArgument three(int32_t{3});
    EXPECT_EQ(U8(Quillon::Platform::FormatMessage(Resources::reference_n(), std::span(&three, 1))), "3 references");
    EXPECT_EQ(U8(Resources::implementation_1()), "1 implementation");
    EXPECT_EQ(U8(Resources::Hint()), "Hint");
    EXPECT_EQ(U8(Resources::RefactoringSyntaxError()), "Refactoring cannot be completed. Please fix syntax errors first.");
  }
  // Texts without an accessor are still in the table.
  EXPECT_EQ(U8(Resources::ResourceManager().GetString("UnncessaryFnError")), "The function '{0}' is declared but not used.");
}
