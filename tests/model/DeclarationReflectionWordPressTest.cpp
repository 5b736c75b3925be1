// The declaration nodes of WordPress's classes against PHP's reflection: each
// file is required in a php process of its own (several at once, ABSPATH
// defined, an autoloader over the corpus's class map); for the files that load,
// kind, abstract and final, parent, and the names and modifiers of the
// methods, properties and constants PHP reports as the class's own must be
// what the nodes say (members of used traits count as the class's own).
#include <gtest/gtest.h>

#include <iostream>

#include <map>
#include <set>
#include <sstream>

#include "model/ast/AstHelpers.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/InMemoryProject.h"
#include "support/WordPressReflection.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using Nodes::Ast::AstHelpers;
namespace SA = Syntax::Ast;

// The fragment reads $map and $file and appends to $out without defining them, so the script
// wrapped around it must supply all three. Members whose declaring class is another one are
// dropped, which leaves out inherited ones. The word order in the lines is a contract with
// Describe, for example "M <path> Foo bar protected static".
const std::string kReflectionScript = WordPressReflectionScript(R"PHP(foreach ($map as $name => $f) {
  if ($f !== $file) continue;
  if (!class_exists($name, false) && !interface_exists($name, false) && !trait_exists($name, false) && !enum_exists($name, false)) continue;
  $r = new ReflectionClass($name);
  if ($r->getFileName() !== $file) continue;
  $n = $r->getName();
  $kind = $r->isInterface() ? 'interface' : ($r->isTrait() ? 'trait' : ($r->isEnum() ? 'enum' : 'class'));
  $flags = $kind === 'class' ? (($r->isAbstract() ? 'abstract ' : '') . ($r->isFinal() ? 'final ' : '')) : '';
  $parent = $r->getParentClass() ? $r->getParentClass()->getName() : '-';
  $out .= "K $file $n $kind {$flags}$parent\n";
  $vis = function ($m) { return $m->isPrivate() ? 'private' : ($m->isProtected() ? 'protected' : 'public'); };
  foreach ($r->getMethods() as $m) {
    if ($m->getDeclaringClass()->getName() !== $n) continue;
    $out .= "M $file $n " . strtolower($m->getName()) . ' ' . $vis($m) . ($m->isStatic() ? ' static' : '') . ($m->isAbstract() ? ' abstract' : '') . ($m->isFinal() ? ' final' : '') . "\n";
  }
  foreach ($r->getProperties() as $p) {
    if ($p->getDeclaringClass()->getName() !== $n) continue;
    $out .= "P $file $n " . $p->getName() . ' ' . $vis($p) . ($p->isStatic() ? ' static' : '') . ($p->isReadOnly() ? ' readonly' : '') . "\n";
  }
  foreach ($r->getReflectionConstants() as $c) {
    if ($c->getDeclaringClass()->getName() !== $n) continue;
    $out .= "C $file $n " . $c->getName() . "\n";
  }
}
)PHP");

// The low two bits hold the visibility and the mask drops the rest: 0x0A & 3 is 2, so a static
// protected member gives "protected". Both 0 and 3 fall to "public".
std::string Visibility(Syntax::PhpMemberAttributes attributes) {
  switch (static_cast<uint16_t>(attributes) & 3) {
    case 1: return "private";
    case 2: return "protected";
    default: return "public";
  }
}

// Callers below pass 4 for readonly, 8 for static, 0x20 for abstract and 0x40 for final.
bool Has(Syntax::PhpMemberAttributes attributes, uint16_t bit) { return (static_cast<uint16_t>(attributes) & bit) != 0; }

// Works byte by byte on its own copy. The cast to unsigned char is needed because std::tolower is
// undefined for negative values other than EOF, which bytes of non-ASCII UTF-8 text can be where
// char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The lines the reflection script prints for a class, from the node, lower-cased.
std::set<std::string> Describe(const Nodes::Ast::TypeNode& type, const std::string& path) {
  using Nodes::MemberSources;
  // A set makes the order in which nodes and reflection list members irrelevant, and repeated
  // lines collapse into one.
  std::set<std::string> ours;
  const std::string name = Platform::Utf16ToUtf8(type.Name());
  const std::string kind = type.IsInterface() ? "interface" : type.IsTrait() ? "trait" : type.IsEnum() ? "enum" : "class";
  // The script prints these words for plain classes alone, so other kinds get an empty string. The
  // trailing space keeps the parent apart: "class abstract Base", or "class -" with neither flag
  // nor parent.
  const std::string flags = kind == "class" ? std::string(type.IsAbstract() ? "abstract " : "") + (type.IsFinal() ? "final " : "") : "";
  const auto base = type.BaseClassName();
  ours.insert("K " + path + " " + name + " " + kind + " " + flags + (base.HasValue() ? Platform::Utf16ToUtf8(base.Name.ToString()) : "-"));
  // PHP names the using class as the declaring class of a trait's members, so they pass the
  // script's filter and must be asked for here. Inherited members are not requested, as the script
  // drops them.
  const auto sources = MemberSources::Declared | MemberSources::Traits;
  for (const auto& method : type.GetMethods(nullptr, sources)) {
    const auto a = method->MemberAttributes();
    // The suffixes must come in the script's order. Attributes 0x2A (0x20, 8 and 2) give
    // "protected static abstract".
    ours.insert("M " + path + " " + name + " " + Platform::Utf16ToUtf8(method->Name()) + " " + Visibility(a) +
                (Has(a, 8) ? " static" : "") + (Has(a, 0x20) ? " abstract" : "") + (Has(a, 0x40) ? " final" : ""));
  }
  for (const auto& field : type.GetFields(nullptr, sources)) {
    const auto a = field->MemberAttributes();
    ours.insert("P " + path + " " + name + " " + Platform::Utf16ToUtf8(field->Name()) + " " + Visibility(a) +
                (Has(a, 8) ? " static" : "") + (Has(a, 4) ? " readonly" : ""));
  }
  for (const auto& constant : type.GetConstants(nullptr, sources))
    ours.insert("C " + path + " " + name + " " + Platform::Utf16ToUtf8(constant->Name()));
  // The whole line is lowered, path and property names included, so the caller has to lower PHP's
  // lines too before comparing.
  std::set<std::string> lower;
  for (const auto& line : ours) lower.insert(Lower(line));
  return lower;
}

