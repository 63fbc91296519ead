// Single-tab catalogue benchmark: one category of N records with 300-character descriptions,
// served from loopback, shown by the App through the real runner and, up to 20,000, by
// eager plain Qt widgets (the floor). For each it gives the time from the catalogue reply
// to the first painted card, the memory added, the longest stall of the event loop during
// the load, scrolling top to bottom in 100 steps, and the time from a close request to the
// end of the teardown. Each measurement runs in a fresh child process.
#include <httplib.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/app.hpp"
#include "bench_support.hpp"
#include "event_loop.hpp"
#include "loopback_server.hpp"
#include "picture.hpp"
#include "toolkit/app_runner.hpp"
#include "toolkit/inspect.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using namespace velmora::bench;
using Clock = std::chrono::steady_clock;

constexpr int SCROLL_STEPS = 100;
constexpr std::size_t DESCRIPTION_LENGTH = 300;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// 300 characters of words whose lengths follow the record, so that cards wrap differently.
std::string description_of(int index) {
    std::string text = "Program " + std::to_string(index) + ":";
    for (int word = 0; text.size() < DESCRIPTION_LENGTH; ++word) {
        text += ' ' + std::string(static_cast<std::size_t>(2 + (index * 7 + word * 3) % 9),
                                  'a' + word % 26);
    }
    text.resize(DESCRIPTION_LENGTH);
    return text;
}

// One category of `records` programs; notes when the catalogue was asked for.
class Backend {
  public:
    explicit Backend(int records) {
        serve_pictures(server_.server());
        // A charset keeps the loopback server from gzipping the reply.
        server_.server().Get(
            catalogue_path, [this](const httplib::Request&, httplib::Response& reply) {
                requested_ = Clock::now().time_since_epoch().count();
                // Served from the one copy: the server's memory is not the App's.
                reply.set_content_provider(
                    catalogue_.size(), "application/json; charset=utf-8",
                    [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        return sink.write(catalogue_.data() + offset,
                                          std::min<std::size_t>(length, 1 << 16));
                    });
            });
        server_.start();
        // Written record by record: an ordered_json object of 100,000 members would look
        // each key up linearly.
        catalogue_ = R"({"Все программы":{)";
        for (int index = 0; index < records; ++index) {
            const Json record = {
                {"name", "Программа " + std::to_string(index)},
                {"description", description_of(index)},
                {"version", "1." + std::to_string(index % 10) + ".0"},
                {"icon_url", url("/icons/" + std::to_string(index) + ".png")},
                {"install_args", index % 3 == 0 ? "" : "/S"},
                {"download_link", url("/files/" + std::to_string(index) + ".exe")}};
            catalogue_ += (index == 0 ? "" : ",") +
                          Json("installer_" + std::to_string(index)).dump() + ":" + record.dump();
        }
        catalogue_ += "}}";
    }

    std::string url(const std::string& path) const { return server_.url(path); }
    bool requested() const { return requested_ != 0; }
    Clock::time_point requested_at() const {
        return Clock::time_point(Clock::duration(requested_.load()));
    }

  private:
    velmora::testing::LoopbackServer server_;
    std::string catalogue_;
    std::atomic<Clock::rep> requested_{0};
};

// The longest gap between the ticks of a 1 ms timer: how long the loop could not turn.
class StallWatch {
  public:
    StallWatch() {
        ticks_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, milliseconds_between(last_, now));
            last_ = now;
        });
    }
    void start() {
        last_ = Clock::now();
        longest_ = 0;
        ticks_.start(1);
    }
    double stop() {
        ticks_.stop();
        return longest_;
    }

  private:
    QTimer ticks_;
    Clock::time_point last_;
    double longest_ = 0;
};

struct Figures {
    double paint_ms = 0;
    double added_mb = 0;
    double stall_ms = 0;
    double scroll_ms = 0;
    double worst_frame_ms = 0;
    double close_ms = 0;
};

std::string as_line(const Figures& figures) {
    std::ostringstream line;
    line << figures.paint_ms << ' ' << figures.added_mb << ' ' << figures.stall_ms << ' '
         << figures.scroll_ms << ' ' << figures.worst_frame_ms << ' ' << figures.close_ms;
    return line.str();
}

