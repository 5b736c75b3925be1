#pragma once
// The data an LALR(1) engine walks, as constant arrays made by the table
// generator: per state either an action row or only a default action, a goto
// row, and the step that finishes an input cut short; per rule its left-hand
// side and length.
//
// Symbols are 32-bit: a terminal is 0 or positive (0 the end of input), a
// nonterminal k is -k. An action > 0 shifts and enters that state, < 0 reduces
// by rule -action (rule 1 is the accept rule), 0 is an error.
//
// The distinct action rows are comb-packed into one cell array: the action of
// row r for terminal column c is the cell at base(r) + c when that cell's
// check is r, else an error. The gotos over a nonterminal enter one state
// mostly; the others are packed the same way, by nonterminal with the state
// as the column. The packed shifts and gotos skip the states that would only
// reduce a one-symbol rule without an action (which changes nothing but the
// state): they enter where that reduction goes. The action and goto pairs are
// the automaton's own. An action lookup touches one state record and one cell, a
// goto the rule's record and one cell; a state that only reduces holds a copy
// of its rule's record.
#include <cstdint>
#include <span>
#include <string_view>

namespace Quillon::PHP::Syntax {

struct GrammarTables {
  // NoAction: the rule has no semantic action of its own (the engine's
  // default reduction is all it does).
  enum RuleShape : uint8_t { FirstIsTerminal = 1, LastIsTerminal = 2, NoAction = 4 };
  // A rule with the gotos over its left-hand side, so that a reduction finds
  // its goto from the rule and the uncovered state alone.
  struct RuleRow {
    uint16_t GotoBase;
    int16_t GotoDefault;
    uint16_t Nonterminal;  // k for the left-hand side -k
    uint8_t Length;
    uint8_t Shape;  // RuleShape bits
  };
  struct StateRow {
    uint16_t ActionBase;
    int16_t ActionRow;      // -1: the state has only its default action
    int16_t DefaultAction;  // non-zero only for a state without an action row
    // What to do when the end of input is an error here: a terminal to insert
    // (> 0), a rule to reduce (< 0), or 0 when the state needs no step.
    int16_t CompletionStep;
    // For a state without an action row, whose default action is always a
    // reduction, the record of that rule: most reductions are made in such
    // states, and this way they wait for one table load less. Zero otherwise.
    RuleRow Reduction;
  };
  struct Cell {
    int16_t Check;  // the row the cell belongs to, -1 for none
    int16_t Value;
  };
  // The gotos over a nonterminal: the cell at GotoBase + state when its check
  // is the nonterminal, else GotoDefault.
  struct NonterminalRow {
    int32_t GotoBase;
    int16_t GotoDefault;
  };
  // Where a state's (key, value) pairs lie in the pair arrays; -1 for none.
  struct PairRange {
    int32_t ActionBegin;
    int32_t ActionCount;
    int32_t GotoBegin;
    int32_t GotoCount;
  };

  std::span<const StateRow> States;  // indexed by state number, 0 the initial state
  std::span<const Cell> ActionCells;
  std::span<const Cell> GotoCells;
  std::span<const uint8_t> TerminalColumns;  // by terminal number
  std::span<const RuleRow> Rules;            // indexed by rule number; slot 0 holds no rule
  std::span<const int16_t> RuleSymbols;
  std::span<const int32_t> RuleSymbolBegin;  // rule r's symbols are [begin[r], begin[r + 1])
  std::span<const PairRange> PairRanges;     // by state
  std::span<const int16_t> ActionPairs;      // (terminal, action), ascending terminals per state
  std::span<const int16_t> GotoPairs;        // (nonterminal, state)
  std::span<const std::string_view> NonterminalNames;  // index k: nonterminal -k; index 0 empty
  std::span<const NonterminalRow> Nonterminals;        // index k: nonterminal -k
  // The terminals that close a construct (a bracket, a quote, ';'), in the
  // order completion tries them as the lookahead that picks a reduction.
  std::span<const int16_t> ClosingTerminals;
  // The column of a terminal no state has an action for.
  int32_t NoColumn = 0;

