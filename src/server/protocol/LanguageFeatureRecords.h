/*
 * Carries the language-feature requests and their answers between JSON and the handlers as plain
 * data. A record pairs its members with a static JsonFields() table that ties each wire name to a
 * member pointer; the table is built on the first call and shared from then on, and RpcContext's
 * Read and Write are the way in and out. The wire names live only in those tables, so renaming a
 * C++ member leaves the protocol alone, while changing a string breaks clients. Members that may
 * be absent are optionals or shared pointers, and the others start from a fixed default. The
 * second namespace holds the PHP server's records, which build on the same position, range and
 * document types.
 */
#pragma once
// Parameters and results of the standard language-feature requests:
// completion, signature help, navigation, highlights, rename, symbols,
// formatting, inlay hints, folding, selection ranges, semantic tokens, linked
// editing and the type hierarchy.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/protocol/RpcContext.h"

namespace Quillon::LanguageServer::Protocol {

// The position requests that add nothing to the document and the caret.
#define QUILLON_POSITION_PARAMS(Name)                                                                      \
  struct Name : TextDocumentPositionParams {                                                               \
    static const auto& JsonFields() {                                                                      \
      static const auto fields = JsonRpc::Fields<Name>(#Name, TextDocumentPositionParams::JsonFields());   \
      return fields;                                                                                       \
    }                                                                                                      \
  }
// Each use makes a separate type, so a reader or handler can be chosen by type even though the
// members are the same. The macro ends at the closing brace, so the semicolon here is what
// completes the struct.
QUILLON_POSITION_PARAMS(ImplementationParams);
QUILLON_POSITION_PARAMS(TypeDefinitionParams);
QUILLON_POSITION_PARAMS(LinkedEditingRangeParams);
QUILLON_POSITION_PARAMS(PrepareRenameParams);
#undef QUILLON_POSITION_PARAMS

// --- Completion -------------------------------------------------------------------

enum class CompletionTriggerKind : int32_t { Invoked = 1, TriggerCharacter = 2, TriggerForIncompleteCompletions = 3 };

struct CompletionContext {
  // A default-built context holds 0, which is none of the enumerators, and so stays distinct from
  // Invoked, which is 1.
  CompletionTriggerKind triggerKind = static_cast<CompletionTriggerKind>(0);
  // Meaningful only with TriggerCharacter; the protocol leaves it out for the other kinds.
  OptString triggerCharacter;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionContext>("CompletionContext",
        JsonRpc::Field("triggerKind", &CompletionContext::triggerKind),
        JsonRpc::Field("triggerCharacter", &CompletionContext::triggerCharacter));
    return fields;
  }
};

// Adds the trigger context to the inherited document and caret. The context is a pointer so that
// "not sent" differs from a context with default members; test it before use.
struct CompletionParams : TextDocumentPositionParams {
  // Absent when the client sends none.
  std::shared_ptr<CompletionContext> context;

  static const auto& JsonFields() {
    // The base's table is passed along with the record's own field. Without it the document and
    // the caret would not be among the fields of this type, although the struct inherits the
    // members.
    static const auto fields = JsonRpc::Fields<CompletionParams>("CompletionParams",
        JsonRpc::Field("context", &CompletionParams::context), TextDocumentPositionParams::JsonFields());
    return fields;
  }
};

// --- Signature help ------------------------------------------------------------------

struct ParameterInformation {
  // Exactly the characters that stand for the parameter in the signature's label.
  OptString Label;
  // Markup with a kind of its own, unlike the documentation of a whole signature below, which is a
  // bare string.
  std::shared_ptr<MarkupContent> Documentation;

  // Equal labels and equal documentation texts; the markup kind is not
  // compared, and no documentation counts as no text.
  bool Equals(const ParameterInformation* other) const;
  // Has to agree with Equals: two parameters that differ only in markup kind are equal, so they
  // need the same hash. Adding the kind here would break hash-based grouping.
  int32_t GetHashCode() const;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ParameterInformation>("ParameterInformation",
        JsonRpc::Field("label", &ParameterInformation::Label),
        JsonRpc::Field("documentation", &ParameterInformation::Documentation));
    return fields;
  }
};

struct SignatureInformation {
  OptString Label;
  // Plain text.
  OptString Documentation;
  // No value and an empty array are different states, both for Equals and for what is written: the
  // first leaves "parameters" out.
  std::optional<std::vector<ParameterInformation>> Parameters;

