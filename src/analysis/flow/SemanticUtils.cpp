/*
 * Answers small semantic questions about parsed PHP code for the flow analysis: which attributes a
 * declaration carries, whether it is deprecated or never returns, how many parameters count,
 * whether a statement can be reached and whether parentheses can go. The functions share no state;
 * each works from its arguments, and the private helpers first reduce attributes, doc tags and
 * operators to plain names, texts and numbers. Attribute queries on syntax groups go through one
 * enumerator, while queries on table nodes also look into merged declarations. Deprecation is read
 * from attributes first and from the doc block only after that. Doc blocks may hold entries of the
 * full tag model or of the parser's light one, so both forms are handled.
 */
#include "analysis/flow/SemanticUtils.h"

#include <algorithm>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/UnreachableBlockVisitor.h"
#include "model/contracts/INode.h"
#include "model/contracts/Tables.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/parser/DocParser.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using namespace Syntax::Ast;
using ::Quillon::PHP::Nodes::Environments::PhpEnvironmentId;

namespace {

// A translated reference answers with the name it resolved to. None covers a null element as well
// as a reference of another kind, so callers must test it before comparing.
std::optional<Syntax::QualifiedName> ClassNameOf(const AttributeElement* element) {
  Syntax::Ast::TypeRef* ref = element ? element->ClassRef() : nullptr;
  if (auto* c = FastCast<ClassTypeRef>(ref)) return c->ClassName();
  if (auto* t = FastCast<TranslatedTypeRef>(ref)) return t->ClassName();
  return std::nullopt;
}

// An empty filter accepts elements whose class name cannot be told. Otherwise only the Name() part
// is compared, ignoring case, so the rest of the qualified name plays no role; the overloads
// taking a QualifiedName compare it whole.
bool NameMatches(const AttributeElement* element, std::u16string_view filter) {
  if (filter.empty()) return true;
  std::optional<Syntax::QualifiedName> name = ClassNameOf(element);
  return name && Syntax::EqualsIgnoreCase(name->Name().Value(), filter);
}

// The string value of an argument chosen by position or name; none otherwise.
std::optional<std::u16string> StringArgument(const Syntax::ArrayRef<ActualParam>& arguments, std::u16string_view name,
                                             int32_t position) {
  int32_t index = Syntax::SyntaxFacts::FindArgument(&arguments, name, position);
  if (index < 0) return std::nullopt;
  std::u16string value;
  // Only a literal counts. An argument that is present but is, say, a constant or a concatenation
  // gives none, just like a missing one.
  if (!Syntax::SemanticEqualityExtensions::IsStringLiteral(arguments[static_cast<size_t>(index)].GetExpression(), value)) {
    return std::nullopt;
  }
  return value;
}

// The result is a view into the caller's buffer and must not outlive it. Text of nothing but
// whitespace comes back empty.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\r' || s.front() == u'\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n')) s.remove_suffix(1);
  return s;
}

// The text after "@tag" of an entry of the parser's light doc block, or none
// when the entry is another tag.
std::optional<std::u16string> LightTagText(IDocEntry* entry, std::u16string_view tag) {
  std::u16string text = entry->ToString();
  std::u16string_view view = Trim(text);
  // The size test comes first because it also guards view[0] and the substr. For the tag "return"
  // at least 7 characters are needed.
  if (view.size() < tag.size() + 1 || view[0] != u'@' || view.substr(1, tag.size()) != tag) return std::nullopt;
  std::u16string_view rest = view.substr(1 + tag.size());
  // The tag must end here, or a longer tag with the same beginning would match: "@returns int"
  // leaves "s int" and is refused, while "@return int" leaves " int".
  if (!rest.empty() && rest[0] != u' ' && rest[0] != u'\t' && rest[0] != u'\r' && rest[0] != u'\n') return std::nullopt;
  // Copied because the view points into the local text. A bare tag gives an empty string, which is
  // still a match and differs from none.
  return std::u16string(Trim(rest));
}

