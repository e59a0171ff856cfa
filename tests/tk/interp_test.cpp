/*
 * Tests the Tcl interpreter wrapper, from its start through commands, timers and errors to its
 * end, and the hook that answers message boxes in place of the user. Most tests start an
 * interpreter without Tk through bare(), so they need no display. A thread can hold one
 * interpreter at a time, so each test keeps its own in a local variable and lets it go before
 * another starts.
 */
#include "tk/interp.h"
#include "tk/message_box.h"

#include "support/display_required.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zelvo::tk {
namespace {

// A failed start is recorded with its reason but does not end the test, since gtest's ASSERT
// macros cannot be used in a function that returns a value. The caller then holds a null pointer.
std::unique_ptr<Interp> bare() {
    auto started = Interp::create({.with_tk = false});
    EXPECT_TRUE(started.interp) << started.error;
    return std::move(started.interp);
}

TEST(Interp, OneAtATimePerThreadAndAgainAfterwards) {
    // Each round ends by destroying `in`, which is what lets the next round start; the second
    // start inside the round must fail while `in` lives.
    for (int round = 0; round < 3; ++round) {
        auto in = bare();
        ASSERT_TRUE(in);
        EXPECT_EQ(Interp::current(), in.get());
        auto second = Interp::create({.with_tk = false});
        EXPECT_FALSE(second.interp);
        EXPECT_FALSE(second.error.empty());
    }
    EXPECT_EQ(Interp::current(), nullptr);
}

TEST(Interp, WordsAreNeverEvaluated) {
    test::TempDir dir;
    auto in = bare();
    auto cwd = std::filesystem::current_path();
    // Were a word evaluated, touch would make x or y in the current folder, so that is moved to
    // the temporary one, where the checks below look for them.
    std::filesystem::current_path(dir.path());
    std::string name = "[exec touch x].jpg";
    in->call({"set", "v", name});
    auto r = in->call({"string", "length", in->get_var("v")});
    // This word holds both a variable and a command substitution, and has to be stored character
    // by character.
    in->call({"set", "w", "$v[exec touch y]"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.value.as_int(), static_cast<long long>(name.size()));
    EXPECT_EQ(in->get_var("v").str(), name);
    EXPECT_EQ(in->get_var("w").str(), "$v[exec touch y]");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "y"));
}

TEST(Interp, CommandsGetTheirArgumentsAndReturnValues) {
    auto in = bare();
    std::vector<std::string> seen;
    std::string cmd = in->create_command("join", [&](const Args& a) {
        std::string out;
        for (const auto& o : a) {
            seen.push_back(o.str());
            out += o.str();
        }
        return Obj(out);
    });
    // The second argument is one character outside the BMP, four bytes in UTF-8; the third would
    // run a command b if Tcl parsed it.
    auto r = in->call({cmd, "a", "\xF0\x9F\x98\x80", "[b]"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text(), "a\xF0\x9F\x98\x80[b]");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "\xF0\x9F\x98\x80", "[b]"}));
    in->delete_command(cmd);
    EXPECT_FALSE(in->call({cmd}).ok);
}

// Callback errors go to standard error and the diagnostic log, never to the program logger that
// feeds the processing page's log box and the run log.
TEST(Interp, AnExceptionEndsOnlyItsCommandAndIsReported) {
    test::LogCapture program;
    test::LogCapture log(log::root_logger());
    testing::internal::CaptureStderr();
    auto in = bare();
    std::string bad = in->create_command("bad", [](const Args&) -> Obj { throw std::runtime_error("boom"); });
    // An int is no std::exception and has no what(), so the report can only say "unknown error".
    std::string odd = in->create_command("odd", [](const Args&) -> Obj { throw 42; });
    auto r = in->call({bad});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text(), "boom");
    EXPECT_FALSE(in->call({odd}).ok);
    EXPECT_TRUE(in->call({"set", "still", "working"}).ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Exception in Tk callback (" + bad + "): boom\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Exception in Tk callback (" + odd + "): unknown error\n"), std::string::npos) << err;
    auto msgs = log.messages();
    // One message for each failing command, in call order; the `set` between them and the check
    // adds none.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_NE(msgs[0].find("boom"), std::string::npos);
    EXPECT_NE(msgs[1].find("unknown error"), std::string::npos);
    EXPECT_EQ(program.messages(), std::vector<std::string>{});
}

