// A recorded type text run in a context gives what parsing the text there
// gives: the same mask bits and the same types added, in the same order, so
// a later text in the same context lands on the same slots too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeMaskProgram.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "platform/Utf.h"
#include "support/DocTypeTexts.h"

namespace {

using namespace Quillon::PHP::ControlFlow::TypeRef;
using Helpers::TypeMaskProgram;
using Helpers::TypeRefMaskParser;
using Quillon::Platform::Utf16ToUtf8;

const auto& Global() { return TypeContextExtensions::EmptyGlobalTypeContext::Instance(); }

std::string Print(const TypeRefContext& c, TypeRefMask mask) { return Utf16ToUtf8(c.ToString(mask, false, false, true, 0, nullptr, 2, 8)); }

// Binds the template T to int and counts how often it is asked: a run asks
// as often as a parse.
class TemplateT final : public Quillon::PHP::Nodes::TypeRef::ITypeContext {
 public:
  TypeRefMask GetSelfTypeRef(TypeRefContext& c) const override { return c.GetClassTypeMask(Quillon::PHP::Syntax::QualifiedName::Parse(u"Own", true)); }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
  bool TryGetTypeArgument(TypeRefContext& c, const Quillon::PHP::Syntax::Name& name,
                          const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*, TypeRefMask& mask) const override {
    if (name.Value() != u"T") return false;
    ++asked;
    mask = c.GetIntTypeMask();
    return true;
  }
  mutable int asked = 0;
};

// Resolves `texts` one after another in one context by parsing and in another
// by running their programs, and expects the same after each.
void ExpectSameAsParse(const std::vector<std::u16string>& texts, const Quillon::PHP::Syntax::NamingContext* naming,
                       const std::string& where, bool fullyQualified = false) {
  TypeRefContext parsed, run;
  TemplateT parseTypes, runTypes;
  for (const auto& text : texts) {
    auto program = TypeMaskProgram::Record(text);
    if (!program) continue;
    const TypeRefMask expected = TypeRefMaskParser::ParseTypeMask(parsed, text, naming, &parseTypes, nullptr, fullyQualified);
    const TypeRefMask actual = program->Run(run, naming, &runTypes, nullptr, fullyQualified);
    ASSERT_EQ(actual.Mask(), expected.Mask()) << where << " " << Utf16ToUtf8(text);
    ASSERT_EQ(Print(run, actual), Print(parsed, expected)) << where << " " << Utf16ToUtf8(text);
    ASSERT_EQ(run.Count(), parsed.Count()) << where << " " << Utf16ToUtf8(text);
  }
  EXPECT_EQ(runTypes.asked, parseTypes.asked) << where;
}

TEST(TypeMaskProgramTest, ARunGivesWhatAParseGives) {
  const std::vector<std::u16string> texts = {
      u"string", u"int|null", u"?Foo", u"\\Foo\\Bar[]", u"array<string, int[]>", u"list<T>", u"T|false",
      u"self", u"static|null", u"array{id: int, 'name'?: string, 0: T}", u"object{a: int}", u"object",
      u"callable(int, string...): bool", u"\\Closure(T &$x=): void", u"Closure", u"callable",
      u"(int|string)[]", u"!null", u"'a'|'b'|3|1.5|true", u"int-mask<1, 2>", u"non-empty-string",
      u"Foo<T>[]|Traversable<int, Foo>", u"array{a: int}['a']", u"T[K]", u"key-of<array{a: 1}>",
      u"int&string", u"Foo::BAR", u"array<", u"<>", u"|int", u"int $name", u"",
  };
  ExpectSameAsParse(texts, nullptr, "table");
  // Names read once by the program take the flag of each run.
  ExpectSameAsParse(texts, nullptr, "table, fully qualified", true);
  ExpectSameAsParse({u"T", u"Foo", u"\\T"}, nullptr, "names, fully qualified", true);
  auto program = TypeMaskProgram::Record(u"Foo|T|\\Bar\\Baz");
  for (bool fullyQualified : {true, false, true}) {
    TypeRefContext parsed, run;
    TemplateT parseTypes, runTypes;
    const TypeRefMask expected = TypeRefMaskParser::ParseTypeMask(parsed, u"Foo|T|\\Bar\\Baz", nullptr, &parseTypes, nullptr, fullyQualified);
    EXPECT_EQ(Print(run, program->Run(run, nullptr, &runTypes, nullptr, fullyQualified)), Print(parsed, expected)) << fullyQualified;
    EXPECT_EQ(runTypes.asked, parseTypes.asked) << fullyQualified;
  }
  // Texts that fail to read are mixed either way; an empty text is 0.
  TypeRefContext c;
  EXPECT_EQ(TypeMaskProgram::Record(u"")->Run(c, nullptr, &Global()), TypeRefMask(0));
  EXPECT_EQ(TypeMaskProgram::Record(u"<>")->Run(c, nullptr, &Global()), TypeRefMaskParser::ParseTypeMask(c, u"<>", nullptr, &Global()));
  EXPECT_THROW(TypeMaskProgram::Record(u"int")->Run(c, nullptr, nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(TypeMaskProgramTest, ResolvingATextAgainGivesWhatAParseGives) {
  // The second round and the one after the cache has filled up and started
  // again replay recorded parses; the conditional text is parsed each time.
  std::vector<std::u16string> texts = {u"T|false", u"array<string, T[]>", u"?Foo", u"($x is int ? string : int)", u"<>", u"self"};
  TypeRefContext parsed, resolved;
  TemplateT parseTypes, resolveTypes;
  auto round = [&](const std::vector<std::u16string>& list, const char* where) {
    for (const auto& text : list) {
      const TypeRefMask expected = TypeRefMaskParser::ParseTypeMask(parsed, text, nullptr, &parseTypes);
      const TypeRefMask actual = TypeRefMaskParser::GetTypeMask(resolved, text, nullptr, &resolveTypes);
      ASSERT_EQ(actual.Mask(), expected.Mask()) << where << " " << Utf16ToUtf8(text);
      ASSERT_EQ(Print(resolved, actual), Print(parsed, expected)) << where << " " << Utf16ToUtf8(text);
      ASSERT_EQ(resolved.Count(), parsed.Count()) << where << " " << Utf16ToUtf8(text);
    }
  };
  round(texts, "first");
  round(texts, "again");
  for (int i = 0; i < 5000; ++i) {
    TypeRefContext scratch;
    TypeRefMaskParser::GetTypeMask(scratch, u"int|K" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)), nullptr, &Global());
  }
  round(texts, "after a full cache");
  EXPECT_EQ(resolveTypes.asked, parseTypes.asked);
}

// Binds T to int after resolving enough other texts to fill this thread's
// cache of recorded texts, as a template bound to documented types may.
class FillingTemplate final : public Quillon::PHP::Nodes::TypeRef::ITypeContext {
 public:
  TypeRefMask GetSelfTypeRef(TypeRefContext&) const override { return 0; }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
  bool TryGetTypeArgument(TypeRefContext& c, const Quillon::PHP::Syntax::Name& name,
                          const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*, TypeRefMask& mask) const override {
    if (name.Value() != u"T") return false;
    for (int i = 0; i < 5000; ++i) {
      TypeRefContext scratch;
      TypeRefMaskParser::GetTypeMask(scratch, u"int|F" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)), nullptr, &Global());
    }
    mask = c.GetIntTypeMask();
    return true;
  }
};

