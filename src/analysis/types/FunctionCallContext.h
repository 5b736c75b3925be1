#pragma once
// One analysed call: the types of self, static and the template parameters as
// they hold at that call site, handed to the called symbol's return-type and
// parameter-type lookups. Its bindings fill while the arguments are matched
// against the parameter types (TypeRefHelpers::IsAssignableFrom).
#include <memory>
#include <optional>
#include <span>

#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Environments.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeContexts.h"
#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax::Ast {
struct ActualParam;
}

namespace Quillon::PHP::ControlFlow::TypeRef {

namespace Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Helpers

using Arguments = Syntax::ArrayRef<Syntax::Ast::ActualParam>;

class FunctionCallContext final : public PHP::Nodes::TypeRef::ITypeContext, public PHP::Nodes::TypeRef::ICallSiteContext2 {
 public:
  // Tables, function and context are required, tested in that order ("tables", "function", "ctx").
  // A named environment is referred to, not copied: it must outlive the call
  // context (the analysing visitor's own does); a temporary one is kept here.
  FunctionCallContext(std::shared_ptr<const PHP::Nodes::Tables::ITables> tables, const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                      std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> function, TypeRefContext* context,
                      const Arguments* arguments = nullptr, Helpers::ClassRefNode* callingType = nullptr,
                      Helpers::ClassRefNode* selfType = nullptr);
  FunctionCallContext(std::shared_ptr<const PHP::Nodes::Tables::ITables> tables, PHP::Nodes::Environments::PhpEnvironmentId&& environment,
                      std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> function, TypeRefContext* context,
                      const Arguments* arguments = nullptr, Helpers::ClassRefNode* callingType = nullptr,
                      Helpers::ClassRefNode* selfType = nullptr);
  // Borrows the tables and the function instead of sharing them: both
  // pointers must outlive the call context (an analysing visitor's own
  // tables and the call target it holds while it handles the call do). Made
  // at every analysed call, it then takes no reference counts, and it is
  // made inline.
  struct Borrow {};
  FunctionCallContext(Borrow, const std::shared_ptr<const PHP::Nodes::Tables::ITables>& tables,
                      const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                      const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& function, TypeRefContext* context,
                      const Arguments* arguments = nullptr, Helpers::ClassRefNode* callingType = nullptr,
                      Helpers::ClassRefNode* selfType = nullptr)
      : tables_(&tables),
        environment_(&environment),
        function_(&function),
        context_(context),
        arguments_(arguments),
        callingType_(callingType),
        selfType_(selfType) {
    if (!tables) ThrowNull("tables");
    if (!function) ThrowNull("function");
    if (!context_) ThrowNull("ctx");
  }
  FunctionCallContext(const FunctionCallContext&) = delete;
  FunctionCallContext& operator=(const FunctionCallContext&) = delete;

  const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& Function() const { return *function_; }
  const std::shared_ptr<const PHP::Nodes::Tables::ITables>& Tables() const { return *tables_; }
  Helpers::ClassRefNode* CallingType() const { return callingType_; }
  Helpers::ClassRefNode* SelfType() const { return selfType_; }
  // Empty when none were given.
  std::span<const Syntax::Ast::ActualParam> ArgumentList() const;
  const Arguments* ArgumentsRef() const { return arguments_; }
  TypeRefContext& Context() const { return *context_; }
  const PHP::Nodes::Environments::PhpEnvironmentId& CallEnvironment() const { return *environment_; }
  PHP::Nodes::TypeRef::TemplateBindingsSlot& Bindings() const { return bindings_; }
  // The class graph of the call's tables (the tables' own one for this thread when they keep one).
  Helpers::ClassRefGraph& Graph() const;

  // f(...): one argument with the first-class-callable flag.
  bool IsCallableConvert() const;

  // Hash of the function XOR 0x7B; equality is identity.
  size_t Hash() const;

  // ---- call site ----
  bool IsEmptyBinding() const override { return bindings_.Get() == nullptr; }
  std::optional<Syntax::QualifiedName> GetCallingTypeName() const override;
  TypeRefMask GetCallingTypeRef(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const override;
  bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& context, TypeRefMask& mask) const override;

  // ---- type context ----
  TypeRefMask GetSelfTypeRef(TypeRefContext& context) const override;
  TypeRefMask GetParentTypeRef(TypeRefContext& context) const override;
  bool TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;

  // The node's mask with the arguments the call binds to its class's template
  // parameters; `fallback` without a node.
  TypeRefMask BindTypeRefMask(TypeRefContext& context, Helpers::ClassRefNode* node, TypeRefMask fallback,
                              std::span<const TypeRefMask> explicitArguments) const;

 private:
  // The argument-null error naming the parameter.
  [[noreturn]] static void ThrowNull(const char* parameter);

  // The shared pointers this context holds itself; empty when borrowed.
  // tables_ and function_ point at these or at the borrowed ones.
  std::shared_ptr<const PHP::Nodes::Tables::ITables> ownTables_;
  std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> ownFunction_;
  const std::shared_ptr<const PHP::Nodes::Tables::ITables>* tables_;
  // Set only for an environment given as a temporary; environment_ then points at it.
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> ownEnvironment_;
  const PHP::Nodes::Environments::PhpEnvironmentId* environment_;
  const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>* function_;
  TypeRefContext* context_;
  const Arguments* arguments_;
  Helpers::ClassRefNode* callingType_;
  Helpers::ClassRefNode* selfType_;
  mutable PHP::Nodes::TypeRef::TemplateBindingsSlot bindings_;
  mutable std::shared_ptr<Helpers::ClassRefGraph> graph_;
};

struct TypeRefHelpers {
  // A type in common, else any entry of the target that accepts the source (all
  // entries are asked, each may record bindings). Asked of every argument of an
  // analysed call, and most have a type in common: that test is inline.
  static bool IsAssignableFrom(TypeRefContext& context, TypeRefMask target, TypeRefMask source,
                               const Syntax::Ast::LangElement* expression, Helpers::ClassRefGraph* graph,
                               PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) {
    if ((target.Mask() & source.Mask() & TypeRefMask::TypeSlotsMask) != 0) return true;
    return AnyEntryAssignableFrom(context, target, source, expression, graph, bindings);
  }

 private:
  // The entries of the target asked one by one.
  static bool AnyEntryAssignableFrom(TypeRefContext& context, TypeRefMask target, TypeRefMask source,
                                     const Syntax::Ast::LangElement* expression, Helpers::ClassRefGraph* graph,
                                     PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
