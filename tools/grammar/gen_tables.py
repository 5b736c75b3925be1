#!/usr/bin/env python3
"""Generates the PHP parser's static tables from tools/grammar/php.y.

GNU Bison builds the LALR(1) automaton (its --xml report, run with every
lookahead explicit); this script turns the report into the C++ data the parser
engine walks:

  * rules numbered as in php.y (1 is the accept rule), so the parser's semantic
    actions can be dispatched by rule number;
  * terminals by the numbers the lexer gives them ("error" is 257, the end of
    input 0, a quoted character its character code);
  * nonterminal k written as -k, in the order of the %nterm declarations and
    then of first appearance in the rules;
  * per state either an action map or only a default action. A state gets only
    a default action when every action left after precedence resolution is the
    same reduction; any state that could shift, or that reduces by more than
    one rule, keeps its full map, so the expected-token list of an error report
    stays complete and no lookahead is taken without being checked;
  * the maps as constant arrays the engine looks up directly: the distinct
    action rows comb-packed over byte terminal columns with the row as check;
    the gotos by nonterminal, a default target each and the others packed with
    the nonterminal as check and the state as column; per rule its length,
    shape and gotos. The plain (key, value) pairs stay beside them for error
    reports and for the test that checks the packing;
  * per state the completion step that finishes an input cut short;
  * the rules without a semantic action of their own marked in their records
    (the rules no case label of the parser's action files names), and the
    shifts and gotos the engine walks folded over the states that do nothing
    but reduce such a rule of one symbol: a shift or goto that would enter one
    goes on at once to where that reduction leads, as the reduction would
    change nothing but the state. The plain pairs stay as the automaton has
    them.

The generator refuses the grammar when it has conflicts other than the single
accepted reduce/reduce conflict on T_AS between identifier -> T_STRING and
namespace_name -> T_STRING, which must go to identifier.

The rule numbers also go out by name (GrammarRules.h: one constant per rule
spelled after its production, which the actions' case labels use), with the
table of which action file's switch names each rule, from which the parser
dispatches its actions.

Usage: gen_tables.py [--grammar FILE] [--actions DIR] [--out DIR] [--bison PROGRAM]
Writes PhpParserTables.h, PhpParserTables.cpp and GrammarRules.h into DIR
(default src/parser).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

ERROR_TOKEN = 257
RULE_LINE = re.compile(r'^([A-Za-z_][A-Za-z0-9_]*):\s+(.*?)\s*;\s*/\*\s*(\d+)\s*\*/\s*$')


class GrammarError(Exception):
    pass


def read_grammar(path):
    """Reads the rules and the declared symbols of the grammar file.

    Returns (rules, nterm_order, tokens): rules is a list indexed by rule
    number (0 unused, 1 the accept rule) of (lhs, [symbols]); mid-rule actions
    become their own rules named @1, @2, ... just before their host rule.
    """
    text = open(path, encoding='utf-8').read()
    decls, sep, body = text.partition('\n%%\n')
    if not sep:
        raise GrammarError('no rules section')
    # Drop comments from the declarations before reading them.
    decls = re.sub(r'/\*.*?\*/', ' ', decls, flags=re.S)
    tokens = {}
    nterm_order = []
    start = None
    for line in decls.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == '%token':
            if len(words) != 3:
                raise GrammarError('expected "%%token NAME NUMBER": %s' % line)
            tokens[words[1]] = int(words[2])
        elif words[0] == '%nterm':
            nterm_order.extend(words[1:])
        elif words[0] == '%start':
            start = words[1]
    if start is None:
        raise GrammarError('no %start declaration')

    rules = [None, ('$accept', [start, '$end'])]
    mid = 0
    for lineno, line in enumerate(body.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith('/*'):
            continue
        m = RULE_LINE.match(stripped)
        if not m:
            raise GrammarError('rules section line %d is not "lhs: symbols ; /* N */": %s' % (lineno, line))
        lhs, rhs_text, number = m.group(1), m.group(2), int(m.group(3))
        rhs_text = re.sub(r'\s*%prec\s+\S+', '', rhs_text)
        symbols = []
        for word in rhs_text.split():
            if word == '%empty':
                continue
            if word == '{}':
                mid += 1
                name = '@%d' % mid
                rules.append((name, []))
                symbols.append(name)
            else:
                symbols.append(word)
        rules.append((lhs, symbols))
        if number != len(rules) - 1:
            raise GrammarError('rule "%s" is marked %d but is rule %d' % (stripped, number, len(rules) - 1))
    return rules, nterm_order, tokens, start


def run_bison(bison, grammar, workdir):
    report = os.path.join(workdir, 'grammar.xml')
    cmd = [bison, '-Wno-other', '-Wno-conflicts-rr', '-Wno-conflicts-sr',
           '--xml=' + report, '-o', os.path.join(workdir, 'grammar.tab.c'), grammar]
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode != 0:
        raise GrammarError('bison failed:\n' + result.stderr)
    return ET.parse(report).getroot()


CASE_LABEL = re.compile(r'\bcase\s+(\d+)\s*:')
NAMED_CASE_LABEL = re.compile(r'\bcase\s+Rules::(\w+)\s*:')
# The switch over the rule being reduced in an action file, and its labels
# (the switch's own, four spaces in).
RULE_SWITCH = re.compile(r'^  switch \(rule\) \{\n(.*?)^  \}\n', re.M | re.S)
RULE_SWITCH_LABEL = re.compile(r'^    case\s+(?:Rules::(\w+)|(\d+))\s*:', re.M)

# Names of the quoted characters in rule names.
PUNCTUATION = {
    ';': 'semicolon', ',': 'comma', ':': 'colon', '(': 'lparen', ')': 'rparen', '[': 'lbracket',
    ']': 'rbracket', '{': 'lbrace', '}': 'rbrace', '=': 'assign', '|': 'pipe', '`': 'backquote',
    '?': 'question', '~': 'tilde', '$': 'dollar', '-': 'minus', '+': 'plus', '"': 'quote', '^': 'caret',
    '@': 'at', '>': 'greater', '<': 'less', '/': 'slash', '.': 'dot', '*': 'star', '%': 'percent',
    '!': 'bang', '&': 'amp',
}


def rule_names(rules):
    """A C++ name per rule (index 0 unused) that reads as its production:
    "lhs__symbol_symbol", a quoted character by its name, a mid-rule action
    as midN, an empty right-hand side as "empty"."""
    def part(symbol):
        if symbol.startswith('@'):
            return 'mid' + symbol[1:]
        if len(symbol) == 3 and symbol[0] == "'" and symbol[2] == "'":
            if symbol[1] not in PUNCTUATION:
                raise GrammarError('no name for the character %s' % symbol)
            return PUNCTUATION[symbol[1]]
        return symbol
    names = [None]
    seen = set()
    for number in range(1, len(rules)):
        lhs, rhs = rules[number]
        if lhs == '$accept':
            name = 'accept'
        elif lhs.startswith('@'):
            name = 'mid' + lhs[1:]
        else:
            name = lhs + '__' + ('_'.join(part(x) for x in rhs) if rhs else 'empty')
        if name in seen:
            raise GrammarError('two rules are named %s' % name)
        seen.add(name)
        names.append(name)
    return names


def action_files(actions_dir):
    """The parser's action files: (area, text) for each ParserActions<Area>.cpp."""
    names = sorted(n for n in os.listdir(actions_dir) if re.fullmatch(r'ParserActions\w*\.cpp', n))
    if not names:
        raise GrammarError('no ParserActions*.cpp files in %s' % actions_dir)
    return [(n[len('ParserActions'):-len('.cpp')], open(os.path.join(actions_dir, n), encoding='utf-8').read())
            for n in names]


