/*
 * Turns a PHPUnit XML configuration into a list of test cases by reading its suites, walking the
 * files they name and parsing the PHP ones. EnumerateTests drives the run: GetTestSuites fills
 * suites_, CollectFiles expands the directories, and CreatePhpUnitTestCases picks test classes and
 * methods, trying Pest calls when a file gives no PHPUnit test. Results point into suites_, and
 * into the syntax trees that Parse stores in parsed_ while trees are kept. Those pointers are good
 * only as long as both members stay unchanged.
 */
#include "features/tests/TestCaseDiscoverer.h"

#include <fnmatch.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "parser/CodeSourceUnit.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/CommonTag.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "syntax/AstNode.h"
#include "syntax/Declarations.h"
#include "syntax/NodesFactory.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/LineBreaks.h"

namespace Quillon::PHP::Features::Tests {

namespace fs = std::filesystem;
namespace Ast = Syntax::Ast;
using Platform::OrdinalIgnoreCase;
using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;

namespace {

// Paths cross between UTF-16 text and the file system's narrow strings as UTF-8, here and in
// FromPath, so both directions must keep the same encoding.
fs::path ToPath(std::u16string_view text) { return fs::path(Utf16ToUtf8(text)); }
std::u16string FromPath(const fs::path& path) { return Utf8ToUtf16(path.string()); }

// Lowers ASCII letters only; other characters stay as they are. The results serve as keys and
// group names, so changing the folding changes which names count as equal.
std::u16string Lower(std::u16string_view text) {
  std::u16string result(text);
  for (auto& c : result)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return result;
}

bool IsXmlWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

std::u16string TrimWhite(std::u16string_view text) {
  while (!text.empty() && IsXmlWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlWhite(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

// `present` tells an absent attribute from an empty one, since both return an empty string; the
// suffix default and the bootstrap depend on the difference. xmlGetProp returns a copy that must
// be released with xmlFree after the conversion.
std::u16string Attribute(xmlNode* node, const char* name, bool& present) {
  present = xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
  if (!present) return {};
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::u16string result = value ? Utf8ToUtf16(reinterpret_cast<const char*>(value)) : std::u16string();
  xmlFree(value);
  return result;
}

// Gathers the text of the node and everything below it. The buffer belongs to the caller, so it is
// converted first and freed afterwards.
std::u16string Content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::u16string result = value ? Utf8ToUtf16(reinterpret_cast<const char*>(value)) : std::u16string();
  xmlFree(value);
  return result;
}

// The element's qualified name as written, prefix included.
std::string QualifiedElementName(xmlNode* node) {
  // A prefixed element such as x:file gives "x:file", so it does not compare equal to the plain
  // "file" that GetTestSuites looks for.
  std::string name = reinterpret_cast<const char*>(node->name);
  if (node->ns && node->ns->prefix) name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
  return name;
}

std::u16string Join(const std::u16string& base, std::u16string_view relative) {
  if (!relative.empty() && relative.front() == u'/') return std::u16string(relative);
  if (base.empty()) return std::u16string(relative);
  return base + u"/" + std::u16string(relative);
}

// Resolves "." and ".." by text alone, without touching the disk, and drops trailing slashes but
// keeps a lone "/". With base /p, "tests/../lib/" becomes /p/lib, and an empty relative part
// becomes /p itself.
std::u16string FullPath(const std::u16string& base, std::u16string_view relative) {
  std::u16string text = FromPath(ToPath(Join(base, relative)).lexically_normal());
  while (text.size() > 1 && text.back() == u'/') text.pop_back();
  return text;
}

// fnmatch returns 0 for a match. With no flags set, "*" also matches a leading dot, and the
// comparison is case-sensitive.
bool NameMatches(const std::u16string& pattern, const fs::path& name) {
  return ::fnmatch(Utf16ToUtf8(pattern).c_str(), name.string().c_str(), 0) == 0;
}

// Directories below `root` (not the root) whose name matches, at any depth;
// links to directories are not followed, so the search ends.
void MatchingDirectories(const fs::path& root, const std::u16string& pattern, std::vector<std::u16string>& found) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
  std::vector<fs::path> matches;
  for (; !error && it != end; it.increment(error)) {
    // is_directory looks through a link while is_symlink looks at the link itself, so both are
    // needed to leave out links that point to directories.
    if (!it->is_directory(error) || it->is_symlink(error)) continue;
    if (NameMatches(pattern, it->path().filename())) matches.push_back(it->path());
  }
  // The iteration order of a directory is unspecified; sorting gives the same suite directories in
  // the same order on each run.
  std::sort(matches.begin(), matches.end());
  for (const auto& path : matches) found.push_back(FromPath(path));
}

// Compares without regard to case and ignores one leading backslash of the written name. `text`
// must be passed without that backslash, or nothing matches.
bool SameName(const Syntax::QualifiedName& name, std::u16string_view text) {
  std::u16string written = name.ToString();
  if (!written.empty() && written.front() == u'\\') written.erase(0, 1);
  return OrdinalIgnoreCase::Equals(written, text);
}

// Reads the name from a direct or a translated class reference. Other kinds of type reference give
// null, which callers have to check.
const Syntax::QualifiedName* ClassNameOf(Ast::TypeRef* type) {
  if (auto* plain = FastCast<Ast::ClassTypeRef>(type)) return &plain->ClassName();
  if (auto* translated = FastCast<Ast::TranslatedTypeRef>(type)) return &translated->ClassName();
  return nullptr;
}

// The form used in the `seen` sets of the inheritance walks: lower case without a leading
// backslash, so \App\Foo and app\foo are the same class.
std::u16string Key(const Syntax::QualifiedName& name) {
  std::u16string text = Lower(name.ToString());
  if (!text.empty() && text.front() == u'\\') text.erase(0, 1);
  return text;
}

// Cuts at the last dot only, so /a/Foo.test.php gives "Foo.test". A dot in first position is kept,
// so ".php" stays ".php" rather than becoming empty.
std::u16string FileNameWithoutExtension(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::u16string(name);
}

// Makes doc comments into the doc-comment subsystem's blocks, so that their
// tags can be read.
class DocNodesFactory final : public Ast::BasicNodesFactory {
 public:
  using BasicNodesFactory::BasicNodesFactory;
  // HasTestAnnotation and GetGroups find tags by casting entries to TestTag, GroupTag and
  // UnknownTag, so they depend on the blocks this override creates.
  std::shared_ptr<Ast::IDocBlock> CreateDocBlock(Text::Span span, std::u16string_view text) override {
    return DocComments::DocBlockFactory::Instance().CreateDocBlock(span, text);
  }
};

}  // namespace

// ---- configuration ----

std::vector<PhpUnitTestSuite> PhpUnitParser::GetTestSuites(const std::u16string& configuration,
                                                           std::optional<std::u16string>& bootstrap, const DiscoveryLog& log) {
  std::vector<PhpUnitTestSuite> suites;
  bootstrap.reset();
  const fs::path path = ToPath(configuration);
  std::error_code error;
  // A missing configuration gives no suites and no warning, unlike one that exists but cannot be
  // read or parsed.
  if (!fs::is_regular_file(path, error)) return suites;
  auto warn = [&log](const std::u16string& text) {
    if (log) log(true, text);
  };
  // The size is checked before the content is loaded, so an oversized file is never read into
  // memory by this function.
  const auto size = fs::file_size(path, error);
  if (error || size > static_cast<uintmax_t>(MaxConfigurationBytes)) {
    warn(u"The PHPUnit configuration " + configuration + u" is not read: it cannot be read or is larger than 1 MB.");
    return suites;
  }
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // A failed open shows up here. An empty file does not: inserting nothing sets the fail state
    // on `buffer`, not on `in`, so it goes on and is reported as XML that is not well-formed.
    if (!in) {
      warn(u"The PHPUnit configuration " + configuration + u" cannot be read.");
      return suites;
    }
    bytes = buffer.str();
  }
  // No DTD is loaded and no entity substituted: a configuration reads no
  // other file and opens no connection.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  xmlDoc* document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
  if (!document) {
    warn(u"The PHPUnit configuration " + configuration + u" is not well-formed XML.");
    return suites;
  }
  // The three guards are destroyed in reverse order: the XPath result, then its context, then the
  // document. The result's nodes belong to the document, so the document has to go last.
  struct FreeDocument {
    xmlDoc* document;
    ~FreeDocument() { xmlFreeDoc(document); }
  } freeDocument{document};
  const std::u16string base = FromPath(path.parent_path());
  if (xmlNode* root = xmlDocGetRootElement(document)) {
    bool present = false;
    const std::u16string text = Attribute(root, "bootstrap", present);
    // The bootstrap is set only when the attribute exists, and is resolved against the
    // configuration's directory, not the process's working directory.
    if (present) bootstrap = FullPath(base, text);
  }
  xmlXPathContext* context = xmlXPathNewContext(document);
  if (!context) return suites;
  struct FreeContext {
    xmlXPathContext* context;
    ~FreeContext() { xmlXPathFreeContext(context); }
  } freeContext{context};
  // Unprefixed names in XPath match only elements in no namespace. Suites are found in document
  // order, and that order carries through to the files and the results.
  xmlXPathObject* selected = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//phpunit/testsuites/testsuite"), context);
  if (!selected) return suites;
  struct FreeObject {
    xmlXPathObject* object;
    ~FreeObject() { xmlXPathFreeObject(object); }
  } freeObject{selected};
  // nodesetval may be null when nothing matches, so it is tested before the count is read.
  const int count = selected->nodesetval ? selected->nodesetval->nodeNr : 0;
  for (int i = 0; i < count; ++i) {
    xmlNode* element = selected->nodesetval->nodeTab[i];
    PhpUnitTestSuite suite;
    bool present = false;
    std::u16string name = Attribute(element, "name", present);
    if (present) suite.Name = TrimWhite(name);
    for (xmlNode* child = element->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      const std::string qualified = QualifiedElementName(child);
      if (qualified == "file") {
        const std::u16string text = TrimWhite(Content(child));
        // Wildcards are expanded for directories only; a file entry with "*" is left out.
        if (text.find(u'*') != std::u16string::npos) continue;
        suite.Files.push_back(Join(base, text));
      } else if (qualified == "directory") {
        TestSuiteDirectory directory;
        bool has = false;
        std::u16string prefix = Attribute(child, "prefix", has);
        directory.Prefix = has ? TrimWhite(prefix) : std::u16string();
        std::u16string suffix = Attribute(child, "suffix", has);
        // A missing suffix means ".php", but one that is present and empty stays empty and then
        // accepts any ending. CollectFiles still asks for ".php" by itself.
        directory.Suffix = has ? TrimWhite(suffix) : std::u16string(u".php");
        // Spaces, tabs and slashes only: a text between line breaks names
        // no directory.
        std::u16string_view text;
        const std::u16string content = Content(child);
        // `text` is a view into `content`, which is why the string is held in a named variable
        // until the path and the pattern have been copied out.
        text = content;
        auto trimmed = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'/'; };
        while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
        while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
        const size_t star = text.find(u'*');
        if (star == std::u16string_view::npos) {
          directory.Path = FullPath(base, text);
          suite.Directories.push_back(std::move(directory));
          continue;
        }
        const size_t slash = text.rfind(u'/');
        if (slash != std::u16string_view::npos && star < slash) continue;
        // Without a slash the fixed part is empty, and FullPath then gives the configuration's own
        // directory, so "Mod*" is searched for from there.
        const std::u16string fixed = FullPath(base, slash == std::u16string_view::npos ? std::u16string_view() : text.substr(0, slash));
        const std::u16string pattern(slash == std::u16string_view::npos ? text : text.substr(slash + 1));
        if (!fs::is_directory(ToPath(fixed), error)) continue;
        std::vector<std::u16string> found;
        MatchingDirectories(ToPath(fixed), pattern, found);
        // Each match becomes a suite directory of its own with the same prefix and suffix. One
        // match may lie inside another, and the `seen` map in CollectFiles keeps their files from
        // being listed twice.
        for (auto& match : found) suite.Directories.push_back({std::move(match), directory.Prefix, directory.Suffix});
      }
    }
    if (suite.HasAnyCondition()) suites.push_back(std::move(suite));
  }
  return suites;
}

