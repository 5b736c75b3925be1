// PHP's built-in vocabulary, help addresses of the manual, libraries built
// from contents and the books' libraries of the provider.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/common/SerializableModelExtensions.h"
#include "model/library/ContentJson.h"
#include "model/library/AliasedTypeNode.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/ManualNodes.h"
#include "model/library/ManualUtils.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace {

using namespace Quillon;
using namespace Quillon::PHP;
using namespace Quillon::PHP::Nodes;
using Builtin::ManualNodes;
using ManualHelp::PhpStubsNodesLocation;
namespace Model = PHP::Manual::Model;

// Reduces CheckTargetPlatform to its verdict for PHP major.minor. The version, message and
// replacement arguments start empty and are dropped after the call.
PlatformCheckResult CheckAt(const INodePlatform& node, int32_t major, int32_t minor) {
  Environments::PhpEnvironmentId environment;
  environment.Version = Environments::Version(major, minor);
  std::optional<Environments::Version> version;
  std::optional<std::u16string> message, replacement;
  return node.CheckTargetPlatform(environment, version, message, replacement);
}

// Returns the first node whose name compares equal, or null. The pointer is borrowed from the
// vector's shared_ptr, so it must not outlive the nodes.
template <class T>
const T* Named(const std::vector<std::shared_ptr<const T>>& nodes, std::u16string_view name) {
  for (const auto& node : nodes)
    if (node->Name() == name) return node.get();
  return nullptr;
}

TEST(BuiltinNodes, SuperglobalsCarryTheirCompatibility) {
  const auto& globals = ManualNodes::Superglobals();
  // The count is exact, so adding or dropping a superglobal has to be matched here. The assertion
  // ends the test before the lookups when it fails.
  ASSERT_EQ(globals.size(), 10u);
  // One variable is followed through its life: not yet available at 3.0, no remark at 5.4, some
  // remark at 5.6 and removed at 7.0. The 5.6 check leaves open which remark it is.
  const auto* raw = Named(globals, u"HTTP_RAW_POST_DATA");
  EXPECT_EQ(CheckAt(*raw, 3, 0), PlatformCheckResult::NotAvailable);
  EXPECT_EQ(CheckAt(*raw, 5, 4), PlatformCheckResult::None);
  EXPECT_NE(CheckAt(*raw, 5, 6), PlatformCheckResult::None);
  EXPECT_EQ(CheckAt(*raw, 7, 0), PlatformCheckResult::Removed);
  EXPECT_EQ(Named(globals, u"_GET")->Compatibility(), Library::LibraryNodeCompatibility::Any());
  EXPECT_EQ(CheckAt(*Named(globals, u"_POST"), 4, 0), PlatformCheckResult::NotAvailable);
  EXPECT_EQ(Named(globals, u"_SERVER")->F1HelpUrl(), u"https://www.php.net/manual/en/reserved.variables.server");
  // The page name is not just the variable in lower case without its underscore: _SERVER gives
  // server, but _ENV gives environment.
  EXPECT_EQ(Named(globals, u"_ENV")->F1HelpUrl(), u"https://www.php.net/manual/en/reserved.variables.environment");
  const auto& console = ManualNodes::ConsoleAppGlobalVariables();
  ASSERT_EQ(console.size(), 2u);
  // Positions are part of the check: the string[] variable comes first and argc second.
  EXPECT_EQ(console[0]->TypeString(), u"string[]");
  EXPECT_EQ(console[1]->Name(), u"argc");
}