def rules_with_actions(files, rule_number):
    """The rule numbers some `case N:` or `case Rules::name:` of the parser's
    action files names.

    Any number a case label carries counts, so a label of another switch only
    keeps a rule out of the folding: a rule is taken as action-less only when
    no label names it."""
    numbers = set()
    for _, text in files:
        numbers.update(int(n) for n in CASE_LABEL.findall(text))
        for name in NAMED_CASE_LABEL.findall(text):
            if name not in rule_number:
                raise GrammarError('case Rules::%s names no rule' % name)
            numbers.add(rule_number[name])
    return numbers


def rule_files(files, rule_number, rule_count):
    """Per rule the area (action file) whose switch over the rule names it, or
    None."""
    area_of = [None] * (rule_count + 1)
    for area, text in files:
        for body in RULE_SWITCH.findall(text):
            for name, number in RULE_SWITCH_LABEL.findall(body):
                rule = rule_number[name] if name else int(number)
                if area_of[rule] is not None:
                    raise GrammarError('rule %d has an action in %s and in %s' % (rule, area_of[rule], area))
                area_of[rule] = area
    return area_of


def terminal_code(name, tokens):
    if name == '$end':
        return 0
    if name == 'error':
        return ERROR_TOKEN
    if len(name) == 3 and name[0] == "'" and name[2] == "'":
        return ord(name[1])
    if name in tokens:
        return tokens[name]
    raise GrammarError('terminal %s has no number' % name)


