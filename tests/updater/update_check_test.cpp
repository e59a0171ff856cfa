/*
 * Runs check_for_update against a small HTTP server on this machine and judges it by the returned
 * result and the log lines captured meanwhile. The request path picks the server's answer, so a
 * test names a path, calls check() and passes the Run to a helper that compares its two lines.
 * Other tests slow the server down or aim at a closed port, to tell the silence time-out, the
 * overall limit and a refused connection apart. The last one starts this program again in
 * namespaces of its own, where name lookups get no answer.
 */
#include "updater/update_check.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "platform/platform.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include "support/http_server.h"
#include "support/log_capture.h"

using namespace zelvo;
using namespace zelvo::updater;
using test::LocalHttpServer;
using test::bypass_proxies;
using test::closed_port;
using log::Level;

namespace {

const std::string CHECKING = "Update Checker: Checking Cloudflare for updates...";
const std::string UP_TO_DATE = "Update Checker: Zelvorant is up to date.";
const std::string TIMED_OUT = "Update Checker: Connection to Cloudflare timed out. User might have a slow connection.";
const std::string OFFLINE = "Update Checker: Connection error. User might be offline.";
// Only the start of the line; what follows depends on the error and is checked by a part of its
// text.
const std::string FAILED = "Update Checker: Failed to check for updates. Error: ";

std::string json_answer(const std::string& body) { return LocalHttpServer::response_with_body(200, body); }


class UpdateCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bypass_proxies();
    }

    LocalHttpServer server{[](const std::string&, const std::string& target) -> std::optional<std::string> {
        // The check adds a query to every address it is given, so it is cut off before the path is
        // compared. With no '?' the whole target is kept.
        const std::string path = target.substr(0, target.find('?'));
        if (path == "/newer") return json_answer(R"({"version": "1.0.1", "download_url": "https://dl.example/z.exe"})");
        // One more part counts as newer than v1.0.0, even though that part is zero.
        if (path == "/newer-no-link") return json_answer(R"({"version": "1.0.0.0"})");
        if (path == "/equal") return json_answer(R"({"version": "v1.0.0", "download_url": "https://dl.example/"})");
        // By the same rule 1.0 has fewer parts than 1.0.0 and so is older.
        if (path == "/shorter") return json_answer(R"({"version": "1.0"})");
        if (path == "/older") return json_answer(R"({"version": "0.9.9"})");
        if (path == "/empty-object") return json_answer("{}");
        if (path == "/empty-version") return json_answer(R"({"version": ""})");
        if (path == "/number") return json_answer(R"({"version": 2})");
        if (path == "/null") return json_answer(R"({"version": null})");
        if (path == "/list-version") return json_answer(R"({"version": [9, 9]})");
        if (path == "/forged")
            return json_answer(R"({"version": "9.0\n2026-01-01 00:00:00,000 - ERROR - forged\u0085x"})");
        if (path == "/reordered") return json_answer(R"({"version": "9.1\u202e0.1 \u2067beta\u2069"})");
        if (path == "/list") return json_answer("[1, 2]");
        if (path == "/text") return json_answer(R"("1.2.3")");
        if (path == "/html") return json_answer("<html>Hello</html>");
        // The padding alone is 70 * 1024 = 71680 bytes, above the cap of 65536. The JSON is valid,
        // so only its size can be refused.
        if (path == "/huge")
            return json_answer(R"({"version": "1.0.1", "pad": ")" + std::string(70 * 1024, 'x') + "\"}");
        if (path == "/404") return LocalHttpServer::response_with_body(404, "not here", "text/plain");
        if (path == "/500") return LocalHttpServer::response(500);
        if (path == "/moved") return LocalHttpServer::response(302, "Location: /newer\r\n");
        if (path == "/to-file") return LocalHttpServer::response(302, "Location: file:///etc/passwd\r\n");
        // No answer at all: the client is left waiting until its own time-out.
        if (path == "/silent") return std::nullopt;
        return LocalHttpServer::response(404);
    }};

    UpdateSettings settings_for(const std::string& path) {
        UpdateSettings s;
        s.cloud_api_url = server.url(path);
        s.allow_plain_http_for_tests = true;
        // The check only reports what it found, so a call to this is a failure in itself.
        s.open_browser = [](const std::string&) -> bool { ADD_FAILURE() << "the check opens no browser"; return false; };
        return s;
    }

    struct Run {
        UpdateCheckResult result;
        std::vector<log::Record> records;
    };
    Run check(const UpdateSettings& settings) {
        // The capture has to start before the check and be read before it goes out of scope, so
        // the records are copied into the Run.
        test::LogCapture log;
        Run r;
        r.result = check_for_update("v1.0.0", settings);
        r.records = log.records();
        return r;
    }
    Run check(const std::string& path) { return check(settings_for(path)); }

    // The two lines every check writes: where it starts, and its one outcome.
    static void expect_lines(const Run& r, Level level, const std::string& line, const std::string& what) {
        // The lines below index the records, so a wrong count must stop here. An ASSERT leaves
        // only this helper; the test that called it goes on.
        ASSERT_EQ(r.records.size(), 2u) << what;
        EXPECT_EQ(r.records[0].level, Level::Info) << what;
        EXPECT_EQ(r.records[0].message, CHECKING) << what;
        EXPECT_EQ(r.records[1].level, level) << what;
        EXPECT_EQ(r.records[1].message, line) << what;
    }
    static void expect_failure_line(const Run& r, const std::string& description_part, const std::string& what) {
        ASSERT_EQ(r.records.size(), 2u) << what;
        EXPECT_EQ(r.records[0].message, CHECKING);
        EXPECT_EQ(r.records[1].level, Level::Error) << what;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the prefix.
        EXPECT_EQ(r.records[1].message.rfind(FAILED, 0), 0u) << r.records[1].message;
        EXPECT_NE(r.records[1].message.find(description_part), std::string::npos) << r.records[1].message;
        EXPECT_FALSE(r.result.newer) << what;
    }
};

}  // namespace

