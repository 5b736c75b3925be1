// The class graph and member look-up against PHP's reflection on a fixture
// of traits (aliases, insteadof, abstract trait methods), interfaces that
// extend interfaces, abstract and final classes, @mixin and generic
// @extends/@template: ancestry as is_a and is_subclass_of answer it, each
// method on the class PHP names as declaring it, and nothing found beyond
// PHP's methods but the members the doc comments add.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/types/ClassRefGraph.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/InMemoryProject.h"
#include "support/ParsedModelFile.h"

namespace Quillon::Testing {
namespace {

using Resolution = PHP::ControlFlow::Analysis::Helpers::PhpMemberResolution;
using PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph;

// The script prints one "P" line for each ordered pair of fixture class-likes, a class with itself
// included, and one "M" line for each method with the class PHP says declares it. The two flags of
// a "P" line are printed without a space, so they arrive as one field: "10" means is_a holds and
// is_subclass_of does not, as for a class paired with itself.
constexpr const char* kScript = R"PHP(<?php
require $argv[1];
$names = array_values(array_filter(array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits()),
  fn($n) => str_starts_with($n, 'Fixture\\Graph\\')));
foreach ($names as $a) {
  foreach ($names as $b) echo "P $a $b ", is_a($a, $b, true) ? 1 : 0, is_subclass_of($a, $b, true) ? 1 : 0, "\n";
  foreach ((new ReflectionClass($a))->getMethods() as $m) echo "M $a {$m->name} {$m->class}\n";
}
)PHP";

std::string U8(std::u16string_view s) { return Platform::Utf16ToUtf8(s); }

// PHP runs first and its output is the expected result. The same fixture is then parsed into a
// project, and the graph is asked the same questions line by line. A last pass looks the other
// way, for methods the graph has and PHP did not list.
TEST(ClassGraphReflectionTest, GraphAndMemberLookupAgreeWithReflection) {
  const std::string php = FindPhp();
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  const std::string fixture = std::string(QUILLON_FIXTURES_DIR) + "/graph/class_graph.php";
  // The stream is a temporary, so the script is flushed and closed at the end of the next
  // statement, before PHP opens it.
  const std::string script = ::testing::TempDir() + "quillon-graph-reflection.php";
  std::ofstream(script) << kScript;
  std::string output;
  if (FILE* p = popen(("'" + php + "' -n '" + script + "' '" + fixture + "'").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    pclose(p);
  }
  // A failed popen leaves the output empty too, so this also stops the test when PHP could not be
  // started.
  ASSERT_FALSE(output.empty()) << "PHP did not load the fixture";

  std::ifstream in(fixture);
  std::stringstream text;
  text << in.rdbuf();
  InMemoryProject project(u"/p");
  const std::u16string code = Platform::Utf8ToUtf16(text.str());
  ParsedFile file = ParseFile(code, &project, u"/p/class_graph.php");
  for (const auto& type : PHP::Nodes::Ast::GlobalCodeNode::GetNode(file.unit->Ast())->Types()) project.TablesSource().Add(type);
  auto graph = ClassRefGraph::Get(project.Tables());

  std::map<std::string, std::set<std::string>> phpMethods;
  std::istringstream lines(output);
  int pairs = 0, methods = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, a, b, c;
    fields >> kind >> a >> b >> c;
    if (kind == "P") {
      ++pairs;
      const auto qa = QName(Platform::Utf8ToUtf16(a)), qb = QName(Platform::Utf8ToUtf16(b));
      // The arguments are swapped against is_a: is_a(a, b) asks whether b is assignable from a.
      EXPECT_EQ(graph->IsAssignableFrom(qb, qa), c[0] == '1') << "is_a(" << a << ", " << b << ")";
      // The graph's subclass test follows base classes only: an interface is
      // never a base class, where is_subclass_of counts implemented ones too.
      const bool interfaceBase = graph->GetNode(qb)->IsInterface();
      // For a class and an interface it implements PHP prints "11", and the graph is still
      // expected to answer false here.
      EXPECT_EQ(graph->IsSubclassOf(qa, qb), c[1] == '1' && !interfaceBase) << "is_subclass_of(" << a << ", " << b << ")";
    } else if (kind == "M") {
      ++methods;
      // A class-like gets its entry with its first method, so one for which PHP lists no methods
      // is not visited by the pass over phpMethods below.
      phpMethods[a].insert(b);
      PHP::ControlFlow::TypeRef::TypeRefContext context;
      const TypeRefMask mask = context.AddToContextMask(context.CreateClassTypeRef(QName(Platform::Utf8ToUtf16(a)), {}));
      Resolution::ResultList<TablesNs::ITableFunction> found;
      Resolution::ResolveMember<TablesNs::ITableFunction>(nullptr, *graph, context, found, mask, nullptr, &Resolution::MethodLookup,
                                                          Name(Platform::Utf8ToUtf16(b)), Name());
      // The assertion ends the test on a missing method, because front() on an empty list is
      // undefined.
      ASSERT_FALSE(found.empty()) << a << "::" << b;
      EXPECT_EQ(U8(found.front().DeclaringNode->Name().ToString()), c) << a << "::" << b;
    }
  }
  // These floors keep the test from passing on too little input. The pairs are the square of the
  // number of class-likes, so more than 100 needs at least 11 of them (121 pairs).
  EXPECT_GT(pairs, 100);
  EXPECT_GT(methods, 20);

  // What the graph finds beyond reflection: exactly what doc comments and mixins add.
  const std::map<std::string, std::set<std::string>> beyond{
      {"Fixture\\Graph\\Names", {"help", "magic"}},
  };
  for (const auto& [name, known] : phpMethods) {
    std::set<std::string> extra;
    auto* node = graph->GetNode(QName(Platform::Utf8ToUtf16(name)));
    std::vector<PHP::ControlFlow::Nodes::MixinClassRefNode> mixins;
    const int32_t generation = graph->NextGeneration();
    // Current() is read before the first MoveNext(), so the walk begins at the class itself and
    // its own methods are compared along with those of its bases.
    for (ClassRefGraph::BaseTypesEnumerator e(node, generation); e.Current(); e.MoveNext()) {
      auto* type = dynamic_cast<const PHP::Nodes::ITypeNodeEx*>(e.Current()->TableType().get());
      // The cast gives null for an entry without a table type as well as for one of another kind,
      // and both are skipped.
      if (!type) continue;
      for (const auto& method : type->GetMethods(nullptr, static_cast<PHP::Nodes::MemberSources>(15)))
        if (!known.count(U8(method->Name()))) extra.insert(U8(method->Name()));
      if (auto* withMixins = dynamic_cast<const PHP::ControlFlow::Nodes::IClassWithMixins*>(type))
        withMixins->CollectMixins(mixins, *graph, e.Current(), node);
    }
    // Mixins gathered during the walk are looked at after it. The methods are asked of the mixin
    // class itself, with no walk over its bases.
    for (const auto& mixin : mixins)
      if (auto* type = dynamic_cast<const PHP::Nodes::ITypeNodeEx*>(mixin.ClassRefNode->TableType().get()))
        for (const auto& method : type->GetMethods(nullptr, static_cast<PHP::Nodes::MemberSources>(15)))
          if (!known.count(U8(method->Name()))) extra.insert(U8(method->Name()));
    auto expected = beyond.find(name);
    // A class with no entry in beyond must add nothing, so an unexpected extra method fails here
    // under the name of its class.
    EXPECT_EQ(extra, expected == beyond.end() ? std::set<std::string>() : expected->second) << name;
  }
}

}  // namespace
}  // namespace Quillon::Testing
