#pragma once
// Records of the editor extension's own methods: inline completion,
// conventions, stubs, editor options, class import and member overrides,
// debugger inline values, the peek notification, PHP islands of a document and
// the PHP-aware formatting of mixed documents.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/protocol/LanguageFeatureRecords.h"
#include "server/protocol/RpcContext.h"
#include "text/LineBreaks.h"
#include "text/Span.h"

namespace Quillon::PHP::LanguageServer::Protocol::Quillon {

namespace Rpc = ::Quillon::LanguageServer::JsonRpc;
using ::Quillon::LanguageServer::Protocol::Location;
using ::Quillon::LanguageServer::Protocol::OptString;
using ::Quillon::LanguageServer::Protocol::Position;
using ::Quillon::LanguageServer::Protocol::Range;
using ::Quillon::LanguageServer::Protocol::TextDocumentIdentifier;
using Rpc::FromJson;
using Rpc::IsJsonNull;
using Rpc::ToJson;

struct ComposeInlineCompletionParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  ::Quillon::LanguageServer::Protocol::Position Position;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ComposeInlineCompletionParams>("ComposeInlineCompletionParams",
        Rpc::Field("textDocument", &ComposeInlineCompletionParams::TextDocument),
        Rpc::Field("position", &ComposeInlineCompletionParams::Position));
    return fields;
  }
};

struct QuillonInlineCompletion {
  // The whole composed text, and the stretch of the caret's line it replaces.
  OptString Value;
  ::Quillon::LanguageServer::Protocol::Range Range;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<QuillonInlineCompletion>("QuillonInlineCompletion",
        Rpc::Field("value", &QuillonInlineCompletion::Value),
        Rpc::Field("range", &QuillonInlineCompletion::Range));
    return fields;
  }
};

struct ComposeInlineCompletionResponse {
  std::optional<std::vector<QuillonInlineCompletion>> Suggestions;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ComposeInlineCompletionResponse>("ComposeInlineCompletionResponse",
        Rpc::Field("suggestions", &ComposeInlineCompletionResponse::Suggestions));
    return fields;
  }
};

// One .editorconfig setting the server understands.
struct QuillonConvention {
  OptString Description;
  // None for free-form settings.
  std::optional<std::vector<std::u16string>> Values;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<QuillonConvention>("QuillonConvention",
        Rpc::Field("desc", &QuillonConvention::Description),
        Rpc::Field("values", &QuillonConvention::Values));
    return fields;
  }
};

// The answer of "quillon/conventions": setting key → convention.
using QuillonConventions = ::Quillon::PHP::LanguageServer::Protocol::StringMap<QuillonConvention>;

// Written as an empty object.
struct GetStubsParams {
  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<GetStubsParams>("GetStubsParams");
    return fields;
  }
};

struct GetStubsResponse {
  std::optional<std::vector<std::u16string>> Enabled;
  std::optional<std::vector<std::u16string>> Extensions;
  // Always empty.
  std::optional<std::vector<std::u16string>> Stubs = std::vector<std::u16string>();
  std::optional<std::vector<std::u16string>> Defaults;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<GetStubsResponse>("GetStubsResponse",
        Rpc::Field("enabled", &GetStubsResponse::Enabled),
        Rpc::Field("extensions", &GetStubsResponse::Extensions),
        Rpc::Field("stubs", &GetStubsResponse::Stubs),
        Rpc::Field("defaults", &GetStubsResponse::Defaults));
    return fields;
  }
};

struct ImportClassParams {
  std::shared_ptr<TextDocumentIdentifier> document;
  Range range;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ImportClassParams>("ImportClassParams",
        Rpc::Field("document", &ImportClassParams::document),
        Rpc::Field("range", &ImportClassParams::range));
    return fields;
  }
};

struct ImplementOverridesParams {
  std::shared_ptr<TextDocumentIdentifier> document;
  // Picks the class declaration among those of the same name.
  Range range;
  OptString FQN;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ImplementOverridesParams>("ImplementOverridesParams",
        Rpc::Field("document", &ImplementOverridesParams::document),
        Rpc::Field("range", &ImplementOverridesParams::range),
        Rpc::Field("FQN", &ImplementOverridesParams::FQN));
    return fields;
  }
};

struct ResolveInlineValuesParams {
  OptString uri;
  Position position;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ResolveInlineValuesParams>("ResolveInlineValuesParams",
        Rpc::Field("uri", &ResolveInlineValuesParams::uri),
        Rpc::Field("position", &ResolveInlineValuesParams::position));
    return fields;
  }
};

struct InlineValue {
  Range range;
  OptString expression;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<InlineValue>("InlineValue",
        Rpc::Field("range", &InlineValue::range),
        Rpc::Field("expression", &InlineValue::expression));
    return fields;
  }
};

