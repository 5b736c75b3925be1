// GCC 12 warns of a maybe-uninitialised std::function inside libstdc++'s own
// regex compiler, with nothing of this file on the path; the pragma comes
// before the includes because the warning is placed in those headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The variables of every WordPress routine are the compiled variables PHP
// gives its op array, but for the differences the collection means to have:
// by-value use variables of nested closures are not variables of the routine
// that declares the closure (PHP makes them compiled variables there), and
// superglobals, $this, the names of $GLOBALS['x'] in global code and a set
// hook's value are variables here while PHP reaches them otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "FlowStateTestSupport.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/Routines.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "text/Names.h"

namespace {

using namespace Quillon::PHP::ControlFlow;
using namespace Quillon::PHP::ControlFlow::Analysis;
using namespace Quillon::PHP::Syntax::Ast;
namespace Syntax = Quillon::PHP::Syntax;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;

using NameSet = std::set<std::string>;
// Per file, per routine key ("$_main", a lower-case name, "{closure}@line"), the variable sets.
using Routines = std::map<std::string, std::map<std::string, std::vector<NameSet>>>;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The op arrays opcache prints, compiled only (no optimisation), on standard error.
Routines PhpCompiledVariables(const std::string& php, const std::vector<std::string>& files) {
  const std::string list = "/tmp/quillon-cv-" + std::to_string(::getpid()) + ".txt";
  {
    std::ofstream l(list);
    for (const auto& f : files) l << f << "\n";
  }
  // One process per file: compiling declares the file's functions, and
  // WordPress declares some of them in two files.
  const std::string cmd = "while IFS= read -r f; do echo \"@@FILE $f\" >&2; '" + php +
                          "' -d opcache.enable_cli=1 -d opcache.opt_debug_level=0x10000 -d memory_limit=-1 -r "
                          "'opcache_compile_file($argv[1]);' \"$f\"; done < '" + list + "' 2>&1 >/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(list.c_str());
  Routines result;
  std::istringstream in(out);
  std::string line, file, pending, key;
  NameSet* current = nullptr;
  static const std::regex cv(R"(CV\d+\(\$([^)]*)\))");
  static const std::regex range(R"(^     ; .*:(\d+)-(\d+)$)");
  bool headerLines = false;
  while (std::getline(in, line)) {
    if (line.rfind("@@FILE ", 0) == 0) {
      file = line.substr(7);
      current = nullptr;
      continue;
    }
    if (!line.empty() && line[0] != ' ' && line.back() == ':') {
      pending = line.substr(0, line.size() - 1);
      continue;
    }
    if (line.rfind("     ; (lines=", 0) == 0 && !pending.empty()) {
      key = pending == "$_main" ? pending : Lower(pending);
      if (key.ends_with("{closure}")) key = "{closure}";  // "N\\{closure}" in a namespace
      pending.clear();
      headerLines = true;
      current = nullptr;
      continue;
    }
    std::smatch m;
    if (headerLines && std::regex_match(line, m, range)) {
      if (key == "{closure}") key += "@" + m[1].str();
      auto& sets = result[file][key];
      sets.emplace_back();
      current = &sets.back();
      headerLines = false;
      continue;
    }
    if (!current) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), cv); it != std::sregex_iterator(); ++it)
      current->insert((*it)[1].str());
  }
  return result;
}

int32_t LineOf(const Syntax::AstSourceUnit& unit, int32_t position) {
  int32_t line = 0;
  unit.TryGetLineAtPosition(position, line);
  return line + 1;
}

// Names that are variables here and reached otherwise by PHP.
bool OnlyHere(const LocalVariable::VarInfo& v, const std::u16string& text, const IRoutine& routine) {
  if (v.VarName == u"this" || Syntax::VariableName::IsAutoGlobalVariableName(Syntax::VariableName(v.VarName)))
    return true;
  if (v.Kind() == VarKind::Global && v.SpanStart >= 0 && static_cast<size_t>(v.SpanStart) < text.size() &&
      text[static_cast<size_t>(v.SpanStart)] != u'$')
    return true;  // $GLOBALS['x']
  return v.VarName == u"value" && v.Kind() == VarKind::Parameter && dynamic_cast<PropertyHookDecl*>(routine.Element());
}

// By-value use variables of the closures nested directly in the routine.
NameSet NestedByValueUses(LangElement* root) {
  struct Walker : Syntax::TreeVisitor {
    LangElement* Root;
    NameSet Names;
    void VisitElement(LangElement* e) override {
      if (e != Root && (dynamic_cast<FunctionDecl*>(e) || dynamic_cast<MethodDecl*>(e) || dynamic_cast<TypeDecl*>(e)))
        return;
      if (auto* l = dynamic_cast<LambdaFunctionExpr*>(e); l && e != Root) {
        for (FormalParam* u : l->UseParams())
          if (!u->PassedByRef()) Names.insert(Utf16ToUtf8(u->VarName().Value()));
        if (!dynamic_cast<ArrowFunctionExpr*>(l)) return;
      }
      TreeVisitor::VisitElement(e);
    }
  } walker;
  walker.Root = root;
  walker.VisitElement(root);
  return walker.Names;
}

