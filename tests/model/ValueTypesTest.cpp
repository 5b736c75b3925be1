/*
 * Checks the small value types of the model: call site contexts that layer one source of answers
 * over another, alias entries made from doc comment tags, name and type specs, position ranges,
 * type hint values and property keys. The context tests feed stub sites with distinct numbers into
 * the wrappers, so the number that comes back tells which site answered. The remaining tests
 * mostly settle what equality looks at, where case counts, and that equal values hash alike.
 */
#include <gtest/gtest.h>

#include "model/contracts/CallSiteContexts.h"
#include "model/contracts/PositionRange.h"
#include "model/contracts/PropertyKey.h"
#include "model/contracts/TypeTexts.h"
#include "model/contracts/TypeAliasRef.h"
#include "model/contracts/TypeHintValue.h"
#include "phpdoc/TagTestSupport.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/TypeRefs.h"

namespace {

using namespace Quillon::PHP::Nodes;
using namespace Quillon::PHP::Nodes::TypeRef;
namespace Syntax = Quillon::PHP::Syntax;
namespace Doc = Quillon::PHP::DocComments;
using Doc::Testing::ParseLines;
using Quillon::Platform::ArgumentNullException;
using Quillon::Platform::ArgumentOutOfRangeException;

// A call site that records which of its operations were asked.
class RecordingSite final : public ICallSiteContext2 {
 public:
  RecordingSite(uint64_t calling, bool binds, bool emptyBinding)
      : calling_(calling), binds_(binds), emptyBinding_(emptyBinding) {}
  RecordingSite(uint64_t calling, bool binds, bool emptyBinding, Syntax::QualifiedName name)
      : calling_(calling), binds_(binds), emptyBinding_(emptyBinding), name_(std::move(name)) {}
  // Both arguments are ignored, which is why the tests can pass a context that must not be read.
  TypeRefMask GetCallingTypeRef(TypeRefContext&, std::span<const TypeRefMask>) const override { return calling_; }
  bool TryBindTemplateType(const Syntax::Name&, TypeRefContext&, TypeRefMask& mask) const override {
    // A successful binding yields twice the calling value, so it cannot be mistaken for the
    // calling type: a site made with 16 binds to 32. A failed one overwrites the mask with 0.
    mask = binds_ ? calling_ << 1 : 0;
    return binds_;
  }
  bool IsEmptyBinding() const override { return emptyBinding_; }
  std::optional<Syntax::QualifiedName> GetCallingTypeName() const override { return name_; }

 private:
  uint64_t calling_;
  bool binds_, emptyBinding_;
  // Stays empty with the three-argument constructor, which lets a test tell a missing name from an
  // inherited one.
  std::optional<Syntax::QualifiedName> name_;
};

// Contexts never touch the type table they are handed here.
TypeRefContext& NoContext() { return *reinterpret_cast<TypeRefContext*>(alignof(std::max_align_t)); }

TEST(CallSiteContextTest, WithAndFallbackWrapOnlyWhenSomethingChanges) {
  auto site = std::make_shared<RecordingSite>(1, true, false);
  auto other = std::make_shared<RecordingSite>(4, false, false);
  auto empty = std::make_shared<RecordingSite>(8, false, true);
  // Pointer equality is the point here: with no override, or with the site itself as override, the
  // same object comes back and no wrapper is built.
  EXPECT_EQ(CallSiteContextExtensions::With(site, nullptr, nullptr), site);
  EXPECT_EQ(CallSiteContextExtensions::With(site, site, site), site);
  EXPECT_NE(CallSiteContextExtensions::With(site, other, nullptr), site);
  EXPECT_EQ(CallSiteContextExtensions::WithBindingFallback(site, nullptr), site);
  EXPECT_EQ(CallSiteContextExtensions::WithBindingFallback(site, site), site);
  // A fallback that reports an empty binding has nothing to add, so it is dropped although it is a
  // different object.
  EXPECT_EQ(CallSiteContextExtensions::WithBindingFallback(site, empty), site);
  EXPECT_EQ(CallSiteContextExtensions::WithBindingFallback(site, EmptyCallSiteContext::Instance()), site);
  EXPECT_NE(CallSiteContextExtensions::WithBindingFallback(site, other), site);
  EXPECT_THROW(CallSiteContextExtensions::With(nullptr, site, nullptr), ArgumentNullException);
  try {
    // Constructing the wrapper directly makes the same null check, and the exception names the
    // parameter.
    CallSiteContextWith(nullptr, nullptr, nullptr);
    FAIL();
  } catch (const ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "underlying");
  }
}