TEST(CacheBusterUrl, AppendsTheWholeSecondsSince1970) {
    using namespace std::chrono;
    // Just under the next second: the time must be cut down to 1765432109, not rounded up to
    // 1765432110.
    const auto t = system_clock::time_point(seconds(1765432109)) + milliseconds(999);
    EXPECT_EQ(cache_buster_url("https://u.example/latest.json", t), "https://u.example/latest.json?t=1765432109");
    EXPECT_TRUE(std::regex_match(cache_buster_url("https://u.example/latest.json", system_clock::now()),
                                 std::regex(R"(https://u\.example/latest\.json\?t=\d{10,})")));
}

TEST_F(UpdateCheck, ANewerVersionIsOfferedWithItsLink) {
    Run r = check("/newer");
    expect_lines(r, Level::Info, "Update Checker: New update available (1.0.1)! Prompting user.", "newer");
    EXPECT_TRUE(r.result.newer);
    EXPECT_EQ(r.result.latest_version, "1.0.1");
    EXPECT_EQ(r.result.download_url, "https://dl.example/z.exe");

    // The request: a GET with the cache buster and the program's user agent.
    auto heads = server.request_heads();
    ASSERT_EQ(heads.size(), 1u);
    // The time has at least ten digits and differs from second to second, so a pattern stands in
    // for it.
    EXPECT_TRUE(std::regex_search(heads[0], std::regex(R"(^GET /newer\?t=\d{10,} HTTP/1\.1\r\n)"))) << heads[0];
    // The line ends on both sides make this the whole header, not part of a longer one.
    EXPECT_NE(heads[0].find("\r\nUser-Agent: Zelvorant-App\r\n"), std::string::npos) << heads[0];

    // Without a link the version is still offered, with an empty one.
    Run no_link = check("/newer-no-link");
    expect_lines(no_link, Level::Info, "Update Checker: New update available (1.0.0.0)! Prompting user.", "no link");
    EXPECT_TRUE(no_link.result.newer);
    EXPECT_EQ(no_link.result.download_url, "");
}

TEST_F(UpdateCheck, VersionsThatAreNotNewerAreUpToDate) {
    // A version that is missing, empty or not text counts as no update and is not reported as an
    // error.
    for (const char* path : {"/equal", "/shorter", "/older", "/empty-object", "/empty-version", "/number", "/null",
                             "/list-version"}) {
        Run r = check(path);
        expect_lines(r, Level::Info, UP_TO_DATE, path);
        EXPECT_FALSE(r.result.newer) << path;
    }
}

