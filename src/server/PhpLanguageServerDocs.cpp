// Doc-comment snippets, to-do comments and test discovery: the handlers that
// turn the editor's requests into calls of the features in
// features/docblock, features/todo and features/tests and their answers back
// into protocol records.
#include <optional>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

#include "features/docblock/PHPDocSnippet.h"
#include "features/editor/DocumentView.h"
#include "features/editor/EncodingHelper.h"
#include "features/editor/SpanUtils.h"
#include "features/PathUtils2.h"
#include "features/tests/WorkspaceTestCaseDiscoverer.h"
#include "features/todo/ToDoProvider.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/FileSystem.h"
#include "platform/MemoryStream.h"
#include "platform/Utf.h"
#include "server/ClientMessages.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpSourceUnit.h"
#include "server/PhpTextDocument.h"
#include "server/TextProjection.h"
#include "server/VersionStamp.h"
#include "server/protocol/QuillonRecords.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"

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
  if (!Features::Todo::ToDoProvider::MayHoldTodo(bytes)) return;
  std::u16string text;
  Editor::EncodingHelper::DetectEncoding(path, bytes, 0, bytes.size(), text);
  std::vector<Features::Todo::ToDoNote> notes;
  Features::Todo::ToDoProvider::CollectToDoLocations(notes, text, project.GuessLanguageFeatures(text));
  if (notes.empty()) return;
  auto lines = Text::LineBreaks::Create(std::u16string_view(text));
  AppendNotes(result, notes, uri, [&lines](Text::Span span) { return SpanUtils::ToRange(span, *lines); });
}

bool IsWhite(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

Features::DocSnippets::PHPDocSnippetSettings SnippetSettings(const ServerOptions& options) {
  // The option slots in the order the settings are read: package, class,
  // property, function, variable, getter and setter.
  auto read = [&options](int kind) {
    auto json = options.DocSnippet(kind);
    return Features::DocSnippets::PHPDocSnippetSetting::FromJson(json ? std::string_view(*json) : std::string_view("null"), false);
  };
  Features::DocSnippets::PHPDocSnippetSettings settings;
  settings.Class = read(1);
  settings.Property = read(2);
  settings.Function = read(3);
  settings.Variable = read(4);
  settings.FullyQualified = options.AutoImportDocBlock() == 2;
  return settings;
}

// The edit that turns the typed line `line` of the document into the doc
// comment of the declaration below it; none when no declaration starts on
// the next line or the family's setting is off.
std::optional<Lsp::TextEdit> TryCreateSnippet(const ServerOptions& options, WorkspaceProject& project, PhpTextDocument& document,
                                              int32_t line, bool snippet) {
  auto source = document.Snapshot();
  if (!source) return std::nullopt;
  const auto sourceText = source->Text();
  const std::u16string_view text = sourceText.View();
  if (line < 0 || line > source->Count()) throw Platform::ArgumentOutOfRangeException("line");
  const Text::Span typed = Text::TextUtils::GetLineSpan(*source, line);
  // The typed line becomes an empty one: every later line keeps its number.
  std::u16string changed;
  changed.reserve(text.size() + 1);
  changed.append(text.substr(0, static_cast<size_t>(typed.Start)));
  changed.push_back(u'\n');
  changed.append(text.substr(static_cast<size_t>(typed.End())));
  auto changedLines = Text::LineBreaks::Create(changed);
  if (line + 1 > changedLines->Count()) return std::nullopt;
  const Text::Span next = Text::TextUtils::GetLineSpan(*changedLines, line + 1);
  auto temporary = std::make_shared<PhpTextDocument>(&project, document.Uri(),
                                                     Quillon::Text::Snapshot::TextSnap::Create(nullptr, std::move(changed), 0),
                                                     document.LanguageFeatures(), VersionStamp::NowTicks(), -1);
  temporary->ParseDirty(u"docblock snippet");
  auto unit = temporary->ParsedUnit();
  if (!unit || !unit->Ast()) return std::nullopt;
  Text::Span target, replaced;
  if (!TrackingExtensions::TryMapFromSource(*temporary, next, target)) return std::nullopt;
  if (!TrackingExtensions::TryMapFromSource(document, typed, replaced)) return std::nullopt;
  Features::DocSnippets::DeclarationResolver resolver(target);
  for (auto* statement : unit->Ast()->Statements()) resolver.VisitElement(statement);
  Features::DocSnippets::PHPDocSnippet doc(&project, resolver);
  if (!doc.Declaration()) return std::nullopt;
  std::shared_ptr<const ITextSnap> original;
  if (!TextProjectionExtensions::HasSourceSnapshot(document, original) || !original)
    throw Platform::InvalidOperationException("no source snapshot");
  // The declaration's line in the client's text: both texts number their
  // lines alike, the projection may move columns.
  int32_t declarationLine = 0;
  if (auto unitLines = unit->ContentSnapshot()) {
    const auto position = SpanUtils::ToPosition(doc.DeclarationStart(), *unitLines);
    auto content = document.ContentSnapshotValue();
    int32_t sourceOffset = -1;
    if (content && TextProjectionExtensions::TryMapToSource(document, SpanUtils::GetPos(position, *content), sourceOffset, true))
      original->TryGetLineAtPosition(sourceOffset, declarationLine);
  }
  const auto indentation = TextSnapExtensions::GetLineIndentationString(*original, declarationLine);
  auto built = doc.BuildText(SnippetSettings(options), indentation, snippet);
  if (!built) return std::nullopt;
  Lsp::TextEdit edit;
  edit.Range = TextProjectionExtensions::MapToSourceDocumentRange(document, replaced, false);
  edit.NewText = *built + u"\n";
  return edit;
}

std::u16string ClassNameText(const Syntax::QualifiedName& name) {
  std::u16string text = name.ToString();
  if (!text.empty() && text.front() == u'\\') text.erase(0, 1);
  return text;
}

// One record per test and suite it belongs to.
void AppendResults(std::vector<Records::TestCaseResult>& result, const Features::Tests::PhpUnitTestCase& test) {
  for (const auto* suite : test.Suites) {
    Records::TestCaseResult record;
    record.SuiteName = suite->Name;
    record.ClassName = ClassNameText(test.ClassName);
    const std::u16string file = Editor::PathUtils2::ToUri(test.FilePath);
    record.ClassFileName = test.ClassFilePath.empty() ? file : Editor::PathUtils2::ToUri(test.ClassFilePath);
    record.MethodName = test.Name;
    record.FileName = file;
    record.LineNumber = test.Line;
    record.Groups = test.Groups;
    result.push_back(std::move(record));
  }
}

}  // namespace