// The name of a tag of the full doc-block model, without its "@".
std::u16string_view TagName(const DocComments::CommonTag& tag) {
  std::u16string_view name = tag.NameView();
  if (!name.empty() && name[0] == u'@') name.remove_prefix(1);
  return name;
}

// The precedences of the operators this check knows, and whether an operator
// is associative, so that equal neighbours may drop their parentheses.
struct Precedence {
  // Higher binds tighter. Zero means the element is not an operator known here, and the
  // parentheses check then keeps the parentheses.
  int32_t Value = 0;
  bool Associative = false;
  int32_t Token = 0;  // the operator, to tell equal operators apart
};

Precedence PrecedenceOf(const LangElement* e, const PhpEnvironmentId& environment) {
  using namespace Syntax::Ast::TokenValues;
  // Assignment is not a BinaryEx, so it has no operator token to report; -1 keeps it distinct from
  // the real ones.
  if (FastCast<const AssignEx>(e)) return {40, false, -1};
  auto* binary = FastCast<const BinaryEx>(e);
  if (!binary) return {};
  const Tokens token = binary->OperatorToken();
  const int32_t t = static_cast<int32_t>(token);
  switch (t) {
    case '*':
    case '/':
    case '%':
      return {100, false, t};
    case '+':
    case '-':
      return {90, true, t};
    case '.': {
      // Before PHP 8 "." bound as tightly as "+" and "-".
      std::optional<bool> php8 = SemanticUtils::IsPhpVersionOrHigher(environment, 8, 0);
      // An unknown version is treated like PHP 8, since only a definite false selects 90. For "a"
      // . ($b + 1) PHP 8 compares 90 with 85 and the parentheses may go; before it both are 90
      // with different operators on the right side, so they stay.
      return {php8 == false ? 90 : 85, false, t};
    }
    case '<':
    case '>':
      return {80, false, t};
    case '&':
      return {67, true, t};
    case '^':
      return {66, true, t};
    case '|':
      return {65, true, t};
    default:
      break;
  }
  if (token == T_IS_SMALLER_OR_EQUAL || token == T_IS_GREATER_OR_EQUAL) return {80, false, t};
  if (token == T_IS_EQUAL || token == T_IS_NOT_EQUAL || token == T_IS_IDENTICAL || token == T_IS_NOT_IDENTICAL) {
    return {70, false, t};
  }
  if (token == T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG || token == T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG) {
    // Both token forms of the ampersand are reported as '&', so that two of them compare as the
    // same operator when a & (b & c) is checked.
    return {67, true, '&'};
  }
  if (token == T_BOOLEAN_AND) return {60, true, t};
  if (token == T_BOOLEAN_OR) return {50, true, t};
  if (token == T_LOGICAL_AND || token == T_LOGICAL_OR || token == T_LOGICAL_XOR) return {30, false, t};
  return {};
}

// The operators for which a op (b op c) means (a op b) op c.
bool RegroupsFreely(int32_t token) {
  using namespace Syntax::Ast::TokenValues;
  // Plus and minus are left out although PrecedenceOf marks them associative: that mark serves the
  // left side, as in (a - b) + c, while this list decides about the right side.
  return token == '.' || token == '&' || token == '|' || token == '^' ||
         token == static_cast<int32_t>(T_BOOLEAN_AND) || token == static_cast<int32_t>(T_BOOLEAN_OR);
}

}  // namespace

SemanticUtils::AttributeElementsEnumerator::AttributeElementsEnumerator(const AttributeGroups& groups,
                                                                        std::u16string_view filter)
    : groups_(groups), filter_(filter) {}

