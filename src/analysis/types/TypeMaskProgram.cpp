/*
 * Turns one parse of a PHPDoc type text into a flat list of operations, then evaluates that list
 * against a context to get a mask. Record drives the parser with a factory whose results are value
 * numbers, so each operand refers to an earlier operation instead of to a mask. Run answers simple
 * programs itself and hands the others to RunOperations, which walks the list once, front to back,
 * and fills a table indexed by those numbers. Texts, names, type arguments and pairs sit in pools
 * of the program, and operations point into them by index.
 */
#include "analysis/types/TypeMaskProgram.h"

#include <array>
#include <span>

#include "analysis/types/MixedAwareUnion.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

// The factory of the recording parse: each call becomes an operation and
// answers its value number. Names are copied, since the parser's views die
// with the call.
class TypeMaskRecorder final : public DocComments::ITypeNameFactory<int32_t, int32_t> {
 public:
  using Kind = TypeMaskProgram::Kind;
  using Operation = TypeMaskProgram::Operation;

  explicit TypeMaskRecorder(TypeMaskProgram& program) : p_(program) {}
  bool Replayable() const { return replayable_; }

  // Type arguments arrive as value numbers, so they were recorded before this call. NameIndex is
  // set only when no keyword is found; for a keyword it stays 0 and must not be read. A null
  // argument list leaves ListStart at -1.
  int32_t Type(const int32_t&, Text::Span span, std::u16string_view name, const Elements* typeArguments) override {
    Operation op = Make(Kind::Type, span, name);
    op.Keyword = TypeRefMaskParser::FindKeyword(name);
    if (!op.Keyword.Found()) {
      op.NameIndex = static_cast<uint32_t>(p_.names_.size());
      p_.names_.push_back(Syntax::QualifiedName::Parse(name, false));
    }
    if (typeArguments) Values(op, *typeArguments);
    return Push(op);
  }
  int32_t Callable(const int32_t&, Text::Span span, std::u16string_view name, const Pairs* parameters,
                   const int32_t& returnType) override {
    Operation op = Make(Kind::Callable, span, name);
    op.Left = Value(returnType);
    // A null list and an empty one stay distinct: null keeps ListStart at -1, while an empty list
    // gets a start of 0 or more with length 0. The replay passes nullptr for the first and an
    // empty list for the second.
    if (parameters) PairsOf(op, *parameters);
    return Push(op);
  }
  int32_t Array(const int32_t&, Text::Span span, const int32_t& element) override {
    Operation op = Make(Kind::Array, span);
    op.Left = Value(element);
    return Push(op);
  }
  int32_t StructuredArray(const int32_t&, Text::Span span, const Pairs& entries) override {
    Operation op = Make(Kind::StructuredArray, span);
    PairsOf(op, entries);
    return Push(op);
  }
  int32_t Object(const int32_t&, Text::Span span, const Pairs* properties) override {
    Operation op = Make(Kind::Object, span);
    if (properties) PairsOf(op, *properties);
    return Push(op);
  }
  std::optional<bool> EvaluateCondition(const int32_t&, const DocComments::ConditionOperation<int32_t>&) override {
    // Clearing the flag makes Record drop the whole program, whatever the rest of the parse
    // produces.
    replayable_ = false;
    return std::nullopt;
  }
  int32_t ConditionalReturn(const int32_t&, Text::Span, const DocComments::ConditionOperation<int32_t>&, std::optional<bool>,
                            const int32_t&, const int32_t&) override {
    replayable_ = false;
    // 0 is a valid value number, so the parse can go on with it as an operand until Record
    // discards the result.
    return 0;
  }
  int32_t Nullable(const int32_t&, Text::Span span, const int32_t& inner) override {
    Operation op = Make(Kind::Nullable, span);
    op.Left = Value(inner);
    return Push(op);
  }
  int32_t Union(const int32_t&, const int32_t& left, const int32_t& right) override {
    // The parser gives no span for a union or an intersection, so an invalid one is stored; the
    // replay never reads it.
    Operation op = Make(Kind::Union, Text::Span::Invalid());
    op.Left = Value(left);
    op.Right = Value(right);
    return Push(op);
  }
  int32_t Intersection(const int32_t&, const int32_t& left, const int32_t& right) override {
    Operation op = Make(Kind::Intersection, Text::Span::Invalid());
    op.Left = Value(left);
    op.Right = Value(right);
    return Push(op);
  }
  int32_t Enclosed(const int32_t&, Text::Span span, const int32_t& inner, bool parenthesized) override {
    Operation op = Make(Kind::Enclosed, span);
    op.Left = Value(inner);
    op.Flag = parenthesized;
    return Push(op);
  }
  int32_t Negation(const int32_t&, Text::Span span, const int32_t& inner) override {
    Operation op = Make(Kind::Negation, span);
    op.Left = Value(inner);
    return Push(op);
  }
  int32_t Literal(const int32_t&, Text::Span span, std::u16string_view text) override {
    return Push(Make(Kind::Literal, span, text));
  }
  int32_t Offset(const int32_t&, const int32_t& target, Text::Span bracketsSpan, Text::Span keySpan,
                 std::u16string_view key) override {
    Operation op = Make(Kind::Offset, bracketsSpan, key);
    // Two spans are kept here: First for the brackets, Second for the key inside them. The replay
    // must hand them back in that order.
    op.Second = keySpan;
    op.Left = Value(target);
    return Push(op);
  }
  int32_t TemplateType(const int32_t&, Text::Span span, const int32_t& first, const int32_t& second,
                       std::u16string_view templateName, Text::Span nameSpan) override {
    Operation op = Make(Kind::TemplateType, span, templateName);
    op.Second = nameSpan;
    op.Left = Value(first);
    op.Right = Value(second);
    return Push(op);
  }

