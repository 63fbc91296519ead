// Catalogue benchmark: time from the catalogue request to the laid-out window's first paint,
// and the memory it takes, for the App and for the same cards built as plain Qt widgets.
// Each measurement runs in a fresh child process so that peak memory is its own.
#include <httplib.h>

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bench_support.hpp"
#include "event_loop.hpp"
#include "loopback_server.hpp"
#include "picture.hpp"
#include "toolkit/inspect.hpp"
#include "toolkit/page.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using namespace velmora::bench;
using velmora::testing::process_events;
using velmora::testing::run_task;
using velmora::testing::run_until;

// With no arguments the program is the parent: for each catalogue size it runs children through
// run_in_child, keeps the run of median time and prints the table and ratios. A child hosts the
// Backend and one client in the same process, and its five figures travel back as a single
// unlabelled line, so run_child and run_in_child must keep the same field order. Both measurements
// take the same steps: show an empty window, reset the peak, start the clock, load, wait for the
// paint, then read the memory.
constexpr int CATEGORIES = 20;
constexpr int REPEATS = 3;

// The backend: the catalogue, the badge and one icon per program, counting requests.
class Backend {
  public:
    // The route handler captures this, so a Backend has to stay at one address for as long as its
    // server runs.
    explicit Backend(int programs) {
        auto& http = server_.server();
        serve_pictures(http);
        // With a charset the loopback server does not gzip the reply (its gzip is far slower
        // than the transfer it saves), so the figures measure the client, not the test server.
        http.Get(catalogue_path, [this](const httplib::Request&, httplib::Response& reply) {
            // set_content copies the text, so a request adds a second copy of the catalogue to
            // this process, and the App and the floor both carry it in their peaks.
            reply.set_content(catalogue_, "application/json; charset=utf-8");
        });
        server_.start();
        // The links need the port; no client asks before the constructor returns.
        catalogue_ = make_catalogue(programs).dump();
    }

    std::string url(const std::string& path) const { return server_.url(path); }
    int badge_requests() const { return server_.request_count(badge_path); }
    // Whatever is neither the badge nor the catalogue counts as an icon: 502 requests with one of
    // each give 500. A new kind of request would have to be subtracted here too.
    int icon_requests() const {
        return server_.total_requests() - server_.request_count(badge_path) -
               server_.request_count(catalogue_path);
    }

  private:
    Json make_catalogue(int programs) const {
        Json catalogue = Json::object();
        // The categories go in first because ordered_json keeps insertion order, which fixes the
        // order of the tabs. It also means that with 5 programs categories 5 to 19 are present but
        // empty.
        for (int category = 0; category < CATEGORIES; ++category) {
            catalogue["Категория " + std::to_string(category)] = Json::object();
        }
        // Programs are dealt out in turn, so number 43 lands in category 3. The categories come
        // out equal in size: 25 programs each at 500, 250 each at 5000.
        for (int index = 0; index < programs; ++index) {
            const auto category = "Категория " + std::to_string(index % CATEGORIES);
            const auto name = "Программа " + std::to_string(index);
            catalogue[category]["installer_" + std::to_string(index)] = {
                {"name", name},
                {"description", "Описание программы " + std::to_string(index) +
                                    ": небольшая утилита для повседневной работы."},
                {"version", "1." + std::to_string(index % 10) + ".0"},
                {"icon_url", url("/icons/" + std::to_string(index) + ".png")},
                {"install_args", index % 3 == 0 ? "" : "/S"},
                {"download_link", url("/files/" + std::to_string(index) + ".exe")}};
        }
        return catalogue;
    }

    velmora::testing::LoopbackServer server_;
    std::string catalogue_;
};

// Memory is in kilobytes: peak_kb is the high-water mark of the whole process, server included,
// and delta_kb is the part above the baseline taken before the load. The request counts stay zero
// for the floor.
struct Figures {
    double milliseconds = 0;
    long peak_kb = 0;
    long delta_kb = 0;
    int badge_requests = 0;
    int icon_requests = 0;
};

Figures measure_app(const Backend& backend) {
    velmora::toolkit::Page page;
    page.window()->show();
    const auto app = std::make_shared<velmora::app::App>(velmora::app::AppServices{
        .base_api_url = backend.url(catalogue_path),
        .silent_installation_icon_url = backend.url(badge_path),
        .module_dir = QDir::tempPath().toStdString(),
        .sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        .installation_timeout_cycles = 1,
        .http_inactivity_timeout = 60s,
    });
    // The container is looked up through a function because it does not exist until the App has
    // made it; until then the answer is null.
    PaintWatch watch([&app]() -> QWidget* {
        return app->tabs_container ? velmora::toolkit::widget_of(*app->tabs_container) : nullptr;
    });
    // The page, the App object and the watch already exist here, so the added memory covers the
    // load and not their construction.
    const long baseline = reset_peak_kb();
    QElapsedTimer clock;
    clock.start();
    run_task(app->main(page), 60s);
    run_until([&] { return watch.painted; }, 60s);
    Figures figures;
    // The time is fixed before the wait below, so those 1500 ms do not count in it, while the
    // memory and request figures do include what arrives in them.
    figures.milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Images arrive after the first paint; let them land before counting and measuring.
    process_events(1500ms);
    figures.peak_kb = status_kb("VmHWM:");
    figures.delta_kb = figures.peak_kb - baseline;
    figures.badge_requests = backend.badge_requests();
    figures.icon_requests = backend.icon_requests();
    return figures;
}