  size_t StateCount() const { return States.size(); }
  // Rule numbers run from 1 to RuleCount().
  size_t RuleCount() const { return Rules.empty() ? 0 : Rules.size() - 1; }

  bool HasActionRow(int32_t state) const { return States[static_cast<size_t>(state)].ActionRow >= 0; }
  int32_t DefaultAction(int32_t state) const { return States[static_cast<size_t>(state)].DefaultAction; }

  // The action of a state that has an action row, for a terminal.
  int32_t RowAction(const StateRow& row, int32_t terminal) const {
    const Cell& cell = *ActionCellFor(row, terminal);
    return cell.Check == row.ActionRow ? cell.Value : 0;
  }
  // The cell a state's action for a terminal is looked up in (only an
  // address for a state without an action row).
  const Cell* ActionCellFor(const StateRow& row, int32_t terminal) const {
    return ActionColumn(terminal) + row.ActionBase;
  }
  // The cells of a terminal's column: a state's cell for it lies ActionBase
  // further on. An engine finds it once per lookahead.
  const Cell* ActionColumn(int32_t terminal) const {
    const int32_t column = static_cast<uint32_t>(terminal) < TerminalColumns.size()
                               ? TerminalColumns[static_cast<size_t>(terminal)]
                               : NoColumn;
    return ActionCells.data() + column;
  }
  // The action of any state for a terminal: the default action of a state
  // without an action row.
  int32_t Action(int32_t state, int32_t terminal) const {
    const StateRow& row = States[static_cast<size_t>(state)];
    return row.ActionRow < 0 ? row.DefaultAction : RowAction(row, terminal);
  }
  // The state entered from `state` over nonterminal k (given as -k or as k),
  // for a state that has a goto over it (for any other state, the
  // nonterminal's most common target).
  int32_t Goto(int32_t state, int32_t nonterminal) const {
    const int32_t k = nonterminal < 0 ? -nonterminal : nonterminal;
    const NonterminalRow& row = Nonterminals[static_cast<size_t>(k)];
    return GotoOf(row.GotoBase, row.GotoDefault, k, state);
  }
  int32_t GotoOf(int32_t base, int32_t defaultState, int32_t nonterminal, int32_t state) const {
    const Cell& cell = GotoCells[static_cast<size_t>(base + state)];
    return cell.Check == nonterminal ? cell.Value : defaultState;
  }

  // The nonterminal a rule reduces to, as -k.
  int32_t RuleLhs(int32_t rule) const { return -static_cast<int32_t>(Rules[static_cast<size_t>(rule)].Nonterminal); }
  int32_t RuleLength(int32_t rule) const { return Rules[static_cast<size_t>(rule)].Length; }
  std::span<const int16_t> RuleRhs(int32_t rule) const {
    const size_t begin = static_cast<size_t>(RuleSymbolBegin[static_cast<size_t>(rule)]);
    return RuleSymbols.subspan(begin, static_cast<size_t>(RuleSymbolBegin[static_cast<size_t>(rule) + 1]) - begin);
  }

  // The (terminal, action) pairs of a state's action row by ascending terminal,
  // the explicit errors of non-associative operators included (action 0):
  // the terminals an error report lists. Empty for a default-only state.
  std::span<const int16_t> ActionEntries(int32_t state) const {
    const PairRange& r = PairRanges[static_cast<size_t>(state)];
    return r.ActionBegin < 0 ? std::span<const int16_t>()
                             : ActionPairs.subspan(static_cast<size_t>(r.ActionBegin) * 2, static_cast<size_t>(r.ActionCount) * 2);
  }
  // The (nonterminal, state) pairs of a state's gotos.
  std::span<const int16_t> GotoEntries(int32_t state) const {
    const PairRange& r = PairRanges[static_cast<size_t>(state)];
    return r.GotoBegin < 0 ? std::span<const int16_t>()
                           : GotoPairs.subspan(static_cast<size_t>(r.GotoBegin) * 2, static_cast<size_t>(r.GotoCount) * 2);
  }
};

}  // namespace Quillon::PHP::Syntax
