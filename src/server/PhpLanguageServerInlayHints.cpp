// Inlay hints ("textDocument/inlayHint", on a pool task) and the values a
// stopped debugger shows inline ("quillon/resolveAutos" and the protocol's
// "textDocument/inlineValue", on the request loop).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "analysis/flow/LocalsTable.h"
#include "features/editor/DocumentView.h"
#include "features/editor/SpanUtils.h"
#include "features/inlay/InlayHintProvider.h"
#include "features/inlay/InlineValuesResolver.h"
#include "model/contracts/Tables.h"
#include "model/project/ProjectAnalysis.h"
#include "model/project/ProjectContainer.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Cancellation.h"
#include "platform/FastCast.h"
#include "server/ClientMessages.h"
#include "server/PhpLanguageServer.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace Extension = ::Quillon::PHP::LanguageServer::Protocol::Quillon;
using Frame::TextDocument::ClientUri;
using Platform::CancellationToken;
namespace InlayHints = CodeSense::InlayHints;

namespace {

// Quick typing cancels a request before any work is done.
constexpr auto kInlayHintDelay = std::chrono::milliseconds(500);

// Sleeps in steps of 10 ms instead of once for the full delay, so a cancellation is noticed early:
// a token cancelled after 120 ms throws at about 130 ms, not at 500. The steady clock keeps the
// delay right when the system time is changed. The calling thread is blocked throughout, so this
// belongs on a pool task and not on the request loop.
void Wait(const CancellationToken& token) {
  const auto end = std::chrono::steady_clock::now() + kInlayHintDelay;
  while (std::chrono::steady_clock::now() < end) {
    token.ThrowIfCancellationRequested();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Catches a cancellation that arrived during the last sleep, after which the loop condition ends
  // the loop without another look at the token.
  token.ThrowIfCancellationRequested();
}

// Empty text counts as blank. Only these six ASCII characters are tested, so a no-break space
// makes the text non-blank.
bool IsBlank(std::u16string_view text) {
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != u'\f' && c != u'\v') return false;
  return true;
}

// Strips the same six characters that IsBlank tests, so text that is not blank cannot become empty
// here. The result points into the caller's buffer and is valid only as long as that is.
std::u16string_view Trim(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<Lsp::InlayHint> PhpLanguageServer::ProcessInlayHintRequest(const Lsp::InlayHintParams& params,
                                                                       const CancellationToken& token) {
  SetRequestedFeature(RequestedFeature::InlayHints);
  // The wait comes before the document is looked up and parsed, so the view shows the text as it
  // stands after the pause, and a cancelled request costs no parse.
  Wait(token);
  if (!params.TextDocument || !params.TextDocument->Uri) return {};
  auto document = GetOpenedDocument(ClientUri(*params.TextDocument->Uri));
  if (!document) return {};
  auto view = BuildDocumentView(*document, u"textDocument/inlayHint");
  if (!view.Tokens) return {};
  InlayHints::InlayHintsResolver::Project project;
  // The cast gives null for a view without a project or with another kind of project. The hints
  // are then computed with the record's defaults: no tables, no environment and no Analyse
  // callback set here.
  if (auto* container = dynamic_cast<Nodes::Project::Containers::ProjectContainer*>(view.Project)) {
    project.Tables = container->Tables();
    project.Environment = container->Environment();
    // The callback holds a plain pointer to the container and so must not be used after this
    // request. Each call starts from a fresh analysis context, so nothing carries over between
    // routines.
    project.Analyse = [container](const ControlFlow::IRoutine& routine) {
      Nodes::AnalysisContext context;
      // A result the tables have since outdated still places its hints well.
      return container->Analysis().EnsureRoutineAnalysed(routine, context, 4);
    };
  }
  return InlayHints::InlayHintProvider::GetInlayHints(view, project, params.Range, options_->InlayHintFlags(),
                                                      options_->InsertInlayHintOnDoubleClick(), token);
}

// Both inline-value requests end up here. Of the position only the line is used, and every failed
// precondition answers an empty list.
std::vector<Extension::InlineValue> PhpLanguageServer::ProcessInlineValues(const Extension::ResolveInlineValuesParams& params) {
  std::vector<Extension::InlineValue> values;
  if (!params.uri) return values;
  auto document = GetOpenedDocument(ClientUri(*params.uri));
  if (!document) return values;
  auto view = BuildDocumentView(*document, u"quillon/resolveAutos");
  if (!view.Unit || !view.Unit->Ast() || !view.Tokens || !view.UnitSnapshot) return values;
  const auto& snapshot = *view.UnitSnapshot;
  const int32_t line = params.position.Line;
  // A line equal to Count() is still accepted; only a negative or larger number is turned away
  // before the line's span is computed.
  if (line < 0 || line > snapshot.Count()) return values;
  const Text::Span lineSpan = Text::TextUtils::GetLineSpan(snapshot, line);
  // The spans that come back are offsets into the whole file, so the resolver gets the full text
  // together with the line's span, not just the text of that line.
  const std::u16string text(snapshot.GetText(Text::Span(0, snapshot.TextLength())));
  auto* file = const_cast<Syntax::Ast::GlobalCode*>(view.Unit->Ast());
  for (const auto& found : CodeSense::DebugInlines::InlineValuesResolver::Resolve(file, lineSpan, text)) {
    if (IsBlank(found.Expression) || found.Span.Start < 0) continue;
    Extension::InlineValue value;
    // A view with a range mapper has its spans translated to the client's document; otherwise the
    // snapshot's own line breaks turn the offsets into a range. The range covers the span as
    // found, while the expression below is trimmed.
    value.range = view.MapToSourceRange ? view.MapToSourceRange(found.Span) : SpanUtils::ToRange(found.Span, snapshot);
    value.expression = std::u16string(Trim(found.Expression));
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<Lsp::InlineValueEvaluatableExpression> PhpLanguageServer::ProcessInlineValueRequest(const Lsp::InlineValueParams& params) {
  std::vector<Lsp::InlineValueEvaluatableExpression> result;
  if (!params.TextDocument || !params.TextDocument->Uri) return result;
  Extension::ResolveInlineValuesParams stopped;
  stopped.uri = params.TextDocument->Uri;
  // The start of the stopped location picks the line, even when the location spans several.
  stopped.position = params.Context.stoppedLocation.Start;
  for (auto& value : ProcessInlineValues(stopped)) {
    if (value.range.Start < params.Range.Start || value.range.End > params.Range.End) continue;
    result.push_back(Lsp::InlineValueEvaluatableExpression{value.range, std::move(value.expression)});
  }
  return result;
}

void PhpLanguageServer::OnProjectRefreshed(int level) {
  // The hints shown while the workspace loaded lacked what it declares.
  if (level == 3) MessageWriterExtensions::SendInlayHintRefresh(*this);
}

// Only the inlay-hint handler passes its token on, since it is the one that waits. The two
// inline-value handlers ignore theirs.
void PhpLanguageServer::RegisterInlayHintRequests() {
  RegisterRequest<Lsp::InlayHintParams, std::vector<Lsp::InlayHint>>(
      "textDocument/inlayHint",
      [this](const Lsp::InlayHintParams& params, CancellationToken token) { return ProcessInlayHintRequest(params, token); });
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<Extension::ResolveInlineValuesParams, std::vector<Extension::InlineValue>>(
      *this, "quillon/resolveAutos",
      [this](const Extension::ResolveInlineValuesParams& params, CancellationToken) { return ProcessInlineValues(params); }));
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<Lsp::InlineValueParams, std::vector<Lsp::InlineValueEvaluatableExpression>>(
      *this, "textDocument/inlineValue",
      [this](const Lsp::InlineValueParams& params, CancellationToken) { return ProcessInlineValueRequest(params); }));
}

}  // namespace Quillon::PHP::LanguageServer