  // Equal labels, documentations and parameter arrays (a missing array equals
  // only a missing one).
  bool Equals(const SignatureInformation& other) const;
  // Lets standard algorithms and containers compare signatures by the rule of Equals; != follows
  // from it in C++20.
  bool operator==(const SignatureInformation& other) const { return Equals(other); }
  // Must change together with Equals, since signatures that compare equal have to give equal
  // hashes. The parameters' own hash ignores the markup kind for the same reason.
  int32_t GetHashCode() const;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<SignatureInformation>("SignatureInformation",
        JsonRpc::Field("label", &SignatureInformation::Label),
        JsonRpc::Field("documentation", &SignatureInformation::Documentation),
        JsonRpc::Field("parameters", &SignatureInformation::Parameters));
    return fields;
  }
};

// The answer to a signature help request: the candidate signatures and the indexes of the ones to
// highlight. Indexes refer to the list as sent, so they have to be worked out after Distinct has
// run. For signatures A, A, B, Distinct gives A, B, and B moves from index 2 to index 1.
struct SignatureHelp {
  std::optional<std::vector<SignatureInformation>> Signatures;
  // Zero-based, so 0 names the first signature and is not the same as no value, which leaves the
  // member out.
  std::optional<int32_t> ActiveSignature;
  std::optional<int32_t> ActiveParameter;

  // Keeps the first of each group of equal signatures, in order.
  static std::vector<SignatureInformation> Distinct(const std::vector<SignatureInformation>& signatures);

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<SignatureHelp>("SignatureHelp",
        JsonRpc::Field("signatures", &SignatureHelp::Signatures),
        JsonRpc::Field("activeSignature", &SignatureHelp::ActiveSignature),
        JsonRpc::Field("activeParameter", &SignatureHelp::ActiveParameter));
    return fields;
  }
};

// --- Navigation and rename -------------------------------------------------------------

struct ReferenceParams : TextDocumentPositionParams {
  // At the top level of the parameters; a "context" object is not read.
  bool IncludeDeclaration = false;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ReferenceParams>("ReferenceParams",
        JsonRpc::Field("includeDeclaration", &ReferenceParams::IncludeDeclaration), TextDocumentPositionParams::JsonFields());
    return fields;
  }
};

// One occurrence of the symbol under the caret; it carries no kind.
struct DocumentHighlight {
  // Qualified because the member takes the type's own name: after this declaration a bare Range
  // inside the struct means the member.
  Protocol::Range Range;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentHighlight>("DocumentHighlight",
        JsonRpc::Field("range", &DocumentHighlight::Range));
    return fields;
  }
};

struct RenameParams : TextDocumentPositionParams {
  // May be missing, so a handler has to check it before it builds edits from it.
  OptString NewName;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<RenameParams>("RenameParams",
        JsonRpc::Field("newName", &RenameParams::NewName), TextDocumentPositionParams::JsonFields());
    return fields;
  }
};

// The range that a rename would replace and the text to offer in the input box. The constructor
// leaves the class without a default one, so the usual reading path, which default-builds a value
// and then fills it, cannot be compiled for it. RpcContext::Read therefore picks the FromJsonValue
// function declared below, where the type_identity argument tells overloads apart that would
// otherwise differ only in their return type.
class PrepareRenameResponse {
 public:
  Protocol::Range Range;
  // Not optional, unlike the constructor's argument: the missing case is turned away there, so
  // code that holds a response need not test for it.
  std::u16string Placeholder;

  // A missing placeholder is an argument-null error naming "placeholder".
  PrepareRenameResponse(Protocol::Range range, const OptString& placeholder);

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<PrepareRenameResponse>("PrepareRenameResponse",
        JsonRpc::Field("range", &PrepareRenameResponse::Range),
        JsonRpc::Field("placeholder", &PrepareRenameResponse::Placeholder));
    return fields;
  }
};

// Read through the constructor: "range" and "placeholder" are passed to it.
PrepareRenameResponse FromJsonValue(const JsonValue& json, std::type_identity<PrepareRenameResponse>);

// Ranges that the client edits together: typing in one is repeated in the others. The protocol
// therefore requires them to have the same length and the same text, and not to overlap.
struct LinkedEditingRanges {
  std::optional<std::vector<Protocol::Range>> ranges;
  // A regular expression for what may be typed while the ranges stay linked; with no value the
  // member is left out and the client uses its own word pattern.
  OptString wordPattern;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<LinkedEditingRanges>("LinkedEditingRanges",
        JsonRpc::Field("ranges", &LinkedEditingRanges::ranges),
        JsonRpc::Field("wordPattern", &LinkedEditingRanges::wordPattern));
    return fields;
  }
};

