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
    stays complete and no lookahead is taken without being checked.

The generator refuses the grammar when it has conflicts other than the single
accepted reduce/reduce conflict on T_AS between identifier -> T_STRING and
namespace_name -> T_STRING, which must go to identifier.

Usage: gen_tables.py [--grammar FILE] [--out DIR] [--bison PROGRAM]
Writes PhpParserTables.h and PhpParserTables.cpp into DIR (default src/parser).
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


def build(grammar_path, bison):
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
        states.append((number, actions, gotos, default))

    expected = [(name, rule, kept) for _, name, rule, kept in rr_conflicts]
    if expected != [('T_AS', namespace_rule, -identifier_rule)]:
        raise GrammarError('unexpected reduce/reduce conflicts: %s' % rr_conflicts)

    table_states = []
    for number, actions, gotos, default in states:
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

    table_rules = [None] + [(symbol(lhs), [symbol(s) for s in rhs]) for lhs, rhs in rules[1:]]
    names = [''] + nonterminals
    terminals = {0: 'EOF', ERROR_TOKEN: 'T_ERROR'}
    for name, code in tokens.items():
        terminals[code] = name
    return table_states, table_rules, names, terminals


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

// The parse tables, built on first use (thread-safe) and never changed afterwards.
const GrammarTables& Tables();

}  // namespace Quillon::PHP::Syntax::PhpGrammar
'''

SOURCE_TEMPLATE = '''// Generated by tools/grammar/gen_tables.py from tools/grammar/php.y. Do not edit.
#include "parser/PhpParserTables.h"

#include <span>

namespace Quillon::PHP::Syntax::PhpGrammar {
namespace {

// (terminal, action) pairs of every state with an action map, state after state.
const int32_t kActionPairs[] = {
%(actions)s
};

// (nonterminal, state) pairs of every state with gotos, state after state.
const int32_t kGotoPairs[] = {
%(gotos)s
};

struct StateRow {
  int32_t ActionBegin;  // index into kActionPairs, -1: only a default action
  int32_t ActionLength;
  int32_t GotoBegin;  // index into kGotoPairs, -1: no gotos
  int32_t GotoLength;
  int32_t DefaultAction;
};

const StateRow kStates[] = {
%(states)s
};

// Right-hand sides of all rules, rule after rule.
const int32_t kRuleSymbols[] = {
%(rule_symbols)s
};

struct RuleRow {
  int32_t Lhs;
  int32_t RhsBegin;
  int32_t RhsLength;
};

const RuleRow kRules[] = {
%(rules)s
};

const std::string_view kNonterminalNames[] = {
%(names)s
};

GrammarTables Build() {
  GrammarTables tables;
  tables.States.reserve(std::size(kStates));
  for (const StateRow& row : kStates) {
    std::span<const int32_t> actions;
    std::span<const int32_t> gotos;
    if (row.ActionBegin >= 0) actions = std::span<const int32_t>(kActionPairs + row.ActionBegin, row.ActionLength);
    if (row.GotoBegin >= 0) gotos = std::span<const int32_t>(kGotoPairs + row.GotoBegin, row.GotoLength);
    if (row.ActionBegin >= 0) {
      tables.States.push_back(row.GotoBegin >= 0 ? State(actions, gotos) : State(actions));
    } else {
      tables.States.push_back(row.GotoBegin >= 0 ? State(row.DefaultAction, gotos) : State(row.DefaultAction));
    }
  }
  tables.Rules.reserve(std::size(kRules));
  for (const RuleRow& row : kRules) {
    if (row.Lhs == 0) {
      tables.Rules.emplace_back();
    } else {
      tables.Rules.emplace_back(row.Lhs, std::span<const int32_t>(kRuleSymbols + row.RhsBegin, row.RhsLength));
    }
  }
  tables.NonterminalNames.assign(std::begin(kNonterminalNames), std::end(kNonterminalNames));
  return tables;
}

}  // namespace

const GrammarTables& Tables() {
  static const GrammarTables tables = Build();
  return tables;
}

}  // namespace Quillon::PHP::Syntax::PhpGrammar
'''


def wrap_ints(values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    return '\n'.join(lines) if lines else '    0,'


def emit(table_states, table_rules, names, terminals):
    actions = []
    gotos = []
    state_rows = []
    for number, (acts, gts, default) in enumerate(table_states):
        a_begin, a_len, g_begin, g_len = -1, 0, -1, 0
        if acts is not None:
            a_begin = len(actions)
            for key in sorted(acts):
                actions += [key, acts[key]]
            a_len = len(actions) - a_begin
        if gts:
            g_begin = len(gotos)
            for key in sorted(gts, reverse=True):  # -1, -2, ...: nonterminal order
                gotos += [key, gts[key]]
            g_len = len(gotos) - g_begin
        state_rows.append('    {%d, %d, %d, %d, %d},  // %d' % (a_begin, a_len, g_begin, g_len, default, number))
    rule_symbols = []
    rule_rows = ['    {0, 0, 0},  // no rule 0']
    for number, rule in enumerate(table_rules):
        if rule is None:
            continue
        lhs, rhs = rule
        rule_rows.append('    {%d, %d, %d},  // %d %s' % (lhs, len(rule_symbols), len(rhs), number, names[-lhs]))
        rule_symbols += rhs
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
        'actions': wrap_ints(actions),
        'gotos': wrap_ints(gotos),
        'states': '\n'.join(state_rows),
        'rule_symbols': wrap_ints(rule_symbols),
        'rules': '\n'.join(rule_rows),
        'names': '\n'.join(name_rows),
    }
    return header, source


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--grammar', default=os.path.join(HERE, 'php.y'))
    parser.add_argument('--out', default=os.path.join(ROOT, 'src', 'parser'))
    parser.add_argument('--bison', default='bison')
    args = parser.parse_args(argv)
    try:
        header, source = emit(*build(args.grammar, args.bison))
    except GrammarError as e:
        print('gen_tables: ' + str(e), file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for name, text in (('PhpParserTables.h', header), ('PhpParserTables.cpp', source)):
        with open(os.path.join(args.out, name), 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
