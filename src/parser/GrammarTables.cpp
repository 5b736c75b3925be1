#include "parser/GrammarTables.h"

#include <string>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax {

Int32Map::Int32Map(size_t capacity) {
  entries_.reserve(capacity);
  size_t slots = 4;
  while (slots < capacity * 2) slots *= 2;
  index_.assign(slots, 0);
}

void Int32Map::Add(int32_t key, int32_t value) {
  if (Contains(key)) {
    throw Platform::InvalidOperationException("Duplicate key " + std::to_string(key) + " in a parse table map.");
  }
  if (index_.empty() || (entries_.size() + 1) * 2 > index_.size()) {
    Rehash(index_.empty() ? 4 : index_.size() * 2);
  }
  entries_.emplace_back(key, value);
  size_t mask = index_.size() - 1;
  size_t slot = Hash(key) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = static_cast<uint32_t>(entries_.size());
}

void Int32Map::Rehash(size_t slots) {
  index_.assign(slots, 0);
  size_t mask = slots - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t slot = Hash(entries_[i].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<uint32_t>(i + 1);
  }
}

Int32Map State::FromPairs(std::span<const int32_t> pairs) {
  if (pairs.size() % 2 != 0) {
    throw Platform::InvalidOperationException("A parse table map needs (key, value) pairs.");
  }
  Int32Map map(pairs.size() / 2);
  for (size_t i = 0; i < pairs.size(); i += 2) map.Add(pairs[i], pairs[i + 1]);
  return map;
}

State::State(std::span<const int32_t> actions) : actions_(FromPairs(actions)), hasActions_(true) {}

State::State(std::span<const int32_t> actions, std::span<const int32_t> gotos)
    : actions_(FromPairs(actions)), gotos_(FromPairs(gotos)), hasActions_(true), hasGotos_(true) {}

State::State(int32_t defaultAction) : defaultAction_(defaultAction) {
  if (defaultAction == 0) {
    throw Platform::InvalidOperationException("A state without an action map needs a default action.");
  }
}

State::State(int32_t defaultAction, std::span<const int32_t> gotos) : State(defaultAction) {
  gotos_ = FromPairs(gotos);
  hasGotos_ = true;
}

}  // namespace Quillon::PHP::Syntax
