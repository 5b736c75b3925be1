#pragma once
// Turns the names of PHP code into declarations while a routine is analysed:
// the class node a class name stands for inside the routine, the methods,
// properties and class constants a member access reaches over every class of
// a receiver's mask, whether a call through a class reference is static, which
// candidate methods fit a call's arguments, the type several found members
// give together, and the function a call names.
//
// Everything walks the routine's class graph, so the lookups run on the
// analysing thread that owns the graph; they change only its visit marks and
// the nodes it makes for names asked for the first time. Nothing here reports
// an error: what cannot be found gives nothing, and candidates hidden by
// visibility or unfit for a call still come back when nothing better exists.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/contracts/CallSiteContexts.h"
#include "model/contracts/Tables.h"
#include "text/Names.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeRef;
struct CallSignature;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using PHP::Nodes::Tables::ITables;
using PHP::Nodes::Tables::ITableConstant;
using PHP::Nodes::Tables::ITableFunction;
using PHP::Nodes::Tables::ITableType;
using PHP::Nodes::Tables::ITableVar;
using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::TypeRefMask;
using TypeRef::TypeRefContext;
using TypeRef::Helpers::ClassRefGraph;
using TypeRef::Helpers::ClassRefNode;

class PhpMemberResolution {
 public:
  // Flags of a found member beyond those of its class entry.
  static constexpr int32_t StaticCallableFlag = 8;  // the class's instance methods may be called statically
  static constexpr int32_t WeakMemberFlag = 0x40;   // its type counts only when no other candidate gives one

  template <class T>
  struct ResolvedMember {
    std::shared_ptr<const T> Member;
    // The class the member is seen from: the one class asked about, else the
    // class entry whose search found it.
    ClassRefNode* Context = nullptr;
    // The class in whose table it was found.
    ClassRefNode* DeclaringNode = nullptr;
    int32_t Flags = 0;
  };

  struct MemberResolutionResult {
    int32_t Count = 0;
    bool HasClasses = false;
    bool AllowsDynamicMembers = false;
    // The magic method found when no member was; empty otherwise.
    ResolvedMember<ITableFunction> MagicMethod;
  };

  template <class T>
  using ResultList = std::vector<ResolvedMember<T>>;
  // What one table type declares under the name, or null.
  template <class T>
  using Lookup = std::shared_ptr<const T> (*)(const ITableType& type, const Syntax::Name& name);

  static std::shared_ptr<const ITableFunction> MethodLookup(const ITableType& type, const Syntax::Name& name);
  static std::shared_ptr<const ITableVar> FieldLookup(const ITableType& type, const Syntax::Name& name);
  static std::shared_ptr<const ITableConstant> ConstantLookup(const ITableType& type, const Syntax::Name& name);

  // Whether one declaration of a class fits the routine: it is the routine's
  // own class declaration, or a helper stub of the kind IDE tooling generates.
  static bool IsBestChoice(const IRoutine& routine, const ITableType& candidate);
  // Never null: an unknown name gives the graph's node without a table type.
  static ClassRefNode* ResolveClassNode(const IRoutine* routine, ClassRefGraph& graph, const TypeRefContext& context,
                                        const Syntax::QualifiedName& name, std::span<const TypeRefMask> typeArguments = {});
  // No value when undecided: a call through the routine's own class (or an
  // ancestor) from an instance method may reach either kind of method.
  static std::optional<bool> IsStaticCall(const IRoutine* routine, ClassRefGraph& graph, const Syntax::Ast::TypeRef* typeRef);
  // A null signature stands for a call without an argument list.
  static bool IsValidMethodCall(const IRoutine* routine, ClassRefGraph& graph, const ITableFunction& member, int32_t flags,
                                const Syntax::Ast::TypeRef* typeRef, const Syntax::Ast::CallSignature* signature);