def build(grammar_path, actions_dir, bison):
    rules, nterm_order, tokens, start = read_grammar(grammar_path)

    # Nonterminal numbering: declared order, then first appearance.
    lhs_names = {lhs for lhs, _ in rules[1:]}
    nonterminals = []
    seen = set()

    def add(name):
        if name not in seen:
            seen.add(name)
            nonterminals.append(name)

    for name in nterm_order:
        if name not in lhs_names:
            raise GrammarError('declared nonterminal %s has no rules' % name)
        add(name)
    for lhs, rhs in rules[2:]:
        if not lhs.startswith('@'):  # a mid-rule symbol counts where its host uses it
            add(lhs)
        if lhs == start:
            add('$accept')
        for s in rhs:
            if s in lhs_names:
                add(s)
    add('$accept')
    nt_number = {name: i + 1 for i, name in enumerate(nonterminals)}

    def symbol(name):
        if name in nt_number:
            return -nt_number[name]
        return terminal_code(name, tokens)

    with tempfile.TemporaryDirectory() as workdir:
        root = run_bison(bison, grammar_path, workdir)

    def bison_name(name):
        # Bison names mid-rule nonterminals $@N (or @N when their value is used).
        m = re.fullmatch(r'\$?@(\d+)', name)
        return '@' + m.group(1) if m else name

    # Bison moves useless rules to the end of its numbering; map its rules
    # back to ours by their text.
    ours = {}
    for number in range(1, len(rules)):
        lhs, rhs = rules[number]
        key = (lhs, tuple(rhs))
        if key in ours:
            raise GrammarError('rule %s appears twice' % (key,))
        ours[key] = number
    rule_map = {}
    for r in root.find('grammar').find('rules').findall('rule'):
        lhs = bison_name(r.find('lhs').text)
        rhs = tuple(bison_name(s.text) for s in r.find('rhs').findall('symbol'))
        key = (lhs, rhs)
        if key not in ours:
            raise GrammarError('bison rule %s not found in the grammar' % (key,))
        rule_map[r.get('number')] = ours[key]
    if len(rule_map) != len(rules) - 1:
        raise GrammarError('bison has %d rules, the grammar %d' % (len(rule_map), len(rules) - 1))

    identifier_rule = ours.get(('identifier', ('T_STRING',)))
    namespace_rule = ours.get(('namespace_name', ('T_STRING',)))

    states = []
    rr_conflicts = []
    for st in root.find('automaton').findall('state'):
        number = int(st.get('number'))
        if number != len(states):
            raise GrammarError('states out of order')
        acts = st.find('actions')
        actions = {}
        gotos = {}
        default = 0
        for tr in acts.find('transitions').findall('transition'):
            target = int(tr.get('state'))
            name = tr.get('symbol')
            if tr.get('type') == 'shift':
                actions[terminal_code(name, tokens)] = target
            else:
                gotos[symbol(bison_name(name))] = target
        for err in acts.find('errors').findall('error'):
            # Non-associative operators: an explicit error entry.
            actions[terminal_code(err.get('symbol'), tokens)] = 0
        disabled = []
        for red in acts.find('reductions').findall('reduction'):
            name = red.get('symbol')
            rule = red.get('rule')
            if red.get('enabled') != 'true':
                disabled.append((name, rule))
                continue
            if rule == 'accept':
                if name != '$default':
                    raise GrammarError('accept on a lookahead in state %d' % number)
                default = -1
                continue
            if name == '$default':
                raise GrammarError('state %d has a default reduction; run with every lookahead explicit' % number)
            code = terminal_code(name, tokens)
            if code in actions:
                raise GrammarError('state %d: two actions on %s' % (number, name))
            actions[code] = -rule_map[rule]
        for name, rule in disabled:
            ours_rule = rule_map[rule]
            kept = actions.get(terminal_code(name, tokens))
            if kept is not None and kept > 0:
                raise GrammarError('unresolved shift/reduce conflict in state %d on %s (rule %d)' % (number, name, ours_rule))
            rr_conflicts.append((number, name, ours_rule, kept))
        kernel = []
        for item in st.find('itemset').findall('item'):
            dot = int(item.get('dot'))
            if dot > 0 or number == 0:
                kernel.append((rule_map[item.get('rule-number')], dot))
        states.append((number, actions, gotos, default, kernel))

    expected = [(name, rule, kept) for _, name, rule, kept in rr_conflicts]
    if expected != [('T_AS', namespace_rule, -identifier_rule)]:
        raise GrammarError('unexpected reduce/reduce conflicts: %s' % rr_conflicts)

    table_states = []
    for number, actions, gotos, default, kernel in states:
        values = set(actions.values())
        if default == -1:
            if actions:
                raise GrammarError('accepting state %d has other actions' % number)
            table_states.append((None, gotos, -1))
        elif len(values) == 1 and next(iter(values)) < 0:
            table_states.append((None, gotos, next(iter(values))))
        elif not actions:
            raise GrammarError('state %d has no action' % number)
        else:
            table_states.append((actions, gotos, 0))
    kernels = [kernel for _, _, _, _, kernel in states]

    table_rules = [None] + [(symbol(lhs), [symbol(s) for s in rhs]) for lhs, rhs in rules[1:]]
    names = [''] + nonterminals
    terminals = {0: 'EOF', ERROR_TOKEN: 'T_ERROR'}
    for name, code in tokens.items():
        terminals[code] = name
    completions = completion_steps(table_states, table_rules, kernels, tokens)
    rule_name = rule_names(rules)
    rule_number = {name: number for number, name in enumerate(rule_name) if name}
    files = action_files(actions_dir)
    actioned = rules_with_actions(files, rule_number)
    actionless = {r for r in range(2, len(table_rules)) if r not in actioned}
    areas = [area for area, _ in files]
    area_of = rule_files(files, rule_number, len(table_rules) - 1)
    productions = [None] + ['%s: %s' % (lhs, ' '.join(rhs) if rhs else '%empty') for lhs, rhs in rules[1:]]
    return (table_states, table_rules, names, terminals, (completions, closing_codes(tokens)), actionless,
            (rule_name, productions, areas, area_of))


