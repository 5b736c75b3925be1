/*
 * Lends a parser through a per-thread Busy flag, so a lease must end on the thread that began it.
 */
#include "parser/ParserLease.h"

namespace Quillon::PHP::Syntax {

namespace {
struct ThreadParser {
  std::unique_ptr<Parser> Kept;
  bool Busy = false;
};
thread_local ThreadParser t_parser;
}  // namespace

ParserLease::ParserLease() {
  ThreadParser& thread = t_parser;
  if (thread.Busy) {
    own_ = std::make_unique<Parser>();
    parser_ = own_.get();
    return;
  }
  if (!thread.Kept) thread.Kept = std::make_unique<Parser>();
  thread.Busy = true;
  parser_ = thread.Kept.get();
}

ParserLease::~ParserLease() {
  // Busy belongs to an outer lease here and must stay set.
  if (own_) return;
  parser_->Clear();
  t_parser.Busy = false;
}

}  // namespace Quillon::PHP::Syntax
