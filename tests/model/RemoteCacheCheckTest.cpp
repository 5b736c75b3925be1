#include <gtest/gtest.h>

#include "model/LoopbackHttpServer.h"
#include "model/composer/RemoteCacheCheck.h"
#include "platform/Exceptions.h"

namespace {
using Quillon::PHP::Composer::RemoteHttp;
using Quillon::Testing::LoopbackHttpServer;
using namespace std::chrono_literals;

TEST(RemoteCacheCheckTest, OnlySecureAddressesAndTheLoopbackAddressAreAccepted) {
  const std::pair<const char*, bool> cases[] = {
      {"https://cache.example.org/api", true}, {"http://127.0.0.1:8080/api", true}, {"http://127.0.0.1/api", true},
      {"http://127.0.0.1", true},              {"http://example.org/api", false},   {"http://127.0.0.1.example.org/api", false},
      {"ftp://127.0.0.1/api", false},          {"https://", false},                 {"", false},
      {"HTTP://127.0.0.1/api", false},         {"file:///etc/passwd", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(RemoteHttp::IsAcceptedAddress(url), expected) << url;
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
  EXPECT_EQ(requests[0].Head.rfind("POST /api/cache/packages/check HTTP/1.1", 0), 0u) << requests[0].Head;
  EXPECT_NE(requests[0].Head.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  EXPECT_EQ(requests[0].Body, "[{\"name\":\"a/b\"}]");
  server.Answer(404, "missing");
  EXPECT_EQ(RemoteHttp::PostJson(server.BaseAddress(), "[]", 3000ms, {}).Status, 404);
}

TEST(RemoteCacheCheckTest, AServerThatDoesNotAnswerEndsInATimeOut) {
  LoopbackHttpServer server;
  server.StaySilent();
  auto start = std::chrono::steady_clock::now();
  try {
    RemoteHttp::PostJson(server.BaseAddress(), "[]", 300ms, {});
    FAIL() << "no time-out";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
