// Signature help, semantic tokens, folding ranges and selection ranges: the
// handlers find the open document, bring its parse up to date and hand the
// plain view of it to the features. All run on the request loop.
#include <memory>
#include <optional>
#include <vector>

#include "features/PathUtils2.h"
#include "features/completion/parser/TokensBuffer.h"
#include "features/editor/DocumentView.h"
#include "features/editor/PhpArtifactsProvider.h"
#include "features/editor/SpanUtils.h"
#include "features/folding/FoldingHelper.h"
#include "features/selection/SelectionRangeProvider.h"
#include "features/signatures/SignatureHelpResolver.h"
#include "features/tokens/SemanticTokensProvider.h"
#include "parser/ParsedFileUnit.h"
#include "server/PhpLanguageServer.h"
#include "server/protocol/LanguageFeatureRecords.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace Records = ::Quillon::PHP::LanguageServer::Protocol;
using Frame::TextDocument::ClientUri;
using Platform::CancellationToken;

namespace {

// Gathers the checks that the handlers below share: a missing identifier, a missing URI and a
// document that is not open all give null. The shared pointer keeps the document alive while a
// handler works on it, even if the client closes it.
std::shared_ptr<PhpTextDocument> OpenedDocument(const PhpLanguageServer& server,
                                                const std::shared_ptr<Lsp::TextDocumentIdentifier>& identifier) {
  if (!identifier || !identifier->Uri) return nullptr;
  return server.GetOpenedDocument(ClientUri(*identifier->Uri));
}

}  // namespace

// A client sends only requests that are announced here, so this has to stay in step with the
// handlers added in RegisterSignatureRequests.
void PhpLanguageServer::AddSignatureCapabilities(Lsp::ServerCapabilities& capabilities) const {
  capabilities.foldingRangeProvider = true;
  Lsp::SignatureHelpOptions signatures;
  // The client asks for signature help by itself after these characters: at the start of an
  // argument list and on moving to the next argument.
  signatures.TriggerCharacters = std::vector<char16_t>{u'(', u','};
  capabilities.SignatureHelpProvider = std::move(signatures);
  capabilities.SelectionRangeProvider = true;
  Lsp::SemanticTokensOptions tokens;
  Lsp::SemanticTokensLegend legend;
  // Semantic tokens are sent as numbers: the type is an index into this list, and each modifier is
  // a bit at its position in the next one. Both lists therefore have to keep the order that
  // ResolveTokens uses, or the client colors tokens as the wrong kind.
  legend.TokenTypes = Features::Tokens::SemanticTokensProvider::GetTokenTypes();
  legend.TokenModifiers = Features::Tokens::SemanticTokensProvider::GetTokenModifiers();
  tokens.Legend = std::move(legend);
  tokens.Range = true;
  // Announces full requests without deltas, so the client gets the complete token list each time.
  tokens.Full = true;
  capabilities.SemanticTokensProvider = std::move(tokens);
}