# Insertion costs of the terminals the end-of-input completion may insert: the
# closing tokens first, then the error token, the other punctuation and the
# tokens that carry a value (an inserted name or number is empty), last the
# keywords and variables, whose nodes some actions give the token's length.
# In the order completion tries them as the lookahead that picks a reduction;
# ';' last, as it also makes an empty statement.
# A quote, which opens as well as closes, is no such lookahead.
CLOSING_TERMINALS = ["'}'", "')'", "']'", 'T_END_HEREDOC', 'T_ENDIF', 'T_ENDWHILE', 'T_ENDFOR',
                     'T_ENDFOREACH', 'T_ENDSWITCH', 'T_ENDDECLARE', "';'"]
VALUE_TERMINALS = {'T_STRING', 'T_LNUMBER', 'T_DNUMBER', 'T_CONSTANT_ENCAPSED_STRING',
                   'T_ENCAPSED_AND_WHITESPACE', 'T_STRING_VARNAME', 'T_NUM_STRING', 'T_INLINE_HTML',
                   'T_START_HEREDOC', 'T_NAME_QUALIFIED', 'T_NAME_FULLY_QUALIFIED', 'T_NAME_RELATIVE'}


def closing_codes(tokens):
    codes = dict(tokens)
    for name in ("'}'", "')'", "']'", "';'", "'\"'", "'`'"):
        codes[name] = ord(name[1])
    return [codes[n] for n in CLOSING_TERMINALS if n in codes]


def terminal_costs(tokens):
    codes = dict(tokens)
    closing = set(closing_codes(tokens))
    value = {codes[n] for n in VALUE_TERMINALS if n in codes}

    def cost(code):
        if code in closing:
            return 2
        if code < 256 or code == ERROR_TOKEN:
            return 3
        if code in value:
            return 3
        return 10  # a keyword or an operator token
    return cost


