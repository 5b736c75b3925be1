// Members that types have without declaring them: what PHP gives enums, and
// the service methods a Laravel facade offers as static methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "model/ast/TypeNode.h"
#include "model/common/LaravelFrameworkExtensions.h"
#include "model/common/TypeNodeEnum.h"
#include "model/common/TypeNodeFacade.h"
#include "model/common/TypeNodeLivewireComponentExtension.h"
#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/types/ClassRefGraph.h"
#include "syntax/TypeRefs.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Frameworks.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Utf.h"
#include "support/InMemoryProject.h"
#include "support/ParsedModelFile.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::IFieldNode;
using PHP::Nodes::IMethodNode;
using PHP::Nodes::ITypeNodeEx;
using PHP::Nodes::MemberSources;
using PHP::Nodes::TypeSources;
using PHP::ControlFlow::TypeRef::TypeRefContext;

// Parsed declarations in the in-memory tables, which also answer as the
// project's Laravel container.
struct Code {
  // Members are destroyed in reverse order, so the parsed files go first, then their texts, then
  // the project they were parsed for.
  InMemoryProject project{u"/app"};
  // A deque leaves its elements in place when it grows at the end. With a vector, a later Add
  // could move the strings that earlier files were parsed from.
  std::deque<std::u16string> texts;
  std::vector<ParsedFile> files;

  // Parses one more file and enters its types in the project's tables, which is what makes them
  // visible to Type and to the extensions. Each call therefore also changes the tables, and the
  // cache test below relies on that.
  Code& Add(const std::u16string& code) {
    texts.push_back(u"<?php " + code);
    // The size is read before the new file is pushed, so the first file is fa.php and the second
    // fb.php. Distinct letters reach as far as 26 files.
    files.push_back(ParseFile(texts.back(), &project, u"/app/f" + std::u16string(1, static_cast<char16_t>(u'a' + files.size())) + u".php"));
    auto* node = PHP::Nodes::Ast::GlobalCodeNode::GetNode(files.back().unit->Ast());
    for (const auto& type : node->Types()) project.TablesSource().Add(type);
    return *this;
  }
  // Gives null when the tables have no such class or when the class found is not one declared in
  // source; most callers use the result directly, so they must ask for a name they added.
  std::shared_ptr<const PHP::Nodes::Ast::TypeNode> Type(std::u16string_view name) const {
    return std::dynamic_pointer_cast<const PHP::Nodes::Ast::TypeNode>(project.Tables()->GetClass(QName(name)));
  }
};

// Keeps order and duplicates, so that comparisons check both; where order does not matter, the
// caller sorts.
std::vector<std::string> Names(const std::vector<std::shared_ptr<const IMethodNode>>& methods) {
  std::vector<std::string> names;
  for (const auto& m : methods) names.push_back(Platform::Utf16ToUtf8(m->Name()));
  return names;
}

