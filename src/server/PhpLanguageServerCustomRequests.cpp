// The server's own "quillon/" requests that need nothing more than the
// documents, the projects and the editor features: PHP regions, stub and
// convention catalogues, class-import checks, the project's documents, token
// inspection, virtual documents (Phar entries, manual pages) and the
// validation of debugger watch expressions. All run on the request loop.
#include <optional>
#include <string>
#include <vector>

#include "features/editor/ConventionsCatalogue.h"
#include "features/editor/DocumentView.h"
#include "features/editor/PhpArtifactsProvider.h"
#include "features/editor/SpanUtils.h"
#include "model/project/FileNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "parser/CodeSourceUnit.h"
#include "parser/Lexer.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "platform/StringFormat.h"
#include "platform/Utf.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpManualCollection.h"
#include "server/PhpSourceUnit.h"
#include "server/ServerSettings.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"
#include "text/LineBreaks.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace Records = ::Quillon::PHP::LSP::Protocol::Quillon;
namespace Extension = ::Quillon::PHP::LanguageServer::Protocol::Quillon;
namespace Custom = ::Quillon::LanguageServer::Protocol::Quillon;
using Frame::TextDocument::ClientUri;
using Platform::CancellationToken;
using Syntax::Tokens;

namespace {

// An answer the client shows as it stands: no prefix naming the request.
[[noreturn]] void Refuse(std::u16string_view message) {
  // This throws and so never returns, which lets callers end on it without a return value and
  // rely, further down, on the condition they tested.
  throw Frame::JsonRpc::ErrorResponseException(Platform::Utf16ToUtf8(message), Frame::JsonRpc::ErrorCodes::RequestFailed);
}

// Collects the parser's messages, the first one first.
class MessageSink final : public Errors::IErrorSink<Text::Span> {
 public:
  void Error(const Text::Span&, const Errors::ErrorInfo& info, std::span<const std::u16string> args) override {
    // Messages below severity 2 are dropped, so an expression that raises nothing else still
    // passes ProcessValidateExpression.
    if (info.Severity < 2) return;
    // The text is built here from the format string and its arguments; the span is not kept, as
    // the answer carries the message alone.
    messages.push_back(Platform::FormatMessage(info.FormatString(), args));
  }
  std::vector<std::u16string> messages;
};

bool IsBlank(std::u16string_view text) {
  // An empty text has no character to fail the test and so counts as blank.
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != u'\f' && c != u'\v') return false;
  return true;
}

}  // namespace

Features::Editor::DocumentView PhpLanguageServer::BuildDocumentView(PhpTextDocument& document, std::u16string_view method) {
  // This has to come first: the node, unit and tokens read below should come from the parse that
  // this call brings up to date for the requesting method.
  document.ParseDirty(method);
  Features::Editor::DocumentView view;
  view.Method = std::u16string(method);
  view.Uri = document.Uri().ToString();
  view.Project = document.Project();
  view.File = document.ParsedNodeValue();
  // The unit can be null, and then both unit fields of the view stay unset. Features that need the
  // syntax tree must test for it, as ImportClassCheck does.
  auto unit = document.ParsedUnit();
  if (unit) {
    view.UnitSnapshot = unit->TextSnapshot();
    view.Unit = unit;
  }
  view.Content = document.ContentSnapshotValue();
  view.Tokens = document.Tokens();
  auto projection = document.ProjectionValue();
  // Only a projection with a region mapping fills the regions. Its source text is set only if the
  // projection has one, so Source can stay null here; otherwise the content is its own source.
  if (projection && projection->ProjectionMapping()) {
    std::shared_ptr<const ITextSnap> source;
    if (TextProjectionExtensions::HasSourceSnapshot(*projection, source)) view.Source = source;
    std::vector<Features::Editor::DocumentView::ProjectedRegion> regions;
    for (const auto& artifact : *projection->ProjectionMapping())
      regions.push_back({static_cast<int32_t>(artifact.Language), artifact.OpeningSpan(), artifact.ClosingSpan()});
    view.Regions = std::move(regions);
  } else {
    view.Source = view.Content;
  }
  std::shared_ptr<const ITextProjection> mapping = projection;
  // A document without a projection gets an identity one, so callers map positions the same way
  // for both sorts. The two mapping functions stay empty only if there is neither a projection nor
  // any content, which is why callers test them before use.
  if (!mapping && view.Content) mapping = std::make_shared<IdentityTextProjection>(view.Content);
  if (mapping) {
    // Both lambdas hold the projection by shared pointer, so the view can go on mapping even if
    // the document replaces its projection meanwhile.
    view.MapToSourceRange = [mapping](Text::Span span) { return TextMapping::MapToSourceRange(*mapping, span, false, 0); };
    view.MapFromSource = [mapping](Lsp::Position position) { return TextMapping::MapFromSource(*mapping, position, 1, true); };
  }
  return view;
}

