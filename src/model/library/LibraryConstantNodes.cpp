#include "model/library/LibraryConstantNodes.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/NameHelpers.h"
#include "model/project/StringExtension.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

namespace CT = ControlFlow::TypeRef;
using TypeRef::TypeRefMask;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Decimal digits with an optional sign, within 32 bits.
bool TryParseInt32(std::u16string_view text, int32_t& value) {
  text = Trim(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == u'+' || text.front() == u'-') {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t result = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    result = result * 10 + (c - u'0');
    if (result > 2147483648LL) return false;
  }
  if (negative) result = -result;
  if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) return false;
  value = static_cast<int32_t>(result);
  return true;
}

// Sign, digits, one decimal point and an exponent; nothing else (no hex, no
// thousands separators, no "inf" or "nan").
bool TryParseDouble(std::u16string_view text, double& value) {
  text = Trim(text);
  std::string ascii;
  bool digits = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') digits = true;
    else if (c == u'+' || c == u'-') {
      if (i != 0 && text[i - 1] != u'e' && text[i - 1] != u'E') return false;
    } else if (c != u'.' && c != u'e' && c != u'E') return false;
    ascii.push_back(static_cast<char>(c));
  }
  if (!digits) return false;
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(ascii.c_str(), &end);
  if (end != ascii.c_str() + ascii.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size())) text.replace(at, what.size(), with);
}

const BaseNode* OwnerType(const BaseNode* node) {
  return node && FastCast<const Tables::ITableType>(node) ? node : nullptr;
}

std::shared_ptr<const Syntax::NamingContext> NamingOf(const BaseNode* owner) {
  auto* type = OwnerType(owner);
  return type ? ControlFlow::NameUtils::CreateNamingContext(FastCast<const INode>(type)) : nullptr;
}

}  // namespace

void GenerateValueDocComment(const BaseLibraryNode& node, std::u16string_view type, std::vector<std::u16string>& lines) {
  std::u16string summary;
  const bool hasSummary = node.TryGetSummary(summary) && !summary.empty();
  if (!hasSummary && type.empty()) return;
  lines.push_back(u"/**");
  if (hasSummary) {
    StringExtension::SplitLinesEnumerator split(summary, false);
    while (split.MoveNext()) {
      std::u16string line(Trim(split.Current()));
      for (size_t at = line.find(u"*/"); at != std::u16string::npos; at = line.find(u"*/", at + 2)) line[at + 1] = u'\\';
      lines.push_back(u" * " + line);
    }
  }
  if (!type.empty()) {
    auto* context = FastCast<const TypeRef::ITypeContext>(OwnerType(node.Parent()));
    const auto namingHolder = NamingOf(node.Parent());
    const Syntax::NamingContext* naming = namingHolder.get();
    const std::u16string text =
        Helpers::NameHelpers::IsEmpty(naming) ? std::u16string(type) : Helpers::NameHelpers::ShortenNames(type, naming, false, true, 0, context, 0);
    lines.push_back(u" * @var " + text);
  }
  lines.push_back(u" */");
}

LibraryConstantNode::LibraryConstantNode(const Manual::Model::ConstantOrProperty& record, const BaseNode* owner)
    : BaseLibraryNode(owner) {
  name_ = Intern(Syntax::QualifiedName::Parse(record.Name.value_or(u""), true));
  if (record.Type && !record.Type->empty()) type_ = Intern(*record.Type);
  if (record.Value && !record.Value->empty()) value_ = Intern(*record.Value);
  StoreSummary(record.Summary);
  StoreUri(record.Uri.value_or(u""));
  StoreSeeAlso(record.SeeAlso);
  SetCompatibility(LibraryNodeCompatibility::TryCreate(record.Compatibility.get(), nullptr));
}

NodeKind LibraryConstantNode::Kind() const { return OwnerType(Parent()) ? NodeKind::ClassConstant : NodeKind::Constant; }

std::optional<std::u16string> LibraryConstantNode::KnownType() const {
  if (type_.empty()) return std::nullopt;
  return type_;
}

std::optional<std::u16string> LibraryConstantNode::KnownValue() const {
  if (value_.empty()) return std::nullopt;
  return value_;
}

TypeRefMask LibraryConstantNode::GetType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const {
  if (type_.empty()) return TypeRefMask::AnyType();
  auto* types = FastCast<const TypeRef::ITypeContext>(OwnerType(Parent()));
  const TypeRefMask mask =
      CT::Helpers::TypeRefMaskParser::GetTypeMask(ctx, type_, nullptr, types ? types : &CT::TypeContextExtensions::EmptyGlobalTypeContext::Instance(), access);
  return mask.IsAnyType() ? mask : mask.WithIsHint(false);
}

bool LibraryConstantNode::IsStringConstant(std::u16string_view text, std::u16string& value) {
  if (text.size() < 2 || text.front() != text.back()) return false;
  value.assign(text.substr(1, text.size() - 2));
  if (text.front() == u'\'') {
    ReplaceAll(value, u"\\\\", u"\\");
    return true;
  }
  if (text.front() == u'"') {
    ReplaceAll(value, u"\\n", u"\n");
    ReplaceAll(value, u"\\r", u"\r");
    ReplaceAll(value, u"\\t", u"\t");
    ReplaceAll(value, u"\\\"", u"\"");
    ReplaceAll(value, u"\\\\", u"\\");
    return true;
  }
  return false;
}