TEST(TypeExtensionsTest, EnumsHaveTheMembersPhpGivesThem) {
  Code code;
  // Three declarations: an enum without a backing type, one backed by int, and a plain class that
  // must not receive the enum extension.
  code.Add(u"namespace Foo; enum Bar { case A; } enum Backed: int { case B = 1; } class Plain {}");
  auto pure = code.Type(u"Foo\\Bar");
  ASSERT_NE(pure, nullptr);
  // The value 8 selects the members that come from extensions, and 7 further down selects the
  // other sources. An enum that declares no methods shows the difference clearly: three names
  // here, none there.
  const auto methods = pure->GetMethods(nullptr, static_cast<MemberSources>(8));
  EXPECT_EQ(Names(methods), (std::vector<std::string>{"from", "tryFrom", "cases"}));
  struct Case {
    const char16_t* method;
    const char* returns;
  } cases[] = {{u"from", "Foo\\Bar"}, {u"tryFrom", "Foo\\Bar|null"}, {u"cases", "Foo\\Bar[]"}};
  for (const Case& c : cases) {
    // This lookup names no sources, and it still has to find the extension's methods.
    auto method = std::dynamic_pointer_cast<const IMethodNode>(pure->GetMethod(Name(c.method), nullptr));
    ASSERT_NE(method, nullptr) << Platform::Utf16ToUtf8(c.method);
    EXPECT_EQ(Platform::Utf16ToUtf8(method->GetReturnType(TypeSources::All).ToString()), c.returns);
    // Bit 8 is the static flag: all three methods are called on the enum itself.
    EXPECT_NE(static_cast<uint16_t>(method->MemberAttributes()) & 8, 0);
  }
  // A pure enum's value and the parameter of from have no type.
  auto from = std::dynamic_pointer_cast<const IMethodNode>(pure->GetMethod(Name(u"from"), nullptr));
  // No null check is needed here, because the loop above has already asserted that from exists.
  EXPECT_EQ(from->ParamsCount(), 1);
  EXPECT_EQ(from->GetParameterName(0).value_or(u""), u"value");
  EXPECT_TRUE(from->GetParameterType(0, TypeSources::All).IsEmpty() || from->GetParameterType(0, TypeSources::All).ToString().empty());

  // The pure enum is given value as well as name, and the order is part of the check.
  const auto fields = pure->GetFields(nullptr, static_cast<MemberSources>(8));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->Name(), u"name");
  EXPECT_EQ(fields[1]->Name(), u"value");
  // Field names are exact, method names ignore case.
  EXPECT_EQ(pure->GetField(Name(u"Name")), nullptr);
  EXPECT_NE(pure->GetField(Name(u"name")), nullptr);
  EXPECT_NE(pure->GetMethod(Name(u"CASES"), nullptr), nullptr);
  // Queries that leave out the extensions get nothing from them.
  EXPECT_TRUE(pure->GetMethods(nullptr, static_cast<MemberSources>(7)).empty());
  EXPECT_TRUE(pure->GetFields(nullptr, static_cast<MemberSources>(7)).empty());

  auto backed = code.Type(u"Foo\\Backed");
  // TryGetExtension picks the extension by the type of this pointer, so the declared type decides
  // what is searched for. The pointer is used only after a successful call.
  const PHP::Nodes::Common::TypeNodeEnum* extension = nullptr;
  ASSERT_TRUE(PHP::Nodes::Common::TypeNodeExtension::TryGetExtension(backed->Extensions(), extension));
  std::optional<std::u16string> backing;
  EXPECT_TRUE(extension->TryResolveBackingType(backing));
  // The backing type is returned as it is written after the colon of the enum, here int.
  EXPECT_EQ(backing.value_or(u""), u"int");
  EXPECT_FALSE(PHP::Nodes::Common::TypeNodeExtension::TryGetExtension(code.Type(u"Foo\\Plain")->Extensions(), extension));
}

