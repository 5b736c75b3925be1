/*
 * Turns a type text such as 'a'|Foo::BAR_* into syntax-tree expressions and hangs completion
 * metadata on them. GetExpectedArguments runs the PHPDoc type parser with a factory whose result
 * is a list of expressions. The parser calls back for each literal, the factory hands it to
 * Literal together with the context packed in FactoryArgument, and the lists are joined on the way
 * up. Metadata goes into an expression's property bag through WithArgumentsCompletion and comes
 * out through Decompose, so both must use the same property type.
 */
#include "features/completion/engine/ExpectedArguments.h"

#include <charconv>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "model/contracts/Nodes.h"
#include "phpdoc/parser/TypeNameFactory.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"

namespace Quillon::PHP::CodeSense::Completion {

namespace Ast = Syntax::Ast;
using Values = std::vector<Ast::Expression*>;

namespace {

struct MetadataProperty {
  // Shared ownership: the bag keeps the metadata alive after the copy that Decompose reads has
  // gone.
  std::shared_ptr<const SpecializedArgumentsCompletion::Metadata> Value;
};

// Carried through the parser to each factory call. The pointers are borrowed and must outlive the
// parse; Literal needs Factory to be set, while Tables and Self may be null.
struct FactoryArgument {
  const Syntax::NamingContext* Naming = nullptr;
  const Ast::TypeDecl* Self = nullptr;
  const Nodes::Tables::ITables* Tables = nullptr;
  Ast::BasicNodesFactory* Factory = nullptr;
};

// A single character above 0x7F empties the whole result, which the number.empty() tests in
// Literal then reject.
std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c > 0x7f) return {};
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// Every construct but unions, intersections, parentheses and literals names no value.
class ExpectedLiteralFactory final : public DocComments::DefaultTypeNameFactory<Values, FactoryArgument> {
 public:
  Values Union(const FactoryArgument&, const Values& left, const Values& right) override { return Join(left, right); }
  Values Intersection(const FactoryArgument&, const Values& left, const Values& right) override { return Join(left, right); }
  Values Enclosed(const FactoryArgument&, Text::Span, const Values& inner, bool) override { return inner; }
  Values Literal(const FactoryArgument& a, Text::Span, std::u16string_view text) override {
    return SpecializedArgumentsCompletion::Literal(text, a.Tables, a.Naming, a.Self, *a.Factory);
  }

 private:
  // Keeps the order of the text and its duplicates: 'a'|'b'|'a' gives three values.
  static Values Join(const Values& left, const Values& right) {
    Values joined = left;
    joined.insert(joined.end(), right.begin(), right.end());
    return joined;
  }
};

}  // namespace

Ast::Expression* SpecializedArgumentsCompletion::WithArgumentsCompletion(Ast::Expression* expression, std::optional<std::u16string> description,
                                                                         std::optional<std::u16string> category,
                                                                         std::optional<std::u16string> snippet,
                                                                         decltype(Metadata::OnListed) onListed) {
  if (!expression) return expression;
  auto metadata = std::make_shared<Metadata>();
  if (description && !description->empty()) metadata->Description = std::move(description);
  if (category && !category->empty()) metadata->Category = std::move(category);
  if (snippet && !snippet->empty()) metadata->Snippet = std::move(snippet);
  metadata->OnListed = std::move(onListed);
  expression->SetProperty(MetadataProperty{std::move(metadata)});
  return expression;
}

// The pointer is borrowed from the expression and holds only as long as the expression keeps this
// property. Null means no metadata was attached.
const SpecializedArgumentsCompletion::Metadata* SpecializedArgumentsCompletion::Decompose(const Ast::Expression* expression) {
  if (!expression) throw Platform::ArgumentNullException("expression");
  MetadataProperty property;
  return expression->TryGetProperty(property) ? property.Value.get() : nullptr;
}