Figures from_line(const std::string& text) {
    std::istringstream line(text);
    Figures figures;
    line >> figures.paint_ms >> figures.added_mb >> figures.stall_ms >> figures.scroll_ms >>
        figures.worst_frame_ms >> figures.close_ms;
    return figures;
}

double added_mb(long baseline_kb) {
    return static_cast<double>(status_kb("VmHWM:") - baseline_kb) / 1024.0;
}

// Scrolls from top to bottom in SCROLL_STEPS steps (more if the bottom moves as heights are
// measured). A frame is the step until the viewport has been drawn; the loop runs between
// frames. Gives the total time and the worst frame.
std::pair<double, double> scroll_through(QAbstractScrollArea& area) {
    QScrollBar& bar = *area.verticalScrollBar();
    double worst = 0;
    const auto start = Clock::now();
    for (int step = 1; step <= SCROLL_STEPS || bar.value() < bar.maximum(); ++step) {
        const auto frame = Clock::now();
        bar.setValue(static_cast<int>(static_cast<qint64>(bar.maximum()) *
                                      std::min(step, SCROLL_STEPS) / SCROLL_STEPS));
        QCoreApplication::sendPostedEvents();
        area.viewport()->repaint();
        worst = std::max(worst, milliseconds_between(frame, Clock::now()));
        QCoreApplication::processEvents();
    }
    return {milliseconds_between(start, Clock::now()), worst};
}

velmora::app::AppServices services_for(const Backend& backend) {
    return velmora::app::AppServices{
        .base_api_url = backend.url(catalogue_path),
        .silent_installation_icon_url = backend.url(badge_path),
        .module_dir = QDir::tempPath().toStdString(),
        .sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        .installation_timeout_cycles = 1,
        .http_inactivity_timeout = 60s,
    };
}

QAbstractScrollArea* list_area(const velmora::app::App& app) {
    const auto& tabs = app.tabs_container->tabs();
    if (tabs.empty()) {
        return nullptr;
    }
    const auto body =
        velmora::toolkit::control_cast<velmora::toolkit::Container>(tabs[0]->content());
    return dynamic_cast<QAbstractScrollArea*>(velmora::toolkit::widget_of(*body->content()));
}

// The App in the real runner: load, first paint, scroll, then a close request. With
// `close_early`, the close comes `close_early` after the catalogue request instead.
Figures measure_app(const Backend& backend, std::optional<std::chrono::milliseconds> close_early) {
    Figures figures;
    const long baseline = reset_peak_kb();
    auto app = std::make_shared<velmora::app::App>(services_for(backend));
    StallWatch stalls;
    Clock::time_point close_requested;
    PaintWatch watch([&app]() -> QWidget* {
        const auto& programs = app->programs;
        return programs.empty() || !programs[0]->card
                   ? nullptr
                   : velmora::toolkit::widget_of(*programs[0]->card);
    });
    auto script = [&](QWidget& window) -> QCoro::Task<> {
        stalls.start();
        while (!backend.requested()) {
            co_await QCoro::sleepFor(1ms);
        }
        if (close_early) {
            while (Clock::now() < backend.requested_at() + *close_early) {
                co_await QCoro::sleepFor(1ms);
            }
            figures.stall_ms = stalls.stop();
            close_requested = Clock::now();
            window.close();
            co_return;
        }
        while (!watch.painted) {
            co_await QCoro::sleepFor(1ms);
        }
        figures.paint_ms = milliseconds_between(backend.requested_at(), Clock::now());
        figures.stall_ms = stalls.stop();
        co_await QCoro::sleepFor(200ms);  // the icons of the first cards land
        std::tie(figures.scroll_ms, figures.worst_frame_ms) = scroll_through(*list_area(*app));
        figures.added_mb = added_mb(baseline);
        close_requested = Clock::now();
        window.close();
    };
    velmora::toolkit::run_app([&](velmora::toolkit::Page& page) -> QCoro::Task<> {
        velmora::toolkit::start_background(script(*page.window()), "the benchmark script");
        co_await app->main(page);
    });
    app.reset();
    figures.close_ms = milliseconds_between(close_requested, Clock::now());
    return figures;
}