// Position is kept between calls as a group number, the opened group's element list and the next
// index in it. A null elements_ means the current group has not been opened yet, so it must be
// cleared whenever group_ advances.
bool SemanticUtils::AttributeElementsEnumerator::MoveNext() {
  while (group_ < groups_.size()) {
    AttributeGroup* g = groups_[group_];
    if (!elements_) {
      if (!g) {
        ++group_;
        continue;
      }
      elements_ = &g->Attributes();
      index_ = 0;
    }
    while (index_ < elements_->size()) {
      // The index moves on before the test, so the next call resumes behind the element just
      // returned.
      AttributeElement* e = (*elements_)[index_++];
      if (e && NameMatches(e, filter_)) {
        current_ = e;
        return true;
      }
    }
    elements_ = nullptr;
    ++group_;
  }
  // group_ stays at the end, so further calls keep returning false with no current element.
  current_ = nullptr;
  return false;
}

AttributeElement* SemanticUtils::AttributeElementsEnumerable::FirstOrDefault(std::u16string_view name) const {
  AttributeElementsEnumerator e(Groups, name);
  return e.MoveNext() ? e.Current() : nullptr;
}

// Walks with an empty filter and compares the full qualified name itself, because the enumerator's
// filter sees only the Name() part.
AttributeElement* SemanticUtils::FirstOrDefault(const AttributeGroups& groups, const Syntax::QualifiedName& name) {
  AttributeElementsEnumerator e(groups, {});
  while (e.MoveNext()) {
    std::optional<Syntax::QualifiedName> n = ClassNameOf(e.Current());
    if (n && *n == name) return e.Current();
  }
  return nullptr;
}

bool SemanticUtils::HasAttribute(const AttributeGroups& groups, std::u16string_view name, AttributeElement** element) {
  // An empty name has to be caught here: as a filter it would accept the first attribute of
  // whatever class.
  AttributeElement* found = name.empty() ? nullptr : AttributeElementsEnumerable{groups, {}}.FirstOrDefault(name);
  if (element) *element = found;
  return found != nullptr;
}

bool SemanticUtils::HasAttribute(const AttributeGroups& groups, const Syntax::QualifiedName& name,
                                 AttributeElement** element) {
  AttributeElement* found = groups.empty() ? nullptr : FirstOrDefault(groups, name);
  if (element) *element = found;
  return found != nullptr;
}

bool SemanticUtils::HasAttribute(const ::Quillon::PHP::Nodes::INode* node, const Syntax::QualifiedName& name,
                                 const AttributeElement** element) {
  if (element) *element = nullptr;
  // Nodes that expose attributes answer for themselves below; only the others are examined as
  // merged nodes.
  auto* withAttributes = FastCast<const ::Quillon::PHP::Nodes::INodeWithPHPAttributes>(node);
  if (!withAttributes) {
    // Declarations of one name merged into one node: the first of them that
    // carries the attribute answers.
    if (const auto* merged = FastCast<const Tables::IMergedTableNode>(node))
      for (const auto& part : merged->Nodes())
        if (part.get() != node && HasAttribute(part.get(), name, element)) return true;
    return false;
  }
  for (const AttributeElement* e : withAttributes->PHPAttributes()) {
    std::optional<Syntax::QualifiedName> n = ClassNameOf(e);
    if (n && *n == name) {
      if (element) *element = e;
      return true;
    }
  }
  return false;
}

// Unlike HasAttribute, this asks the merged parts before the node itself, so a merged type that
// also exposes attributes is still judged by its separate declarations.
bool SemanticUtils::ClassHasAttribute(const ::Quillon::PHP::Nodes::Tables::ITableType* type, const Syntax::QualifiedName& name,
                                 const AttributeElement** element) {
  if (element) *element = nullptr;
  if (const auto* merged = FastCast<const Tables::IMergedTableNode>(type)) {
    for (const auto& part : merged->Nodes())
      if (HasAttribute(part.get(), name, element)) return true;
    return false;
  }
  return HasAttribute(FastCast<const ::Quillon::PHP::Nodes::INode>(type), name, element);
}