 private:
  // Starts an operation and stores its text at the end of the shared string. The start is taken
  // before the append: with "int" already stored, "Foo" gets start 3 and length 3. Offsets are
  // kept rather than views because growing the string may move its buffer.
  Operation Make(Kind kind, Text::Span span, std::u16string_view text = {}) {
    Operation op;
    op.What = kind;
    op.First = span;
    op.TextStart = static_cast<uint32_t>(p_.strings_.size());
    op.TextLength = static_cast<uint32_t>(text.size());
    p_.strings_.append(text);
    return op;
  }
  // A value number the parser hands back; anything else would be a fault of
  // the recording, and the program is then not used.
  uint32_t Value(int32_t value) {
    // The bound is inclusive because numbers run one ahead of indexes: with two operations pushed,
    // 0, 1 and 2 are accepted. The operation being built is not pushed yet, so it can refer only
    // to earlier ones. That is what lets the replay read its table in a single forward pass.
    if (value < 0 || static_cast<size_t>(value) > p_.operations_.size()) {
      replayable_ = false;
      return 0;
    }
    return static_cast<uint32_t>(value);
  }
  void Values(Operation& op, const Elements& values) {
    // Set even when the list is empty, since a start of 0 or more is what marks a list as given.
    op.ListStart = static_cast<int32_t>(p_.values_.size());
    op.ListLength = static_cast<uint32_t>(values.size());
    for (int32_t v : values) p_.values_.push_back(Value(v));
  }
  void PairsOf(Operation& op, const Pairs& pairs) {
    op.ListStart = static_cast<int32_t>(p_.pairs_.size());
    op.ListLength = static_cast<uint32_t>(pairs.size());
    for (const auto& pair : pairs) {
      TypeMaskProgram::Pair kept;
      kept.HasName = pair.Name.has_value();
      kept.Flags = pair.Flags;
      kept.IsOptional = pair.IsOptional;
      kept.NameSpan = pair.NameSpan;
      kept.Element = Value(pair.Element);
      if (pair.Name) {
        // The name goes into the same string as the operation's own text. Make has already fixed
        // that text's range, so appending here does not disturb it.
        kept.NameStart = static_cast<uint32_t>(p_.strings_.size());
        kept.NameLength = static_cast<uint32_t>(pair.Name->size());
        p_.strings_.append(*pair.Name);
      }
      p_.pairs_.push_back(kept);
    }
  }
  int32_t Push(const Operation& op) {
    p_.operations_.push_back(op);
    // The size after the push is the new value number. If the parser reports a name and then a
    // nullable around it, the name returns 1, and the nullable stores Left = 1 and returns 2.
    return static_cast<int32_t>(p_.operations_.size());
  }

  TypeMaskProgram& p_;
  bool replayable_ = true;
};