// Runs in two passes. The first parses the whole corpus and registers its types in the project;
// the second describes the nodes. They can't be merged, since a class may use a trait from a file
// that comes later in the list.
TEST(DeclarationReflectionWordPressTest, NodesAgreeWithReflection) {
  const WordPressCorpus& corpus = WordPressTexts();
  const std::string php = FindPhp();
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  // Declared before units, so it is destroyed after them; the units were created with a pointer to
  // it.
  InMemoryProject project(u"/usr/share/wordpress");
  std::vector<std::shared_ptr<Syntax::SourceUnit>> units;
  std::vector<Nodes::Ast::GlobalCodeNode*> files;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    std::shared_ptr<Syntax::SourceUnit> unit;
    std::unique_ptr<SA::PhpNodesFactory> factory;
    AstHelpers::CreateUnit(&project, corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), nullptr,
                           Syntax::LexicalStates::INITIAL, unit, factory);
    int32_t recovery = 0;
    dynamic_cast<Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
    AstHelpers::FinalizeSourceUnitProperties(*unit, &project, factory.get(), {});
    auto* file = Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast());
    for (const auto& type : file->Types()) project.TablesSource().Add(type);
    // Pushed once per path, so files[i] belongs to corpus.paths[i], which the second pass relies
    // on. These are raw pointers, and units holds the source units they were reached from until
    // the test ends.
    files.push_back(file);
    units.push_back(std::move(unit));
  }
  std::map<std::string, std::set<std::string>> theirs;
  std::set<std::string> loaded;
  size_t skipped = 0;
  std::istringstream lines(RunPhpScript(php, kReflectionScript, corpus.paths));
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (line.rfind("SKIP ", 0) == 0) ++skipped;
    else if (line.rfind("LOADED ", 0) == 0) loaded.insert(line.substr(7));
    else if (line.size() > 2) {
      // Splitting on whitespace means a path must not contain any. "K /a/b.php Foo class -" is
      // filed under "/a/b.php foo", along with the member lines of Foo.
      std::istringstream words(line);
      std::string tag, path, name;
      words >> tag >> path >> name;
      theirs[path + " " + Lower(name)].insert(line);
    }
  }
  // Stops here if too few files loaded, since the comparison below passes over the others and
  // would have little to check.
  ASSERT_GT(loaded.size(), 400u) << "skipped " << skipped;
  size_t compared = 0, differing = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    const std::string& path = corpus.paths[i];
    if (!loaded.count(path)) continue;
    // A file may declare one name in several branches (class ftp extends
    // one base or another): PHP loads one of them, any may match.
    std::map<std::string, std::vector<const Nodes::Ast::TypeNode*>> byName;
    for (const auto& type : files[i]->TypeNodes())
      if (!type->IsAnonymous()) byName[Lower(Platform::Utf16ToUtf8(type->Name()))].push_back(type.get());
    for (const auto& [lowerName, declarations] : byName) {
      auto it = theirs.find(path + " " + lowerName);
      if (it == theirs.end()) continue;  // declared again elsewhere, or not loaded
      std::set<std::string> theirsLower;
      for (const auto& l : it->second) theirsLower.insert(Lower(l));
      std::string report;
      bool matched = false;
      for (const Nodes::Ast::TypeNode* type : declarations) {
        const std::set<std::string> ours = Describe(*type, path);
        // One matching declaration settles the name, and any report from an earlier one is then
        // discarded.
        if (ours == theirsLower) {
          matched = true;
          break;
        }
        // Two unequal sets give at least one difference, so the report is filled by the first
        // declaration that fails and later ones leave it alone.
        if (!report.empty()) continue;
        std::vector<std::string> onlyOurs, onlyTheirs;
        // std::set_difference needs both ranges sorted the same way, which iterating two std::set
        // objects guarantees.
        std::set_difference(ours.begin(), ours.end(), theirsLower.begin(), theirsLower.end(), std::back_inserter(onlyOurs));
        std::set_difference(theirsLower.begin(), theirsLower.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
        for (const auto& d : onlyOurs) report += "  nodes only: " + d + "\n";
        for (const auto& d : onlyTheirs) report += "  php only:   " + d + "\n";
      }
      // Counts names, not declarations: a class declared in two branches of a file adds one.
      ++compared;
      if (matched) continue;
      ++differing;
      ADD_FAILURE() << path << " " << lowerName << "\n" << report;
    }
  }
  std::cout << "[ reflection ] files loaded " << loaded.size() << ", skipped " << skipped << ", class-likes compared "
            << compared << "\n";
  // Guards against a pass in which hardly any name was found on both sides, as unmatched names are
  // skipped without a failure.
  EXPECT_GT(compared, 300u);
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace Quillon::Testing
