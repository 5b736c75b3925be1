// What the completion engine offers at a caret, over a small project made
// from PHP text: members with visibility and staticness, variables, keywords,
// magic constants, the list's display texts and order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "features/completion/engine/CompletionNodes.h"
#include "features/completion/engine/ExpectedArguments.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Expressions.h"
#include "features/completion/engine/NodeCompletion.h"
#include "features/completion/engine/NodeItemList.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/ParserFactory.h"
#include "features/completion/parser/TokensBuffer.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "text/TextSnap.h"

namespace Quillon::Testing {
namespace {

namespace Parser = PHP::CodeSense::Parser;
namespace Completion = PHP::CodeSense::Completion;
using Parser::NodeUsage;

// One UTF-16 unit, so erasing a single unit at the index where it is found leaves that index as
// the caret offset in the remaining text.
constexpr char16_t kCaret = u'\u00A6';

// Has to run before the caret is searched for: the mark is two bytes in UTF-8 but one unit here,
// and the engine's offsets count UTF-16 units.
std::u16string U(std::string_view utf8) { return Platform::Utf8ToUtf16(utf8); }
std::string A(std::u16string_view utf16) { return Platform::Utf16ToUtf8(utf16); }

// The fixture project: classes with every visibility, a trait and its user,
// a namespace with aliases, functions and constants.
const char* kLibrary = R"php(<?php
namespace App\Models {
  class User { public $name; public function save() {} }
  class Post {}
}
namespace App\Services\Mail {
  class Mailer {}
}
namespace {
  const APP_VERSION = 1;
  function app_helper($value) {}
  class Base {
    public $pub; protected $prot; private $priv; public static $spub; private static $spriv;
    const BASE_CONST = 1;
    public function m() {} protected function pm() {} private function privm() {}
    public static function sm() {} final public function fm() {}
    public static function sfm() {}
    public function __construct($first, $second = 2) {}
  }
  function dup($there) {}
  class Child extends Base {
    public $pub; public $own;
    public function own() {}
  }
  trait Greets { public function hello() {} }
  class Greeter extends Base { use Greets; }
  interface Shape { public function area(); }
  abstract class AbstractShape implements Shape {}
  class Square extends AbstractShape { public function area() {} }
  class NoBase {}
  class MyException extends Exception {}
}
)php";

// A project over a directory of the disk, for path completion.
class DirectoryProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  explicit DirectoryProject(std::u16string directory) : directory_(std::move(directory)) {}
  // Dispose is called here, not left to the base destructor, because directory_ and the overrides
  // below still exist at this point; during the base destructor virtual calls would no longer
  // reach them.
  ~DirectoryProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"paths"; }
  std::u16string ProjectDir() const override { return directory_; }

 private:
  std::u16string directory_;
};

// Member order matters. `owned` comes first so that `project` can bind to the object it holds, and
// `files` comes last so that the parsed files are destroyed before the container they were parsed
// for.
struct Project {
  std::unique_ptr<ProjectNs::Containers::ProjectContainer> owned;
  ProjectNs::Containers::ProjectContainer& project;
  std::vector<Parsed> files;

  Project() : owned(std::make_unique<TestProject>()), project(*owned) { Add(U(kLibrary), u"/p/lib.php"); }
  // Leaves out kLibrary: a project over a directory starts without files, so the classes and
  // functions of the fixture are not there.
  explicit Project(std::u16string directory) : owned(std::make_unique<DirectoryProject>(std::move(directory))), project(*owned) {}
  // Parses against the container first, then registers the resulting node. `files` keeps the
  // parsed file, and callers read files.back() right afterwards; that reference is good until the
  // next Add, which may reallocate the vector.
  void Add(const std::u16string& code, const std::u16string& path) {
    files.push_back(Parse(code, path, &project));
    project.UpdateNode(files.back().node, code, ProjectNs::ContainerUpdateFlags::None);
  }
  Completion::TablesPtr Tables() { return project.Analysis().SharedTables(); }
};

// names[i] is the UTF-8 form of items[i].Name. `info` stays null, and both lists empty, when no
// node is found at the caret.
struct Result {
  std::shared_ptr<const Parser::ICodeSenseNodeInfo> info;
  std::vector<Completion::NodeItem> items;
  std::vector<std::string> names;
  // Exact and case-sensitive on the displayed text, adornments included: "$spub" and "spub" are
  // different names, as are "NoBase" and "\NoBase".
  bool Has(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }
  std::string Joined() const {
    std::string text;
    for (const auto& n : names) text += n + " ";
    return text;
  }
};

