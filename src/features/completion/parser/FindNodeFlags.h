#pragma once
// The option bits with which callers ask the completion-context parser for a context.
#include <cstdint>

#include "model/contracts/NodeKind.h"

namespace Quillon::PHP::CodeSense::Parser {

enum class FindNodeFlags : int32_t {
  None = 0,
  Hover = 0x1,
  // A caret right after an element counts as on it.
  Inclusive = 0x2,
  // A caret on white space gives no context.
  SkipWhitespace = 0x4,
  // A completion request: a default context when nothing matches.
  Completion = 0x8,
};

}  // namespace Quillon::PHP::CodeSense::Parser

namespace Quillon::PHP::Nodes {
template <>
struct IsFlagsEnum<CodeSense::Parser::FindNodeFlags> : std::true_type {};
}  // namespace Quillon::PHP::Nodes
