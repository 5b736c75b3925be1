// The class graph and member look-up on WordPress against PHP's reflection:
// for the class-likes that load, the ancestors (class_parents with
// class_implements, those WordPress declares) and, for every method
// ReflectionClass::getMethods lists, the class that declares it.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/types/ClassRefGraph.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/InMemoryProject.h"
#include "support/InMemoryWordPress.h"
#include "support/WordPressReflection.h"

namespace Quillon::Testing {
namespace {

using Resolution = PHP::ControlFlow::Analysis::Helpers::PhpMemberResolution;
using PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph;

// The body runs over $map, whose keys are lower-case names. Class-likes of other files, those not
// loaded, traits, and names PHP loaded from a different file are passed over. Ancestors and
// declaring classes absent from $map, such as PHP's built-in interfaces, are not printed, which
// matches the graph side leaving out nodes without a table type.
const std::string kScript = WordPressReflectionScript(R"PHP(foreach ($map as $name => $f) {
  if ($f !== $file) continue;
  if (!class_exists($name, false) && !interface_exists($name, false) && !trait_exists($name, false)) continue;
  $r = new ReflectionClass($name);
  if ($r->getFileName() !== $file || $r->isTrait()) continue;
  $n = $r->getName();
  $out .= "C $n\n";
  foreach (array_merge(class_parents($n), class_implements($n)) as $a) if (isset($map[strtolower($a)])) $out .= "A $n $a\n";
  foreach ($r->getMethods() as $m) if (isset($map[strtolower($m->class)])) $out .= "M $n {$m->name} {$m->class}\n";
}
)PHP");

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string U8(std::u16string_view s) { return Platform::Utf16ToUtf8(s); }

// PHP's answers are read into two collections, ancestors by class and methods as triples. The
// graph is then compared with both, and mismatches are gathered as texts, so that one run reports
// all of them before the final expectation.
TEST(ClassGraphWordPressTest, AncestorsAndDeclaringClassesAgreeWithReflection) {
  const WordPressCorpus& corpus = WordPressTexts();
  const std::string php = FindPhp();
  if (corpus.paths.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  InMemoryProject project(u"/usr/share/wordpress");
  const auto units = LoadWordPressTypes(project);
  auto graph = ClassRefGraph::Get(project.Tables());

  std::map<std::string, std::set<std::string>> ancestors;
  std::vector<std::array<std::string, 3>> methods;
  std::istringstream lines(RunPhpScript(php, kScript, corpus.paths));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag, a, b, c;
    words >> tag >> a >> b >> c;
    // Indexing alone creates an empty set, so a class without ancestors is still checked and must
    // have none in the graph either.
    if (tag == "C") ancestors[a];
    else if (tag == "A") ancestors[a].insert(Lower(b));
    else if (tag == "M") methods.push_back({a, b, c});
  }
  ASSERT_GT(ancestors.size(), 300u);

  // The list is compared as a whole at the end: a new difference fails the test, and so does the
  // disappearance of the expected one.
  std::vector<std::string> differences;
  for (const auto& [name, theirs] : ancestors) {
    auto* node = graph->GetNode(QName(Platform::Utf8ToUtf16(name)));
    std::set<std::string> ours;
    ClassRefGraph::BaseTypesEnumerator walk(node, graph->NextGeneration());
    // The MoveNext() in the loop head steps past the class itself, which class_parents and
    // class_implements do not list. Traits are dropped for the same reason. The set takes in an
    // interface reached by two routes once, and lower case makes the spelling of a name
    // irrelevant, as it is in PHP.
    for (walk.MoveNext(); walk.Current(); walk.MoveNext())
      if (walk.Current()->TableType() && !walk.Current()->IsTrait()) ours.insert(Lower(U8(walk.Current()->Name().ToString())));
    if (ours != theirs) differences.push_back("ancestors of " + name);
  }
  size_t resolved = 0;
  for (const auto& [type, method, declaring] : methods) {
    PHP::ControlFlow::TypeRef::TypeRefContext context;
    const TypeRefMask mask = context.AddToContextMask(context.CreateClassTypeRef(QName(Platform::Utf8ToUtf16(type)), {}));
    Resolution::ResultList<TablesNs::ITableFunction> found;
    Resolution::ResolveMember<TablesNs::ITableFunction>(nullptr, *graph, context, found, mask, nullptr, &Resolution::MethodLookup,
                                                        Name(Platform::Utf8ToUtf16(method)), Name());
    // A missing method is noted and skipped rather than asserted, so the remaining methods are
    // still tried and front() is not called on an empty list.
    if (found.empty()) {
      differences.push_back(type + "::" + method + " not found");
      continue;
    }
    ++resolved;
    // Both names are lower-cased for the comparison, while the message keeps them as they were
    // spelled.
    if (Lower(U8(found.front().DeclaringNode->Name().ToString())) != Lower(declaring))
      differences.push_back(type + "::" + method + " declared by " + U8(found.front().DeclaringNode->Name().ToString()) + ", PHP says " +
                            declaring);
  }
  std::cout << "[ graph ] class-likes " << ancestors.size() << ", methods " << methods.size() << ", resolved " << resolved
            << ", differences " << differences.size() << "\n";
  for (const auto& d : differences) std::cout << "  " << d << "\n";
  // A minimum count guards against a run in which PHP loaded too little for the comparison to mean
  // much.
  EXPECT_GT(methods.size(), 3000u);
  // class ftp is declared in two branches, over ftp_sockets or ftp_pure: PHP
  // loads one, the graph merges both declarations and so has both bases.
  EXPECT_EQ(differences, (std::vector<std::string>{"ancestors of ftp"}));
}

}  // namespace
}  // namespace Quillon::Testing