// The url is taken by value because the coroutine suspends at the fetch and must not depend on a
// caller's temporary. The manager and the tabs are references and have to outlive the task.
QCoro::Task<> build_plain(QNetworkAccessManager& manager, QTabWidget& tabs, QString url) {
    const Json catalogue = co_await fetch_json(manager, url);
    // One icon and one badge serve every card, and copies of a QPixmap share their pixels, so the
    // floor neither fetches nor decodes pictures.
    const QPixmap icon = QPixmap::fromImage(QImage(48, 48, QImage::Format_ARGB32));
    const QPixmap badge = QPixmap::fromImage(QImage(32, 32, QImage::Format_ARGB32));
    for (const auto& [category, records] : catalogue.items()) {
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        for (const auto& [key, data] : records.items()) {
            column->addWidget(plain_card(data, icon, badge, false));
        }
        auto* scroll = new QScrollArea;
        // Ownership passes upwards: the layout gives the cards to list, setWidget gives list to
        // the scroll area and addTab gives that to the tabs, so nothing here needs a delete.
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        tabs.addTab(scroll, QString::fromStdString(category));
    }
}

Figures measure_floor(const Backend& backend) {
    QTabWidget tabs;
    tabs.resize(1200, 800);
    tabs.show();
    QNetworkAccessManager manager;
    // With no tabs yet, currentWidget is null; the first tab added becomes the current one, and
    // its paint is the one awaited.
    PaintWatch watch([&tabs] { return tabs.currentWidget(); });
    const long baseline = reset_peak_kb();
    QElapsedTimer clock;
    clock.start();
    run_task(build_plain(manager, tabs, QString::fromStdString(backend.url(catalogue_path))), 60s);
    run_until([&] { return watch.painted; }, 60s);
    Figures figures;
    figures.milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.peak_kb = status_kb("VmHWM:");
    figures.delta_kb = figures.peak_kb - baseline;
    return figures;
}

// The child: one measurement, printed as one line of numbers.
int run_child(int argc, char** argv, const std::string& what, int programs) {
    return run_measurement(argc, argv, [&] {
        const Backend backend(programs);
        // The backend is complete before either function starts its clock, so making the catalogue
        // is not timed. Any word other than "app" selects the floor.
        const Figures figures = what == "app" ? measure_app(backend) : measure_floor(backend);
        std::ostringstream line;
        line << figures.milliseconds << ' ' << figures.peak_kb << ' ' << figures.delta_kb << ' '
             << figures.badge_requests << ' ' << figures.icon_requests;
        return line.str();
    });
}

Figures run_in_child(const std::string& what, int programs) {
    std::istringstream numbers(line_from_child("--child " + what + " " + std::to_string(programs)));
    Figures figures;
    // Fields are read by position; a line that ends early leaves the remaining ones at zero.
    numbers >> figures.milliseconds >> figures.peak_kb >> figures.delta_kb >>
        figures.badge_requests >> figures.icon_requests;
    return figures;
}

// The median time of a few runs, with the memory of the run that gave it.
Figures median_of_runs(const std::string& what, int programs) {
    std::vector<Figures> runs;
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
        runs.push_back(run_in_child(what, programs));
    }
    std::sort(runs.begin(), runs.end(),
              [](const Figures& a, const Figures& b) { return a.milliseconds < b.milliseconds; });
    // For times of 900, 840 and 1100 ms the sorted order is 840, 900, 1100 and index 3 / 2 = 1
    // picks 900. An odd REPEATS gives a true middle.
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // This test has to come first: a child that fell through to the code below would start
    // children of its own.
    if (argc == 4 && std::string(argv[1]) == "--child") {
        return run_child(argc, argv, argv[2], std::stoi(argv[3]));
    }
    std::map<int, std::pair<Figures, Figures>> results;
    for (const int programs : {500, 5000}) {
        results[programs] = {median_of_runs("app", programs), median_of_runs("floor", programs)};
    }
    std::printf("%-8s %-6s %10s %10s %12s %8s %8s\n", "programs", "kind", "time ms", "peak MB",
                "added MB", "badge", "icons");
    const auto print = [](int programs, const char* kind, const Figures& figures) {
        std::printf("%-8d %-6s %10.1f %10.1f %12.1f %8d %8d\n", programs, kind,
                    figures.milliseconds, static_cast<double>(figures.peak_kb) / 1024.0,
                    static_cast<double>(figures.delta_kb) / 1024.0, figures.badge_requests,
                    figures.icon_requests);
    };
    for (const auto& [programs, app_and_floor] : results) {
        print(programs, "app", app_and_floor.first);
        print(programs, "floor", app_and_floor.second);
    }
    // Both keys must be among the sizes in the loop above, since operator[] would otherwise add a
    // pair of zeros and the ratios would divide by them.
    const auto& small = results[500];
    const auto& large = results[5000];
    std::printf("app / floor time: %.2fx at 500, %.2fx at 5000 (goal <= 1.0x)\n",
                small.first.milliseconds / small.second.milliseconds,
                large.first.milliseconds / large.second.milliseconds);
    // The cast makes this a floating-point division: 40960 over 102400 kB prints 0.40x, where
    // whole numbers would give 0.
    std::printf("app / floor added memory: %.2fx at 5000 (goal <= 0.5x)\n",
                static_cast<double>(large.first.delta_kb) / large.second.delta_kb);
    std::printf("app growth 500 -> 5000: %.1fx time, %.1fx added memory (linear: ~10x)\n",
                large.first.milliseconds / small.first.milliseconds,
                static_cast<double>(large.first.delta_kb) / small.first.delta_kb);
    return 0;
}