// Returns pointers to elements of `suites`, so the vector must not be resized or replaced while
// they are in use. A file can belong to several suites.
std::vector<const PhpUnitTestSuite*> PhpUnitParser::FindTestSuites(std::u16string_view path,
                                                                   const std::vector<PhpUnitTestSuite>& suites) {
  std::vector<const PhpUnitTestSuite*> result;
  for (const auto& suite : suites) {
    bool covers = false;
    for (const auto& file : suite.Files)
      if (OrdinalIgnoreCase::Equals(file, path)) covers = true;
    for (const auto& directory : suite.Directories) {
      if (covers) break;
      // The added slash makes the comparison stop at a whole directory name: /p/tests covers
      // /p/tests/A.php but not /p/tests2/A.php.
      const std::u16string start = directory.Path + u"/";
      covers = OrdinalIgnoreCase::StartsWith(path, start) && OrdinalIgnoreCase::EndsWith(path, directory.Suffix);
    }
    if (covers) result.push_back(&suite);
  }
  return result;
}

// ---- discoverer ----

struct TestCaseDiscoverer::ParsedFile {
  // Keeps alive what the raw tree pointers rely on. Destroying a ParsedFile invalidates each node
  // pointer taken from its unit.
  std::shared_ptr<Syntax::CodeSourceUnit> Unit;
  std::unique_ptr<DocNodesFactory> Factory;
  std::shared_ptr<const Text::LineBreaks> Lines;
};

