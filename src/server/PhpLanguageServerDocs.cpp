// Doc-comment snippets, to-do comments and test discovery: the handlers that
// turn the editor's requests into calls of the features in
// features/docblock, features/todo and features/tests and their answers back
// into protocol records.
#include <optional>
#include <string>
#include <vector>

#include "features/editor/DocumentView.h"
#include "features/editor/EncodingHelper.h"
#include "features/editor/SpanUtils.h"
#include "features/todo/ToDoProvider.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/FileSystem.h"
#include "platform/MemoryStream.h"
#include "platform/Utf.h"
#include "server/PhpLanguageServer.h"
#include "server/protocol/QuillonRecords.h"
#include "text/LineBreaks.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace Records = ::Quillon::LanguageServer::Protocol::Quillon;
using Frame::TextDocument::ClientUri;
using Platform::CancellationToken;

namespace {

// Files larger than this are not read for their notes: the read queue
// refuses them as well, so the model holds nothing of them either.
constexpr int64_t kMaxTodoFileSize = 16 * 1024 * 1024;

// The location of a stretch of a document: its URI and the range that the
// given mapping makes of the span.
Lsp::Location ToLocation(const std::u16string& uri, Lsp::Range range) {
  Lsp::Location location;
  location.Uri = uri;
  location.Range = range;
  return location;
}

template <class MapRange>
void AppendNotes(std::vector<Records::TodoLocation>& result, const std::vector<Features::Todo::ToDoNote>& notes,
                 const std::u16string& uri, const MapRange& map) {
  for (const auto& note : notes) {
    Records::TodoLocation todo;
    todo.tag = note.Tag;
    todo.content = note.Content;
    todo.tagRange = map(note.TagSpan);
    todo.location = ToLocation(uri, map(note.Location));
    result.push_back(std::move(todo));
  }
}

// The notes of an open document: its current parsed text, mapped through
// the document's projection to the client's text.
void CollectFromView(std::vector<Records::TodoLocation>& result, const Features::Editor::DocumentView& view,
                     Syntax::LanguageFeatures features) {
  if (!view.Content || !view.MapToSourceRange) return;
  const auto text = view.Content->Text();
  std::vector<Features::Todo::ToDoNote> notes;
  Features::Todo::ToDoProvider::CollectToDoLocations(notes, text.View(), features);
  AppendNotes(result, notes, view.Uri, view.MapToSourceRange);
}

// The notes of a file the editor does not hold, read from disk through the
// project's file system.
void CollectFromDisk(std::vector<Records::TodoLocation>& result, LSP::FileSystem::IFileSystem& fs,
                     const WorkspaceProject& project, const std::u16string& uri) {
  std::u16string path;
  if (!ClientUri(uri).TryGetLocalPath(path)) return;
  if (fs.GetFileSize(path) > kMaxTodoFileSize) return;
  Platform::MemoryStream stream;
  int64_t count = -1;
  try {
    count = fs.ReadFile(path, stream);
  } catch (const std::exception&) {
    return;  // gone or unreadable since it was indexed: no notes
  }
  if (count <= 0 || count > kMaxTodoFileSize) return;
  const auto bytes = stream.Content();
  std::u16string text;
  Editor::EncodingHelper::DetectEncoding(path, bytes, 0, bytes.size(), text);
  std::vector<Features::Todo::ToDoNote> notes;
  Features::Todo::ToDoProvider::CollectToDoLocations(notes, text, project.GuessLanguageFeatures(text));
  if (notes.empty()) return;
  auto lines = Text::LineBreaks::Create(std::u16string_view(text));
  AppendNotes(result, notes, uri, [&lines](Text::Span span) { return SpanUtils::ToRange(span, *lines); });
}

}  // namespace

void PhpLanguageServer::RegisterDocsRequests() {
  using Frame::MethodDescriptor;
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Records::DiscoverTodosParams>,
                                                   std::vector<Records::TodoLocation>>(
      *this, "quillon/discoverTodos",
      [this](const std::optional<Records::DiscoverTodosParams>& params, CancellationToken token) {
        std::vector<Records::TodoLocation> result;
        if (params && params->textDocument) {
          if (!params->textDocument->Uri) return result;
          auto document = GetOpenedDocument(ClientUri(*params->textDocument->Uri));
          if (!document) return result;
          auto view = BuildDocumentView(*document, u"quillon/discoverTodos");
          if (!view.Unit) return result;
          CollectFromView(result, view, document->LanguageFeatures());
          return result;
        }
        auto project = Project();
        if (!project) return result;
        auto fs = Services() ? Services()->GetService<LSP::FileSystem::IFileSystem>() : nullptr;
        for (const auto& file : project->Files()) {
          token.ThrowIfCancellationRequested();
          // Only files the server parses: archives and other nodes hold no notes.
          const auto* code = dynamic_cast<const Nodes::Ast::GlobalCodeNode*>(file.get());
          if (!code || !code->GlobalCodeElement()) continue;
          const std::u16string uri(code->Name());
          if (uri.empty()) continue;
          if (auto document = GetOpenedDocument(ClientUri(uri))) {
            auto view = BuildDocumentView(*document, u"quillon/discoverTodos");
            CollectFromView(result, view, document->LanguageFeatures());
          } else if (fs) {
            CollectFromDisk(result, *fs, *project, uri);
          }
        }
        return result;
      }));
}

}  // namespace Quillon::PHP::LanguageServer