def completion_steps(table_states, table_rules, kernels, tokens):
    """Per state the step that finishes the input when the end of input cannot
    be taken there: a terminal to insert (its code, > 0) or a rule to reduce
    (-rule), 0 when the state needs none.

    Every kernel item A -> alpha . beta of a state is valid for any stack that
    reaches it, so finishing beta by its cheapest terminal string and reducing
    A keeps the stack one the grammar can go on from. The state takes the first
    step of the cheapest kernel item that closes something (not one that
    only makes a list longer): the reduction when beta is empty, else
    the first step of beta's cheapest derivation (an empty rule to reduce or a
    terminal to shift), found through the closure of the state."""
    tcost = terminal_costs(tokens)
    infinite = 1 << 30
    cost = {}
    best = {}
    changed = True
    while changed:
        changed = False
        for number in range(1, len(table_rules)):
            lhs, rhs = table_rules[number]
            c = sum(tcost(x) if x >= 0 else cost.get(x, infinite) for x in rhs)
            if c < cost.get(lhs, infinite):
                cost[lhs] = c
                best[lhs] = number
                changed = True

    def seq_cost(seq):
        return sum(tcost(x) if x >= 0 else cost[x] for x in seq)

    def first_step(seq):
        for _ in range(len(table_rules) + 1):
            x = seq[0]
            if x >= 0:
                return x
            rule = best[x]
            seq = table_rules[rule][1]
            if not seq:
                return -rule
        raise GrammarError('cyclic cheapest derivation')

    steps = []
    for number, (actions, _, default) in enumerate(table_states):
        if actions is None:
            steps.append(0)
            continue
        # A list item L -> L . x only makes the list longer and comes back to
        # the same state: it is taken only when nothing else is left. Among
        # the others the cheapest wins, then the one with more already read.
        def key(item):
            r, d = item
            lhs, rhs = table_rules[r]
            return (d == 1 and rhs[0] == lhs, seq_cost(rhs[d:]), -d, r)
        candidates = sorted(kernels[number], key=key)
        step = 0
        for r, d in candidates:
            rest = table_rules[r][1][d:]
            s = first_step(rest) if rest else -r
            if s > 0 and actions.get(s, 0) <= 0:
                continue  # the shift was given up to a reduction or an error
            if s == 0:
                continue  # the end of input itself
            step = s
            break
        if step == 0 and actions.get(0, 0) == 0:
            raise GrammarError('state %d has no step towards the end of the input' % number)
        steps.append(step)
    return steps


def pack_rows(rows, width):
    """Comb-packs sparse rows into one array: row r's entry for column c is at
    base[r] + c, and a cell belongs to the row whose number is in its check
    field. Rows are placed longest first at the lowest base where all their
    columns are free. Returns (bases, cells); the cells reach past every
    base + width, so that a column no row uses finds a foreign cell."""
    occupied = bytearray(sum(len(r) for r in rows) * 4 + width * 4 + 16)
    bases = [0] * len(rows)
    for r in sorted(range(len(rows)), key=lambda r: (-len(rows[r]), r)):
        columns = [c for c, _ in rows[r]]
        first, rest = columns[0], columns[1:]
        pos = first
        while True:
            pos = occupied.find(0, pos)
            base = pos - first
            if all(not occupied[base + c] for c in rest):
                break
            pos += 1
        for c in columns:
            occupied[base + c] = 1
        bases[r] = base
    size = max(bases) + width + 1 if rows else width + 1
    cells = [(-1, 0)] * size
    for r, row in enumerate(rows):
        for c, v in row:
            cells[bases[r] + c] = (r, v)
    return bases, cells


def distinct_rows(maps):
    """Numbers the distinct maps (None for a state without one) in state order."""
    ids = {}
    of_state = []
    rows = []
    for m in maps:
        if not m:
            of_state.append(-1)
            continue
        key = tuple(sorted(m.items()))
        if key not in ids:
            ids[key] = len(rows)
            rows.append(key)
        of_state.append(ids[key])
    return of_state, rows


RULES_TEMPLATE = '''// Generated by tools/grammar/gen_tables.py from tools/grammar/php.y. Do not edit.
// clang-format off
#pragma once
#include <array>
#include <cstdint>

#include "parser/PhpParserTables.h"

namespace Quillon::PHP::Syntax::PhpGrammar {

// The rules by the production they stand for, so that an action's case label
// reads as what it builds and a new rule shifts no hand-typed number: the
// left side, "__", the symbols joined by "_" (a quoted character by its name,
// a mid-rule action as midN, no symbols as "empty").
namespace Rules {

%(rules)s

}  // namespace Rules

// The action file (ParserActions<File>.cpp) whose switch over the rule names
// each rule; None for the rules no such switch names.
enum class ActionFile : uint8_t { %(areas)s };

inline constexpr std::array<ActionFile, RuleCount + 1> kRuleActionFiles{{
%(rule_areas)s
}};

}  // namespace Quillon::PHP::Syntax::PhpGrammar
'''

