/*
 * Checks the path of log text into a Tk text box, first through update_log_widget directly and
 * then through GuiHandler with loggers attached. The box keeps a limited tail of the text, stays
 * read-only and scrolls to its end. Records logged through the handler reach the box while the
 * event loop runs, so those tests pump events before they read it.
 */
#include "ui/shell/gui_handler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "support/display_required.h"
#include "tk/interp.h"
#include "ui/widgets/widgets.h"

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

class LogBox : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = tk::Interp::create();
        if (!started.interp) ZELVO_NO_DISPLAY() << started.error;
        in = std::move(started.interp);
        // Tk ignores inserts into a disabled text widget, so an update has to enable the box for
        // its write and disable it again.
        ASSERT_TRUE((*in)("text", ".log", "-state", "disabled").ok);
        (*in)("pack", ".log");
        in->update();
    }
    std::string content() { return in->text(".log", "get", "1.0", "end"); }
    // A result that is no number becomes -1, which no expected count matches.
    long chars() { return (*in)(".log", "count", "-chars", "1.0", "end").value.as_int().value_or(-1); }
    // Runs the event loop until `done` or the time is up.
    template <class F>
    void pump_until(F done, std::chrono::milliseconds limit = 5s) {
        auto until = std::chrono::steady_clock::now() + limit;
        // Running out of time is not reported here; callers check the content afterwards.
        while (!done() && std::chrono::steady_clock::now() < until) {
            in->do_one_event(false);
            std::this_thread::sleep_for(1ms);
        }
    }

    std::unique_ptr<tk::Interp> in;
};

}  // namespace

TEST_F(LogBox, KeepsTheLastFiftyThousandCharactersAndShowsTheEnd) {
    update_log_widget(*in, ".log", std::string(30000, 'a') + "\n");
    EXPECT_EQ(chars(), 30001 + 1);  // Tk's own final line break
    update_log_widget(*in, ".log", std::string(30000, 'b') + "\nlast\n");
    // The limit includes Tk's final line break: 30001 + 30006 + 1 = 60008 characters, so the
    // oldest 10008 go.
    EXPECT_EQ(chars(), 50000);
    std::string c = content();
    EXPECT_TRUE(c.ends_with("bbb\nlast\n\n"));
    // The 7 stands for the six characters of "\nlast\n" and Tk's final line break. What is left of
    // the first batch fills 19993 places before the first b.
    EXPECT_EQ(c.find('b'), 50000u - 30000 - 7) << "the cut falls inside the first batch";
    EXPECT_EQ(in->text(".log", "cget", "-state"), "disabled");
    in->update();
    // Tk gives an empty bbox for a character that is not visible; the update before it brings the
    // layout up to date.
    EXPECT_FALSE(in->text(".log", "bbox", "end-1c").empty()) << "the end is in view";

    // One batch longer than the limit keeps only its own tail.
    update_log_widget(*in, ".log", std::string(70000, 'c') + "\n");
    EXPECT_EQ(chars(), 50000);
    // Two of the 50000 characters are line breaks, the batch's own and Tk's.
    EXPECT_EQ(content().find_first_not_of('c'), 49998u);
}

TEST_F(LogBox, AnEmptyMessageIsAnEmptyLineAndAMissingBoxIsNoError) {
    update_log_widget(*in, ".log", "\n");
    EXPECT_EQ(content(), "\n\n");
    update_log_widget(*in, ".gone", "text\n");
}

TEST_F(LogBox, RecordsFromEightThreadsAllArriveWholeAndTheLastOnesShowAfterAQuietTime) {
    log::Logger& lg = log::get_logger("gui_handler_test");
    lg.set_level(log::Level::Info);
    lg.propagate = false;
    auto handler = std::make_shared<GuiHandler>(std::string(".log"));
    lg.add_handler(handler);

    constexpr int THREADS = 8, PER_THREAD = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&lg, t] {
            for (int i = 0; i < PER_THREAD; ++i) lg.info("thread " + std::to_string(t) + " record " + std::to_string(i));
        });
    // No events are handled during the joins, so a handler that waited for the window would hang
    // here.
    for (auto& th : threads) th.join();
    // Nothing is logged any more: the quiet time alone must bring the rest into the box.
    auto lines = [&] {
        std::string c = content();
        // One line break is Tk's own and belongs to no record.
        return std::count(c.begin(), c.end(), '\n') - 1;
    };
    pump_until([&] { return lines() >= THREADS * PER_THREAD; });
    lg.remove_handler(handler);

    std::istringstream text(content());
    std::vector<int> next(THREADS, 0);
    int n = 0;
    for (std::string line; std::getline(text, line) && !line.empty(); ++n) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d record %d", &t, &i), 2) << line;
        // Comparing the whole line catches trailing text that sscanf would accept.
        ASSERT_EQ(line, "thread " + std::to_string(t) + " record " + std::to_string(i));
        // Threads may interleave, but each thread's records must keep their order without gaps or
        // repeats.
        ASSERT_EQ(i, next[t]++);
    }
    EXPECT_EQ(n, THREADS * PER_THREAD);
}

TEST_F(LogBox, FeedsTheWidgetSetsTextBox) {
    ui::MainWindow main(*in, {});
    ui::TextBox box(main, {});
    box.pack();
    box.set_read_only(true);
    log::Logger& lg = log::get_logger("gui_handler_textbox_test");
    lg.set_level(log::Level::Info);
    lg.propagate = false;
    auto handler = std::make_shared<GuiHandler>(box);
    lg.add_handler(handler);
    lg.info("first");
    lg.info("second");
    pump_until([&] { return box.get() == "first\nsecond\n"; });
    lg.remove_handler(handler);
    EXPECT_EQ(box.get(), "first\nsecond\n");
    EXPECT_TRUE(box.read_only());
}
