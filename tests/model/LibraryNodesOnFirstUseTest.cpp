// A library made of records builds each node when it is first asked for: it
// must answer as one whose nodes were all made at once, whatever is asked
// first, and threads asking for one node at once must all get the same one.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/library/AliasedTypeNode.h"
#include "model/library/ContentJson.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "platform/Utf.h"

namespace {

using namespace Quillon;
using namespace Quillon::PHP;
using namespace Quillon::PHP::Nodes;
namespace Model = PHP::Manual::Model;

// Names in other cases and forms, a namespace, a leading backslash, spaces
// around a name, a name outside ASCII, two declarations of one name (the
// first deprecated), an alias without a signature whose target comes later,
// class aliases (of a declared class, a primitive name and an undeclared
// class), a reserved type name, members and texts.
constexpr const char* kBook = R"({
 "f":[
  {"n":"zeta","d":{"en":"Last of all."},"u":"function.zeta#7"},
  {"n":"Dup","c":{"d":"7.0"},"p":[{"n":"old"}]},
  {"n":"sizeof","k":"count"},
  {"n":"Ns\\Inner\\helper","p":[{"n":"a"},{"n":"b","v":"1"}]},
  {"n":"\\Lead\\slash"},
  {"n":" spaced "},
  {"n":"caf\u00e9_fn"},
  {"n":"dup","p":[{"n":"x"},{"n":"y"}]},
  {"n":"count","t":"int","p":[{"n":"value"},{"n":"mode","v":"0"}]},
  {"n":"Alpha","d":{"de":"Erste.","en":"First."}}],
 "c":[{"n":"TRUE"},{"n":"True_Value","v":"1"},{"n":"E_ALL","v":"32767","d":{"en":"All errors."}},{"n":"Ns\\LIMIT","v":"10"}],
 "t":[
  {"n":"Ns\\Widget","a":64,"d":{"en":"A widget."},"b":"Ns\\Base","i":["Countable"],
   "m":[{"n":"run","p":[{"n":"speed"}]},{"n":"Stop"},{"n":"__construct"}],
   "p":[{"n":"MAX","a":4096,"v":"3"},{"n":"size","a":2048,"t":"int"}]},
  {"n":"callable","a":64},
  {"n":"Ns\\Base","a":64},
  {"n":"Countable","a":128}],
 "a":[{"a":"Gadget","c":"Ns\\Widget"},{"a":"string","c":"Ns\\Base"},{"a":"Elsewhere","c":"Not\\Here"}]
})";

// Each call reads the book again and makes a separate library, so the look-ups made on one library
// can't have built nodes in another that it is compared with.
std::shared_ptr<Library::LibraryNodeFromContent> Build() {
  auto content = Manual::ContentJsonContext::ReadContent(kBook);
  EXPECT_TRUE(content);
  return Library::LibraryNodeFromContent::Create(*content, u"fixture", u"en");
}

Syntax::QualifiedName Q(std::u16string_view text) { return Syntax::QualifiedName::Parse(text, false); }

std::string Text(std::u16string_view text) { return Platform::Utf16ToUtf8(text); }

