#pragma once
// The conversions between declaration nodes and the stub model that both
// directions share: member flags, texts by language, template names,
// relative addresses, parameter lists on the way out; flags, trait uses and
// annotations on the way back in (the latter two only parse small synthetic
// files, nothing is evaluated).
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Tables.h"
#include "model/library/ManualModel.h"
#include "parser/CodeSourceUnit.h"
#include "text/Names.h"
#include "text/PhpMemberAttributes.h"

namespace Quillon::PHP::Syntax::Ast {
class AttributeGroup;
class LangElement;
class FormalParam;
class IDocEntry;
class TraitsUse;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Nodes::Ast {
class BaseAstNode;
class BaseFunctionNode;
}

namespace Quillon::PHP::Nodes::Common {

// A record a node writes itself into.
template <class T>
class ISerializableModel {
 public:
  virtual ~ISerializableModel() = default;
  virtual std::shared_ptr<T> Serialize() const = 0;
};

// Function records are written by function nodes alone, constant and
// property records by nodes with summaries: deriving from that contract lets
// the writer share its vtable pointer in each node.
template <>
class ISerializableModel<Manual::Model::Function> : public virtual IFunctionNode {
 public:
  virtual std::shared_ptr<Manual::Model::Function> Serialize() const = 0;
};

template <>
class ISerializableModel<Manual::Model::ConstantOrProperty> : public virtual IHasSummary {
 public:
  virtual std::shared_ptr<Manual::Model::ConstantOrProperty> Serialize() const = 0;
};

// Type records are written by type nodes, which have summaries.
template <>
class ISerializableModel<Manual::Model::Type> : public virtual IHasSummary {
 public:
  virtual std::shared_ptr<Manual::Model::Type> Serialize() const = 0;
};

struct SerializableModelExtensions {
  using MemberAttributes = Manual::Model::MemberAttributes;
  // The parsed pieces of a synthetic file, which keep that file alive.
  using TraitsUses = std::shared_ptr<const std::vector<Syntax::Ast::TraitsUse*>>;
  using AttributeGroups = std::shared_ptr<const std::vector<Syntax::Ast::AttributeGroup*>>;

  static MemberAttributes AsMemberAttributes(Syntax::PhpMemberAttributes attributes);
  static Syntax::PhpMemberAttributes AsPhpMemberAttributes(MemberAttributes attributes);
  // The trimmed text under the language; none for a blank text and for
  // exactly "{@inheritDoc}".
  static std::optional<Manual::Model::LocalizedString> AsLocalizedString(const std::optional<std::u16string>& text,
                                                                          std::u16string_view language);
  // The template parameters among the type arguments (aliases left out); none
  // without type arguments.
  static std::optional<std::vector<std::u16string>> GetTypeArgumentsName(const Tables::ITableWithTypeArguments* node);
  // The display texts of the implemented interfaces (a name's own type text, such
  // as BackedEnum<int>, else the name), names read where the element stands;
  // none without interfaces.
  static std::optional<std::vector<std::u16string>> GetTypeInterfacesName(const Tables::ITableType* type,
                                                                          const Syntax::Ast::LangElement* element);
  // The @mixin classes of the type, with the type arguments of bound ones;
  // the framework's own mixins and "require" relations (flag 2) are left out.
  // None without a node, a project or any mixin.
  static std::optional<std::vector<std::u16string>> GetTypeMixinsName(const ControlFlow::Nodes::IClassWithMixins* node,
                                                                     const Project::IProject* project);
  // The file's path below the project directory, "#" and the zero-based line
  // of the declaration; none outside the project or without one.
  static std::optional<std::u16string> GetRelativeUri(const Ast::BaseAstNode* node);
  // Puts the package's prefix before the relative addresses of its global
  // members. An address that could lead out of the package (a ".." segment, a
  // rooted path, a drive or a scheme) is dropped.
  static void PrefixModelUri(Manual::Model::Content* content, std::u16string_view prefix);
  static void PrefixModelUri(Manual::Model::Member* member, std::u16string_view prefix);
  // The parameters up to the last one present; none when there are none.
  static std::optional<std::vector<std::shared_ptr<Manual::Model::FunctionParameter>>> GetFunctionParametersModel(
      std::span<Syntax::Ast::FormalParam* const> parameters);
  // The declaration's parameters with the types and summaries of their
  // @param tags (a type equal to the hint is left out).
  static std::optional<std::vector<std::shared_ptr<Manual::Model::FunctionParameter>>> GetFunctionParametersModel(
      const Ast::BaseFunctionNode& node);

  // Parses PHP code (without "<?php") with every feature; parse errors are
  // ignored. The unit holds the tree; its root is null when nothing parsed.
  static std::shared_ptr<Syntax::CodeSourceUnit> ParseHelper(std::u16string code);
  // The trait uses of a stub record's text, read inside the type's namespace
  // and class (with its base class); detached from the synthetic class.
  static TraitsUses ParseTraitsUse(const Syntax::QualifiedName& type, const std::optional<Syntax::QualifiedName>& baseClass,
                                   std::u16string_view text);
  // The "@" annotations as one doc comment (its first entry is handed out)
  // and the "#" ones as the attribute groups of an anonymous class. False for
  // no annotations.
  static bool ResolveMemberAnnotations(std::span<const std::u16string> annotations,
                                       std::shared_ptr<Syntax::Ast::IDocEntry>& entry, AttributeGroups& groups);
  // The attributes of resolved groups, in order; empty for none.
  static std::vector<const Syntax::Ast::AttributeElement*> AttributesOf(const AttributeGroups& groups);
};

}  // namespace Quillon::PHP::Nodes::Common
