#pragma once
// A project of small PHP files and the document view of one of them, the way
// a handler builds it for an open document: the caret mark "¦" is taken out
// of the text and kept as an offset.
#include <memory>
#include <string>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "features/editor/DocumentView.h"
#include "features/editor/SpanUtils.h"
#include "model/ast/GlobalCodeNode.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "text/TextSnap.h"

namespace QuillonTest {

namespace Q = ::Quillon;
using Q::PHP::Features::Editor::DocumentView;

inline std::u16string U(std::string_view utf8) { return Q::Platform::Utf8ToUtf16(utf8); }
inline std::string N(std::u16string_view utf16) { return Q::Platform::Utf16ToUtf8(utf16); }

class NodeProject {
 public:
  NodeProject() = default;
  ~NodeProject() {
    views_.clear();
    files_.clear();
  }

  // Adds a file; the first caret mark in it is returned (-1 when none).
  int32_t Add(const std::string& path, std::string code) {
    std::u16string text = U(code);
    int32_t caret = -1;
    if (auto mark = text.find(u'\u00A6'); mark != std::u16string::npos) {
      text.erase(mark, 1);
      caret = static_cast<int32_t>(mark);
    }
    auto parsed = Q::Testing::Parse(text, U(path), &project);
    project.UpdateNode(parsed.node, text, Q::PHP::Nodes::Project::ContainerUpdateFlags::None);
    files_.push_back({U(path), text, std::move(parsed)});
    return caret;
  }

  // The view of a file added before, as a handler builds it.
  const DocumentView& View(const std::string& path) {
    for (auto& file : files_) {
      if (file.path != U(path)) continue;
      auto view = std::make_unique<DocumentView>();
      auto snapshot = Q::Text::Snapshot::TextSnap::Create(nullptr, file.text, 0);
      view->Uri = u"file://" + file.path;
      view->Project = &project;
      auto* node = const_cast<Q::PHP::Nodes::Ast::GlobalCodeNode*>(
          static_cast<const Q::PHP::Nodes::Ast::GlobalCodeNode*>(file.parsed.node.get()));
      view->File = std::shared_ptr<Q::PHP::Nodes::Ast::GlobalCodeNode>(file.parsed.unit, node);
      view->Unit = std::dynamic_pointer_cast<const Q::PHP::Syntax::ParsedUnit>(file.parsed.unit);
      view->UnitSnapshot = snapshot;
      view->Content = snapshot;
      view->Source = snapshot;
      view->Tokens = std::make_shared<Q::PHP::CodeSense::Parser::TokensBuffer>(snapshot, Q::PHP::Syntax::LanguageFeatures::Php85Set);
      view->MapToSourceRange = [snapshot](Q::PHP::Text::Span span) {
        return Q::PHP::LanguageServer::SpanUtils::ToRange(span, *snapshot);
      };
      view->MapFromSource = [snapshot](Q::LanguageServer::Protocol::Position position) {
        return Q::PHP::LanguageServer::SpanUtils::GetPos(position, *snapshot);
      };
      views_.push_back(std::move(view));
      return *views_.back();
    }
    throw std::runtime_error("no such file " + path);
  }

  Q::LanguageServer::Protocol::Position PositionOf(const std::string& path, int32_t offset) {
    for (auto& file : files_)
      if (file.path == U(path)) {
        auto snapshot = Q::Text::Snapshot::TextSnap::Create(nullptr, file.text, 0);
        return Q::PHP::LanguageServer::SpanUtils::ToPosition(offset, *snapshot);
      }
    return {};
  }

  Q::Testing::TestProject project;

 private:
  struct File {
    std::u16string path;
    std::u16string text;
    Q::Testing::Parsed parsed;
  };
  std::vector<File> files_;
  std::vector<std::unique_ptr<DocumentView>> views_;
};

}  // namespace QuillonTest