bool LibraryConstantNode::TryParseValue(std::u16string_view text, ConstantValue& value) {
  if (text.empty()) return false;
  if (Platform::OrdinalIgnoreCase::Equals(text, u"null")) {
    value = std::monostate{};
    return true;
  }
  if (Platform::OrdinalIgnoreCase::Equals(text, u"true") || Platform::OrdinalIgnoreCase::Equals(text, u"false")) {
    value = Platform::OrdinalIgnoreCase::Equals(text, u"true");
    return true;
  }
  int32_t integer = 0;
  if (TryParseInt32(text, integer)) {
    value = static_cast<int64_t>(integer);
    return true;
  }
  double number = 0;
  if (TryParseDouble(text, number)) {
    value = number;
    return true;
  }
  std::u16string literal;
  if (IsStringConstant(text, literal)) {
    value = Platform::Utf16ToUtf8(literal);
    return true;
  }
  return false;
}

bool LibraryConstantNode::TryGetValue(ConstantValue& value) const { return TryParseValue(value_, value); }

void LibraryConstantNode::GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const {
  GenerateValueDocComment(*this, type_, lines);
  if (target == this) lineIndex = static_cast<int32_t>(lines.size());
  lines.push_back(u"const " + std::u16string(Name()) + u" = " +
                  (value_.empty() ? std::u16string(u"_ /* value is not documented */") : value_) + u";");
}

Syntax::QualifiedName LibraryClassConstantNode::MemberOf() const {
  auto* type = FastCast<const Tables::ITableWithQualifiedName>(Parent());
  return type ? type->QualifiedName() : Syntax::QualifiedName();
}

LibraryFieldNode::LibraryFieldNode(const Manual::Model::ConstantOrProperty& record, const BaseNode* owner)
    : BaseLibraryNode(owner),
      attributes_(Common::SerializableModelExtensions::AsPhpMemberAttributes(record.Attributes)),
      value_(record.Value) {
  name_ = InternName(record.Name.value_or(u""));
  if (record.Type && !record.Type->empty()) type_ = Intern(*record.Type);
  StoreUri(record.Uri.value_or(u""));
  StoreSummary(record.Summary);
  StoreSeeAlso(record.SeeAlso);
}

Syntax::QualifiedName LibraryFieldNode::MemberOf() const {
  auto* type = FastCast<const Tables::ITableWithQualifiedName>(Parent());
  return type ? type->QualifiedName() : Syntax::QualifiedName();
}

TypeRefMask LibraryFieldNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t) const {
  if (type_.empty()) return TypeRefMask::AnyType();
  auto* types = FastCast<const TypeRef::ITypeContext>(Parent());
  return CT::Helpers::TypeRefMaskParser::GetTypeMask(ctx, type_, nullptr, types ? types : &CT::TypeContextExtensions::EmptyGlobalTypeContext::Instance(), access)
      .WithIsHint(true);
}

std::shared_ptr<const LibraryNodeCompatibility> LibraryFieldNode::Compatibility() const {
  if (auto* type = FastCast<const BaseLibraryNode>(Parent())) return type->Compatibility();
  return LibraryNodeCompatibility::Any();
}

void LibraryFieldNode::GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const {
  GenerateValueDocComment(*this, type_, lines);
  if (target == this) lineIndex = static_cast<int32_t>(lines.size());
  const auto a = static_cast<uint16_t>(attributes_);
  std::u16string line;
  if (a & static_cast<uint16_t>(Syntax::PhpMemberAttributes::ReadOnly)) line += u"readonly ";
  line += (a & 3) == 1 ? u"private" : (a & 3) == 2 ? u"protected" : u"public";
  line += u" $";
  line += name_.Value();
  if (value_) line.append(u" = ").append(*value_);
  line += u";";
  lines.push_back(std::move(line));
}

LibraryVariableNode::LibraryVariableNode(std::u16string_view name, std::u16string type, std::function<std::u16string()> summary,
                                         const BaseNode* owner, std::optional<std::u16string> availableRange,
                                         std::optional<std::u16string> deprecatedFrom)
    : BaseLibraryNode(owner), type_(std::move(type)) {
  name_ = Intern(name);
  if (availableRange || deprecatedFrom) {
    Manual::Model::CompatibilityInfo info;
    info.AvailableVersionRange = std::move(availableRange);
    info.DeprecatedFrom = std::move(deprecatedFrom);
    SetCompatibility(LibraryNodeCompatibility::TryCreate(&info, nullptr));
  }
  if (summary) StoreSummaryGetter(std::move(summary));
}

TypeRefMask LibraryVariableNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t) const {
  return CT::Helpers::TypeRefMaskParser::GetTypeMask(ctx, type_, nullptr, &CT::TypeContextExtensions::EmptyGlobalTypeContext::Instance(), access).WithIsHint(true);
}

void LibraryVariableNode::GenerateCode(std::vector<std::u16string>&, const BaseLibraryNode*, int32_t&) const {
  throw std::logic_error("global variables have no pseudo-code");
}

}  // namespace Quillon::PHP::Nodes::Library