TEST(TypeExtensionsTest, FacadesOfferTheInstanceMethodsOfTheirServiceAsStatic) {
  Code code;
  // These are the container's bindings, from accessor string to class. Two cases are special: self
  // is bound to the facade that asks for it, and nobody, which Unbound returns, has no entry.
  code.project.TablesSource().LaravelServices = {{u"cache", u"App\\Cache"}, {u"mailer", u"App\\Mailer"}, {u"self", u"App\\SelfFacade"}};
  code.Add(u"namespace Illuminate\\Support\\Facades; abstract class Facade {}");
  // FileCache brings get and put, RedisCache brings get and flush. The static make and the
  // interface's own fromInterface are left out, so the cache facade offers four methods with get
  // twice.
  code.Add(u"namespace App; use Illuminate\\Support\\Facades\\Facade;\n"
           u"interface Cache { function get($k); function fromInterface(); }\n"
           u"class FileCache implements Cache { function get($k) {} protected function put($k, $v) {} static function make() {} }\n"
           u"class RedisCache implements Cache { function get($k) {} function flush() {} }\n"
           u"class Mailer { function send() {} }\n"
           u"class CacheFacade extends Facade { protected static function getFacadeAccessor() { return 'cache'; } }\n"
           u"class MailFacade extends Facade { protected static function getFacadeAccessor() { return 'mailer'; } }\n"
           u"class SelfFacade extends Facade { protected static function getFacadeAccessor() { return 'self'; } }\n"
           u"class Unbound extends Facade { protected static function getFacadeAccessor() { return 'nobody'; } }");
  auto methodsOf = [&](std::u16string_view facade) {
    std::vector<std::string> names;
    // The mask 0xB joins the two visibility bits with the static bit 8. A result of exactly 8
    // means public and static, which must hold even for put, declared protected in FileCache.
    for (const auto& method : code.Type(facade)->GetMethods(nullptr, static_cast<MemberSources>(8))) {
      names.push_back(Platform::Utf16ToUtf8(method->Name()));
      // Public and static, whatever the service declares.
      EXPECT_EQ(static_cast<uint16_t>(method->MemberAttributes()) & 0xB, 8) << names.back();
    }
    // Sorting takes the order in which the implementing classes are visited out of the comparison;
    // the duplicate get stays.
    std::sort(names.begin(), names.end());
    return names;
  };
  // An interface: the methods of the classes implementing it, not its own.
  EXPECT_EQ(methodsOf(u"App\\CacheFacade"), (std::vector<std::string>{"flush", "get", "get", "put"}));
  EXPECT_EQ(methodsOf(u"App\\MailFacade"), (std::vector<std::string>{"send"}));
  // A service that is the facade itself adds nothing, and neither does an accessor without a
  // binding.
  EXPECT_TRUE(methodsOf(u"App\\SelfFacade").empty());
  EXPECT_TRUE(methodsOf(u"App\\Unbound").empty());
  EXPECT_TRUE(code.Type(u"App\\MailFacade")->GetMethods(nullptr, static_cast<MemberSources>(7)).size() == 1);  // its own accessor
  // The service's method is found through the ordinary lookup too, and its name ignores case.
  EXPECT_NE(code.Type(u"App\\MailFacade")->GetMethod(Name(u"SEND"), nullptr), nullptr);

  std::u16string accessor;
  QualifiedName target;
  // On success the accessor is the string the facade returns and the target is the class bound to
  // it.
  EXPECT_TRUE(code.Type(u"App\\MailFacade")->TryGetFacadeAccessor(accessor, target));
  EXPECT_EQ(accessor, u"mailer");
  EXPECT_EQ(target, QName(u"App\\Mailer"));
  // Both variables still hold the values of the call above, so only the return value is checked.
  // SelfFacade fails although its accessor has a binding, and Mailer is no facade at all.
  EXPECT_FALSE(code.Type(u"App\\SelfFacade")->TryGetFacadeAccessor(accessor, target));
  EXPECT_FALSE(code.Type(u"App\\Mailer")->TryGetFacadeAccessor(accessor, target));
}