// The first character picks the reading: a quote gives a string, a digit a number, and the rest
// must be a class and a constant around "::". Text that fits none of them gives an empty list, not
// an error.
std::vector<Ast::Expression*> SpecializedArgumentsCompletion::Literal(std::u16string_view text, const Nodes::Tables::ITables* tables,
                                                                      const Syntax::NamingContext* naming, const Ast::TypeDecl* self,
                                                                      Ast::BasicNodesFactory& factory) {
  Values values;
  if (text.empty()) return values;
  const Text::Span none = Text::Span::Invalid();
  if (text.size() > 1 && (text.front() == u'\'' || text.front() == u'"')) {
    std::u16string value;
    // Runs between the first and last characters. A backslash is dropped and the character after
    // it taken as it is, so 'it\'s' gives it's; a backslash directly before the last character
    // stays.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == u'\\' && i + 2 < text.size()) ++i;
      value += text[i];
    }
    auto* literal = FastCast<Ast::Expression>(factory.TextLiteral(none, value, text));
    // Attaches metadata with no piece filled in, so Decompose answers non-null for a quoted value,
    // while numbers and class constants get no metadata here.
    values.push_back(WithArgumentsCompletion(literal, std::nullopt));
    return values;
  }
  if (text.front() >= u'0' && text.front() <= u'9') {
    // Read as PHP writes numbers, whatever the process locale.
    const std::string number = Ascii(Trim(text));
    const char* begin = number.data();
    const char* end = begin + number.size();
    int64_t integer = 0;
    // The whole text must be consumed. "12" ends here as an integer; "1.5" stops at the dot and a
    // value beyond 64 bits reports an error, so both go on to the floating-point reading.
    if (auto [at, error] = std::from_chars(begin, end, integer); error == std::errc() && at == end && !number.empty()) {
      values.push_back(FastCast<Ast::Expression>(factory.Literal(none, integer, text)));
      return values;
    }
    double real = 0;
    if (auto [at, error] = std::from_chars(begin, end, real, std::chars_format::general); error == std::errc() && at == end && !number.empty()) {
      values.push_back(FastCast<Ast::Expression>(factory.Literal(none, real, text)));
      return values;
    }
  }
  const size_t colons = text.find(u"::");
  // Without tables a class cannot be looked up, and "::X" names no class.
  if (colons == std::u16string_view::npos || colons == 0 || !tables) return values;
  Syntax::QualifiedName className = Syntax::QualifiedName::Parse(text.substr(0, colons), false);
  // Names already fully qualified and reserved ones such as self must not go through the imports
  // and the current namespace.
  if (!className.IsFullyQualifiedName() && !className.IsReservedClassName())
    className = Parser::QualifiedNameExtension::Translate(className, naming, false);
  className = Parser::NameUtils::TranslateReserved(className, self).WithFullyQualified(false);
  auto type = tables->GetClass(className);
  if (!type) return values;
  // Compared after resolution, so within class Order both self::PAID and Order::PAID come out as
  // self::PAID.
  const bool isSelf = self && self->QualifiedName().WithFullyQualified(false).Equals(className);
  auto reference = [&]() {
    return isSelf ? factory.ReservedTypeReference(none, Ast::ReservedTypeRef::ReservedType::Self) : factory.ClassTypeReference(none, className);
  };
  std::u16string_view constant = text.substr(colons + 2);
  const size_t star = constant.find(u'*');
  if (star == std::u16string_view::npos) {
    // Only the class was looked up; whether it declares this constant is not checked on this path.
    values.push_back(FastCast<Ast::Expression>(factory.ClassConstUse(none, reference(), Syntax::Name(constant), none)));
    return values;
  }
  auto node = FastPointerCast<const Nodes::ITypeNode>(type);
  if (!node) return values;
  // Text after the star is ignored. "BAR_*" leaves the prefix "BAR_", and a lone "*" leaves an
  // empty prefix that matches every constant.
  const std::u16string_view prefix = constant.substr(0, star);
  for (const auto& member : node->Constants())
    if (member && member->Name().starts_with(prefix))
      values.push_back(FastCast<Ast::Expression>(factory.ClassConstUse(none, reference(), Syntax::Name(member->Name()), none)));
  return values;
}

void SpecializedArgumentsCompletion::GetExpectedArguments(std::vector<Ast::Expression*>& list, std::u16string_view text,
                                                          const Nodes::Tables::ITables* tables, const Syntax::NamingContext* naming,
                                                          const Ast::TypeDecl* self, Ast::BasicNodesFactory& factory) {
  if (text.empty()) return;
  ExpectedLiteralFactory literals;
  FactoryArgument argument{naming, self, tables, &factory};
  Values values;
  // Values are gathered apart from the caller's list, so a text that fails to parse leaves that
  // list untouched.
  if (!DocComments::TypeNameParserMethods<Values, FactoryArgument>::Parse(text, &literals, argument, values)) return;
  for (auto* value : values)
    if (value) list.push_back(value);
}

}  // namespace Quillon::PHP::CodeSense::Completion