// What a look-up answers, as text: kind, name, parameters, summary, address.
template <class T>
std::string Describe(const std::shared_ptr<const T>& answer) {
  // A missing answer gets a text too, so names that must not be found are compared between
  // libraries in the same way as names that are.
  if (!answer) return "none";
  // The dereference makes typeid give the class of the object itself, not the interface T. A
  // merged function and a single declaration therefore print differently even under one name.
  std::string line = typeid(*answer).name();
  // Each part is added only when the node has that interface, so one template serves functions,
  // types, constants and class members alike.
  if (auto* q = dynamic_cast<const INodeWithQualifiedName*>(answer.get())) line += " " + Text(q->QualifiedName().ToString());
  if (auto* f = dynamic_cast<const Tables::ITableFunction*>(answer.get())) line += " p" + std::to_string(f->ParamsCount());
  if (auto* node = dynamic_cast<const INode*>(answer.get())) {
    line += " [" + Text(node->Summary().value_or(u"")) + "]";
    if (auto* library = dynamic_cast<const Library::BaseLibraryNode*>(answer.get())) {
      std::u16string address;
      int32_t at = 0;
      if (library->TryGetUri(address, at)) line += " " + Text(address) + "#" + std::to_string(at);
    }
  }
  if (auto* c = dynamic_cast<const IConstantNode*>(answer.get())) line += " =" + Text(c->KnownValue().value_or(u""));
  // A type also describes its members by calling Describe again. The method names are written in
  // another case than the book's ("RUN" for "run"), and "missing" puts a "none" into the text.
  if (auto* type = dynamic_cast<const Tables::ITableType*>(answer.get())) {
    line += " base " + Text(type->BaseClassName().Name.ToString());
    for (const char16_t* member : {u"RUN", u"stop", u"__CONSTRUCT", u"missing"})
      line += " m:" + Describe(type->GetMethod(Syntax::Name(member), nullptr));
    line += " c:" + Describe(type->GetConstant(Syntax::Name(u"MAX")));
    line += " f:" + Describe(type->GetField(Syntax::Name(u"size")));
  }
  return line;
}

// The lists are written in the order the library gives them, so comparing two results compares the
// order as well as the content. Functions come first, and the slice of ten lines in the first test
// depends on that.
std::vector<std::string> Enumerate(const Library::LibraryNode& library) {
  std::vector<std::string> lines;
  for (const auto& f : library.Functions()) lines.push_back("f " + Text(f->QualifiedName().ToString()));
  for (const auto& t : library.Types()) lines.push_back("t " + Text(t->QualifiedName().ToString()) + " " + typeid(*t).name());
  for (const auto& c : library.Constants()) lines.push_back("c " + Text(c->QualifiedName().ToString()));
  return lines;
}

struct Query {
  char kind;  // f, t or c
  std::u16string_view name;
};
// The table mixes names in another case, a leading backslash, an empty name, aliases, and names
// lacking their namespace such as "Inner\helper". It holds no expected answers: those come from
// the library that was enumerated first.
constexpr Query kQueries[] = {
    {'f', u"ZETA"},          {'f', u"dup"},         {'f', u"SizeOf"},     {'f', u"ns\\inner\\HELPER"}, {'f', u"\\Ns\\Inner\\helper"},
    {'f', u"lead\\slash"},   {'f', u"spaced"},      {'f', u"CAF\u00e9_fn"}, {'f', u"count"},           {'f', u"alpha"},
    {'f', u"Inner\\helper"}, {'f', u"missing"},     {'f', u""},           {'t', u"ns\\widget"},        {'t', u"GADGET"},
    {'t', u"string"},        {'t', u"Elsewhere"},   {'t', u"callable"},   {'t', u"countable"},         {'t', u"Widget"},
    {'c', u"true"},          {'c', u"TRUE_VALUE"},  {'c', u"e_all"},      {'c', u"ns\\limit"},         {'c', u"LIMIT"},
};

std::string Ask(const Library::LibraryNode& library, const Query& query) {
  switch (query.kind) {
    case 'f': return Describe(library.GetFunction(Q(query.name)));
    case 't': return Describe(library.GetClass(Q(query.name)));
    default: return Describe(library.GetConstant(Q(query.name)));
  }
}