TEST(Interp, TimersRunOnceInOrderAndCanBeCancelled) {
    test::LogCapture program;
    test::LogCapture log(log::root_logger());
    auto in = bare();
    std::vector<int> ran;
    // The timers are made out of order on purpose. By delay they come due as 0, 20, 25 and 30 ms,
    // with the one at 10 cancelled, so `ran` becomes 1, 2, 3. The one at 20 throws before 2 and 3
    // are added, which shows that a failing timer does not stop the later ones.
    in->after(30, [&] { ran.push_back(3); });
    in->after(0, [&] { ran.push_back(1); });
    AfterId gone = in->after(10, [&] { ran.push_back(99); });
    bool idle = false;
    in->after_idle([&] { idle = true; });
    in->after(20, [&] { throw std::runtime_error("timer failed"); });
    in->after(25, [&] { ran.push_back(2); });
    in->after_cancel(gone);
    while (ran.size() < 3 || !idle) in->do_one_event(true);
    EXPECT_TRUE(idle);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(log.contains("Exception in Tk callback (after): timer failed"));
    EXPECT_FALSE(program.contains("Exception in Tk callback (after): timer failed"));
}

TEST(Interp, PendingTimersAreDroppedWithTheInterpreter) {
    bool ran = false;
    {
        auto in = bare();
        in->after(0, [&] { ran = true; });
        in->after_idle([&] { ran = true; });
    }
    auto again = bare();
    // Tcl keeps timers and idle callbacks per thread, not per interpreter, so anything the first
    // one left behind would run in this loop.
    for (int i = 0; i < 20; ++i) again->do_one_event(false);
    EXPECT_FALSE(ran);
}

TEST(Interp, WithoutADisplayTkSaysSo) {
    StartResult started;
    {
        test::ScopedEnv env;
        env.unset("DISPLAY");
        started = Interp::create();
    }
    EXPECT_FALSE(started.interp);
    EXPECT_TRUE(started.no_display);
    EXPECT_NE(started.error.find("display"), std::string::npos) << started.error;
    // The thread can start a working interpreter afterwards.
    EXPECT_TRUE(bare());
}

TEST(Interp, OtherDisplayClientsCannotSendScripts) {
    if (!std::getenv("DISPLAY")) ZELVO_NO_DISPLAY() << "no display";
    auto started = Interp::create();
    ASSERT_TRUE(started.interp) << started.error;
    // `info commands` answers with the names that match, so an empty text means that Tk's `send`,
    // by which one application runs scripts in another, is gone. The `winfo` check shows that Tk's
    // commands are otherwise there.
    EXPECT_EQ(started.interp->call({"info", "commands", "send"}).text(), "");
    EXPECT_EQ(started.interp->call({"info", "commands", "winfo"}).text(), "winfo");
}

TEST(MessageBoxes, AHookAnswersEveryKind) {
    std::vector<MessageBoxCall> calls;
    // The hook's result is the answer to a yes/no question: true for the title "yes please" alone,
    // so the two questions below get different answers.
    ScopedMessageBoxHook hook([&](const MessageBoxCall& c) {
        calls.push_back(c);
        return c.title == "yes please";
    });
    show_info("i", "info text");
    show_warning("w", "warning text", "");
    show_error("e", "error text", ".x");
    EXPECT_TRUE(ask_yes_no("yes please", "?"));
    EXPECT_FALSE(ask_yes_no("no", "?"));
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, MessageKind::Info);
    // show_info was given no parent, so the main window is recorded.
    EXPECT_EQ(calls[0].parent, ".");
    EXPECT_EQ(calls[1].kind, MessageKind::Warning);
    EXPECT_EQ(calls[1].parent, "");
    EXPECT_EQ(calls[2].kind, MessageKind::Error);
    EXPECT_EQ(calls[2].message, "error text");
    EXPECT_EQ(calls[3].kind, MessageKind::YesNo);
}

}  // namespace
}  // namespace zelvo::tk
