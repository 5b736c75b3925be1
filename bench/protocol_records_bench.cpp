// What writing a result through its record's field list costs beside writing
// the same bytes with direct calls of the JSON writer: a 200,000-token
// semantic-token array, a 5,000-symbol document-symbol tree and a list of
// 2,000 code actions. Each pair checks once that both write identical text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/protocol/CodeActionRecords.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "server/protocol/RpcContext.h"

namespace {

namespace P = ::Quillon::LanguageServer::Protocol;
namespace PP = ::Quillon::PHP::LanguageServer::Protocol;
using ::Quillon::Platform::JsonEncodedText;
using ::Quillon::Platform::JsonWriter;

// --- Inputs ----------------------------------------------------------------------

PP::SemanticTokens MakeTokens() {
  // A token is five consecutive integers in the protocol: line delta, start delta, length, type
  // and modifiers. Token 7 becomes 1, 11, 10, 7, 2: 7 % 7 is 0, so it opens a new line, and (7 *
  // 13) % 80 is 11.
  PP::SemanticTokens tokens;
  // data holds nothing until emplace, and the lines below dereference it.
  tokens.data.emplace();
  tokens.data->reserve(200000 * 5);
  for (uint32_t i = 0; i < 200000; ++i) {
    tokens.data->push_back(i % 7 == 0 ? 1 : 0);
    tokens.data->push_back((i * 13) % 80);
    tokens.data->push_back(3 + i % 17);
    tokens.data->push_back(i % 23);
    tokens.data->push_back(i % 5);
  }
  return tokens;
}

// The end lies three lines down and length columns to the right of the start column: RangeAt(10,
// 40) runs from 10:4 to 13:44. Neighbouring members therefore overlap, which the direct writers
// don't look at.
P::Range RangeAt(int32_t line, int32_t length) { return P::Range(P::Position(line, 4), P::Position(line + 3, 4 + length)); }

std::vector<P::DocumentSymbol> MakeSymbols() {
  // 100 classes of 49 members each: 5,000 symbols.
  std::vector<P::DocumentSymbol> classes;
  int32_t line = 0;
  for (int c = 0; c < 100; ++c) {
    P::DocumentSymbol cls;
    cls.name = u"Class" + std::u16string(1, u'A' + c % 26) + u"\\Service";
    cls.kind = P::SymbolKind::Class;
    cls.detail = u"final class";
    cls.range = RangeAt(line, 200);
    cls.selectionRange = RangeAt(line, 12);
    cls.children.emplace();
    for (int m = 0; m < 49; ++m) {
      P::DocumentSymbol member;
      member.name = u"method" + std::u16string(1, u'a' + m % 26);
      // A remainder of 0 gives a property, so 17 of the 49 members (0, 3, ... 48) are properties
      // and 32 are methods.
      member.kind = m % 3 ? P::SymbolKind::Method : P::SymbolKind::Property;
      // Members 0, 10, 20, 30 and 40 get tags and the others none, so both the written and the
      // omitted case reach the comparison.
      if (m % 10 == 0) member.Tags = std::vector<P::SymbolTag>{P::SymbolTag::Deprecated};
      member.detail = u"(int $a, string $b): void";
      // The increment belongs to this call and selectionRange reuses the new line; swapping the
      // two would put selectionRange one line too early.
      member.range = RangeAt(++line, 40);
      member.selectionRange = RangeAt(line, 8);
      cls.children->push_back(std::move(member));
    }
    ++line;
    classes.push_back(std::move(cls));
  }
  return classes;
}

std::vector<P::CodeAction> MakeActions() {
  std::vector<P::CodeAction> actions;
  for (int i = 0; i < 2000; ++i) {
    P::TextEdit edit(RangeAt(i, 10), u"use App\\Models\\User;\n");
    // The constructor has to leave kind and diagnostics set: nothing here assigns kind, the push
    // below goes through diagnostics, and DirectActions dereferences both.
    P::CodeAction action(u"Import 'App\\Models\\User'", std::make_shared<P::WorkspaceEdit>(u"file:///work/src/Controller.php", std::vector{edit}));
    P::Diagnostic d;
    d.Range = RangeAt(i, 4);
    d.Code = u"PHP0413";
    d.Source = u"quillon";
    d.Message = u"Undefined type 'User'.";
    d.Severity = P::DiagnosticSeverity::Error;
    action.diagnostics->push_back(d);
    action.IsPreferred = i % 2 == 0;
    actions.push_back(std::move(action));
  }
  return actions;
}

// --- Direct writers of the same bytes --------------------------------------------------

struct Names {
  JsonEncodedText data{"data"}, name{"name"}, kind{"kind"}, tags{"tags"}, detail{"detail"}, range{"range"},
      selectionRange{"selectionRange"}, children{"children"}, start{"start"}, end{"end"}, line{"line"}, character{"character"},
      title{"title"}, diagnostics{"diagnostics"}, isPreferred{"isPreferred"}, edit{"edit"}, changes{"changes"}, newText{"newText"},
      code{"code"}, source{"source"}, message{"message"}, severity{"severity"};
};
// Built once before main, so the direct writers don't pay for making the property names inside the
// timed loop.
const Names kNames;

void DirectPosition(JsonWriter& w, const P::Position& p) {
  w.WriteStartObject();
  w.WriteNumber(kNames.line, p.Line);
  w.WriteNumber(kNames.character, p.Character);
  w.WriteEndObject();
}

void DirectRange(JsonWriter& w, const P::Range& r) {
  w.WriteStartObject();
  w.WritePropertyName(kNames.start);
  DirectPosition(w, r.Start);
  w.WritePropertyName(kNames.end);
  DirectPosition(w, r.End);
  w.WriteEndObject();
}

void DirectTokens(JsonWriter& w, const PP::SemanticTokens& t) {
  w.WriteStartObject();
  w.WritePropertyName(kNames.data);
  w.WriteStartArray();
  for (uint32_t v : *t.data) w.WriteNumberValue(v);
  w.WriteEndArray();
  w.WriteEndObject();
}

// Properties must go out in the same order as through the record, since CheckSame compares text
// and a swapped pair would abort the run. name and detail are dereferenced untested, so an input
// has to set both.
void DirectSymbol(JsonWriter& w, const P::DocumentSymbol& s) {
  w.WriteStartObject();
  w.WriteString(kNames.name, *s.name);
  w.WriteNumber(kNames.kind, static_cast<int32_t>(s.kind));
  // An unset optional leaves the property out altogether; null or an empty array would change the
  // text.
  if (s.Tags) {
    w.WritePropertyName(kNames.tags);
    w.WriteStartArray();
    for (P::SymbolTag t : *s.Tags) w.WriteNumberValue(static_cast<int32_t>(t));
    w.WriteEndArray();
  }
  w.WriteString(kNames.detail, *s.detail);
  w.WritePropertyName(kNames.range);
  DirectRange(w, s.range);
  w.WritePropertyName(kNames.selectionRange);
  DirectRange(w, s.selectionRange);
  // MakeSymbols gives children to classes alone, so the recursion ends one level down.
  if (s.children) {
    w.WritePropertyName(kNames.children);
    w.WriteStartArray();
    for (const P::DocumentSymbol& c : *s.children) DirectSymbol(w, c);
    w.WriteEndArray();
  }
  w.WriteEndObject();
}

void DirectSymbols(JsonWriter& w, const std::vector<P::DocumentSymbol>& symbols) {
  w.WriteStartArray();
  for (const P::DocumentSymbol& s : symbols) DirectSymbol(w, s);
  w.WriteEndArray();
}

// Follows the shape MakeActions builds and tests no optional: title, kind, diagnostics, edit and
// its Changes must be present, as must the code, source and message of a diagnostic.
void DirectActions(JsonWriter& w, const std::vector<P::CodeAction>& actions) {
  w.WriteStartArray();
  for (const P::CodeAction& a : actions) {
    w.WriteStartObject();
    w.WriteString(kNames.title, *a.title);
    w.WriteString(kNames.kind, *a.kind);
    w.WritePropertyName(kNames.diagnostics);
    w.WriteStartArray();
    for (const P::Diagnostic& d : *a.diagnostics) {
      w.WriteStartObject();
      w.WritePropertyName(kNames.range);
      DirectRange(w, d.Range);
      w.WriteString(kNames.code, *d.Code);
      w.WriteString(kNames.source, *d.Source);
      w.WriteString(kNames.message, *d.Message);
      w.WriteNumber(kNames.severity, static_cast<int32_t>(d.Severity));
      w.WriteEndObject();
    }
    w.WriteEndArray();
    // Written for false as well, the value in every second action.
    w.WriteBoolean(kNames.isPreferred, a.IsPreferred);
    w.WritePropertyName(kNames.edit);
    w.WriteStartObject();
    w.WritePropertyName(kNames.changes);
    w.WriteStartObject();
    // The property name is the document's URI, taken from the data, so it can't come from kNames.
    for (const auto& [uri, edits] : *a.edit->Changes) {
      w.WritePropertyName(std::u16string_view(uri));
      w.WriteStartArray();
      for (const P::TextEdit& e : edits) {
        w.WriteStartObject();
        w.WritePropertyName(kNames.range);
        DirectRange(w, e.Range);
        w.WriteString(kNames.newText, e.NewText);
        w.WriteEndObject();
      }
      w.WriteEndArray();
    }
    // Closes changes, then edit, then the action.
    w.WriteEndObject();
    w.WriteEndObject();
    w.WriteEndObject();
  }
  w.WriteEndArray();
}

// --- Benchmarks ------------------------------------------------------------------------

template <class T, class Direct>
void CheckSame(const char* what, const T& value, Direct direct) {
  // The comparison happens while w is still alive, so it relies on the writer having put its
  // output in the string by the time the last call returns. Run counts bytes on the same footing.
  std::string viaRecord = PP::RpcContext::Write(value), viaWriter;
  JsonWriter w(viaWriter);
  direct(w, value);
  if (viaRecord != viaWriter) {
    std::fprintf(stderr, "%s: the record and the direct writer differ\n", what);
    // Ends the whole program, so no timing is reported for a pair that writes different text.
    std::abort();
  }
}

template <class T, class WriteFn>
void Run(benchmark::State& state, const T& value, WriteFn write) {
  // Kept outside the loop so that clear() can reuse the grown capacity; later iterations then
  // measure writing rather than string growth. The JsonWriter is made anew in each iteration and
  // is part of the measured cost.
  std::string buffer;
  size_t bytes = 0;
  for (auto _ : state) {
    buffer.clear();
    JsonWriter w(buffer);
    write(w, value);
    bytes += buffer.size();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

const PP::SemanticTokens& Tokens() {
  // Built and checked on the first call, by whichever benchmark of the pair runs first, then
  // shared. Run receives the reference as an argument, so this work is over before its timed loop
  // begins.
  static const PP::SemanticTokens t = [] {
    auto v = MakeTokens();
    CheckSame("SemanticTokens", v, DirectTokens);
    return v;
  }();
  return t;
}
const std::vector<P::DocumentSymbol>& Symbols() {
  static const std::vector<P::DocumentSymbol> s = [] {
    auto v = MakeSymbols();
    CheckSame("DocumentSymbol", v, DirectSymbols);
    return v;
  }();
  return s;
}
const std::vector<P::CodeAction>& Actions() {
  static const std::vector<P::CodeAction> a = [] {
    auto v = MakeActions();
    CheckSame("CodeAction", v, DirectActions);
    return v;
  }();
  return a;
}

template <class T>
void ViaRecord(JsonWriter& w, const T& value) {
  // Gives the two-argument Write a single signature per type, so that an instance can be passed to
  // Run as a function.
  PP::RpcContext::Write(w, value);
}

// Both halves of a pair hand Run the same object, so only the write function differs.
void BM_SemanticTokens_Record(benchmark::State& s) { Run(s, Tokens(), ViaRecord<PP::SemanticTokens>); }
void BM_SemanticTokens_Direct(benchmark::State& s) { Run(s, Tokens(), DirectTokens); }
void BM_DocumentSymbols_Record(benchmark::State& s) { Run(s, Symbols(), ViaRecord<std::vector<P::DocumentSymbol>>); }
void BM_DocumentSymbols_Direct(benchmark::State& s) { Run(s, Symbols(), DirectSymbols); }
void BM_CodeActions_Record(benchmark::State& s) { Run(s, Actions(), ViaRecord<std::vector<P::CodeAction>>); }
void BM_CodeActions_Direct(benchmark::State& s) { Run(s, Actions(), DirectActions); }

// Registration order keeps the two halves of a pair next to each other in the report.
BENCHMARK(BM_SemanticTokens_Record);
BENCHMARK(BM_SemanticTokens_Direct);
BENCHMARK(BM_DocumentSymbols_Record);
BENCHMARK(BM_DocumentSymbols_Direct);
BENCHMARK(BM_CodeActions_Record);
BENCHMARK(BM_CodeActions_Direct);

}  // namespace

BENCHMARK_MAIN();