// An empty text still gets a program, one with no operations that runs to an empty mask. A text
// that fails to parse gets one too: parsed_ stays false, and the calls made before the failure are
// kept for the replay. Null is returned only when the recording cannot be used or the result
// number is out of range.
std::unique_ptr<const TypeMaskProgram> TypeMaskProgram::Record(std::u16string_view text) {
  auto program = std::make_unique<TypeMaskProgram>();
  program->empty_ = text.empty();
  if (program->empty_) return program;
  TypeMaskRecorder recorder(*program);
  int32_t result = 0;
  program->parsed_ = DocComments::TypeNameParserMethods<int32_t, int32_t>::Parse(text, &recorder, 0, result);
  if (!recorder.Replayable() || result < 0 || static_cast<size_t>(result) > program->operations_.size()) return nullptr;
  program->result_ = static_cast<uint32_t>(result);
  // Arguments and operands are operations of their own, so each one is judged by itself. In
  // `array<Foo>` the outer keyword passes and `Foo` then turns the answer to false. The loop must
  // stop at the first false, or a later keyword would set it back to true.
  bool contextOnly = true;
  for (const Operation& op : program->operations_) {
    switch (op.What) {
      case Kind::Type: contextOnly = op.Keyword.Found(); break;
      case Kind::Array:
      case Kind::Nullable:
      case Kind::Union:
      case Kind::Intersection:
      case Kind::Enclosed:
      case Kind::Negation:
      case Kind::Literal: break;
      case Kind::Object: contextOnly = op.ListStart < 0 || op.ListLength == 0; break;
      case Kind::Callable: {
        // Only the plain callable and Closure: anything else makes a closure type.
        const std::u16string_view name = std::u16string_view(program->strings_).substr(op.TextStart, op.TextLength);
        // Left == 0 means no return type was recorded. The suffix test also accepts a name with a
        // leading backslash, such as `\Closure`.
        contextOnly = (op.ListStart < 0 || op.ListLength == 0) && op.Left == 0 &&
                      (name.ends_with(u"callable") || name.ends_with(u"Closure"));
        break;
      }
      // Structured arrays, offsets and template types end here, and so would any kind added later
      // without a case of its own.
      default: contextOnly = false; break;
    }
    if (!contextOnly) break;
  }
  program->contextOnly_ = contextOnly;
  return program;
}

TypeRefMask TypeMaskProgram::Run(TypeRefContext& context, const Syntax::NamingContext* naming, const ITypeContext* types,
                                 const ICallSiteContext* callSite, bool fullyQualified) const {
  // Tested before the type context, so an empty text may be run with a null `types`.
  if (empty_) return 0;
  if (!types) throw Platform::ArgumentNullException("types");
  using Parser = TypeRefMaskParser;
  const Parser::Data data{&context, types, callSite, naming, fullyQualified};
  // Most documented types are one name without arguments ("string", "WP_Post"):
  // one call, without the table of values.
  if (operations_.size() == 1 && operations_[0].What == Kind::Type && operations_[0].ListStart < 0) {
    const Operation& op = operations_[0];
    // The value is computed before parsed_ is looked at, so whatever the call leaves in the
    // context is there for a text that failed to parse as well.
    const TypeRefMask value = op.Keyword.Found() ? op.Keyword.Apply(context, {}) : Parser::NamedType(data, names_[op.NameIndex], {});
    if (!parsed_) return TypeRefMask::AnyType();
    // With a single operation the result number is either 1, its value, or 0, the default element,
    // which is an empty mask.
    return result_ == 1 ? value : TypeRefMask(0);
  }
  return RunOperations(data);
}