TEST(BuiltinNodes, MagicMethodsAndPseudoFunctions) {
  const auto& methods = ManualNodes::MagicMethods();
  ASSERT_EQ(methods.size(), 15u);
  // The two serialization methods test the same boundary from both sides: 7.3 is too early for
  // one, 7.4 raises nothing for the other.
  EXPECT_EQ(CheckAt(*Named(methods, u"__serialize"), 7, 3), PlatformCheckResult::NotAvailable);
  EXPECT_EQ(CheckAt(*Named(methods, u"__unserialize"), 7, 4), PlatformCheckResult::None);
  EXPECT_EQ(Named(methods, u"__call")->ParamsCount(), 2);
  // The comparison ignores case, so the list may spell this method in any case, unlike the lookups
  // through Named.
  EXPECT_TRUE(std::any_of(methods.begin(), methods.end(), [](const auto& m) { return Platform::OrdinalIgnoreCase::Equals(m->Name(), u"__toString"); }));
  std::u16string summary;
  EXPECT_TRUE(Named(methods, u"__get")->TryGetSummary(summary));
  EXPECT_FALSE(summary.empty());

  auto library = Library::LibraryNode::Create(u"x", u"en");
  auto functions = ManualNodes::GetFunctions(*library);
  ASSERT_EQ(functions.size(), 5u);
  // The node is taken by position, so clone has to stay last of the five. The cast reaches the
  // parameter counts; 2 parameters with 1 required means that the second is optional.
  auto* clone = dynamic_cast<const Library::LibraryFunctionNode*>(functions[4].get());
  EXPECT_EQ(clone->Name(), u"clone");
  EXPECT_EQ(clone->ParamsCount(), 2);
  EXPECT_EQ(clone->RequiredParamsCount(), 1);
}

TEST(BuiltinNodes, KeywordsApplyWhereTheyBelong) {
  const auto& keywords = ManualNodes::GlobalKeywords();
  EXPECT_EQ(keywords.size(), 79u);
  // Size, first and last entry together pin the ends of the list. The last one, pubsf, is an
  // abbreviation and not a word of PHP, so the list mixes keywords with shortcuts.
  EXPECT_EQ(keywords.front()->Name(), u"public");
  EXPECT_EQ(keywords.back()->Name(), u"pubsf");
  // The unit stays in a local variable because global is a bare pointer obtained from it and is
  // used until the end of the loop.
  auto unit = Common::SerializableModelExtensions::ParseHelper(u"$a = 1;");
  const Syntax::Ast::GlobalCode* global = unit->Ast();
  ASSERT_TRUE(global);
  // InClassBody is the answer expected when the second argument of IsApplicableIn is true,
  // AtTopLevel when it is false, both for the same element. The rows cover class body only (pubf),
  // top level only (if) and neither place (void).
  struct Case {
    std::u16string_view Name;
    bool InClassBody, AtTopLevel;
  } cases[] = {{u"pubf", true, false}, {u"readonly", true, false}, {u"if", false, true}, {u"ctor", false, true},
               {u"class", false, true}, {u"void", false, false},   {u"<?php", false, false}, {u"insteadof", true, false}};
  for (const Case& c : cases) {
    const auto* keyword = Named(keywords, c.Name);
    // The next lines dereference the pointer, so an unknown name has to end the test here; the
    // streamed name tells which row it was.
    ASSERT_TRUE(keyword) << Platform::Utf16ToUtf8(c.Name);
    EXPECT_EQ(keyword->IsApplicableIn(global, true), c.InClassBody) << Platform::Utf16ToUtf8(c.Name);
    EXPECT_EQ(keyword->IsApplicableIn(global, false), c.AtTopLevel) << Platform::Utf16ToUtf8(c.Name);
  }
  // The element may be null: with the class body flag set, insteadof still applies.
  EXPECT_TRUE(Named(keywords, u"insteadof")->IsApplicableIn(nullptr, true));
  // After C++ escaping the snippet holds one backslash before Exception. In snippet syntax
  // ${1:...} is the first stop with its default text and $0 is where the cursor ends.
  EXPECT_EQ(Named(keywords, u"thr")->Snippet(), u"throw new ${1:\\Exception}$0");
  const auto& stubs = ManualNodes::DefaultStubs();
  ASSERT_EQ(stubs.size(), 60u);
  EXPECT_EQ(stubs.front(), u"default");
  EXPECT_EQ(stubs.back(), u"zlib");
}

