/*
 * Walks TypeRef trees with TypeRefVisitor, which makes the same kind of factory calls that the
 * PHPDoc parser makes from text. Replay records these calls as a string. Trees are built by hand
 * in an arena for the single cases, then by TypeRefFactory to compare a replay with a direct parse
 * of the same text. The last test runs two ready-made factories over a declared hint.
 */
#include "phpdoc/parser/TypeRefVisitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Recorder.h"
#include "phpdoc/parser/TypeNameHelpers.h"
#include "phpdoc/parser/TypeRefFactory.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

using namespace Syntax::Ast;
using Syntax::Name;
using Syntax::QualifiedName;
using Testing::Recorder;
using Testing::Recording;
using Text::Span;
using Kind = PrimitiveTypeRef::PrimitiveType;

// FALSE marks a refused reference; an empty string would be a value that the visit did produce.
std::string Replay(TypeRef* ref, Recording& recording) {
  Recorder recorder;
  std::string value;
  if (!TypeRefVisitor<std::string, Recording*>::Parse(ref, &recorder, &recording, value)) return "FALSE";
  return value;
}

std::string Replay(TypeRef* ref, bool withSpans = true) {
  Recording recording;
  recording.withSpans = withSpans;
  return Replay(ref, recording);
}

// A translated class gives the resolved name with the span of the written one: Foo at 1+3 becomes
// "\App\Foo" at 1+3. A translated reserved word stays "self". Null fails at the top level, but as
// the target of a nullable it counts as an empty operand and the visit succeeds.
TEST(TypeRefVisitorTest, CallsTheFactoryForEachKindOfReference) {
  Syntax::SyntaxArena arena;
  auto* foo = arena.New<ClassTypeRef>(Span(1, 3), QualifiedName::Parse(u"Foo", false));
  auto* translated = arena.New<TranslatedTypeRef>(foo, QualifiedName::Parse(u"App\\Foo", true));
  auto* self = arena.New<ReservedTypeRef>(Span(7, 4), ReservedTypeRef::ReservedType::Self);

  EXPECT_EQ(Replay(arena.New<PrimitiveTypeRef>(Span(5, 3), Kind::Int)), "Type@5+3 int");
  EXPECT_EQ(Replay(arena.New<NullableTypeRef>(Span(0, 4), translated)), "Nullable@0+4(Type@1+3 \\App\\Foo)");
  EXPECT_EQ(Replay(arena.New<ClassTypeRef>(Span(0, 4), QualifiedName::Parse(u"\\Foo", false))), "Type@0+4 \\Foo");
  EXPECT_EQ(Replay(foo), "Type@1+3 Foo");
  EXPECT_EQ(Replay(arena.New<TranslatedTypeRef>(self, QualifiedName::Parse(u"App\\Bar", true))), "Type@7+4 self");
  EXPECT_EQ(Replay(static_cast<TypeRef*>(nullptr)), "FALSE");
  EXPECT_EQ(Replay(arena.New<NullableTypeRef>(Span(0, 1), nullptr)), "Nullable@0+1()");
}

// Three members make two Union calls, the first result being the left side of the second. A single
// member passes through without a Union call, and a null member takes part as an empty value.
TEST(TypeRefVisitorTest, FoldsMembersLeftToRight) {
  Syntax::SyntaxArena arena;
  auto name = [&](const char16_t* text, int32_t at) { return static_cast<TypeRef*>(arena.New<ClassTypeRef>(Span(at, 1), QualifiedName::Parse(text, false))); };
  std::vector<TypeRef*> abc = {name(u"A", 0), name(u"B", 2), name(u"C", 4)};
  EXPECT_EQ(Replay(arena.New<MultipleTypeRef>(Span(0, 5), arena.NewArray(abc)), false), "Union(Union(Type A, Type B), Type C)");
  std::vector<TypeRef*> ab = {name(u"A", 0), name(u"B", 2)};
  EXPECT_EQ(Replay(arena.New<IntersectionTypeRef>(Span(0, 3), arena.NewArray(ab)), false), "Intersection(Type A, Type B)");

  Recording one;
  std::vector<TypeRef*> a = {name(u"A", 0)};
  EXPECT_EQ(Replay(arena.New<MultipleTypeRef>(Span(0, 1), arena.NewArray(a)), one), "Type A");
  EXPECT_EQ(one.calls, std::vector<std::string>{"Type"});

  Recording none;
  std::vector<TypeRef*> withNull = {nullptr, name(u"B", 2)};
  EXPECT_EQ(Replay(arena.New<MultipleTypeRef>(Span(0, 3), arena.NewArray(withNull)), none), "Union(, Type B)");
}

// A documented type turned into references and replayed gives the calls the PHPDoc parser
// makes for the text itself.
TEST(TypeRefVisitorTest, ReplaysWhatTheFactoryBuilt) {
  // These forms survive the trip through references. "Foo[]" would not, since its reference is a
  // plain array that no longer holds Foo. The null naming context below keeps names as written, as
  // the parser reports them.
  const char* texts[] = {"int", "?Foo", "A|B&C", "int|string|null", "\\Foo|self", "A&B|?C", "A&B&C"};
  for (const char* text : texts) {
    Syntax::SyntaxArena arena;
    const std::u16string source = Platform::Utf8ToUtf16(text);
    TypeRef* ref = TypeRefFactory::FromString(0, source, nullptr, arena);
    ASSERT_NE(ref, nullptr) << text;
    EXPECT_EQ(Replay(ref, false), Testing::Record(text)) << text;
  }
}

// The PHPDoc subsystem's own factories serve declared hints unchanged.
TEST(TypeRefVisitorTest, DeclaredHintsThroughThePHPDocFactories) {
  Syntax::SyntaxArena arena;
  Syntax::NamingContext inApp(QualifiedName(Name(), {Name(u"App")}, true));
  TypeRef* hint = TypeRefFactory::FromString(10, u"?Foo|null", &inApp, arena);
  ASSERT_NE(hint, nullptr);

  auto contains = [&](std::u16string_view name) {
    bool found = false;
    // The return value says that the visit succeeded; whether the name occurs comes back in found.
    EXPECT_TRUE((TypeRefVisitor<bool, std::u16string_view>::Parse(hint, &TypeNameParser::TypeNameContainsHelper::Instance(), name, found)));
    return found;
  };
  EXPECT_TRUE(contains(u"null"));
  EXPECT_TRUE(contains(u"\\App\\Foo"));
  // The hint holds the name as resolved in App, so the short written form does not match.
  EXPECT_FALSE(contains(u"Foo"));

  Span extent;
  ASSERT_TRUE((TypeRefVisitor<Span, int32_t>::Parse(hint, &ConsumeTypeNameHelper::Instance(), 0, extent)));
  // From "?" at 10 to the end of "null" at 19.
  EXPECT_EQ(extent, Span(10, 9));
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
