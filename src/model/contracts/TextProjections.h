#pragma once
// What the model needs of a unit whose PHP text was generated from another
// document (embedded PHP): offsets mapped back to that document and its line
// breaks. The server's text projections implement it; a unit without one is
// its own source.
#include <cstdint>
#include <memory>

#include "text/LineBreaks.h"

namespace Quillon::PHP::Nodes {

class ISourceTextProjection {
 public:
  virtual ~ISourceTextProjection() = default;
  // The source document's offset of an offset of the generated text.
  virtual bool TryMapToSourceOffset(int32_t offset, int32_t& sourceOffset) const = 0;
  // The source document's line breaks, or null.
  virtual std::shared_ptr<const Text::ILineBreaks> SourceLineBreaks() const = 0;
};

}  // namespace Quillon::PHP::Nodes
