// Completion over all of Debian's WordPress: what "$this->" offers in the
// methods of its classes, what the static accesses and function calls
// written in it find at their names, and two places of formatting.php. The
// expectations are read from the syntax trees; every miss is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "features/completion/engine/NodeCompletion.h"
#include "features/completion/engine/NodeItemList.h"
#include "features/completion/parser/ParserFactory.h"
#include "model/ast/AstHelpers.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/TextSnap.h"

namespace Quillon::Testing {
namespace {

namespace Parser = PHP::CodeSense::Parser;
namespace Completion = PHP::CodeSense::Completion;
namespace SA = PHP::Syntax::Ast;
using PHP::Nodes::Ast::AstHelpers;

std::string A(std::u16string_view text) { return Platform::Utf16ToUtf8(text); }
// Folds names that PHP compares without case, for use as map and set keys. The cast to unsigned
// char is required because std::tolower is undefined for negative values, which bytes of non-ASCII
// UTF-8 letters can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
int32_t Attributes(const SA::TypeMemberDecl& member) { return static_cast<int32_t>(member.Modifiers()); }
// Bit 8 marks a static member. It is independent of the visibility: 9 is both static and private.
bool IsStatic(const SA::TypeMemberDecl& member) { return (Attributes(member) & 8) != 0; }
// The low two bits together hold the visibility, so they are compared as a value. Testing bit 1
// alone would also accept 3.
bool IsPrivate(const SA::TypeMemberDecl& member) { return (Attributes(member) & 3) == 1; }

// units[i] and texts[i] belong to corpus path i. That index is the file number which ClassInfo and
// Sites::Site carry.
struct Loaded {
  TestProject project;
  std::vector<std::shared_ptr<PHP::Syntax::SourceUnit>> units;
  std::vector<std::u16string> texts;
};

// Parses the corpus on the first call and shares it among the tests, which treat it as read-only.
// The object is deliberately not deleted, so no tree is torn down during static destruction.
Loaded& WordPress() {
  static Loaded* loaded = [] {
    auto* l = new Loaded();
    const WordPressCorpus& corpus = WordPressTexts();
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      std::shared_ptr<PHP::Syntax::SourceUnit> unit;
      std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> factory;
      // Fills in `unit` and `factory`. The factory is needed for parsing and finalizing and goes
      // away at the end of the pass, while the unit is kept in `units`.
      AstHelpers::CreateUnit(&l->project, corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), nullptr,
                             PHP::Syntax::LexicalStates::INITIAL, unit, factory);
      int32_t recovery = 0;
      dynamic_cast<PHP::Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
      // Comes after parsing, as it works on the finished tree, and before the node is handed to
      // the project.
      AstHelpers::FinalizeSourceUnitProperties(*unit, &l->project, factory.get(), {});
      auto* node = PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast());
      l->project.UpdateNode(ProjectNs::FileNodePtr(unit, node), u"", ProjectNs::ContainerUpdateFlags::None);
      // The unit is moved away here, so this has to stay behind its last use above. Both vectors
      // grow once per pass, which keeps their indexes in step.
      l->units.push_back(std::move(unit));
      l->texts.push_back(corpus.texts[i]);
    }
    return l;
  }();
  return *loaded;
}

