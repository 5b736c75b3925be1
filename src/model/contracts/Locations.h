#pragma once
// Where a node is declared. Positions are zero-based line and character in
// UTF-16 units, as in the protocol.
#include <optional>
#include <string>

#include "model/contracts/PositionRange.h"

namespace Quillon::PHP::Nodes {

class INodeSpan {
 public:
  virtual ~INodeSpan() = default;
  virtual std::optional<std::u16string> FileName() const = 0;
  // In the parsed text.
  virtual LinePosition Position() const = 0;
  // Mapped back into the original file when the parse unit carries a span
  // mapping, else Position().
  virtual LinePosition PositionInFile() const = 0;
  virtual PositionRange RangeInFile() const = 0;
  // The location is in generated stub text, not in a real file.
  virtual bool IsPseudoCode() const = 0;
};

class INodeSpanFactory {
 public:
  virtual ~INodeSpanFactory() = default;
};

// Kept as a unit property by a unit whose parsed text was made from another
// text: the text its spans refer to.
class ISpanMapping {
 public:
  virtual ~ISpanMapping() = default;
  virtual bool TryGetSourceText(std::u16string& text) const = 0;
};

}  // namespace Quillon::PHP::Nodes
