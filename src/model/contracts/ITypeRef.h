#pragma once
// The type references behind the bits of a TypeRefMask: each entry of a
// TypeRefContext is one ITypeRef. The implementations live with the type
// system; every one is immutable, so references are shared between contexts
// and threads as std::shared_ptr<const ITypeRef>.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/contracts/TypeRefMask.h"
#include "syntax/Names.h"

namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
namespace Helpers {
class ClassRefGraph;
}
}  // namespace Quillon::PHP::ControlFlow::TypeRef
namespace Quillon::PHP::Syntax::Ast {
class LangElement;
}

namespace Quillon::PHP::Nodes::TypeRef {

using ControlFlow::TypeRef::TypeRefContext;

// The kind of value a reference stands for; template arguments report None.
enum class TypeRefTypeCode : int32_t {
  None = 0,
  Null = 1,
  Boolean = 2,
  Integer = 3,
  Double = 4,
  String = 5,
  Array = 6,
  Object = 7,
  Resource = 8,
  Callable = 9,
  Mixed = 10,
  Never = 11,
};

// One key of an array or object shape with the type of its value, the mask
// relative to the context that holds the shape.
struct TypeRefArrayItem {
  std::u16string Key;
  TypeRefMask Mask;
  bool operator==(const TypeRefArrayItem&) const = default;
};

// The masks a call site binds to template parameters while its arguments
// are matched against the parameter types; safe for concurrent use.
class TemplateBindings {
 public:
  bool TryGet(const Syntax::Name& name, TypeRefMask& mask) const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(name);
    if (it == map_.end()) return false;
    mask = it->second;
    return true;
  }
  // The entry becomes (previous entry, or 0) OR mask.
  void Add(const Syntax::Name& name, TypeRefMask mask) {
    std::lock_guard lock(mutex_);
    auto [it, added] = map_.try_emplace(name, mask);
    if (!added) it->second = it->second | mask;
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Syntax::Name, TypeRefMask, Syntax::NameHash> map_;
};

// The slot of a call site's bindings: empty until the first binding, which
// publishes the map with a compare-exchange so that a map made concurrently wins.
class TemplateBindingsSlot {
 public:
  TemplateBindingsSlot() = default;
  TemplateBindingsSlot(const TemplateBindingsSlot&) = delete;
  TemplateBindingsSlot& operator=(const TemplateBindingsSlot&) = delete;
  ~TemplateBindingsSlot() { delete map_.load(std::memory_order_acquire); }
  TemplateBindings* Get() const { return map_.load(std::memory_order_acquire); }
  TemplateBindings& GetOrCreate() {
    if (TemplateBindings* existing = Get()) return *existing;
    auto* made = new TemplateBindings();
    TemplateBindings* expected = nullptr;
    if (map_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *expected;
  }

 private:
  std::atomic<TemplateBindings*> map_{nullptr};
};

class ITypeRef {
 public:
  virtual ~ITypeRef() = default;

  // By value, as ITableWithQualifiedName answers it: a callable type is also
  // a function node, and one override answers both.
  virtual Syntax::QualifiedName QualifiedName() const = 0;
  virtual bool IsObject() const = 0;
  virtual bool IsArray() const = 0;
  virtual bool IsPrimitiveType() const = 0;
  virtual bool IsLambda() const = 0;
  virtual bool IsTemplateArgument() const = 0;
  // The keys of an array shape; null for every other reference. The array
  // lives as long as the reference.
  virtual const std::vector<TypeRefArrayItem>* ArrayItems() const = 0;
  // The element type of an array type.
  virtual TypeRefMask ElementType() const = 0;
  // The type-argument masks, empty when none; valid as long as the reference.
  virtual std::span<const TypeRefMask> TypeArguments() const = 0;
  virtual TypeRefMask LambdaReturnType() const = 0;
  virtual TypeRefTypeCode TypeCode() const = 0;
  // The same type with its inner masks copied from `source` into `target`.
  // `self` is this reference as its owners hold it: a reference whose inner
  // masks need no copying answers `self` itself, without a new object.
  virtual std::shared_ptr<const ITypeRef> Transfer(const std::shared_ptr<const ITypeRef>& self,
                                                   const TypeRefContext& source, TypeRefContext& target,
                                                   int32_t depth) const = 0;
  // Whether a value of `source` may be assigned to this type; both live in
  // `context`. `expression` is the source's syntax (null when none); class
  // types relate through `graph`; template parameters met on the way record
  // what they are bound to in `bindings`.
  virtual bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                                ControlFlow::TypeRef::Helpers::ClassRefGraph* graph, TemplateBindingsSlot& bindings) const = 0;

  // Value equality, which decides whether a context reuses an existing entry;
  // the new reference is asked with the existing entry as argument.
  virtual bool Equals(const ITypeRef& other) const = 0;
  virtual int32_t GetHashCode() const = 0;

 protected:
  ITypeRef() = default;
  ITypeRef(const ITypeRef&) = default;
  ITypeRef& operator=(const ITypeRef&) = default;
};

inline bool operator==(const ITypeRef& a, const ITypeRef& b) { return a.Equals(b); }

// The reference of a template parameter.
class ITemplateTypeRef : public virtual ITypeRef {};
// An array or object shape.
class IStructuredTypeRef : public virtual ITypeRef {};
class IStructuredObjectTypeRef : public virtual IStructuredTypeRef {};

}  // namespace Quillon::PHP::Nodes::TypeRef