// PHP does not let one file mix namespaces with and without braces. Test classes that use the
// short form therefore go in by an Add of their own.
constexpr const char16_t* LaravelBase =
    u"namespace Illuminate\\Database\\Eloquent { abstract class Model {} class Builder {} }\n"
    u"namespace Illuminate\\Database\\Eloquent\\Attributes { class Scope {} }\n"
    u"namespace Illuminate\\Database\\Query { class Builder {} }\n"
    u"namespace Livewire { abstract class Component {} }\n"
    u"namespace Livewire\\Attributes { class Computed {} }";

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TypeExtensionsTest, EloquentModelsGetScopesWhereMethodsAndAttributeProperties) {
  Code code;
  // Order has an entry as well, so its empty result further down comes from its namespace and not
  // from missing data.
  code.project.TablesSource().ModelAttributes = {{u"App\\Models\\User", {{u"first_name", u"string"}, {u"age", u"int"}}},
                                                 {u"App\\Domain\\Order", {{u"total", u"int"}}}};
  code.Add(LaravelBase);
  code.Add(u"namespace App\\Models; use Illuminate\\Database\\Eloquent\\Model; use Illuminate\\Database\\Eloquent\\Attributes\\Scope;\n"
           u"class User extends Model {\n"
           u"  function scopeActive($query, $type) {} function scopeactive($query) {}\n"
           u"  #[Scope] protected function recent($query) {} #[Scope] public function open($query) {}\n"
           u"  function posts() {} private function secret() {} static function make() {}\n"
           u"}\n"
           u"class Helper extends \\Exception {}\n"
           u"/** @property int $votes */ class Documented extends Model {}");
  code.Add(u"namespace App\\Domain; class Order extends \\Illuminate\\Database\\Eloquent\\Model {}");
  auto user = code.Type(u"App\\Models\\User");
  ASSERT_NE(user, nullptr);
  const auto extensions = static_cast<MemberSources>(8);
  // scopeActive and scopeactive differ only in case and give one active. recent comes from its
  // Scope attribute, while the public open is not offered. The attributes age and first_name
  // become whereAge and whereFirstName.
  EXPECT_EQ(Sorted(Names(user->GetMethods(nullptr, extensions))), (std::vector<std::string>{"active", "recent", "whereAge", "whereFirstName"}));

  auto active = std::dynamic_pointer_cast<const IMethodNode>(user->GetMethod(Name(u"active"), nullptr));
  ASSERT_NE(active, nullptr);
  // The builder parameter $query is supplied by the framework and dropped, so of ($query, $type)
  // only type is left and moves to index 0.
  EXPECT_EQ(active->ParamsCount(), 1);
  EXPECT_EQ(active->GetParameterName(0).value_or(u""), u"type");
  // Starts at -1, so the 0 expected below must have been written by the call.
  int32_t index = -1;
  EXPECT_TRUE(active->TryGetParamByName(u"type", index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(active->TryGetParamByName(u"query", index));
  EXPECT_NE(static_cast<uint16_t>(active->MemberAttributes()) & 8, 0);
  EXPECT_EQ(Platform::Utf16ToUtf8(active->GetReturnType(TypeSources::All).ToString()),
            "Illuminate\\Database\\Eloquent\\Builder<App\\Models\\User>");

  auto where = std::dynamic_pointer_cast<const IMethodNode>(user->GetMethod(Name(u"whereFirstName"), nullptr));
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->ParamsCount(), 1);
  EXPECT_EQ(where->GetParameterName(0).value_or(u""), u"value");
  // Unlike the scope above, a where-method is not marked static. The static call is still accepted
  // further down, so that acceptance cannot rest on this flag.
  EXPECT_EQ(static_cast<uint16_t>(where->MemberAttributes()) & 8, 0);
  EXPECT_EQ(Platform::Utf16ToUtf8(where->GetReturnType(TypeSources::All).ToString()),
            "Illuminate\\Database\\Eloquent\\Builder<App\\Models\\User>");
  // The return type can be asked for as a type reference or as a mask in a context. Both ways have
  // to print the same builder with the model as its argument.
  TypeRefContext context;
  PHP::Nodes::AnalysisContext analysis;
  EXPECT_EQ(Platform::Utf16ToUtf8(context.ToString(where->GetReturnType(context, nullptr, analysis), false, false, true)),
            "Illuminate\\Database\\Eloquent\\Builder<App\\Models\\User>");

  // Called statically on the model, where-methods and scopes still fit; other instance methods do not.
  auto graph = PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(code.project.Tables());
  // A class reference made by hand, without a place in any source text, stands for the User in a
  // call such as User::active().
  PHP::Syntax::Ast::ClassTypeRef target(PHP::Text::Span::Invalid(), QName(u"App\\Models\\User"));
  using Resolution = PHP::ControlFlow::Analysis::Helpers::PhpMemberResolution;
  EXPECT_TRUE(Resolution::IsValidMethodCall(nullptr, *graph, *where, 0, &target, nullptr));
  EXPECT_TRUE(Resolution::IsValidMethodCall(nullptr, *graph, *active, 0, &target, nullptr));
  // posts is an ordinary instance method of the same model and must be refused. This shows that
  // the two calls above pass because of what kind of method they name.
  EXPECT_FALSE(Resolution::IsValidMethodCall(nullptr, *graph, *user->GetMethod(Name(u"posts"), nullptr), 0, &target, nullptr));

  // Attribute properties, then public parameterless methods as properties.
  std::vector<std::string> fields;
  // The attributes keep the container's order. Of the declared methods only posts qualifies:
  // secret is private, make is static and the scope methods take parameters.
  for (const auto& field : user->GetFields(nullptr, extensions)) fields.push_back(Platform::Utf16ToUtf8(field->Name()));
  EXPECT_EQ(fields, (std::vector<std::string>{"first_name", "age", "posts"}));
  auto age = user->GetField(Name(u"age"));
  ASSERT_NE(age, nullptr);
  // The container's text "int" becomes the integer type, marked as a hint.
  EXPECT_EQ(age->GetExpectedType(context, nullptr, 0), context.GetIntTypeMask().WithIsHint(true));

  // Outside App\Models, or not deriving from the model: nothing.
  EXPECT_TRUE(code.Type(u"App\\Domain\\Order")->GetMethods(nullptr, extensions).empty());
  // Helper is the reverse of Order: it lives in App\Models but derives from Exception. Namespace
  // and base class must both fit.
  EXPECT_TRUE(code.Type(u"App\\Models\\Helper")->GetMethods(nullptr, extensions).empty());
  EXPECT_TRUE(code.Type(u"App\\Models\\Helper")->GetFields(nullptr, extensions).empty());
  // @property tags replace the container's attributes: where-methods from the tags alone.
  auto documented = code.Type(u"App\\Models\\Documented");
  // The tag for $votes yields whereVotes, but the extension adds no field for it.
  EXPECT_EQ(Names(documented->GetMethods(nullptr, extensions)), (std::vector<std::string>{"whereVotes"}));
  EXPECT_TRUE(documented->GetFields(nullptr, extensions).empty());
}

TEST(TypeExtensionsTest, ModelAttributesComeFromTheModelItsFactoryAndItsTable) {
  using Laravel = PHP::Nodes::Common::LaravelFrameworkExtensions;
  Code code;
  // One map serves three kinds of keys: model classes, factory classes and database table names.
  // Each entry has a different property name, so a result shows which sources were read.
  code.project.TablesSource().ModelAttributes = {
      {u"App\\Models\\User", {{u"email_verified_at", u"\\Illuminate\\Support\\Carbon"}}},
      {u"Database\\Factories\\UserFactory", {{u"name", u"string"}}},
      {u"Database\\Factories\\Admin\\RoleFactory", {{u"level", u"int"}}},
      {u"Database\\Factories\\MemberFactory", {{u"nick", u"string"}}},
      {u"users", {{u"email", u"string"}}},
      {u"members", {{u"joined", u"string"}}},
      {u"roles", {{u"title", u"string"}}},
      {u"blog_posts", {{u"body", u"string"}}},
  };
  code.Add(LaravelBase);
  code.Add(u"namespace Illuminate\\Database\\Eloquent\\Attributes { class UseFactory {} }");
  // Computed builds its table name from two strings. Were the expression evaluated, it would give
  // members and the result would contain joined; the empty list expected below rules that out.
  code.Add(u"namespace App\\Models; use Illuminate\\Database\\Eloquent\\Model;\n"
           u"class User extends Model {}\n"
           u"#[\\Illuminate\\Database\\Eloquent\\Attributes\\UseFactory(\\Database\\Factories\\MemberFactory::class)]\n"
           u"class Person extends Model { protected $table = 'members'; }\n"
           u"class Computed extends Model { protected $table = 'mem' . 'bers'; }\n"
           u"/** @property string $title */ class Post extends Model {}");
  // A model one namespace deeper. Its factory repeats the Admin part, while its table, roles,
  // comes from the short class name alone.
  code.Add(u"namespace App\\Models\\Admin; class Role extends \\Illuminate\\Database\\Eloquent\\Model {}");
  auto tables = code.project.Tables();
  // Joins each property to its type as name:type and keeps the order, so that a comparison also
  // checks which source comes first.
  auto names = [&](std::u16string_view model, bool skipDocumented) {
    std::vector<std::string> result;
    for (const auto& [name, type] : Laravel::ResolveModelProperties(tables, QName(model), skipDocumented))
      result.push_back(Platform::Utf16ToUtf8(name + u":" + type));
    return result;
  };
  // skipDocumented decides what a model with @property tags gives: Post yields title when it is
  // false and nothing when it is true.
  struct Case {
    std::u16string_view model;
    bool skipDocumented;
    std::vector<std::string> expected;
  } cases[] = {
      // casts, factory keys, then table columns
      {u"App\\Models\\User", true, {"email_verified_at:\\Illuminate\\Support\\Carbon", "name:string", "email:string"}},
      // a UseFactory attribute and an explicit table name win over the conventions
      {u"App\\Models\\Person", true, {"nick:string", "joined:string"}},
      // a table name that is no plain string: the default table "computeds"
      {u"App\\Models\\Computed", true, {}},
      {u"App\\Models\\Admin\\Role", true, {"level:int", "title:string"}},
      // documented models: their tags, or nothing
      {u"App\\Models\\Post", false, {"title:string"}},
      {u"App\\Models\\Post", true, {}},
      // a class the tables do not hold: its default table alone
      {u"App\\Models\\BlogPost", true, {"body:string"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.model, c.skipDocumented), c.expected) << Platform::Utf16ToUtf8(c.model);

  // The part of the namespace below App\Models is carried over to the factory. For a class outside
  // App\Models there is no factory, and the returned name is empty.
  EXPECT_EQ(Laravel::ResolveModelFactory(tables, QName(u"App\\Models\\Admin\\Role")).ToString(), u"Database\\Factories\\Admin\\RoleFactory");
  EXPECT_TRUE(Laravel::ResolveModelFactory(tables, QName(u"App\\User")).Name().IsEmpty());
  // The words of the class name are joined by underscores and an s is added: BlogPost becomes
  // blog_posts. Address already ends in s and stays address, and Category becomes categorys
  // because no English plural rules apply.
  for (const auto& [model, table] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"User", u"users"}, {u"BlogPost", u"blog_posts"}, {u"Address", u"address"}, {u"Category", u"categorys"}})
    EXPECT_EQ(Laravel::DefaultModelTableName(QName(u"App\\Models\\" + model)), table);
  // Missing tables are reported as an error and not as a model without properties.
  EXPECT_THROW(Laravel::ResolveModelProperties(nullptr, QName(u"App\\Models\\User"), true), Platform::ArgumentNullException);
}