// --- Document symbols ----------------------------------------------------------------

struct DocumentSymbolParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentSymbolParams>("DocumentSymbolParams",
        JsonRpc::Field("textDocument", &DocumentSymbolParams::TextDocument));
    return fields;
  }
};

// One node of the outline tree. It contains its children by value, so copying a symbol copies the
// whole subtree below it; move large trees instead.
struct DocumentSymbol {
  OptString name;
  SymbolKind kind = static_cast<SymbolKind>(0);
  std::optional<std::vector<SymbolTag>> Tags;
  OptString detail;
  // The whole declaration, and its name or header.
  Protocol::Range range;
  Protocol::Range selectionRange;
  // None leaves "children" out; an empty list writes [].
  std::optional<std::vector<DocumentSymbol>> children;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentSymbol>("DocumentSymbol",
        JsonRpc::Field("name", &DocumentSymbol::name),
        JsonRpc::Field("kind", &DocumentSymbol::kind),
        JsonRpc::Field("tags", &DocumentSymbol::Tags),
        JsonRpc::Field("detail", &DocumentSymbol::detail),
        JsonRpc::Field("range", &DocumentSymbol::range),
        JsonRpc::Field("selectionRange", &DocumentSymbol::selectionRange),
        JsonRpc::Field("children", &DocumentSymbol::children));
    return fields;
  }
};

// --- Formatting ----------------------------------------------------------------------

// Further client options are skipped.
struct FormattingOptions {
  // Columns per indentation level. The default of 0 is no usable width, so code that divides by it
  // or takes a remainder has to rule 0 out first.
  int32_t TabSize = 0;
  bool InsertSpaces = false;
  // This and the two options below are optionals so that "not sent" can be told from an explicit
  // false; reading them as plain bools would lose that difference.
  std::optional<bool> TrimTrailingWhitespace;
  std::optional<bool> InsertFinalNewline;
  std::optional<bool> TrimFinalNewlines;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<FormattingOptions>("FormattingOptions",
        JsonRpc::Field("tabSize", &FormattingOptions::TabSize),
        JsonRpc::Field("insertSpaces", &FormattingOptions::InsertSpaces),
        JsonRpc::Field("trimTrailingWhitespace", &FormattingOptions::TrimTrailingWhitespace),
        JsonRpc::Field("insertFinalNewline", &FormattingOptions::InsertFinalNewline),
        JsonRpc::Field("trimFinalNewlines", &FormattingOptions::TrimFinalNewlines));
    return fields;
  }
};

// A request to format only part of a document. Both the document and the options are pointers and
// can be null, while the range is held by value and has no such state.
struct DocumentRangeFormattingParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  Protocol::Range Range;
  std::shared_ptr<FormattingOptions> Options;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentRangeFormattingParams>("DocumentRangeFormattingParams",
        JsonRpc::Field("textDocument", &DocumentRangeFormattingParams::TextDocument),
        JsonRpc::Field("range", &DocumentRangeFormattingParams::Range),
        JsonRpc::Field("options", &DocumentRangeFormattingParams::Options));
    return fields;
  }
};

// Sent after a character has been typed, so position is the caret after the insertion and not
// necessarily right behind ch: the client may have added text of its own, such as a closing brace.
struct DocumentOnTypeFormattingParams {
  std::shared_ptr<TextDocumentIdentifier> textDocument;
  Protocol::Position position;
  // The typed character: a string of exactly one character, anything else
  // makes the parameters unreadable.
  char16_t ch = 0;
  std::shared_ptr<FormattingOptions> options;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentOnTypeFormattingParams>("DocumentOnTypeFormattingParams",
        JsonRpc::Field("textDocument", &DocumentOnTypeFormattingParams::textDocument),
        JsonRpc::Field("position", &DocumentOnTypeFormattingParams::position),
        JsonRpc::Field("ch", &DocumentOnTypeFormattingParams::ch),
        JsonRpc::Field("options", &DocumentOnTypeFormattingParams::options));
    return fields;
  }
};

// --- Inlay hints ----------------------------------------------------------------------