TestCaseDiscoverer::TestCaseDiscoverer(std::u16string phpunitXmlPath, DiscoveryLog log)
    : path_(std::move(phpunitXmlPath)), log_(std::move(log)) {
  // An empty path is refused at once, because suite paths and Pest class names are derived from
  // the directory of this path.
  if (path_.empty()) throw std::invalid_argument("phpunitXmlPath");
}

TestCaseDiscoverer::~TestCaseDiscoverer() = default;

// Case-sensitive: phpunit.xml.dist counts, phpunit.xml.DIST does not. EnumerateTests applies its
// bootstrap check only to such files.
bool TestCaseDiscoverer::IsDist() const { return path_.size() >= 5 && path_.ends_with(u".dist"); }

// Returns a tree owned by parsed_, or null when the file cannot be read or gives no tree. The
// pointer holds until parsed_ is cleared.
Ast::GlobalCode* TestCaseDiscoverer::Parse(const std::u16string& path) {
  std::ifstream in(ToPath(path), std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return nullptr;
  auto file = std::make_unique<ParsedFile>();
  std::u16string code = Utf8ToUtf16(buffer.str());
  // The line table is built first because the next statement moves `code` into the unit.
  file->Lines = Text::LineBreaks::Create(code);
  file->Unit = std::make_shared<Syntax::CodeSourceUnit>(std::move(code), path, static_cast<Syntax::LanguageFeatures>(0x1fff0));
  file->Factory = std::make_unique<DocNodesFactory>(file->Unit);
  file->Unit->Parse(file->Factory.get(), nullptr);
  Ast::GlobalCode* root = file->Unit->Ast();
  if (!root) return nullptr;
  // The size before push_back is the index the new entry will get. LineOf uses it to reach the
  // line table, so parsed_ and parsedByUnit_ must be cleared together.
  parsedByUnit_[file->Unit.get()] = parsed_.size();
  parsed_.push_back(std::move(file));
  return root;
}

// The tables count lines from 0 and the result counts from 1. An offset on the first line gives 0
// and returns 1, which is also the answer when the unit has no line table.
int32_t TestCaseDiscoverer::LineOf(const Ast::LangElement& element, const Syntax::SourceUnit* unit) {
  const int32_t start = element.Span().Start;
  int32_t line = 0;
  if (auto found = parsedByUnit_.find(unit); found != parsedByUnit_.end()) {
    parsed_[found->second]->Lines->TryGetLineAtPosition(start, line);
  } else if (auto* lines = dynamic_cast<const Text::ILineBreaks*>(unit)) {
    lines->TryGetLineAtPosition(start, line);
  }
  return line + 1;
}

bool TestCaseDiscoverer::IsWellKnownPhpUnitTestClass(const Syntax::QualifiedName& name) {
  return SameName(name, u"PHPUnit\\Framework\\TestCase") || SameName(name, u"PHPUnit_Framework_Test") ||
         SameName(name, u"PHPUnit\\Framework\\Test");
}

// Lists the type itself, then its base class and interfaces, depth first. A name is added before
// its declaration is looked up, so a class extending PHPUnit\Framework\TestCase is recognized even
// if the framework's source cannot be resolved.
std::vector<Syntax::QualifiedName> TestCaseDiscoverer::ResolveClassInheritance(Ast::TypeDecl& type) {
  std::vector<Syntax::QualifiedName> names;
  std::unordered_set<std::u16string> seen;
  std::function<void(const Syntax::QualifiedName&, Ast::TypeDecl*)> add = [&](const Syntax::QualifiedName& name,
                                                                             Ast::TypeDecl* declaration) {
    // Stops at a name already met. This ends cyclic inheritance and keeps an interface reached by
    // two routes from being listed twice.
    if (!seen.insert(Key(name)).second) return;
    names.push_back(name);
    if (!declaration) declaration = ResolveClass(name);
    if (!declaration) return;
    if (auto* base = declaration->BaseClass()) add(base->ClassName(), nullptr);
    for (auto* implemented : declaration->ImplementsList()) add(implemented->ClassName(), nullptr);
  };
  add(type.QualifiedName(), &type);
  return names;
}

// Takes the type's own methods first, then those of each base class that can be resolved. The
// `seen` set ends the walk if a class turns out to be its own ancestor.
std::vector<Ast::MethodDecl*> TestCaseDiscoverer::EnumerateMethods(Ast::TypeDecl& type) {
  std::vector<Ast::MethodDecl*> methods;
  std::unordered_set<std::u16string> seen;
  for (Ast::TypeDecl* current = &type; current && seen.insert(Key(current->QualifiedName())).second;) {
    for (auto* member : current->Members())
      if (auto* method = FastCast<Ast::MethodDecl>(member)) methods.push_back(method);
    current = current->BaseClass() ? ResolveClass(current->BaseClass()->ClassName()) : nullptr;
  }
  return methods;
}

bool TestCaseDiscoverer::IsTestClass(Ast::NamedTypeDecl& type, std::u16string_view filePath) {
  const auto modifiers = static_cast<uint32_t>(type.Modifiers());
  if ((modifiers & (0x20 | 0x80 | 0x400)) != 0) return false;
  const std::u16string name = type.Name().Name.ToString();
  // The class name must end with the file's name, ignoring case. In FooTest.php, FooTest and
  // MyFooTest pass, and Helper does not.
  if (!OrdinalIgnoreCase::EndsWith(name, FileNameWithoutExtension(filePath))) return false;
  if (auto* base = type.BaseClass()) {
    const std::u16string simple = Lower(base->ClassName().Name().ToString());
    // A base class whose short name contains "test", such as KernelTestCase, is accepted without
    // resolving it. This saves the walk over all ancestors below, which may have to look up other
    // classes.
    if (simple.find(u"test") != std::u16string::npos) return true;
    if (IsWellKnownPhpUnitTestClass(base->ClassName())) return true;
  }
  for (const auto& ancestor : ResolveClassInheritance(type))
    if (IsWellKnownPhpUnitTestClass(ancestor)) return true;
  return false;
}

// Besides the test tag, an unknown tag named exactly "scenario" marks a test; that comparison is
// case-sensitive.
bool TestCaseDiscoverer::HasTestAnnotation(Ast::IDocBlock* doc) {
  if (!doc) return false;
  for (auto* entry = doc->FirstEntry(); entry; entry = entry->Next()) {
    if (dynamic_cast<DocComments::TestTag*>(entry)) return true;
    if (auto* unknown = dynamic_cast<DocComments::UnknownTag*>(entry); unknown && unknown->NameView() == u"scenario") return true;
  }
  return false;
}

bool TestCaseDiscoverer::IsTestAttribute(const Ast::LangElement& element) {
  for (auto* group : Ast::AstExtensions::GetAttributes(element))
    for (auto* attribute : group->Attributes())
      if (auto* name = ClassNameOf(attribute->ClassRef()); name && SameName(*name, u"PHPUnit\\Framework\\Attributes\\Test"))
        return true;
  return false;
}

bool TestCaseDiscoverer::IsTestMethod(const Ast::MethodDecl& method) {
  const auto modifiers = static_cast<uint32_t>(method.Modifiers());
  if ((modifiers & (1 | 2 | 0x20)) != 0) return false;
  const std::u16string name = method.Name().Name.ToString();
  // The name alone is enough and is the cheapest check, so it precedes the doc comment and the
  // attributes. Case is ignored, and a method named just "test" qualifies.
  if (name.size() >= 4 && OrdinalIgnoreCase::Equals(std::u16string_view(name).substr(0, 4), u"test")) return true;
  if (HasTestAnnotation(Ast::PHPDocBlockHelper::FindDocComment(method))) return true;
  return IsTestAttribute(method);
}

std::vector<std::u16string> TestCaseDiscoverer::GetGroups(const Ast::LangElement* element) {
  std::vector<std::u16string> groups;
  // Keeps the first occurrence and the order of discovery. The comparison is exact, so "Db" and
  // "db" are two groups.
  auto add = [&groups](std::u16string group) {
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(std::move(group));
  };
  for (const Ast::LangElement* current = element; current;) {
    for (auto* group : Ast::AstExtensions::GetAttributes(*current))
      for (auto* attribute : group->Attributes()) {
        const auto* name = ClassNameOf(attribute->ClassRef());
        if (!name) continue;
        const auto& parts = name->Namespaces();
        // Requires exactly the three namespace parts PHPUnit\Framework\Attributes, so a Group
        // attribute from another namespace adds nothing.
        if (parts.size() != 3 || !OrdinalIgnoreCase::Equals(parts[0].Value(), u"PHPUnit") ||
            !OrdinalIgnoreCase::Equals(parts[1].Value(), u"Framework") ||
            !OrdinalIgnoreCase::Equals(parts[2].Value(), u"Attributes"))
          continue;
        const std::u16string simple = name->Name().ToString();
        if (OrdinalIgnoreCase::Equals(simple, u"Group")) {
          const auto& arguments = attribute->CallSignature().Parameters;
          // The argument may be written by name or stand first: #[Group('db')] and #[Group(name:
          // 'db')] both give "db". A value that is not a string literal is skipped.
          const int32_t index = Syntax::SyntaxFacts::FindArgument(&arguments, u"name", 0);
          std::u16string value;
          if (index >= 0 && static_cast<size_t>(index) < arguments.size() &&
              Syntax::SemanticEqualityExtensions::IsStringLiteral(arguments[static_cast<size_t>(index)].GetExpression(), value))
            add(value);
        } else if (OrdinalIgnoreCase::Equals(simple, u"Small") || OrdinalIgnoreCase::Equals(simple, u"Medium") ||
                   OrdinalIgnoreCase::Equals(simple, u"Large")) {
          // Lowered so that the attribute #[Small] and the doc tag @small both give the group
          // "small", which `add` then stores once.
          add(Lower(simple));
        }
      }
    if (auto* doc = Ast::PHPDocBlockHelper::FindDocComment(*current)) {
      for (auto* entry = doc->FirstEntry(); entry; entry = entry->Next()) {
        if (auto* group = dynamic_cast<DocComments::GroupTag*>(entry)) {
          const std::u16string text = TrimWhite(group->DescriptionView());
          if (!text.empty()) add(text);
        } else if (auto* unknown = dynamic_cast<DocComments::UnknownTag*>(entry)) {
          const std::u16string lower = Lower(unknown->NameView());
          if (lower == u"large" || lower == u"medium" || lower == u"small") add(lower);
        }
      }
    }
    // Moves out from the element to its containing type, so a method also gets the groups of the
    // class it is written in. Null ends the loop, and the comparison below ends it for an element
    // that reports itself as its container.
    const Ast::LangElement* outer = current->ContainingType();
    if (outer == current) break;
    current = outer;
  }
  return groups;
}

// Walks with an explicit stack, so nesting uses no call stack. `seen` and `count` are shared by
// all directories of a run: a file in two suites is listed once, and the limit applies to the
// total, not to one directory.
void TestCaseDiscoverer::CollectFiles(const TestSuiteDirectory& directory, std::vector<std::u16string>& files,
                                      std::unordered_map<std::u16string, bool>& seen, int32_t& count) {
  struct Item {
    fs::path Path;
    int32_t Depth;
  };
  std::vector<Item> work{{ToPath(directory.Path), 0}};
  std::unordered_set<std::string> visited;
  while (!work.empty()) {
    Item item = std::move(work.back());
    work.pop_back();
    std::error_code error;
    // Each directory once by its canonical path: a link back to an ancestor
    // ends there.
    fs::path canonical = fs::canonical(item.Path, error);
    if (error || !fs::is_directory(canonical, error)) continue;
    if (!visited.insert(canonical.string()).second) continue;
    if (item.Depth > MaxDepth) {
      Log(false, u"Test discovery stops below " + FromPath(item.Path) + u": deeper than 64 directories.");
      continue;
    }
    // The listing's own file types: no further call per entry but for links.
    std::vector<std::pair<fs::path, bool>> entries;
    fs::directory_iterator it(canonical, error), end;
    if (error) {
      Log(false, u"Test discovery skips " + FromPath(item.Path) + u": it cannot be listed.");
      continue;
    }
    for (; !error && it != end; it.increment(error)) {
      // A separate code for the type query: a failure on one entry makes it count as a file, while
      // a failure in `error` would end the whole loop.
      std::error_code typeError;
      entries.emplace_back(it->path().filename(), it->is_directory(typeError));
    }
    // Sorts by name so that the order of files, and with it the order of tests, does not depend on
    // the file system.
    std::sort(entries.begin(), entries.end());
    std::vector<fs::path> subdirectories;
    for (const auto& [entry, isDirectory] : entries) {
      // Listed under the directory's own name, so a configured link keeps
      // the path the suites are written with.
      const fs::path shown = item.Path / entry;
      if (isDirectory) {
        subdirectories.push_back(shown);
        continue;
      }
      const std::u16string name = FromPath(entry);
      if (!OrdinalIgnoreCase::EndsWith(name, u".php")) continue;
      if (!directory.Prefix.empty() && !OrdinalIgnoreCase::StartsWith(name, directory.Prefix)) continue;
      const std::u16string path = FromPath(shown.lexically_normal());
      // The prefix is tested on the file name but the suffix on the whole path, so a suffix may
      // contain a directory part: "Unit/ATest.php" matches /p/tests/Unit/ATest.php.
      if (!OrdinalIgnoreCase::EndsWith(path, directory.Suffix)) continue;
      if (count >= MaxFiles) {
        Log(false, u"Test discovery stops at 100000 files.");
        return;
      }
      // The key is lowered while the list keeps the path as first found, so two paths that differ
      // only in ASCII case count as one file.
      if (seen.emplace(Lower(path), true).second) {
        files.push_back(path);
        ++count;
      }
    }
    // The first subdirectory is walked first.
    for (auto sub = subdirectories.rbegin(); sub != subdirectories.rend(); ++sub) work.push_back({*sub, item.Depth + 1});
  }
}

std::vector<PhpUnitTestCase> TestCaseDiscoverer::EnumerateTests() {
  std::optional<std::u16string> bootstrap;
  suites_ = PhpUnitParser::GetTestSuites(path_, bootstrap, log_);
  std::vector<PhpUnitTestCase> result;
  std::error_code error;
  // With a .dist configuration, a bootstrap that is named but does not exist means no tests at
  // all. Without a bootstrap attribute the run goes on.
  if (IsDist() && bootstrap && !fs::exists(ToPath(*bootstrap), error)) return result;
  std::vector<std::u16string> files;
  std::unordered_map<std::u16string, bool> seen;
  int32_t count = 0;
  for (const auto& suite : suites_) {
    for (const auto& file : suite.Files)
      if (seen.emplace(Lower(file), true).second) files.push_back(file);
    for (const auto& directory : suite.Directories) CollectFiles(directory, files, seen, count);
  }
  // These pointers end up in the results. They refer to suites_, which the next call to
  // EnumerateTests replaces, so results of an earlier run must not use their suites after that.
  std::vector<const PhpUnitTestSuite*> all;
  for (const auto& suite : suites_) all.push_back(&suite);
  for (const auto& file : files) {
    if (file.size() < 4 || !OrdinalIgnoreCase::EndsWith(file, u".php")) continue;
    const size_t before = result.size();
    try {
      CreatePhpUnitTestCases(result, file, all);
    } catch (const std::exception& failure) {
      Log(false, u"Test discovery skips the rest of " + file + u": " + Utf8ToUtf16(failure.what()));
    }
    if (keepTrees_) continue;
    // The nodes are about to be freed with parsed_, so the pointers of the tests added for this
    // file are cleared first. Tests of earlier files had theirs cleared in their own round.
    for (size_t i = before; i < result.size(); ++i) {
      result[i].Method = nullptr;
      result[i].Container = nullptr;
    }
    parsed_.clear();
    parsedByUnit_.clear();
  }
  return result;
}

void TestCaseDiscoverer::CreatePhpUnitTestCases(std::vector<PhpUnitTestCase>& result, const std::u16string& path,
                                                const std::vector<const PhpUnitTestSuite*>& suites) {
  if (path.empty()) throw std::invalid_argument("sourcepath");
  Ast::GlobalCode* tree = ParseSourceFile(path);
  if (!tree) return;
  std::vector<const PhpUnitTestSuite*> fileSuites;
  // With a single suite its files need no path test, as each of them came from that suite.
  if (suites.size() == 1) {
    fileSuites = suites;
  } else {
    fileSuites = PhpUnitParser::FindTestSuites(path, suites_);
  }
  std::vector<Ast::NamedTypeDecl*> types;
  // Collects types at the top level and in namespace bodies, at any namespace depth. Types
  // declared inside functions or conditional blocks are not looked at.
  std::function<void(const Syntax::ArrayRef<Ast::Statement*>&)> select = [&](const Syntax::ArrayRef<Ast::Statement*>& statements) {
    for (auto* statement : statements) {
      if (auto* type = FastCast<Ast::NamedTypeDecl>(statement))
        types.push_back(type);
      else if (auto* ns = FastCast<Ast::NamespaceDecl>(statement); ns && ns->Body())
        select(ns->Body()->Statements());
    }
  };
  select(tree->Statements());
  const size_t before = result.size();
  const Syntax::SourceUnit* unit = tree->SourceUnit();
  for (auto* type : types) {
    if (!IsTestClass(*type, unit ? std::u16string_view(unit->FilePath()) : std::u16string_view(path))) continue;
    for (auto* method : EnumerateMethods(*type)) {
      if (!IsTestMethod(*method)) continue;
      PhpUnitTestCase test;
      // An inherited method may come from another file. FilePath and Line then tell where the
      // method is written, while ClassFilePath and ClassName tell which test class runs it.
      const Syntax::SourceUnit* methodUnit = method->ContainingSourceUnit();
      if (!methodUnit) methodUnit = unit;
      test.Name = method->Name().Name.ToString();
      test.FilePath = methodUnit ? methodUnit->FilePath() : path;
      test.Line = LineOf(*method, methodUnit);
      test.Groups = GetGroups(method);
      test.Method = method;
      test.Container = type;
      test.ClassName = type->QualifiedName();
      test.ClassFilePath = unit ? unit->FilePath() : path;
      test.Suites = fileSuites;
      result.push_back(std::move(test));
    }
  }
  // Pest is tried only if this file added no PHPUnit test, so one file never mixes the two kinds.
  if (result.size() == before && SupportsPest()) SelectPestTestsToList(result, path, tree, fileSuites, {});
}

void TestCaseDiscoverer::SelectPestTestsToList(std::vector<PhpUnitTestCase>& result, const std::u16string& path,
                                               Ast::LangElement* scope, const std::vector<const PhpUnitTestSuite*>& suites,
                                               const std::u16string& prefix) {
  std::vector<Ast::DirectFcnCall*> calls;
  // The calls are gathered before any is handled. Those inside a describe closure are handled by
  // the recursive call below, with the closure's body as its scope.
  Syntax::QueryExtensions::ForEachInScope(scope, [&calls](Ast::LangElement* element) {
    if (auto* call = FastCast<Ast::DirectFcnCall>(element)) calls.push_back(call);
  });
  const Syntax::SourceUnit* unit = scope->ContainingSourceUnit();
  for (auto* call : calls) {
    // Only plain calls count: $x->it('a'), Foo\it('a') and the callable form it(...) are all
    // passed over by this check and the two after it.
    if (call->IsMemberOf()) continue;
    const auto name = call->FullName();
    if (!name.WrittenName.Namespaces().empty()) continue;
    const auto& arguments = call->CallSignature().Parameters;
    if (arguments.size() == 1 && (arguments[0].GetFlags() & Ast::ActualParam::IsCallableConvert) != 0) continue;
    auto argument = [&arguments](std::u16string_view named, int32_t position) -> Ast::Expression* {
      const int32_t index = Syntax::SyntaxFacts::FindArgument(&arguments, named, position);
      if (index < 0 || static_cast<size_t>(index) >= arguments.size()) return nullptr;
      return arguments[static_cast<size_t>(index)].GetExpression();
    };
    const std::u16string simple = Lower(name.WrittenName.Name().ToString());
    std::u16string description;
    if (simple == u"it" || simple == u"test") {
      if (!Syntax::SemanticEqualityExtensions::IsStringLiteral(argument(u"description", 0), description)) continue;
      // it('adds') is named "it adds" and test('adds') just "adds". Inside describe('sum') the
      // first becomes "`sum` → it adds".
      const std::u16string word = simple == u"it" ? u"it " : u"";
      // The class name Pest gives the file: its path below the configuration.
      Syntax::QualifiedName fileClass;
      // For a configuration in /p, the file /p/tests/Feature/Sum.php becomes tests\Feature\Sum. A
      // file outside that directory leaves the class name empty.
      const std::u16string root = FromPath(ToPath(path_).parent_path()) + u"/";
      if (OrdinalIgnoreCase::StartsWith(path, root)) {
        std::u16string relative = path.substr(root.size());
        const size_t dot = relative.rfind(u'.');
        const size_t slash = relative.rfind(u'/');
        // The dot has to come after the last slash, or a dot in a directory name would cut the
        // path short: v1.2/Sum has no extension to remove.
        if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) relative.resize(dot);
        std::replace(relative.begin(), relative.end(), u'/', u'\\');
        fileClass = Syntax::QualifiedName::Parse(relative, true);
      }
      PhpUnitTestCase test;
      test.Name = prefix + word + description;
      test.FilePath = unit ? unit->FilePath() : path;
      test.Line = LineOf(*call, unit);
      test.Groups = GetGroups(call);
      test.Suites = suites;
      test.FileClassName = fileClass;
      test.ClassName = fileClass;
      auto* closure = FastCast<Ast::LambdaFunctionExpr>(argument(u"closure", 1));
      if (closure) {
        test.Method = closure;
        test.ClassFilePath = test.FilePath;
        result.push_back(std::move(test));
        continue;
      }
      // A second argument that is not a closure, for example a variable, gives no test.
      if (arguments.size() >= 2 && arguments[1].GetExpression()) continue;
      // Chained: it('is pending')->skip().
      auto* outer = FastCast<Ast::DirectFcnCall>(call->ContainingElement());
      // Without a closure the call counts only when another call is chained directly to it; a bare
      // it('is pending') statement adds nothing.
      if (outer && outer->IsMemberOf() == call) result.push_back(std::move(test));
    } else if (simple == u"describe" && arguments.size() >= 2) {
      if (!Syntax::SemanticEqualityExtensions::IsStringLiteral(argument(u"description", 0), description)) continue;
      auto* tests = FastCast<Ast::LambdaFunctionExpr>(argument(u"tests", 1));
      if (!tests || !tests->Body()) continue;
      // The body of the describe closure becomes the new scope, and its description becomes the
      // prefix of the tests found there.
      SelectPestTestsToList(result, path, tests->Body(), suites, u"`" + description + u"` \u2192 ");
    }
  }
}

}  // namespace Quillon::PHP::Features::Tests