TEST(TypeExtensionsTest, TheEloquentMethodCacheFollowsItsInputsNotTheirHashes) {
  Code code;
  // A reference, so that the assignment to ModelAttributes below changes the project's own tables
  // and not a copy.
  auto& tables = code.project.TablesSource();
  code.Add(LaravelBase);
  code.Add(u"namespace App\\Models; class Post extends \\Illuminate\\Database\\Eloquent\\Model { function scopeLive($q) {} }");
  auto post = code.Type(u"App\\Models\\Post");
  const auto extensions = static_cast<MemberSources>(8);
  // Keeping this list keeps its nodes alive. The comparisons below are between pointers, so they
  // hold only if the cache returns the very same objects; a rebuilt node cannot reuse the old
  // address by chance.
  const auto first = post->GetMethods(nullptr, extensions);
  ASSERT_EQ(first.size(), 1u);
  // Unchanged tables answer from the cache.
  EXPECT_EQ(post->GetMethods(nullptr, extensions).front(), first.front());
  // Changed tables, same inputs: the same nodes.
  code.Add(u"class Unrelated {}");
  // The new class has nothing to do with Post, so the inputs of its methods are equal and the
  // cached nodes must survive the table change.
  EXPECT_EQ(post->GetMethods(nullptr, extensions).front(), first.front());
  // Two equal names would cancel out in an XOR of hashes; as lists they differ.
  tables.ModelAttributes = {{u"App\\Models\\Post", {{u"x", u""}, {u"x", u""}}}};
  // The line above assigns a plain member. Adding a class is a change made through the tables
  // themselves, as with Unrelated before.
  code.Add(u"class Bump {}");
  // Before, there were no attributes; now there are two equal ones. The hash of x combined with
  // itself by XOR is 0, the same as for an empty list, and the old result with live alone would be
  // returned. Both whereX are expected, since equal names are not merged.
  EXPECT_EQ(Names(post->GetMethods(nullptr, extensions)), (std::vector<std::string>{"live", "whereX", "whereX"}));
}

