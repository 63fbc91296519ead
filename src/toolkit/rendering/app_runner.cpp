// The application runner: the window of one page and the loop that ends with it.
#include "toolkit/app_runner.hpp"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <memory>

#include "platform/logger.hpp"
#include "toolkit/rendering/display_check.hpp"

namespace velmora::toolkit {

namespace {

std::unique_ptr<QApplication> application_if_missing() {
    if (QCoreApplication::instance()) {
        return nullptr;
    }
    detail::require_display();
    // Qt keeps references to these for the application's life.
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// Ends the loop when the window is closed.
class CloseWatcher : public QObject {
  public:
    explicit CloseWatcher(QEventLoop& loop) : loop_(loop) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            loop_.quit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop& loop_;
};

// Long enough for a download or an installer's wait to notice the window has gone.
constexpr std::chrono::seconds background_limit{10};

}  // namespace

void run_app(Target target, RunOptions options) {
    const auto own_application = application_if_missing();
    auto page = std::make_unique<Page>();
    QWidget& window = *page->window();
    QEventLoop loop;
    CloseWatcher watcher(loop);
    window.installEventFilter(&watcher);
    window.show();

    std::exception_ptr poll_failure;
    QTimer poll_timer;
    if (options.poll) {
        poll_timer.setInterval(options.poll_interval);
        QObject::connect(&poll_timer, &QTimer::timeout, &poll_timer, [&] {
            try {
                options.poll();
            } catch (...) {
                poll_failure = std::current_exception();
                poll_timer.stop();
                window.close();
            }
        });
        poll_timer.start();
    }
    try {
        start_background(target(*page), "the application");
    } catch (const std::exception& error) {
        platform::logger().error("the application failed: {}", error.what());
    }
    if (window.isVisible() && !poll_failure) {
        loop.exec();
    }
    window.removeEventFilter(&watcher);
    window.hide();
    poll_timer.stop();
    page.reset();
    finish_background(background_limit);
    if (poll_failure) {
        std::rethrow_exception(poll_failure);
    }
}

}  // namespace velmora::toolkit
