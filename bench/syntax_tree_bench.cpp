// Memory and build time of syntax trees: a synthetic PHP file (namespaces,
// classes with doc comments, fields and methods with calls, operators, control
// flow, literals) is built through the node factory exactly as the parser's
// actions would, with spans into the generated text, and the live heap the
// finished tree holds is measured against the size of the text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "syntax/NodesFactory.h"
#include "syntax/SourceUnit.h"

#include "HeapCounting.h"

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Text::Span;

namespace {

// Takes a character code for one-character operators, as in Tok('.'), and a token number for
// longer ones.
constexpr Tokens Tok(int v) { return static_cast<Tokens>(v); }
// to_string yields ASCII here, so each char widens to the same UTF-16 code unit.
std::u16string U16(long long v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Writes the text and makes the nodes of what it wrote.
class SyntheticFile {
 public:
  // Keeps references to both arguments, which must outlive this object. The text has to start
  // empty, because spans are offsets from its beginning.
  SyntheticFile(BasicNodesFactory& factory, std::u16string& text) : f_(factory), text_(text) {}

  GlobalCode* Build(int classes, int methods) {
    std::vector<Statement*> top;
    Emit(u"<?php\n");
    for (int c = 0; c < classes; ++c) {
      // The pattern used throughout: remember Pos(), emit the construct, then make the node with a
      // span from the remembered offset to the current one.
      int32_t nsStart = Pos();
      Emit(u"namespace ");
      Span nsName = Emit(u"App\\Models\\Group" + U16(c));
      Emit(u";\n\n");
      auto naming = std::make_shared<NamingContext>(QualifiedName::Parse(u"App\\Models", true));
      top.push_back(static_cast<Statement*>(
          f_.Namespace(Span(nsStart, Pos() - nsStart), QualifiedName::Parse(u"App\\Models", false), nsName, naming)));
      int32_t useStart = Pos();
      Emit(u"use ");
      Span used = Emit(u"App\\Support\\Helper");
      Emit(u";\n\n");
      // The alias span is the last six characters of the name, the length of "Helper". In the
      // first class the name covers offsets 40 to 58, so the alias starts at 52. Another class
      // name needs another length here.
      UseBase* clause = f_.Arena().New<SimpleUse>(used, Span::Unchecked(used.End() - 6, 6), used, AliasKind::Type,
                                                  names_.GetName(u"Helper"),
                                                  QualifiedName::Parse(u"App\\Support\\Helper", false));
      top.push_back(static_cast<Statement*>(f_.Use(Span(useStart, Pos() - useStart), {&clause, 1}, AliasKind::Type)));
      top.push_back(Class(c, methods));
    }
    // Made last, when Pos() is the length of the finished text, so the root spans all of it.
    return static_cast<GlobalCode*>(f_.GlobalCode(Span(0, Pos()), top, std::make_shared<NamingContext>()));
  }

 private:
  int32_t Pos() const { return static_cast<int32_t>(text_.size()); }
  // The span is taken before the append, so it covers exactly s, including any punctuation or
  // newline in it. It holds offsets, not pointers, and stays valid when text_ reallocates.
  Span Emit(std::u16string_view s) {
    Span span(Pos(), static_cast<int32_t>(s.size()));
    text_ += s;
    return span;
  }
  // The dollar sign is emitted separately so that n covers the bare name; the node's span is then
  // widened by one to the left. With "$a" at offset 10, n is 11 with length 1 and the node 10 with
  // length 2.
  LangElement* Var(std::u16string_view name) {
    Emit(u"$");
    Span n = Emit(name);
    return f_.Variable(Span(n.Start - 1, n.Length + 1), names_.GetVariableName(name), nullptr, true);
  }
  // The object's text must be the last thing emitted, since the arrow is appended right behind it.
  // The node spans both: "$this" at 100 followed by "->items" gives 100 to 112.
  LangElement* Member(LangElement* object, std::u16string_view name) {
    Emit(u"->");
    Span n = Emit(name);
    return f_.Variable(Span::FromBounds(object->Span().Start, n.End()), names_.GetVariableName(name), object, false);
  }
  LangElement* Int(int64_t value) {
    std::u16string digits = U16(value);
    Span s = Emit(digits);
    return f_.Literal(s, value, digits);
  }
  // The quotes go into the text and the span but not into the value: 'text' has a span of six and
  // a value of four characters. Nothing is escaped, so value must not contain a quote or a
  // backslash.
  LangElement* Str(std::u16string_view value) {
    std::u16string quoted = u"'" + std::u16string(value) + u"'";
    Span s = Emit(quoted);
    return f_.Literal(s, LiteralValue(std::u16string(value)), quoted);
  }
  // In PHP null is a constant name rather than a literal token, hence a constant use.
  LangElement* Null() {
    Span s = Emit(u"null");
    return f_.ConstUse(s, TranslatedQualifiedName(QualifiedName(names_.GetName(u"null")), s));
  }
  // Emits nothing, so arguments can be wrapped after the closing parenthesis has been written.
  ActualParam Arg(LangElement* e) { return f_.ActualParameter(e->Span(), e, 0, std::nullopt); }
  // start is the offset before the expression's first character. The span takes in the semicolon
  // but not the newline, hence the minus one.
  Statement* ExprStmt(int32_t start, LangElement* e) {
    Emit(u";\n");
    return static_cast<Statement*>(f_.ExpressionStmt(Span(start, Pos() - 1 - start), e));
  }
  void Indent(int level) { text_.append(static_cast<size_t>(level) * 4, u' '); }

  Statement* Class(int c, int methods) {
    Span docSpan = Emit(u"/**\n * Class Model" + U16(c) + u"\n * @package App\\Models\n */");
    // The view is formed on the spot from the offsets, because a later append may move the buffer
    // of text_.
    auto doc = f_.CreateDocBlock(docSpan, std::u16string_view(text_).substr(docSpan.Start, docSpan.Length));
    Emit(u"\n");
    int32_t start = Pos();
    Emit(u"class ");
    Span name = Emit(u"Model" + U16(c));
    Emit(u" extends ");
    Span baseSpan = Emit(u"Base");
    auto* base = static_cast<INamedTypeRef*>(f_.TypeReference(baseSpan, QualifiedName(names_.GetName(u"Base"))));
    Span heading = Span::FromBounds(start, Pos());
    Emit(u"\n{\n");
    // Three characters were just emitted, so two back is the opening brace.
    int32_t bodyStart = Pos() - 2;
    std::vector<LangElement*> members;
    // private $items = [];
    Indent(1);
    int32_t fieldStart = Pos();
    Emit(u"private ");
    int32_t varStart = Pos();
    Emit(u"$items = ");
    Span arraySpan = Emit(u"[]");
    LangElement* init = f_.NewArray(arraySpan, {}, false);
    // Three nested ranges: the field covers "$items = []", its initializer just "[]", and the
    // declaration list below runs from "private" through the semicolon, leaving out the two
    // newlines.
    LangElement* field = f_.FieldDecl(Span::FromBounds(varStart, Pos()), names_.GetVariableName(u"items"), init);
    Emit(u";\n\n");
    members.push_back(f_.DeclList(Span::FromBounds(fieldStart, Pos() - 2), PhpMemberAttributes::Private, {&field, 1}, nullptr));
    for (int m = 0; m < methods; ++m) members.push_back(Method(m));
    Emit(u"}\n\n");
    // Made after the members because it takes the finished list. Pos() - 2 drops the blank line
    // behind the closing brace from both the class and the body span.
    LangElement* type = f_.Type(Span::FromBounds(start, Pos() - 2), heading, false, PhpMemberAttributes::None,
                                names_.GetName(u"Model" + U16(c)), name, {}, base, {}, members,
                                Span::FromBounds(bodyStart, Pos() - 2));
    // The doc block comes first in the text, but can be attached only once the node exists.
    PHPDocBlockHelper::SetPHPDocNoLock(*type, doc);
    return static_cast<Statement*>(type);
  }

  // Text is written strictly from left to right, and a node is made once its children exist. The
  // helpers append as they run, so an argument list may hold at most one call that emits: C++
  // leaves the order of arguments unspecified, and two could come out swapped. Spans would then no
  // longer match the text.
  LangElement* Method(int m) {
    Indent(1);
    Span docSpan = Emit(u"/**\n     * Computes the result.\n     * @param int $a\n     * @return string|null\n     */");
    auto doc = f_.CreateDocBlock(docSpan, std::u16string_view(text_).substr(docSpan.Start, docSpan.Length));
    Emit(u"\n");
    Indent(1);
    int32_t start = Pos();
    Emit(u"public function ");
    std::u16string methodName = u"method" + U16(m);
    Span name = Emit(methodName);
    int32_t parenStart = Pos();
    Emit(u"(");
    Span intSpan = Emit(u"int");
    Emit(u" ");
    LangElement* a = Var(u"a");
    // Covers the type as well, "int $a"; the second parameter has no type and runs from "$b" to
    // the end of its default, "null".
    FormalParam* pa = f_.Parameter(Span::FromBounds(intSpan.Start, a->Span().End()), VariableNameRef(a->Span(), names_.GetVariableName(u"a")),
                                   f_.PrimitiveTypeReference(intSpan, PrimitiveTypeRef::PrimitiveType::Int), 0, nullptr,
                                   PhpMemberAttributes::None, std::nullopt);
    Emit(u", ");
    LangElement* b = Var(u"b");
    Emit(u" = ");
    LangElement* def = Null();
    FormalParam* pb = f_.Parameter(Span::FromBounds(b->Span().Start, def->Span().End()),
                                   VariableNameRef(b->Span(), names_.GetVariableName(u"b")), nullptr, 0, def,
                                   PhpMemberAttributes::None, std::nullopt);
    Emit(u")");
    Span params = Span::FromBounds(parenStart, Pos());
    Emit(u": ");
    int32_t rtStart = Pos();
    Emit(u"?");
    Span stringSpan = Emit(u"string");
    // The outer span starts at the question mark, the inner one at "string".
    TypeRef* returnType = f_.NullableTypeReference(
        Span::FromBounds(rtStart, Pos()), f_.PrimitiveTypeReference(stringSpan, PrimitiveTypeRef::PrimitiveType::String));
    Emit(u"\n");
    Indent(1);
    int32_t bodyStart = Pos();
    Emit(u"{\n");
    std::vector<LangElement*> body;

    // $result = $this->helper($a, 'text', 42) . $b;
    Indent(2);
    // Read after the indentation, so the statement's span starts at its first visible character.
    int32_t s1 = Pos();
    LangElement* result = Var(u"result");
    Emit(u" = ");
    LangElement* self = Var(u"this");
    // Written by hand instead of through Member, which would add a property node; the call holds
    // the name and the target itself.
    Emit(u"->");
    Span helper = Emit(u"helper");
    int32_t argsStart = Pos();
    Emit(u"(");
    LangElement* a2 = Var(u"a");
    Emit(u", ");
    LangElement* text = Str(u"text");
    Emit(u", ");
    LangElement* n42 = Int(42);
    Emit(u")");
    std::vector<ActualParam> args{Arg(a2), Arg(text), Arg(n42)};
    // Starts at "$this", not at the method name, because the target is part of the call. The
    // argument list is placed in the arena, as the local vector goes when this method returns.
    LangElement* call = f_.Call(Span::FromBounds(self->Span().Start, Pos()),
                                TranslatedQualifiedName(QualifiedName(names_.GetName(u"helper")), helper),
                                CallSignature(f_.Arena().NewArray<ActualParam>(args), Span::FromBounds(argsStart, Pos())),
                                self);
    Emit(u" . ");
    LangElement* b2 = Var(u"b");
    // Nesting follows the order of creation: the concatenation is finished first and becomes the
    // right side of the assignment.
    LangElement* concat = f_.BinaryOperation(Span(), Tok('.'), call, b2);
    LangElement* assign = f_.Assignment(Span(), result, concat, Operations::AssignValue);
    body.push_back(ExprStmt(s1, assign));

    // if ($result !== null && count($this->items) > 0) { foreach ... } else { return self::LIMIT; }
    Indent(2);
    int32_t ifStart = Pos();
    Emit(u"if ");
    int32_t condStart = Pos();
    Emit(u"(");
    LangElement* r2 = Var(u"result");
    Emit(u" !== ");
    LangElement* notNull = f_.BinaryOperation(Span(), Tok(286), r2, Null());
    Emit(u" && ");
    Span countName = Emit(u"count");
    int32_t countArgs = Pos();
    Emit(u"(");
    LangElement* items = Member(Var(u"this"), u"items");
    Emit(u")");
    LangElement* count = f_.Call(Span::FromBounds(countName.Start, Pos()),
                                 TranslatedQualifiedName(QualifiedName(names_.GetName(u"count")), countName),
                                 CallSignature(f_.Arena().NewArray<ActualParam>({Arg(items)}), Span::FromBounds(countArgs, Pos())),
                                 nullptr);
    Emit(u" > ");
    LangElement* positive = f_.BinaryOperation(Span(), Tok('>'), count, Int(0));
    // Built last from the two finished comparisons, which groups the condition as (result !==
    // null) && (count > 0). No precedence rule is applied anywhere; the order of these calls
    // decides it.
    LangElement* cond = f_.BinaryOperation(Span(), Tok(285), notNull, positive);
    Emit(u")");
    Span condSpan = Span::FromBounds(condStart, Pos());
    Emit(u" ");
    int32_t thenStart = Pos();
    Emit(u"{\n");
    Indent(3);
    int32_t feStart = Pos();
    Emit(u"foreach (");
    LangElement* enumeree = Member(Var(u"this"), u"items");
    Emit(u" as ");
    LangElement* key = Var(u"key");
    Emit(u" => ");
    LangElement* value = Var(u"value");
    Emit(u") {\n");
    // The text now ends in a brace and a newline, so two back is the brace that opens the loop
    // body.
    int32_t loopBodyStart = Pos() - 2;
    Indent(4);
    int32_t s3 = Pos();
    LangElement* total = Var(u"total");
    Emit(u" += ");
    LangElement* v2 = Var(u"value");
    Emit(u" * ");
    // The product must exist before the compound assignment that takes it as its right side.
    LangElement* product = f_.BinaryOperation(Span(), Tok('*'), v2, Int(2));
    LangElement* add = f_.Assignment(Span(), total, product, Operations::AssignAdd);
    LangElement* loopStmt = ExprStmt(s3, add);
    Indent(3);
    Emit(u"}\n");
    LangElement* loopBody = f_.SimpleBlock(Span::FromBounds(loopBodyStart, Pos() - 1), {&loopStmt, 1});
    LangElement* foreachStmt = f_.Foreach(Span::FromBounds(feStart, Pos() - 1), enumeree,
                                          f_.ForeachVariable(Span(), key, false), f_.ForeachVariable(Span(), value, false),
                                          loopBody);
    Indent(2);
    // No newline here, since else follows on the same line; the spans below therefore end at Pos()
    // without a correction.
    Emit(u"}");
    LangElement* thenBlock = f_.SimpleBlock(Span::FromBounds(thenStart, Pos()), {&foreachStmt, 1});
    ConditionalStmt* first = f_.ConditionalBranch(Span::FromBounds(ifStart, Pos()), cond, thenBlock, condSpan);
    Emit(u" ");
    int32_t elseStart = Pos();
    Emit(u"else {\n");
    Indent(3);
    int32_t retStart = Pos();
    Emit(u"return ");
    Span selfSpan = Emit(u"self");
    Emit(u"::");
    Span limit = Emit(u"LIMIT");
    LangElement* constant = f_.ClassConstUse(Span::FromBounds(selfSpan.Start, limit.End()),
                                             f_.ReservedTypeReference(selfSpan, ReservedTypeRef::ReservedType::Self),
                                             names_.GetName(u"LIMIT"), limit);
    Emit(u";\n");
    LangElement* ret = f_.Jump(Span::FromBounds(retStart, Pos() - 1), JumpStmt::Types::Return, constant);
    Indent(2);
    Emit(u"}\n");
    // Adding five skips "else " so that the block begins at its brace, while the branch itself
    // begins at the keyword.
    LangElement* elseBlock = f_.SimpleBlock(Span::FromBounds(elseStart + 5, Pos() - 1), {&ret, 1});
    // An else is a branch with a null condition and an invalid condition span, linked behind the
    // first one. If receives just the head and reaches the else through that link.
    first->SetNext(f_.ConditionalBranch(Span::FromBounds(elseStart, Pos() - 1), nullptr, elseBlock, Span::Invalid()));
    body.push_back(f_.If(first));

    // echo "Done"; return $result;
    Indent(2);
    int32_t echoStart = Pos();
    Emit(u"echo ");
    LangElement* done = Str(u"Done");
    Emit(u";\n");
    body.push_back(f_.Echo(Span::FromBounds(echoStart, Pos() - 1), {&done, 1}));
    Indent(2);
    int32_t ret2Start = Pos();
    Emit(u"return ");
    LangElement* r3 = Var(u"result");
    Emit(u";\n");
    body.push_back(f_.Jump(Span::FromBounds(ret2Start, Pos() - 1), JumpStmt::Types::Return, r3));
    Indent(1);
    Emit(u"}\n\n");
    // The two newlines after the brace are left out here and in the method's span, which starts at
    // "public" and so excludes the doc comment.
    LangElement* block = f_.Block(Span::FromBounds(bodyStart, Pos() - 2), body);
    FormalParam* ps[] = {pa, pb};
    LangElement* method = f_.Method(Span::FromBounds(start, Pos() - 2), false, PhpMemberAttributes::Public, returnType,
                                    returnType->Span(), methodName, name, {}, ps, params, {}, block);
    PHPDocBlockHelper::SetPHPDocNoLock(*method, doc);
    return method;
  }

  BasicNodesFactory& f_;
  std::u16string& text_;
  NameTable names_;
};

struct Measurement {
  double bytesPerSourceByte = 0;
  size_t sourceBytes = 0;
  size_t nodes = 0;
  size_t arenaReserved = 0;
  size_t arenaUsed = 0;
};

Measurement MeasureOnce(int classes, int methods) {
  std::u16string text;
  // The buffer must not grow between the two heap readings, or its growth would count as tree
  // memory. A method writes fewer than 800 characters, and the rest covers the class headings: 50
  // classes of 10 methods reserve 404,096.
  text.reserve(static_cast<size_t>(classes) * methods * 800 + 4096);
  // Read after the text is reserved and before the unit is made, so the difference leaves out the
  // text and takes in the unit.
  int64_t before = g_liveBytes.load();
  auto unit = std::make_shared<SourceUnit>(u"/synthetic.php");
  Measurement m;
  {
    BasicNodesFactory factory(unit);
    // The builder with its name table is a temporary that dies with this statement, and the
    // factory goes at the closing brace. Both are gone before the second reading; unit keeps the
    // arena alive for it.
    SyntheticFile(factory, text).Build(classes, methods);
  }
  int64_t after = g_liveBytes.load();
  m.sourceBytes = text.size();  // ASCII: one byte per character
  // Growth of 1,000,000 bytes for a text of 250,000 characters gives 4.0.
  m.bytesPerSourceByte = static_cast<double>(after - before) / static_cast<double>(m.sourceBytes);
  m.nodes = unit->Arena().ObjectCount();
  m.arenaReserved = unit->Arena().BytesReserved();
  m.arenaUsed = unit->Arena().BytesUsed();
  return m;
}

// The counters come from the last iteration, which is enough because the input is the same each
// time. The measured time includes writing the text and releasing the unit, as MeasureOnce does
// both before it returns.
void BM_BuildSyntaxTree(benchmark::State& state) {
  const int classes = static_cast<int>(state.range(0));
  Measurement last;
  for (auto _ : state) {
    last = MeasureOnce(classes, 10);
    benchmark::DoNotOptimize(last.nodes);
  }
  state.counters["tree_bytes_per_source_byte"] = last.bytesPerSourceByte;
  state.counters["source_bytes"] = static_cast<double>(last.sourceBytes);
  state.counters["nodes"] = static_cast<double>(last.nodes);
  state.counters["arena_bytes"] = static_cast<double>(last.arenaReserved);
  state.counters["arena_used_bytes"] = static_cast<double>(last.arenaUsed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(last.sourceBytes));
}
// With ten methods per class this builds 50 and 500 methods, which shows whether the cost per
// source byte holds as the file grows.
BENCHMARK(BM_BuildSyntaxTree)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
