// velmora-bench-toolkit: the toolkit's costs for a page of program cards in tabs, each
// printed next to the same work done with plain Qt Widgets (the floor).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "event_loop.hpp"
#include "plain_cards.hpp"
#include "toolkit/controls.hpp"
#include "toolkit/inspect.hpp"
#include "toolkit/page.hpp"

namespace tk = velmora::toolkit;

namespace {

// The card counts passed in are divided by this as integers: 5,000 cards give 250 per tab and 500
// give 25. A count that is not a multiple of 20 would lose its remainder.
constexpr int tab_count = 20;
constexpr int repeats = 5;
constexpr int refresh_rounds = 200;
constexpr int burst_size = 10'000;
// Refused at once: pictures fail fast and the network stays out of the figures.
constexpr const char* icon_address = "http://127.0.0.1:9/icon.png";

template <class C>
std::shared_ptr<C> make() {
    return std::make_shared<C>();
}

// Handles what is pending without waiting for more. Several passes are made because handling one
// event can post another, as a layout change posts a repaint; calling this inside a timed block
// charges that work to the block.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double milliseconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    // Nanoseconds are divided as a double, so fractions survive: 2,500,000 ns gives 2.5.
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Needs at least one run, as an empty list has no middle. Five runs give the third smallest
// figure, so a single slow run does not shift the result; an even count gives the upper of the two
// middle figures.
double median_of(int runs, const std::function<double()>& measure) {
    std::vector<double> figures;
    for (int i = 0; i < runs; ++i) {
        figures.push_back(measure());
    }
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

std::shared_ptr<tk::Image> icon(double size) {
    auto image = make<tk::Image>();
    image->src = icon_address;
    image->width = size;
    image->height = size;
    image->fit = tk::ImageFit::contain;
    return image;
}

std::shared_ptr<tk::Text> text(std::string value) {
    auto shown = make<tk::Text>();
    shown->value = std::move(value);
    shown->tooltip = "Версия 1.0";
    return shown;
}

// A card of the application's shape; its checkbox is kept for the refresh figures.
std::shared_ptr<tk::Card> program_card(int number,
                                       std::vector<std::shared_ptr<tk::Checkbox>>& checkboxes) {
    // The title row ends up as name, version, spacer, badge; the expanding spacer takes the free
    // width between the version and the badge.
    auto title = make<tk::Row>();
    auto version = text("1.0");
    version->size = 13;
    auto name = text("Program " + std::to_string(number));
    name->color = "#1E88E5";
    title->controls = {name, version};
    title->spacing = 5;
    auto spacer = make<tk::Container>();
    spacer->expand = true;
    auto badge_image = icon(32);
    // Odd numbers get the green badge and even ones the grey.
    badge_image->color = number % 2 ? tk::colors::green_accent : tk::colors::grey;
    auto badge_row = make<tk::Row>();
    badge_row->controls = {badge_image};
    auto badge = make<tk::Container>();
    badge->content = badge_row;
    title->controls.edit().push_back(spacer);
    title->controls.edit().push_back(badge);
    auto description = make<tk::Container>();
    description->content = text("Описание программы");
    description->margin = tk::Margin{.left = 10};
    auto checkbox = make<tk::Checkbox>();
    checkbox->scale = 1.25;
    checkboxes.push_back(checkbox);
    auto tile = make<tk::ListTile>();
    tile->leading = icon(48);
    tile->title = title;
    tile->subtitle = description;
    tile->trailing = checkbox;
    auto card = make<tk::Card>();
    card->content = tile;
    return card;
}

// The checkboxes are stored in the order the cards were built, so front() belongs to the first
// card of the first tab.
struct ToolkitWindow {
    std::unique_ptr<tk::Page> page;
    std::vector<std::shared_ptr<tk::Checkbox>> checkboxes;
};

ToolkitWindow build_toolkit_cards(int cards_per_tab) {
    // The page lives on the heap, so the reference taken below stays good when the result is
    // moved.
    ToolkitWindow built{std::make_unique<tk::Page>(), {}};
    tk::Page& page = *built.page;
    page.window_width = 1200;
    page.window_height = 800;
    auto strip = make<tk::TabStrip>();
    strip->expand = true;
    strip->scrollable = true;
    std::vector<std::shared_ptr<tk::Tab>> tabs;
    for (int t = 0; t < tab_count; ++t) {
        auto list = make<tk::ListView>();
        list->width = 700;
        list->spacing = 10;
        list->padding = 10;
        for (int c = 0; c < cards_per_tab; ++c) {
            // Numbers run on across the tabs: with 25 cards per tab, card 4 of tab 3 is number 79.
            list->controls.edit().push_back(program_card(t * cards_per_tab + c, built.checkboxes));
        }
        auto body = make<tk::Container>();
        body->content = list;
        body->alignment = tk::Alignment::center;
        auto tab = make<tk::Tab>();
        tab->text = "Category " + std::to_string(t);
        tab->content = body;
        tabs.push_back(tab);
    }
    strip->tabs = tabs;
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {strip};
    // The whole tree is added before the window is shown, and settling afterwards means that
    // callers get a window whose pending layout and painting have had their turns.
    velmora::testing::run_task(page.add(stack));
    page.window()->show();
    settle();
    return built;
}

// The returned window is a temporary that dies inside the lambda, so the figure includes tearing
// the cards down as well as building and showing them.
double toolkit_build_and_show(int cards) {
    return milliseconds([cards] { build_toolkit_cards(cards / tab_count); });
}

double plain_build_and_show(int cards) {
    return milliseconds([cards] {
        // This window also goes out of scope inside the timed lambda, which keeps the floor
        // comparable with the toolkit's figure.
        auto built = velmora::bench::build_plain_cards(tab_count, cards / tab_count);
        built.window->show();
        settle();
    });
}

// Mean time of a page refresh after one checkbox write, in milliseconds.
double toolkit_refresh(int cards) {
    // Building stays outside the clock; only the rounds below are timed.
    auto built = build_toolkit_cards(cards / tab_count);
    auto& checkbox = *built.checkboxes.front();
    return milliseconds([&] {
               for (int i = 0; i < refresh_rounds; ++i) {
                   // Flipping the value gives each round a real change to carry to the screen.
                   checkbox.value = !checkbox.value();
                   velmora::testing::run_task(built.page->update());
                   settle();
               }
           }) /
           refresh_rounds;
}

// The counterpart of toolkit_refresh: setChecked schedules its own repaint, so no separate update
// call is needed, and settle carries it out. The total is divided by the rounds, so 300 ms over
// 200 rounds gives 1.5 ms.
double plain_refresh(int cards) {
    auto built = velmora::bench::build_plain_cards(tab_count, cards / tab_count);
    built.window->show();
    settle();
    QCheckBox& checkbox = *built.checkboxes.front();
    return milliseconds([&] {
               for (int i = 0; i < refresh_rounds; ++i) {
                   checkbox.setChecked(!checkbox.isChecked());
                   settle();
               }
           }) /
           refresh_rounds;
}

struct Burst {
    double ms;
    std::uint64_t syncs;
};

// Times one write followed by 10,000 refresh requests on a window of 500 cards, and counts the
// syncs they caused.
Burst toolkit_burst() {
    auto built = build_toolkit_cards(25);
    auto& checkbox = *built.checkboxes.front();
    // The counter is a running total, so the burst's share is the difference between two readings.
    // The first is taken after the build, whose syncs must not count.
    const auto before = tk::sync_count();
    const double ms = milliseconds([&] {
        checkbox.value = true;
        for (int i = 0; i < burst_size; ++i) {
            checkbox.update_in_background();
        }
        // Settling belongs to the timed work: the requests only ask for a refresh, and stopping
        // the clock earlier would miss what they left queued.
        settle();
    });
    return {ms, tk::sync_count() - before};
}

double plain_burst() {
    auto built = velmora::bench::build_plain_cards(tab_count, 25);
    built.window->show();
    settle();
    QCheckBox& checkbox = *built.checkboxes.front();
    return milliseconds([&] {
        checkbox.setChecked(true);
        for (int i = 0; i < burst_size; ++i) {
            // Qt merges repeated update() calls into few paint events, which makes this a
            // demanding floor for the burst.
            checkbox.update();
        }
        settle();
    });
}

// The ratio is toolkit over floor: 3 ms against 2 ms prints 1.50x, and a value below 1 means the
// toolkit was faster. The floor must not be zero.
void print(const char* what, double toolkit, double floor) {
    std::printf("%-46s %10.3f ms   floor %10.3f ms   ratio %6.2fx\n", what, toolkit, floor,
                toolkit / floor);
}

// A large offscreen screen, as the application's window needs, unless a platform is set.
void use_offscreen_platform(const QTemporaryDir& scratch) {
    // Any value that is set, even an empty one, is respected.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return;
    }
    QFile screens(scratch.filePath("offscreen.json"));
    screens.open(QIODevice::WriteOnly);
    screens.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,
                      "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.close();
    // Qt reads this variable while the QApplication is constructed, so this function has to run
    // before that.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
    // Declared before the application, so the directory with the screen file is removed only after
    // the application has gone.
    QTemporaryDir scratch;
    use_offscreen_platform(scratch);
    QApplication application(argc, argv);

    // Warm caches (fonts, styles) so the first figure is not an outlier.
    toolkit_build_and_show(500);
    plain_build_and_show(500);

    // Each figure is the median of five complete builds, with the toolkit's runs finished before
    // the floor's begin.
    const double build_toolkit = median_of(repeats, [] { return toolkit_build_and_show(5'000); });
    const double build_plain = median_of(repeats, [] { return plain_build_and_show(5'000); });
    print("build and show, 5,000 cards in 20 tabs", build_toolkit, build_plain);

    // Both toolkit figures are kept because their ratio is printed below. A cost independent of
    // the page's size would bring it near 1, a cost proportional to the cards near 10.
    const double refresh_5000 = toolkit_refresh(5'000);
    const double refresh_500 = toolkit_refresh(500);
    print("page refresh after one write, 5,000 cards", refresh_5000, plain_refresh(5'000));
    print("page refresh after one write, 500 cards", refresh_500, plain_refresh(500));
    std::printf("%-46s %10.2fx (goal: at most 2x)\n", "refresh 5,000 cards / 500 cards",
                refresh_5000 / refresh_500);

    const Burst burst = toolkit_burst();
    print("10,000 background refreshes of one control", burst.ms, plain_burst());
    // The cast matches %llu on platforms where std::uint64_t is a different integer type.
    std::printf("%-46s %10llu\n", "syncs for the burst",
                static_cast<unsigned long long>(burst.syncs));
    std::printf("%-46s %10.2fx (goal: at most 1.0x)\n", "build and show / floor",
                build_toolkit / build_plain);
    // The goals are only printed: missing one does not change the exit code.
    return 0;
}