TEST(TypeMaskProgramTest, ARunOutlivesTheLookUpsItMakes) {
  // The text being run keeps its program while the look-ups made on the way
  // fill the cache; one name alone and one among other operations.
  FillingTemplate types;
  for (const std::u16string text : {u"T", u"T|null", u"array<string, T>|Foo"}) {
    TypeRefContext parsed, resolved;
    const TypeRefMask expected = TypeRefMaskParser::ParseTypeMask(parsed, text, nullptr, &types);
    const TypeRefMask actual = TypeRefMaskParser::GetTypeMask(resolved, text, nullptr, &types);
    EXPECT_EQ(Print(resolved, actual), Print(parsed, expected)) << Utf16ToUtf8(text);
  }
}

TEST(TypeMaskProgramTest, AConditionalTextIsNotRecorded) {
  // Which evaluation feeds which branch is not kept: such texts are parsed each time.
  EXPECT_EQ(TypeMaskProgram::Record(u"($x is int ? string : int)"), nullptr);
  EXPECT_EQ(TypeMaskProgram::Record(u"(PHP_VERSION_ID >= 80000 ? A : B)|null"), nullptr);
  EXPECT_NE(TypeMaskProgram::Record(u"(int|string)"), nullptr);
}

// Counts every question a run puts to its type context.
class CountingTypes final : public Quillon::PHP::Nodes::TypeRef::ITypeContext {
 public:
  TypeRefMask GetSelfTypeRef(TypeRefContext& c) const override {
    ++asked;
    return c.GetClassTypeMask(Quillon::PHP::Syntax::QualifiedName::Parse(u"Own", true));
  }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override {
    ++asked;
    return 0;
  }
  bool TryGetTypeArgument(TypeRefContext& c, const Quillon::PHP::Syntax::Name&, const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*,
                          TypeRefMask& mask) const override {
    ++asked;
    mask = c.GetIntTypeMask();
    return true;
  }
  mutable int asked = 0;
};