bool PhpLanguageServer::IsSearchExclude(std::u16string_view uriOrPath) {
  auto patterns = options_->SearchExcludes();
  std::shared_ptr<const Editor::ExcludeCollection> exclusions;
  {
    std::lock_guard<std::mutex> guard(searchExcludesLock_);
    // The lists are compared by pointer, not by content, so a setting takes effect when the
    // options hand out a new list. Keeping the old pointer also stops its address from being
    // reused for a different list. The second test covers the first call with no patterns: both
    // pointers are null and equal, yet no collection exists.
    if (patterns != searchExcludesSource_ || !searchExcludes_) {
      auto collection = std::make_shared<Editor::ExcludeCollection>();
      if (patterns) collection->AddExcludes(*patterns);
      searchExcludes_ = std::move(collection);
      searchExcludesSource_ = patterns;
    }
    // The pointer is copied under the lock so that the matching below can run without it; a
    // rebuild by another caller cannot free the collection in use.
    exclusions = searchExcludes_;
  }
  std::u16string relative;
  if (!project_->HasFolderForDocument(uriOrPath, nullptr, &relative)) return false;
  return exclusions->IsExcluded(relative);
}

std::vector<Records::PhpArtifact> PhpLanguageServer::GetArtifacts(const Records::GetPhpArtifactsParams& params) {
  if (!params.TextDocument || !params.TextDocument->Uri) return {};
  auto document = GetOpenedDocument(ClientUri(*params.TextDocument->Uri));
  // A document that is not open gives an empty list, not an error.
  if (!document) return {};
  auto view = BuildDocumentView(*document, u"quillon/phpArtifacts");
  return Features::Editor::PhpArtifactsProvider::GetPhpArtifacts(&view);
}

Extension::GetStubsResponse PhpLanguageServer::GetStubs() const {
  Extension::GetStubsResponse response;
  response.Enabled = PhpManualCollection::Instance().CurrentStubs();
  response.Extensions = Nodes::Builtin::LibraryNodesProvider::GetBookNames();
  response.Stubs = std::vector<std::u16string>();
  response.Defaults = ServerSettings::DefaultStubs();
  return response;
}

Extension::QuillonConventions PhpLanguageServer::GetConventions() const {
  Extension::QuillonConventions conventions;
  for (auto& [key, entry] : Features::Editor::ConventionsCatalogue::Instance().GetConventions())
    conventions.Set(key, Extension::QuillonConvention{entry.Description, entry.Values});
  return conventions;
}