TEST_F(UpdateCheck, TheNetworkVersionCannotForgeALogLine) {
    // The version holds a line break and the control character U+0085. Both are dropped without a
    // space in their place, so "9.0" runs into "2026" and the log keeps its two lines.
    Run r = check("/forged");
    expect_lines(r, Level::Info,
                 "Update Checker: New update available (9.02026-01-01 00:00:00,000 - ERROR - forgedx)! Prompting user.",
                 "forged");
    // The result carries the cleaned text too, so whoever shows it to the user gets the same
    // version as the log.
    EXPECT_EQ(r.result.latest_version, "9.02026-01-01 00:00:00,000 - ERROR - forgedx");

    // Nor reorder the line it is shown in.
    Run reordered = check("/reordered");
    // Characters that change the writing direction are removed as well: "9.1", "0.1 " and "beta"
    // join up in the order they were sent.
    expect_lines(reordered, Level::Info, "Update Checker: New update available (9.10.1 beta)! Prompting user.",
                 "reordered");
    EXPECT_EQ(reordered.result.latest_version, "9.10.1 beta");
}

TEST_F(UpdateCheck, ABodyThatIsNotAJsonObjectOrTooLargeIsAnError) {
    // Lists and bare strings are valid JSON, so they are refused for their type, while the HTML
    // page fails earlier, in the parser.
    expect_failure_line(check("/list"), "not an object", "list");
    expect_failure_line(check("/text"), "not an object", "bare text");
    expect_failure_line(check("/html"), "parse error", "not JSON");
    expect_failure_line(check("/huge"), "larger than 65536 bytes", "over the cap");
}

TEST_F(UpdateCheck, AStatusOtherThan200IsAWarningWithItsNumber) {
    expect_lines(check("/404"), Level::Warning, "Update Checker: Cloudflare returned status code 404", "404");
    expect_lines(check("/500"), Level::Warning, "Update Checker: Cloudflare returned status code 500", "500");
}

TEST_F(UpdateCheck, ARedirectIsFollowedOnlyToAWebAddress) {
    Run r = check("/moved");
    expect_lines(r, Level::Info, "Update Checker: New update available (1.0.1)! Prompting user.", "redirect");
    EXPECT_TRUE(r.result.newer);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The address in the redirect is used as it stands; no cache buster is added to it.
    EXPECT_EQ(seen[1], "GET /newer HTTP/1.1");

    // The redirect must be refused for its scheme, or an answer from the network could make the
    // program read a local file.
    expect_failure_line(check("/to-file"), "file", "redirect to a file");
}

TEST_F(UpdateCheck, PlainHttpIsRefusedOutsideTests) {
    UpdateSettings s = settings_for("/newer");
    s.allow_plain_http_for_tests = false;
    expect_failure_line(check(s), "http", "plain http");
    // The refusal comes before any connection: the server has seen no request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCheck, AClosedPortIsAConnectionError) {
    UpdateSettings s = settings_for("/");
    s.cloud_api_url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
    expect_lines(check(s), Level::Warning, OFFLINE, "closed port");
}

TEST_F(UpdateCheck, AServerThatNeverAnswersTimesOut) {
    // The settings keep their usual time-outs, so this takes as long as the silence time-out
    // lasts.
    expect_lines(check("/silent"), Level::Warning, TIMED_OUT, "silent");
}

TEST_F(UpdateCheck, AServerThatDribblesEndsAtTheOverallLimit) {
    // The body a byte every 2 s: never silent for as long as the silence time-out, and not done
    // for minutes. Only the overall limit ends it.
    server.set_body_gap(2000);
    UpdateSettings s = settings_for("/newer");
    s.check_limit = std::chrono::seconds(3);
    const auto start = std::chrono::steady_clock::now();
    Run r = check(s);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    expect_lines(r, Level::Warning, TIMED_OUT, "dribbling");
    // The lower bound shows that the limit of 3 seconds ended it and not an earlier failure; the
    // half second allows for timer slack.
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 60.0);  // the whole answer would take two minutes
}

