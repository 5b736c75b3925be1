/*
 * Keeps a map of entries and a list of their types in step under one mutex. Adding and removing
 * with promotion climb the parent chain before taking a lock, while a lookup climbs only after a
 * miss. Disposal empties both structures under the lock and then works through what it took, and
 * the destructor runs it for whatever is still held.
 */
#include "platform/ServiceContainer.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace Quillon::Platform {

namespace {
std::string Demangle(const char* mangled) {
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  // The name was copied above, so the buffer can go; after a failed demangling it is null, which
  // free accepts.
  std::free(readable);
  return name;
}
std::string TypeNameOf(std::type_index type) { return Demangle(type.name()); }
}  // namespace

std::string ServiceContainer::TypeName(const std::type_info& type) { return Demangle(type.name()); }

std::string ServiceContainer::ShortTypeName(const std::type_info& type) {
  std::string name = TypeName(type);
  // Template arguments keep their own qualification.
  std::size_t end = name.find('<');
  // Searching back from the "<" skips separators inside the arguments: "A::B<C::D>" finds the "::"
  // at 1 and yields "B<C::D>".
  std::size_t colon = name.rfind("::", end == std::string::npos ? std::string::npos : end);
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

ServiceContainer::~ServiceContainer() {
  try {
    Dispose();
  } catch (...) {
    // A destructor has nobody to report a failing service to.
  }
}

void ServiceContainer::Add(std::type_index type, Entry entry, bool promote) {
  if (promote && parent_) {
    parent_->Add(type, std::move(entry), true);
    return;
  }
  std::lock_guard lock(mutex_);
  if (services_.count(type) != 0)
    throw ArgumentException("The service " + TypeNameOf(type) + " already exists in the service container.",
                            "serviceType");
  services_.emplace(type, std::move(entry));
  order_.push_back(type);
}

bool ServiceContainer::Remove(std::type_index type, bool promote) {
  if (promote && parent_) return parent_->Remove(type, true);
  std::lock_guard lock(mutex_);
  if (services_.erase(type) == 0) return false;
  // The type must leave the list too, since Dispose looks up each listed type with at(), which
  // throws for a missing one.
  order_.erase(std::remove(order_.begin(), order_.end(), type), order_.end());
  return true;
}

std::shared_ptr<void> ServiceContainer::Find(std::type_index type) const {
  {
    std::lock_guard lock(mutex_);
    auto it = services_.find(type);
    if (it != services_.end()) return it->second.instance;
  }
  // The own mutex is released by now, so a lookup never holds two containers' locks.
  return parent_ ? parent_->Find(type) : nullptr;
}

void ServiceContainer::Dispose() {
  std::unordered_map<std::type_index, Entry> services;
  std::vector<std::type_index> order;
  {
    std::lock_guard lock(mutex_);
    // After the swap a repeated Dispose finds nothing to do, and lookups made during disposal
    // reach only the parent.
    services.swap(services_);
    order.swap(order_);
  }
  // Outside the lock: a service's Dispose may look things up in us.
  std::exception_ptr first;
  for (const auto& type : order) {
    auto& entry = services.at(type);
    if (!entry.dispose) continue;
    try {
      entry.dispose();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace Quillon::Platform
