#pragma once
// The token source the parser pulls from: the lexer, its adapters, or a recorded
// token stream.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "syntax/DocBlock.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax {

// A token's characters together with the object that keeps the text alive.
struct TokenSourceSlice {
  std::shared_ptr<const void> Owner;
  std::u16string_view Text;
};

template <class TValue, class TPosition>
class ITokenProvider {
 public:
  virtual ~ITokenProvider() = default;
  // Advances and returns the kind of the next token; 0 at end of input.
  virtual Tokens GetNextToken() = 0;
  virtual const TValue& TokenValue() const = 0;
  // Writes the current token's value into `into` (the parser's empty stack
  // slot for the token); TokenValue() still answers the same afterwards. A
  // provider that puts a value together for the asking builds it right there
  // instead of keeping a copy of its own.
  virtual void CopyTokenValue(TValue& into) const { into = TokenValue(); }
  virtual TPosition TokenPosition() const = 0;
  virtual std::u16string_view TokenTextSpan() const = 0;
  virtual TokenSourceSlice TokenSource() const = 0;
  // The doc block of the last doc comment read, or none.
  virtual std::shared_ptr<IDocBlock> DocComment() const = 0;
  // Reports a syntax error at the current token.
  virtual void ReportError(std::span<const std::u16string> expected) = 0;
};

}  // namespace Quillon::PHP::Syntax