// Completes in a file of the corpus at an offset of its tree, with `typed`
// written there in the token text.
std::vector<Completion::NodeItem> CompleteAt(Loaded& wp, size_t file, int32_t position, std::u16string_view typed) {
  // The tree stays the one parsed from the unedited file; just the tokens see the typed text. That
  // saves parsing the file again for each place.
  const auto& unit = wp.units[file];
  std::u16string text = wp.texts[file];
  text.insert(static_cast<size_t>(position), typed);
  // `position` counts in the tree and `caret` in the edited text. Typing "$this->" at 100 gives
  // 107, while the tree is still searched at 100.
  const int32_t caret = position + static_cast<int32_t>(typed.size());
  std::shared_ptr<const PHP::Nodes::Ast::GlobalCodeNode> node(unit, PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast()));
  auto tokens = std::make_shared<Parser::TokensBuffer>(Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                                                       PHP::Syntax::LanguageFeatures::Php85Set);
  auto info = Parser::ParserFactory::FindNodeAt(node, position, tokens, caret,
                                                Parser::FindNodeFlags::Completion | Parser::FindNodeFlags::Inclusive);
  // No node means no items, which the callers then report as missing names.
  if (!info) return {};
  Completion::NodeItemList list;
  // Takes the nodes of CompleteNodes alone; the nodes expected at arguments are not added.
  list.ResolveDisplayText(Completion::NodeCompletion::CompleteNodes(wp.project.Analysis().SharedTables(), info), *info, false, 1, true);
  return list.Items();
}

// `type` points into the tree owned by wp.units[file], so it is good for as long as the loaded
// corpus is.
struct ClassInfo {
  SA::TypeDecl* type = nullptr;
  size_t file = 0;
};

// Keyed by lower-case qualified name, as PHP class names ignore case. emplace keeps the first
// declaration when a name is declared in several files.
std::map<std::string, ClassInfo> Classes(Loaded& wp) {
  std::map<std::string, ClassInfo> classes;
  for (size_t i = 0; i < wp.units.size(); ++i)
    for (auto* type : AstHelpers::GetDeclaredTypes(wp.units[i]->Ast()))
      if (type) classes.emplace(Lower(A(type->QualifiedName().ToString())), ClassInfo{type, i});
  return classes;
}

// `method` selects the comparison: PHP method names ignore case, fields and constants do not. The
// expected method names are already in lower case, so an exact comparison would miss names with
// capitals.
bool HasItem(const std::vector<Completion::NodeItem>& items, std::u16string_view name, bool method) {
  return std::any_of(items.begin(), items.end(), [&](const Completion::NodeItem& item) {
    return method ? Platform::OrdinalIgnoreCase::Equals(item.Name, name) : item.Name == name;
  });
}

