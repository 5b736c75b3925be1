// Hover, document and workspace symbols and the type hierarchy: the
// handlers turn the protocol's parameters into a document view or the
// workspace project and hand them to the editor features. Hover and symbols
// run on the request loop, the three type-hierarchy requests on pool tasks
// (each on its own thread's class graph). A document that is not open, a
// caret that maps nowhere or parameters without a document answer null or
// an empty array, never an error.
#include <optional>
#include <string>
#include <vector>

#include "features/editor/DocumentView.h"
#include "features/editor/NodeUtils.h"
#include "frame/ClientUri.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpTextDocument.h"
#include "server/ServerOptions.h"
#include "server/WorkspaceProject.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "server/protocol/WorkspaceRecords.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace PhpLsp = ::Quillon::PHP::LanguageServer::Protocol;
using Features::Editor::HoverOptions;
using Features::Editor::NodeUtils;
using Frame::TextDocument::ClientUri;
using Platform::CancellationToken;

namespace {

// Cancellation leaves the handler as an exception, so a cancelled request is told apart from one
// that answers null. The type-hierarchy handlers call this once, as their first step, because the
// token may be cancelled while the task still waits for a pool thread. Nothing checks the token
// again after that.
void ThrowIfCancelled(const CancellationToken& token) {
  if (token.IsCancellationRequested()) throw Platform::OperationCanceledException();
}

}  // namespace

