// The application runner: target, poll, closing, and starting where there is no display.
#include <QCoro/QCoroTimer>
#include <QProcess>
#include <QWidget>
#include <stdexcept>

#include "log_capture.hpp"
#include "page_fixture.hpp"
#include "toolkit/app_runner.hpp"

namespace velmora::testing {
namespace {

// A type of its own lets the test tell the poll's exception from the target's plain runtime_error,
// which would not match PollStop if it escaped from run_app.
struct PollStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The caller's pointer is set before the first suspension, so the poll can reach the window while
// the application runs.
QCoro::Task<> build_then_fail(tk::Page& page, tk::Page*& seen) {
    seen = &page;
    page.title = "runner";
    auto text = std::make_shared<tk::Text>();
    text->value = "shown";
    co_await page.add(text);
    // The pause moves the failure to a later turn of the event loop, after the control has been
    // added.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("target broke");
}

TEST(Runner, TargetFailureIsLoggedAndTheWindowStaysUntilPollFails) {
    LogCapture log;
    tk::Page* seen = nullptr;
    int polls = 0;
    bool shown_after_failure = false;
    tk::RunOptions options;
    options.poll_interval = std::chrono::milliseconds(5);
    options.poll = [&] {
        // Twenty polls at 5 ms take about 100 ms, well beyond the target's 1 ms pause, so the
        // visibility is read after the failure. The final count also shows that no poll follows
        // the one that threw.
        if (++polls == 20) {
            shown_after_failure = seen && seen->window()->isVisible();
            throw PollStop("stop");
        }
    };
    EXPECT_THROW(tk::run_app([&](tk::Page& page) { return build_then_fail(page, seen); }, options),
                 PollStop);
    EXPECT_TRUE(shown_after_failure);
    EXPECT_EQ(polls, 20);
    EXPECT_TRUE(log.contains("error", "the application failed: target broke"));
}

// The wait lets the event loop get going, so the window is closed from inside it.
QCoro::Task<> close_soon(tk::Page& page) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    page.window()->close();
}

// Returning at all is the check; a runner that missed the closing would hang here.
TEST(Runner, ReturnsWhenTheWindowIsClosed) {
    tk::run_app([](tk::Page& page) { return close_soon(page); });
}

TEST(Runner, WithoutADisplayFailsWithAClearError) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because it could select a platform plugin that needs no display.
    // Only the child's environment changes.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    probe.setProcessEnvironment(environment);
    probe.start(VELMORA_NO_DISPLAY_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(30'000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 3);
    EXPECT_TRUE(probe.readAllStandardOutput().contains("no display server"));
}

}  // namespace
}  // namespace velmora::testing