bool SemanticUtils::IsDeprecated(const AstNode* node, std::optional<std::u16string>& reason,
                                 std::optional<std::u16string>& replacement) {
  // Both outputs are cleared before the null check, so a false result never leaves values from an
  // earlier call. A true result may still come without a reason or replacement.
  reason.reset();
  replacement.reset();
  if (!node) return false;
  AttributeGroups groups = AstExtensions::GetAttributes(*node);
  // The attribute wins over the doc block, even when it has no arguments. It alone can supply a
  // replacement.
  if (AttributeElement* attribute = AttributeElementsEnumerable{groups, {}}.FirstOrDefault(u"Deprecated")) {
    const auto& arguments = attribute->CallSignature().Parameters;
    reason = StringArgument(arguments, u"reason", 0);
    replacement = StringArgument(arguments, u"replacement", 1);
    return true;
  }
  std::shared_ptr<IDocBlock> doc = PHPDocBlockHelper::GetDocComment(*node);
  if (!doc) return false;
  for (IDocEntry* entry = doc->FirstEntry(); entry; entry = entry->Next()) {
    if (auto* tag = FastCast<DocComments::CommonTag>(entry)) {
      if (TagName(*tag) == u"deprecated") {
        // A tag without a description yields an empty reason, not none.
        reason = std::u16string(Trim(tag->DescriptionView()));
        return true;
      }
    } else if (std::optional<std::u16string> text = LightTagText(entry, u"deprecated")) {
      reason = std::move(text);
      return true;
    }
  }
  return false;
}

bool SemanticUtils::NeverReturns(const Syntax::Ast::TypeRef* type) {
  auto* p = FastCast<const PrimitiveTypeRef>(type);
  return p && p->Type() == PrimitiveTypeRef::PrimitiveType::Never;
}

bool SemanticUtils::NeverReturns(IDocBlock* doc) {
  if (!doc) return false;
  auto isNever = [](std::u16string_view type) { return type == u"never" || type == u"never-return"; };
  for (IDocEntry* entry = doc->FirstEntry(); entry; entry = entry->Next()) {
    if (auto* tag = FastCast<DocComments::ReturnTag>(entry)) {
      // A return tag with another type does not end the search; later entries are still looked at.
      if (isNever(DocComments::ViewOf(tag->TypeName()))) return true;
    } else if (!FastCast<DocComments::CommonTag>(entry)) {
      if (std::optional<std::u16string> text = LightTagText(entry, u"return")) {
        std::u16string_view rest = *text;
        // Only the first word is the type: "never if it fails" gives "never". Without whitespace
        // the end is npos and substr takes the whole text.
        size_t end = rest.find_first_of(u" \t\r\n");
        if (isNever(rest.substr(0, end))) return true;
      }
    }
  }
  return false;
}

bool SemanticUtils::NeverReturns(const AttributeGroups& groups) {
  AttributeElement* attribute = AttributeElementsEnumerable{groups, {}}.FirstOrDefault(u"NoReturn");
  // The attribute counts only when written without arguments; with arguments the answer is false.
  return attribute && attribute->CallSignature().Parameters.empty();
}

// Peels nullable wrappers, and translated ones on request, in whatever order they are nested. The
// nullable flag is set as soon as one is met and stays set even when the result is false.
bool SemanticUtils::IsReservedType(const Syntax::Ast::TypeRef* type, int32_t kind, bool lookThroughTranslated, bool& nullable) {
  nullable = false;
  for (;;) {
    if (auto* n = FastCast<const NullableTypeRef>(type)) {
      nullable = true;
      type = n->TargetType();
    } else if (auto* t = lookThroughTranslated ? FastCast<const TranslatedTypeRef>(type) : nullptr) {
      type = t->WrittenType();
    } else {
      break;
    }
  }
  auto* reserved = FastCast<const ReservedTypeRef>(type);
  return reserved && static_cast<int32_t>(reserved->Type()) == kind;
}

std::optional<bool> SemanticUtils::IsPhpVersionOrHigher(const PhpEnvironmentId& environment, int32_t major,
                                                        int32_t minor) {
  // None means the version is unknown or the environment is not PHP. Callers compare with true or
  // false explicitly and so choose which way the unknown case falls.
  if (environment.Version.Major == 0 || !environment.IsPhp()) return std::nullopt;
  // The minor number matters only for equal majors: asked for 8.4, version 7.4 fails on the major
  // and 8.3 fails on 3 >= 4.
  if (environment.Version.Major != major) return environment.Version.Major > major;
  return environment.Version.Minor >= minor;
}

