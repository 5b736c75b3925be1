#pragma once
// The table layer of the model: what the type analysis needs of a
// declaration (type masks, parameter facts, member lookup), with no texts.
// A mask answered by a table operation is always relative to the
// TypeRefContext passed in; mixed (-1) means unknown and 0 (void) no type.
// See INode.h for the rules all contracts share.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/contracts/INode.h"
#include "model/contracts/TypeTexts.h"
#include "model/contracts/TypeAliasRef.h"
#include "model/contracts/TypeContexts.h"
#include "text/Names.h"
#include "text/PhpMemberAttributes.h"

namespace Quillon::PHP::Nodes {

namespace Project {
class IFileInfo;
}

// Travels by reference through every type query that may analyse a
// routine's body to infer a type.
struct AnalysisContext {
  // The routines (their declarations' syntax elements) whose analysis is in
  // progress on this query; one found here answers mixed instead of being
  // analysed again. Created on first use.
  std::unique_ptr<std::unordered_set<const Syntax::Ast::LangElement*>> analysingRoutines;
  // Flags for the project's first-pass analysis (1 second pass, 2 a second
  // pass is required; other bits are passed through).
  uint64_t analysisFlags = 0;

  std::unordered_set<const Syntax::Ast::LangElement*>& AnalysingRoutines() {
    if (!analysingRoutines) analysingRoutines = std::make_unique<std::unordered_set<const Syntax::Ast::LangElement*>>();
    return *analysingRoutines;
  }
};

// A compile-time value: null, a boolean, an integer, a float or a (byte) string.
using ConstantValue = std::variant<std::monostate, bool, int64_t, double, std::string>;

namespace Tables {

using TypeRef::ICallSiteContext;
using TypeRef::TypeAliasRefs;
using TypeRef::TypeRefContext;
using TypeRef::TypeRefMask;

class ITableType;
class ITableFunction;
class ITableConstant;
class ITableVar;

// Types already visited by a member lookup through traits and bases.
using VisitedTypes = std::unordered_set<const ITableType*>;

// The bits of ITableFunction::NoReturnFlags.
enum class NoReturnFlags : uint8_t {
  None = 0,
  Computed = 1,
  MayThrow = 2,
  // Calls exit or die.
  Exits = 4,
  NeverReturns = 8,
  // Never returns, but is a method an override may replace.
  NeverReturnsOverridable = 16,
};
}  // namespace Tables

template <>
struct IsFlagsEnum<Tables::NoReturnFlags> : std::true_type {};

namespace Tables {
// The flag operators live with the other contracts' ones.
using Nodes::operator|;
using Nodes::operator&;
using Nodes::HasFlag;
using Nodes::HasAnyFlag;

// Whether the flags say the routine never returns: its every path ends by
// throwing or exiting (bits 8 and 16). Calling exit on some path (bit 4)
// alone does not make a routine that never returns.
constexpr bool NeverReturns(NoReturnFlags flags) {
  return HasAnyFlag(flags, NoReturnFlags::NeverReturns | NoReturnFlags::NeverReturnsOverridable);
}

class ITables {
 public:
  virtual ~ITables() = default;
  // Changes whenever any table content changes.
  virtual int32_t Version() const = 0;
  // Null for an unknown name; a lookup never makes a placeholder.
  virtual std::shared_ptr<const ITableType> GetClass(const Syntax::QualifiedName& name) const = 0;
  virtual std::shared_ptr<const ITableFunction> GetFunction(const Syntax::QualifiedName& name) const = 0;
  virtual std::shared_ptr<const ITableConstant> GetConstant(const Syntax::QualifiedName& name) const = 0;
  virtual std::shared_ptr<const ITableVar> GetGlobalVar(std::u16string_view name) const = 0;
  virtual std::shared_ptr<const Project::IFileInfo> GetFile(std::u16string_view path) const = 0;
};

class ITableWithQualifiedName {
 public:
  virtual ~ITableWithQualifiedName() = default;
  virtual Syntax::QualifiedName QualifiedName() const = 0;
};

// Templates and aliases are declared by a type or a routine, which has a
// qualified name: the two contracts then share one vtable pointer.
class ITableWithTypeArguments : public virtual ITableWithQualifiedName {
 public:
  ~ITableWithTypeArguments() override = default;
  // The declared template parameters and local type aliases in declaration
  // order (empty when none); valid as long as the declaration.
  virtual TypeAliasRefs TypeArguments() const = 0;
};

class ITableType : public virtual ITableWithTypeArguments,
                   public virtual ITableWithQualifiedName,
                   public virtual TypeRef::ITypeContext {
 public:
  // No value (HasValue false) when the type has no base class.
  virtual TypeRef::QualifiedNameSpec BaseClassName() const = 0;
  virtual std::vector<TypeRef::QualifiedNameSpec> Implements() const = 0;
  virtual bool IsFinal() const = 0;
  virtual bool IsInterface() const = 0;
  virtual bool IsEnum() const = 0;
  virtual bool IsTrait() const = 0;
  virtual bool IsAbstract() const = 0;
  virtual bool IsAnonymous() const = 0;
  virtual std::shared_ptr<const ITableFunction> GetMethod(const Syntax::Name& name, VisitedTypes* visited) const = 0;
  virtual std::shared_ptr<const ITableConstant> GetConstant(const Syntax::Name& name) const = 0;
  // Property names compare exactly.
  virtual std::shared_ptr<const ITableVar> GetField(const Syntax::Name& name) const = 0;
};

class ITableTypeWithTraits : public virtual ITableType {};

class ITableTypeWithFacade : public virtual ITableType {
 public:
  virtual bool TryGetFacadeAccessor(std::u16string& accessor, Syntax::QualifiedName& className) const = 0;
};

class ITableFunction : public virtual ITableWithTypeArguments, public virtual ITableWithQualifiedName {
 public:
  virtual TypeRefMask GetReturnType(TypeRefContext& ctx, const ICallSiteContext* callSite,
                                    AnalysisContext& analysis) const = 0;
  // Declared to return static.
  virtual bool ReturnsStatic() const = 0;
  virtual bool ReturnsByRef() const = 0;
  virtual Tables::NoReturnFlags NoReturnFlags() const = 0;
  virtual int32_t ParamsCount() const = 0;
  virtual int32_t RequiredParamsCount() const = 0;
  virtual bool TryGetParamByName(std::u16string_view name, int32_t& index) const = 0;
  virtual TypeRefMask GetExpectedParamType(TypeRefContext& ctx, int32_t index, const ICallSiteContext* callSite) const = 0;
  // False for an index outside the parameters.
  virtual bool IsParamByRef(int32_t index) const = 0;
  // IsParamByRef of the positions below `count` (at most 64), bit i for
  // position i: binding a call asks it once for all its arguments rather than
  // once per argument.
  virtual uint64_t ParamsByRefMask(int32_t count) const {
    uint64_t mask = 0;
    for (int32_t i = 0; i < count && i < 64; ++i)
      if (IsParamByRef(i)) mask |= uint64_t(1) << i;
    return mask;
  }
  virtual bool IsParamVariadic(int32_t index) const = 0;
};

class ITableConstant {
 public:
  virtual ~ITableConstant() = default;
  // `access` is the context of the access, null for global constants.
  virtual TypeRefMask GetType(TypeRefContext& ctx, const ICallSiteContext* access) const = 0;
  virtual bool TryGetValue(ConstantValue& value) const = 0;
};

class ITableVar : public virtual IHasName {
 public:
  // A flag of GetExpectedType: answer from what the sources say by themselves
  // (literals, hints, doc tags), never by starting or reading an analysis, so
  // the answer does not depend on what other threads analysed first.
  static constexpr int32_t WithoutAnalysis = 0x100;
  virtual TypeRefMask GetExpectedType(TypeRefContext& ctx, const ICallSiteContext* access, int32_t flags) const = 0;
};

class ITableTypeMember : public virtual IHasName {
 public:
  virtual Syntax::PhpMemberAttributes MemberAttributes() const = 0;
  virtual Syntax::Name MemberName() const = 0;
  // The declaring type's name.
  virtual Syntax::QualifiedName MemberOf() const = 0;
};

// ITableTypeMember first: it then shares this contract's vtable pointer.
class ITableField : public virtual ITableTypeMember, public virtual ITableVar {};

}  // namespace Tables
}  // namespace Quillon::PHP::Nodes