// The floor: the same cards as plain widgets in one scroll area, all built at once.
Figures measure_floor(const Backend& backend) {
    Figures figures;
    const long baseline = reset_peak_kb();
    auto window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    auto* area = new QScrollArea(window.get());
    area->setGeometry(250, 48, 700, 752);
    area->setWidgetResizable(true);
    window->show();
    QNetworkAccessManager manager;
    QWidget* first_card = nullptr;
    PaintWatch watch([&first_card] { return first_card; });
    StallWatch stalls;
    stalls.start();
    auto build = [&]() -> QCoro::Task<> {
        const Json catalogue =
            co_await fetch_json(manager, QString::fromStdString(backend.url(catalogue_path)));
        const QPixmap icon = QPixmap::fromImage(QImage(48, 48, QImage::Format_ARGB32));
        const QPixmap badge = QPixmap::fromImage(QImage(32, 32, QImage::Format_ARGB32));
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        for (const auto& [key, data] : catalogue.begin().value().items()) {
            layout->addWidget(plain_card(data, icon, badge, true));
        }
        first_card = layout->itemAt(0)->widget();
        area->setWidget(column);
    };
    velmora::testing::run_task(build(), 3600s);
    velmora::testing::run_until([&] { return watch.painted; }, 3600s);
    figures.paint_ms = milliseconds_between(backend.requested_at(), Clock::now());
    figures.stall_ms = stalls.stop();
    std::tie(figures.scroll_ms, figures.worst_frame_ms) = scroll_through(*area);
    figures.added_mb = added_mb(baseline);
    const auto close_requested = Clock::now();
    window->close();
    window.reset();
    figures.close_ms = milliseconds_between(close_requested, Clock::now());
    return figures;
}

Figures run_in_child(const std::string& what, int records) {
    return from_line(line_from_child("--child " + what + " " + std::to_string(records)));
}

void print(int records, const char* kind, const Figures& figures) {
    std::printf("%-8d %-11s %10.1f %9.1f %9.1f %10.1f %11.1f %9.1f\n", records, kind,
                figures.paint_ms, figures.added_mb, figures.stall_ms, figures.scroll_ms,
                figures.worst_frame_ms, figures.close_ms);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        const std::string what = argv[2];
        const int records = std::stoi(argv[3]);
        return run_measurement(argc, argv, [&] {
            const Backend backend(records);
            if (what == "floor") {
                return as_line(measure_floor(backend));
            }
            return as_line(
                measure_app(backend, what == "app-close" ? std::optional(300ms) : std::nullopt));
        });
    }
    std::printf("%-8s %-11s %10s %9s %9s %10s %11s %9s\n", "records", "kind", "paint ms",
                "added MB", "stall ms", "scroll ms", "worst frame", "close ms");
    std::map<int, Figures> app;
    std::map<int, Figures> floor;
    for (const int records : {1'000, 10'000, 20'000, 100'000}) {
        app[records] = run_in_child("app", records);
        print(records, "app", app[records]);
        const Figures early = run_in_child("app-close", records);
        std::printf("%-8d %-11s %10s %9s %9.1f %10s %11s %9.1f\n", records, "app, closed", "", "",
                    early.stall_ms, "", "", early.close_ms);
        if (records <= 20'000) {
            floor[records] = run_in_child("floor", records);
            print(records, "floor", floor[records]);
        }
        std::fflush(stdout);
    }
    const auto per_record = [](const Figures& figures, double Figures::*field, int records) {
        return figures.*field / records;
    };
    std::printf(
        "app at 100,000: first paint %.0f ms (goal <= 1000), added %.0f MB (<= 300), "
        "stall %.0f ms (<= 50), worst frame %.1f ms (<= 16), close %.0f ms (<= 1000)\n",
        app[100'000].paint_ms, app[100'000].added_mb, app[100'000].stall_ms,
        app[100'000].worst_frame_ms, app[100'000].close_ms);
    std::printf("app growth 1,000 -> 100,000 per record: %.2fx time, %.2fx memory (goal <= 1.3x)\n",
                per_record(app[100'000], &Figures::paint_ms, 100'000) /
                    per_record(app[1'000], &Figures::paint_ms, 1'000),
                per_record(app[100'000], &Figures::added_mb, 100'000) /
                    per_record(app[1'000], &Figures::added_mb, 1'000));
    std::printf("app / floor first paint at 20,000: %.3fx (goal <= 0.2x)\n",
                app[20'000].paint_ms / floor[20'000].paint_ms);
    return 0;
}