TEST(BuiltinNodes, ServerKeysAreExact) {
  const auto& server = ManualHelp::ServerVariableProvider::Instance();
  EXPECT_EQ(server.Keys().size(), 25u);
  EXPECT_EQ(*server.TypeOf(u"REQUEST_TIME"), u"integer");
  // Lookup is case-sensitive, as for PHP array keys: php_self in lower case has no type.
  EXPECT_FALSE(server.TypeOf(u"php_self"));
}

TEST(ManualHelpAddresses, NamesBecomePages) {
  EXPECT_EQ(ManualHelp::ManualUtils::F1HelpNormalizeName(u"__construct"), u"construct");
  // An absent name gives no result here, whereas GetAutoGlobalVarName below turns it into an empty
  // string.
  EXPECT_FALSE(ManualHelp::ManualUtils::F1HelpNormalizeName(std::nullopt));
  // The leading underscore goes and the name becomes the manual's plural, cookies. GLOBALS has no
  // underscore and is only put in lower case.
  EXPECT_EQ(PhpStubsNodesLocation::GetAutoGlobalVarName(u"_COOKIE"), u"cookies");
  EXPECT_EQ(PhpStubsNodesLocation::GetAutoGlobalVarName(u"GLOBALS"), u"globals");
  EXPECT_EQ(PhpStubsNodesLocation::GetAutoGlobalVarName(std::nullopt), u"");

  Model::Content content;
  auto f = std::make_shared<Model::Function>();
  f->Name = u"array_map";
  content.Functions.push_back(f);
  auto dateTime = std::make_shared<Model::Type>();
  dateTime->Name = u"DateTime";
  dateTime->Attributes = Model::MemberAttributes::IsClass;
  auto format = std::make_shared<Model::Function>();
  format->Name = u"format";
  dateTime->Methods.push_back(format);
  auto constant = std::make_shared<Model::ConstantOrProperty>();
  constant->Name = u"ATOM";
  // Constants and properties share one list, so this attribute is what lets GetConstant find ATOM
  // below.
  constant->Attributes = Model::MemberAttributes::IsConstant;
  dateTime->ConstantsAndProperties.push_back(constant);
  content.Types.push_back(dateTime);
  auto baz = std::make_shared<Model::Type>();
  baz->Name = u"Foo\\Bar_Baz";
  content.Types.push_back(baz);
  // The content has to be complete before this call. The location object passed last is what ties
  // the nodes to manual addresses, which the checks below read back.
  auto library = Library::LibraryNodeFromContent::Create(content, u"t", u"en", std::make_shared<PhpStubsNodesLocation>());
  const std::u16string base(ManualHelp::ManualUtils::ManualBaseUrl);
  // A cast to a reference throws std::bad_cast when the node does not implement INodeWithHelp, so
  // a node of the wrong kind fails the test instead of yielding an empty address.
  auto helpOf = [](const auto& node) { return dynamic_cast<const INodeWithHelp&>(*node).F1HelpUrl(); };
  // Underscores become hyphens behind the prefix "function.", so array_map ends in
  // function.array-map.
  EXPECT_EQ(helpOf(library->GetFunction(Syntax::QualifiedName::Parse(u"array_map", false))), base + u"function.array-map");
  auto type = library->GetClass(Syntax::QualifiedName::Parse(u"DateTime", false));
  EXPECT_EQ(helpOf(type->GetMethod(Syntax::Name(u"format"), nullptr)), base + u"datetime.format");
  // A class constant leads to the page of its class, while the method above has a page of its own
  // made of class and method name in lower case.
  EXPECT_EQ(helpOf(type->GetConstant(Syntax::Name(u"ATOM"))), base + u"class.datetime");
  // The namespace separator and the underscore both become hyphens: Foo\Bar_Baz gives foo-bar-baz.
  EXPECT_EQ(helpOf(library->GetClass(Syntax::QualifiedName::Parse(u"Foo\\Bar_Baz", false))), base + u"class.foo-bar-baz");

  ManualHelp::BasePhpDocKeywordNode inheritDoc(u"@inheritDoc");
  auto address = inheritDoc.F1HelpUrl();
  ASSERT_TRUE(address);
  // Two forms are accepted: an address that contains the inheritDoc page, or one that begins with
  // http, since find returns 0 for a match at the start.
  EXPECT_TRUE(address->find(u"inlineinheritdoc.pkg.html") != std::u16string::npos || address->find(u"http") == 0);
  const auto& tags = ManualHelp::PhpDocNodes::PHPDocKeywords();
  EXPECT_TRUE(tags.contains(u"@param"));
  // The set ignores case, so both spellings find the same tag.
  EXPECT_TRUE(tags.contains(u"@PARAM"));
}

