#pragma once
// A link of a type's extension chain: members that PHPDoc tags, PHP itself or
// a framework give a type without the code declaring them. A type node builds
// its chain once, each applying extension put in front of the rest; member
// queries walk it from the head.
#include <memory>
#include <string_view>
#include <vector>

#include "model/contracts/Nodes.h"
#include "text/Names.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

class TypeNodeExtension {
 public:
  using MethodList = std::vector<std::shared_ptr<const IMethodNode>>;
  using FieldList = std::vector<std::shared_ptr<const IFieldNode>>;

  explicit TypeNodeExtension(std::unique_ptr<TypeNodeExtension> next) : next_(std::move(next)) {}
  virtual ~TypeNodeExtension() = default;
  TypeNodeExtension(const TypeNodeExtension&) = delete;
  TypeNodeExtension& operator=(const TypeNodeExtension&) = delete;

  // The member-selection flags decide whether the link contributes: 2 for
  // PHPDoc members, 8 for framework and language members.
  virtual MethodList GetMethods(int32_t flags) const = 0;
  virtual FieldList GetFields(int32_t flags) const = 0;
  const TypeNodeExtension* Next() const { return next_.get(); }

  // The first method of the name ignoring case among GetMethods(15).
  virtual bool TryGetMethod(const Syntax::Name& name, int32_t reserved, std::shared_ptr<const IMethodNode>& method) const;
  // The first field of exactly that name among GetFields(15).
  virtual bool TryGetField(std::u16string_view name, std::shared_ptr<const IFieldNode>& field) const;

  // The first link of the chain that is a T, from `head` on.
  template <class T>
  static bool TryGetExtension(const TypeNodeExtension* head, const T*& extension) {
    for (const TypeNodeExtension* link = head; link; link = link->Next()) {
      if (auto* found = FastCast<const T>(link)) {
        extension = found;
        return true;
      }
    }
    extension = nullptr;
    return false;
  }

 private:
  std::unique_ptr<TypeNodeExtension> next_;
};

}  // namespace Quillon::PHP::Nodes::Common