// The unqualified class names written in the range, each once. Null means the check could not be
// made (no open document, tree, tokens or content); an empty list means it was made and found no
// such name.
std::optional<std::vector<std::u16string>> PhpLanguageServer::ImportClassCheck(const Extension::ImportClassParams& params) {
  if (!params.document || !params.document->Uri) return std::nullopt;
  auto document = GetOpenedDocument(ClientUri(*params.document->Uri));
  if (!document) return std::nullopt;
  auto view = BuildDocumentView(*document, u"quillon/importClassCheck");
  if (!view.Unit || !view.Unit->Ast() || !view.Tokens || !view.Content) return std::nullopt;
  // This reads the range as positions in the content and serves as the fallback. The client counts
  // in the source text, so the mapped offsets replace it when both ends map in order: a start of
  // 40 and an end of 52 give a span at 40 of length 12.
  Text::Span span = SpanUtils::ToSpan(params.range, *view.Content);
  if (view.MapFromSource) {
    const int32_t start = view.MapFromSource(params.range.Start), end = view.MapFromSource(params.range.End);
    if (start >= 0 && end >= start) span = Text::Span(start, end - start);
  }
  std::vector<std::u16string> names;
  // The query takes a mutable root; the loop itself only reads the elements.
  auto* root = const_cast<Syntax::Ast::GlobalCode*>(view.Unit->Ast());
  for (Syntax::Ast::LangElement* element : Syntax::QueryExtensions::ElementsIntersectingSpan(root, span)) {
    auto* type = FastCast<Syntax::Ast::TypeRef>(element);
    if (!type) continue;
    // A name written through an alias is the name as written.
    if (auto* translated = FastCast<Syntax::Ast::TranslatedTypeRef>(type))
      if (translated->WrittenType()) type = translated->WrittenType();
    auto* named = FastCast<Syntax::Ast::ClassTypeRef>(type);
    if (!named) continue;
    const auto& name = named->ClassName();
    // Only a bare name can be in need of an import: "Foo" is kept, while "App\Foo" and "\Foo"
    // already say where they belong.
    if (!name.Namespaces().empty() || name.IsFullyQualifiedName()) continue;
    std::u16string text = name.Name().ToString();
    // The linear search keeps the names in the order they are found. The comparison is exact, so
    // "Foo" and "foo" would both be listed.
    if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(std::move(text));
  }
  return names;
}

std::vector<Lsp::TextDocumentIdentifier> PhpLanguageServer::ListFiles() const {
  std::vector<Lsp::TextDocumentIdentifier> documents;
  // Every file node tells its path, a parsed PHP file through its unit.
  for (const auto& file : project_->Files()) {
    const std::u16string_view path = Nodes::Project::FileNodes::GetPath(file.get());
    // A node without a path has nothing the client could identify it by.
    if (path.empty()) continue;
    Lsp::TextDocumentIdentifier identifier;
    identifier.Uri = std::u16string(path);
    documents.push_back(std::move(identifier));
  }
  return documents;
}

std::optional<Custom::ResolveTokenResult> PhpLanguageServer::ProcessResolveToken(
    const std::optional<Custom::ResolveTokenParams>& params) {
  if (!params) throw Platform::ArgumentNullException("params");
  // Source text wins over a document if both are given. This branch touches neither the open
  // documents nor the projects.
  if (params->SourceCode) {
    // Only lexed: the text is the client's, never run or opened.
    const std::u16string& source = *params->SourceCode;
    // The line table is made from the same text the lexer reads, so the offsets of the two agree.
    auto lines = Text::LineBreaks::Create(std::u16string_view(source));
    const int32_t offset = SpanUtils::GetPos(params->Position, *lines);
    // Eval code starts in scripting state, as it has no opening tag. Other text starts in the
    // initial state, where everything before a "<?php" is plain HTML.
    Syntax::Lexer lexer(source, nullptr, nullptr, PhpTextDocument::InitialFeatures, nullptr, 0,
                        params->SourceCodeIsEval ? Syntax::LexicalStates::ST_IN_SCRIPTING : Syntax::LexicalStates::INITIAL);
    std::optional<Custom::ResolveTokenResult> result;
    for (Tokens kind; (kind = lexer.GetNextToken()) != Tokens::END;) {
      const Text::Span span = lexer.TokenPosition();
      // The end of a token counts as inside it, so a caret just behind a word finds that word. In
      // "$a=1" offset 2 is both the end of "$a" and the start of "="; "$a" comes first from the
      // lexer and wins.
      if (span.Start <= offset && (offset < span.End() || offset == span.End())) {
        const auto category = Syntax::TokensExtension::GetTokenCategory(kind, lexer);
        int32_t line = 0;
        lines->TryGetLineAtPosition(span.Start, line);
        result = Custom::ResolveTokenResult(kind, category, Lsp::RangeSpan(span.Start, span.Length), line);
        break;
      }
      // Tokens come in text order, so once one starts behind the offset no later one can hold it.
      if (span.Start > offset) break;
    }
    lexer.Dispose();
    // Without a matching token, as with an empty source, the result is null; the document branch
    // below answers a placeholder in such cases.
    return result;
  }
  if (!params->TextDocument) throw Platform::ArgumentException("Either \"source\" or \"textDocument\" must be given.", "params");
  const int32_t line = params->Position.Line;
  auto document = params->TextDocument->Uri ? GetOpenedDocument(ClientUri(*params->TextDocument->Uri)) : nullptr;
  // The placeholder carries the requested line, so the client still gets an answer for a document
  // that is not open.
  if (!document) return Custom::ResolveTokenResult::Placeholder(line);
  auto view = BuildDocumentView(*document, u"quillon/resolveToken");
  if (!view.Tokens || !view.MapFromSource) return Custom::ResolveTokenResult::Placeholder(line);
  const int32_t offset = view.MapFromSource(params->Position);
  // A negative offset means that the position has no counterpart in the mapped text.
  if (offset < 0) return Custom::ResolveTokenResult::Placeholder(line);
  auto& tokens = *view.Tokens;
  // The buffer is made to tokenize at the offset before the index is looked up; the lookup depends
  // on the tokens being there.
  tokens.Tokenize(offset, TokensBuffer::Any);
  const int32_t index = tokens.FindTokenIndex(offset);
  const auto token = tokens[index];
  if (!token.Span.IsValid() || token.Token == Tokens::END) return Custom::ResolveTokenResult::Placeholder(line);
  return Custom::ResolveTokenResult(token.Token, token.Category, Lsp::RangeSpan(token.Span.Start, token.Span.Length),
                                    token.Line);
}

