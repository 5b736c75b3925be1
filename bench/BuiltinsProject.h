#pragma once
// A project that references PHP's built-in declarations as a workspace
// project of the server does: the manual books the server selects when no
// setting names any, merged into the one root library every project shares.
// The books are selected and their nodes made once per process, before any
// timed work, as a running server has them when it analyses.
#include <memory>
#include <string>
#include <vector>

#include "model/library/LibraryNode.h"
#include "model/project/ProjectContainer.h"
#include "server/PhpManualCollection.h"
#include "server/ServerSettings.h"

namespace Quillon::Benchmarks {

class BuiltinsProject final : public PHP::Nodes::Project::Containers::ProjectContainer {
 public:
  BuiltinsProject() { SelectBuiltins(); }
  std::u16string ProjectName() const override { return u"test"; }
  std::u16string ProjectDir() const override { return u"/p"; }
  std::vector<std::shared_ptr<PHP::Nodes::Providers::IProjectReferences>> ResolveReferences() const override {
    return {std::make_shared<PHP::LanguageServer::PhpManualReferences>(const_cast<BuiltinsProject*>(this))};
  }

  // The server's default books, each node of their root library made.
  static void SelectBuiltins() {
    static const bool selected = [] {
      auto& collection = PHP::LanguageServer::PhpManualCollection::Instance();
      collection.SetStubs(PHP::LanguageServer::ServerSettings::DefaultStubs(), false);
      size_t nodes = 0;
      for (const auto& root : collection.Roots())
        if (const auto* library = dynamic_cast<const PHP::Nodes::Library::LibraryNode*>(root.get())) {
          for (const auto& node : library->Functions()) nodes += node != nullptr;
          for (const auto& node : library->Types()) nodes += node != nullptr;
          for (const auto& node : library->Constants()) nodes += node != nullptr;
        }
      return nodes > 0;
    }();
    (void)selected;
  }
};

}  // namespace Quillon::Benchmarks