HEADER_TEMPLATE = '''// Generated by tools/grammar/gen_tables.py from tools/grammar/php.y. Do not edit.
#pragma once
#include <cstdint>

#include "parser/GrammarTables.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax::PhpGrammar {

// The grammar's terminals are the lexer's token numbers.
%(terminals)s

inline constexpr int32_t StateCount = %(state_count)d;
inline constexpr int32_t RuleCount = %(rule_count)d;
inline constexpr int32_t NonterminalCount = %(nt_count)d;

// The parse tables: constant data, nothing is built at run time.
const GrammarTables& Tables();

}  // namespace Quillon::PHP::Syntax::PhpGrammar
'''

SOURCE_TEMPLATE = '''// Generated by tools/grammar/gen_tables.py from tools/grammar/php.y. Do not edit.
#include "parser/PhpParserTables.h"

namespace Quillon::PHP::Syntax::PhpGrammar {
namespace {

using Cell = GrammarTables::Cell;

// Column of each terminal in the action rows; %(no_column)d for a terminal no state takes.
constexpr uint8_t kTerminalColumns[] = {
%(columns)s
};

// {ActionBase, ActionRow, DefaultAction, CompletionStep, {record of the default rule}}
constexpr GrammarTables::StateRow kStates[] = {
%(states)s
};

// The %(action_rows)d distinct action rows of the states, comb-packed: {row, action}.
// Their shifts are folded over the states that only reduce an action-less
// rule of one symbol.
constexpr Cell kActionCells[] = {
%(action_cells)s
};

// The gotos that do not enter their nonterminal's default state, comb-packed
// by nonterminal with the state as the column: {nonterminal, target}. They
// are folded over the states that only reduce an action-less rule of one
// symbol.
constexpr Cell kGotoCells[] = {
%(goto_cells)s
};

// {GotoBase, GotoDefault, Nonterminal, Length, Shape}: the goto over the
// left-hand side of the rule is in the rule's record; Shape bit 4 marks a rule
// without an action of its own.
constexpr GrammarTables::RuleRow kRules[] = {
%(rules)s
};

// Right-hand sides of all rules, rule after rule; rule r's begin at kRuleSymbolBegin[r].
constexpr int16_t kRuleSymbols[] = {
%(rule_symbols)s
};

constexpr int32_t kRuleSymbolBegin[] = {
%(rule_begins)s
};

// Per state its (terminal, action) and (nonterminal, state) pairs in kActionPairs and kGotoPairs:
// {ActionBegin, ActionCount, GotoBegin, GotoCount}, counted in pairs.
constexpr GrammarTables::PairRange kPairRanges[] = {
%(pair_ranges)s
};

// The action maps by terminal number, state after state: what an error report lists.
constexpr int16_t kActionPairs[] = {
%(action_pairs)s
};

// The gotos by nonterminal order, state after state.
constexpr int16_t kGotoPairs[] = {
%(goto_pairs)s
};

constexpr std::string_view kNonterminalNames[] = {
%(names)s
};

// Per nonterminal: {GotoBase, GotoDefault}.
constexpr GrammarTables::NonterminalRow kNonterminals[] = {
%(nonterminals)s
};

// The closing terminals completion tries as the lookahead of a reduction, in order.
constexpr int16_t kClosingTerminals[] = {%(closing)s};

constexpr GrammarTables kTables{
    kStates,      kActionCells, kGotoCells,  kTerminalColumns, kRules,           kRuleSymbols,
    kRuleSymbolBegin, kPairRanges, kActionPairs, kGotoPairs,       kNonterminalNames, kNonterminals,
    kClosingTerminals, %(no_column)d,
};

}  // namespace

const GrammarTables& Tables() { return kTables; }

}  // namespace Quillon::PHP::Syntax::PhpGrammar
'''