std::shared_ptr<Model::Type> ClassRecord(std::u16string name) {
  auto type = std::make_shared<Model::Type>();
  type->Name = std::move(name);
  type->Attributes = Model::MemberAttributes::IsClass;
  return type;
}

TEST(LibraryFromContent, ConstantsTypesAndAliases) {
  Model::Content content;
  for (auto name : {u"TRUE", u"True_Value"}) {
    auto c = std::make_shared<Model::ConstantOrProperty>();
    c->Name = name;
    content.Constants.push_back(c);
  }
  content.Types.push_back(ClassRecord(u"callable"));
  content.Types.push_back(ClassRecord(u"Illuminate\\Support\\Collection"));
  content.Types.push_back(ClassRecord(u"X"));
  // The first argument is the alias and the second the class it stands for. The three cases are a
  // declared class, an alias that is the name of a primitive type, and a target that the content
  // does not declare.
  content.ClassAliases.push_back(std::make_shared<Model::ClassAlias>(u"Collection", u"Illuminate\\Support\\Collection"));
  content.ClassAliases.push_back(std::make_shared<Model::ClassAlias>(u"string", u"X"));
  content.ClassAliases.push_back(std::make_shared<Model::ClassAlias>(u"Gone", u"Nowhere\\Declared"));
  auto library = Library::LibraryNodeFromContent::Create(content, u"p", u"en");

  auto truth = library->GetConstant(Syntax::QualifiedName::Parse(u"TRUE", false));
  // The choice of node goes by the whole name: TRUE becomes a builtin constant, while True_Value,
  // which merely begins with it, becomes an ordinary library constant.
  EXPECT_TRUE(dynamic_cast<const Library::BuiltinConstantNode*>(truth.get()));
  auto value = library->GetConstant(Syntax::QualifiedName::Parse(u"True_Value", false));
  EXPECT_FALSE(dynamic_cast<const Library::BuiltinConstantNode*>(value.get()));
  EXPECT_TRUE(dynamic_cast<const Library::LibraryConstantNode*>(value.get()));
  // The content holds a class record named callable, yet no class can be looked up under that
  // name.
  EXPECT_FALSE(library->GetClass(Syntax::QualifiedName::Parse(u"callable", false)));

  auto collection = library->GetClass(Syntax::QualifiedName::Parse(u"Illuminate\\Support\\Collection", false));
  ASSERT_TRUE(collection);
  EXPECT_TRUE(dynamic_cast<const Library::LibraryTypeNode*>(collection.get()));
  // Comparing the pointers proves that looking up the alias gives the very node of the target
  // class and not a wrapper around it.
  EXPECT_EQ(library->GetClass(Syntax::QualifiedName::Parse(u"Collection", false)), collection);

  int aliases = 0, extensions = 0;
  // Walking the list shows the nodes that lookups by name hide. The two casts are tested
  // independently, so a node of both kinds would count in both totals.
  for (const auto& type : library->Types()) {
    if (dynamic_cast<const Library::AliasedTypeNode*>(type.get())) ++aliases;
    if (dynamic_cast<const Library::PrimitiveTypeExtensionNode*>(type.get())) {
      ++extensions;
      // The extension made for the alias string carries the name of the class behind it, X, and
      // not the primitive's name.
      EXPECT_EQ(type->Name(), u"X");
    }
  }
  EXPECT_EQ(aliases, 2);  // the alias of an undeclared class answers nothing here
  EXPECT_EQ(extensions, 1);
}