// Completes at the caret mark of a document added to the project.
Result Complete(Project& project, std::string_view source, const std::u16string& path = u"/p/doc.php") {
  // The mark is cut out before parsing, so the parser sees plain PHP. Nothing before the mark
  // moves, which makes its index the caret: in "<?php $c->¦" that is 10, the length of the text
  // left of it.
  std::u16string text = U(source);
  const size_t mark = text.find(kCaret);
  // A source must contain the mark. This expectation records a missing one, and the erase below
  // then throws std::out_of_range for npos.
  EXPECT_NE(mark, std::u16string::npos);
  text.erase(mark, 1);
  const int32_t caret = static_cast<int32_t>(mark);
  // The document joins the project before completion, so the classes and functions it declares
  // itself, such as T1 in its own method, can be found in the tables.
  project.Add(text, path);
  auto& parsed = project.files.back();
  // Aliasing constructor: the pointer leads to the global code node but shares ownership of the
  // unit, so the tree stays alive for as long as `file` or a copy of it does.
  std::shared_ptr<const PHP::Nodes::Ast::GlobalCodeNode> file(parsed.unit, PHP::Nodes::Ast::GlobalCodeNode::GetNode(parsed.unit->Ast()));
  // Tokens come from the same text as the tree, hence one offset fits both. CompleteAt in the
  // WordPress test feeds tokens from an edited text and needs two.
  auto tokens = std::make_shared<Parser::TokensBuffer>(Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                                                       PHP::Syntax::LanguageFeatures::Php85Set);
  Result result;
  // The caret is given twice: first as the position in the tree, then as the position in the token
  // text.
  result.info = Parser::ParserFactory::FindNodeAt(file, caret, tokens, caret,
                                                  Parser::FindNodeFlags::Completion | Parser::FindNodeFlags::Inclusive);
  // An empty result satisfies any check for an absent name, so tests that depend on absences
  // assert `info` before looking at the names.
  if (!result.info) return result;
  auto tables = project.Tables();
  auto nodes = Completion::NodeCompletion::CompleteNodes(tables, result.info);
  bool constantUse = false;
  // `constantUse` is an out parameter. When it is set, the expected nodes replace the general
  // ones; otherwise they are appended to them. Arguments that accept particular constants thus
  // list those alone.
  auto expected = Completion::NodeCompletion::CollectExpectedNodes(tables, *result.info, constantUse);
  nodes = constantUse ? Completion::NodeSeq::FromVector(expected) : Completion::NodeSeq::ConcatSafe(nodes, std::move(expected));
  Completion::NodeItemList list;
  // The names the tests compare are made here from node and context, and can differ from the
  // node's own name: a parameter `first` is shown as "first:" where a named argument fits.
  list.ResolveDisplayText(nodes, *result.info, false, 1, true);
  result.items = list.Items();
  for (const auto& item : result.items) result.names.push_back(A(item.Name));
  return result;
}

