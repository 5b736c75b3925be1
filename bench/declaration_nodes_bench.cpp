// The declaration model over WordPress, parsed from memory: the parse alone,
// the parse with the doc comments the nodes read, and the parse with the whole
// declaration model (file nodes, functions, types with their methods, fields
// and constants, global constants). The counters give declarations per second
// and the heap the nodes hold beyond the trees, per node and per node of each
// kind.
#include <benchmark/benchmark.h>

#include <array>

#include "model/ast/AstHelpers.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "phpdoc/DocBlock.h"
#include "support/Corpus.h"
#include "syntax/Declarations.h"

#include "HeapCounting.h"

using namespace Quillon;
using namespace Quillon::PHP;
namespace SA = Syntax::Ast;
using Nodes::Ast::AstHelpers;

namespace {

std::shared_ptr<Syntax::SourceUnit> Parse(size_t index) {
  const auto& corpus = Testing::WordPressTexts();
  std::shared_ptr<Syntax::SourceUnit> unit;
  std::unique_ptr<SA::PhpNodesFactory> factory;
  AstHelpers::CreateUnit(nullptr, corpus.texts[index], Platform::Utf8ToUtf16(corpus.paths[index]), nullptr, Syntax::LexicalStates::INITIAL,
                         unit, factory);
  int32_t recovery = 0;
  dynamic_cast<Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
  AstHelpers::FinalizeSourceUnitProperties(*unit, nullptr, factory.get(), {});
  return unit;
}

void ParseDoc(const SA::LangElement* element) {
  if (!element) return;
  if (auto doc = SA::PHPDocBlockHelper::GetDocComment(*element)) doc->FirstEntry();
}

// The doc comments the nodes read: of types, their members, functions and constants.
void ParseDeclarationDocs(SA::GlobalCode* code) {
  for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(code)) {
    ParseDoc(type);
    for (SA::TypeMemberDecl* member : type->Members()) ParseDoc(member);
  }
  for (SA::FunctionDecl* function : AstHelpers::GetDeclaredFunctions(code)) ParseDoc(function);
}

// Builds every member array; the number of nodes made.
size_t BuildModel(SA::GlobalCode* code) {
  auto* file = Nodes::Ast::GlobalCodeNode::GetNode(code);
  size_t nodes = 1 + file->FunctionNodes().size() + file->ConstantNodes().size();
  for (const auto& type : file->TypeNodes()) {
    nodes += 1 + type->MethodsFromDecls().size() + type->FieldsFromDecls().size() + type->ClassConstantsFromDecls().size();
  }
  return nodes;
}

void BM_ParseTrees(benchmark::State& state) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  for (auto _ : state)
    for (size_t i = 0; i < corpus.paths.size(); ++i) benchmark::DoNotOptimize(Parse(i).get());
}
BENCHMARK(BM_ParseTrees)->Unit(benchmark::kMillisecond);

void BM_ParseAndDocComments(benchmark::State& state) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  for (auto _ : state)
    for (size_t i = 0; i < corpus.paths.size(); ++i) ParseDeclarationDocs(Parse(i)->Ast());
}
BENCHMARK(BM_ParseAndDocComments)->Unit(benchmark::kMillisecond);

void BM_ParseAndDeclarationModel(benchmark::State& state) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  size_t declarations = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      auto unit = Parse(i);
      declarations += BuildModel(unit->Ast());
    }
  }
  state.counters["declarations_per_second"] = benchmark::Counter(static_cast<double>(declarations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndDeclarationModel)->Unit(benchmark::kMillisecond);

// The model alone over trees parsed beforehand, their doc comments parsed
// too: the nodes' own share of the work.
void BM_DeclarationModelOnly(benchmark::State& state) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  size_t declarations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::shared_ptr<Syntax::SourceUnit>> units;
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      units.push_back(Parse(i));
      ParseDeclarationDocs(units.back()->Ast());
    }
    state.ResumeTiming();
    for (const auto& unit : units) declarations += BuildModel(unit->Ast());
    state.PauseTiming();
    units.clear();
    state.ResumeTiming();
  }
  state.counters["declarations_per_second"] = benchmark::Counter(static_cast<double>(declarations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeclarationModelOnly)->Unit(benchmark::kMillisecond);

// The heap the nodes hold beyond the trees and their parsed doc comments, per
// node, and apart for each kind of node: the heap its arrays take (nodes and
// the arrays' own bookkeeping) per node of the kind.
void BM_DeclarationModelHeap(benchmark::State& state) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  // Files, functions, constants, types, methods, fields, class constants.
  constexpr size_t kKinds = 7;
  static constexpr const char* kNames[kKinds] = {"file_bytes", "function_bytes", "constant_bytes", "type_bytes",
                                                 "method_bytes", "field_bytes", "class_constant_bytes"};
  double perNode = 0;
  size_t nodes = 0;
  std::array<int64_t, kKinds> bytes{};
  std::array<size_t, kKinds> counts{};
  for (auto _ : state) {
    std::vector<std::shared_ptr<Syntax::SourceUnit>> units;
    int64_t modelBytes = 0;
    nodes = 0;
    bytes = {};
    counts = {};
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      units.push_back(Parse(i));
      ParseDeclarationDocs(units.back()->Ast());
      const int64_t before = g_liveBytes.load();
      int64_t last = before;
      // Adds what the step since the last one took to `kind`.
      auto step = [&](size_t kind, size_t made) {
        const int64_t now = g_liveBytes.load();
        bytes[kind] += now - last;
        counts[kind] += made;
        last = now;
      };
      auto* file = Nodes::Ast::GlobalCodeNode::GetNode(units.back()->Ast());
      step(0, 1);
      step(1, file->FunctionNodes().size());
      step(2, file->ConstantNodes().size());
      const auto types = file->TypeNodes();
      step(3, types.size());
      for (size_t t = 0; t < types.size(); ++t) {
        const Nodes::Ast::TypeNode* type = types.Raw(t);
        step(4, type->MethodsFromDecls().size());
        step(5, type->FieldsFromDecls().size());
        step(6, type->ClassConstantsFromDecls().size());
      }
      nodes += BuildModel(units.back()->Ast());
      modelBytes += g_liveBytes.load() - before;
    }
    perNode = static_cast<double>(modelBytes) / static_cast<double>(nodes);
  }
  state.counters["heap_bytes_per_node"] = perNode;
  state.counters["nodes"] = static_cast<double>(nodes);
  for (size_t kind = 0; kind < kKinds; ++kind)
    state.counters[kNames[kind]] = counts[kind] ? static_cast<double>(bytes[kind]) / static_cast<double>(counts[kind]) : 0;
}
BENCHMARK(BM_DeclarationModelHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