TEST(LibraryFromContent, FunctionAliasesWithoutASignatureTakeTheirTargets) {
  // As the books describe aliases: the target's name and no parameters.
  auto content = Manual::ContentJsonContext::ReadContent(R"({"f":[
      {"n":"sizeof","k":"COUNT"},
      {"n":"count","t":"int","p":[{"n":"value","t":"Countable|array"},{"n":"mode","t":"int","v":"COUNT_NORMAL"}]},
      {"n":"own","k":"count","p":[{"n":"x"}]},
      {"n":"lost","k":"nowhere"},
      {"n":"method_alias","k":"DateInterval::format"}]})");
  ASSERT_TRUE(content);
  auto library = Library::LibraryNodeFromContent::Create(*content, u"p", u"en");
  auto function = [&](const char16_t* name) { return library->GetFunction(Syntax::QualifiedName::Parse(name, false)); };
  const auto sizeOf = function(u"sizeof");
  ASSERT_TRUE(sizeOf);
  // The target is written COUNT and found as count, so case is ignored. The alias takes both
  // parameters, and mode has a default value, which leaves 1 required.
  EXPECT_EQ(sizeOf->ParamsCount(), 2);
  EXPECT_EQ(sizeOf->RequiredParamsCount(), 1);
  // Only the signature is taken over; the alias keeps its own name.
  EXPECT_EQ(sizeOf->QualifiedName().Name().Value(), u"sizeof");
  auto* node = dynamic_cast<const IFunctionNode*>(sizeOf.get());
  ASSERT_NE(node, nullptr);
  // value_or turns an absent name into an empty string, so the failure shows as a plain mismatch.
  EXPECT_EQ(node->GetParameterName(0).value_or(u""), u"value");
  // An alias with a signature of its own keeps it; one whose target is not a function keeps none.
  EXPECT_EQ(function(u"own")->ParamsCount(), 1);
  EXPECT_EQ(function(u"lost")->ParamsCount(), 0);
  EXPECT_EQ(function(u"method_alias")->ParamsCount(), 0);
}

