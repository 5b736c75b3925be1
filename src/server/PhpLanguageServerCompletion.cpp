// "textDocument/completion" and "completionItem/resolve": the open document's
// view goes to the completion provider, whose last list answers the resolve.
// Both run on the request loop, one at a time.
#include <memory>

#include "features/completion/CompletionProvider.h"
#include "features/editor/DocumentView.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpTextDocument.h"
#include "server/protocol/LanguageFeatureRecords.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
using Frame::TextDocument::ClientUri;
using Platform::CancellationToken;

// Both handlers capture the same provider through a shared pointer, which keeps it alive for as
// long as either is registered. Sharing it matters: a resolve handler with a provider of its own
// would have no list to look the item up in.
void PhpLanguageServer::RegisterCompletionRequests() {
  using Frame::MethodDescriptor;
  auto provider = std::make_shared<Features::Completion::CompletionProvider>();
  AddMethod(MethodDescriptor::CreateRequestHandler<Lsp::CompletionParams, Lsp::CompletionList>(
      *this, "textDocument/completion", [this, provider](const Lsp::CompletionParams& params, CancellationToken) {
        // The item list is created at once, so a request without a URI or for a document that is
        // not open gets an empty list and not an absent one.
        Lsp::CompletionList empty;
        empty.Items.emplace();
        if (!params.TextDocument || !params.TextDocument->Uri) return empty;
        auto document = GetOpenedDocument(ClientUri(*params.TextDocument->Uri));
        if (!document) return empty;
        auto view = BuildDocumentView(*document, u"textDocument/completion");
        // A request without a context passes 0, which is no trigger kind of the protocol (those
        // start at 1), and an empty character.
        const int32_t trigger = params.context ? static_cast<int32_t>(params.context->triggerKind) : 0;
        std::u16string character = params.context ? params.context->triggerCharacter.value_or(u"") : u"";
        return provider->Complete(view, params.Position, trigger, character);
      }));
  AddMethod(MethodDescriptor::CreateRequestHandler<Lsp::CompletionItem, Lsp::CompletionItem>(
      *this, "completionItem/resolve",
      [provider](const Lsp::CompletionItem& item, CancellationToken) { return provider->Resolve(item); }));
}

}  // namespace Quillon::PHP::LanguageServer
