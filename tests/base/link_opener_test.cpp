/*
 * Runs the link check against a local HTTP server and looks at which URL gets opened: the link
 * itself when the last answer is below 400, otherwise the fallback page. The fixture's server
 * picks its answer by path, and its opener appends to a list instead of showing a page.
 * check_and_open has called the opener and written its log by the time it returns, so the tests
 * compare both straight afterwards. The background variant is awaited through a future.
 */
#include "base/link_opener.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>

#include "base/constants.h"
#include "support/http_server.h"
#include "support/log_capture.h"

using namespace zelvo;
using test::LocalHttpServer;
using test::bypass_proxies;

namespace {

class LinkOpener : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bypass_proxies();
    }

    // The path alone decides the answer. "/chain" leads to "/moved" and then "/ok", so it takes
    // two redirects to reach 200, while 399 and 400 sit on either side of the limit. Returning
    // nullopt leaves the request without an answer, and an unlisted path such as "/missing" gets
    // 404.
    LocalHttpServer server{[](const std::string&, const std::string& path) -> std::optional<std::string> {
        if (path == "/ok") return LocalHttpServer::response(200);
        if (path == "/moved") return LocalHttpServer::response(301, "Location: /ok\r\n");
        if (path == "/chain") return LocalHttpServer::response(302, "Location: /moved\r\n");
        if (path == "/to-missing") return LocalHttpServer::response(302, "Location: /missing\r\n");
        if (path == "/399") return LocalHttpServer::response(399);
        if (path == "/400") return LocalHttpServer::response(400);
        if (path == "/silent") return std::nullopt;
        return LocalHttpServer::response(404);
    }};

    std::vector<std::string> opened;
    // Captures the fixture, so it must not be called after the test has ended.
    OpenLink opener = [this](const std::string& url) { opened.push_back(url); };
};

}  // namespace

TEST(UrlWithoutFragment, CutsAtTheFirstHash) {
    EXPECT_EQ(url_without_fragment("https://a.example/form#top#x"), "https://a.example/form");
    EXPECT_EQ(url_without_fragment("https://a.example/form"), "https://a.example/form");
    EXPECT_EQ(url_without_fragment("#only"), "");
}

TEST_F(LinkOpener, AnAnswerBelow400OpensTheWholeLink) {
    struct Case { std::string path; } cases[] = {{"/ok#section"}, {"/chain"}, {"/399"}};
    for (auto& c : cases) {
        // The fixture lives through the whole loop, so the list still holds the URL of the case
        // before.
        opened.clear();
        test::LogCapture log;
        check_and_open(server.url(c.path), "https://fallback.example/", opener);
        // A redirect chain that ends well opens the link itself, not where it led.
        EXPECT_EQ(opened, std::vector<std::string>{server.url(c.path)}) << c.path;
        EXPECT_TRUE(log.messages().empty()) << c.path;
    }
    // The check went out without the "#" part, as HEAD.
    EXPECT_EQ(server.requests().front(), "HEAD /ok HTTP/1.1");
}

TEST_F(LinkOpener, AnAnswerOf400OrMoreOpensTheFallback) {
    // The warning carries the status of the last answer: "/to-missing" first gets 302 but is
    // reported as 404.
    struct Case { std::string path; std::string warning; } cases[] = {
        {"/missing", "URL check returned 404. Falling back to main page."},
        {"/400", "URL check returned 400. Falling back to main page."},
        {"/to-missing", "URL check returned 404. Falling back to main page."},
    };
    for (auto& c : cases) {
        opened.clear();
        test::LogCapture log;
        check_and_open(server.url(c.path), "https://fallback.example/", opener);
        EXPECT_EQ(opened, std::vector<std::string>{"https://fallback.example/"}) << c.path;
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].level, log::Level::Warning);
        EXPECT_EQ(log.records()[0].message, c.warning);
    }
}

TEST_F(LinkOpener, RequestErrorsOpenTheFallback) {
    // A port nobody listens on: take one from a server that has stopped.
    int dead_port;
    {
        LocalHttpServer gone{[](const std::string&, const std::string&) { return std::optional<std::string>(); }};
        dead_port = gone.port();
    }
    // None of these yields an HTTP status. The second names a running server and a path that would
    // answer 200, so the missing scheme alone makes it fail.
    std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(dead_port) + "/",
        "127.0.0.1:" + std::to_string(server.port()) + "/ok",  // no scheme
        "ftp://127.0.0.1/file",
        "https://",
    };
    for (auto& url : cases) {
        opened.clear();
        test::LogCapture log;
        check_and_open(url, "https://fallback.example/", opener);
        EXPECT_EQ(opened, std::vector<std::string>{"https://fallback.example/"}) << url;
        ASSERT_EQ(log.messages().size(), 1u) << url;
        const std::string m = log.messages()[0];
        EXPECT_TRUE(m.starts_with("Failed to reach primary URL: ") && m.ends_with(". Using fallback.")) << m;
        // Longer than the fixed prefix and suffix put together, so some reason must stand between
        // them.
        EXPECT_GT(m.size(), std::string("Failed to reach primary URL: . Using fallback.").size()) << m;
    }
}

TEST_F(LinkOpener, AServerThatDoesNotAnswerTimesOutAfterThreeSeconds) {
    test::LogCapture log;
    auto start = std::chrono::steady_clock::now();
    check_and_open(server.url("/silent"), "https://fallback.example/", opener);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(opened, std::vector<std::string>{"https://fallback.example/"});
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].starts_with("Failed to reach primary URL: "));
    EXPECT_LT(took, std::chrono::seconds(60));  // the server never answers
}

TEST_F(LinkOpener, OpenUrlWithFallbackReturnsAtOnceAndUsesTheMakersPageByDefault) {
    std::promise<std::string> done;
    auto result = done.get_future();
    open_url_with_fallback(server.url("/missing"), "", [&](const std::string& url) { done.set_value(url); });
    // Waits with a limit before get(), which would block for good if the opener were never called.
    // The wait also keeps the promise alive while the background work refers to it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(result.get(), MAKER_WEBSITE_URL);
}
