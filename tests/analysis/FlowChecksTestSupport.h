#pragma once
// Snippets run through the project's analysis of one file with chosen check
// flags and target PHP version, and the flow checks' reports of them.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/flow/MergedTableNodes.h"
#include "model/contracts/Environments.h"
#include "model/contracts/Providers.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "platform/Utf.h"
#include "support/TestEnvironments.h"
#include "support/TestProject.h"

namespace Quillon::Testing::FlowChecks {

namespace Errors = PHP::ControlFlow::Analysis::Errors;
using PHP::ControlFlow::Analysis::ErrorList;

using Quillon::Testing::LibraryReferences;
using Quillon::Testing::TargetEnvironment;

// A project whose files are checked with the given flags; it keeps what the
// analysis of the last file handed over. With `builtins` set before its first
// use it references PHP's built-ins.
class ChecksProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"checks"; }
  std::u16string ProjectDir() const override { return u"/p"; }
  int32_t WarningFlags(const PHP::Syntax::SourceUnit*) const override { return flags; }
  void UpdateAnalysisErrors(const ProjectNs::FileNodePtr&, ErrorList errors) override { last = std::move(errors); }
  std::vector<std::shared_ptr<PHP::Nodes::Providers::IProjectReferences>> ResolveReferences() const override {
    if (!library) return {};
    return {std::make_shared<LibraryReferences>(library)};
  }
  int32_t flags = 1 | 2;
  // The library the project references, if any (set before the first file).
  std::shared_ptr<PHP::Nodes::Library::LibraryNode> library;
  ErrorList last;
};

struct Report {
  ErrorList errors;
  std::u16string code;
  // The codes in report order.
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const auto& e : errors) codes.push_back(e->Info().Code());
    return codes;
  }
  std::vector<std::shared_ptr<Errors::CommonError>> Of(int32_t code) const {
    std::vector<std::shared_ptr<Errors::CommonError>> found;
    for (const auto& e : errors)
      if (e->Info().Code() == code) found.push_back(e);
    return found;
  }
  size_t Count(int32_t code) const { return Of(code).size(); }
  // The source text an error covers.
  std::string Text(const Errors::CommonError& e) const {
    const auto span = e.Span();
    if (span.Start < 0 || span.Length < 0 || static_cast<size_t>(span.Start + span.Length) > code.size()) return "<invalid>";
    return Platform::Utf16ToUtf8(code.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length)));
  }
  std::string Dump() const {
    std::string out;
    for (const auto& e : errors) out += std::to_string(e->Info().Code()) + " '" + Text(*e) + "' " + Platform::Utf16ToUtf8(e->ToString()) + "\n";
    return out;
  }
};

struct Options {
  int32_t flags = 1 | 2;
  std::optional<std::pair<int32_t, int32_t>> target;
  std::u16string path = u"/p/src/a.php";
  // PHP's built-ins, or another library in their place.
  bool builtins = false;
  std::shared_ptr<PHP::Nodes::Library::LibraryNode> library;
};

// Analyses the snippet (and the files before it, for their declarations).
inline Report Check(const std::string& code, Options options = {}, const std::vector<std::string>& others = {}) {
  ChecksProject project;
  project.flags = options.flags;
  project.library = options.library ? options.library : options.builtins ? LibraryReferences::Builtins() : nullptr;
  if (options.target) project.SetEnvironment(std::make_shared<TargetEnvironment>(options.target->first, options.target->second));
  std::vector<Parsed> files;
  int n = 0;
  for (const std::string& other : others) {
    const std::u16string text = Platform::Utf8ToUtf16(other);
    files.push_back(Parse(text, u"/p/src/other" + Platform::Utf8ToUtf16(std::to_string(n++)) + u".php", &project));
    project.UpdateNode(files.back().node, text, ProjectNs::ContainerUpdateFlags::None);
  }
  Report report;
  report.code = Platform::Utf8ToUtf16(code);
  files.push_back(Parse(report.code, options.path, &project));
  project.UpdateNode(files.back().node, report.code, ProjectNs::ContainerUpdateFlags::None);
  project.Analysis().AnalyseNode(files.back().node);
  report.errors = project.last;
  project.Analysis().Dispose();
  return report;
}

}  // namespace Quillon::Testing::FlowChecks
