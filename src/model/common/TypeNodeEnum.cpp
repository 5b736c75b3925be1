/*
 * Adds to an enum the members PHP itself supplies: the static methods from, tryFrom and cases, and
 * the fields name and value. CreateIfAppliable links the extension into an enum's chain; queries
 * then fill in small model records and turn them into library nodes owned by the enum.
 * TryResolveBackingType supplies the type text shared by the value field and the value parameter.
 * Nothing is cached, so members are built anew for each query.
 */
#include "model/common/TypeNodeEnum.h"

#include "model/ast/TypeNode.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/ManualModel.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

namespace {

using Manual::Model::MemberAttributes;

// Combines flags by bitwise or, not by addition, so a flag given twice does no harm.
MemberAttributes operator+(MemberAttributes a, MemberAttributes b) {
  return static_cast<MemberAttributes>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

std::u16string EnumName(const BaseNode* node) {
  auto* type = FastCast<const Tables::ITableWithQualifiedName>(node);
  return type ? type->QualifiedName().ToString() : std::u16string();
}

// Whether a parameter exists is passed apart from its type, because the type may be missing while
// the parameter is still there.
std::shared_ptr<const IMethodNode> Method(const BaseNode* owner, std::u16string name, std::optional<std::u16string> parameterType,
                                          bool withParameter, std::u16string returnType) {
  Manual::Model::Function record;
  record.Name = std::move(name);
  record.Attributes = MemberAttributes::Static + MemberAttributes::Final;
  // Creates an empty list, which the push_back below relies on and which leaves cases with zero
  // parameters instead of an absent list.
  record.Parameters.emplace();
  if (withParameter) {
    auto parameter = std::make_shared<Manual::Model::FunctionParameter>();
    parameter->Name = u"value";
    parameter->Type = std::move(parameterType);
    record.Parameters->push_back(std::move(parameter));
  }
  record.ReturnType = std::move(returnType);
  return std::shared_ptr<const IMethodNode>(Library::LibraryMethodNode::Create(record, owner));
}

}  // namespace

TypeNodeEnum::TypeNodeEnum(const BaseNode* node, std::unique_ptr<TypeNodeExtension> next)
    : TypeNodeExtension(std::move(next)), node_(node) {
  if (!node) throw Platform::ArgumentNullException("node");
}

// For an enum the former head becomes the next link; for other nodes head is left alone.
void TypeNodeEnum::CreateIfAppliable(const BaseNode& node, std::unique_ptr<TypeNodeExtension>& head) {
  auto* type = FastCast<const Tables::ITableType>(&node);
  if (type && type->IsEnum()) head = std::make_unique<TypeNodeEnum>(&node, std::move(head));
}

// Built on first use and kept until the program ends, so the returned reference stays valid.
const Syntax::QualifiedName& TypeNodeEnum::UnitEnum() {
  static const Syntax::QualifiedName name{Syntax::Name(u"UnitEnum"), {}, true};
  return name;
}
const Syntax::QualifiedName& TypeNodeEnum::BackedEnum() {
  static const Syntax::QualifiedName name{Syntax::Name(u"BackedEnum"), {}, true};
  return name;
}

// Clears the output first, so a false result leaves it empty and callers may ignore the return
// value. Source enums answer from their declaration, others from their list of interfaces.
bool TypeNodeEnum::TryResolveBackingType(std::optional<std::u16string>& backingType) const {
  backingType.reset();
  if (auto* declared = FastCast<const Ast::TypeNode>(node_)) {
    const Syntax::Ast::TypeRef* backing = Syntax::Ast::AstExtensions::GetEnumBackingType(*declared->Declaration());
    if (!backing) return false;
    backingType = backing->ToString();
    return true;
  }
  // A library enum keeps its backing type in its BackedEnum entry: \BackedEnum<int>.
  auto* type = FastCast<const Tables::ITableType>(node_);
  if (!type) return false;
  for (const auto& entry : type->Implements()) {
    if (!entry.Name.Equals(BackedEnum())) continue;
    const std::u16string text = entry.Spec.value_or(std::u16string());
    const size_t open = text.find(u'<');
    // The test for npos comes first because open + 1 would wrap to zero and start the search at
    // the beginning of the text.
    const size_t close = open == std::u16string::npos ? open : text.find(u'>', open + 1);
    // A missing bracket or an empty pair <> means no backing type, and the search ends at this
    // entry.
    if (close == std::u16string::npos || close == open + 1) return false;
    // For \BackedEnum<int> the brackets are at 11 and 15, so three characters from position 12
    // give int.
    backingType = text.substr(open + 1, close - open - 1);
    return true;
  }
  return false;
}

std::shared_ptr<const IFieldNode> TypeNodeEnum::CreateNameField() const {
  Manual::Model::ConstantOrProperty record;
  record.Name = u"name";
  record.Attributes = MemberAttributes::IsReadOnly + MemberAttributes::Final;
  record.Type = u"string";
  return std::make_shared<const Library::LibraryFieldNode>(record, node_);
}

// An empty backing type leaves the field without a type.
std::shared_ptr<const IFieldNode> TypeNodeEnum::CreateValueField(const std::optional<std::u16string>& backingType) const {
  Manual::Model::ConstantOrProperty record;
  record.Name = u"value";
  record.Attributes = MemberAttributes::Final;
  record.Type = backingType;
  return std::make_shared<const Library::LibraryFieldNode>(record, node_);
}

TypeNodeExtension::MethodList TypeNodeEnum::GetMethods(int32_t flags) const {
  if ((flags & 8) == 0) return {};
  std::optional<std::u16string> backing;
  TryResolveBackingType(backing);
  // The enum's name serves as return type text: for App\Suit the three methods return App\Suit,
  // App\Suit|null and App\Suit[].
  const std::u16string self = EnumName(node_);
  return {Method(node_, u"from", backing, true, self), Method(node_, u"tryFrom", backing, true, self + u"|null"),
          Method(node_, u"cases", std::nullopt, false, self + u"[]")};
}

TypeNodeExtension::FieldList TypeNodeEnum::GetFields(int32_t flags) const {
  if ((flags & 8) == 0) return {};
  std::optional<std::u16string> backing;
  TryResolveBackingType(backing);
  return {CreateNameField(), CreateValueField(backing)};
}

// Builds just the requested field, so the backing type is not resolved for name. Names are matched
// with exact case; another name sets field to null and returns false. Unlike GetFields, this
// lookup takes no flags.
bool TypeNodeEnum::TryGetField(std::u16string_view name, std::shared_ptr<const IFieldNode>& field) const {
  field = nullptr;
  if (name == u"name") {
    field = CreateNameField();
  } else if (name == u"value") {
    std::optional<std::u16string> backing;
    TryResolveBackingType(backing);
    field = CreateValueField(backing);
  }
  return field != nullptr;
}

}  // namespace Quillon::PHP::Nodes::Common
