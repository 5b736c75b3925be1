/*
 * Checks how ServiceContainer stores services by type and finds them through a chain of parent
 * containers. Adding to a child passes the service up to the root unless promotion is turned off,
 * and a lookup in the child also sees what the root holds. Disposing a container calls Dispose on
 * the disposable services it holds itself. The test types report this by appending to one shared
 * list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ServiceContainer.h"

using namespace Quillon::Platform;

namespace {
// Outlives a single test, so a test that reads it has to clear it first.
std::vector<std::string> disposed;

struct IFileSystem {
  virtual ~IFileSystem() = default;
};
struct IWorkerFactory {
  virtual ~IWorkerFactory() = default;
};
struct DiskFileSystem : IFileSystem {};
struct WorkerFactory : IWorkerFactory, IDisposable {
  void Dispose() override { disposed.push_back("workers"); }
};
// Held under two service types: disposed once per entry.
struct Server : IFileSystem, IWorkerFactory, IDisposable {
  void Dispose() override { disposed.push_back("server"); }
};
}  // namespace

TEST(ServiceContainer, AddedServicesArePromotedToTheRootAndFoundFromChildren) {
  auto root = std::make_shared<ServiceContainer>();
  auto child = std::make_shared<ServiceContainer>(root);
  auto files = std::make_shared<DiskFileSystem>();
  ServiceProviderExtensions::AddService<IFileSystem>(*child, files);

  EXPECT_EQ(root->GetService<IFileSystem>(), files);
  EXPECT_EQ(child->GetService<IFileSystem>(), files);
  EXPECT_EQ(root->GetService<IWorkerFactory>(), nullptr);
  // A container answers a request for its own type with itself; the child does not pass this one
  // on to its parent.
  EXPECT_EQ(child->GetService<ServiceContainer>(), child);
  EXPECT_EQ(root->GetService<ServiceContainer>(), root);

  // Without promotion the child keeps it, out of the root's sight.
  auto workers = std::make_shared<WorkerFactory>();
  // The false turns promotion off. The removal below passes it too, as the entry lives in the
  // child and not in the root.
  child->AddService<IWorkerFactory>(workers, false);
  EXPECT_EQ(child->GetService<IWorkerFactory>(), workers);
  EXPECT_EQ(root->GetService<IWorkerFactory>(), nullptr);
  EXPECT_TRUE(child->RemoveService<IWorkerFactory>(false));
  EXPECT_EQ(child->GetService<IWorkerFactory>(), nullptr);
}

TEST(ServiceContainer, RefusesWrongTypesDuplicatesAndNull) {
  ServiceContainer container;
  container.AddService<IFileSystem>(std::make_shared<DiskFileSystem>());
  // One entry per service type: a second object for IFileSystem throws instead of replacing the
  // first.
  EXPECT_THROW(container.AddService<IFileSystem>(std::make_shared<DiskFileSystem>()), ArgumentException);
  // A polymorphic object that is not the service type is refused at run time.
  std::shared_ptr<IFileSystem> notWorkers = std::make_shared<DiskFileSystem>();
  try {
    container.AddService<IWorkerFactory>(notWorkers);
    FAIL() << "accepted an instance of the wrong type";
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "serviceInstance");
  }
  std::shared_ptr<IWorkerFactory> none;
  EXPECT_THROW(container.AddService<IWorkerFactory>(none), ArgumentNullException);
  // Cast across the hierarchy: a server that is both.
  std::shared_ptr<IFileSystem> server = std::make_shared<Server>();
  // This also shows that the refused calls above left nothing behind, as an entry for
  // IWorkerFactory would make this one a duplicate.
  EXPECT_NO_THROW(container.AddService<IWorkerFactory>(server));
}

TEST(ServiceContainer, DisposalDisposesEachEntryAndDropsTheTable) {
  disposed.clear();
  auto root = std::make_shared<ServiceContainer>();
  auto child = std::make_shared<ServiceContainer>(root);
  auto server = std::make_shared<Server>();
  child->AddService<IFileSystem>(server);
  child->AddService<IWorkerFactory>(server);
  // Both services were promoted on being added, so they sit in the root and must survive the end
  // of the child.
  child->Dispose();  // holds nothing itself
  EXPECT_TRUE(disposed.empty());
  root->Dispose();
  EXPECT_EQ(disposed, (std::vector<std::string>{"server", "server"}));
  EXPECT_EQ(root->GetService<IFileSystem>(), nullptr);
  // Repeating the call is harmless: the entries are gone, so the count stays at 2.
  root->Dispose();
  EXPECT_EQ(disposed.size(), 2u);

  // Dropping the last reference disposes too.
  disposed.clear();
  {
    ServiceContainer scoped;
    scoped.AddService<IWorkerFactory>(std::make_shared<WorkerFactory>());
  }
  EXPECT_EQ(disposed, (std::vector<std::string>{"workers"}));
}