bool SemanticUtils::ReturnsStatic(std::span<JumpStmt* const> jumps) {
  bool any = false;
  for (JumpStmt* jump : jumps) {
    if (!jump || jump->Type() != JumpStmt::Types::Return) continue;
    Expression* value = jump->Expression();
    bool nullable = false;
    auto* created = FastCast<NewEx>(value);
    const bool ownObject = AstUtils::IsThisVariable(value) ||
                           (created && IsReservedType(created->ClassNameRef(), 2, true, nullable));
    // A single return of something else settles the answer. Without a return statement among the
    // jumps the result is false too, through the any flag.
    if (!ownObject) return false;
    any = true;
  }
  return any;
}

// Only null entries at the end are dropped; one in the middle still counts, because the positions
// after it must hold.
int32_t SemanticUtils::GetParamsCount(const Syntax::ArrayRef<FormalParam*>& parameters) {
  int32_t count = static_cast<int32_t>(parameters.size());
  while (count > 0 && !parameters[static_cast<size_t>(count - 1)]) --count;
  return count;
}

int32_t SemanticUtils::GetParamsCount(const Syntax::ArrayRef<ActualParam>& arguments) {
  int32_t count = static_cast<int32_t>(arguments.size());
  while (count > 0 && !arguments[static_cast<size_t>(count - 1)].GetExpression()) --count;
  return count;
}

// Also drops trailing parameters whose variable name is empty, which GetParamsCount for formal
// parameters would count.
int32_t SemanticUtils::GetRealParamsCount(const Syntax::ArrayRef<FormalParam*>& parameters) {
  int32_t count = static_cast<int32_t>(parameters.size());
  while (count > 0) {
    FormalParam* p = parameters[static_cast<size_t>(count - 1)];
    if (p && !p->VarName().IsEmpty()) break;
    --count;
  }
  return count;
}

int32_t SemanticUtils::GetRequiredParamsCount(const Syntax::ArrayRef<FormalParam*>& parameters) {
  int32_t count = 0;
  for (FormalParam* p : parameters) {
    // Counting ends at the first parameter that may be omitted, so ($a, $b = 1, $c) gives 1.
    if (!p || p->InitValue() || p->IsVariadicParam()) break;
    ++count;
  }
  return count;
}

int32_t SemanticUtils::GetParamByExpression(const Syntax::ArrayRef<ActualParam>& arguments, const Expression* expression,
                                            ActualParam& argument) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    // The match is by node identity, not by equal text. The null test keeps a null expression from
    // matching an argument that has none.
    if (expression && arguments[i].GetExpression() == expression) {
      argument = arguments[i];
      return static_cast<int32_t>(i);
    }
  }
  // The output is overwritten on failure as well, so no earlier argument remains in it.
  argument = ActualParam();
  return -1;
}

bool SemanticUtils::CanBeOverriden(const ::Quillon::PHP::Nodes::INode* node) {
  auto* member = FastCast<const ::Quillon::PHP::Nodes::Tables::ITableTypeMember>(node);
  if (!member) return false;
  constexpr uint16_t notOverridable = 0x01 | 0x08 | 0x40;  // private, static, final
  // One of the three bits is enough to rule overriding out; the mask is 0x49, and a member with
  // 0x08 set gives a nonzero result and false.
  return (static_cast<uint16_t>(member->MemberAttributes()) & notOverridable) == 0;
}

bool SemanticUtils::IsReachable(Graph::ControlFlowGraph* cfg, const Statement* statement) {
  if (!cfg) throw Platform::ArgumentNullException("cfg");
  auto result = Visitors::UnreachableBlockVisitor::CollectUnreachableBlocks(cfg);
  for (Graph::Block* block : result.UnreachableBlocks) {
    const auto& list = block->Statements();
    if (std::find(list.begin(), list.end(), statement) != list.end()) return false;
  }
  // A statement found in no unreachable block counts as reachable, including one that the graph
  // does not contain directly in a block's list.
  return true;
}

