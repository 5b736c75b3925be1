/*
 * Runs a JSON POST client and the package check built on it against a server on the loopback
 * address, so that replies, error statuses and silence can be produced at will. A test starts its
 * own server, sets an answer or tells it to stay silent, makes the call, and may then read back
 * the recorded requests. The check takes its service address from static state shared by the
 * tests, which a scope object sets and clears again. The test that expects no address relies on
 * that clearing.
 */
#include <gtest/gtest.h>

#include "model/LoopbackHttpServer.h"
#include "model/composer/RemoteCacheCheck.h"
#include "platform/Exceptions.h"

namespace {
using Quillon::PHP::Composer::RemoteHttp;
using Quillon::Testing::LoopbackHttpServer;
using namespace std::chrono_literals;

TEST(RemoteCacheCheckTest, OnlySecureAddressesAndTheLoopbackAddressAreAccepted) {
  // Scheme and host are matched strictly: the loopback digits followed by further labels name
  // another host and are refused, as are the scheme in capitals and https without a host.
  const std::pair<const char*, bool> cases[] = {
      {"https://cache.example.org/api", true}, {"http://127.0.0.1:8080/api", true}, {"http://127.0.0.1/api", true},
      {"http://127.0.0.1", true},              {"http://example.org/api", false},   {"http://127.0.0.1.example.org/api", false},
      {"ftp://127.0.0.1/api", false},          {"https://", false},                 {"", false},
      {"HTTP://127.0.0.1/api", false},         {"file:///etc/passwd", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(RemoteHttp::IsAcceptedAddress(url), expected) << url;
  // PostJson applies the rule itself and throws, so it does not depend on the caller having asked
  // first.
  EXPECT_THROW(RemoteHttp::PostJson("http://example.org/api", "[]", 3000ms, {}), Quillon::Platform::InvalidOperationException);
}

TEST(RemoteCacheCheckTest, APostCarriesAJsonBodyAndGivesStatusAndBody) {
  LoopbackHttpServer server;
  server.Answer(200, "[{\"name\":\"a/b\"}]");
  auto response = RemoteHttp::PostJson(server.BaseAddress() + "/cache/packages/check", "[{\"name\":\"a/b\"}]", 3000ms, {});
  EXPECT_EQ(response.Status, 200);
  EXPECT_EQ(response.Body, "[{\"name\":\"a/b\"}]");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 tests for a prefix. The /api part comes from BaseAddress, since the call
  // added only /cache/packages/check.
  EXPECT_EQ(requests[0].Head.rfind("POST /api/cache/packages/check HTTP/1.1", 0), 0u) << requests[0].Head;
  EXPECT_NE(requests[0].Head.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  EXPECT_EQ(requests[0].Body, "[{\"name\":\"a/b\"}]");
  server.Answer(404, "missing");
  // An error status comes back in the response, not as an exception.
  EXPECT_EQ(RemoteHttp::PostJson(server.BaseAddress(), "[]", 3000ms, {}).Status, 404);
}

TEST(RemoteCacheCheckTest, AServerThatDoesNotAnswerEndsInATimeOut) {
  LoopbackHttpServer server;
  server.StaySilent();
  auto start = std::chrono::steady_clock::now();
  try {
    RemoteHttp::PostJson(server.BaseAddress(), "[]", 300ms, {});
    // FAIL returns from the test at once, so the catch is reached through an exception from
    // PostJson.
    FAIL() << "no time-out";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
  }
  // The limit passed is 300 ms; five seconds leave room for a slow machine and still catch a call
  // that hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

using Quillon::PHP::Composer::CacheWebApi;
using Quillon::PHP::Nodes::Builtin::StubId;

// Sets the service address for one test; the program ships without one.
struct ServiceAt {
  explicit ServiceAt(const std::string& address) { CacheWebApi::SetBaseAddress(address); }
  // Runs also when an ASSERT leaves the test early, so the address does not reach the next test.
  // Declare the object after the server: locals are destroyed in reverse order, so the address is
  // cleared before the server goes.
  ~ServiceAt() { CacheWebApi::SetBaseAddress(""); }
};

TEST(RemoteCacheCheckTest, TheCheckPostsTheIdsAndTellsNullFromALIst) {
  LoopbackHttpServer server;
  ServiceAt service(server.BaseAddress());
  // The first id has no version, and the body expected below then leaves the version key out
  // instead of writing null.
  const std::vector<StubId> ids = {{u"acme/x", std::nullopt}, {u"acme/y", u"2.3.1"}};
  server.Answer(200, "null");
  EXPECT_EQ(CacheWebApi::Instance().CheckAsync(u"packages", ids, {}).Get(), std::nullopt);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Head.rfind("POST /api/cache/packages/check ", 0), 0u);
  EXPECT_EQ(requests[0].Body, R"([{"name":"acme/x"},{"name":"acme/y","version":"2.3.1"}])");
  server.Answer(200, "");
  EXPECT_EQ(CacheWebApi::Check(u"packages", ids, {}), std::vector<StubId>());
  // The same body as in the first call, but with 404 it gives an empty list and not nullopt, so
  // the status counts before the body.
  server.Answer(404, "null");
  EXPECT_EQ(CacheWebApi::Check(u"packages", ids, {}), std::vector<StubId>());
  server.Answer(200, R"([{"name": "acme/y", "version": "2.3.1"}])");
  EXPECT_EQ(CacheWebApi::Check(u"packages", ids, {}), std::vector<StubId>({ids[1]}));
  // Valid JSON that is not a list is an error, not an empty answer.
  server.Answer(200, "{\"not\": \"a list\"}");
  EXPECT_ANY_THROW(CacheWebApi::Check(u"packages", ids, {}));
}

TEST(RemoteCacheCheckTest, WithoutABaseAddressNothingIsSent) {
  LoopbackHttpServer server;
  // A precondition: it fails if an earlier test left an address set.
  ASSERT_EQ(CacheWebApi::BaseAddress(), "");
  EXPECT_EQ(CacheWebApi::Check(u"packages", {{u"acme/x", u"1.0.0"}}, {}), std::vector<StubId>());
  EXPECT_TRUE(server.Requests().empty());
  // The setter applies the address rule too, with ArgumentException where PostJson throws
  // InvalidOperationException.
  EXPECT_THROW(CacheWebApi::SetBaseAddress("http://cache.example.org/api"), Quillon::Platform::ArgumentException);
}

TEST(RemoteCacheCheckTest, AServiceThatDoesNotAnswerFailsTheCheckAfterThreeSeconds) {
  LoopbackHttpServer server;
  ServiceAt service(server.BaseAddress());
  server.StaySilent();
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(CacheWebApi::Instance().CheckAsync(u"packages", {{u"acme/x", u"1.0.0"}}, {}).Get(), std::runtime_error);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound sits just under three seconds to allow for timer inaccuracy; the measured span
  // covers both CheckAsync and Get.
  EXPECT_GE(elapsed, 2900ms);
  EXPECT_LT(elapsed, 8s);
}

}  // namespace