TEST(CallSiteContextTest, WithTakesEachAnswerFromItsOverrideOrTheUnderlyingContext) {
  auto underlying = std::make_shared<RecordingSite>(1, false, false, Syntax::QualifiedName(Syntax::Name(u"Base")));
  auto binding = std::make_shared<RecordingSite>(2, true, true);
  // The binding override answers both TryBindTemplateType and IsEmptyBinding, while the calling
  // type and its name still come from the underlying site. Hence 1 and Base from below, but 2 << 1
  // = 4 from the override.
  CallSiteContextWith onlyBinding(underlying, nullptr, binding);
  TypeRefMask mask = 99;
  EXPECT_EQ(onlyBinding.GetCallingTypeRef(NoContext(), {}), 1u);
  EXPECT_TRUE(onlyBinding.TryBindTemplateType(Syntax::Name(u"T"), NoContext(), mask));
  EXPECT_EQ(mask, 4u);
  EXPECT_TRUE(onlyBinding.IsEmptyBinding());
  EXPECT_EQ(onlyBinding.GetCallingTypeName()->ToString(), u"Base");

  // The same site now serves as the calling override, so the type is 2 and binding falls to the
  // underlying site, which fails.
  CallSiteContextWith onlyCalling(underlying, binding, nullptr);
  EXPECT_EQ(onlyCalling.GetCallingTypeRef(NoContext(), {}), 2u);
  EXPECT_FALSE(onlyCalling.TryBindTemplateType(Syntax::Name(u"T"), NoContext(), mask));
  // The calling override has no name, and that absence is the answer: Base is not fetched from the
  // underlying site.
  EXPECT_FALSE(onlyCalling.GetCallingTypeName().has_value());
}

TEST(CallSiteContextTest, FallbackBindsWhatThePrimaryCannot) {
  auto primary = std::make_shared<RecordingSite>(1, false, true);
  auto fallback = std::make_shared<RecordingSite>(16, true, false, Syntax::QualifiedName(Syntax::Name(u"F")));
  // Unlike the wrapper above, this one asks the fallback where the primary has no answer: the
  // primary keeps the calling type 1, but the binding 32 and the name F come from the fallback.
  CallSiteContextWithFallback both(primary, fallback);
  TypeRefMask mask;
  EXPECT_EQ(both.GetCallingTypeRef(NoContext(), {}), 1u);
  EXPECT_TRUE(both.TryBindTemplateType(Syntax::Name(u"T"), NoContext(), mask));
  EXPECT_EQ(mask, 32u);
  // The primary alone is empty, yet the pair is not, because the fallback is not.
  EXPECT_FALSE(both.IsEmptyBinding());
  EXPECT_EQ(both.GetCallingTypeName()->ToString(), u"F");

  const auto& none = *EmptyCallSiteContext::Instance();
  // Starts at a nonzero value so that the check below proves the failed call resets the mask.
  mask = 5;
  EXPECT_FALSE(none.TryBindTemplateType(Syntax::Name(u"T"), NoContext(), mask));
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(none.GetCallingTypeRef(NoContext(), {}), 0u);
  EXPECT_TRUE(none.IsEmptyBinding());
}

