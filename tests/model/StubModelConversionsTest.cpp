// The conversions between declaration nodes and the stub model, and the
// post-call effects that doc tags of a callee describe.
#include <gtest/gtest.h>

#include "analysis/types/TypeRefContext.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/common/FlowTroughBehavior.h"
#include "model/common/SerializableModelExtensions.h"
#include "phpdoc/DocBlock.h"
#include "platform/Utf.h"
#include "support/InMemoryProject.h"
#include "support/ParsedModelFile.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using Manual::Model::MemberAttributes;
using Nodes::Ast::AstHelpers;
using Nodes::Ast::GlobalCodeNode;
using Nodes::Common::SerializableModelExtensions;
using Syntax::PhpMemberAttributes;
namespace SA = Syntax::Ast;

TEST(SerializableModelTest, LocalizedTextsAreTrimmedAndInheritDocIsNoText) {
  // The tag is recognised after trimming and only in this spelling: the all-lower-case form below
  // is kept as ordinary text. Blank and missing texts give no value at all, not a map with an
  // empty entry.
  EXPECT_EQ(SerializableModelExtensions::AsLocalizedString(u" {@inheritDoc} ", u"en"), std::nullopt);
  EXPECT_EQ(SerializableModelExtensions::AsLocalizedString(u"  ", u"en"), std::nullopt);
  EXPECT_EQ(SerializableModelExtensions::AsLocalizedString(std::nullopt, u"en"), std::nullopt);
  auto kept = SerializableModelExtensions::AsLocalizedString(u"{@inheritdoc}", u"en");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->at(u"en"), u"{@inheritdoc}");
  EXPECT_EQ(SerializableModelExtensions::AsLocalizedString(u" Text. \n", u"en")->at(u"en"), u"Text.");
}

TEST(SerializableModelTest, MemberFlagsMapBothWays) {
  // Comparing the whole mask as a number makes a bit set by mistake fail the test just as a
  // missing one does.
  auto flags = [](PhpMemberAttributes a) { return static_cast<int32_t>(SerializableModelExtensions::AsMemberAttributes(a)); };
  EXPECT_EQ(flags(PhpMemberAttributes::Protected | PhpMemberAttributes::Static | PhpMemberAttributes::Final), 21);
  EXPECT_EQ(flags(PhpMemberAttributes::Interface | PhpMemberAttributes::Abstract), 136);
  EXPECT_EQ(flags(PhpMemberAttributes::None), 0);  // a class carries no kind bit
  EXPECT_EQ(flags(PhpMemberAttributes::Trait | PhpMemberAttributes::Private), 258);
  EXPECT_EQ(flags(PhpMemberAttributes::Enum | PhpMemberAttributes::ReadOnly), 512 | 8192);
  EXPECT_EQ(flags(static_cast<PhpMemberAttributes>(3)), 0);  // no visibility of its own
  // PublicSet alone has no counterpart in the model's flags and leaves no bit behind.
  EXPECT_EQ(flags(PhpMemberAttributes::PublicSet), 0);

  auto back = [](MemberAttributes a) { return static_cast<int32_t>(SerializableModelExtensions::AsPhpMemberAttributes(a)); };
  EXPECT_EQ(back(MemberAttributes::Private | MemberAttributes::IsReadOnly | MemberAttributes::IsProperty), 5);
  EXPECT_EQ(back(MemberAttributes::Protected | MemberAttributes::Abstract | MemberAttributes::Static), 2 | 0x20 | 8);
  EXPECT_EQ(back(MemberAttributes::IsTrait | MemberAttributes::Final | MemberAttributes::IsFromDocBlock), 0x100 | 0x40);
  // Flags that exist only in the model are dropped on the way back, so converting there and back
  // does not restore every mask.
  EXPECT_EQ(back(MemberAttributes::IsClass | MemberAttributes::IsInternal | MemberAttributes::TentativeType), 0);
}