TEST(TypeExtensionsTest, LivewireComponentsReadComputedMethodsAsProperties) {
  Code code;
  code.Add(LaravelBase);
  // In Cart only total qualifies: hidden is private, shared is static and plain lacks the
  // attribute. Derived has a fitting method too, but reaches Component through Base.
  code.Add(u"namespace App; use Livewire\\Component; use Livewire\\Attributes\\Computed;\n"
           u"class Cart extends Component {\n"
           u"  #[Computed] function total() { return 1; } #[Computed] private function hidden() {}\n"
           u"  #[Computed] static function shared() {} function plain() {}\n"
           u"}\n"
           u"abstract class Base extends Component {}\n"
           u"class Derived extends Base { #[Computed] function total() {} }");
  const auto extensions = static_cast<MemberSources>(8);
  auto cart = code.Type(u"App\\Cart");
  std::vector<std::string> fields;
  for (const auto& field : cart->GetFields(nullptr, extensions)) fields.push_back(Platform::Utf16ToUtf8(field->Name()));
  EXPECT_EQ(fields, (std::vector<std::string>{"total"}));
  // The field made from a computed method also offers a help address, which is reached through a
  // separate interface and hence needs the cast.
  auto total = std::dynamic_pointer_cast<const PHP::Nodes::INodeWithHelp>(cart->GetField(Name(u"total")));
  ASSERT_NE(total, nullptr);
  EXPECT_TRUE(total->F1HelpUrl().has_value());
  EXPECT_TRUE(cart->GetMethods(nullptr, extensions).empty());
  // Derived has the attribute on total and still gets no field, so the extension applies to direct
  // subclasses of Component and not to those further down.
  EXPECT_TRUE(code.Type(u"App\\Derived")->GetFields(nullptr, extensions).empty());
  EXPECT_THROW(PHP::Nodes::Common::LivewireComponentFieldNode(nullptr, nullptr), Platform::ArgumentNullException);
}

