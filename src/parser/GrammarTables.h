#pragma once
// The data an LALR(1) engine walks: per state an action map (or only a default
// action) and a goto map, per rule its left-hand side and right-hand symbols.
//
// Symbols are 32-bit: a terminal is 0 or positive (0 the end of input), a
// nonterminal k is -k. An action > 0 shifts and enters that state, < 0 reduces
// by rule -action (rule 1 is the accept rule), 0 is an error.
#include <climits>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace Quillon::PHP::Syntax {

// Hash map from 32-bit keys to 32-bit values, filled once. Lookups probe an
// open-addressed table that holds the pairs themselves, so a lookup touches
// one array; the entries are also kept in the order they were added, which is
// the order an error report lists the expected terminals in.
class Int32Map {
 public:
  using Entry = std::pair<int32_t, int32_t>;
  // Marks a free slot; no symbol has this number, and Add refuses it.
  static constexpr int32_t FreeKey = INT32_MIN;

  Int32Map() = default;
  explicit Int32Map(size_t capacity);

  // Adds a key; a key that is already present is a construction fault
  // (InvalidOperationException), as a table with two actions for one symbol is.
  void Add(int32_t key, int32_t value);

  bool TryGetValue(int32_t key, int32_t& value) const {
    if (slots_.empty()) return false;
    size_t mask = slots_.size() - 1;
    for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
      const Entry& e = slots_[slot];
      if (e.first == key) {
        value = e.second;
        return key != FreeKey;
      }
      if (e.first == FreeKey) return false;
    }
  }
  bool Contains(int32_t key) const {
    int32_t ignored;
    return TryGetValue(key, ignored);
  }

  size_t Count() const { return entries_.size(); }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  static size_t Hash(int32_t key) { return static_cast<uint32_t>(key) * 0x9E3779B1u >> 7; }
  void Rehash(size_t slots);
  void Place(const Entry& entry);

  std::vector<Entry> entries_;
  std::vector<Entry> slots_;  // key FreeKey for a free slot
};

// One state of the automaton. A state has either an action map (and then its
// default action is 0) or no map and a non-zero default action, taken without
// reading a token.
class State {
 public:
  // The four construction forms; the spans hold (key, value) pairs.
  explicit State(std::span<const int32_t> actions);
  State(std::span<const int32_t> actions, std::span<const int32_t> gotos);
  explicit State(int32_t defaultAction);
  State(int32_t defaultAction, std::span<const int32_t> gotos);

  // Null when the state has only a default action.
  const Int32Map* ActionMap() const { return hasActions_ ? &actions_ : nullptr; }
  // Null when the state has no gotos.
  const Int32Map* GotoMap() const { return hasGotos_ ? &gotos_ : nullptr; }
  int32_t DefaultAction() const { return defaultAction_; }

 private:
  static Int32Map FromPairs(std::span<const int32_t> pairs);

  Int32Map actions_;
  Int32Map gotos_;
  int32_t defaultAction_ = 0;
  bool hasActions_ = false;
  bool hasGotos_ = false;
};

struct Rule {
  int32_t Lhs = 0;  // the nonterminal, negative
  std::vector<int32_t> Rhs;

  Rule() = default;
  Rule(int32_t lhs, std::span<const int32_t> rhs) : Lhs(lhs), Rhs(rhs.begin(), rhs.end()) {}
};

struct GrammarTables {
  std::vector<State> States;              // indexed by state number, 0 the initial state
  std::vector<Rule> Rules;                // indexed by rule number; slot 0 holds no rule
  std::vector<std::string_view> NonterminalNames;  // index k: nonterminal -k; index 0 empty
};

}  // namespace Quillon::PHP::Syntax
