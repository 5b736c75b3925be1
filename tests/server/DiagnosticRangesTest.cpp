// Errors of a parse published into a document that the user kept editing.
#include <gtest/gtest.h>

#include "analysis/errors/Err.h"
#include "features/editor/ErrorUtils.h"
#include "server/TextProjection.h"
#include "text/TextSnap.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::PHP::ControlFlow::Analysis::Errors::CommonError;
using Quillon::PHP::ControlFlow::Analysis::Errors::Err;
using Quillon::PHP::Features::Editor::ErrorUtils;
using Quillon::PHP::Text::Span;
using Quillon::Text::Snapshot::TextSnap;
using Quillon::Text::Snapshot::TextSnapChange;

namespace {
const int kDocument = 0;

Range Publish(const ITextProjection& projection, const CommonError& error) {
  return ErrorUtils::ToDiagnostic(
             error, [&](Span span) { return TextMapping::MapDiagnosticRange(projection, span); }, nullptr)
      .Range;
}
}  // namespace

TEST(DiagnosticRangesTest, AnIdentityProjectionFollowsEditsMadeSinceTheParse) {
  // "\U0001F600" is two UTF-16 units: columns after it count both.
  const std::u16string text = u"<?php\n$a = \U0001F600; foo();\n";
  auto parsed = TextSnap::Create(&kDocument, text, 0);
  IdentityTextProjection projection(parsed);
  const int32_t foo = static_cast<int32_t>(text.find(u"foo"));
  CommonError error(Span(foo, 3), Err::UnknownFunction(), {u"foo"});
  EXPECT_EQ(Publish(projection, error), Range(Position(1, 9), Position(1, 12)));

  // A line inserted above, then two characters typed before the call.
  auto v1 = parsed->CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(6, 0), u"// note\n")}, -1);
  auto v2 = v1->CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(14, 0), u"  ")}, -1);
  EXPECT_EQ(Publish(projection, error), Range(Position(2, 11), Position(2, 14)));

  // The call rewritten since: the error is lost, not stretched over new text.
  const int32_t fooNow = foo + 8 + 2;
  auto v3 = v2->CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(fooNow - 1, 5), u"x")}, -1);
  EXPECT_EQ(Publish(projection, error), Range());
}