TEST(SerializableModelTest, PrefixesKeepFragmentsAndDropAddressesThatLeaveThePackage) {
  // An address is a path with an optional fragment after #. A bare fragment has no path to prefix
  // and stays as it is. Rooted paths, network shares, drive letters and schemes lose their
  // address, and so does a path that climbs above its start: src/../../x.php goes one level down
  // and two up. Two dots inside a file name, as in a..b.php, are not a climb.
  const std::pair<std::u16string, std::optional<std::u16string>> cases[] = {
      {u"#3", u"#3"},
      {u"src/a.php#3", u"P/src/a.php#3"},
      {u"../../etc/passwd#1", std::nullopt},
      {u"src/../../x.php", std::nullopt},
      {u"/etc/passwd", std::nullopt},
      {u"\\\\host\\share\\a.php", std::nullopt},
      {u"C:/a.php", std::nullopt},
      {u"file:///etc/passwd", std::nullopt},
      {u"a..b.php#2", u"P/a..b.php#2"},
  };
  for (const auto& [uri, prefixed] : cases) {
    // A new member for each case, because the call rewrites Uri in place.
    Manual::Model::Function member;
    member.Uri = uri;
    SerializableModelExtensions::PrefixModelUri(&member, u"P");
    EXPECT_EQ(member.Uri, prefixed) << Platform::Utf16ToUtf8(uri);
  }
  Manual::Model::Content content;
  for (int i = 0; i < 3; ++i) {
    // Each entry is an object of its own; one object shared by three entries would be prefixed
    // once per entry.
    auto f = std::make_shared<Manual::Model::Function>();
    f->Uri = u"f.php#1";
    content.Functions.push_back(f);
  }
  content.Types.push_back(std::make_shared<Manual::Model::Type>());
  content.Types[0]->Uri = u"t.php#2";
  // A constant without an address: the prefix alone must not become one.
  content.Constants.push_back(std::make_shared<Manual::Model::ConstantOrProperty>());
  SerializableModelExtensions::PrefixModelUri(&content, u"vendor/x");
  EXPECT_EQ(content.Functions[2]->Uri, u"vendor/x/f.php#1");
  EXPECT_EQ(content.Types[0]->Uri, u"vendor/x/t.php#2");
  EXPECT_EQ(content.Constants[0]->Uri, std::nullopt);
  // An empty prefix leaves the addresses as they are, so the one written by the call before is
  // still there.
  SerializableModelExtensions::PrefixModelUri(&content, u"");
  EXPECT_EQ(content.Types[0]->Uri, u"vendor/x/t.php#2");
}

TEST(SerializableModelTest, RelativeAddressesLieUnderTheProjectDirectory) {
  // The root is /P while the first file lies under /p: the directory is matched without regard to
  // case, and the result is cut from the file's own path.
  InMemoryProject project(u"/P");
  // Three line breaks stand before the function, so its line counted from zero is 3, which becomes
  // the fragment #3.
  ParsedFile inside = ParseFile(u"<?php\n\n\nfunction f() {}", &project, u"/p/src/a.php");
  const SA::FunctionDecl* f = AstHelpers::GetDeclaredFunctions(inside.Code())[0];
  ElementNode node(GlobalCodeNode::GetNode(inside.Code()), f);
  EXPECT_EQ(SerializableModelExtensions::GetRelativeUri(&node), u"src/a.php#3");

  ParsedFile outside = ParseFile(u"<?php function g() {}", &project, u"/q/b.php");
  ElementNode other(GlobalCodeNode::GetNode(outside.Code()), AstHelpers::GetDeclaredFunctions(outside.Code())[0]);
  EXPECT_EQ(SerializableModelExtensions::GetRelativeUri(&other), std::nullopt);

  // The path would lie under /P, but a file parsed without a project has no root to be relative
  // to.
  ParsedFile noProject = ParseFile(u"<?php function h() {}", nullptr, u"/P/c.php");
  ElementNode alone(GlobalCodeNode::GetNode(noProject.Code()), AstHelpers::GetDeclaredFunctions(noProject.Code())[0]);
  EXPECT_EQ(SerializableModelExtensions::GetRelativeUri(&alone), std::nullopt);
}

