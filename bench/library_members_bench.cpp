// Member look-ups of library types (methods, properties, constants and
// methods through trait uses with adaptations) on a synthetic library of
// 3,000 classes with 20 members each, beside a hash-map look-up of the same
// names. The allocations of each look-up loop are counted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "HeapCounting.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryTypeNode.h"
#include "platform/StringComparison.h"

namespace {

namespace Model = Quillon::PHP::Manual::Model;
using Quillon::PHP::Nodes::Library::LibraryNode;
using Quillon::PHP::Nodes::Library::LibraryTypeNode;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::QualifiedName;

// A shared fixture builds the library, resolves all its classes and prepares the names to ask for,
// so that the timed loops do nothing but look up members. Each benchmark passes one look-up to Run
// as a lambda, and Run supplies a rising index and counts the allocations. The hash-map benchmark
// walks as many maps as there are classes, which makes its memory access comparable. The index
// picks both class and name by remainder, so changing this count also changes which names meet
// which classes.
constexpr int Classes = 3000;

// Widens character by character, which is right only for ASCII; all names made here are ASCII.
std::u16string Text(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The constructor's order matters: the nodes take a pointer to the library, SetTypes hands them
// over, and only then can GetClass find them.
struct Fixture {
  std::shared_ptr<LibraryNode> library = LibraryNode::Create(u"bench", u"en");
  std::vector<std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableType>> types;
  std::vector<std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableType>> traitUsers;
  std::vector<Name> methodNames, fieldNames, constantNames;
  // One map per class of the same member names, so both sides walk 3,000
  // classes' worth of memory.
  using Map = std::unordered_map<std::u16string, int, Quillon::Platform::OrdinalIgnoreCaseHash, Quillon::Platform::OrdinalIgnoreCaseEqual>;
  std::vector<Map> hash;

  Fixture() {
    LibraryNode::NodeList nodes;
    auto trait = std::make_shared<Model::Type>();
    trait->Name = u"BenchTrait";
    trait->Attributes = Model::MemberAttributes::IsTrait;
    for (int m = 0; m < 10; ++m) {
      auto method = std::make_shared<Model::Function>();
      method->Name = Text("traitMethod" + std::to_string(m));
      trait->Methods.push_back(method);
    }
    nodes.push_back(std::make_unique<LibraryTypeNode>(*trait, library.get()));
    for (int c = 0; c < Classes; ++c) {
      auto type = std::make_shared<Model::Type>();
      type->Name = Text("Bench\\Class" + std::to_string(c));
      for (int m = 0; m < 10; ++m) {
        auto method = std::make_shared<Model::Function>();
        method->Name = Text("method" + std::to_string(m));
        type->Methods.push_back(method);
      }
      for (int p = 0; p < 5; ++p) {
        // Properties and constants share one list in the model, so the attribute is what tells
        // field0 from CONST0.
        auto field = std::make_shared<Model::ConstantOrProperty>();
        field->Name = Text("field" + std::to_string(p));
        field->Attributes = Model::MemberAttributes::IsProperty;
        type->ConstantsAndProperties.push_back(field);
        auto constant = std::make_shared<Model::ConstantOrProperty>();
        constant->Name = Text("CONST" + std::to_string(p));
        constant->Attributes = Model::MemberAttributes::IsConstant;
        constant->Value = u"1";
        type->ConstantsAndProperties.push_back(constant);
      }
      // Every tenth class uses the trait, 300 in all. One adaptation changes only the visibility
      // of a method, the other adds the name renamed for traitMethod2, so a look-up has to take
      // both into account.
      if (c % 10 == 0) type->TraitUses = u"use \\BenchTrait { traitMethod1 as protected; traitMethod2 as renamed; }";
      nodes.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
    }
    library->SetTypes(std::move(nodes));
    for (int c = 0; c < Classes; ++c) {
      // The classes are resolved here, once, so that finding a class by name is not part of any
      // measured member look-up.
      auto type = library->GetClass(QualifiedName::Parse(Text("Bench\\Class" + std::to_string(c)), true));
      types.push_back(type);
      if (c % 10 == 0) traitUsers.push_back(type);
    }
    // Upper case on purpose: the methods are declared as method0 and so on, so these look-ups must
    // ignore case to succeed.
    for (int m = 0; m < 10; ++m) methodNames.emplace_back(Text("METHOD" + std::to_string(m)));
    for (int p = 0; p < 5; ++p) fieldNames.emplace_back(Text("field" + std::to_string(p)));
    for (int p = 0; p < 5; ++p) constantNames.emplace_back(Text("CONST" + std::to_string(p)));
    hash.resize(Classes);
    for (auto& map : hash) {
      // The same 20 names as the members of a class, with no two equal when case is ignored, so no
      // emplace is dropped.
      for (int m = 0; m < 10; ++m) map.emplace(Text("method" + std::to_string(m)), m);
      for (int p = 0; p < 5; ++p) map.emplace(Text("field" + std::to_string(p)), p);
      for (int p = 0; p < 5; ++p) map.emplace(Text("CONST" + std::to_string(p)), p);
    }
  }
};

Fixture& Shared() {
  // Built on the first call. Run makes that call before it reads the allocation counter, so
  // building the fixture is not charged to the first benchmark.
  static Fixture fixture;
  return fixture;
}

template <class Body>
void Run(benchmark::State& state, Body body) {
  Fixture& f = Shared();
  size_t i = 0;
  const int64_t before = g_allocations.load();
  int64_t lookUps = 0;
  for (auto _ : state) {
    // The index moves to another class with each look-up. As 10 divides 3,000, a class always gets
    // the same method name: both 7 and 3,007 ask class 7 for METHOD7.
    body(f, i++);
    ++lookUps;
  }
  // The fallback to 1 avoids a division by zero when the loop did not run.
  state.counters["allocs/lookup"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(lookUps ? lookUps : 1);
}

void BM_GetMethod(benchmark::State& state) {
  Run(state, [](Fixture& f, size_t i) {
    benchmark::DoNotOptimize(f.types[i % Classes]->GetMethod(f.methodNames[i % 10], nullptr));
  });
}
void BM_GetField(benchmark::State& state) {
  Run(state, [](Fixture& f, size_t i) { benchmark::DoNotOptimize(f.types[i % Classes]->GetField(f.fieldNames[i % 5])); });
}
void BM_GetConstant(benchmark::State& state) {
  Run(state, [](Fixture& f, size_t i) { benchmark::DoNotOptimize(f.types[i % Classes]->GetConstant(f.constantNames[i % 5])); });
}
void BM_GetTraitMethod(benchmark::State& state) {
  // Made before Run starts counting, so creating the names adds nothing to allocs/lookup. The
  // three cover an untouched trait method, one with changed visibility and one reached by its
  // alias.
  static const Name names[] = {Name(u"traitMethod0"), Name(u"traitMethod1"), Name(u"renamed")};
  Run(state, [](Fixture& f, size_t i) {
    benchmark::DoNotOptimize(f.traitUsers[i % f.traitUsers.size()]->GetMethod(names[i % 3], nullptr));
  });
}
void BM_HashMapLookUp(benchmark::State& state) {
  // Mixed case makes the map's case-insensitive hash and comparison do their work, as the method
  // look-ups have to.
  static const std::u16string names[] = {u"METHOD0", u"METHOD5", u"METHOD9", u"method3"};
  Run(state, [](Fixture& f, size_t i) { benchmark::DoNotOptimize(f.hash[i % Classes].find(names[i % 4])); });
}

BENCHMARK(BM_GetMethod);
BENCHMARK(BM_GetField);
BENCHMARK(BM_GetConstant);
BENCHMARK(BM_GetTraitMethod);
BENCHMARK(BM_HashMapLookUp);

}  // namespace

BENCHMARK_MAIN();