void PhpLanguageServer::RegisterSignatureRequests() {
  using Frame::MethodDescriptor;
  using Features::Tokens::SemanticTokensProvider;
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Lsp::TextDocumentPositionParams>, std::optional<Lsp::SignatureHelp>>(
      *this, "textDocument/signatureHelp",
      [this](const std::optional<Lsp::TextDocumentPositionParams>& params, CancellationToken) -> std::optional<Lsp::SignatureHelp> {
        if (!params) return std::nullopt;
        auto document = OpenedDocument(*this, params->TextDocument);
        if (!document) return std::nullopt;
        auto view = BuildDocumentView(*document, u"textDocument/signatureHelp");
        // The tokens and the position mapper are both required, whereas a syntax tree is optional
        // and may be passed on as null below.
        if (!view.Tokens || !view.MapFromSource) return std::nullopt;
        // Turns the client's line and column into an offset in the parsed text. A negative offset
        // means that the position has no counterpart there.
        const int32_t caret = view.MapFromSource(params->Position);
        if (caret < 0) return std::nullopt;
        // The full-name setting of hover is used here too, so changing it affects parameter names
        // in both features.
        return Features::Signatures::SignatureHelpResolver::ResolveSignature(
            view.Unit ? view.Unit->Ast() : nullptr, view.Project, *view.Tokens, caret, options_->HoverParametersFullName());
      }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Records::SemanticTokensParams>,
                                                   std::optional<Records::SemanticTokens>>(
      *this, "textDocument/semanticTokens/full",
      [this](const std::optional<Records::SemanticTokensParams>& params, CancellationToken) -> std::optional<Records::SemanticTokens> {
        if (!params) return std::nullopt;
        auto document = OpenedDocument(*this, params->TextDocument);
        if (!document) return std::nullopt;
        auto view = BuildDocumentView(*document, u"SemanticTokensProvider");
        // No range means the whole document. The range request below makes the same call with the
        // client's range, so both share one implementation and one legend.
        return SemanticTokensProvider::ResolveTokens(view, options_->PhpDocColorMode(), std::nullopt);
      }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Records::SemanticTokensRangeParams>,
                                                   std::optional<Records::SemanticTokens>>(
      *this, "textDocument/semanticTokens/range",
      [this](const std::optional<Records::SemanticTokensRangeParams>& params,
             CancellationToken) -> std::optional<Records::SemanticTokens> {
        if (!params) return std::nullopt;
        auto document = OpenedDocument(*this, params->TextDocument);
        if (!document) return std::nullopt;
        auto view = BuildDocumentView(*document, u"SemanticTokensProvider");
        return SemanticTokensProvider::ResolveTokens(view, options_->PhpDocColorMode(), params->Range);
      }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Records::FoldingRangeParams>,
                                                   std::optional<std::vector<Records::FoldingRange>>>(
      *this, "textDocument/foldingRange",
      [this](const std::optional<Records::FoldingRangeParams>& params,
             CancellationToken token) -> std::optional<std::vector<Records::FoldingRange>> {
        // Cancellation answers null here and does not throw. It is tested once, before the
        // document is parsed.
        if (!params || token.IsCancellationRequested()) return std::nullopt;
        auto document = OpenedDocument(*this, params->textDocument);
        if (!document) return std::nullopt;
        auto view = BuildDocumentView(*document, u"textDocument/foldingRange");
        std::vector<Records::FoldingRange> result;
        // Templates fold by their tokens alone until their directives fold.
        if (!Editor::PathUtils2::IsBladeFile(view.Uri) && view.Unit)
          Features::Folding::FoldingHelper::CollectFoldingRanges(&result, view.Unit.get(), view.UnitSnapshot, view.Content);
        // The second pass appends to the same list, so folds from the tree and folds from the
        // tokens reach the client together. It also runs when there is no syntax tree.
        if (view.Tokens) {
          // The mapper is passed only for a projected view, where offsets refer to generated text.
          // Null means that they already fit the client's document. The pointer leads into the
          // local view and is valid only during the call.
          const Features::Folding::FoldingHelper::SourceRangeMapper* map =
              view.IsProjected() && view.MapToSourceRange ? &view.MapToSourceRange : nullptr;
          Features::Folding::FoldingHelper::CollectFoldingRanges(&result, *view.Tokens, map);
        }
        return result;
      }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Records::SelectionRangeParams>,
                                                   std::vector<std::shared_ptr<Records::SelectionRange>>>(
      *this, "textDocument/selectionRange",
      [this](const std::optional<Records::SelectionRangeParams>& params,
             CancellationToken) -> std::vector<std::shared_ptr<Records::SelectionRange>> {
        // With no positions there is nothing to answer, so the parse is skipped.
        if (!params || !params->Positions || params->Positions->empty()) return {};
        auto document = OpenedDocument(*this, params->TextDocument);
        if (!document) return {};
        auto view = BuildDocumentView(*document, u"textDocument/selectionRange");
        if (!view.Unit || !view.Unit->Ast()) return {};
        // The regions depend on the document and not on the caret, so they are computed once and
        // reused for all positions.
        const auto regions = Features::Editor::PhpArtifactsProvider::GetPhpArtifacts(&view);
        const SpanUtils::SourceRangeMapper* map = view.IsProjected() && view.MapToSourceRange ? &view.MapToSourceRange : nullptr;
        std::vector<std::shared_ptr<Records::SelectionRange>> result;
        bool any = false;
        // Each position adds exactly one entry, because the protocol matches answers to positions
        // by index. If the second of three positions maps nowhere, the result is a range, a null
        // and a range.
        for (const auto& position : *params->Positions) {
          // The value -1 stands for "no offset". In a view that is not projected regionOffset
          // keeps it, since tree and regions then share one text and offset serves for both.
          int32_t offset = -1, regionOffset = -1;
          if (view.IsProjected()) {
            // The regions are in the client's text, the tree in the projection.
            if (view.MapFromSource) offset = view.MapFromSource(position);
            if (view.Source) regionOffset = SpanUtils::GetPos(position, *view.Source);
          } else {
            // Without a projection the unit's own line breaks give the offset directly.
            offset = SpanUtils::GetPos(position, *view.Unit);
          }
          std::shared_ptr<Records::SelectionRange> range;
          // Without a valid offset the range stays null, but the entry is still added below to
          // keep the indexes aligned.
          if (offset >= 0)
            range = Features::Selection::SelectionRangeProvider::ResolveAt(view.Unit->Ast(), regions, offset, *view.Unit, map,
                                                                           regionOffset);
          any = any || range != nullptr;
          result.push_back(std::move(range));
        }
        // When no position gave a range, the answer is an empty array and not a list of nulls.
        if (!any) return {};
        return result;
      }));
}

}  // namespace Quillon::PHP::LanguageServer