TEST(SerializableModelTest, ParametersCarryHintsDefaultsAndFlags) {
  // One parameter for each thing the model can carry: a nullable hint, two spellings of an array
  // default, a reference, a variadic, and a bare parameter with neither hint nor default.
  ParsedFile file = ParseFile(u"<?php function f(?int $a = 1, array $b = array(), &$c = [1, 2], string ...$d, $e) {}",
                              nullptr, u"/p/a.php");
  const SA::FunctionDecl* f = AstHelpers::GetDeclaredFunctions(file.Code())[0];
  const auto& params = f->Signature().FormalParams;
  auto model = SerializableModelExtensions::GetFunctionParametersModel(
      std::span<SA::FormalParam* const>(params.data(), params.size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->size(), 5u);
  const auto& p = *model;
  EXPECT_EQ(p[0]->Name, u"a");
  EXPECT_EQ(p[0]->TypeHint, u"?int");
  EXPECT_EQ(p[0]->InitialValue, u"1");
  // Defaults are written out anew and not copied from the source: array() becomes [] and the space
  // in [1, 2] disappears.
  EXPECT_EQ(p[1]->InitialValue, u"[]");
  EXPECT_TRUE(p[2]->IsByRef);
  EXPECT_EQ(p[2]->InitialValue, u"[1,2]");
  EXPECT_TRUE(p[3]->IsVariadic);
  EXPECT_EQ(p[3]->TypeHint, u"string");
  // A missing hint or default is null and not an empty text, so a reader can tell the two apart.
  EXPECT_EQ(p[4]->TypeHint, std::nullopt);
  EXPECT_EQ(p[4]->InitialValue, std::nullopt);
  EXPECT_FALSE(SerializableModelExtensions::GetFunctionParametersModel(std::span<SA::FormalParam* const>()).has_value());
  // A list that holds nothing but null parameters counts as empty: no model is returned, just as
  // for a list of length zero.
  SA::FormalParam* none[2] = {nullptr, nullptr};
  EXPECT_FALSE(SerializableModelExtensions::GetFunctionParametersModel(none).has_value());
}

TEST(SerializableModelTest, TraitUsesAreReadInsideTheTypesNamespace) {
  // The first name is the type that uses the traits. Its namespace, App\Models, completes the
  // unqualified HasFactory, while the leading backslash keeps \Other\Notifiable out of it. The
  // base type, given second, does not change either name.
  auto uses = SerializableModelExtensions::ParseTraitsUse(Syntax::QualifiedName::Parse(u"App\\Models\\User", true),
                                                          Syntax::QualifiedName::Parse(u"Base\\Model", true),
                                                          u"use HasFactory, \\Other\\Notifiable { foo as bar; }");
  // One use statement stays one element, however many traits it names; the block in braces belongs
  // to the same element.
  ASSERT_EQ(uses->size(), 1u);
  SA::TraitsUse* use = (*uses)[0];
  // The element comes back without a parent, so it does not point to a tree that it was read from.
  EXPECT_EQ(use->ContainingElement(), nullptr);
  ASSERT_EQ(use->TraitsList().size(), 2u);
  EXPECT_EQ(use->TraitsList()[0]->QualifiedName()->ToString(), u"App\\Models\\HasFactory");
  EXPECT_EQ(use->TraitsList()[1]->QualifiedName()->ToString(), u"Other\\Notifiable");
  // An empty text gives an empty list that can still be dereferenced, with or without a base type.
  EXPECT_TRUE(SerializableModelExtensions::ParseTraitsUse(Syntax::QualifiedName::Parse(u"A", true), std::nullopt, u"")->empty());
  // Code in the text is never run, and only trait uses are kept.
  auto other = SerializableModelExtensions::ParseTraitsUse(Syntax::QualifiedName::Parse(u"A", true), std::nullopt,
                                                           u"function f() { exec('x'); }");
  EXPECT_TRUE(other->empty());
}

TEST(SerializableModelTest, AnnotationsBecomeTagsAndAttributeGroups) {
  // The start of each text decides where it goes: @ makes a doc tag, #[ an attribute group, and a
  // text with neither is skipped. Four texts therefore give one tag and two groups.
  const std::u16string annotations[] = {u"@phpstan-assert int $x", u"#[Pure]", u"ignored", u"#[Deprecated('x')]"};
  std::shared_ptr<SA::IDocEntry> entry;
  SerializableModelExtensions::AttributeGroups groups;
  ASSERT_TRUE(SerializableModelExtensions::ResolveMemberAnnotations(annotations, entry, groups));
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(dynamic_cast<DocComments::AssertTag*>(entry.get()), nullptr);
  // A single tag was read, so the chain of entries ends after the first one.
  EXPECT_EQ(entry->Next(), nullptr);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0]->ContainingElement(), nullptr);

  // The same entry and groups are passed again on purpose: groups still holds two items here, and
  // the call must reset it to null when no attribute is found.
  const std::u16string tagsOnly[] = {u"@pure"};
  ASSERT_TRUE(SerializableModelExtensions::ResolveMemberAnnotations(tagsOnly, entry, groups));
  EXPECT_NE(entry, nullptr);
  EXPECT_EQ(groups, nullptr);
  // With no annotations the result is false, and the entry left by the previous call is cleared
  // too.
  EXPECT_FALSE(SerializableModelExtensions::ResolveMemberAnnotations({}, entry, groups));
  EXPECT_EQ(entry, nullptr);
}