// Filled book by book, a library holds what it holds built from the books
// merged into one content: the same nodes in the same order, aliases signed
// by a target in an earlier, the same or a later book.
TEST(LibraryFromContent, FilledContentByContentEqualsTheMergedContent) {
  // Aliases point in each direction: sizeof in the first book to count in the second, pos to
  // strlen in its own book, late_alias in the third to twice in the first. Repeated names are part
  // of the data: twice has 1 parameter in the first book and 2 in the second, E_ONE occurs twice,
  // and old meets Old.
  const char* books[] = {
      R"({"f":[{"n":"sizeof","k":"count"},{"n":"twice","t":"int","p":[{"n":"a"}]},
               {"n":"old","k":"strlen","c":{"d":"8.1"}}],
          "c":[{"n":"E_ONE","v":"1"},{"n":"true"}],
          "t":[{"n":"Base","m":[{"n":"run","p":[]}]}],
          "a":[{"a":"Later","c":"Derived"}]})",
      R"({"f":[{"n":"count","t":"int","p":[{"n":"value"},{"n":"mode","v":"0"}]},{"n":"strlen","p":[{"n":"s"}]},
               {"n":"twice","p":[{"n":"a"},{"n":"b"}]},{"n":"pos","k":"strlen"},{"n":"lost","k":"nowhere"}],
          "t":[{"n":"Derived","b":"Base"}],
          "a":[{"a":"Early","c":"Base"}]})",
      R"({"f":[{"n":"late_alias","k":"TWICE"},{"n":"Old","p":[{"n":"x"}]}],"c":[{"n":"E_ONE","v":"2"}]})"};
  // The contents must live as long as the filling goes on, because the callback below hands them
  // out again by index.
  std::vector<std::shared_ptr<Model::Content>> contents;
  Builtin::LibraryNodeContent merged;
  for (const char* json : books) {
    contents.push_back(Manual::ContentJsonContext::ReadContent(json));
    ASSERT_TRUE(contents.back());
    Builtin::LibraryNodesProvider::Add(merged, contents.back().get());
  }
  auto eager = Library::LibraryNodeFromContent::Create(merged, u"m", u"en");
  int reopened = 0;
  // The callback gets the index that was given to AddContent, so contents[i] must be the content
  // added under i. Counting its calls shows when the library goes back to a content.
  auto filled = std::make_shared<Library::LibraryNodeFromContent>(
      Library::LibraryNodeFromContent::Incremental{[&](size_t i) -> std::shared_ptr<const Model::Content> {
        ++reopened;
        return contents[i];
      }},
      u"m", u"en");
  for (size_t i = 0; i < contents.size(); ++i) filled->AddContent(*contents[i], i);
  // Finish has to come after the last content: the target of sizeof arrives one book later than
  // the alias, so aliases cannot all be settled as their book is added.
  filled->Finish();
  EXPECT_GE(reopened, 1);  // "pos" and "late_alias" name targets of earlier books

  // Writes a library as lines in its own order, each with a letter for the kind, so that comparing
  // two lists also catches reordered and repeated nodes. A function that is not an ITableFunction
  // shows as -1 instead of being skipped.
  auto describe = [](const Library::LibraryNode& library) {
    std::vector<std::u16string> lines;
    for (const auto& node : library.Functions()) {
      auto* function = dynamic_cast<const Tables::ITableFunction*>(node.get());
      lines.push_back(u"f " + std::u16string(node->Name()) + u"/" +
                      Platform::Utf8ToUtf16(std::to_string(function ? function->ParamsCount() : -1)));
    }
    for (const auto& node : library.Constants()) lines.push_back(u"c " + std::u16string(node->Name()));
    for (const auto& type : library.Types()) lines.push_back(u"t " + std::u16string(type->Name()));
    return lines;
  };
  EXPECT_EQ(describe(*filled), describe(*eager));
  // The lists do not show which of several equal names a lookup picks, so the names are also
  // looked up one by one in both libraries.
  for (const char16_t* name : {u"sizeof", u"pos", u"late_alias", u"lost", u"twice", u"old"}) {
    auto a = filled->GetFunction(Syntax::QualifiedName::Parse(name, false));
    auto b = eager->GetFunction(Syntax::QualifiedName::Parse(name, false));
    ASSERT_TRUE(a && b) << Platform::Utf16ToUtf8(name);
    EXPECT_EQ(a->ParamsCount(), b->ParamsCount()) << Platform::Utf16ToUtf8(name);
  }
  EXPECT_EQ(filled->GetFunction(Syntax::QualifiedName::Parse(u"sizeof", false))->ParamsCount(), 2);
  // Fixed numbers are checked too, since two libraries could agree on a wrong count. The first
  // twice, with 1 parameter, signs the alias, not the later one with 2.
  EXPECT_EQ(filled->GetFunction(Syntax::QualifiedName::Parse(u"late_alias", false))->ParamsCount(), 1);
  // Class aliases cross books both ways: Early names a class of an earlier book, Later one of a
  // later book.
  for (const char16_t* name : {u"Early", u"Later"})
    EXPECT_TRUE(filled->GetClass(Syntax::QualifiedName::Parse(name, false))) << Platform::Utf16ToUtf8(name);
  // Once Finish has run the library is closed, and adding a content throws.
  EXPECT_THROW(filled->AddContent(*contents[0], 0), std::logic_error);
}

