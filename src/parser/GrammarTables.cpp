/*
 * Builds the maps of a parser state from flat lists of key and value pairs. Int32Map holds its
 * entries twice: in order of adding in entries_, and in slots_, a hash table with linear probing
 * where FreeKey marks an empty slot. The State constructors fill such maps and throw on malformed
 * data.
 */
#include "parser/GrammarTables.h"

#include <string>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax {

Int32Map::Int32Map(size_t capacity) {
  entries_.reserve(capacity);
  // Place masks the hash with the slot count less one, so the count must stay a power of two. A
  // capacity of 5 gives 16 slots.
  size_t slots = 4;
  while (slots < capacity * 2) slots *= 2;
  slots_.assign(slots, Entry{FreeKey, 0});
}

void Int32Map::Add(int32_t key, int32_t value) {
  if (key == FreeKey) throw Platform::InvalidOperationException("A parse table map cannot hold the key " + std::to_string(key) + ".");
  if (Contains(key)) {
    throw Platform::InvalidOperationException("Duplicate key " + std::to_string(key) + " in a parse table map.");
  }
  // At most half the slots fill up, which also guarantees Place a free slot to stop at. With 8
  // slots the fifth entry doubles them.
  if (slots_.empty() || (entries_.size() + 1) * 2 > slots_.size()) {
    Rehash(slots_.empty() ? 4 : slots_.size() * 2);
  }
  entries_.emplace_back(key, value);
  Place(entries_.back());
}

void Int32Map::Place(const Entry& entry) {
  size_t mask = slots_.size() - 1;
  size_t slot = Hash(entry.first) & mask;
  while (slots_[slot].first != FreeKey) slot = (slot + 1) & mask;
  slots_[slot] = entry;
}

void Int32Map::Rehash(size_t slots) {
  slots_.assign(slots, Entry{FreeKey, 0});
  for (const Entry& e : entries_) Place(e);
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
  // Zero is the error action, so such a state could do nothing.
  if (defaultAction == 0) {
    throw Platform::InvalidOperationException("A state without an action map needs a default action.");
  }
}

State::State(int32_t defaultAction, std::span<const int32_t> gotos) : State(defaultAction) {
  gotos_ = FromPairs(gotos);
  hasGotos_ = true;
}

}  // namespace Quillon::PHP::Syntax
