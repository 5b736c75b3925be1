#pragma once
// The parser of each thread, kept from one parse to the next and cleared after
// each: a new one takes its stacks and tables from the system every time. A
// parse that starts while the thread's parser is busy (one started from
// within a parse) has a parser of its own.
#include <memory>

#include "parser/Parser.h"

namespace Quillon::PHP::Syntax {

// The parser for one parse, given back (cleared) on every way out.
class ParserLease {
 public:
  ParserLease();
  ~ParserLease();
  ParserLease(const ParserLease&) = delete;
  ParserLease& operator=(const ParserLease&) = delete;
  Parser& operator*() const { return *parser_; }
  Parser* operator->() const { return parser_; }

 private:
  std::unique_ptr<Parser> own_;
  Parser* parser_ = nullptr;
};

}  // namespace Quillon::PHP::Syntax