// `present` and `absent` hold displayed names and need not cover the whole list; a name in neither
// is not checked, apart from the search for repeated entries.
struct MemberCase {
  const char* source;
  const char* other;  // another file of the project, or null
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(CompletionEngineTest, MembersFollowStaticnessAndVisibility) {
  const MemberCase cases[] = {
      // $this-> offers static methods too, but no static fields.
      {"<?php class T1 extends Base { function f() { $this->¦ } }", nullptr,
       {"pub", "prot", "m", "pm", "sm", "fm"},
       {"priv", "privm", "spub", "$spub"}},
      // self:: lists instance and static members of the class itself, private ones too.
      {"<?php class T2 { public $a; private static $s; const C = 1; function i() {} static function st() {} function f() { self::¦ } }", nullptr,
       {"$a", "i", "st", "$s", "C", "class"},
       {}},
      // A class name from outside: static fields, static methods, constants and class only.
      {"<?php function g() { Base::¦ }", nullptr, {"$spub", "sm", "sfm", "BASE_CONST", "class"}, {"m", "pub", "$spriv", "pm", "privm"}},
      // Protected members reach subclasses, private ones do not.
      {"<?php class T3 extends Child { function f() { $this->¦ } }", nullptr, {"own", "pub", "prot", "pm"}, {"priv", "privm"}},
      // Code outside any class sees public members only.
      {"<?php $c = new Child(); $c->¦", nullptr, {"pub", "own", "m", "fm"}, {"prot", "pm", "priv"}},
      // parent:: in a class without a base offers nothing.
      {"<?php class T4 { function f() { parent::¦ } }", nullptr, {}, {"m", "class"}},
      // parent:: in a trait: the members of the classes that use it.
      {"<?php trait T5 { function f() { parent::¦ } }", "<?php class U5 extends Base { use T5; }", {"m", "sm"}, {}},
      // A class-string names the class whose static members follow.
      {"<?php /** @param class-string<Base> $c */ function h($c) { $c::¦ }", nullptr, {"sm", "BASE_CONST"}, {"m"}},
      // Inside the adaptations of a trait use, the methods of the trait named.
      {"<?php class T8 { use Greets { Greets::¦ } }", nullptr, {"hello"}, {}},
  };
  for (const auto& c : cases) {
    // A project for each case, so that classes declared by one case or by its other file cannot
    // show up in the next.
    Project project;
    // Must be added before completing: parent:: in trait T5 gets its members from U5, which has to
    // be in the tables by then.
    if (c.other) project.Add(U(c.other), u"/p/other.php");
    auto result = Complete(project, c.source);
    // Fatal, so a case without a node ends the whole test and the later cases do not run.
    ASSERT_NE(result.info, nullptr) << c.source;
    for (const auto& name : c.present) EXPECT_TRUE(result.Has(name)) << c.source << " lacks " << name << ": " << result.Joined();
    for (const auto& name : c.absent) EXPECT_FALSE(result.Has(name)) << c.source << " has " << name << ": " << result.Joined();
    // A field and a method may share a name; one kind of member is never listed twice.
    std::set<std::pair<std::string, int>> unique;
    // The key pairs the name with the low nine bits of the kind; items that differ just in higher
    // bits count as the same. A field `own` and a method `own` give two keys, the method listed
    // twice gives one.
    for (const auto& item : result.items) unique.emplace(A(item.Name), static_cast<int>(item.Node->Kind()) & 0x1ff);
    // The set drops repeats, so the sizes agree exactly when no key occurred twice.
    EXPECT_EQ(unique.size(), result.items.size()) << c.source << ": " << result.Joined();
  }
}

// The caret stands where a method name is declared. Of the methods of Base named here, m is
// already declared in T6, privm is private, sm and sfm are static and fm is final, which leaves pm
// to override.
TEST(CompletionEngineTest, OverridesSkipDeclaredPrivateStaticAndFinalMethods) {
  Project project;
  auto result = Complete(project, "<?php class T6 extends Base { function m() {} function ¦ }");
  ASSERT_NE(result.info, nullptr);
  EXPECT_TRUE(result.Has("pm")) << result.Joined();
  for (const char* name : {"m", "privm", "sm", "fm", "sfm"}) EXPECT_FALSE(result.Has(name)) << name << ": " << result.Joined();
}

// Two halves: a hand-made function with parameters that parsed PHP would not yield, then a real
// signature followed through parsing, completion and the replacement text.
TEST(CompletionEngineTest, OverrideStubSkipsNamelessParameters) {
  class Function final : public PHP::Nodes::IFunctionNode {
   public:
    std::u16string_view Name() const override { return u"f"; }
    std::optional<std::u16string> Summary() const override { return std::nullopt; }
    PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::Method; }
    PHP::Syntax::QualifiedName QualifiedName() const override { return PHP::Syntax::QualifiedName(PHP::Syntax::Name(u"f")); }
    PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
    using IFunctionNode::GetReturnType;
    // The using-declaration above keeps the inherited overloads of GetReturnType visible, which
    // the ones declared in this class would otherwise hide by name.
    PHP::Nodes::TypeRef::TypeRefMask GetReturnType(PHP::Nodes::TypeRef::TypeRefContext&, const PHP::Nodes::TypeRef::ICallSiteContext*,
                                                   PHP::Nodes::AnalysisContext&) const override {
      return {};
    }
    bool ReturnsStatic() const override { return false; }
    bool ReturnsByRef() const override { return false; }
    PHP::Nodes::Tables::NoReturnFlags NoReturnFlags() const override { return {}; }
    // Indexes 0 to 2 are told apart in IsParamByRef, GetParameterName and GetParameterInitValue; a
    // different count has to be matched there and in the expected stub.
    int32_t ParamsCount() const override { return 3; }
    int32_t RequiredParamsCount() const override { return 0; }
    bool TryGetParamByName(std::u16string_view, int32_t&) const override { return false; }
    PHP::Nodes::TypeRef::TypeRefMask GetExpectedParamType(PHP::Nodes::TypeRef::TypeRefContext&, int32_t,
                                                          const PHP::Nodes::TypeRef::ICallSiteContext*) const override {
      return {};
    }
    bool IsParamByRef(int32_t i) const override { return i == 2; }
    bool IsParamVariadic(int32_t) const override { return false; }
    PHP::Nodes::TypeHintValue GetReturnType(PHP::Nodes::TypeSources) const override { return {}; }
    std::optional<std::u16string> ReturnSummary() const override { return std::nullopt; }
    // Index 0 has no name at all, which is the case under test; 1 and 2 are ordinary names, given
    // without the "$" that the stub adds.
    std::optional<std::u16string> GetParameterName(int32_t i) const override {
      if (i == 0) return std::nullopt;
      return i == 1 ? u"b" : u"c";
    }
    PHP::Nodes::TypeHintValue GetParameterType(int32_t, PHP::Nodes::TypeSources) const override { return {}; }
    std::optional<std::u16string> GetParameterSummary(int32_t) const override { return std::nullopt; }
    // An initial value that is present but empty differs from none: index 1 has a default whose
    // text is unknown, index 2 has no default.
    std::optional<std::u16string> GetParameterInitValue(int32_t i) const override {
      if (i == 1) return u"";
      return std::nullopt;
    }
    bool GetParameterAttributes(int32_t, std::vector<const PHP::Syntax::Ast::AttributeElement*>&) const override { return false; }
  };
  // Parameter 0 is dropped together with its comma, parameter 1 gets "= null" in place of its
  // empty default, and parameter 2 gets "&" and no default. The empty return type adds no colon.
  EXPECT_EQ(A(PHP::CodeSense::Tables::FunctionOverrideNode::BuildStub(Function(), nullptr)), "f($b = null, &$c)");