def wrap_ints(values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    return '\n'.join(lines) if lines else '    0,'


def wrap_cells(cells, per_line=10):
    lines = []
    for i in range(0, len(cells), per_line):
        lines.append('    ' + ', '.join('{%d, %d}' % c for c in cells[i:i + per_line]) + ',')
    return '\n'.join(lines)


def fold_gotos(table_states, table_rules, actionless):
    """Per state its gotos with each target that only reduces an action-less
    rule of one symbol replaced by where that reduction goes: the same state
    uncovered, the goto over the rule's left-hand side, and so on."""
    def unit_target(target):
        acts, _, default = table_states[target]
        if acts is not None or default >= 0:
            return None
        rule = -default
        lhs, rhs = table_rules[rule]
        return lhs if len(rhs) == 1 and rule in actionless else None

    folded = []
    for number, (_, gts, _) in enumerate(table_states):
        out = {}
        for k, target in (gts or {}).items():
            seen = set()
            while True:
                lhs = unit_target(target)
                if lhs is None:
                    break
                if target in seen or lhs not in gts:
                    raise GrammarError('state %d: the gotos over %d cannot be folded' % (number, k))
                seen.add(target)
                target = gts[lhs]
            out[k] = target
        folded.append(out)
    return folded


def fold_shifts(table_states, table_rules, actionless, folded_gotos):
    """Per state its action map with each shift into a state that only
    reduces an action-less rule of one symbol replaced by a shift into where
    that reduction goes: the shifting state is the one it uncovers, so the
    target is its folded goto over the rule's left-hand side."""
    folded = []
    for number, (acts, _, _) in enumerate(table_states):
        if acts is None:
            folded.append(None)
            continue
        out = {}
        for t, action in acts.items():
            if action > 0:
                target_acts, _, default = table_states[action]
                if target_acts is None and default < -1:
                    lhs, rhs = table_rules[-default]
                    if len(rhs) == 1 and -default in actionless:
                        if lhs not in folded_gotos[number]:
                            raise GrammarError('state %d: the shift of %d cannot be folded' % (number, t))
                        action = folded_gotos[number][lhs]
            out[t] = action
        folded.append(out)
    return folded


def emit(table_states, table_rules, names, terminals, completion, actionless, rule_info):
    completions, closing = completion
    folded_gotos = fold_gotos(table_states, table_rules, actionless)
    folded_actions = fold_shifts(table_states, table_rules, actionless, folded_gotos)
    # Columns: the terminals some state has an action for, in number order.
    used = sorted({t for acts, _, _ in table_states if acts for t in acts})
    if len(used) >= 255:
        raise GrammarError('too many terminals for byte columns')
    column = {t: i for i, t in enumerate(used)}
    no_column = len(used)
    limit = max(max(terminals), max(used)) + 1
    columns = [column.get(t, no_column) for t in range(limit)]

    action_of_state, action_rows = distinct_rows(folded_actions)
    action_bases, action_cells = pack_rows([[(column[t], v) for t, v in row] for row in action_rows], no_column)
    if max(action_bases) + no_column >= 65536:
        raise GrammarError('action rows too long for 16-bit bases')

    # Gotos by nonterminal: the state most gotos over it enter is its default,
    # the others are packed with the state number as the column and check.
    by_nonterminal = [[] for _ in names]
    for number, gts in enumerate(folded_gotos):
        for k, target in gts.items():
            by_nonterminal[-k].append((number, target))
    goto_defaults = [0] * len(names)
    goto_lists = []
    for k, entries in enumerate(by_nonterminal):
        if entries:
            counts = {}
            for _, target in entries:
                counts[target] = counts.get(target, 0) + 1
            goto_defaults[k] = max(sorted(counts), key=lambda t: counts[t])
        goto_lists.append([(state, target) for state, target in entries if target != goto_defaults[k]])
    packed = [(k, row) for k, row in enumerate(goto_lists) if row]
    packed_bases, goto_cells = pack_rows([row for _, row in packed], len(table_states))
    # A cell's check is its nonterminal: rows may share a base, but within a
    # row the state fixes the cell.
    for i, (k, row) in enumerate(packed):
        for state, target in row:
            goto_cells[packed_bases[i] + state] = (k, target)
    goto_bases = [0] * len(names)
    for i, (k, _) in enumerate(packed):
        goto_bases[k] = packed_bases[i]

    if max(goto_bases) + len(table_states) >= 65536:
        raise GrammarError('goto rows too long for 16-bit bases')

    def rule_record(number):
        lhs, rhs = table_rules[number]
        shape = 0
        if rhs and rhs[0] >= 0:
            shape |= 1  # FirstIsTerminal
        if rhs and rhs[-1] >= 0:
            shape |= 2  # LastIsTerminal
        if number in actionless:
            shape |= 4  # NoAction
        if len(rhs) > 255:
            raise GrammarError('rule %d is too long' % number)
        return '{%d, %d, %d, %d, %d}' % (goto_bases[-lhs], goto_defaults[-lhs], -lhs, len(rhs), shape)

    state_rows = []
    pair_ranges = []
    action_pairs = []
    goto_pairs = []
    for number, (acts, gts, default) in enumerate(table_states):
        a_row = action_of_state[number]
        # A state that only reduces carries the rule's record, so that its
        # reduction reads no other table before the goto.
        if a_row < 0 and default >= 0:
            raise GrammarError('state %d has only a default action that is no reduction' % number)
        reduction = rule_record(-default) if a_row < 0 else '{0, 0, 0, 0, 0}'
        state_rows.append('    {%d, %d, %d, %d, %s},  // %d' % (
            action_bases[a_row] if a_row >= 0 else 0, a_row, default, completions[number], reduction, number))
        a_begin, a_len, g_begin, g_len = -1, 0, -1, 0
        if acts is not None:
            a_begin = len(action_pairs) // 2
            for key in sorted(acts):
                action_pairs += [key, acts[key]]
            a_len = len(action_pairs) // 2 - a_begin
        if gts:
            g_begin = len(goto_pairs) // 2
            for key in sorted(gts, reverse=True):  # -1, -2, ...: nonterminal order
                goto_pairs += [key, gts[key]]
            g_len = len(goto_pairs) // 2 - g_begin
        pair_ranges.append('    {%d, %d, %d, %d},  // %d' % (a_begin, a_len, g_begin, g_len, number))
    for value in action_pairs + goto_pairs:
        if not -32768 <= value < 32768:
            raise GrammarError('table value %d does not fit 16 bits' % value)

    rule_symbols = []
    rule_begins = [0]
    rule_rows = ['    {0, 0, 0, 0, 0},  // no rule 0']
    for number, rule in enumerate(table_rules):
        if rule is None:
            continue
        lhs, rhs = rule
        rule_rows.append('    %s,  // %d %s' % (rule_record(number), number, names[-lhs]))
        rule_begins.append(len(rule_symbols))
        rule_symbols += rhs
    rule_begins.append(len(rule_symbols))
    name_rows = ['    "%s",' % n for n in names]
    constants = ['static_assert(static_cast<int32_t>(Tokens::%s) == %d);' % (name if name != 'EOF' else 'END', code)
                 for code, name in sorted(terminals.items())]
    header = HEADER_TEMPLATE % {
        'terminals': '\n'.join(constants),
        'state_count': len(table_states),
        'rule_count': len(table_rules) - 1,
        'nt_count': len(names) - 1,
    }
    source = SOURCE_TEMPLATE % {
        'columns': wrap_ints(columns, 32),
        'no_column': no_column,
        'states': '\n'.join(state_rows),
        'action_rows': len(action_rows),
        'action_cells': wrap_cells(action_cells),
        'nonterminals': '\n'.join('    {%d, %d},  // %d' % (goto_bases[k], goto_defaults[k], k) for k in range(len(names))),
        'goto_cells': wrap_cells(goto_cells),
        'rules': '\n'.join(rule_rows),
        'rule_symbols': wrap_ints(rule_symbols),
        'rule_begins': wrap_ints(rule_begins),
        'pair_ranges': '\n'.join(pair_ranges),
        'action_pairs': wrap_ints(action_pairs),
        'goto_pairs': wrap_ints(goto_pairs),
        'names': '\n'.join(name_rows),
        'closing': ', '.join(str(c) for c in closing),
    }
    return header, source, emit_rules(rule_info)


def emit_rules(rule_info):
    rule_name, productions, areas, area_of = rule_info
    constants = []
    for number in range(1, len(rule_name)):
        constants.append('// %s' % productions[number])
        constants.append('inline constexpr int32_t %s = %d;' % (rule_name[number], number))
    cells = ['ActionFile::' + (area or 'None') for area in area_of]
    cells[0] = 'ActionFile::None'
    return RULES_TEMPLATE % {
        'rules': '\n'.join(constants),
        'areas': ', '.join(['None'] + areas),
        'rule_areas': '\n'.join('    ' + ', '.join(cells[i:i + 4]) + ',' for i in range(0, len(cells), 4)),
    }


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--grammar', default=os.path.join(HERE, 'php.y'))
    parser.add_argument('--actions', default=os.path.join(ROOT, 'src', 'parser'),
                        help='the directory of the ParserActions*.cpp files')
    parser.add_argument('--out', default=os.path.join(ROOT, 'src', 'parser'))
    parser.add_argument('--bison', default='bison')
    args = parser.parse_args(argv)
    try:
        header, source, rules = emit(*build(args.grammar, args.actions, args.bison))
    except GrammarError as e:
        print('gen_tables: ' + str(e), file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for name, text in (('PhpParserTables.h', header), ('PhpParserTables.cpp', source), ('GrammarRules.h', rules)):
        with open(os.path.join(args.out, name), 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