void PhpLanguageServer::OnDocBlockTyped(WorkspaceProject& project, PhpTextDocument& document,
                                        const std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap>& snapshot,
                                        std::u16string_view text, std::int32_t position) {
  if ((options_->CompletionFlags() & 0x100) == 0) return;
  if (text != u"*" && text != u"* */") return;
  int32_t line = 0;
  if (!snapshot || !snapshot->TryGetLineAtPosition(position, line)) return;
  const auto all = snapshot->Text();
  const std::u16string_view whole = all.View();
  const Text::Span span = Text::TextUtils::GetLineSpan(*snapshot, line);
  std::u16string_view content = whole.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
  while (!content.empty() && (content.back() == u'\n' || content.back() == u'\r')) content.remove_suffix(1);
  if (!content.empty() && (IsWhite(content.front()) || IsWhite(content.back()))) {
    while (!content.empty() && IsWhite(content.front())) content.remove_prefix(1);
    while (!content.empty() && IsWhite(content.back())) content.remove_suffix(1);
  }
  if (content != u"/**" && content != u"/** */") return;
  auto edit = TryCreateSnippet(*options_, project, document, line, true);
  if (edit) MessageWriterExtensions::SendApplySnippet(MessageWriter(), document.Uri().ToString(), std::move(*edit));
}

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
        // In the project's file order: open documents from their current
        // text here on the loop, the others read from disk in parallel, each
        // into its own slot, so the answer is the same however they run.
        std::vector<std::u16string> closed;
        std::vector<std::vector<Records::TodoLocation>> slots;
        std::vector<size_t> closedSlot;
        for (const auto& file : project->Files()) {
          token.ThrowIfCancellationRequested();
          // Only files the server parses: archives and other nodes hold no notes.
          const auto* code = dynamic_cast<const Nodes::Ast::GlobalCodeNode*>(file.get());
          if (!code || !code->GlobalCodeElement()) continue;
          const std::u16string uri(code->Name());
          if (uri.empty()) continue;
          auto& slot = slots.emplace_back();
          if (auto document = GetOpenedDocument(ClientUri(uri))) {
            auto view = BuildDocumentView(*document, u"quillon/discoverTodos");
            CollectFromView(slot, view, document->LanguageFeatures());
          } else if (fs) {
            closed.push_back(uri);
            closedSlot.push_back(slots.size() - 1);
          }
        }
        tbb::parallel_for(size_t(0), closed.size(), [&](size_t i) {
          if (token.IsCancellationRequested()) return;
          CollectFromDisk(slots[closedSlot[i]], *fs, *project, closed[i]);
        });
        token.ThrowIfCancellationRequested();
        for (auto& slot : slots)
          for (auto& todo : slot) result.push_back(std::move(todo));
        return result;
      }));
  AddMethod(MethodDescriptor::CreateAsyncRequestHandler<std::optional<Records::DiscoverTestsParams>,
                                                        std::vector<Records::TestCaseResult>>(
      *this, "quillon/discoverTests",
      [this](const std::optional<Records::DiscoverTestsParams>& params, CancellationToken token) {
        std::vector<Records::TestCaseResult> result;
        if (!params || !params->phpunitxml || params->phpunitxml->empty()) return result;
        auto project = Project();
        if (!project) return result;
        // The projects hold a tree of every workspace file once indexed.
        project->IndexingCompletedTask().Wait();
        token.ThrowIfCancellationRequested();
        std::vector<std::shared_ptr<Nodes::Project::IProject>> projects{project};
        if (auto includePath = TryGetIncludePathProject()) projects.push_back(includePath);
        Features::Tests::WorkspaceTestCaseDiscoverer discoverer(
            *params->phpunitxml, projects, [this](bool warning, const std::u16string& text) {
              MessageWriter().WriteMessage(text, warning ? MessageType::Warning : MessageType::Log);
            });
        // The records carry all a client is told: the trees go file by file.
        discoverer.SetKeepTrees(false);
        discoverer.SetSupportsPest(Features::Tests::WorkspaceTestCaseDiscoverer::KnowsPest(project.get()));
        for (const auto& test : discoverer.EnumerateTests()) AppendResults(result, test);
        return result;
      }));
}

}  // namespace Quillon::PHP::LanguageServer