std::u16string PhpLanguageServer::ProcessGetPharContent(const std::optional<Lsp::TextDocumentIdentifier>& params) {
  constexpr std::u16string_view notFound = u"phar file not found nor not parsed yet";
  if (!params || !params->Uri) throw Platform::ArgumentNullException("params");
  const std::u16string& uri = *params->Uri;
  constexpr std::u16string_view scheme = u"phar://";
  // Refuse throws, so below this line the prefix is known to be present and the project to exist.
  if (!Platform::OrdinalIgnoreCase::StartsWith(uri, scheme) || !project_) Refuse(notFound);
  const std::u16string path = uri.substr(scheme.size());
  // Only archives the workspace already holds are asked; no path of the URI
  // is ever opened.
  for (size_t at = 0; at + 5 <= path.size(); ++at) {
    // Each ".phar" in the path, in any letter case, may end the archive's name. In
    // "lib/a.phar/src/B.php" it is found at 5, so the separator is at 10, the archive is
    // "lib/a.phar" and the entry "src/B.php".
    if (!Platform::OrdinalIgnoreCase::Equals(std::u16string_view(path).substr(at, 5), u".phar")) continue;
    const size_t separator = at + 5;
    // A slash and at least one more character must follow. This passes over "a.phar", "a.phar/"
    // and "a.phar.gz/x", none of which names an entry at this point.
    if (separator + 1 >= path.size() || (path[separator] != u'/' && path[separator] != u'\\')) continue;
    std::u16string archive = path.substr(0, separator);
    // The archive is looked up with forward slashes; the entry name keeps the separators the
    // client sent.
    for (auto& c : archive)
      if (c == u'\\') c = u'/';
    const std::u16string entry = path.substr(separator + 1);
    // A miss, of the archive or of the entry, only moves on to the next ".phar". So in
    // "x.phar/b.phar/c" the folder "x.phar" is tried first and "x.phar/b.phar" after it.
    if (auto phar = project_->PharProjects().TryGet(archive))
      if (auto content = WorkspacePharFile(phar).GetPharEntryContent(entry)) return *content;
  }
  Refuse(notFound);
}

std::u16string PhpLanguageServer::ProcessGetPhpManualContent(const std::optional<Lsp::TextDocumentIdentifier>& params) {
  if (!params || !params->Uri) throw Platform::ArgumentNullException("params");
  std::u16string text;
  int32_t line = 0;
  // A URI the collection cannot resolve is refused with a message that repeats it, while missing
  // parameters are an argument error.
  if (!PhpManualCollection::Instance().TryGetNode(*params->Uri, text, line))
    Refuse(u"PHP Manual URI '" + *params->Uri + u"' was in invalid format.");
  return text;
}

