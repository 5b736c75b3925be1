#pragma once
// A PHPDoc type text read once and resolved many times. Reading the text
// (lexing, the grammar's backtracking) costs far more than resolving its
// names, and a routine's documented types are resolved again at every call
// of it, each time in another context and for another call site. The
// program keeps the factory calls a parse of the text makes, in order and
// with their operands, and Run makes the same calls again: a run gives the
// mask, and leaves the context as, a fresh parse with the same arguments
// would.
//
// A text whose parse evaluates a condition (`($x is int ? A : B)`) has no
// program: which evaluation feeds which result is not kept, so such texts
// are always parsed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types/TypeRefMaskParser.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

class TypeMaskProgram {
 public:
  // Null when the text cannot be replayed (see above).
  static std::unique_ptr<const TypeMaskProgram> Record(std::u16string_view text);

  // The program of `text` that GetTypeMask replays, recorded on this
  // thread's first ask; null for an empty text or one that is always parsed.
  // Valid until the next look-up.
  static const TypeMaskProgram* Cached(std::u16string_view text);

  // Whether a run's mask comes from the context alone, whatever the naming,
  // type context and call site: keywords and what is built of them (arrays,
  // unions, nullable, literals). A name could be a template or a class the
  // call site binds, so a program with one is never told so.
  bool ReadsContextOnly() const { return contextOnly_; }

  // TypeRefMaskParser::GetTypeMask of the recorded text.
  TypeRefMask Run(TypeRefContext& context, const Syntax::NamingContext* naming, const ITypeContext* types,
                  const ICallSiteContext* callSite = nullptr, bool fullyQualified = false) const;

  // One factory call. Operands are value numbers: 0 the default element,
  // k the result of operation k - 1.
  enum class Kind : uint8_t {
    Type, Callable, Array, StructuredArray, Object, Nullable, Union, Intersection, Enclosed, Negation, Literal, Offset,
    TemplateType
  };
  struct Operation {
    Kind What = Kind::Type;
    bool Flag = false;  // Enclosed: parenthesized
    Text::Span First = Text::Span::Invalid();
    Text::Span Second = Text::Span::Invalid();
    uint32_t Left = 0, Right = 0;
    // A name, key or literal: a range of strings_.
    uint32_t TextStart = 0, TextLength = 0;
    // Type arguments (values_), parameters or entries (pairs_); -1 for none given.
    int32_t ListStart = -1;
    uint32_t ListLength = 0;
    // Type: the keyword the name is, looked up once; else the name read
    // once, an index into names_.
    PHPDoc::KnownTypeMask Keyword;
    uint32_t NameIndex = 0;
  };
  struct Pair {
    bool HasName = false;
    uint8_t Flags = 0;
    bool IsOptional = false;
    uint32_t NameStart = 0, NameLength = 0;
    uint32_t Element = 0;
    Text::Span NameSpan = Text::Span::Invalid();
  };

 private:
  friend class TypeMaskRecorder;
  // Run of a program of more than the one plain name: the table of values.
  [[gnu::noinline]] TypeRefMask RunOperations(const TypeRefMaskParser::Data& data) const;
  std::u16string strings_;
  std::vector<Syntax::QualifiedName> names_;
  std::vector<Operation> operations_;
  std::vector<uint32_t> values_;
  std::vector<Pair> pairs_;
  bool empty_ = false;
  bool parsed_ = false;
  bool contextOnly_ = false;
  uint32_t result_ = 0;
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
