// The argument under the caret of a call, counted from the tokens: nested
// calls, arrays, closures and strings, named arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/TokensBuffer.h"
#include "features/signatures/SignatureHelpResolver.h"
#include "platform/Utf.h"
#include "text/TextSnap.h"

using Quillon::PHP::CodeSense::CodeSenseTokensFacts;
using Quillon::PHP::CodeSense::Parser::TokensBuffer;
using Quillon::PHP::Features::Signatures::SignatureHelpResolver;
using Quillon::PHP::Syntax::LanguageFeatures;
using Quillon::Text::Snapshot::TextSnap;

namespace {

// An empty callee ends the check once no call is found, so argument and named go unread for that
// row. Arguments count from 0: in "f($a, |" the one comma before the caret gives 1.
struct Case {
  const char* snippet;  // "|" marks the caret
  std::string callee;   // the name before the call's parenthesis; empty: not in a call
  int argument;
  std::string named;
};

TEST(SignatureHelpTest, ArgumentUnderTheCaret) {
  const std::vector<Case> cases = {
      {"f(|", "f", 0, ""},
      {"f($a, |", "f", 1, ""},
      {"f($a, g($b, |", "g", 1, ""},
      {"f($a, g($b, $c), |", "f", 2, ""},
      {"f([1, 2, 3], |", "f", 1, ""},
      {"f(array(1, 2), |", "f", 1, ""},
      {"f(function ($x, $y) { return [$x, $y]; }, |", "f", 1, ""},
      {"f(fn($x, $y) => $x, |", "f", 1, ""},
      {"f(\"a, b\", 'c, d', |", "f", 2, ""},
      {"f(\"{$a[1]}, {$b}\", |", "f", 1, ""},
      {"f($a /* , */, |", "f", 1, ""},
      {"f(b: 1, a: |", "f", 1, "a"},
      {"f(b: 1, |", "f", 1, ""},
      {"f($x ? a : b, |", "f", 1, ""},
      {"f($a|, $b)", "f", 0, ""},
      {"f($a)|", "", 0, ""},
      {"$o->m(1, |", "m", 1, ""},
      {"A::m(1, 2, |", "m", 2, ""},
      {"new A(|", "A", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.snippet);
    // The caret is looked up after the opening tag is added, so it counts those 6 characters too:
    // "f(|" gives 8. The search takes the first "|", so a snippet cannot hold an earlier one of
    // its own.
    std::u16string text = u"<?php\n" + Quillon::Platform::Utf8ToUtf16(c.snippet);
    const int32_t caret = static_cast<int32_t>(text.find(u'|'));
    text.erase(static_cast<size_t>(caret), 1);
    TokensBuffer buffer(TextSnap::Create(nullptr, text, 0), LanguageFeatures::Php85Set);
    TokensBuffer::Reader tokens(buffer);
    // Position caret - 1 picks the token left of the caret. For "f($a)|" that is the closing
    // parenthesis, which puts the caret outside the call.
    tokens.Tokenize(caret - 1, TokensBuffer::Any);
    CodeSenseTokensFacts::ArgumentPlace place;
    const int32_t name = CodeSenseTokensFacts::FindSignatureStart(tokens, tokens.FindTokenIndex(caret - 1), place);
    if (c.callee.empty()) {
      EXPECT_LT(name, 0);
      continue;
    }
    // The name indexes a token below, so a negative result has to end the test here.
    ASSERT_GE(name, 0);
    EXPECT_EQ(Quillon::Platform::Utf16ToUtf8(tokens.TokenText(name)), c.callee);
    // Stays empty unless the argument under the caret is itself named: "f(b: 1, |" expects no
    // name, although the argument before it has one.
    std::optional<std::u16string> named;
    EXPECT_EQ(SignatureHelpResolver::ParameterCount(tokens, place.OpeningIndex, caret, named), c.argument);
    EXPECT_EQ(named ? Quillon::Platform::Utf16ToUtf8(*named) : std::string(), c.named);
  }
}

}  // namespace
