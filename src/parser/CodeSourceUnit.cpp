#include "parser/CodeSourceUnit.h"

#include "parser/Parser.h"
#include "parser/ParserLease.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

std::shared_ptr<CodeSourceUnit> CodeSourceUnit::ParseCode(std::u16string code, std::u16string filePath,
                                                          Ast::INodesFactory* factory,
                                                          Errors::IErrorSink<Text::Span>* errors,
                                                          LanguageFeatures features, Lexer::LexicalStates initialState,
                                                          int32_t positionShift) {
  auto unit = std::make_shared<CodeSourceUnit>(std::move(code), std::move(filePath), features, initialState, positionShift);
  std::unique_ptr<Ast::BasicNodesFactory> own;
  if (!factory) {
    own = std::make_unique<Ast::BasicNodesFactory>(unit);
    factory = own.get();
  }
  Errors::EmptyErrorSink<Text::Span> none;
  if (!errors) errors = FastCast<Errors::IErrorSink<Text::Span>>(factory);
  if (!errors) errors = &none;
  unit->Parse(factory, errors);
  return unit;
}

void CodeSourceUnit::Parse(Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors) {
  // Real code makes four to five bytes of tree per code unit of source.
  Arena().ExpectBytes(code_.size() * 3);
  Lexer lexer(code_, &Text::Encoding::UTF8(), errors, features_, factory, positionShift_, initialState_);
  ParserLease parser;
  // The parser's own nodes go to this unit's arena, where the factory of a
  // basic parse puts the rest of the tree.
  SetAst((*parser).Parse(&lexer, factory, features_, errors, &Text::Encoding::UTF8(), &Arena()));
  SetRecoveryPoints(parser->TakeRecoveryPoints());
  lexer.Dispose();
}

}  // namespace Quillon::PHP::Syntax