TEST(CompletionWordPressTest, ThisOffersTheClassAndItsBases) {
  if (WordPressTexts().paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  Loaded& wp = WordPress();
  auto classes = Classes(wp);
  int methods = 0;
  std::vector<std::string> misses;
  auto tables = wp.project.Analysis().SharedTables();
  for (const auto& [name, info] : classes) {
    auto* type = info.type;
    if (static_cast<int32_t>(type->Modifiers()) & (0x80 | 0x100 | 0x400)) continue;  // interfaces, traits, enums
    // What must be offered, and the private names of the bases that must not.
    std::set<std::string> expectedMethods, expectedFields, hiddenMethods, hiddenFields, declaredMethods, declaredFields;
    // Ends the walk if the base classes form a cycle, since a second insert of the same class
    // fails. Afterwards it serves as the list of classes visited.
    std::set<const SA::TypeDecl*> seen;
    // True for the class itself alone; its private members are offered, those of its bases are
    // not.
    bool own = true;
    for (SA::TypeDecl* current = type; current && seen.insert(current).second;) {
      for (auto* member : current->Members()) {
        if (auto* method = dynamic_cast<SA::MethodDecl*>(member)) {
          std::string n = Lower(A(method->Name().Name.Value()));
          // A private method of a base counts as hidden unless a class nearer to the start
          // declares the name. The name is recorded as declared only after this check, so a
          // declaration is not measured against itself.
          if (own || !IsPrivate(*method))
            expectedMethods.insert(n);
          else if (!declaredMethods.count(n))
            hiddenMethods.insert(n);
          declaredMethods.insert(n);
        } else if (auto* fields = dynamic_cast<SA::FieldDeclList*>(member)) {
          // One declaration may name several fields, as in `public $a, $b;`, which share its
          // modifiers.
          for (size_t i = 0; i < fields->Fields().size(); ++i) {
            std::string n = A(fields->Fields()[i]->Name().Value());
            // "$this->" does not offer static fields, so they are not expected. They still count
            // as declared, which keeps a base's private field of the same name out of the hidden
            // set.
            if (IsStatic(*fields)) {
              declaredFields.insert(n);
              continue;
            }
            if (own || !IsPrivate(*fields))
              expectedFields.insert(n);
            else if (!declaredFields.count(n))
              hiddenFields.insert(n);
            declaredFields.insert(n);
          }
        }
      }
      own = false;
      auto* base = current->BaseClass();
      // A base that the corpus does not declare, for instance a class built into PHP, ends the
      // walk.
      auto found = base ? classes.find(Lower(A(base->ClassName().ToString()))) : classes.end();
      current = found == classes.end() ? nullptr : found->second.type;
    }
    // Members documented @ignore are never offered.
    std::set<std::string> ignored;
    // Reads the flag from the project tables, as the syntax tree does not carry it. A name ignored
    // in one class of the chain is no longer expected, whichever class declared it.
    for (const SA::TypeDecl* current : seen)
      if (auto node = FastPointerCast<const PHP::Nodes::ITypeNode>(tables->GetClass(current->QualifiedName().WithFullyQualified(false))))
        for (const auto& method : node->Methods())
          if (method && HasFlag(method->Kind(), PHP::Nodes::NodeKind::IsIgnored)) ignored.insert(Lower(A(method->Name())));
    for (const auto& n : ignored) expectedMethods.erase(n);
    // A name can be in both sets: if a base has a private method x and its own base a public x,
    // the walk records x as hidden first and as expected later. Offering it is then no miss.
    for (const auto& n : expectedMethods) hiddenMethods.erase(n);
    for (const auto& n : expectedFields) hiddenFields.erase(n);
    for (auto* member : type->Members()) {
      auto* method = dynamic_cast<SA::MethodDecl*>(member);
      // Abstract methods have no body to complete in, and static ones have no $this.
      if (!method || !method->Body() || IsStatic(*method)) continue;
      ++methods;
      // One past the start of the body is just behind its opening brace, ahead of the first
      // statement.
      auto items = CompleteAt(wp, info.file, method->Body()->Span().Start + 1, u"$this->");
      const std::string where = name + "::" + A(method->Name().Name.Value());
      for (const auto& n : expectedMethods)
        if (!HasItem(items, Platform::Utf8ToUtf16(n), true)) misses.push_back(where + " lacks method " + n);
      for (const auto& n : expectedFields)
        if (!HasItem(items, Platform::Utf8ToUtf16(n), false)) misses.push_back(where + " lacks field " + n);
      for (const auto& n : hiddenMethods)
        if (HasItem(items, Platform::Utf8ToUtf16(n), true)) misses.push_back(where + " offers private method " + n);
      for (const auto& n : hiddenFields)
        if (HasItem(items, Platform::Utf8ToUtf16(n), false)) misses.push_back(where + " offers private field " + n);
      // The same rule as in the engine test: name and low nine bits of the kind may occur together
      // once.
      std::set<std::pair<std::u16string, int>> unique;
      for (const auto& item : items)
        if (!unique.emplace(item.Name, static_cast<int>(item.Node->Kind()) & 0x1ff).second)
          misses.push_back(where + " lists twice " + A(item.Name));
    }
  }
  std::cerr << "methods checked: " << methods << ", misses: " << misses.size() << "\n";
  for (size_t i = 0; i < misses.size() && i < 200; ++i) std::cerr << "  " << misses[i] << "\n";
  // A lower bound, so that the test cannot pass because the corpus was not read or the filters
  // skipped nearly everything.
  EXPECT_GT(methods, 1000);
  EXPECT_TRUE(misses.empty());
}

// Every static access and function call written in the corpus.
class Sites final : public PHP::Syntax::TreeVisitor {
 public:
  // `position` is the start of the name, where the completion is run. `className` stays empty for
  // function calls.
  struct Site {
    size_t file;
    int32_t position;
    std::u16string name;
    std::u16string className;
  };
  std::vector<Site> constants, staticCalls, calls;
  size_t file = 0;

  void VisitDirectClassConstUse(SA::DirectClassConstUse& x) override {
    if (auto* named = dynamic_cast<SA::ClassTypeRef*>(x.TargetType()); named && !named->ClassName().IsReservedClassName())
      if (!Platform::OrdinalIgnoreCase::Equals(x.ConstantName(), u"class"))
        constants.push_back({file, x.NameSpan().Start, std::u16string(x.ConstantName()), named->ClassName().ToString()});
    // Going on to the base visitor walks the children too, so accesses nested inside this one are
    // also found.
    TreeVisitor::VisitDirectClassConstUse(x);
  }
  void VisitDirectStMtdCall(SA::DirectStMtdCall& x) override {
    if (auto* named = dynamic_cast<SA::ClassTypeRef*>(x.TargetType()); named && !named->ClassName().IsReservedClassName())
      staticCalls.push_back({file, x.NameSpan().Start, x.MethodName().ToString(), named->ClassName().ToString()});
    TreeVisitor::VisitDirectStMtdCall(x);
  }
  void VisitDirectFcnCall(SA::DirectFcnCall& x) override {
    // A call with an object in front is a method call and needs a type to resolve, so it is left
    // out.
    if (!x.IsMemberOf()) calls.push_back({file, x.NameSpan().Start, x.FullName().WrittenName.ToString(), {}});
    TreeVisitor::VisitDirectFcnCall(x);
  }
};

TEST(CompletionWordPressTest, StaticAccessesAndCallsFindTheirNames) {
  if (WordPressTexts().paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  Loaded& wp = WordPress();
  auto tables = wp.project.Analysis().SharedTables();
  Sites sites;
  for (size_t i = 0; i < wp.units.size(); ++i) {
    sites.file = i;
    sites.VisitElement(wp.units[i]->Ast());
  }
  std::vector<std::string> misses;
  int checked = 0;
  // Completes at the start of a name that is already in the text, with nothing typed, and expects
  // that same name in the list.
  auto check = [&](const Sites::Site& site, bool method) {
    ++checked;
    auto items = CompleteAt(wp, site.file, site.position, u"");
    if (!HasItem(items, site.name, method))
      misses.push_back(WordPressTexts().paths[site.file] + ": " + A(site.className) + "::" + A(site.name));
  };
  // Sites count when the tables know both the class and the constant; otherwise there is no
  // declaration the list could take the name from.
  for (const auto& site : sites.constants)
    if (auto type = tables->GetClass(PHP::Syntax::QualifiedName::Parse(site.className, false)))
      if (type->GetConstant(PHP::Syntax::Name(site.name))) check(site, false);
  for (const auto& site : sites.staticCalls) {
    auto type = tables->GetClass(PHP::Syntax::QualifiedName::Parse(site.className, false));
    auto method = type ? type->GetMethod(PHP::Syntax::Name(site.name), nullptr) : nullptr;
    auto* member = method ? FastCast<const PHP::Nodes::Tables::ITableTypeMember>(method.get()) : nullptr;
    // Bit 8 is the static flag again. A class name used from outside offers static methods alone,
    // so a non-static method called this way is not expected.
    if (member && (static_cast<int32_t>(member->MemberAttributes()) & 8)) check(site, true);
  }
  // One call of each declared function: the name's context lists every function.
  std::set<std::string> done;
  int functions = 0;
  for (const auto& site : sites.calls) {
    // The written name is looked up as it stands; functions the tables do not know are skipped.
    auto declared = FastPointerCast<const PHP::Nodes::INode>(tables->GetFunction(PHP::Syntax::QualifiedName::Parse(site.name, false)));
    // Functions documented @ignore are never offered.
    if (!declared || HasFlag(declared->Kind(), PHP::Nodes::NodeKind::IsIgnored)) continue;
    // Keyed in lower case because function names ignore case. Names repeat a great deal in the
    // corpus, and later calls of the same function are not completed again.
    if (!done.insert(Lower(A(site.name))).second) continue;
    ++functions;
    const auto& unit = wp.units[site.file];
    std::shared_ptr<const PHP::Nodes::Ast::GlobalCodeNode> node(unit, PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast()));
    auto tokens = std::make_shared<Parser::TokensBuffer>(Text::Snapshot::TextSnap::Create(nullptr, wp.texts[site.file], 0),
                                                         PHP::Syntax::LanguageFeatures::Php85Set);
    // Nothing is typed, so tree position and caret are the same.
    auto info = Parser::ParserFactory::FindNodeAt(node, site.position, tokens, site.position,
                                                  Parser::FindNodeFlags::Completion | Parser::FindNodeFlags::Inclusive);
    bool found = false;
    // Looks at the nodes themselves and stops at the first match, without building display texts
    // for the long list of functions.
    if (info)
      for (const auto& candidate : Completion::NodeCompletion::CompleteNodes(tables, info))
        if (candidate && FastCast<const PHP::Nodes::IFunctionNode>(candidate.get()) &&
            Platform::OrdinalIgnoreCase::Equals(candidate->Name(), site.name)) {
          found = true;
          break;
        }
    if (!found) misses.push_back(WordPressTexts().paths[site.file] + ": call of " + A(site.name));
  }
  std::cerr << "static sites: " << checked << ", functions: " << functions << ", misses: " << misses.size() << "\n";
  for (size_t i = 0; i < misses.size() && i < 200; ++i) std::cerr << "  " << misses[i] << "\n";
  // Lower bounds again, so that an empty collection of sites cannot count as success.
  EXPECT_GT(checked, 500);
  EXPECT_GT(functions, 1000);
  EXPECT_TRUE(misses.empty());
}

TEST(CompletionWordPressTest, WpdbAndWpQueryInFormatting) {
  if (WordPressTexts().paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  Loaded& wp = WordPress();
  size_t file = 0;
  // Matched by the end of the path, since the directory of the installation may vary. Without a
  // match `file` equals the number of units, which the assertion catches.
  for (; file < wp.units.size(); ++file)
    if (WordPressTexts().paths[file].ends_with("wp-includes/formatting.php")) break;
  ASSERT_LT(file, wp.units.size());
  SA::FunctionDecl* escSql = nullptr;
  for (auto* function : AstHelpers::GetDeclaredFunctions(wp.units[file]->Ast()))
    if (function->Name().Value() == u"esc_sql") escSql = function;
  ASSERT_NE(escSql, nullptr);
  // One before the end of the body is just ahead of its closing brace, so the function's
  // statements, including the one that makes `$wpdb` global, come before the caret.
  const int32_t end = escSql->Body()->Span().End() - 1;
  auto wpdb = CompleteAt(wp, file, end, u"$wpdb->");
  // Fields and methods are mixed here, so they all go through the comparison that ignores case.
  for (const char16_t* name : {u"prefix", u"options", u"posts", u"prepare", u"get_results", u"_escape"})
    EXPECT_TRUE(HasItem(wpdb, name, true)) << A(name);
  // Members of the class that code outside it cannot reach, and esc_sql is a plain function.
  for (const char16_t* name : {u"result", u"checking_collation"}) EXPECT_FALSE(HasItem(wpdb, name, true)) << A(name);
  auto query = CompleteAt(wp, file, end, u"WP_Query::");
  std::vector<std::string> names;
  for (const auto& item : query) names.push_back(A(item.Name));
  // The exact list: with no static members or constants to offer, `class` alone remains, and
  // instance methods must not appear after "::".
  EXPECT_EQ(names, std::vector<std::string>{"class"});
}

}  // namespace
}  // namespace Quillon::Testing
