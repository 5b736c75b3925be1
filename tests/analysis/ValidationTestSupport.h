#pragma once
// Parsing snippets and running the validator of a PHP version over them, with
// small fakes of what the project answers (classes, environment, Composer).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/validation/AnalysisDriverFactory.h"
#include "analysis/validation/PhpVersionAnalysis.h"
#include "model/composer/ComposerNodesCollection.h"
#include "parser/CodeSourceUnit.h"
#include "parser/CheckingNodesFactory.h"
#include "phpdoc/DocBlock.h"
#include "pcre/RegexPatternChecker.h"
#include "platform/Utf.h"
#include "syntax/Statements.h"

namespace Quillon::Testing {

namespace V = PHP::Language::Nodes::Validation;
using PHP::ControlFlow::Analysis::Errors::CommonError;

// Classes by full name ("App\X"), each with or without a declaration.
class FakeClassLookup final : public V::IClassLookup {
 public:
  std::map<std::u16string, const PHP::Syntax::Ast::TypeDecl*> Classes;
  Result FindClass(const PHP::Syntax::QualifiedName& name) const override {
    auto it = Classes.find(name.ToString());
    if (it == Classes.end()) return {};
    return {true, it->second};
  }
};

class FakeComposer final : public PHP::Composer::ComposerNodesCollection {
 public:
  std::u16string Root;
  PHP::Composer::PsrRule Rule;
  bool TryGetPsrRule(const std::u16string& path, std::u16string& root, PHP::Composer::PsrRule& rule) const override {
    if (!path.starts_with(Root)) return false;
    root = Root;
    rule = Rule;
    return true;
  }
};

class FakeProject final : public V::IValidationProject {
 public:
  FakeClassLookup Graph;
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> Env;
  const FakeComposer* Composer = nullptr;
  const V::IClassLookup& ClassGraph() const override { return Graph; }
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> Environment() const override { return Env; }
  const PHP::Composer::ComposerNodesCollection* ComposerNodes() const override { return Composer; }
};

struct Validated {
  std::shared_ptr<PHP::Syntax::CodeSourceUnit> Unit;
  std::shared_ptr<PHP::Syntax::Ast::PhpNodesFactory> Factory;
  std::vector<std::shared_ptr<CommonError>> Errors;
  // The errors of one code.
  std::vector<std::shared_ptr<CommonError>> Of(int32_t code) const {
    std::vector<std::shared_ptr<CommonError>> r;
    for (const auto& e : Errors)
      if (e->Info().Code() == code) r.push_back(e);
    return r;
  }
  // The source text under a span, in UTF-8.
  std::string Text(const PHP::Text::Span& span) const {
    const auto& code = Unit->Code();
    if (!span.IsValid() || span.End() > static_cast<int32_t>(code.size())) return "<invalid>";
    return Platform::Utf16ToUtf8(code.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length)));
  }
  // "feature|version" of every 6401.
  std::vector<std::string> Features() const {
    std::vector<std::string> r;
    for (const auto& e : Of(6401)) {
      auto args = e->Arguments();
      r.push_back(Platform::Utf16ToUtf8(args[0].ToString()) + "|" + Platform::Utf16ToUtf8(args[1].ToString()));
    }
    return r;
  }
};

// The validators of the tests compile preg patterns as the server's do.
inline const bool kPatternCheckerInstalled = (Library::RegularExpressions::InstallRegexPatternChecker(), true);

// A visitor of the version (major, minor), or the base analysis for {0, 0}.
inline std::unique_ptr<V::BasePhpAnalysis> MakeValidator(int major, int minor, const V::IClassLookup& graph,
                                                         bool reportUnknown = false,
                                                         const V::IValidationProject* project = nullptr) {
  if (major == 0) return std::make_unique<V::BasePhpAnalysis>(&graph, reportUnknown, project);
  return V::AnalysisDriverFactory::CreatePhpAnalysisVisitor({major, minor}, &graph, reportUnknown, project);
}

inline Validated ValidateWith(V::BasePhpAnalysis& visitor, const std::string& code, const std::u16string& path = u"/p/test.php") {
  Validated v;
  visitor.SetErrors(&v.Errors);
  // The checking factory, as the server parses: its reports reach the visitor too.
  v.Unit = std::make_shared<PHP::Syntax::CodeSourceUnit>(Platform::Utf8ToUtf16(code), path,
                                                         PHP::Syntax::LanguageFeatures::Php85Set);
  v.Factory = std::make_shared<PHP::Syntax::Ast::PhpNodesFactory>(v.Unit, &visitor,
                                                                   &PHP::DocComments::DocBlockFactory::Instance());
  v.Factory->SetLanguageLevel(static_cast<int32_t>(PHP::Syntax::LanguageFeatures::Php85Set));
  v.Unit->Parse(v.Factory.get(), &visitor);
  if (v.Unit->Ast()) visitor.VisitGlobalCode(*v.Unit->Ast());
  return v;
}

inline Validated Validate(int major, int minor, const std::string& code, bool reportUnknown = false) {
  static const FakeClassLookup empty;
  auto visitor = MakeValidator(major, minor, empty, reportUnknown);
  return ValidateWith(*visitor, code);
}

}  // namespace Quillon::Testing
