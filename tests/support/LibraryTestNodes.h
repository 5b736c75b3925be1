/*
 * Each node keeps its name and answers the table interfaces mostly with fixed values, leaving a
 * few public fields for the test to set. A type owns its methods and passes itself to them as
 * parent, which is how a method later finds the class it belongs to. Code generation appends to
 * one shared list of lines, and the node being searched for notes the list's size just before
 * adding its own line, which gives its line index. A type passes the same list, target and index
 * on to its methods, so one call on the type also locates a method.
 */
#pragma once
// Small library nodes for tests of the library base, its tables and
// locations: a function, a type with methods and a global variable, each
// printing one line of pseudo-code per declaration.
#include <memory>
#include <string>
#include <vector>

#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Nodes.h"
#include "model/library/LibraryNode.h"

namespace Quillon::Testing {

namespace Lib = PHP::Nodes::Library;
namespace TablesNs = PHP::Nodes::Tables;
using PHP::ControlFlow::TypeRef::TypeRefContext;
using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::TypeRefMask;

inline PHP::Syntax::QualifiedName LibName(std::u16string_view text) { return PHP::Syntax::QualifiedName::Parse(text, true); }

// Left open for LibMethod, which reuses the name handling and the fixed answers and overrides the
// kind and the printed line.
class LibFunction : public Lib::BaseLibraryNode,
                    public virtual TablesNs::ITableFunction,
                    public virtual PHP::Nodes::INodeWithQualifiedName {
 public:
  LibFunction(const PHP::Nodes::BaseNode* owner, std::u16string_view name) : BaseLibraryNode(owner), name_(LibName(name)) {}
  // Builds a record with DeprecatedFrom alone filled in. Use SetRecord when a test needs other
  // fields as well.
  void Deprecate(std::u16string_view from) {
    PHP::Manual::Model::CompatibilityInfo info;
    info.DeprecatedFrom = std::u16string(from);
    SetCompatibility(Lib::LibraryNodeCompatibility::TryCreate(&info, nullptr));
  }
  void SetRecord(const PHP::Manual::Model::CompatibilityInfo& info) { SetCompatibility(Lib::LibraryNodeCompatibility::TryCreate(&info, nullptr)); }

  std::u16string_view Name() const override { return name_.Name().Value(); }
  PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::Function; }
  PHP::Syntax::QualifiedName QualifiedName() const override { return name_; }
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetReturnType(TypeRefContext&, const ICallSiteContext*, PHP::Nodes::AnalysisContext&) const override { return ~0ull; }
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return false; }
  TablesNs::NoReturnFlags NoReturnFlags() const override { return TablesNs::NoReturnFlags::None; }
  int32_t ParamsCount() const override { return 0; }
  int32_t RequiredParamsCount() const override { return 0; }
  // The comma sets the index to 0 first and then yields false, the same result as a failed search
  // in a function without parameters.
  bool TryGetParamByName(std::u16string_view, int32_t& index) const override { return (index = 0), false; }
  TypeRefMask GetExpectedParamType(TypeRefContext&, int32_t, const ICallSiteContext*) const override { return ~0ull; }
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t) const override { return false; }
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& index) const override {
    // Must come before the push, while the size is still the index of the line about to be added.
    // If the list already holds 3 lines, this function is at index 3. For any other target the
    // index is left alone, so the caller should set a starting value that means not found.
    if (target == this) index = static_cast<int32_t>(lines.size());
    lines.push_back(u"function " + std::u16string(Name()) + u"() {}");
  }

 private:
  PHP::Syntax::QualifiedName name_;
};

class LibMethod final : public LibFunction, public virtual TablesNs::ITableTypeMember {
 public:
  using LibFunction::LibFunction;
  // Reported by MemberAttributes() only. The printed line says public whatever is set here.
  PHP::Syntax::PhpMemberAttributes Attributes{};
  PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::Method; }
  PHP::Syntax::PhpMemberAttributes MemberAttributes() const override { return Attributes; }
  PHP::Syntax::Name MemberName() const override { return PHP::Syntax::Name(Name()); }
  // Defined after LibType, because the cast in it needs that class to be complete.
  PHP::Syntax::QualifiedName MemberOf() const override;
  // Replaces the function's version to indent the line and add the modifier. It still adds exactly
  // one line, so a method's index follows from its place in the type.
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& index) const override {
    if (target == this) index = static_cast<int32_t>(lines.size());
    lines.push_back(u"\tpublic function " + std::u16string(Name()) + u"() {}");
  }
};

