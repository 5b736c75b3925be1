/*
 * Turns PHP snippets into trees and trees into one-line text, so that tests can compare whole
 * parses as strings. ParsePhp runs the parser with a recording sink and returns the unit and its
 * errors in one Parsed object. Print then walks a node with TreePrinter, whose VisitElement writes
 * the node's own text and hands over to the base visitor for the children. Both steps tolerate
 * failure: without a unit Root gives null, and Print turns null into a fixed marker.
 */
#pragma once
// Parsing snippets in tests, and a compact text form of a tree: each node is
// its class name, a detail where one tells cases apart (a variable's name, an
// operation, a call's resolved name), and its children in parentheses.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "parser/CodeSourceUnit.h"
#include "parser/ParserObjectPool.h"
#include "platform/Utf.h"
#include "syntax/TreeVisitor.h"

namespace ParserTesting {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Text::Span;
namespace Errors = Quillon::PHP::Errors;

inline std::string U8(std::u16string_view s) { return Quillon::Platform::Utf16ToUtf8(s); }
inline std::u16string U16(std::string_view s) { return Quillon::Platform::Utf8ToUtf16(s); }

struct ReportedError {
  Span Position;
  int32_t Id;
  std::vector<std::u16string> Args;
};

class RecordingSink final : public Errors::IErrorSink<Span> {
 public:
  void Error(const Span& position, const Errors::ErrorInfo& info, std::span<const std::u16string> args) override {
    // The span only views the caller's strings, so they are copied into a vector that can outlive
    // the call.
    Reported.push_back({position, info.Id, std::vector<std::u16string>(args.begin(), args.end())});
  }
  bool Has(int32_t id) const {
    for (const auto& e : Reported) {
      if (e.Id == id) return true;
    }
    return false;
  }
  int Count(int32_t id) const {
    int n = 0;
    // The comparison is evaluated first and adds 1 or 0.
    for (const auto& e : Reported) n += e.Id == id;
    return n;
  }
  std::vector<ReportedError> Reported;
};

// The type must be the node's dynamic one, as typeid on a dereferenced pointer gives it; the
// static type would name every node alike.
inline std::string ClassName(const void* node, const std::type_info& type) {
  (void)node;
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // If demangling fails, the raw mangled name stands in. The text is copied into a string here
  // because the buffer is freed next, and free accepts the null of a failed call.
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  // Keeps what follows the last "::", so "A::B::BinaryEx" becomes "BinaryEx".
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

inline const char* OperationName(Operations op) {
  // Indexed by the numeric value of the operation, so the order must follow the Operations enum:
  // value 1 prints "Minus". An entry added or moved in the enum needs the same change here, or
  // later names shift silently.
  static const char* names[] = {"Plus", "Minus", "LogicNegation", "BitNegation", "AtSign", "Print", "Clone", "Match", "BoolCast", "Int8Cast", "Int16Cast", "Int32Cast", "Int64Cast", "UInt8Cast", "UInt16Cast", "UInt32Cast", "UInt64Cast", "DoubleCast", "FloatCast", "DecimalCast", "StringCast", "BinaryCast", "UnicodeCast", "ObjectCast", "ArrayCast", "UnsetCast", "VoidCast", "Xor", "Or", "And", "BitOr", "BitXor", "BitAnd", "Equal", "NotEqual", "Identical", "NotIdentical", "LessThan", "GreaterThan", "LessThanOrEqual", "GreaterThanOrEqual", "ShiftLeft", "ShiftRight", "Add", "Sub", "Mul", "Div", "Mod", "Pow", "Concat", "Spaceship", "Coalesce", "Pipe", "ConcatN", "List", "Conditional", "AssignRef", "AssignValue", "AssignAdd", "AssignSub", "AssignMul", "AssignPow", "AssignDiv", "AssignMod", "AssignAnd", "AssignOr", "AssignXor", "AssignShiftLeft", "AssignShiftRight", "AssignAppend", "AssignPrepend", "AssignCoalesce", "GlobalConstUse", "ClassConstUse", "PseudoConstUse", "DirectVarUse", "IndirectVarUse", "DirectStaticFieldUse", "IndirectStaticFieldUse", "ItemUse", "NullLiteral", "BoolLiteral", "IntLiteral", "LongIntLiteral", "DoubleLiteral", "StringLiteral", "BinaryStringLiteral", "DirectCall", "IndirectCall", "DirectStaticCall", "IndirectStaticCall", "New", "Array", "InstanceOf", "TypeOf", "Inclusion", "Isset", "Empty", "Eval", "Exit", "ShellCommand", "IncDec", "Yield", "Throw", "Parenthesis", "Closure", "ArrowFunc"};
  size_t i = static_cast<size_t>(op);
  return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

class TreePrinter final : public TreeVisitor {
 public:
  explicit TreePrinter(bool spans = false) : spans_(spans) {}
  void VisitElement(LangElement* element) override {
    if (!element) return;
    // Siblings are parted by a space; the first node of the output and the first child after "("
    // get none.
    if (!Out.empty() && Out.back() != '(') Out += ' ';
    Out += ClassName(element, typeid(*element));
    Detail(element);
    if (spans_) {
      Span s = element->Span();
      Out += "@" + std::to_string(s.Start) + ":" + std::to_string(s.Length);
    }
    // Remembers the length before "(" to detect a leaf. For "DirectVarUse $a" the mark is 15; if
    // the length is still 16 after the children's visit, nothing was written and the "(" is
    // removed again.
    size_t mark = Out.size();
    Out += '(';
    TreeVisitor::VisitElement(element);
    if (Out.size() == mark + 1) Out.pop_back();
    else Out += ')';
  }
  // Grows over all visits and is not cleared, so a separate text needs a new printer.
  std::string Out;

 private:
  void Detail(LangElement* e) {
    // These tests are independent, not an else chain: a node matching several types gets each
    // detail, in this order.
    if (auto* v = dynamic_cast<DirectVarUse*>(e)) Out += " $" + U8(v->VarName().Value());
    if (auto* l = dynamic_cast<LongIntLiteral*>(e)) Out += " " + std::to_string(l->Value());
    if (auto* b = dynamic_cast<BinaryEx*>(e)) Out += std::string(" ") + OperationName(b->Operation());
    if (auto* u = dynamic_cast<UnaryEx*>(e)) Out += std::string(" ") + OperationName(u->Operation());
    if (auto* a = dynamic_cast<AssignEx*>(e)) Out += std::string(" ") + OperationName(a->Operation());
    if (auto* c = dynamic_cast<DirectFcnCall*>(e)) {
      TranslatedQualifiedName n = c->FullName();
      Out += " \\" + U8(n.ResolvedName.QualifiedName.ToString());
      // A call with a fallback shows both names, as in "\A\f|\f".
      if (n.FallbackName) Out += "|\\" + U8(n.FallbackName->ToString());
    }
    if (auto* s = dynamic_cast<StringLiteral*>(e)) {
      std::string v = U8(s->ToString());
      std::string escaped;
      // A line break is written as backslash and n, which keeps the printed tree on one line.
      // Going byte by byte is fine in UTF-8, where a newline byte is never part of a longer
      // character.
      for (char c : v) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
      Out += " '" + escaped + "'";
    }
    if (auto* t = dynamic_cast<NamedTypeDecl*>(e)) Out += " " + U8(t->Name().Name.Value());
    if (auto* t = dynamic_cast<TypeRef*>(e)) Out += " " + U8(t->ToString());
  }
  bool spans_;
};

struct Parsed {
  std::shared_ptr<CodeSourceUnit> Unit;
  RecordingSink Errors;
  GlobalCode* Root() const { return Unit ? Unit->Ast() : nullptr; }
};

// Parses PHP code (without "<?php" when the snippet starts in code).
inline std::unique_ptr<Parsed> ParsePhp(std::string_view code, bool inScript = true,
                                        LanguageFeatures features = LanguageFeatures::Php84Set) {
  // Created on the heap before parsing, so the sink's address passed below stays the same when the
  // result is returned.
  auto p = std::make_unique<Parsed>();
  p->Unit = CodeSourceUnit::ParseCode(U16(code), u"test.php", nullptr, &p->Errors, features,
                                      inScript ? LexicalStates::ST_IN_SCRIPTING : LexicalStates::INITIAL);
  return p;
}

inline std::string Print(LangElement* node, bool spans = false) {
  // Handled here because the printer writes nothing for null, which would leave an empty string.
  if (!node) return "<none>";
  TreePrinter printer(spans);
  printer.VisitElement(node);
  return printer.Out;
}

}  // namespace ParserTesting