// A class naming its mixins with the flags of their sources.
class MixinSource final : public ControlFlow::Nodes::IClassWithMixins {
 public:
  // Name of a mixin class with the flags that CollectMixins hands on unchanged.
  std::vector<std::pair<std::u16string, int32_t>> Mixins;
  void CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list, ControlFlow::Nodes::ClassRefGraph& graph,
                     ControlFlow::Nodes::ClassRefNode*, ControlFlow::Nodes::ClassRefNode*) const override {
    for (const auto& [name, flags] : Mixins) list.emplace_back(graph.GetNode(QName(name)), flags);
  }
};

TEST(SerializableModelTest, OnlyDocumentedMixinsAreWritten) {
  InMemoryProject project;
  // Only Foo is known to the project, yet Ns\Bar is expected as well: a mixin need not be declared
  // to be written.
  project.TablesSource().Add(u"Foo");
  MixinSource source;
  // Entries with the flags 1 are kept and those with 14 or 19 are left out. As 19 is 16 + 2 + 1,
  // it contains the bit 1 too, so testing that bit alone would let Base through.
  source.Mixins = {{u"Foo", 1}, {u"Illuminate\\Database\\Eloquent\\Builder", 14}, {u"Base", 19}, {u"Ns\\Bar", 1}};
  EXPECT_EQ(SerializableModelExtensions::GetTypeMixinsName(&source, &project),
            (std::vector<std::u16string>{u"Foo", u"Ns\\Bar"}));
  // Mixins that are all filtered out give an empty list, whereas a class without mixins, or no
  // class, gives null. Callers can tell the two cases apart.
  source.Mixins = {{u"Base", 35}};
  EXPECT_EQ(SerializableModelExtensions::GetTypeMixinsName(&source, &project), std::vector<std::u16string>{});
  source.Mixins.clear();
  EXPECT_EQ(SerializableModelExtensions::GetTypeMixinsName(&source, &project), std::nullopt);
  EXPECT_EQ(SerializableModelExtensions::GetTypeMixinsName(nullptr, &project), std::nullopt);
}

TEST(SerializableModelTest, InterfacesAreWrittenByName) {
  InMemoryTables tables;
  auto type = tables.Add(u"App\\Suit");
  // A type without interfaces gives null and not an empty list.
  EXPECT_EQ(SerializableModelExtensions::GetTypeInterfacesName(type.get(), nullptr), std::nullopt);
  // Implement returns the type itself, so calls can be chained; the names are written in the order
  // in which they were added.
  type->Implement(u"Countable").Implement(u"App\\Contracts\\HasColor");
  EXPECT_EQ(SerializableModelExtensions::GetTypeInterfacesName(type.get(), nullptr),
            (std::vector<std::u16string>{u"Countable", u"App\\Contracts\\HasColor"}));
}

// The first class declaration of a file: the place whose names and templates
// an interface's type text is read in.
const SA::LangElement* FirstTypeDecl(const ParsedFile& file) {
  struct Find : Syntax::TreeVisitor {
    const SA::LangElement* Type = nullptr;
    // The visitor does not descend into the declaration, and the guard keeps the first one when
    // others follow. A file without a type leaves Type null, which the caller has to check.
    void VisitTypeDecl(SA::TypeDecl& x) override {
      if (!Type) Type = &x;
    }
  } find;
  file.Code()->VisitMe(find);
  return find.Type;
}

