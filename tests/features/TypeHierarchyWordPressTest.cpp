// Real code: for every WordPress class PHP's reflection loads, the first
// supertype is its parent, every supertype is the parent or an interface of
// the class, and the class is among its parent's subtypes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "features/editor/NodeUtils.h"
#include "NodeUtilsFixture.h"
#include "support/Corpus.h"
#include "support/WordPressReflection.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::NodeUtils;
namespace Testing = Quillon::Testing;

const std::string kScript = Testing::WordPressReflectionScript(R"PHP(foreach ($map as $name => $f) {
  if ($f !== $file) continue;
  if (!class_exists($name, false)) continue;
  $r = new ReflectionClass($name);
  if ($r->getFileName() !== $file) continue;
  $n = $r->getName();
  $p = get_parent_class($n);
  // Parents of PHP's own (Exception, ArrayIterator) are not in the test's project.
  $out .= "C $n " . ($p === false || !isset($map[strtolower($p)]) ? '-' : $p) . "\n";
  foreach (class_implements($n) as $i) $out .= "I $n $i\n";
}
)PHP");

// PHP class names ignore case, so both sides are lowered before comparing. The cast to unsigned
// char is needed because tolower is undefined for negative values, which bytes above 127 can be in
// a plain char.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(TypeHierarchyWordPressTest, SupertypesAndSubtypesAgreeWithReflection) {
  const auto php = Testing::FindPhp();
  const auto files = Testing::WordPressFiles();
  if (php.empty() || files.empty()) GTEST_SKIP() << "php or the WordPress sources are not installed";
  std::map<std::string, std::string> parents;
  std::map<std::string, std::set<std::string>> interfaces;
  std::istringstream lines(Testing::RunPhpScript(php, kScript, files));
  // Class names contain no spaces, so splitting on white space gives exactly the tag and two
  // names.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag, a, b;
    words >> tag >> a >> b;
    if (tag == "C") parents[a] = b;
    else if (tag == "I") interfaces[a].insert(Lower(b));
  }
  // Without this floor, a script that printed nothing would leave both maps empty and the
  // comparison would pass without comparing anything.
  ASSERT_GT(parents.size(), 300u);
  NodeProject p;
  // Every file goes in before the first lookup, because a class and its parent or subtypes can be
  // in different files.
  for (const auto& path : files) p.Add(path, Testing::ReadBytes(path));

  std::vector<std::string> differences;
  size_t withParent = 0;
  for (const auto& [name, parent] : parents) {
    // Declared in two branches, over ftp_sockets or ftp_pure: PHP loads one,
    // the project merges both declarations.
    if (name == "ftp") continue;
    NodeUtils::TypeHierarchyItem item;
    item.Kind = NodeUtils::SymbolKind::Class;
    item.Data = U(name);
    auto supertypes = NodeUtils::GetSupertypes(p.project, item);
    if (!supertypes) {
      differences.push_back(name + ": no supertypes");
      continue;
    }
    // "-" also covers a parent built into PHP, so for such a class neither the first supertype nor
    // the reverse direction is checked.
    if (parent != "-") {
      ++withParent;
      // The emptiness test must come first, since front() on an empty vector is undefined.
      if (supertypes->empty() || Lower(N(supertypes->front().Data.value_or(u""))) != Lower(parent))
        differences.push_back(name + ": first supertype is not " + parent);
      NodeUtils::TypeHierarchyItem parentItem;
      parentItem.Kind = NodeUtils::SymbolKind::Class;
      parentItem.Data = U(parent);
      auto subtypes = NodeUtils::GetSubtypes(p.project, parentItem);
      bool listed = subtypes && std::any_of(subtypes->begin(), subtypes->end(), [&](const auto& sub) {
                      return Lower(N(sub.Data.value_or(u""))) == Lower(name);
                    });
      if (!listed) differences.push_back(name + ": not among the subtypes of " + parent);
    }
    for (const auto& super : *supertypes) {
      const std::string data = Lower(N(super.Data.value_or(u"")));
      // Catches supertypes that reflection does not know; an interface missing from the list is
      // not reported. Indexing the map adds an empty set for a class without interfaces, so
      // everything but its parent counts as unexpected.
      if (data != Lower(parent) && !interfaces[name].count(data)) differences.push_back(name + ": unexpected supertype " + data);
    }
  }
  // Shows that the parent checks really ran for a good number of classes.
  EXPECT_GT(withParent, 100u);
  std::string list;
  // At most ten differences are spelled out, while the message still gives the full count.
  for (size_t i = 0; i < differences.size() && i < 10; ++i) list += "\n  " + differences[i];
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences:" << list;
}

}  // namespace
