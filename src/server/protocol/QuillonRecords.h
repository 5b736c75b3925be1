#pragma once
// Records of the server's own "quillon/" requests and notifications: file
// contents read by the client, test and to-do discovery, loading progress,
// unknown symbols, token lookup and expression validation. Several of their
// wire names are snake case, all lower case or Pascal case; they travel so.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/protocol/RpcContext.h"
#include "text/Tokens.h"

namespace Quillon::LanguageServer::Protocol::Quillon {

namespace Rpc = ::Quillon::LanguageServer::JsonRpc;
using ::Quillon::LanguageServer::Protocol::Location;
using ::Quillon::LanguageServer::Protocol::OptString;
using ::Quillon::LanguageServer::Protocol::Position;
using ::Quillon::LanguageServer::Protocol::Range;
using ::Quillon::LanguageServer::Protocol::RangeSpan;
using ::Quillon::LanguageServer::Protocol::TextDocumentIdentifier;
using Rpc::FromJson;
using Rpc::IsJsonNull;
using Rpc::ToJson;

struct DidReadFileParams {
  struct ReadFile {
    OptString uri;
    OptString content;

    static const auto& JsonFields() {
      static const auto fields = Rpc::Fields<ReadFile>("DidReadFileParams.ReadFile",
          Rpc::Field("uri", &ReadFile::uri),
          Rpc::Field("content", &ReadFile::content));
      return fields;
    }
  };

  std::optional<std::vector<ReadFile>> files;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<DidReadFileParams>("DidReadFileParams",
        Rpc::Field("files", &DidReadFileParams::files));
    return fields;
  }
};

struct DiscoverTestsParams {
  // File-system path of the PHPUnit configuration.
  OptString phpunitxml;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<DiscoverTestsParams>("DiscoverTestsParams",
        Rpc::Field("phpunitxml", &DiscoverTestsParams::phpunitxml));
    return fields;
  }
};

// One test of one suite.
struct TestCaseResult {
  OptString SuiteName;
  OptString ClassName;
  OptString ClassFileName;
  OptString MethodName;
  OptString FileName;
  // One-based.
  int32_t LineNumber = 0;
  // Discovery sets an empty array when the test has no groups.
  std::optional<std::vector<std::u16string>> Groups;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<TestCaseResult>("TestCaseResult",
        Rpc::Field("suitename", &TestCaseResult::SuiteName),
        Rpc::Field("classname", &TestCaseResult::ClassName),
        Rpc::Field("classfile", &TestCaseResult::ClassFileName),
        Rpc::Field("fnname", &TestCaseResult::MethodName),
        Rpc::Field("file", &TestCaseResult::FileName),
        Rpc::Field("line", &TestCaseResult::LineNumber),
        Rpc::Field("groups", &TestCaseResult::Groups));
    return fields;
  }
};

struct DiscoverTodosParams {
  // None searches every document of the workspace.
  std::shared_ptr<TextDocumentIdentifier> textDocument;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<DiscoverTodosParams>("DiscoverTodosParams",
        Rpc::Field("textDocument", &DiscoverTodosParams::textDocument));
    return fields;
  }
};

struct TodoLocation {
  Location location;
  // The marker as written ("TODO:", "@todo").
  OptString tag;
  Range tagRange;
  OptString content;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<TodoLocation>("TodoLocation",
        Rpc::Field("location", &TodoLocation::location),
        Rpc::Field("tag", &TodoLocation::tag),
        Rpc::Field("tagRange", &TodoLocation::tagRange),
        Rpc::Field("content", &TodoLocation::content));
    return fields;
  }
};

// Loading progress; all four members are always written.
struct LoadStatusParams {
  int32_t TotalFiles = 0;
  int32_t PendingParse = 0;
  int32_t PendingAnalysis = 0;
  bool IsLoadPending = false;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<LoadStatusParams>("LoadStatusParams",
        Rpc::Field("totalFiles", &LoadStatusParams::TotalFiles),
        Rpc::Field("pendingParse", &LoadStatusParams::PendingParse),
        Rpc::Field("pendingAnalysis", &LoadStatusParams::PendingAnalysis),
        Rpc::Field("isLoadPending", &LoadStatusParams::IsLoadPending));
    return fields;
  }
};

struct OnUnknownSymbolParams {
  OptString className;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<OnUnknownSymbolParams>("OnUnknownSymbolParams",
        Rpc::Field("className", &OnUnknownSymbolParams::className));
    return fields;
  }
};

struct ResolveTokenParams {
  // Used only without "source".
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  OptString SourceCode;
  // The source is code without an opening tag (an eval's argument).
  bool SourceCodeIsEval = false;
  ::Quillon::LanguageServer::Protocol::Position Position;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ResolveTokenParams>("ResolveTokenParams",
        Rpc::Field("textDocument", &ResolveTokenParams::TextDocument),
        Rpc::Field("source", &ResolveTokenParams::SourceCode),
        Rpc::Field("source_is_eval", &ResolveTokenParams::SourceCodeIsEval),
        Rpc::Field("position", &ResolveTokenParams::Position));
    return fields;
  }
};

class ResolveTokenResult {
 public:
  ::Quillon::PHP::Syntax::Tokens Token = static_cast<::Quillon::PHP::Syntax::Tokens>(0);
  RangeSpan Span;
  int32_t Line = 0;
  ::Quillon::PHP::Syntax::TokenCategory Category = ::Quillon::PHP::Syntax::TokenCategory::Comment;

  ResolveTokenResult() = default;
  ResolveTokenResult(::Quillon::PHP::Syntax::Tokens token, ::Quillon::PHP::Syntax::TokenCategory category, RangeSpan span, int32_t line)
      : Token(token), Span(span), Line(line), Category(category) {}
  // The answer for a document that is not open or has no token there: inline
  // HTML with the invalid span on the requested line.
  static ResolveTokenResult Placeholder(int32_t line) {
    return ResolveTokenResult(::Quillon::PHP::Syntax::Tokens::T_INLINE_HTML, ::Quillon::PHP::Syntax::TokenCategory::Html, RangeSpan(0, -1), line);
  }

  // Computed from the category: written, never read.
  bool IsWhitespace() const { return Category == ::Quillon::PHP::Syntax::TokenCategory::WhiteSpace; }
  bool IsComment() const {
    return Category == ::Quillon::PHP::Syntax::TokenCategory::Comment || Category == ::Quillon::PHP::Syntax::TokenCategory::LineComment;
  }

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ResolveTokenResult>("ResolveTokenResult",
        Rpc::Field("Token", &ResolveTokenResult::Token),
        Rpc::Field("Span", &ResolveTokenResult::Span),
        Rpc::Field("Line", &ResolveTokenResult::Line),
        Rpc::Field("Category", &ResolveTokenResult::Category),
        Rpc::Field("IsWhitespace", &ResolveTokenResult::IsWhitespace),
        Rpc::Field("IsComment", &ResolveTokenResult::IsComment));
    return fields;
  }
};

struct ValidateExpressionParams {
  OptString expression;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ValidateExpressionParams>("ValidateExpressionParams",
        Rpc::Field("expression", &ValidateExpressionParams::expression));
    return fields;
  }
};

}  // namespace Quillon::LanguageServer::Protocol::Quillon