TEST(SerializableModelTest, InterfacesWithTypeTextsAreWrittenWithTheirArguments) {
  // The source supplies what the type texts below are read against: the namespace App, the import
  // of Lib\Collection and the template T.
  ParsedFile file = ParseFile(
      u"<?php namespace App; use Lib\\Collection;\n/** @template T\n * @implements Collection<int, T> */\nclass Bag implements "
      u"Collection, \\Countable {}",
      nullptr, u"/p/bag.php");
  const SA::LangElement* element = FirstTypeDecl(file);
  ASSERT_NE(element, nullptr);

  struct Entry {
    std::u16string_view Name;
    // The interface's type text; when it is null or empty, the interface is written by its name
    // alone.
    std::optional<std::u16string> Spec;
  };
  struct Case {
    const char* What;
    std::vector<Entry> Implements;
    // May be null, as in the first case, whose type text is fully qualified.
    const SA::LangElement* Element;
    std::vector<std::u16string> Expected;
  };
  // Results lose the leading backslash: \BackedEnum<int> is written as BackedEnum<int>. An
  // argument that is neither imported nor a template takes the namespace, so Item becomes
  // App\Item.
  const Case cases[] = {
      {"enum backed by int", {{u"BackedEnum", u"\\BackedEnum<int>"}, {u"UnitEnum", u""}}, nullptr, {u"BackedEnum<int>", u"UnitEnum"}},
      {"enum backed by string",
       {{u"BackedEnum", u"\\BackedEnum<string>"}, {u"UnitEnum", std::nullopt}},
       element,
       {u"BackedEnum<string>", u"UnitEnum"}},
      // The tag's text is read inside the class: the imported name is
      // expanded, the template kept, the plain interface written by name.
      {"implements tag with arguments",
       {{u"Lib\\Collection", u"Collection<int, T>"}, {u"Countable", std::nullopt}},
       element,
       {u"Lib\\Collection<int, T>", u"Countable"}},
      {"names of the tag relative to the namespace",
       {{u"Lib\\Collection", u"Collection<Item>"}},
       element,
       {u"Lib\\Collection<App\\Item>"}},
      {"plain interface list", {{u"Countable", std::nullopt}, {u"App\\HasColor", std::nullopt}}, element, {u"Countable", u"App\\HasColor"}},
  };
  for (const auto& c : cases) {
    // The tables are made anew for each case; otherwise the interfaces of one case would still be
    // on App\Bag in the next.
    InMemoryTables tables;
    auto type = tables.Add(u"App\\Bag");
    for (const auto& entry : c.Implements) type->Implement(entry.Name, entry.Spec);
    EXPECT_EQ(SerializableModelExtensions::GetTypeInterfacesName(type.get(), c.Element), c.Expected) << c.What;
  }
}

// A callee documented by a comment text.
class DocumentedCallee final : public Nodes::Common::IFlowContextNode {
 public:
  // Adds the opening and closing marks of the comment, so a test passes only the tag lines, each
  // with its leading asterisk.
  explicit DocumentedCallee(std::u16string tags) : block_(std::make_shared<DocComments::DocBlock>(u"/**\n" + tags + u"\n*/")) {}
  // The entries are reached through block_, so the callee has to live as long as they are in use.
  SA::IDocEntry* Entries() const override { return block_->FirstEntry(); }
  const Syntax::NamingContext* Naming() const override { return nullptr; }
  // The tests hand the comment to the shared routine themselves.
  bool PostFlow(const ControlFlow::IRoutine&, Nodes::TypeRef::TypeRefContext&, const Nodes::TypeRef::ICallSiteContext*,
                std::vector<ControlFlow::PostFlowAssertion>&) const override {
    return false;
  }
  bool TryGetSummary(std::u16string&) const override { return false; }

 private:
  std::shared_ptr<DocComments::DocBlock> block_;
};

// The routine of a function's body.
class FunctionRoutine final : public ControlFlow::IRoutine {
 public:
  // Keeps a plain pointer without owning the function, so the parsed file must outlive the
  // routine.
  explicit FunctionRoutine(SA::FunctionDecl* function) : function_(function) {}
  SA::LangElement* Element() const override { return function_; }
  SA::TypeDecl* TypeCtx() const override { return nullptr; }
  std::optional<Syntax::QualifiedName> NewScope() const override { return std::nullopt; }
  const SA::Signature& Signature() const override { return function_->Signature(); }
  // No body is reported, and BodySpan below is invalid to match; the function shows through
  // Element and Signature only.
  std::optional<std::span<SA::Statement* const>> Body() const override { return std::nullopt; }
  PHP::Text::Span BodySpan() const override { return PHP::Text::Span::Invalid(); }
  SA::TypeRef* ReturnType() const override { return nullptr; }
  Syntax::QualifiedNameRef Name() const override { return {}; }
  const Syntax::NamingContext& NamingCtx() const override { return naming_; }
  Syntax::SourceUnit* SourceUnit() const override { return nullptr; }

 private:
  SA::FunctionDecl* function_;
  // Left empty, with no namespace and no imports, so a name such as Foo in a tag is read as it
  // stands.
  Syntax::NamingContext naming_;
};