TypeRefMask TypeMaskProgram::RunOperations(const TypeRefMaskParser::Data& data) const {
  using Parser = TypeRefMaskParser;
  TypeRefContext& context = *data.MaskContext;
  // Names, shapes and unions, most of the operations, need no parser.
  const auto parser = []() -> Parser& { return Parser::Instance(); };
  // Most texts are a few operations: their values stay on the stack. The
  // values are kept as raw words, so the room is not cleared first: only
  // the values made so far are read.
  constexpr size_t kInline = 16;
  std::array<uint64_t, kInline> inlineResults;
  std::vector<uint64_t> heapResults;
  uint64_t* results = inlineResults.data();
  // One slot more than there are operations, for value 0: 15 operations still fit in the inline
  // array, the 16th moves the table to the heap. The vector is sized once here, so the pointer
  // stays valid throughout the run.
  if (operations_.size() + 1 > kInline) {
    heapResults.resize(operations_.size() + 1);
    results = heapResults.data();
  }
  // The type arguments of a name, on the stack unless there are many.
  constexpr size_t kInlineArguments = 8;
  std::array<TypeRefMask, kInlineArguments> inlineArguments;
  std::vector<TypeRefMask> heapArguments;
  size_t count = 0;
  results[count++] = 0;
  const std::u16string_view strings = strings_;
  // Rebuilds the parser's list from the kept pairs, copying the names. Elements are read from the
  // table at the time of the call, so it must run only when the operation's turn has come.
  auto pairs = [&](const Operation& op) {
    Parser::Pairs list;
    list.reserve(op.ListLength);
    for (uint32_t i = 0; i < op.ListLength; ++i) {
      const Pair& kept = pairs_[static_cast<size_t>(op.ListStart) + i];
      DocComments::NameElementPair<TypeRefMask> pair;
      if (kept.HasName) pair.Name = std::u16string(strings.substr(kept.NameStart, kept.NameLength));
      pair.Element = results[kept.Element];
      pair.Flags = kept.Flags;
      pair.IsOptional = kept.IsOptional;
      pair.NameSpan = kept.NameSpan;
      list.push_back(std::move(pair));
    }
    return list;
  };
  for (const Operation& op : operations_) {
    // The recording kept every text within the strings: no bounds to test.
    const std::u16string_view text(strings.data() + op.TextStart, op.TextLength);
    // Both operands are read for every kind. Where a kind has none, the index is 0 and hits the
    // slot filled above, never an unset one.
    const TypeRefMask left(results[op.Left]);
    const TypeRefMask right(results[op.Right]);
    TypeRefMask value = 0;
    switch (op.What) {
      case Kind::Type: {
        std::span<const TypeRefMask> arguments;
        if (op.ListStart >= 0 && op.ListLength != 0) {
          TypeRefMask* kept = inlineArguments.data();
          // Nine or more arguments go to the vector, which is reused by later operations of the
          // run. The span is therefore good only for the call just below.
          if (op.ListLength > kInlineArguments) {
            heapArguments.resize(op.ListLength);
            kept = heapArguments.data();
          }
          for (uint32_t i = 0; i < op.ListLength; ++i) kept[i] = results[values_[static_cast<size_t>(op.ListStart) + i]];
          arguments = std::span<const TypeRefMask>(kept, op.ListLength);
        }
        value = op.Keyword.Found() ? op.Keyword.Apply(context, arguments) : Parser::NamedType(data, names_[op.NameIndex], arguments);
        break;
      }
      case Kind::Callable: {
        if (op.ListStart < 0) {
          value = parser().Callable(data, op.First, text, nullptr, left);
          break;
        }
        const Parser::Pairs list = pairs(op);
        value = parser().Callable(data, op.First, text, &list, left);
        break;
      }
      case Kind::Array: value = parser().Array(data, op.First, left); break;
      case Kind::StructuredArray: {
        // What StructuredArray makes of the entries, built from the kept
        // entries without the parser's list of pairs between. The items are
        // written over the ones of this thread's last shape, whose keys keep
        // their buffers: most runs copy their keys without allocating. Nothing
        // between the filling and the look-up runs another program.
        thread_local std::vector<TypeRefArrayItem> items;
        // The vector only grows. After a shape of five entries, one of two leaves three old items
        // behind, which is why the span below is cut to ListLength.
        if (items.size() < op.ListLength) items.resize(op.ListLength);
        for (uint32_t i = 0; i < op.ListLength; ++i) {
          const Pair& kept = pairs_[static_cast<size_t>(op.ListStart) + i];
          TypeRefArrayItem& item = items[i];
          if (kept.HasName)
            item.Key.assign(strings.substr(kept.NameStart, kept.NameLength));
          else
            item.Key.clear();
          item.Mask = results[kept.Element];
        }
        value = context.GetArrayTypeMask(std::span<const TypeRefArrayItem>(items.data(), op.ListLength));
        break;
      }
      case Kind::Object: {
        if (op.ListStart < 0) {
          value = parser().Object(data, op.First, nullptr);
          break;
        }
        const Parser::Pairs list = pairs(op);
        value = parser().Object(data, op.First, &list);
        break;
      }
      case Kind::Nullable: value = parser().Nullable(data, op.First, left); break;
      // The parser's union and intersection, without the call.
      case Kind::Union:
      // An intersection gives the same mask as a union: both sides are merged.
      case Kind::Intersection: value = Detail::MergeMixedAware(context, left, right); break;
      case Kind::Enclosed: value = parser().Enclosed(data, op.First, left, op.Flag); break;
      case Kind::Negation: value = parser().Negation(data, op.First, left); break;
      case Kind::Literal: value = parser().Literal(data, op.First, text); break;
      case Kind::Offset: value = parser().Offset(data, left, op.First, op.Second, text); break;
      case Kind::TemplateType: value = parser().TemplateType(data, op.First, left, right, text, op.Second); break;
    }
    // Each operation must store exactly one value, even an empty one. Skipping a slot would shift
    // the numbers that all later operands rely on.
    results[count++] = value.Mask();
  }
  // The operations have run by now even for a text that failed to parse; only their result is
  // replaced. Record has checked that result_ lies within the table.
  return parsed_ ? TypeRefMask(results[result_]) : TypeRefMask::AnyType();
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
