#pragma once
// Test discovery: the test suites of a PHPUnit XML configuration, the PHP
// files they cover, and in each file the PHPUnit test methods of its test
// classes or, in files without them, the Pest tests of its top-level code.
// The base discoverer works from the file system alone; a subclass plugs in
// a model of the workspace (trees it already holds, classes of other files,
// whether Pest is installed).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/Names.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class GlobalCode;
class LangElement;
class NamedTypeDecl;
class TypeDecl;
class MethodDecl;
class IDocBlock;
class Statement;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::Features::Tests {

// Where the discovery reports what it skipped: a warning (true) or a plain
// log line.
using DiscoveryLog = std::function<void(bool warning, const std::u16string& text)>;

struct TestSuiteDirectory {
  std::u16string Path;
  std::u16string Prefix;
  std::u16string Suffix = u".php";
};

struct PhpUnitTestSuite {
  std::optional<std::u16string> Name;
  // Letter case ignored when matching.
  std::vector<std::u16string> Files;
  std::vector<TestSuiteDirectory> Directories;
  bool HasAnyCondition() const { return !Files.empty() || !Directories.empty(); }
};

struct PhpUnitParser {
  // Files larger than this are not read as configurations.
  static constexpr int64_t MaxConfigurationBytes = 1 << 20;
  // The suites in document order and the bootstrap path; a missing file
  // gives none, a file that cannot be read or parsed none and a warning.
  static std::vector<PhpUnitTestSuite> GetTestSuites(const std::u16string& configuration, std::optional<std::u16string>& bootstrap,
                                                     const DiscoveryLog& log = nullptr);
  // The suites, in order, that cover the file.
  static std::vector<const PhpUnitTestSuite*> FindTestSuites(std::u16string_view path, const std::vector<PhpUnitTestSuite>& suites);
};

struct PhpUnitTestCase {
  std::u16string Name;
  std::u16string FilePath;
  // From 1.
  int32_t Line = 0;
  std::vector<std::u16string> Groups;
  // The test method or the Pest closure; none for a Pest test without one.
  Syntax::Ast::LangElement* Method = nullptr;
  // The test class; none for Pest.
  Syntax::Ast::TypeDecl* Container = nullptr;
  std::vector<const PhpUnitTestSuite*> Suites;
  // Pest: the class name made of the file's path below the configuration.
  Syntax::QualifiedName FileClassName;
  // What a client is told of the test's class, kept apart from the tree:
  // the container's name (else FileClassName) and the path of the file that
  // declares it (else of the method's file; empty for neither).
  Syntax::QualifiedName ClassName;
  std::u16string ClassFilePath;
};

class TestCaseDiscoverer {
 public:
  // Limits of the directory walk; beyond them the walk stops with a log line.
  static constexpr int32_t MaxFiles = 100000;
  static constexpr int32_t MaxDepth = 64;

  explicit TestCaseDiscoverer(std::u16string phpunitXmlPath, DiscoveryLog log = nullptr);
  virtual ~TestCaseDiscoverer();
  TestCaseDiscoverer(const TestCaseDiscoverer&) = delete;
  TestCaseDiscoverer& operator=(const TestCaseDiscoverer&) = delete;

  const std::u16string& PhpUnitXmlPath() const { return path_; }
  bool IsDist() const;

  // Every test of the configuration, in file order. The trees the cases
  // point into live as long as the discoverer.
  std::vector<PhpUnitTestCase> EnumerateTests();
  // Without trees kept, each file the discoverer parses itself is let go as
  // soon as its tests are listed, and their Method and Container are null.
  void SetKeepTrees(bool keep) { keepTrees_ = keep; }
  // The suites read by the last EnumerateTests.
  const std::vector<PhpUnitTestSuite>& Suites() const { return suites_; }

  // The tree of a file the discoverer reads and parses itself; none when it
  // cannot be read. Syntax errors do not fail: the recovered tree is kept.
  Syntax::Ast::GlobalCode* Parse(const std::u16string& path);

  static bool IsWellKnownPhpUnitTestClass(const Syntax::QualifiedName& name);
  bool IsTestClass(Syntax::Ast::NamedTypeDecl& type, std::u16string_view filePath);
  static bool IsTestMethod(const Syntax::Ast::MethodDecl& method);
  static bool HasTestAnnotation(Syntax::Ast::IDocBlock* doc);
  static bool IsTestAttribute(const Syntax::Ast::LangElement& element);
  std::vector<Syntax::QualifiedName> ResolveClassInheritance(Syntax::Ast::TypeDecl& type);
  std::vector<Syntax::Ast::MethodDecl*> EnumerateMethods(Syntax::Ast::TypeDecl& type);
  // The file's tests appended to the list.
  void CreatePhpUnitTestCases(std::vector<PhpUnitTestCase>& result, const std::u16string& path,
                              const std::vector<const PhpUnitTestSuite*>& suites);

  // The group names of an element and of the types around it, each once.
  static std::vector<std::u16string> GetGroups(const Syntax::Ast::LangElement* element);
  // The line of an element's start, from 1.
  int32_t LineOf(const Syntax::Ast::LangElement& element, const Syntax::SourceUnit* unit);

 protected:
  // The tree of a file; the base reads and parses it.
  virtual Syntax::Ast::GlobalCode* ParseSourceFile(const std::u16string& path) { return Parse(path); }
  // A class declared in another file; the base knows none.
  virtual Syntax::Ast::TypeDecl* ResolveClass(const Syntax::QualifiedName&) { return nullptr; }
  virtual bool SupportsPest() const { return false; }
  void Log(bool warning, const std::u16string& text) const {
    if (log_) log_(warning, text);
  }

 private:
  struct ParsedFile;
  void CollectFiles(const TestSuiteDirectory& directory, std::vector<std::u16string>& files,
                    std::unordered_map<std::u16string, bool>& seen, int32_t& count);
  void SelectPestTestsToList(std::vector<PhpUnitTestCase>& result, const std::u16string& path, Syntax::Ast::LangElement* scope,
                             const std::vector<const PhpUnitTestSuite*>& suites, const std::u16string& prefix);

  std::u16string path_;
  DiscoveryLog log_;
  std::vector<PhpUnitTestSuite> suites_;
  std::vector<std::unique_ptr<ParsedFile>> parsed_;
  std::unordered_map<const Syntax::SourceUnit*, size_t> parsedByUnit_;
  bool keepTrees_ = true;
};

}  // namespace Quillon::PHP::Features::Tests
