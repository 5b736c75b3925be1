#pragma once
// A container of services keyed by their service type, optionally over a
// parent container.
//
// Adding with promotion hands the service to the topmost container of the
// chain, so services added by a component's own child container are held by
// the root and live as long as it. Lookup asks the container itself, then its
// parent. Disposing the container drops its table and disposes each held
// instance that is disposable, once per entry.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Disposable.h"
#include "platform/Exceptions.h"

namespace Quillon::Platform {

class ServiceContainer : public IDisposable, public std::enable_shared_from_this<ServiceContainer> {
 public:
  explicit ServiceContainer(std::shared_ptr<ServiceContainer> parent = nullptr) : parent_(std::move(parent)) {}
  ~ServiceContainer() override;
  ServiceContainer(const ServiceContainer&) = delete;
  ServiceContainer& operator=(const ServiceContainer&) = delete;

  const std::shared_ptr<ServiceContainer>& Parent() const { return parent_; }

  // Adds instance under TService. The instance must be a TService: a pointer
  // that converts to TService, or a polymorphic object that turns out to be
  // one at run time; anything else, a null instance, or a second instance for
  // a type already held is an ArgumentException.
  template <class TService, class TInstance>
  void AddService(std::shared_ptr<TInstance> instance, bool promote = true) {
    if (!instance) throw ArgumentNullException("serviceInstance");
    std::shared_ptr<TService> service;
    if constexpr (std::is_convertible_v<TInstance*, TService*>) {
      service = instance;
    } else if constexpr (std::is_polymorphic_v<TInstance> && std::is_polymorphic_v<TService>) {
      service = std::dynamic_pointer_cast<TService>(instance);
    }
    if (!service)
      throw ArgumentException("The service instance must derive from or implement " + TypeName(typeid(TService)) + ".",
                              "serviceInstance");
    Entry entry;
    entry.instance = service;
    if constexpr (std::is_polymorphic_v<TInstance>) {
      if (auto disposable = std::dynamic_pointer_cast<IDisposable>(instance))
        entry.dispose = [disposable] { disposable->Dispose(); };
    } else if constexpr (requires(TInstance& i) { i.Dispose(); }) {
      entry.dispose = [instance] { instance->Dispose(); };
    }
    Add(std::type_index(typeid(TService)), std::move(entry), promote);
  }

  // The held service of that type, else the parent's answer, else null. The
  // container itself answers for its own type.
  template <class TService>
  std::shared_ptr<TService> GetService() const {
    if constexpr (std::is_same_v<TService, ServiceContainer>) {
      auto self = std::const_pointer_cast<ServiceContainer>(weak_from_this().lock());
      if (self) return self;
      // Not owned by a shared_ptr: a view that does not own it.
      return std::shared_ptr<ServiceContainer>(std::shared_ptr<ServiceContainer>(),
                                               const_cast<ServiceContainer*>(this));
    } else {
      return std::static_pointer_cast<TService>(Find(std::type_index(typeid(TService))));
    }
  }

  // Removes the entry without disposing it; false when it is not held here
  // (with promotion: in the topmost container).
  template <class TService>
  bool RemoveService(bool promote = true) {
    return Remove(std::type_index(typeid(TService)), promote);
  }

  // Disposes every held instance even when one of them fails; the first
  // failure is rethrown at the end.
  void Dispose() override;

  // The readable name of a type, for messages.
  static std::string TypeName(const std::type_info& type);
  // The same without the namespaces of the type itself ("IWorkerFactory").
  static std::string ShortTypeName(const std::type_info& type);

 private:
  struct Entry {
    std::shared_ptr<void> instance;
    std::function<void()> dispose;
  };

  void Add(std::type_index type, Entry entry, bool promote);
  bool Remove(std::type_index type, bool promote);
  std::shared_ptr<void> Find(std::type_index type) const;

  std::shared_ptr<ServiceContainer> parent_;
  mutable std::mutex mutex_;  // guards services_ and order_
  std::unordered_map<std::type_index, Entry> services_;
  std::vector<std::type_index> order_;  // disposal follows the order of adding
};

// Typed lookups and adding with promotion over a container.
struct ServiceProviderExtensions {
  // The service registered for TService, or null. A null provider is an
  // argument-null error naming "services".
  template <class TService>
  static std::shared_ptr<TService> GetService(const ServiceContainer* provider) {
    if (!provider) throw ArgumentNullException("services");
    return provider->GetService<TService>();
  }
  // As GetService; none registered is an invalid-operation error
  // "<TypeName> cannot be resolved." (the name without its namespaces).
  template <class TService>
  static std::shared_ptr<TService> GetServiceOrThrow(const ServiceContainer* provider) {
    auto service = GetService<TService>(provider);
    if (!service) throw InvalidOperationException(ServiceContainer::ShortTypeName(typeid(TService)) + " cannot be resolved.");
    return service;
  }
  // Adds instance under the service type TService with promotion to the
  // topmost container; the container's errors reach the caller.
  template <class TService, class TInstance>
  static void AddService(ServiceContainer& container, std::shared_ptr<TInstance> instance) {
    container.AddService<TService>(std::move(instance), true);
  }
};

}  // namespace Quillon::Platform