namespace QuillonNotifications {

struct showReferencesData {
  OptString uri;
  Position position;
  std::optional<std::vector<Location>> locations;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<showReferencesData>("showReferencesData",
        Rpc::Field("uri", &showReferencesData::uri),
        Rpc::Field("position", &showReferencesData::position),
        Rpc::Field("locations", &showReferencesData::locations));
    return fields;
  }
};

// The parameters of "quillon/peekLocations".
struct peekLocationsData : showReferencesData {
  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<peekLocationsData>("peekLocationsData", showReferencesData::JsonFields());
    return fields;
  }
};

}  // namespace QuillonNotifications

}  // namespace Quillon::PHP::LanguageServer::Protocol::Quillon

namespace Quillon::PHP::LSP::Protocol::Quillon {

namespace Rpc = ::Quillon::LanguageServer::JsonRpc;
using ::Quillon::LanguageServer::Protocol::OptString;
using ::Quillon::LanguageServer::Protocol::Range;
using ::Quillon::LanguageServer::Protocol::TextEdit;
using ::Quillon::LanguageServer::Protocol::VersionedTextDocumentIdentifier;
using Rpc::FromJson;
using Rpc::IsJsonNull;
using Rpc::ToJson;

// The editor's indentation settings.
struct EditorOptions {
  bool InsertSpaces = false;
  int32_t TabSize = 0;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<EditorOptions>("EditorOptions",
        Rpc::Field("insertSpaces", &EditorOptions::InsertSpaces),
        Rpc::Field("tabSize", &EditorOptions::TabSize));
    return fields;
  }
};

struct GetPhpArtifactsParams {
  // Only its URI is used.
  std::shared_ptr<VersionedTextDocumentIdentifier> TextDocument;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<GetPhpArtifactsParams>("GetPhpArtifactsParams",
        Rpc::Field("textDocument", &GetPhpArtifactsParams::TextDocument));
    return fields;
  }
};

enum class PhpArtifactLanguage : int32_t { PHP = 1, JavaScript = 2, CSS = 3, Blade = 4 };
enum class PhpArtifactLocationKind : int32_t { HTML = 1, HtmlAttribute = 2, Style = 3, Script = 4, HTMLComment = 5 };

// One island of PHP or of an embedded language in a document. Written, never read.
class PhpArtifact {
 public:
  // The outer span always holds the inner content: it runs from the smaller of
  // the two starts to the larger of the two ends, and an inner end before the
  // inner start counts as empty content. The line breaks turn spans into ranges.
  PhpArtifact(PhpArtifactLanguage language, ::Quillon::PHP::Text::Span outerSpan, ::Quillon::PHP::Text::Span innerSpan,
              const ::Quillon::PHP::Text::ILineBreaks& lineBreaks, PhpArtifactLocationKind locationKind);

  PhpArtifactLanguage language() const { return language_; }
  ::Quillon::PHP::Text::Span outerSpan() const { return outerSpan_; }
  Range range() const { return range_; }
  // The inner content's range; not on the wire.
  Range innerRange() const { return innerRange_; }
  int32_t leftSeparatorLength() const { return leftSeparatorLength_; }
  int32_t rightSeparatorLength() const { return rightSeparatorLength_; }
  PhpArtifactLocationKind locationKind() const { return locationKind_; }

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<PhpArtifact>("PhpArtifact",
        Rpc::Field("language", &PhpArtifact::language),
        // {"start","length"} only, never the span's other properties.
        Rpc::FieldVia<::Quillon::LanguageServer::Protocol::Converters::SpanConverter>("outerSpan", &PhpArtifact::outerSpan),
        Rpc::Field("range", &PhpArtifact::range),
        Rpc::Field("leftSeparatorLength", &PhpArtifact::leftSeparatorLength),
        Rpc::Field("rightSeparatorLength", &PhpArtifact::rightSeparatorLength),
        Rpc::Field("locationKind", &PhpArtifact::locationKind));
    return fields;
  }

 private:
  PhpArtifactLanguage language_;
  ::Quillon::PHP::Text::Span outerSpan_;
  Range range_;
  Range innerRange_;
  int32_t leftSeparatorLength_ = 0;
  int32_t rightSeparatorLength_ = 0;
  PhpArtifactLocationKind locationKind_;
};

struct PhpDocumentRangeFormattingParams : ::Quillon::LanguageServer::Protocol::DocumentRangeFormattingParams {
  // What the client's HTML formatter computed for the same range.
  std::optional<std::vector<TextEdit>> HtmlEdits;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<PhpDocumentRangeFormattingParams>("PhpDocumentRangeFormattingParams",
        Rpc::Field("htmlEdits", &PhpDocumentRangeFormattingParams::HtmlEdits),
        DocumentRangeFormattingParams::JsonFields());
    return fields;
  }
};

}  // namespace Quillon::PHP::LSP::Protocol::Quillon
