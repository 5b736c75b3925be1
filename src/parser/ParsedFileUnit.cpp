#include "parser/ParsedFileUnit.h"
#include "platform/NoDestructor.h"

#include <exception>
#include <iostream>

#include "parser/Parser.h"
#include "parser/ParserLease.h"
#include "parser/TokensCollection.h"
#include "parser/PhpStringSyntax.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

TokensCollection::TokensCollection(Lexer* lexer, const IDocBlocksContainer* externalDocBlocks)
    : lexer_(lexer), external_(externalDocBlocks) {
  if (!lexer) throw Platform::ArgumentNullException("Lexer");
}

Tokens TokensCollection::GetNextToken() {
  Tokens token = lexer_->GetNextToken();
  switch (token) {
    case Tokens::T_COMMENT:
    case Tokens::T_OPEN_TAG:
    case Tokens::T_OPEN_TAG_WITH_ECHO:
    case Tokens::T_CLOSE_TAG:
      Passed(token, lexer_->TokenPosition(), lexer_->TokenTextSpan(), nullptr);
      break;
    case Tokens::T_DOC_COMMENT:
      // Made only when it is kept here.
      if (!external_) Passed(token, lexer_->TokenPosition(), {}, lexer_->DocComment());
      break;
    case Tokens::END:
      Finish();
      break;
    default:
      break;
  }
  return token;
}

void TokensCollection::Passed(Tokens kind, Text::Span position, std::u16string_view text,
                              const std::shared_ptr<IDocBlock>& docBlock) {
  switch (kind) {
    case Tokens::T_COMMENT:
      if ((text.size() >= 2 && text.starts_with(u"//")) || (!text.empty() && text[0] == u'#')) {
        lineComments_.push_back(position);
        CodeCommentDirective directive;
        if (CodeCommentDirectiveParser::TryParser(text, position, directive)) directives_.push_back(std::move(directive));
      } else {
        blockComments_.push_back(position);
      }
      break;
    case Tokens::T_OPEN_TAG:
    case Tokens::T_OPEN_TAG_WITH_ECHO:
      pendingOpenTag_ = position;
      break;
    case Tokens::T_CLOSE_TAG:
      codeBlocks_.emplace_back(pendingOpenTag_, position);
      pendingOpenTag_ = Text::Span::Invalid();
      break;
    case Tokens::T_DOC_COMMENT:
      if (!external_ && docBlock) docBlocks_.push_back(docBlock);
      break;
    default:
      break;
  }
}

void TokensCollection::Finish() {
  // Only the end token is empty.
  const Text::Span position = lexer_->TokenPosition();
  if (position.Length != 0 || !pendingOpenTag_.IsValid()) return;
  codeBlocks_.emplace_back(pendingOpenTag_, position);
  pendingOpenTag_ = Text::Span::Invalid();
}

std::vector<std::shared_ptr<IDocBlock>> TokensCollection::PhpDocBlocks() const {
  return external_ ? external_->PhpDocBlocks() : docBlocks_;
}

namespace {
std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}
ParseFailureReporter::Handler& CurrentHandler() {
  static Platform::NoDestructor<ParseFailureReporter::Handler> handler;
  return handler.Get();
}
}  // namespace

void ParseFailureReporter::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  CurrentHandler() = std::move(handler);
}

void ParseFailureReporter::Report(const std::u16string& filePath, const std::string& what) {
  Handler handler;
  {
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = CurrentHandler();
  }
  if (handler) {
    handler(filePath, what);
    return;
  }
  std::cerr << "parse of " << Platform::Utf16ToUtf8(filePath) << " failed: " << what << '\n';
}

AstSourceUnit::AstSourceUnit(const std::u16string* text, const std::u16string* filePath, LanguageFeatures features,
                             Lexer::LexicalStates initialState)
    : ParsedUnit(filePath ? *filePath : std::u16string()) {
  if (!text || !filePath) throw Platform::ArgumentNullException("String");
  SetLineBreaks(Text::LineBreaks::Create(*text));
  SetData(std::make_shared<ParseData>(ParseData{*text, *filePath, features, initialState}));
}

void AstSourceUnit::SetData(std::shared_ptr<ParseData> data) {
  if (data) SourceUnit::SetProperty(std::move(data));
  else RemoveProperty<std::shared_ptr<ParseData>>();
}

const std::u16string* AstSourceUnit::PendingText() const {
  // The bag keeps the data alive until Parse removes it.
  auto data = Data();
  return data ? &data->Text : nullptr;
}

bool AstSourceUnit::TryGetSnapshot(std::u16string& text) const {
  auto data = Data();
  if (!data) return false;
  text = data->Text;
  return true;
}

void AstSourceUnit::Parse(Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors, int32_t& recoveryCount) {
  std::shared_ptr<ParseData> pending = Data();
  if (!pending) throw Platform::InvalidOperationException("Parse() expected to be called once only!");
  ParseText(pending->Text, pending->Features, pending->InitialState, factory, errors, recoveryCount);
  SetData(nullptr);
}

bool ParsedUnit::ParseText(const std::u16string& text, LanguageFeatures features, Lexer::LexicalStates initialState,
                           Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors,
                           int32_t& recoveryCount) {
  recoveryCount = 0;
  Errors::EmptyErrorSink<Text::Span> none;
  if (!errors) errors = &none;
  try {
    Lexer lexer(text, &Text::Encoding::UTF8(), errors, features, factory, 0, initialState);
    // The parser reads the lexer itself, as a bare parse does, and tells the
    // collection of the comments, directives and code blocks it passes over.
    TokensCollection tokens(&lexer, FastCast<const IDocBlocksContainer>(factory));
    ParserLease parser;
    Ast::GlobalCode* tree = parser->Parse(&lexer, factory, features, errors, nullptr, nullptr, &tokens);
    tokens.Finish();
    SetAst(tree);
    comments_ = std::make_shared<const CodeComments>(&tokens);
    recoveryCount = parser->RecoveryCount();
    SetRecoveryPoints(parser->TakeRecoveryPoints());
    lexer.Dispose();
    return tree != nullptr;
  } catch (const std::exception& e) {
    SetAst(nullptr);
    parseFailure_ = e.what();
  } catch (...) {
    SetAst(nullptr);
    parseFailure_ = "unknown exception";
  }
  recoveryCount = 0;
  ParseFailureReporter::Report(FilePath(), parseFailure_);
  return false;
}

}  // namespace Quillon::PHP::Syntax
