#pragma once
// The members one class-like declaration has once PHP links it: what its
// parent and interfaces (with all their ancestors) give, what enums get from
// the built-in enum interfaces, what its traits bring in and what it declares
// itself. While the table fills, the helper checks what PHP checks at that
// moment: final methods, narrowed visibility, incompatible signatures,
// #[Override], trait conflicts, redeclared methods, the parent contracts of
// PHPDoc require tags, and at the end abstract members left unimplemented.
//
// One helper serves one declaration on one thread. Its member table comes from
// a shared pool and goes back on Dispose, which the destructor calls, so every
// path returns it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/TypeContexts.h"
#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::Nodes::Ast {
class TypeNode;
class MethodNode;
class FieldNode;
}  // namespace Quillon::PHP::Nodes::Ast
namespace Quillon::PHP::Syntax::Ast {
class TraitsUse;
class INamedTypeRef;
class TypeRef;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
namespace Quillon::PHP::Utilities {
template <class T>
class ObjectPool;
}

namespace Quillon::PHP::Language::Nodes::Validation {

using ErrorList = std::vector<std::shared_ptr<ControlFlow::Analysis::Errors::CommonError>>;

// A concrete class that leaves abstract members: the signature text and the
// name of each, for the fix that writes them.
class UnimplementedAbstractMembersError : public ControlFlow::Analysis::Errors::CommonError {
 public:
  using Member = std::pair<std::u16string, std::u16string>;
  UnimplementedAbstractMembersError(Text::Span span, const Syntax::QualifiedName& type, std::u16string family,
                                    std::vector<Member> members);
  const std::vector<Member>& Members() const { return members_; }

 private:
  std::vector<Member> members_;
};
class UnimplementedAbstractMethodsError final : public UnimplementedAbstractMembersError {
 public:
  UnimplementedAbstractMethodsError(Text::Span span, const Syntax::QualifiedName& type, std::vector<Member> members)
      : UnimplementedAbstractMembersError(span, type, u"methods", std::move(members)) {}
};
class UnimplementedAbstractPropertiesError final : public UnimplementedAbstractMembersError {
 public:
  UnimplementedAbstractPropertiesError(Text::Span span, const Syntax::QualifiedName& type, std::vector<Member> members)
      : UnimplementedAbstractMembersError(span, type, u"properties", std::move(members)) {}
};

class OverloadHelper final : public PHP::Nodes::TypeRef::ICallSiteContext {
 public:
  using Member = std::shared_ptr<const PHP::Nodes::Tables::ITableTypeMember>;
  using Graph = ControlFlow::TypeRef::Helpers::ClassRefGraph;
  using GraphNode = ControlFlow::TypeRef::Helpers::ClassRefNode;

  enum class MemberKind : uint8_t { Method, Property };

  // The key of the member table: methods and properties both compare their
  // names ignoring case, and a method never meets a property of its name.
  struct MemberName {
    MemberKind Kind = MemberKind::Method;
    Syntax::Name Name;
    static MemberName Create(MemberKind kind, const PHP::Nodes::Tables::ITableTypeMember& member) {
      return {kind, member.MemberName()};
    }
    bool operator==(const MemberName& other) const { return Kind == other.Kind && Name.Equals(other.Name); }
    struct Hash {
      size_t operator()(const MemberName& key) const {
        return static_cast<size_t>(static_cast<uint32_t>(key.Name.GetHashCode()) ^ (static_cast<uint32_t>(key.Kind) * 0x9E3779B9u));
      }
    };
  };

  struct Entry {
    Member Value;
    // Reached through a concrete class: an abstract member here never counts
    // as unimplemented.
    bool Concrete = false;
    // The trait use statement that brought the member, if one did.
    const Syntax::Ast::TraitsUse* Use = nullptr;
  };

  // Entries in insertion order; replacing an entry keeps its position.
  class MemberTable {
   public:
    Entry* Find(const MemberName& key);
    void Set(const MemberName& key, Entry entry);
    void Clear();
    size_t Size() const { return entries_.size(); }
    std::span<const std::pair<MemberName, Entry>> Entries() const { return entries_; }

   private:
    std::vector<std::pair<MemberName, Entry>> entries_;
    std::unordered_map<MemberName, size_t, MemberName::Hash> index_;
  };

  // Set when the parent class is unknown or is the class itself: nothing
  // then counts as unimplemented.
  static constexpr uint16_t IncompleteHierarchy = 0x4000;