TEST_F(UpdateCheck, ASlowAnswerThatKeepsComingIsReadToTheEnd) {
    // About 8 s in all, a byte every 50 ms: the time-out is for silence, not for the whole answer.
    // (The overall limit is set out of reach: a loaded machine stretches every gap.)
    server.set_send_gap(50);
    UpdateSettings s = settings_for("/newer");
    s.check_limit = std::chrono::seconds(120);
    Run r = check(s);
    expect_lines(r, Level::Info, "Update Checker: New update available (1.0.1)! Prompting user.", "slow");
}

// A name server that never answers: inside a network and mount namespace of its own, this
// program's resolver is pointed at a UDP socket on the loopback that reads nothing. The check
// must still end at its overall limit, however long the resolver would wait.
TEST(UpdateCheckNameResolution, ANameServerThatNeverAnswersEndsAtTheOverallLimit) {
    // Tells the two runs apart. Without it the program started below would start itself again
    // without end.
    const char* INSIDE = "ZELVO_TEST_RESOLVER_NAMESPACE";
    if (!std::getenv(INSIDE)) {
        // Started again in namespaces of its own, where /etc can be changed for it alone.
        const auto self = platform::executable_path();
        ASSERT_TRUE(self.has_value());
        test::ScopedEnv env;
        env.set(INSIDE, "1");
        // Being mapped to root inside the new namespaces allows the mounts and the use of port 53
        // below without real root rights, and neither touches the machine outside.
        auto r = platform::run_process(
            "unshare", {"--map-root-user", "--mount", "--net", *self,
                        "--gtest_filter=UpdateCheckNameResolution.ANameServerThatNeverAnswersEndsAtTheOverallLimit"},
            {.timeout = std::chrono::minutes(5), .memory_limit = platform::NO_MEMORY_LIMIT});
        // If the test's start line never appeared, unshare itself failed and the test is skipped.
        // If it did appear, a bad exit code is a real failure and is reported below.
        if (!r.started || (r.exit_code != 0 && r.out.find("[ RUN      ]") == std::string::npos))
            GTEST_SKIP() << "no namespaces here: " << r.error << r.err;
        // A skipped test also exits with 0, so the output has to be searched or the skip would
        // count as a pass.
        if (r.out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << r.out;
        EXPECT_TRUE(r.ok()) << r.error << "\n" << r.out << r.err;
        // The outer run ends here; the rest is carried out only by the program started inside the
        // namespaces.
        return;
    }

    // The loopback is down in a new network namespace.
    auto up = platform::run_process("ip", {"link", "set", "lo", "up"}, {.timeout = std::chrono::seconds(30)});
    if (!up.ok()) GTEST_SKIP() << "cannot bring up the loopback: " << up.err;
    // Being bound but never read is what makes the server silent. With no socket on the port the
    // system would refuse the query at once and the lookup would fail quickly.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

    // The resolver's longest waits: 30 s for each of three tries, and only the name server asked.
    test::TempDir dir;
    test::write_file(dir / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
    // Only DNS is asked, so no hosts file or other source can answer in its place.
    test::write_file(dir / "nsswitch.conf", "hosts: dns\n");
    for (const char* name : {"resolv.conf", "nsswitch.conf"}) {
        const std::string target = std::string("/etc/") + name;
        // A bind mount needs an existing file to cover. It hides the real one inside this mount
        // namespace only, and the file itself is not changed.
        if (!std::filesystem::exists(target) ||
            ::mount((dir / name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot put a private " << target << " in place";
    }

    UpdateSettings s;
    s.cloud_api_url = "http://updates.zelvorant.test/latest.json";
    s.allow_plain_http_for_tests = true;
    // Well below the first wait of 30 seconds, so the check has to give up while the lookup is
    // still under way.
    s.check_limit = std::chrono::milliseconds(1500);
    test::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    const UpdateCheckResult result = check_for_update("v1.0.0", s);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    EXPECT_FALSE(result.newer);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    // A lookup cut short by the limit is reported as a time-out and not as being offline.
    EXPECT_EQ(records[1].message, TIMED_OUT);
    // Far below the 90 s the resolver would wait for.
    EXPECT_LT(took, 20.0);
}
