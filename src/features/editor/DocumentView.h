#pragma once
// The plain view of one document that a request handler builds for the
// features, after bringing the document's parse up to date: what the features
// read of it, with the server's mappings between the parsed text and the
// client's text passed as callables (the projections live above this layer).
// A view belongs to one request on one thread; it holds its parts alive.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/DocumentRecords.h"
#include "text/Span.h"
#include "text/TextSnap.h"

namespace Quillon::PHP::Nodes::Ast {
class GlobalCodeNode;
}
namespace Quillon::PHP::Nodes::Project {
class IProject;
}
namespace Quillon::PHP::Syntax {
class ParsedUnit;
}
namespace Quillon::PHP::CodeSense::Parser {
class TokensBuffer;
}

namespace Quillon::PHP::Features::Editor {

struct DocumentView {
  using Position = Quillon::LanguageServer::Protocol::Position;
  using Range = Quillon::LanguageServer::Protocol::Range;
  using ITextSnap = Quillon::Text::Snapshot::ITextSnap;

  // A region of a template that the server projects: its language (1 PHP,
  // 2 JavaScript, 3 CSS, 4 Blade) and its two separators, in the client's text.
  struct ProjectedRegion {
    int32_t Language = 1;
    Text::Span Opening;
    Text::Span Closing;
  };

  // The request the view was built for ("quillon/importClassCheck").
  std::u16string Method;
  std::u16string Uri;
  Nodes::Project::IProject* Project = nullptr;
  // The model's node of the file and the unit of its latest parse; either may
  // be missing (a parse that failed, a document not parsed yet).
  std::shared_ptr<Nodes::Ast::GlobalCodeNode> File;
  std::shared_ptr<const Syntax::ParsedUnit> Unit;
  // The snapshot the unit was parsed from.
  std::shared_ptr<const ITextSnap> UnitSnapshot;
  // The text the server parses now (for a template, its PHP projection) and
  // its tokens.
  std::shared_ptr<const ITextSnap> Content;
  std::shared_ptr<CodeSense::Parser::TokensBuffer> Tokens;
  // The client's text: the content itself unless the document is projected.
  std::shared_ptr<const ITextSnap> Source;
  // The projected regions, for a projected document only.
  std::optional<std::vector<ProjectedRegion>> Regions;

  // A span of the content as a range of the client's text; the all-zero
  // range when it cannot be mapped.
  std::function<Range(Text::Span)> MapToSourceRange;
  // A position of the client's text as an offset of the content; negative
  // when it cannot be mapped.
  std::function<int32_t(Position)> MapFromSource;

  bool IsProjected() const { return Regions.has_value(); }
};

}  // namespace Quillon::PHP::Features::Editor