struct InlayHintParams {
  // Can be null, so it has to be tested before the document is looked up.
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  Protocol::Range Range;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InlayHintParams>("InlayHintParams",
        JsonRpc::Field("textDocument", &InlayHintParams::TextDocument),
        JsonRpc::Field("range", &InlayHintParams::Range));
    return fields;
  }
};

// The values are the protocol's numbers and travel as such. They start at 1, which leaves 0 free
// to mean "no kind" in InlayHint.
enum class InlayHintKind : int32_t { Type = 1, Parameter = 2 };

// One hint shown inside the text without being part of it. The rule of each field decides what is
// written: those marked OmitDefault disappear at 0 or false, and optional ones when they hold no
// value. A hint with only a position, a label and a true paddingRight is written with these three
// members and "data".
struct InlayHint {
  Protocol::Position position;
  OptString label;
  // 0 is no kind of the protocol: such a hint is written without "kind".
  InlayHintKind kind = static_cast<InlayHintKind>(0);
  // Edits the client applies when the user accepts the hint, for instance to turn a shown type
  // into real code.
  std::optional<std::vector<TextEdit>> textEdits;
  OptString tooltip;
  // A false padding is never written.
  bool paddingLeft = false;
  bool paddingRight = false;
  // Written also when 0.
  int32_t data = 0;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InlayHint>("InlayHint",
        JsonRpc::Field("position", &InlayHint::position),
        JsonRpc::Field("label", &InlayHint::label),
        JsonRpc::Field<JsonRpc::FieldRule::OmitDefault>("kind", &InlayHint::kind),
        JsonRpc::Field("textEdits", &InlayHint::textEdits),
        JsonRpc::Field("tooltip", &InlayHint::tooltip),
        JsonRpc::Field<JsonRpc::FieldRule::OmitDefault>("paddingLeft", &InlayHint::paddingLeft),
        JsonRpc::Field<JsonRpc::FieldRule::OmitDefault>("paddingRight", &InlayHint::paddingRight),
        JsonRpc::Field("data", &InlayHint::data));
    return fields;
  }
};

// --- Inline values (the protocol's own request) ----------------------------------------

struct InlineValueContext {
  // Identifies the stack frame in which the debugger is stopped; values shown for the document
  // belong to that frame.
  int32_t frameId = 0;
  // Where the debugger stopped.
  Protocol::Range stoppedLocation;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InlineValueContext>("InlineValueContext",
        JsonRpc::Field("frameId", &InlineValueContext::frameId),
        JsonRpc::Field("stoppedLocation", &InlineValueContext::stoppedLocation));
    return fields;
  }
};

struct InlineValueParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  // The part of the document shown.
  Protocol::Range Range;
  // Held by value, so unlike TextDocument it has no null state to test for.
  InlineValueContext Context;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InlineValueParams>("InlineValueParams",
        JsonRpc::Field("textDocument", &InlineValueParams::TextDocument),
        JsonRpc::Field("range", &InlineValueParams::Range),
        JsonRpc::Field("context", &InlineValueParams::Context));
    return fields;
  }
};

// An expression the debugger evaluates and shows at the range.
struct InlineValueEvaluatableExpression {
  Protocol::Range range;
  // The text to evaluate; the protocol lets it be absent, in which case the client takes the text
  // found at the range.
  OptString expression;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InlineValueEvaluatableExpression>("InlineValueEvaluatableExpression",
        JsonRpc::Field("range", &InlineValueEvaluatableExpression::range),
        JsonRpc::Field("expression", &InlineValueEvaluatableExpression::expression));
    return fields;
  }
};

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::PHP::LanguageServer::Protocol {

using ::Quillon::LanguageServer::Protocol::Position;
using ::Quillon::LanguageServer::Protocol::Range;
using ::Quillon::LanguageServer::Protocol::SymbolKind;
using ::Quillon::LanguageServer::Protocol::SymbolTag;
using ::Quillon::LanguageServer::Protocol::TextDocumentIdentifier;
using ::Quillon::LanguageServer::Protocol::TextDocumentPositionParams;

// Adds nothing to the document and the caret, but is a type of its own so that the request can be
// told apart. It is the first step of the hierarchy exchange: its answer consists of
// TypeHierarchyItem records, one of which comes back in TypeHierarchyParams.
struct TypeHierarchyPrepareParams : TextDocumentPositionParams {
  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<TypeHierarchyPrepareParams>("TypeHierarchyPrepareParams", TextDocumentPositionParams::JsonFields());
    return fields;
  }
};