TEST(TypeAliasRefTest, TagsBecomeTemplatesAliasesOrImports) {
  Syntax::NamingContext ns(Syntax::QualifiedName::Parse(u"App", false));
  // Maps the first segment Models to Vendor\Models, which the import tag further down relies on.
  ns.EnsureAliases()[Syntax::Alias(Syntax::AliasKind::Type, Syntax::Name(u"Models"))] =
      Syntax::QualifiedName::Parse(u"Vendor\\Models", true);
  auto comment = ParseLines({u"@template T", u"@template U of \\Countable", u"@phpstan-type Id = int",
                             u"@phpstan-import-type Row from Models\\Table as LocalRow", u"@psalm-import-type Lone"});
  std::vector<std::shared_ptr<const TypeAliasRef>> entries;
  for (const auto& tag : comment.Tags)
    if (auto* alias = dynamic_cast<const Doc::TypeAliasTag*>(tag.get())) entries.push_back(TypeAliasRef::Create(alias, &ns, nullptr));
  ASSERT_EQ(entries.size(), 5u);

  // A template without a bound gets its own entry type; one with a bound shares TypeRef with
  // aliases and imports and is told apart by IsTemplate.
  EXPECT_NE(dynamic_cast<const TypeAliasRef::SimpleTemplateTypeRef*>(entries[0].get()), nullptr);
  EXPECT_EQ(entries[0]->Name().Value(), u"T");
  EXPECT_EQ(entries[0]->Position(), comment.At(u"T\n"));
  auto* bounded = dynamic_cast<const TypeAliasRef::TypeRef*>(entries[1].get());
  ASSERT_NE(bounded, nullptr);
  EXPECT_TRUE(bounded->IsTemplate());
  EXPECT_EQ(bounded->TypeText(), u"\\Countable");
  auto* alias = dynamic_cast<const TypeAliasRef::TypeRef*>(entries[2].get());
  ASSERT_NE(alias, nullptr);
  EXPECT_FALSE(alias->IsTemplate());
  EXPECT_EQ(alias->TypeText(), u"int");
  auto* import = dynamic_cast<const TypeAliasRef::TypeRef*>(entries[3].get());
  ASSERT_NE(import, nullptr);
  // The entry goes by its local name after "as", and the name it has in the other class is kept
  // apart as ImportedTypeName.
  EXPECT_EQ(import->Name().Value(), u"LocalRow");
  EXPECT_EQ(import->ImportedTypeName(), u"Row");
  // Models\Table is resolved through the alias, not put under the current namespace App.
  EXPECT_EQ(import->ImportedFrom().ToString(), u"Vendor\\Models\\Table");
  EXPECT_TRUE(import->TypeText().empty());
  auto* lone = dynamic_cast<const TypeAliasRef::TypeRef*>(entries[4].get());
  ASSERT_NE(lone, nullptr) << "an import without its class is a plain alias";
  EXPECT_FALSE(lone->IsTemplate());
  EXPECT_FALSE(lone->ImportedTypeName().has_value());

  // Only T and U count; the alias and the two import tags do not.
  EXPECT_EQ(TypeAliasRefExtensions::CountTemplateTypes(entries), 2);
  EXPECT_EQ(TypeAliasRefExtensions::CountTemplateTypes({}), 0);
  std::shared_ptr<const TypeAliasRef> found;
  // Lookup is case-sensitive, so t does not find the template T.
  EXPECT_FALSE(TypeAliasRefExtensions::TryFind(entries, u"t", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(TypeAliasRefExtensions::TryFind(entries, u"Id", found));
  EXPECT_EQ(found, entries[2]);
  EXPECT_THROW(TypeAliasRef::Create(nullptr, &ns, nullptr), ArgumentNullException);
}

TEST(QualifiedNameSpecTest, ReplaceParentRewritesWholeLowerCaseWordsOnly) {
  auto fooBar = Syntax::QualifiedName::Parse(u"Foo\\Bar", false);
  // The spec mixes words to replace with near misses: Parent differs in case, parents is a longer
  // word, and both must survive. The text after the comma shows that punctuation ends a word.
  QualifiedNameSpec spec(Syntax::QualifiedName(Syntax::Name(u"parent")), u"parent<int>|Parent|parents|x,parent");
  QualifiedNameSpec replaced = QualifiedNameSpec::ReplaceParent(spec, fooBar);
  EXPECT_EQ(replaced.Name, fooBar);
  EXPECT_EQ(replaced.Spec, u"\\Foo\\Bar<int>|Parent|parents|x,\\Foo\\Bar");
  EXPECT_EQ(QualifiedNameSpec::ReplaceParent(QualifiedNameSpec(Syntax::QualifiedName(Syntax::Name(u"PARENT"))), fooBar).Spec, u"");
  // A qualified name that merely ends in parent is not the keyword, so the spec is left alone even
  // though it is exactly the word.
  QualifiedNameSpec other(Syntax::QualifiedName::Parse(u"A\\parent", false), u"parent");
  EXPECT_EQ(QualifiedNameSpec::ReplaceParent(other, fooBar).Spec, u"parent");

  // Case is ignored in the name and in the spec.
  EXPECT_EQ(QualifiedNameSpec(Syntax::QualifiedName::Parse(u"\\A\\B", false), u"B<INT>"),
            QualifiedNameSpec(Syntax::QualifiedName::Parse(u"a\\b", false), u"b<int>"));
  // A missing spec and an empty one are equal, so their hashes have to agree as well.
  EXPECT_EQ(QualifiedNameSpec(fooBar), QualifiedNameSpec(fooBar, u""));
  EXPECT_EQ(QualifiedNameSpec(fooBar).GetHashCode(), QualifiedNameSpec(fooBar, u"").GetHashCode());
  EXPECT_FALSE(QualifiedNameSpec().HasValue());
  EXPECT_EQ(TypeSpec{u"Int"}, TypeSpec{u"int"});
  EXPECT_EQ(TypeSpec{}.ToString(), u"");
  // Element keys respect case, in contrast to the TypeSpec comparison above.
  EXPECT_FALSE((TypeRefElementKey{u"a"} == TypeRefElementKey{u"A"}));
}

TEST(SmallValuesTest, PositionRangesHintValuesAndPropertyKeys) {
  PositionRange range(LinePosition(3, 4), 5);
  // The length is added to the character on the same line: 4 + 5 = 9.
  EXPECT_EQ(range.End, LinePosition(3, 9));
  try {
    PositionRange(LinePosition(3, 4), -1);
    FAIL();
  } catch (const ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), "length");
  }
  EXPECT_EQ(PositionRange::Invalid().Start.Line, -1);
  EXPECT_EQ(PositionRange::Invalid().End.Character, -1);

  TypeHintValue empty;
  // Equality is deliberately not reflexive here: a value without hint or text is unequal even to
  // itself.
  EXPECT_FALSE(empty == empty) << "no value matches no type";
  EXPECT_EQ(empty.ToString(), u"<default>");
  TypeHintValue text{nullptr, u"int|null", nullptr, nullptr, false};
  // Nullability takes no part in the comparison of texts.
  EXPECT_TRUE(text == text.With(nullptr, true));
  EXPECT_TRUE(text.With(nullptr, true).IsNullable);
  EXPECT_EQ(text.ToString(), u"int|null");
  // The hash does not tell a text from an empty value, so unequal values can collide.
  EXPECT_EQ(text.GetHashCode(), TypeHintValue{}.GetHashCode());

  using Prim = Syntax::Ast::PrimitiveTypeRef;
  Prim intHint(Quillon::PHP::Text::Span(0, 3), Prim::PrimitiveType::Int);
  Prim otherInt(Quillon::PHP::Text::Span(9, 3), Prim::PrimitiveType::Int);
  // Serves only as a distinct address; no ITypeContext lives there, so it must not be read
  // through.
  auto owner = reinterpret_cast<const ITypeContext*>(&otherInt);
  TypeHintValue hinted{&intHint, std::nullopt, nullptr, owner, false};
  EXPECT_EQ(hinted.ToString(), u"int");
  // Once a hint node is set, it and the owner decide; the text and nullability are ignored.
  EXPECT_TRUE(hinted == (TypeHintValue{&intHint, u"ignored", nullptr, owner, true}));
  // Both nodes mean int, but hints are compared by address.
  EXPECT_FALSE(hinted == (TypeHintValue{&otherInt, std::nullopt, nullptr, owner, false})) << "the very same hint node";
  EXPECT_FALSE(hinted == hinted.With(reinterpret_cast<const ITypeContext*>(&intHint), std::nullopt));
  // A null owner passed to With keeps the present owner instead of clearing it.
  EXPECT_EQ(hinted.With(nullptr, std::nullopt).Owner, owner);

  using Project::PropertyKey;
  auto key = PropertyKey<int>::WithDefault(u"Port", 80);
  PropertyKey<std::u16string> same(u"PORT");
  // Keys match by name without regard to case, even when their value types and defaults differ.
  EXPECT_TRUE(key == same);
  EXPECT_EQ(key.GetHashCode(), same.GetHashCode());
  EXPECT_EQ(key.GetDefault(), 80);
  EXPECT_EQ(same.GetDefault(), u"");
}

}  // namespace