// The handlers capture this, so the server has to outlive the method table they are added to. They
// read options_ and project_ on each request, which lets a changed setting or project count from
// the next request on.
void PhpLanguageServer::RegisterHoverRequests() {
  using Frame::MethodDescriptor;
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Lsp::TextDocumentPositionParams>, std::optional<Lsp::Hover>>(
      *this, "textDocument/hover",
      [this](const std::optional<Lsp::TextDocumentPositionParams>& params, CancellationToken) -> std::optional<Lsp::Hover> {
        // The order of the tests matters: each one makes the next dereference valid, and the URI
        // is read only after all three have passed.
        if (!params || !params->TextDocument || !params->TextDocument->Uri) return std::nullopt;
        auto document = GetOpenedDocument(ClientUri(*params->TextDocument->Uri));
        if (!document) return std::nullopt;
        auto view = BuildDocumentView(*document, u"textDocument/hover");
        // Four of the hover settings travel in this record. HoverParameters() goes to GetHover as
        // an argument of its own, so a new hover setting has to be wired up here as well as in the
        // settings table.
        HoverOptions options;
        options.FullParameterNames = options_->HoverParametersFullName();
        options.ContainingClass = options_->HoverContainingClass();
        options.FullName = options_->HoverFullName();
        options.Documentation = options_->HoverDocumentation();
        return NodeUtils::GetHover(view, params->Position, options_->HoverParameters(), options, HasClientFeature("phpx"));
      }));

  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Lsp::DocumentSymbolParams>, std::vector<Lsp::DocumentSymbol>>(
      *this, "textDocument/documentSymbol",
      [this](const std::optional<Lsp::DocumentSymbolParams>& params, CancellationToken) -> std::vector<Lsp::DocumentSymbol> {
        // The return type is a plain vector, so missing parameters and a closed document both
        // answer an empty array here, where hover answers null.
        if (!params || !params->TextDocument || !params->TextDocument->Uri) return {};
        auto document = GetOpenedDocument(ClientUri(*params->TextDocument->Uri));
        if (!document) return {};
        auto view = BuildDocumentView(*document, u"textDocument/documentSymbol");
        return NodeUtils::GetDocumentSymbols(view, options_->OutlineShowNamespaces());
      }));

  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Lsp::WorkspaceSymbolParams>, std::vector<Lsp::SymbolInformation>>(
      *this, "workspace/symbol",
      [this](const std::optional<Lsp::WorkspaceSymbolParams>& params, CancellationToken) -> std::vector<Lsp::SymbolInformation> {
        // The local copy shares ownership of the project, so it stays alive for the whole search
        // even if project_ is reassigned meanwhile.
        auto project = project_;
        if (!project) return {};
        // Missing parameters or a missing query do not end the request. They search with an empty
        // string, and FindWorkspaceSymbols decides what that matches.
        const std::u16string query = params && params->Query ? *params->Query : std::u16string();
        // A file has to pass two filters. The project's ignore rules work on local paths, so a URI
        // that has no local path skips them and is judged by the search excludes alone. The lambda
        // refers to the local project variable and must not be kept beyond this handler.
        auto keep = [this, &project](std::u16string_view uri) {
          std::u16string path;
          if (ClientUri(uri).TryGetLocalPath(path) && project->IsIgnoredFileName(path)) return false;
          return !IsSearchExclude(uri);
        };
        // Below the verbose level this stays an empty std::function. Calling an empty one throws,
        // so the search has to test it first; in return no trace line needs to be built or
        // converted to UTF-8.
        std::function<void(std::u16string_view)> trace;
        if (Trace() == Frame::TraceOptions::Verbose)
          trace = [this](std::u16string_view line) {
            Frame::LanguageServerExtensions::Trace(*this, Platform::Utf16ToUtf8(line), ::MessageType::Info);
          };
        return NodeUtils::FindWorkspaceSymbols(project, project.get(), query, keep, trace);
      }));

  AddMethod(MethodDescriptor::CreateAsyncRequestHandler<std::optional<PhpLsp::TypeHierarchyPrepareParams>,
                                                        std::optional<std::vector<PhpLsp::TypeHierarchyItem>>>(
      *this, "textDocument/prepareTypeHierarchy",
      [this](const std::optional<PhpLsp::TypeHierarchyPrepareParams>& params,
             CancellationToken token) -> std::optional<std::vector<PhpLsp::TypeHierarchyItem>> {
        ThrowIfCancelled(token);
        if (!params || !params->TextDocument || !params->TextDocument->Uri) return std::nullopt;
        auto document = GetOpenedDocument(ClientUri(*params->TextDocument->Uri));
        if (!document) return std::nullopt;
        auto view = BuildDocumentView(*document, u"textDocument/prepareTypeHierarchy");
        PhpLsp::TypeHierarchyItem item;
        // The item is filled through the last argument and is used only when the call returns
        // true. A caret that is not on a resolvable type therefore answers null, not a list
        // holding a blank item.
        if (!NodeUtils::ResolveTypeHierarchyAt(view, params->Position, item)) return std::nullopt;
        return std::vector<PhpLsp::TypeHierarchyItem>{std::move(item)};
      }));

  AddMethod(MethodDescriptor::CreateAsyncRequestHandler<std::optional<PhpLsp::TypeHierarchyParams>,
                                                        std::optional<std::vector<PhpLsp::TypeHierarchyItem>>>(
      *this, "typeHierarchy/supertypes",
      [this](const std::optional<PhpLsp::TypeHierarchyParams>& params,
             CancellationToken token) -> std::optional<std::vector<PhpLsp::TypeHierarchyItem>> {
        ThrowIfCancelled(token);
        // This runs on a pool task, so the copy keeps the project alive until the answer is built.
        auto project = project_;
        // No document is looked up: the client sends back an item it got from an earlier answer,
        // and the item and the project are all this needs. A null answer means one of the two was
        // absent, while a type without supertypes is left to GetSupertypes.
        if (!params || !params->Item || !project) return std::nullopt;
        return NodeUtils::GetSupertypes(*project, *params->Item);
      }));

  AddMethod(MethodDescriptor::CreateAsyncRequestHandler<std::optional<PhpLsp::TypeHierarchyParams>,
                                                        std::optional<std::vector<PhpLsp::TypeHierarchyItem>>>(
      *this, "typeHierarchy/subtypes",
      [this](const std::optional<PhpLsp::TypeHierarchyParams>& params,
             CancellationToken token) -> std::optional<std::vector<PhpLsp::TypeHierarchyItem>> {
        ThrowIfCancelled(token);
        auto project = project_;
        // The same preconditions as for supertypes apply; only the direction of the lookup
        // differs.
        if (!params || !params->Item || !project) return std::nullopt;
        return NodeUtils::GetSubtypes(*project, *params->Item);
      }));
}

}  // namespace Quillon::PHP::LanguageServer
