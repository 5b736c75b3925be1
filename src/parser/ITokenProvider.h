#pragma once
// The token source the parser pulls from: the lexer and the adapters that stand
// between it and the parser implement it.
#include <cstdint>
#include <string>
#include <vector>

namespace Quillon::PHP::Syntax {

template <class TValue, class TPosition>
class ITokenProvider {
 public:
  virtual ~ITokenProvider() = default;

  // Advances and returns the next terminal: a token number, a character code,
  // or 0 at the end of input (and on every later call).
  virtual int32_t GetNextToken() = 0;

  // Value and position of the token last returned.
  virtual const TValue& TokenValue() const = 0;
  virtual TPosition TokenPosition() const = 0;

  // Reports a syntax error at the token last returned. `expected` lists the
  // display names of the terminals the parser could have taken there, or is
  // null when the parser has no such list.
  virtual void ReportError(const std::vector<std::string>* expected) = 0;
};

}  // namespace Quillon::PHP::Syntax