class LibType final : public Lib::BaseLibraryNode,
                      public virtual TablesNs::ITableType,
                      public virtual PHP::Nodes::INodeWithQualifiedName,
                      public virtual Lib::ITraitUsesSource {
 public:
  LibType(const PHP::Nodes::BaseNode* owner, std::u16string_view name) : BaseLibraryNode(owner), name_(LibName(name)) {}
  // The type keeps ownership, and the returned pointer is valid for as long as the type lives.
  // Adding more methods does not move earlier ones, since the vector holds pointers to them. Names
  // are not checked for duplicates.
  LibMethod* AddMethod(std::u16string_view name) {
    methods_.push_back(std::make_unique<LibMethod>(this, name));
    return methods_.back().get();
  }
  // This and the lists below are returned as the test set them, without checking that the named
  // types exist.
  PHP::Nodes::TypeRef::QualifiedNameSpec Base;
  std::vector<PHP::Nodes::TypeRef::QualifiedNameSpec> Interfaces;
  std::vector<PHP::Syntax::QualifiedName> Traits;
  bool Interface = false;

  std::u16string_view Name() const override { return name_.Name().Value(); }
  PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::Type; }
  PHP::Syntax::QualifiedName QualifiedName() const override { return name_; }
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  PHP::Nodes::TypeRef::QualifiedNameSpec BaseClassName() const override { return Base; }
  std::vector<PHP::Nodes::TypeRef::QualifiedNameSpec> Implements() const override { return Interfaces; }
  bool IsFinal() const override { return false; }
  bool IsInterface() const override { return Interface; }
  bool IsEnum() const override { return false; }
  bool IsTrait() const override { return false; }
  bool IsAbstract() const override { return false; }
  bool IsAnonymous() const override { return false; }
  // Not owning: the test keeps the type alive.
  std::shared_ptr<const TablesNs::ITableFunction> GetMethod(const PHP::Syntax::Name& name, TablesNs::VisitedTypes*) const override {
    // Searches in the order of adding, so of two methods with equal names the first is returned.
    // Base types and traits are not searched.
    for (const auto& m : methods_)
      if (name.Equals(m->Name())) return std::shared_ptr<const TablesNs::ITableFunction>(std::shared_ptr<const void>(), m.get());
    return nullptr;
  }
  std::shared_ptr<const TablesNs::ITableConstant> GetConstant(const PHP::Syntax::Name&) const override { return nullptr; }
  std::shared_ptr<const TablesNs::ITableVar> GetField(const PHP::Syntax::Name&) const override { return nullptr; }
  // An empty mask, with nothing added to the context, unlike TestClass, which registers a class
  // type there.
  TypeRefMask GetSelfTypeRef(TypeRefContext&) const override { return 0; }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
  bool TryGetTypeArgument(TypeRefContext&, const PHP::Syntax::Name&, const ICallSiteContext*, TypeRefMask& mask) const override {
    mask = 0;
    return false;
  }
  std::vector<PHP::Syntax::QualifiedName> UsedTraitNames() const override { return Traits; }
  // Prints the header, the opening brace, one line for each method and the closing brace. For a
  // type with methods a and b and an empty list, the header is at 0, a at 2, b at 3 and the
  // closing brace at 4, so searching for b sets the index to 3.
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& index) const override {
    if (target == this) index = static_cast<int32_t>(lines.size());
    lines.push_back(u"class " + std::u16string(Name()));
    lines.push_back(u"{");
    // The index is passed by reference, so a method that is the target writes straight to the
    // caller's variable.
    for (const auto& m : methods_) m->GenerateCode(lines, target, index);
    lines.push_back(u"}");
  }

 private:
  PHP::Syntax::QualifiedName name_;
  std::vector<std::unique_ptr<LibMethod>> methods_;
};

inline PHP::Syntax::QualifiedName LibMethod::MemberOf() const {
  // The cast gives null both for a missing parent and for a parent of another kind, and either
  // case yields the empty name.
  auto* type = dynamic_cast<const LibType*>(Parent());
  return type ? type->QualifiedName() : PHP::Syntax::QualifiedName();
}

// Unlike the other nodes it keeps its name as plain text, not parsed as a qualified name.
class LibVar final : public Lib::BaseLibraryNode, public virtual TablesNs::ITableVar {
 public:
  LibVar(const PHP::Nodes::BaseNode* owner, std::u16string name) : BaseLibraryNode(owner), name_(std::move(name)) {}
  std::u16string_view Name() const override { return name_; }
  PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::GlobalVariable; }
  TypeRefMask GetExpectedType(TypeRefContext&, const ICallSiteContext*, int32_t) const override { return 0; }
  // Adds no line and leaves the index alone, so a variable used as target is never located.
  void GenerateCode(std::vector<std::u16string>&, const BaseLibraryNode*, int32_t&) const override {}

 private:
  std::u16string name_;
};

// Moves the made nodes into a list for the table setters.
template <class... T>
Lib::LibraryNode::NodeList NodeListOf(std::unique_ptr<T>... nodes) {
  // Filled by pushing because an initialiser list would have to copy its elements, which unique
  // pointers do not allow. The pushes run from left to right, so the list keeps the order of the
  // arguments, and a call without arguments gives an empty list.
  Lib::LibraryNode::NodeList list;
  (list.push_back(std::move(nodes)), ...);
  return list;
}

}  // namespace Quillon::Testing
