#pragma once
// The process-wide pool of PHP parsers: a parser taken from it is ready for
// Parse, and every parser given back is cleared first, so nothing of one
// parse (tree, naming contexts, factory) stays reachable from the pool.
#include "parser/Parser.h"
#include "text/ObjectPool.h"

namespace Quillon::PHP::Syntax {

struct ParserObjectPool {
  static Utilities::ObjectPool<Parser>& Instance() {
    static Utilities::ObjectPool<Parser> pool([] { return std::make_unique<Parser>(); },
                                              [](Parser& parser) { parser.Clear(); });
    return pool;
  }
};

}  // namespace Quillon::PHP::Syntax