// Contents kept in memory are indexed for aliases only from the first alias
// on: the names of the contents before it are read again, and an alias is
// signed as when every name is indexed as it comes (the first function of a
// name, in any case, with parameters; a target in a later content).
TEST(LibraryFromContent, AliasTargetsIndexedLateSignAsIndexedEarly) {
  const char* parts[] = {
      R"({"f":[{"n":"target","p":[{"n":"a"},{"n":"b"}]},{"n":"plain"}]})",
      R"({"f":[{"n":"TARGET","p":[{"n":"x"}]},{"n":"other","p":[{"n":"a"}]}]})",
      R"({"f":[{"n":"alias_one","k":"Target"},{"n":"alias_two","k":"other"},{"n":"ahead","k":"later"}]})",
      R"({"f":[{"n":"later","p":[{"n":"a"},{"n":"b"},{"n":"c"}]},{"n":"after","k":"plain"}]})"};
  std::vector<std::shared_ptr<Model::Content>> contents;
  for (const char* json : parts) {
    contents.push_back(Manual::ContentJsonContext::ReadContent(json));
    ASSERT_TRUE(contents.back());
  }
  // alias_one gets 2 from target in the first content, not 1 from TARGET in the second. ahead gets
  // its 3 from a content that comes after it, and after gets 0 because plain has no parameters.
  const std::pair<const char16_t*, int> expected[] = {{u"alias_one", 2}, {u"alias_two", 1}, {u"ahead", 3}, {u"after", 0}};
  // Both modes must give the same signatures; only the number of contents read again may differ.
  // Library and counter are made anew for each mode.
  for (bool cheap : {false, true}) {
    SCOPED_TRACE(cheap ? "indexed from the first alias" : "indexed as each content comes");
    int reopened = 0;
    auto filled = std::make_shared<Library::LibraryNodeFromContent>(
        Library::LibraryNodeFromContent::Incremental{[&](size_t i) -> std::shared_ptr<const Model::Content> {
                                                       ++reopened;
                                                       return contents[i];
                                                     },
                                                     cheap},
        u"m", u"en");
    // Indexed early, alias_one and alias_two each read one earlier content again, which makes 2.
    // Indexed late, the first alias adds a reading of contents 0 and 1 for their names, which
    // makes 4. The target of ahead has not come yet and needs no second reading.
    for (size_t i = 0; i < contents.size(); ++i) filled->AddContent(*contents[i], i);
    filled->Finish();
    // Read again: each earlier target once, and late, first the two contents before the first alias.
    EXPECT_EQ(reopened, cheap ? 2 + 2 : 2);
    for (const auto& [name, params] : expected) {
      auto function = filled->GetFunction(Syntax::QualifiedName::Parse(name, false));
      ASSERT_TRUE(function) << Platform::Utf16ToUtf8(name);
      EXPECT_EQ(function->ParamsCount(), params) << Platform::Utf16ToUtf8(name);
    }
  }
}

TEST(LibraryFromContent, ServicesConfigsAndComponents) {
  Builtin::LibraryNodeContent content;
  // Adds a service that names either its class or another service it stands for; std::nullopt
  // marks the part that it lacks.
  auto service = [&](std::u16string name, std::optional<std::u16string> cls, std::optional<std::u16string> alias) {
    auto d = std::make_shared<Model::ServiceDefinition>();
    d->ServiceName = std::move(name);
    d->ServiceClass = std::move(cls);
    d->ServiceAliasTarget = std::move(alias);
    content.Services.push_back(d);
  };
  // Two chains of different length: a reaches class D through b, c and d, x reaches App\B through
  // y alone. The first is too long to be resolved, the second is resolved.
  service(u"a", std::nullopt, u"b");
  service(u"b", std::nullopt, u"c");
  service(u"c", std::nullopt, u"d");
  service(u"d", u"D", std::nullopt);
  service(u"x", std::nullopt, u"y");
  service(u"y", u"App\\B", std::nullopt);
  // configs is optional and has to be engaged before the entries can be assigned through it.
  content.configs.emplace();
  (*content.configs)[u"app.name"] = u"Acme";
  (*content.configs)[u"app.debug"] = std::nullopt;
  Frameworks::Blade::BladeComponentMeta view;
  view.Type = Frameworks::Blade::BladeComponentType::View;
  view.RawName = u"layout";
  content.Components = std::vector{view};
  auto library = Library::LibraryNodeFromContent::Create(content, u"p", u"en");

  Syntax::QualifiedName name;
  EXPECT_FALSE(library->TryResolveServiceClass(u"a", name));
  // The service is declared as x and asked for as X, so service names ignore case.
  EXPECT_TRUE(library->TryResolveServiceClass(u"X", name));
  EXPECT_EQ(name.ToString(), u"App\\B");
  EXPECT_EQ(library->Services().size(), 6u);
  const Syntax::Ast::Expression* expression = nullptr;
  EXPECT_TRUE(library->TryGetConfigValue(u"app.name", expression));
  // An entry without a value is not reported as found, but it still counts among the two configs
  // below.
  EXPECT_FALSE(library->TryGetConfigValue(u"app.debug", expression));
  EXPECT_EQ(library->Configs().size(), 2u);
  EXPECT_EQ(library->Views().size(), 1u);
  // The one component has the type View, so it is listed under the views and not under the
  // components.
  EXPECT_TRUE(library->Components().empty());
}