TEST(TypeExtensionsTest, TheModelForwardsToItsBuildersBoundToAppModels) {
  Code code;
  code.Add(LaravelBase);
  // Two models that differ in their namespace, so that a difference between the two results below
  // can be put down to it.
  code.Add(u"namespace App\\Models; class User extends \\Illuminate\\Database\\Eloquent\\Model {}");
  code.Add(u"namespace App\\Domain; class Order extends \\Illuminate\\Database\\Eloquent\\Model {}");
  auto graph = PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(code.project.Tables());
  auto model = code.Type(u"Illuminate\\Database\\Eloquent\\Model");
  // The mixins always come from Model; what varies is the class on whose behalf they are resolved.
  // Each entry is printed as its name, then <> if the class reference is bound to type arguments,
  // then its flags.
  auto mixinsFor = [&](std::u16string_view resolving) {
    std::vector<PHP::ControlFlow::Nodes::MixinClassRefNode> list;
    model->CollectMixins(list, *graph, graph->GetNode(model->QualifiedName()), graph->GetNode(QName(resolving)));
    std::vector<std::string> result;
    for (const auto& entry : list)
      result.push_back(Platform::Utf16ToUtf8(entry.ClassRefNode->Name().ToString()) + (entry.ClassRefNode->IsBound() ? "<>" : "") + " " +
                       std::to_string(entry.Flags));
    return result;
  };
  // For a model in App\Models the Eloquent builder is bound and carries flags 14, while the query
  // builder stays unbound with 10. The two values differ in the single bit 4.
  EXPECT_EQ(mixinsFor(u"App\\Models\\User"),
            (std::vector<std::string>{"Illuminate\\Database\\Eloquent\\Builder<> 14", "Illuminate\\Database\\Query\\Builder 10"}));
  // Outside App\Models both builders are still forwarded to, in the same order, but neither is
  // bound and both have flags 10.
  EXPECT_EQ(mixinsFor(u"App\\Domain\\Order"),
            (std::vector<std::string>{"Illuminate\\Database\\Eloquent\\Builder 10", "Illuminate\\Database\\Query\\Builder 10"}));
}

}  // namespace
}  // namespace Quillon::Testing
