#pragma once
// The global variables the project's own files define: plain assignments in
// a file's top-level code, assignments to variables a function declares
// global, assignments to string-keyed items of $GLOBALS, and global
// statements of top-level code. Each place is kept as the source of one node;
// a variable's type is worked out only when asked.
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "model/contracts/Nodes.h"
#include "model/project/ProjectTablesCache.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class Expression;
class LangElement;
class IDocBlock;
class PHPDocStmt;
}
namespace Quillon::PHP::Nodes::Ast {
class GlobalCodeNode;
}

namespace Quillon::PHP::Nodes::Project {

struct GlobalVarMemento;

// No source (a global statement), an assigned expression with the file node
// it belongs to, or several mementos.
struct GlobalVarExpression {
  const Syntax::Ast::Expression* Value = nullptr;
  const Ast::GlobalCodeNode* File = nullptr;
};
// A free-standing doc comment holding a global tag.
struct GlobalVarDocBlock {
  Syntax::Ast::PHPDocStmt* Statement = nullptr;
  const Ast::GlobalCodeNode* File = nullptr;
};
using GlobalVarSource = std::variant<std::monostate, GlobalVarExpression, GlobalVarDocBlock,
                                     std::shared_ptr<const std::vector<GlobalVarMemento>>>;

struct GlobalVarMemento {
  GlobalVarSource Source;
  Syntax::VariableName Name;
};

class GlobalVarNode final : public virtual IVariableNode {
 public:
  GlobalVarNode(Syntax::VariableName name, GlobalVarSource source) : name_(std::move(name)), source_(std::move(source)) {}
  // No source for none, the memento's own source for one, the array for more.
  GlobalVarNode(Syntax::VariableName name, std::vector<GlobalVarMemento> mementos);

  std::u16string_view Name() const override { return name_.Value(); }
  const Syntax::VariableName& VarName() const { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::GlobalVariable; }
  std::optional<std::u16string> VariableKeyword() const override { return u"global"; }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  // Mixed (every bit set) when nothing is known.
  TypeRef::TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access,
                                       int32_t flags) const override;
  const GlobalVarSource& Source() const { return source_; }

  // Without analyse, an expression gives only the type it has by itself.
  static TypeRef::TypeRefMask GetExpectedType(const GlobalVarMemento& memento, TypeRef::TypeRefContext& ctx, bool analyse = true);
  // An assigned expression: its own type when simple, else the type its
  // routine's analysis recorded on it; at most three nested analyses deep on
  // a thread, and unknown while the routine's analysis runs.
  static TypeRef::TypeRefMask GetExpressionType(const GlobalVarExpression& source, TypeRef::TypeRefContext& ctx, bool analyse = true);

 private:
  Syntax::VariableName name_;
  GlobalVarSource source_;
};

using GlobalVarNodePtr = std::shared_ptr<const GlobalVarNode>;

// What the cache keeps of one place a file defines a global at: the element
// behind its source and the variable's name, two words. The node is made
// from it when asked for, the file node found from the element's tree; like
// the node, it points into the file's tree, which the container keeps while
// the file is indexed.
class GlobalVarPlace {
 public:
  GlobalVarPlace() = default;
  // A global statement's variable: no source, yet a place of its own.
  static GlobalVarPlace Declared(const Syntax::Ast::LangElement* variable, Syntax::VariableName name) {
    return GlobalVarPlace(Tag(variable, kDeclared), std::move(name));
  }
  static GlobalVarPlace Assigned(const Syntax::Ast::Expression* value, Syntax::VariableName name) {
    return GlobalVarPlace(Tag(value, kAssigned), std::move(name));
  }
  static GlobalVarPlace Documented(Syntax::Ast::PHPDocStmt* statement, Syntax::VariableName name) {
    return GlobalVarPlace(Tag(statement, kDocumented), std::move(name));
  }

  const Syntax::VariableName& Name() const { return name_; }
  GlobalVarSource Source() const;
  bool operator==(const GlobalVarPlace& other) const { return source_ == other.source_ && name_ == other.name_; }

 private:
  static constexpr uintptr_t kDeclared = 0, kAssigned = 1, kDocumented = 2, kTagMask = 3;
  static uintptr_t Tag(const void* element, uintptr_t tag) { return reinterpret_cast<uintptr_t>(element) | tag; }
  GlobalVarPlace(uintptr_t source, Syntax::VariableName name) : source_(source), name_(std::move(name)) {}

  uintptr_t source_ = 0;
  Syntax::VariableName name_;
};

struct VariableNameHash {
  size_t operator()(const Syntax::VariableName& name) const { return static_cast<uint32_t>(name.GetHashCode()); }
};

// Keeps the places; GetNode and EnumerateVars make the nodes, GetNode once
// per name until the map changes.
class ProjectGlobalsCache final : public ProjectTablesCache<GlobalVarPlace, Syntax::VariableName, VariableNameHash> {
 public:
  explicit ProjectGlobalsCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr);

  // Null for a name no file defines; the place's own node for one place,
  // else the places merged. The node made for a name is handed out again
  // while the map and the name's places stay as they were.
  GlobalVarNodePtr GetNode(const Syntax::VariableName& name) const;
  // A node for every place, newest file first.
  Sequence<GlobalVarNodePtr> EnumerateVars() const;

  // Whether the expression stands for a global variable, and its name: a
  // plain variable (in `declared` when given), or with `globalsItems` an item
  // of $GLOBALS under a string literal.
  static bool IsVar(const Syntax::Ast::Expression* expression, const std::vector<Syntax::VariableName>* declared,
                    bool globalsItems, Syntax::VariableName& name);

  // The global places of one file node, in the order found.
  static NodeArray Collect(const Ast::GlobalCodeNode& file);

 protected:
  NodeArray GetNodes(const IFileInfo& file) const override;
  Syntax::VariableName GetKey(const GlobalVarPlace& node) const override { return node.Name(); }
  // A name's places stay places: GetNode merges them into a node.
  GlobalVarPlace MergeNodes(std::span<const GlobalVarPlace> nodes) const override {
    return nodes.empty() ? GlobalVarPlace() : nodes.front();
  }

 private:
  static GlobalVarNodePtr Merge(std::span<const GlobalVarPlace> places);

  // A node GetNode made, beside the places it was made from. Making one
  // finds each place's file from its tree, and every routine that declares
  // a global asks for the same few names.
  struct MadeNode {
    NodeArray Places;
    GlobalVarNodePtr Node;
  };
  mutable std::mutex madeMutex_;  // guards made_ and madeChanges_
  mutable std::unordered_map<Syntax::VariableName, MadeNode, VariableNameHash> made_;
  // The map's change count the made nodes belong to; they are dropped when
  // it moves on.
  mutable int32_t madeChanges_ = 0;
};

}  // namespace Quillon::PHP::Nodes::Project