// Holds what a PostFlow call needs: two routines to call from, a type context and the list that
// receives the records. The order of the members matters, because they are initialised as declared
// and inside reads the function out of file. Each test gets a fixture of its own, so records
// starts empty.
struct PostFlowFixture : ::testing::Test {
  ParsedFile file = ParseFile(u"<?php function caller() {}", nullptr, u"/p/a.php");
  // The routine of the file's global code, the counterpart of inside, which stands for a call made
  // within a function.
  const ControlFlow::IRoutine& TopLevel() { return GlobalCodeNode::GetNode(file.Code())->Routine(); }
  FunctionRoutine inside{AstHelpers::GetDeclaredFunctions(file.Code())[0]};
  ControlFlow::TypeRef::TypeRefContext ctx;
  std::vector<ControlFlow::PostFlowAssertion> records;
  // A mask has meaning only together with the context it was made in, so it is printed with the
  // same ctx that was passed to PostFlow.
  std::u16string Text(Nodes::TypeRef::TypeRefMask mask) const { return ctx.ToString(mask); }
};

TEST_F(PostFlowFixture, GlobalTagsTypeTheVariableAfterACallFromTopLevelCode) {
  DocumentedCallee callee(u" * @global int $count");
  // The first flag turns on global tags and the second assert tags. Here global tags are on, but
  // the call is made inside a function, so nothing is recorded and the result is false.
  EXPECT_FALSE(Nodes::Common::FlowTroughBehavior::PostFlow(callee, true, false, inside, ctx, nullptr, records));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(Nodes::Common::FlowTroughBehavior::PostFlow(callee, true, false, TopLevel(), ctx, nullptr, records));
  ASSERT_EQ(records.size(), 1u);
  // The variable is named without its dollar sign. Parameter stays null, which tells a global
  // variable from an argument.
  EXPECT_EQ(records[0].Variable, u"count");
  EXPECT_EQ(records[0].Parameter, std::nullopt);
  EXPECT_EQ(records[0].Kind, 0);
  EXPECT_EQ(Text(records[0].Type), u"int");
  // PostFlow appends to the list, so the record of the call above has to go before an empty result
  // can be checked.
  records.clear();
  // Even top-level code gets no record when global tags are switched off.
  EXPECT_FALSE(Nodes::Common::FlowTroughBehavior::PostFlow(callee, false, false, TopLevel(), ctx, nullptr, records));
  EXPECT_TRUE(records.empty());
}

TEST_F(PostFlowFixture, AssertTagsNarrowTheArgumentByTheCallsResult) {
  // Ten tags lead to eight records. !mixed would exclude every value and is dropped, and @global
  // is passed over because its flag is off in the call below.
  DocumentedCallee callee(
      u" * @phpstan-assert-if-true string $value\n"
      u" * @psalm-assert-if-false int $value\n"
      u" * @phpstan-assert !null $a\n"
      u" * @psalm-assert !=Foo $b\n"
      u" * @phpstan-assert =Foo $c\n"
      u" * @phpstan-assert !mixed $d\n"
      u" * @phpstan-assert mixed $e\n"
      u" * @phpstan-this-out Foo\n"
      u" * @phpstan-self-out Bar\n"
      u" * @global int $count");
  // Unlike global tags, assert tags also take effect for a call made inside a function.
  EXPECT_TRUE(Nodes::Common::FlowTroughBehavior::PostFlow(callee, false, true, inside, ctx, nullptr, records));
  struct Expected {
    int32_t kind;
    bool negated;
    std::u16string parameter;
    std::u16string type;
  };
  // Records follow the order of the tags. Kind is 1 for a type that holds when the call returns
  // true, 2 when it returns false, and 0 when it holds after any return. A leading ! sets negated
  // and is not part of the type, nor is =, so !=Foo is a negated Foo. Both out tags name the
  // parameter this and give a record each; they are not merged.
  const Expected expected[] = {
      {1, false, u"value", u"string"}, {2, false, u"value", u"int"}, {0, true, u"a", u"null"},
      {0, true, u"b", u"Foo"},         {0, false, u"c", u"Foo"},     {0, false, u"e", u"mixed"},
      {0, false, u"this", u"Foo"},     {0, false, u"this", u"Bar"},
  };
  // Stops the test on a different count, since the loop uses one index for both lists.
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Kind, expected[i].kind) << i;
    EXPECT_EQ(records[i].Negated, expected[i].negated) << i;
    EXPECT_EQ(records[i].Parameter, expected[i].parameter) << i;
    EXPECT_EQ(records[i].Variable, std::nullopt) << i;
    EXPECT_EQ(Text(records[i].Type), expected[i].type) << i;
  }
}

}  // namespace
}  // namespace Quillon::Testing