  static MemberResolutionResult ResolveMethodCall(const IRoutine* routine, ClassRefGraph& graph, TypeRefContext& context,
                                                  ResultList<ITableFunction>& result, TypeRefMask mask,
                                                  const Syntax::Ast::TypeRef* typeRef, const Syntax::Name& methodName,
                                                  const Syntax::Ast::CallSignature* signature);
  // Appends what the classes of the mask declare under the name; the magic
  // name may be empty. Instantiated for methods, properties and constants.
  template <class T>
  static MemberResolutionResult ResolveMember(const IRoutine* routine, ClassRefGraph& graph, TypeRefContext& context,
                                              ResultList<T>& result, TypeRefMask mask, const Syntax::Ast::TypeRef* typeRef,
                                              Lookup<T> lookup, const Syntax::Name& name, const Syntax::Name& magicName);

  // False for a member that more declarations may complete: one declared by a
  // doc tag alone, or a trait property without a doc comment (flagged weak).
  // A member that is no node of the model counts as complete.
  static bool IsCompleteMember(const PHP::Nodes::INode* member, int32_t& flags);
  template <class T>
  static bool IsCompleteMember(const std::shared_ptr<const T>& member, int32_t& flags) {
    return IsCompleteMember(FastCast<const PHP::Nodes::INode>(member.get()), flags);
  }

  // Removes from [start, start + count) the members that fail the predicate,
  // from the last one down, into `removed`; true when at least one passed.
  template <class T, class Predicate>
  static bool FilterMembers(ResultList<T>& result, size_t start, size_t count, Predicate&& predicate, ResultList<T>& removed) {
    for (size_t i = start + count; i-- > start;) {
      if (predicate(result[i])) continue;
      removed.push_back(std::move(result[i]));
      result.erase(result.begin() + static_cast<ptrdiff_t>(i));
    }
    return removed.size() < count;
  }

  // The type of the members together. Weak ones, and a lone member, count
  // only when the others give nothing.
  template <class T, class TypeFn, class Visitor>
  static std::optional<TypeRefMask> MergeType(TypeRefContext& context, const ResultList<T>& result, size_t start, size_t count,
                                              TypeFn&& type, Visitor& visitor) {
    if (count < 1) return std::nullopt;
    TypeRefMask merged = 0;
    uint64_t deferred = 0;
    for (size_t i = 0; i < count; ++i) {
      const auto& member = result[start + i];
      // Positions from 64 on wrap onto bits already taken, so they never count.
      if ((member.Flags & WeakMemberFlag) != 0 || count == 1 || i >= 64) {
        deferred |= 1ull << (i & 63);
        continue;
      }
      merged = MergeTypes(merged, context, member, type, visitor);
    }
    if (merged == 0 && deferred != 0)
      for (size_t bit = 0; bit < 64 && start + bit < result.size(); ++bit)
        if (deferred & (1ull << bit)) merged = MergeTypes(merged, context, result[start + bit], type, visitor);
    return merged;
  }
  template <class T, class TypeFn, class Visitor>
  static TypeRefMask MergeTypes(TypeRefMask mask, TypeRefContext& context, const ResolvedMember<T>& member, TypeFn&& type,
                                Visitor& visitor) {
    const MemberSite callSite(member.DeclaringNode, member.Context);
    return TypeRef::TypeRefContextExtensions::MergeMixedAware(context, mask, type(member, callSite.Get(), visitor));
  }
  // The call site a member's type is read at: its declaring class, called on
  // the context class. It lives where it is made, for the one type query:
  // the graph owns the nodes and outlives the query, so nothing is
  // allocated and nothing is kept alive.
  class MemberSite {
   public:
    MemberSite(ClassRefNode* declaringNode, ClassRefNode* contextNode);
    MemberSite(const MemberSite&) = delete;
    MemberSite& operator=(const MemberSite&) = delete;
    // The declaring node itself when the context adds nothing (none without either).
    const PHP::Nodes::TypeRef::ICallSiteContext* Get() const { return site_; }

   private:
    std::optional<PHP::Nodes::TypeRef::CallSiteContextWith> with_;
    const PHP::Nodes::TypeRef::ICallSiteContext* site_ = nullptr;
  };

  // The primary tables first (the name, then its global fallback), then the secondary ones.
  static std::shared_ptr<const ITableFunction> GetFunction(const ITables& primary, const ITables* secondary,
                                                           const Syntax::TranslatedQualifiedName& name, bool& foundInPrimary);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