TEST(LibraryNodesOnFirstUse, AnswerAsWhenEveryNodeWasMadeFirst) {
  // One library has every node made by enumerating it before any look-up;
  // the other answers look-ups first, in the table's order and backwards.
  auto made = Build();
  const auto listed = Enumerate(*made);
  std::vector<std::string> expected;
  // The answer at index i belongs to the query at index i, and both loops below rely on that.
  for (const auto& query : kQueries) expected.push_back(Ask(*made, query));

  auto onDemand = Build();
  // The condition tests i and then lowers it, so the body sees the last index down to 0 and the
  // unsigned counter ends the loop without being used below zero. Going backwards, "count" is
  // asked before "SizeOf", which borrows its signature, and the alias "GADGET" before "ns\widget";
  // the loop over the fresh library asks them the other way round.
  for (size_t i = std::size(kQueries); i-- > 0;)
    EXPECT_EQ(Ask(*onDemand, kQueries[i]), expected[i]) << Text(kQueries[i].name);
  // By now the look-ups have made some of the nodes in reverse order. The lists must still hold
  // each entry once and in the same place as in the library enumerated at the start.
  EXPECT_EQ(Enumerate(*onDemand), listed);
  auto fresh = Build();
  for (size_t i = 0; i < std::size(kQueries); ++i) EXPECT_EQ(Ask(*fresh, kQueries[i]), expected[i]) << Text(kQueries[i].name);

  // The name order (names outside ASCII among the others), the live
  // declaration of a name before the deprecated one.
  const std::vector<std::string> functions(listed.begin(), listed.begin() + 10);
  // The book declares ten functions. "\Lead\slash" is listed without its leading backslash and "
  // spaced " without its spaces, and the order ignores case: "Lead" stands between "Dup" and "Ns".
  EXPECT_EQ(functions, (std::vector<std::string>{"f Alpha", "f caf\xc3\xa9_fn", "f count", "f dup", "f Dup", "f Lead\\slash",
                                                 "f Ns\\Inner\\helper", "f sizeof", "f spaced", "f zeta"}));
}

TEST(LibraryNodesOnFirstUse, AnswersOfTheFixture) {
  auto library = Build();
  auto dup = library->GetFunction(Q(u"DUP"));
  ASSERT_TRUE(dup);
  EXPECT_EQ(dynamic_cast<const Library::LibraryFunctionNode*>(dup.get()), nullptr);  // two declarations merged
  EXPECT_EQ(library->GetFunction(Q(u"sizeof"))->ParamsCount(), 2);                   // count's signature
  EXPECT_EQ(library->GetFunction(Q(u"zeta"))->QualifiedName().Name().Value(), u"zeta");
  std::u16string address;
  int32_t line = 0;
  // The raw pointer outlives the shared pointer it is taken from, so the lines below rely on the
  // library itself keeping the node.
  auto* zeta = dynamic_cast<const Library::BaseLibraryNode*>(library->GetFunction(Q(u"zeta")).get());
  ASSERT_TRUE(zeta && zeta->TryGetUri(address, line));
  // The book's "function.zeta#7" is split at the "#": the part before it is the address, the
  // number after it the line.
  EXPECT_EQ(address, u"function.zeta");
  EXPECT_EQ(line, 7);
  // The book lists the German text first, but Build asks for "en", so the language decides and not
  // the position.
  EXPECT_EQ(dynamic_cast<const INode*>(library->GetFunction(Q(u"alpha")).get())->Summary(), u"First.");
  EXPECT_TRUE(library->GetFunction(Q(u" spaced ")));
  // The function is declared as "Ns\Inner\helper"; the end of a qualified name alone must not find
  // it.
  EXPECT_FALSE(library->GetFunction(Q(u"Inner\\helper")));

  auto widget = library->GetClass(Q(u"NS\\WIDGET"));
  ASSERT_TRUE(widget);
  EXPECT_TRUE(dynamic_cast<const Library::LibraryTypeNode*>(widget.get()));
  // Comparing shared pointers compares the objects, so the alias has to lead to the very node of
  // the class and not to an equal copy.
  EXPECT_EQ(library->GetClass(Q(u"gadget")), widget);
  EXPECT_FALSE(library->GetClass(Q(u"callable")));
  // The alias is in the book, but its target "Not\Here" is declared nowhere, so there is no class
  // to answer with.
  EXPECT_FALSE(library->GetClass(Q(u"Elsewhere")));
  ASSERT_TRUE(widget->GetMethod(Syntax::Name(u"RUN"), nullptr));
  EXPECT_EQ(widget->GetMethod(Syntax::Name(u"RUN"), nullptr)->ParamsCount(), 1);
  EXPECT_TRUE(widget->GetConstant(Syntax::Name(u"MAX")));
  EXPECT_FALSE(widget->GetConstant(Syntax::Name(u"max")));  // class constants keep their case
  EXPECT_TRUE(dynamic_cast<const Library::BuiltinConstantNode*>(library->GetConstant(Q(u"true")).get()));
  // "True_Value" only begins like a builtin constant. The whole name has to match, or an ordinary
  // constant would be taken for one.
  EXPECT_FALSE(dynamic_cast<const Library::BuiltinConstantNode*>(library->GetConstant(Q(u"true_value")).get()));
  // The book spells this "Ns\LIMIT". Constants outside classes are found here in any case, unlike
  // the class constant MAX above.
  auto limit = dynamic_cast<const IConstantNode*>(library->GetConstant(Q(u"NS\\limit")).get());
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->KnownValue(), u"10");

  // The class's alias and the class, in name order.
  auto subTypes = library->GetSubTypes(Q(u"ns\\base"));
  ASSERT_EQ(subTypes.size(), 2u);
  // Here the alias stands as an entry of its own, although GetClass answers "gadget" with the
  // widget. Its base is that of its target, "Ns\Base".
  EXPECT_EQ(subTypes[0]->QualifiedName().ToString(), u"Gadget");
  EXPECT_EQ(subTypes[1], widget);
  int aliases = 0, extensions = 0;
  // Each comparison adds 0 or 1. The book's alias list has three entries, yet only two of the
  // listed types are alias nodes.
  for (const auto& type : library->Types()) {
    aliases += dynamic_cast<const Library::AliasedTypeNode*>(type.get()) != nullptr;
    extensions += dynamic_cast<const Library::PrimitiveTypeExtensionNode*>(type.get()) != nullptr;
  }
  EXPECT_EQ(aliases, 2);
  EXPECT_EQ(extensions, 1);
}