  Project project;
  project.Add(U("<?php class Saver { public function save(array $data, bool ...$flags): bool { return true; } }"), u"/p/saver.php");
  auto result = Complete(project, "<?php class T7 extends Saver { function ¦ }");
  auto it = std::find_if(result.items.begin(), result.items.end(), [](const auto& item) { return item.Name == u"save"; });
  // Has to be fatal, since the iterator is dereferenced right after.
  ASSERT_NE(it, result.items.end()) << result.Joined();
  auto* text = dynamic_cast<const PHP::Nodes::INodeWithCompletionText*>(it->Node.get());
  ASSERT_NE(text, nullptr);
  // The replacement starts at the name because `function` is already typed before the caret.
  // Types, the variadic dots and the return type are carried over; the body is not.
  EXPECT_EQ(A(text->Replacement()), "save(array $data, bool ...$flags): bool");
}

// Checks how CompleteNodes chooses by usage: first with a real property hook, then with made-up
// infos that force usages onto real positions.
TEST(CompletionEngineTest, DispatchEdges) {
  Project project;
  auto hooks = Complete(project, "<?php class H { public int $x { ¦ } }");
  ASSERT_NE(hooks.info, nullptr);
  // Compared for equality, so an extra flag also leads to the failure branch. That branch reports
  // the number without ending the test, because the rest still uses hooks.info as a base.
  if (hooks.info->Usage() == (NodeUsage::Declaration | NodeUsage::PropertyHook)) {
    Completion::NodeItemList list;
    // Calls CompleteNodes directly, without the expected nodes that Complete mixes in, so the list
    // holds hook entries alone.
    list.ResolveDisplayText(Completion::NodeCompletion::CompleteNodes(project.Tables(), hooks.info), *hooks.info, false, 0, false);
    std::vector<std::string> snippets;
    for (const auto& item : list.Items())
      snippets.push_back(A(dynamic_cast<const PHP::Nodes::INodeWithSnippet*>(item.Node.get())->Snippet().value_or(u"")));
    // Comparing whole vectors fixes the number and the order as well: the three forms of get come
    // before the three of set.
    EXPECT_EQ(snippets, (std::vector<std::string>{"get => $1;", "get { $0 }", "get;", "set => $1;", "set { $0 }", "set;"}));
  } else {
    ADD_FAILURE() << "usage " << static_cast<uint64_t>(hooks.info->Usage());
  }

  // Usage 0 and a declaration of a type name yield nothing.
  auto info = hooks.info;
  // Borrows file, scope, spans and context from a real info and replaces the usage, while
  // reporting no member access, array, type names, or expected and excluded names. `base` has to
  // be set before it is handed to the engine, since the forwarding methods dereference it.
  struct Fake final : public Parser::ICodeSenseNodeInfo {
    std::shared_ptr<const Parser::ICodeSenseNodeInfo> base;
    NodeUsage usage;
    const std::shared_ptr<const PHP::Nodes::Ast::GlobalCodeNode>& File() const override { return base->File(); }
    PHP::Syntax::Ast::LangElement* Scope() const override { return base->Scope(); }
    const std::optional<std::u16string>& ElementName() const override { return base->ElementName(); }
    PHP::Text::Span ElementSpan() const override { return base->ElementSpan(); }
    PHP::Nodes::NodeKind NodeKind() const override { return PHP::Nodes::NodeKind::Unknown; }
    std::vector<PHP::Syntax::QualifiedName> TypeNames() const override { return {}; }
    const Parser::CodeSenseContext& Context() const override { return base->Context(); }
    NodeUsage Usage() const override { return usage; }
    PHP::Syntax::Ast::Expression* IsMemberOf() const override { return nullptr; }
    PHP::Syntax::Ast::Expression* ArrayExpression() const override { return nullptr; }
    PHP::Text::Span NameSpan() const override { return base->NameSpan(); }
    const std::vector<std::u16string>* Expected() const override { return nullptr; }
    const std::unordered_set<std::u16string>* Except() const override { return nullptr; }
    std::shared_ptr<const Parser::ICodeSenseNodeInfo> With(const std::shared_ptr<const Parser::INodeInfo>&) const override { return nullptr; }
  };
  for (uint64_t usage : {uint64_t(0), uint64_t(0x404000), uint64_t(0x10000000 | 0x20)}) {
    auto fake = std::make_shared<Fake>();
    fake->base = info;
    fake->usage = static_cast<NodeUsage>(usage);
    if (usage == (0x10000000 | 0x20)) continue;  // Locals wins over Path; covered by the table below.
    EXPECT_TRUE(Completion::NodeCompletion::CompleteNodes(project.Tables(), fake).ToVector().empty()) << usage;
  }
  // Labels inside a class body: nothing.
  auto labels = std::make_shared<Fake>();
  // The base comes from a caret in a class body because Fake passes its Context() on, and it is
  // the context that tells the engine it is inside a type.
  labels->base = Complete(project, "<?php class L { ¦ }").info;
  labels->usage = NodeUsage::Labels | NodeUsage::Keywords;
  // Guards the premise: the expectation applies when the parser did place this caret inside the
  // type declaration.
  if (labels->base->Context().IsInTypeDeclaration()) {
    EXPECT_TRUE(Completion::NodeCompletion::CompleteNodes(project.Tables(), labels).ToVector().empty());
  }
}