  // Null arguments are argument-null errors naming "graph", "type" and "errorSink".
  OverloadHelper(Graph* graph, const PHP::Nodes::Ast::TypeNode* type, ErrorList* errorSink);
  ~OverloadHelper() override;
  OverloadHelper(const OverloadHelper&) = delete;
  OverloadHelper& operator=(const OverloadHelper&) = delete;

  uint16_t Flags() const { return flags_; }
  void SetFlags(uint16_t flags) { flags_ |= flags; }
  // Abstract, interface or trait.
  bool AllowsAbstracts() const;

  void AddBase(GraphNode* node, const Syntax::Ast::INamedTypeRef* reference);
  // Methods and properties of one type; false for what adopts nothing (or
  // adopts a class alias's target, whose ancestors are not this walk's).
  bool AddBaseMembers(const PHP::Nodes::Tables::ITableType* type, bool concrete);
  bool AddBaseMember(MemberKind kind, const Member& member, const Syntax::Ast::TraitsUse* use, bool concrete, Member& existing);
  void AddImplementationMethod(const std::shared_ptr<const PHP::Nodes::Ast::MethodNode>& method);
  void AddImplementationProperty(const std::shared_ptr<const PHP::Nodes::Ast::FieldNode>& property);
  void AddTraitUses(const std::shared_ptr<const PHP::Nodes::Tables::ITables>& tables, std::span<Syntax::Ast::TraitsUse* const> uses);
  void CheckExtendsImplements(const PHP::Nodes::Tables::ITableType* base, const Syntax::Ast::INamedTypeRef* reference);
  void FinalizeDeclaration();
  // Returns the table to the pool; later calls do nothing.
  void Dispose();

  // ---- the override checks ----
  static bool CheckOverrideVisibility(uint16_t baseModifiers, uint16_t overrideModifiers);
  // The method override checks; `traitUse` given when the override is a trait's method.
  void CheckOverrides(const Member& base, const PHP::Nodes::IMethodNode& override, const Syntax::Ast::TraitsUse* traitUse);
  struct Compatibility {
    bool Compatible = true;
    std::optional<std::u16string> Suggestion;
    Text::Span Span = Text::Span::Invalid();
  };
  Compatibility CheckOverrideCompatibility(const PHP::Nodes::IMethodNode& base, const PHP::Nodes::Ast::MethodNode& override);
  bool CheckOverrideCompatibility(const PHP::Nodes::TypeHintValue& base, const PHP::Nodes::TypeHintValue& override, bool isReturn);
  bool IsIgnoredBaseMethodReturnType(const PHP::Nodes::IMethodNode& base) const;

  // ---- texts of the unimplemented-member lists ----
  static std::u16string AsSignature(const PHP::Nodes::IMethodNode& method, const Syntax::NamingContext* naming);
  static std::u16string AsSignature(const PHP::Nodes::IFieldNode& property, const Syntax::NamingContext* naming);
  static bool HasPublicModifier(const PHP::Nodes::IMethodNode& method);
  // "&name(params): type" as PHP writes it in its messages.
  static std::u16string HeaderText(const PHP::Nodes::IFunctionNode& method, const Syntax::NamingContext* naming);

  PHP::Nodes::TypeRef::TypeRefMask GetCallingTypeRef(PHP::Nodes::TypeRef::TypeRefContext& target,
                                                     std::span<const PHP::Nodes::TypeRef::TypeRefMask> typeArguments) const override;
  bool TryBindTemplateType(const Syntax::Name& name, PHP::Nodes::TypeRef::TypeRefContext& target,
                           PHP::Nodes::TypeRef::TypeRefMask& mask) const override;

  // Tables taken from the pool and not yet returned, over all helpers.
  static int32_t TablesInUse();
  // Entries of the table while the helper lives (for tests and the fixes).
  const MemberTable& Table() const { return *table_; }

 private:
  static Utilities::ObjectPool<MemberTable>& Pool();
  bool IsDeclaredHere(const Member& member) const;
  bool CheckOneOverride(const PHP::Nodes::IMethodNode& base, const PHP::Nodes::Ast::MethodNode& override, const Syntax::Ast::TraitsUse* traitUse,
                        std::shared_ptr<ControlFlow::Analysis::Errors::CommonError>& error);
  void Report(std::shared_ptr<ControlFlow::Analysis::Errors::CommonError> error) { errorSink_->push_back(std::move(error)); }

  const PHP::Nodes::Ast::TypeNode* type_;
  std::unique_ptr<MemberTable> table_;
  ErrorList* errorSink_;
  Graph* graph_;
  // The tables the trait uses are read from, while they are added.
  const PHP::Nodes::Tables::ITables* tables_ = nullptr;
  uint16_t flags_ = 0;
  std::atomic<int32_t> disposed_{0};
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