TEST(LibraryNodesOnFirstUse, ThreadsAskingAtOnceGetTheSameNode) {
  // A node is made once per library, so each round needs a new library to have a first request to
  // race for.
  for (int round = 0; round < 20; ++round) {
    auto library = Build();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // The vectors get their full size before any thread starts, and each thread writes only to its
    // own index, so the writes need no lock.
    std::vector<const void*> functions(kThreads), types(kThreads), constants(kThreads), methods(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index is captured by value because the loop changes it while the threads run;
      // everything else is shared by reference.
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        // Every thread counts itself in and spins until all eight have arrived. Without this, an
        // early thread could build all the nodes before the others had started.
        while (ready.load() < kThreads) {
        }
        functions[t] = library->GetFunction(Q(u"count")).get();
        auto type = library->GetClass(Q(u"Ns\\Widget"));
        types[t] = type.get();
        // A missing type must not be dereferenced here; its null pointer is reported by the checks
        // after the join.
        methods[t] = type ? type->GetMethod(Syntax::Name(u"run"), nullptr).get() : nullptr;
        constants[t] = library->GetConstant(Q(u"E_ALL")).get();
      });
    }
    // Joining makes the threads' writes visible to the checks below, and keeps the library alive
    // until the last thread is done with it.
    for (auto& thread : threads) thread.join();
    for (const auto* answers : {&functions, &types, &constants, &methods}) {
      // Without this check, eight null answers would pass as eight equal ones.
      ASSERT_NE((*answers)[0], nullptr);
      for (int t = 1; t < kThreads; ++t) EXPECT_EQ((*answers)[t], (*answers)[0]);
    }
  }
}

}  // namespace