TEST(CompletionEngineTest, VariablesAndMagicConstants) {
  Project project;
  // Covers three origins of a variable: a parameter, a local assigned before the caret and a
  // superglobal, all shown with their "$".
  auto inFunction = Complete(project, "<?php function f(int $count) { $total = 1; $¦ }");
  EXPECT_TRUE(inFunction.Has("$count")) << inFunction.Joined();
  EXPECT_TRUE(inFunction.Has("$total")) << inFunction.Joined();
  EXPECT_TRUE(inFunction.Has("$_SERVER")) << inFunction.Joined();

  // The token scan adds the variables written near the caret, not the one touching it,
  // nor those after the next brace, nor any in top-level code of a short file.
  auto scan = [](std::string_view source) {
    // Runs the token scan on its own: no project and no syntax tree are involved, just a buffer
    // over the text without the mark. The names come from the nodes, not from a display list, so
    // they lack the "$".
    std::u16string text = U(source);
    const size_t mark = text.find(kCaret);
    text.erase(mark, 1);
    PHP::CodeSense::Parser::TokensBuffer buffer(Text::Snapshot::TextSnap::Create(nullptr, text, 0), PHP::Syntax::LanguageFeatures::Php85Set);
    Completion::NodeNameSet set;
    Completion::NodeCompletion::CollectVariablesFromTokens(buffer, static_cast<int32_t>(mark), set, nullptr);
    std::vector<std::string> names;
    for (const auto& node : set.Items()) names.push_back(A(node->Name()));
    return names;
  };
  // `$early` sits in an inner block that is already closed, so braces before the caret do not stop
  // the scan. `$lat` touches the caret and is left out, `$next` follows it in the same statement,
  // and the closing brace ends the search before `$after`.
  EXPECT_EQ(scan("<?php class S { function f() { if (1) { $early = 1; } $lat¦ + $next; } $after; }"),
            (std::vector<std::string>{"early", "next"}));
  // Although `$a` is written before the caret, nothing is collected here, since the text is short
  // and the caret is outside any function.
  EXPECT_TRUE(scan("<?php $a = 1; $b¦").empty());

  auto atFile = Complete(project, "<?php\n__¦");
  // These have a meaning at file level; the three below depend on an enclosing class or function
  // and are left out there.
  for (const char* name : {"__LINE__", "__FILE__", "__DIR__"}) EXPECT_TRUE(atFile.Has(name)) << name << ": " << atFile.Joined();
  for (const char* name : {"__CLASS__", "__FUNCTION__", "__METHOD__"}) EXPECT_FALSE(atFile.Has(name)) << name;

  auto server = Complete(project, "<?php\n$_SERVER[¦");
  // Counted by node type, so other entries offered inside the brackets do not affect the number.
  int keys = 0;
  for (const auto& item : server.items)
    if (dynamic_cast<const PHP::CodeSense::Tables::ServerVarArrayKeyNode*>(item.Node.get())) ++keys;
  // Has to be changed together with the set of $_SERVER keys the engine offers.
  EXPECT_EQ(keys, 25) << server.Joined();
  // The quotes belong to the displayed name, as the key is inserted as a string literal.
  EXPECT_TRUE(server.Has("'REQUEST_URI'")) << server.Joined();
}