TEST(LocalsWordPressTest, VariablesAreWhatPhpCompiles) {
  const auto files = Quillon::Testing::WordPressFiles();
  const std::string php = Quillon::Testing::FindPhp();
  if (files.empty() || php.empty()) GTEST_SKIP() << "WordPress or php-cli is not installed";
  const Routines compiled = PhpCompiledVariables(php, files);
  ASSERT_FALSE(compiled.empty());

  size_t routines = 0;
  std::vector<std::string> differences;
  for (const std::string& path : files) {
    auto p = FlowStateTesting::ParseFile(Utf8ToUtf16(Quillon::Testing::ReadBytes(path)), Utf8ToUtf16(path));
    std::vector<std::shared_ptr<IRoutine>> all{RoutineFactory::CreateRoutine(*p->Unit->Ast())};
    for (auto* f : p->All<FunctionDecl>()) all.push_back(RoutineFactory::CreateRoutine(f));
    for (auto* m : p->All<MethodDecl>()) all.push_back(RoutineFactory::CreateRoutine(m));
    for (auto* l : p->All<LambdaFunctionExpr>()) all.push_back(RoutineFactory::CreateRoutine(*l));
    std::map<std::string, std::vector<std::pair<NameSet, NameSet>>> ours;  // key -> (names, allowed extra in PHP)
    std::set<std::string> bodiless;
    for (const auto& routine : all) {
      std::shared_ptr<LocalsTable> table;
      std::unique_ptr<LocalsState> state;
      ASSERT_NO_THROW(LocalsTable::Create(*routine, nullptr, {}, table, state)) << path;
      ++routines;
      std::string key;
      LangElement* e = routine->Element();
      if (e->AsGlobalCode()) {
        key = "$_main";
      } else if (dynamic_cast<LambdaFunctionExpr*>(e)) {
        key = "{closure}@" + std::to_string(LineOf(*p->Unit, e->Span().Start));
      } else if (auto* type = routine->TypeCtx()) {
        if (dynamic_cast<AnonymousTypeDecl*>(type)) continue;
        key = Lower(Utf16ToUtf8(type->QualifiedName().ToString() + u"::" + routine->Name().QualifiedName.ToString()));
      } else {
        key = Lower(Utf16ToUtf8(routine->Name().QualifiedName.ToString()));
      }
      if (!routine->Body()) bodiless.insert(key);
      // Names either side may lack: the nested closures' by-value uses, and what is a
      // variable here but reached otherwise by PHP ($GLOBALS['x'] may also be written $x).
      NameSet names, optional = NestedByValueUses(e);
      for (const auto& v : table->Variables()) {
        if (OnlyHere(v, p->Text, *routine)) optional.insert(Utf16ToUtf8(v.VarName));
        else names.insert(Utf16ToUtf8(v.VarName));
      }
      ours[key].emplace_back(std::move(names), std::move(optional));
    }
    auto fileIt = compiled.find(path);
    if (fileIt == compiled.end()) {
      differences.push_back(path + ": not compiled by PHP");
      continue;
    }
    for (auto& [key, sets] : ours) {
      auto it = fileIt->second.find(key);
      if (it == fileIt->second.end() && bodiless.count(key)) continue;  // abstract: no op array
      if (it == fileIt->second.end()) {
        differences.push_back(path + " " + key + ": no op array");
        continue;
      }
      // Routines of one key (closures of one line) are matched in order.
      for (size_t i = 0; i < sets.size() && i < it->second.size(); ++i) {
        const NameSet& mine = sets[i].first;
        const NameSet& theirs = it->second[i];
        for (const auto& n : theirs)
          if (!mine.count(n) && !sets[i].second.count(n) &&
              !Syntax::VariableName::IsAutoGlobalVariableName(Syntax::VariableName(Utf8ToUtf16(n))))
            differences.push_back(path + " " + key + ": PHP only $" + n);
        for (const auto& n : mine)
          if (!theirs.count(n)) differences.push_back(path + " " + key + ": here only $" + n);
      }
    }
  }
  EXPECT_GT(routines, 10000u);
  std::string report;
  for (size_t i = 0; i < differences.size() && i < 40; ++i) report += differences[i] + "\n";
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences, first:\n" << report;
}

}  // namespace
