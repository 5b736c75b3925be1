#pragma once
// Properties that code assigns to objects without the class declaring them
// ($this->cache = ... in a method): the flow analysis reports each such
// assignment, and later queries read them back as field nodes.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/contracts/Nodes.h"
#include "model/contracts/TypeRefMask.h"
#include "platform/StringComparison.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}

namespace Quillon::PHP::ControlFlow::Analysis::Tables {

// A class (compared ignoring case) and one of its properties (exact).
struct DynamicPropertyKey {
  Syntax::QualifiedName ClassName;
  std::u16string PropertyName;

  // A class with a non-empty last part and a property with a name.
  bool IsValid() const { return !ClassName.Name().Value().empty() && !PropertyName.empty(); }
  // Class::property.
  std::u16string ToString() const { return ClassName.ToString() + u"::" + PropertyName; }

  // As views: the strings' own equality compares their units before their
  // lengths, and keys met side by side mostly differ in length.
  bool operator==(const DynamicPropertyKey& other) const {
    return std::u16string_view(PropertyName) == std::u16string_view(other.PropertyName) && ClassName == other.ClassName;
  }
  struct Hash {
    size_t operator()(const DynamicPropertyKey& key) const {
      return static_cast<uint32_t>(key.ClassName.GetHashCode()) ^ Platform::Ordinal::Hash(key.PropertyName);
    }
  };
};

class IDynamicTables {
 public:
  virtual ~IDynamicTables() = default;
  // One assignment: where it is (a file path and the routine's identifier,
  // both required) and the type assigned, in the caller's context.
  virtual void SetDynamicProperty(const DynamicPropertyKey& key, const std::optional<std::u16string>& sourceFile,
                                  const std::optional<std::u16string>& routineId, TypeRef::TypeRefContext& context,
                                  PHP::Nodes::TypeRef::TypeRefMask mask) = 0;
  // The whole set one routine's analysis found: what the source (file,
  // routine) left before is replaced, also by an empty set. Without a store
  // of its own a table records each one.
  virtual void ReplaceDynamicProperties(const std::u16string& sourceFile, const std::u16string& routineId,
                                        TypeRef::TypeRefContext& context,
                                        const std::vector<std::pair<DynamicPropertyKey, PHP::Nodes::TypeRef::TypeRefMask>>& properties) {
    for (const auto& [key, mask] : properties) SetDynamicProperty(key, sourceFile, routineId, context, mask);
  }
  // The property with the types of all its assignments, or null.
  virtual std::shared_ptr<const PHP::Nodes::IFieldNode> GetDynamicProperty(const DynamicPropertyKey& key) const = 0;
  // The type GetDynamicProperty's answer has, without making that answer: the
  // merged mask of the assignments and the context it is a mask of (a reader
  // takes it into its own context, as the answer's expected type does).
  // Unknown from a table whose answers are not built that way: ask
  // GetDynamicProperty then.
  enum class StoredType { Unknown, None, Found };
  virtual StoredType GetDynamicPropertyType(const DynamicPropertyKey&, std::shared_ptr<const TypeRef::TypeRefContext>&,
                                            PHP::Nodes::TypeRef::TypeRefMask&) const {
    return StoredType::Unknown;
  }
  virtual std::vector<std::shared_ptr<const PHP::Nodes::IFieldNode>> EnumerateDynamicProperties(
      const Syntax::QualifiedName& className) const = 0;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Tables