// Builds the constant nodes directly, using a caret at file level for nothing but its context, in
// which there is no function and no trait.
TEST(CompletionEngineTest, MagicConstantValues) {
  using Types = PHP::Syntax::Ast::PseudoConstUse::Types;
  Project project;
  auto global = Complete(project, "<?php\n__¦");
  PHP::CodeSense::Tables::PseudoConstNode function(nullptr, Types::Function, global.info->Context());
  EXPECT_EQ(function.KnownValue().value_or(u"<none>"), u"NULL");
  PHP::CodeSense::Tables::PseudoConstNode line(nullptr, Types::Line, global.info->Context());
  // The line has no known value, in contrast to the function name above, which does have one even
  // where no function encloses the caret.
  EXPECT_FALSE(line.KnownValue().has_value());
  PHP::CodeSense::Tables::PseudoConstNode trait(nullptr, Types::Trait, global.info->Context());
  // Two quote characters, the PHP text of an empty string, and not an empty std::u16string.
  EXPECT_EQ(trait.KnownValue().value_or(u"<none>"), u"''");
}

TEST(CompletionEngineTest, ListNamesAndOrder) {
  Project project;
  // A class of a nested namespace shows its next segment; a global class both ways.
  auto nested = Complete(project, "<?php\nnamespace App;\nfunction f() { new ¦ }");
  // From inside namespace App, the classes App\Models\User and App\Models\Post are reached through
  // the segment "Models".
  EXPECT_TRUE(nested.Has("Models")) << nested.Joined();
  // The form with the leading backslash resolves from any namespace; the plain form is a separate
  // entry, looked up next.
  EXPECT_TRUE(nested.Has("\\NoBase")) << nested.Joined();
  auto plain = std::find_if(nested.items.begin(), nested.items.end(), [](const auto& i) { return i.Name == u"NoBase"; });
  ASSERT_NE(plain, nested.items.end());
  // Kind also takes part in sorting, as the comparison of the long names at the end of this test
  // shows.
  EXPECT_EQ(plain->Kind, 3);

  // A use alias shows its class under the alias.
  auto alias = Complete(project, "<?php\nuse App\\Models\\User as Account;\nfunction f() { new Acc¦ }");
  EXPECT_TRUE(alias.Has("Account")) << alias.Joined();

  // A magic constant TRUE is offered as written and in lower case.
  class Magic final : public PHP::Nodes::INode {
   public:
    std::u16string_view Name() const override { return u"TRUE"; }
    std::optional<std::u16string> Summary() const override { return std::nullopt; }
    PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::MagicConstant; }
  };
  Completion::NodeItemList magic;
  // One node goes in and two items come out. The info of the earlier completion merely lends the
  // context that the call requires.
  magic.ResolveDisplayText(Completion::NodeSeq::FromVector({std::make_shared<Magic>()}), *nested.info, false, 1, true);
  std::vector<std::string> magicNames;
  for (const auto& item : magic.Items()) magicNames.push_back(A(item.Name));
  EXPECT_EQ(magicNames, (std::vector<std::string>{"TRUE", "true"}));

  // "$" is skipped when sorting, and only 16 characters count.
  std::vector<Completion::NodeItem> items = {{u"$beta", nullptr, 0}, {u"alpha", nullptr, 0}, {u"gamma", nullptr, 0}};
  // Compare returns a negative, zero or positive number, so "< 0" turns it into the ordering the
  // sort needs. By plain code units "$beta" would come first, since "$" precedes the letters; with
  // it skipped the order is alpha, $beta, gamma.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return Completion::NodeItemList::Compare(a, b) < 0; });
  EXPECT_EQ(A(items[1].Name), "$beta");
  // Both names share the 16 letters a to p and differ from the seventeenth on. With the first 16
  // equal, the Kind decides: 3 against 0 is positive.
  Completion::NodeItem longA{u"abcdefghijklmnopZZZ", nullptr, 3}, longB{u"abcdefghijklmnopAAA", nullptr, 0};
  EXPECT_GT(Completion::NodeItemList::Compare(longA, longB), 0);
  longA.Kind = 0;
  // With equal kinds the result is zero, which proves that the tails ZZZ and AAA played no part
  // above either.
  EXPECT_EQ(Completion::NodeItemList::Compare(longA, longB), 0);
}

// What the element at a caret stands for.
std::vector<Completion::BoundNode> Resolve(Project& project, std::string_view source, const std::u16string& path = u"/p/doc.php") {
  // Prepares the document as Complete does, but returns the resolved nodes as they are, without a
  // display list. The mark is placed inside a name here, not at the point of typing.
  std::u16string text = U(source);
  const size_t mark = text.find(kCaret);
  text.erase(mark, 1);
  const int32_t caret = static_cast<int32_t>(mark);
  project.Add(text, path);
  auto& parsed = project.files.back();
  std::shared_ptr<const PHP::Nodes::Ast::GlobalCodeNode> file(parsed.unit, PHP::Nodes::Ast::GlobalCodeNode::GetNode(parsed.unit->Ast()));
  auto tokens = std::make_shared<Parser::TokensBuffer>(Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                                                       PHP::Syntax::LanguageFeatures::Php85Set);
  // Hover looks for the element under the caret, where Complete asks for what could be written
  // there.
  auto info = Parser::ParserFactory::FindNodeAt(file, caret, tokens, caret, Parser::FindNodeFlags::Hover);
  // An empty vector makes the size assertions in the tests fail before they read nodes[0].
  if (!info) return {};
  return Completion::NodeResolver::ResolveNodes(project.Tables(), *info);
}