std::u16string PhpLanguageServer::ProcessValidateExpression(const std::optional<Custom::ValidateExpressionParams>& params) {
  // Missing parameters and a missing expression are both treated as empty text, which skips the
  // parse and ends in the general refusal below.
  const std::u16string expression = params && params->expression ? *params->expression : std::u16string();
  std::vector<std::u16string> messages;
  if (!IsBlank(expression)) {
    // Only parsed: the expression is never evaluated.
    MessageSink sink;
    // The added semicolon makes the expression a whole statement: "$a + 1" is parsed as "$a + 1;".
    // The scripting state spares it an opening tag.
    Syntax::CodeSourceUnit::ParseCode(expression + u";", u"eval", nullptr, &sink, PhpTextDocument::InitialFeatures,
                                      Syntax::LexicalStates::ST_IN_SCRIPTING);
    // Success returns the client's own text, without the added semicolon.
    if (sink.messages.empty()) return expression;
    messages = std::move(sink.messages);
  }
  // The first parser message tells the most, as later ones often follow from it. Blank input has
  // no message, and an empty first one says nothing, so both fall through to the general text.
  if (!messages.empty() && !messages.front().empty()) Refuse(messages.front());
  Refuse(u"Invalid expression '" + expression + u"'");
}

// The handlers only forward to the methods above and ignore the cancellation token, so a request
// that has started runs to its end.
void PhpLanguageServer::RegisterCustomRequests() {
  using Frame::MethodDescriptor;
  AddMethod(MethodDescriptor::CreateRequestHandler<Records::GetPhpArtifactsParams, std::vector<Records::PhpArtifact>>(
      *this, "quillon/phpArtifacts",
      [this](const Records::GetPhpArtifactsParams& params, CancellationToken) { return GetArtifacts(params); }));
  // This request and the other two that take a raw JSON value ignore it, since their answers
  // depend on no parameter.
  AddMethod(MethodDescriptor::CreateRequestHandler<Platform::JsonValue, Extension::GetStubsResponse>(
      *this, "quillon/stubs", [this](const Platform::JsonValue&, CancellationToken) { return GetStubs(); }));
  AddMethod(MethodDescriptor::CreateRequestHandler<Platform::JsonValue, Extension::QuillonConventions>(
      *this, "quillon/conventions", [this](const Platform::JsonValue&, CancellationToken) { return GetConventions(); }));
  AddMethod(MethodDescriptor::CreateRequestHandler<Extension::ImportClassParams, std::optional<std::vector<std::u16string>>>(
      *this, "quillon/importClassCheck",
      [this](const Extension::ImportClassParams& params, CancellationToken) { return ImportClassCheck(params); }));
  AddMethod(MethodDescriptor::CreateRequestHandler<Platform::JsonValue, std::vector<Lsp::TextDocumentIdentifier>>(
      *this, "quillon/project/listDocuments", [this](const Platform::JsonValue&, CancellationToken) { return ListFiles(); }));
  // The parameters are optional here and in the three requests below, so that a request without
  // any still reaches its method, which decides the answer: an exception in most, the general
  // refusal for an expression.
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Custom::ResolveTokenParams>,
                                                   std::optional<Custom::ResolveTokenResult>>(
      *this, "quillon/resolveToken",
      [this](const std::optional<Custom::ResolveTokenParams>& params, CancellationToken) { return ProcessResolveToken(params); }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Lsp::TextDocumentIdentifier>, std::u16string>(
      *this, "quillon/pharContent",
      [this](const std::optional<Lsp::TextDocumentIdentifier>& params, CancellationToken) { return ProcessGetPharContent(params); }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Lsp::TextDocumentIdentifier>, std::u16string>(
      *this, "quillon/phpManual",
      [this](const std::optional<Lsp::TextDocumentIdentifier>& params, CancellationToken) {
        return ProcessGetPhpManualContent(params);
      }));
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<Custom::ValidateExpressionParams>, std::u16string>(
      *this, "quillon/validateExpression",
      [this](const std::optional<Custom::ValidateExpressionParams>& params, CancellationToken) {
        return ProcessValidateExpression(params);
      }));
}

}  // namespace Quillon::PHP::LanguageServer