TEST(TypeMaskProgramTest, AContextOnlyProgramAsksNothingOfItsTypeContext) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"string", true},          {u"?int", true},         {u"string[]|null", true},      {u"array<string, int>", true},
      {u"int|false", true},       {u"callable", true},     {u"non-empty-string", true},   {u"WP_Post", false},
      {u"int|WP_Post", false},    {u"T", false},           {u"array<string, T>", false},  {u"\\Foo\\Bar", false},
      {u"callable(int): void", false},                     {u"array{a: int}", false},     {u"self", false},
  };
  for (const auto& [text, contextOnly] : cases) {
    const auto program = TypeMaskProgram::Record(text);
    ASSERT_NE(program, nullptr) << Utf16ToUtf8(text);
    EXPECT_EQ(program->ReadsContextOnly(), contextOnly) << Utf16ToUtf8(text);
  }
  // Over real texts: a program told context-only resolves without a question
  // and, in two fresh contexts, to the same types.
  const auto texts = Quillon::Testing::CollectWordPressDocTypeTexts();
  for (const auto& comment : texts.Comments)
    for (const auto& t : comment.Texts) {
      const auto program = TypeMaskProgram::Record(t.Text);
      if (!program || !program->ReadsContextOnly()) continue;
      TypeRefContext first, second;
      CountingTypes firstTypes, secondTypes;
      const TypeRefMask a = program->Run(first, comment.Naming.get(), &firstTypes);
      const TypeRefMask b = program->Run(second, nullptr, &secondTypes);
      EXPECT_EQ(firstTypes.asked + secondTypes.asked, 0) << Utf16ToUtf8(t.Text);
      EXPECT_EQ(Print(first, a), Print(second, b)) << Utf16ToUtf8(t.Text);
    }
}

TEST(TypeMaskProgramTest, EveryWordPressDocTypeRunsAsItParses) {
  const auto texts = Quillon::Testing::CollectWordPressDocTypeTexts();
  if (texts.Comments.empty()) GTEST_SKIP() << "no WordPress sources";
  for (const auto& comment : texts.Comments) {
    std::vector<std::u16string> list;
    for (const auto& t : comment.Texts) list.push_back(t.Text);
    ExpectSameAsParse(list, comment.Naming.get(), comment.Texts.empty() ? std::string() : texts.Files[comment.Texts[0].File]);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