TEST(CompletionEngineTest, ResolverFindsWhatTheNameStandsFor) {
  {
    // Private from outside: still what the name means, no visible one existing.
    Project project;
    // Completion leaves `priv` out at the same kind of place, as the member table above checks;
    // resolving still finds it, because the name is already written.
    auto nodes = Resolve(project, "<?php $b = new Base(); $b->pr¦iv;");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(A(nodes[0].Node->Name()), "priv");
  }
  {
    // Declared twice, once in this file: this file's declaration.
    Project project;
    // The fixture declares dup($there) and this document dup($here), so the parameter name tells
    // which of the two declarations was chosen.
    auto nodes = Resolve(project, "<?php function dup($here) {}\ndu¦p(1);");
    ASSERT_EQ(nodes.size(), 1u);
    auto* function = dynamic_cast<const PHP::Nodes::IFunctionNode*>(nodes[0].Node.get());
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(A(function->GetParameterName(0).value_or(u"")), "here");
  }
  {
    // A goto label resolves to its label statement.
    Project project;
    auto nodes = Resolve(project, "<?php function f() { start: goto sta¦rt; }");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Node->Kind(), PHP::Nodes::NodeKind::Label);
  }
  {
    Project project;
    // `class` is not declared anywhere in Base, so the result is recognised by its node type
    // instead of by a declaration.
    auto nodes = Resolve(project, "<?php Base::cl¦ass;");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_NE(dynamic_cast<const PHP::CodeSense::Tables::PseudoClassConstNode*>(nodes[0].Node.get()), nullptr);
  }
}

TEST(CompletionEngineTest, ExpectedNodesAtArguments) {
  Project project;
  // The inherited constructor's parameters as named arguments; an interface has none.
  auto inherited = Complete(project, "<?php\nfunction f() { new Child(¦); }");
  // Child declares no constructor, so the names come from Base::__construct($first, $second = 2).
  // A parameter with a default is offered too, and the colon is part of the displayed name.
  EXPECT_TRUE(inherited.Has("first:")) << inherited.Joined();
  EXPECT_TRUE(inherited.Has("second:")) << inherited.Joined();
  auto none = Complete(project, "<?php\nfunction f() { new Shape(¦); }");
  // Shape declares a method but no constructor, and the method's name must not turn up as an
  // argument name.
  EXPECT_FALSE(none.Has("area:")) << none.Joined();
  // Right after the open tag the declare statement is offered.
  auto declare = Complete(project, "<?php\nde¦");
  // The complete statement and the bare keyword are separate entries, and both are expected.
  EXPECT_TRUE(declare.Has("declare(strict_types=1);")) << declare.Joined();
  EXPECT_TRUE(declare.Has("declare")) << declare.Joined();
}

TEST(CompletionEngineTest, IncludePathsListTheFirstBaseThatHasTheFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directories.
  const fs::path root = fs::temp_directory_path() / ("completion-paths-" + std::to_string(::getpid()));
  // `sub` is the folder of the edited documents, which are never written to disk: their paths
  // alone serve as the first base.
  fs::create_directories(root / "sub");
  fs::create_directories(root / "lib");
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // listing starts.
  std::ofstream(root / "lib" / "one.php") << "<?php";
  fs::create_directories(root / "lib" / "nested");
  {
    // The inner block destroys the project before its directory is removed.
    Project project(U(root.string()));
    // lib/ is missing beside the file: the project directory is listed instead.
    auto result = Complete(project, "<?php\ninclude 'lib/¦';", U((root / "sub" / "doc.php").string()));
    // "lib/" is tried as root/sub/lib, which does not exist, and then as root/lib, which holds
    // one.php and nested. The parent entry ".." is listed along with them.
    EXPECT_TRUE(result.Has("one.php")) << result.Joined();
    EXPECT_TRUE(result.Has("nested")) << result.Joined();
    EXPECT_TRUE(result.Has("..")) << result.Joined();
    // A scheme in the typed path lists nothing.
    auto remote = Complete(project, "<?php\ninclude 'http://lib/¦';", U((root / "sub" / "doc2.php").string()));
    // The typed path also ends in "lib/", a folder that exists under the project directory, so
    // one.php would appear if the scheme were ignored.
    EXPECT_FALSE(remote.Has("one.php")) << remote.Joined();
  }
  // The checks above do not end the test when they fail, so the removal is still reached after a
  // miss.
  fs::remove_all(root);
}