struct FoldingRangeParams {
  std::shared_ptr<TextDocumentIdentifier> textDocument;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<FoldingRangeParams>("FoldingRangeParams",
        Rpc::Field("textDocument", &FoldingRangeParams::textDocument));
    return fields;
  }
};

struct SelectionRangeParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  // One result per caret.
  std::optional<std::vector<Position>> Positions;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<SelectionRangeParams>("SelectionRangeParams",
        Rpc::Field("textDocument", &SelectionRangeParams::TextDocument),
        Rpc::Field("positions", &SelectionRangeParams::Positions));
    return fields;
  }
};

// One link in a chain of selections that grow outward. With the caret on $a in foo($a), the first
// range can cover $a and its parent the whole call. The protocol requires each parent to contain
// the range of its child.
struct SelectionRange {
  // Protocol means the PHP namespace here, which knows Range only through the using-declaration
  // above; removing that declaration breaks the qualified name as well.
  Protocol::Range Range;
  // The next larger selection; the chain ends without one.
  std::shared_ptr<SelectionRange> Parent;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<SelectionRange>("SelectionRange",
        Rpc::Field("range", &SelectionRange::Range),
        Rpc::Field("parent", &SelectionRange::Parent));
    return fields;
  }
};

struct SemanticTokensParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<SemanticTokensParams>("SemanticTokensParams",
        Rpc::Field("textDocument", &SemanticTokensParams::TextDocument));
    return fields;
  }
};

// Asks for the tokens of a part of the document, such as the visible lines, where
// SemanticTokensParams asks for all of them.
struct SemanticTokensRangeParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  Protocol::Range Range;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<SemanticTokensRangeParams>("SemanticTokensRangeParams",
        Rpc::Field("textDocument", &SemanticTokensRangeParams::TextDocument),
        Rpc::Field("range", &SemanticTokensRangeParams::Range));
    return fields;
  }
};

// Arrays of unsigned 32-bit numbers, written and read directly (a semantic
// token array runs to hundreds of thousands of numbers).
struct UInt32ArrayConverter {
  // Gets the optional itself and not just the vector, so the state without an array passes through
  // the converter too.
  static void Read(const JsonValue& json, std::optional<std::vector<uint32_t>>& out);
  static void Write(JsonWriter& w, const std::optional<std::vector<uint32_t>>& value);
};

struct SemanticTokens {
  // Five numbers per token, in the protocol's relative encoding.
  std::optional<std::vector<uint32_t>> data;

  static const auto& JsonFields() {
    // FieldVia sends this member through UInt32ArrayConverter in place of the usual
    // element-by-element handling of vectors.
    static const auto fields = Rpc::Fields<SemanticTokens>("SemanticTokens",
        Rpc::FieldVia<UInt32ArrayConverter>("data", &SemanticTokens::data));
    return fields;
  }
};

// One type in the hierarchy. The record travels both ways: it is written as an answer, and the
// client hands it back to ask for the types above or below it. A change to the fields must
// therefore keep writing and reading in step.
struct TypeHierarchyItem {
  OptString Name;
  SymbolKind Kind = static_cast<SymbolKind>(0);
  std::optional<std::vector<SymbolTag>> Tags;
  OptString Detail;
  OptString Uri;
  Protocol::Range Range;
  Protocol::Range SelectionRange;
  // The type's name, read back from the item the client returns.
  OptString Data;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<TypeHierarchyItem>("TypeHierarchyItem",
        Rpc::Field("name", &TypeHierarchyItem::Name),
        Rpc::Field("kind", &TypeHierarchyItem::Kind),
        Rpc::Field("tags", &TypeHierarchyItem::Tags),
        Rpc::Field("detail", &TypeHierarchyItem::Detail),
        Rpc::Field("uri", &TypeHierarchyItem::Uri),
        Rpc::Field("range", &TypeHierarchyItem::Range),
        Rpc::Field("selectionRange", &TypeHierarchyItem::SelectionRange),
        Rpc::Field("data", &TypeHierarchyItem::Data));
    return fields;
  }
};

// Carries back an item that an earlier answer gave to the client. The item can be null, and its
// Data has to be tested as well before it is used to find the type.
struct TypeHierarchyParams {
  std::shared_ptr<TypeHierarchyItem> Item;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<TypeHierarchyParams>("TypeHierarchyParams",
        Rpc::Field("item", &TypeHierarchyParams::Item));
    return fields;
  }
};

}  // namespace Quillon::PHP::LanguageServer::Protocol