// The steps run from special places to general rules and the first that applies decides, so their
// order matters. False is the cautious answer: it keeps the parentheses whenever the case is not
// recognised.
bool SemanticUtils::IsUnnecessary(const EncapsedExpression* parentheses, const PhpEnvironmentId& environment) {
  if (!parentheses) return false;
  const Expression* inner = parentheses->GetExpression();
  const LangElement* outer = parentheses->ContainingElement();
  if (!inner || !outer) return false;

  // 1. Before "->": only (new A(...))->m() may drop them, from PHP 8.4 on.
  if (auto* member = FastCast<const VarLikeConstructUse>(outer); member && member->IsMemberOf() == parentheses) {
    auto* created = FastCast<const NewEx>(inner);
    // A valid span shows that the argument list was really written; new A without one does not
    // qualify.
    if (created && created->CallSignature().Span.IsValid() && !created->CallSignature().IsCallableConvert()) {
      return IsPhpVersionOrHigher(environment, 8, 4) == true;
    }
    // Other receivers end here, before the later steps could accept their content as a tightly
    // binding operand.
    return false;
  }
  // 2. The callee of ( ... )(): without them a property, a closure, a constant
  // or a static property would read as a method or function of that name.
  if (auto* call = FastCast<const IndirectFcnCall>(outer); call && call->NameExpr() == parentheses) {
    auto* variable = FastCast<const DirectVarUse>(inner);
    if ((variable && variable->IsMemberOf()) || FastCast<const LambdaFunctionExpr>(inner) ||
        FastCast<const GlobalConstUse>(inner) || FastCast<const StaticFieldUse>(inner) ||
        FastCast<const ClassConstUse>(inner)) {
      // This must come before step 4, which would accept several of these same kinds as harmless
      // operands.
      return false;
    }
  }
  // 3.
  if (FastCast<const ExitEx>(outer)) return false;
  // 4. Operands that bind tighter than anything.
  if (FastCast<const DirectVarUse>(inner) || FastCast<const StaticFieldUse>(inner) ||
      FastCast<const Literal>(inner) || FastCast<const GlobalConstUse>(inner) ||
      FastCast<const IssetEx>(inner)) {
    return true;
  }
  // 5. Places that take any expression.
  if (FastCast<const EncapsedExpression>(outer) || FastCast<const FunctionCall>(outer) ||
      FastCast<const IncludingEx>(outer) || FastCast<const EchoStmt>(outer) ||
      FastCast<const JumpStmt>(outer) || FastCast<const IfStmt>(outer)) {
    return true;
  }
  // 6.
  if (FastCast<const EncapsedExpression::StringEncapsedExpression>(inner)) return true;
  // 7. Precedence.
  const Precedence o = PrecedenceOf(outer, environment);
  const Precedence i = PrecedenceOf(inner, environment);
  // An unknown operator on either side, such as a unary one, has value 0 and keeps the
  // parentheses.
  if (o.Value < 1 || i.Value <= 0) return false;
  auto* binary = FastCast<const BinaryEx>(outer);
  // Only the right operand needs this test. In a && (b && c) both sides are the same regrouping
  // operator, so the parentheses may go; in a + (b - c) they stay.
  if (binary && binary->Right() == parentheses && i.Value == o.Value) {
    // a - (b + c) is not (a - b) + c: on the right an equal neighbour keeps
    // them unless it is the same operator and that one regroups freely.
    return i.Token == o.Token && RegroupsFreely(o.Token);
  }
  // A tighter inner operator always passes: (a * b) + c compares 100 with 90. At equal strength
  // both must be associative, so (a - b) + c passes with 90 >= 90, while (a * b) / c fails on 100
  // > 100.
  return (i.Associative && o.Associative) ? i.Value >= o.Value : i.Value > o.Value;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
