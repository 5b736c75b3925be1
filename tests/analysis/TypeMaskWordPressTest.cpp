// Every type text of the WordPress doc comments goes text -> mask -> stub text ->
// mask in one context: the second mask has the slots of the first and prints the
// same. What does not come back is listed by kind; each kind has its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/parser/TypeNameHelpers.h"
#include "platform/Utf.h"
#include "support/DocTypeTexts.h"

namespace {

using namespace Quillon::PHP::ControlFlow::TypeRef;
using Helpers::TypeRefMaskParser;
using Quillon::Platform::Utf16ToUtf8;

const TypeContextExtensions::EmptyGlobalTypeContext& Global() { return TypeContextExtensions::EmptyGlobalTypeContext::Instance(); }

// The form a stub file writes: full names, every detail.
std::u16string StubText(const TypeRefContext& c, TypeRefMask mask) { return c.ToString(mask, false, false, true, 0, nullptr, 2, 8); }

TEST(TypeMaskWordPressTest, DocCommentTypesComeBackFromTheirStubText) {
  const auto texts = Quillon::Testing::CollectWordPressDocTypeTexts();
  if (texts.Comments.empty()) GTEST_SKIP() << "no WordPress sources";

  std::map<std::string, std::vector<std::string>> mixed, notBack;  // kind -> "file:line text"
  std::set<std::u16string> distinct;
  size_t count = 0;
  for (const auto& comment : texts.Comments) {
    TypeRefContext c;
    for (const auto& t : comment.Texts) {
      ++count;
      distinct.insert(t.Text);
      const std::string where = texts.Files[t.File] + ":" + std::to_string(t.Line) + " @" + Utf16ToUtf8(t.Tag) + " " + Utf16ToUtf8(t.Text);
      const TypeRefMask first = TypeRefMaskParser::GetTypeMask(c, t.Text, comment.Naming.get(), &Global());
      if (first.IsAnyType()) {
        std::string kind = "other";
        if (t.Text == u"mixed" || t.Text == u"\\mixed")
          kind = "the keyword mixed";
        else if (t.Text.find(u"mixed") != std::u16string::npos && t.Text.find(u"void") != std::u16string::npos)
          kind = "mixed joined with void";
        else if (!Quillon::PHP::DocComments::ConsumeTypeNameHelper::Measure(t.Text))
          kind = "not a type expression";
        mixed[kind].push_back(where);
        continue;
      }
      if (c.Count() >= TypeRefContext::MaxTypes) {
        notBack["a full table"].push_back(where);
        continue;
      }
      const std::u16string stub = StubText(c, first);
      const TypeRefMask second = TypeRefMaskParser::GetTypeMask(c, stub, nullptr, &Global(), nullptr, true);
      const bool sameSlots = (first.Mask() & TypeRefMask::TypeSlotsMask) == (second.Mask() & TypeRefMask::TypeSlotsMask);
      const bool sameText = StubText(c, second) == stub;
      if (sameSlots && sameText) continue;
      std::string kind = "other";
      bool plainArray = false, shape = false;
      int arrays = 0;
      for (auto e = c.GetTypes(first, c.IsArrayMask()).GetEnumerator(); e.MoveNext();) {
        ++arrays;
        plainArray |= e.Current() == PrimitiveTypeRef::Array();
        shape |= e.Current()->ArrayItems() != nullptr;
      }
      // array|string[] prints as array: the element arrays are inside the plain array.
      if (plainArray && arrays > 1) kind = "a plain array beside element arrays";
      // A shape item X[] of mixed keeps the hint bit of mixed; the item written back as array has none.
      else if (shape && sameText) kind = "a shape item whose hint bit the text does not carry";
      // Callable parameters print without their default marker; the reparsed callable is another entry.
      for (auto e = c.GetTypes(first).GetEnumerator(); e.MoveNext();)
        if (auto* lambda = dynamic_cast<const LambdaTypeRef*>(e.Current().get()))
          for (const auto& p : lambda->Parameters())
            if (p.HasDefault || p.Flags != 0) kind = "callable parameter with a default, by reference or variadic";
      notBack[kind].push_back(where + "  =>  " + Utf16ToUtf8(stub) + "  =>  " + Utf16ToUtf8(StubText(c, second)));
    }
  }
  std::printf("%zu tags, %zu type texts (%zu distinct)\n", texts.TagCount, count, distinct.size());
  for (const auto* group : {&mixed, &notBack})
    for (const auto& [kind, list] : *group) {
      std::printf("%s %s: %zu\n", group == &mixed ? "mixed," : "not back,", kind.c_str(), list.size());
      for (size_t i = 0; i < list.size() && i < 40; ++i) std::printf("  %s\n", list[i].c_str());
    }
  EXPECT_GT(count, 20000u);
  EXPECT_EQ(notBack.count("other"), 0u);
  EXPECT_EQ(mixed.count("other"), 0u);
}

}  // namespace