TEST(LibraryNodesProviderBooks, BooksAreCachedByNameAndMergedInOrder) {
  // The provider is a shared instance whose language outlasts the test, so the test sets it first
  // and clears it again when done with single books.
  auto& provider = Builtin::LibraryNodesProvider::Instance();
  provider.SetCurrentLanguageId(u"pt");
  std::shared_ptr<Library::LibraryNode> lower, upper, core, named;
  ASSERT_TRUE(provider.TryGetBook(u"curl", lower));
  provider.SetCurrentLanguageId(u"pt");  // the same language keeps the cache
  ASSERT_TRUE(provider.TryGetBook(u"Curl", upper));
  // Equal pointers prove two things at once: book names ignore case, and setting the same language
  // again did not drop the cached book.
  EXPECT_EQ(lower, upper);
  EXPECT_FALSE(provider.TryGetBook(u"no-such-book", named));
  ASSERT_TRUE(provider.TryGetBook(std::nullopt, core));
  // Without a name the provider gives the core book, called standard, which has argv. Asking for
  // default by name gives a different node without it.
  EXPECT_EQ(core->Name(), u"standard");
  EXPECT_TRUE(core->GetGlobalVar(u"argv"));
  ASSERT_TRUE(provider.TryGetBook(u"default", named));
  EXPECT_EQ(named->Name(), u"default");
  EXPECT_FALSE(named->GetGlobalVar(u"argv"));
  provider.SetCurrentLanguageId(u"fr");
  ASSERT_TRUE(provider.TryGetBook(u"curl", upper));
  // The new language makes a new node. lower still holds the old one, so its address cannot have
  // been reused and the comparison is sound.
  EXPECT_NE(lower, upper);
  provider.SetCurrentLanguageId(std::nullopt);

  std::vector<std::u16string> both{u"default", u"curl", u"misspelled"}, curl{u"curl"};
  // The unknown name misspelled is passed over and the other books are still merged. With default
  // in the list the result is the manual library, which adds argc and language constructs such as
  // require_once.
  auto root = provider.GetNodeForBooks(&both, u"en");
  EXPECT_TRUE(dynamic_cast<const Library::PhpManualLibrary*>(root.get()));
  EXPECT_EQ(root->Name(), u"manual");
  EXPECT_TRUE(root->GetGlobalVar(u"argc"));
  EXPECT_TRUE(root->GetFunction(Syntax::QualifiedName::Parse(u"curl_init", false)));
  EXPECT_TRUE(root->GetFunction(Syntax::QualifiedName::Parse(u"require_once", false)));
  auto plain = provider.GetNodeForBooks(&curl, u"en");
  // A list without default gives a plain library that lacks the console variables.
  EXPECT_FALSE(dynamic_cast<const Library::PhpManualLibrary*>(plain.get()));
  EXPECT_FALSE(plain->GetGlobalVar(u"argc"));
  // A null list is accepted and gives an empty library that is still named manual.
  auto empty = provider.GetNodeForBooks(nullptr, u"en");
  EXPECT_EQ(empty->Name(), u"manual");
  EXPECT_TRUE(empty->FunctionNodes().empty());
}

}  // namespace