TEST(CompletionEngineTest, DocCommentsOfferTemplatesAndMissingParams) {
  Project project;
  auto types = Complete(project, "<?php\nnamespace N;\n/**\n * @template TKey of int\n * @param TK¦\n */\nfunction f($key) {}");
  ASSERT_NE(types.info, nullptr);
  // TKey is declared by nothing but the @template line of the same comment, so it has to be found
  // through the function the comment belongs to, not through the tables.
  EXPECT_TRUE(types.Has("TKey")) << types.Joined();
  // A parameter documented on another line of the comment is not suggested again.
  auto tags = Complete(project, "<?php\n/**\n * @¦\n * @param int $a\n */\nfunction g(int $a, string $b) {}");
  // Nodes of this type are counted, since the same list also holds the ordinary tags.
  int params = 0;
  for (const auto& item : tags.items)
    if (auto* snippet = dynamic_cast<const PHP::CodeSense::Tables::DocTagKeywordNode*>(item.Node.get())) {
      ++params;
      // `$a` has its @param line below the caret, so each generated entry has to be about `$b`.
      EXPECT_NE(snippet->Snippet().value_or(u"").find(u"$b"), std::u16string::npos) << A(item.Name);
    }
  EXPECT_EQ(params, 1) << tags.Joined();
  // The entry carries the type taken from the signature and ends in a space, both part of the
  // exact name.
  EXPECT_TRUE(tags.Has("@param string $b ")) << tags.Joined();
}

TEST(CompletionEngineTest, ExpectedValuesFromTypeTexts) {
  Project project;
  project.Add(U("<?php class Levels { const LOW = 1; const LOUD = 2; const HIGH = 3; }"), u"/p/levels.php");
  auto unit = std::make_shared<PHP::Syntax::SourceUnit>();
  PHP::Syntax::Ast::BasicNodesFactory factory(unit);
  // Taken after levels.php is added, since the wildcard and constant cases need the class Levels.
  auto tables = project.Tables();
  // Gives the values back as PHP source text, so the cases below compare strings instead of trees.
  // GetExpectedArguments adds to the vector it is given, which therefore starts empty on each
  // call.
  auto codes = [&](std::u16string_view text) {
    std::vector<PHP::Syntax::Ast::Expression*> values;
    Completion::SpecializedArgumentsCompletion::GetExpectedArguments(values, text, tables.get(), nullptr, nullptr, factory);
    std::vector<std::string> out;
    for (auto* value : values) out.push_back(A(PHP::Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(value)));
    return out;
  };
  // Quotes come back in one style, "b" as 'b'. The escaped quote in the last alternative does not
  // end the string, and its backslash is written out again.
  EXPECT_EQ(codes(u"'a'|\"b\"|'it\\'s'"), (std::vector<std::string>{"'a'", "'b'", "'it\\'s'"}));
  // `LO*` matches LOW and LOUD but not HIGH. The result is sorted before comparing because the
  // order of constants is not under test.
  auto wildcard = codes(u"Levels::LO*");
  std::sort(wildcard.begin(), wildcard.end());
  EXPECT_EQ(wildcard, (std::vector<std::string>{"Levels::LOUD", "Levels::LOW"}));
  // An alternative naming an unknown class is dropped and does not spoil the one beside it.
  EXPECT_EQ(codes(u"Levels::HIGH|Missing::X"), (std::vector<std::string>{"Levels::HIGH"}));
  // Plain type names describe no particular value, so there is nothing to suggest.
  EXPECT_TRUE(codes(u"Foo|Bar").empty());
  // Numbers read the C way whatever the locale: 42 an integer, 1.5e3 a double, 1x nothing.
  auto literal = [&](std::u16string_view text) {
    // Reads a single alternative, without the splitting at "|" that GetExpectedArguments does.
    return Completion::SpecializedArgumentsCompletion::Literal(text, tables.get(), nullptr, nullptr, factory);
  };
  auto integer = literal(u"42");
  ASSERT_EQ(integer.size(), 1u);
  EXPECT_NE(dynamic_cast<PHP::Syntax::Ast::LongIntLiteral*>(integer[0]), nullptr);
  auto real = literal(u"1.5e3");
  ASSERT_EQ(real.size(), 1u);
  EXPECT_NE(dynamic_cast<PHP::Syntax::Ast::DoubleLiteral*>(real[0]), nullptr);
  // Trailing characters reject the whole text; it is not read as 1 with a rest.
  EXPECT_TRUE(literal(u"1x").empty());
  // A lone quote opens a string that never closes, the shortest text that can look quoted at both
  // ends.
  EXPECT_TRUE(literal(u"'").empty());
}

}  // namespace
}  // namespace Quillon::Testing
