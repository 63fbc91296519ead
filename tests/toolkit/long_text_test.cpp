// Texts longer than their box: a one-line row cuts them short, a box wraps them, a tab
// label ends in an ellipsis, and nothing beside them is pushed out.
#include <QApplication>
#include <QHelpEvent>
#include <QTabBar>
#include <QToolTip>

#include "page_fixture.hpp"
#include "toolkit/rendering/row_layout.hpp"

namespace velmora::testing {
namespace {

struct FitCase {
    const char* label;
    std::vector<int> hints;
    std::vector<int> minimums;
    int available;
    std::vector<int> widths;
};

std::ostream& operator<<(std::ostream& out, const FitCase& fit) {
    return out << fit.label;
}

class FittedWidths : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedWidths, WidestItemsGiveWayFirst) {
    const auto& fit = GetParam();
    EXPECT_EQ(tk::detail::fitted_widths(fit.hints, fit.minimums, fit.available), fit.widths);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FittedWidths,
    ::testing::Values(FitCase{"room_to_spare", {100, 30, 0}, {10, 10, 0}, 200, {100, 30, 0}},
                      FitCase{"exact_fit", {100, 30}, {10, 10}, 130, {100, 30}},
                      FitCase{"long_beside_short", {400, 30, 32}, {10, 10, 32}, 300, {238, 30, 32}},
                      FitCase{"two_long_share", {400, 500, 30}, {10, 10, 10}, 330, {150, 150, 30}},
                      FitCase{"odd_pixel", {400, 400}, {10, 10}, 301, {151, 150}},
                      FitCase{"minimums_hold", {400, 32}, {10, 32}, 20, {10, 32}},
                      FitCase{"nothing", {}, {}, 0, {}}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// The tooltip that a pointer resting on `widget` brings up, empty when none.
QString tooltip_over(QWidget& widget, QPoint at) {
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    // A widget without a tooltip ignores the event; the last tip may still be fading out.
    return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
}

class LongTextTest : public PageTest {
  protected:
    LongTextTest() { QToolTip::hideText(); }

    // name, version, spacer, a 32-pixel badge: a card's title row.
    std::shared_ptr<tk::Row> title_row(const std::string& name, const std::string& version) {
        name_text = make<tk::Text>();
        name_text->value = name;
        name_text->tooltip = "Version " + version;
        version_text = make<tk::Text>();
        version_text->value = version;
        auto spacer = make<tk::Container>();
        spacer->expand = true;
        badge_box = make<tk::Container>();
        badge_box->width = 32;
        badge_box->height = 32;
        auto row = make<tk::Row>();
        row->controls = {name_text, version_text, spacer, badge_box};
        row->spacing = 5;
        return row;
    }

    std::shared_ptr<tk::Text> name_text;
    std::shared_ptr<tk::Text> version_text;
    std::shared_ptr<tk::Container> badge_box;
};

struct TitleCase {
    const char* label;
    std::string name;
    std::string version;
};

std::ostream& operator<<(std::ostream& out, const TitleCase& title) {
    return out << title.label;
}

class TitleRow : public LongTextTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleRow, CutsTheLongTextShortAndKeepsTheRestInPlace) {
    const auto& title = GetParam();
    auto row = add(title_row(title.name, title.version));
    QWidget* name = tk::widget_of(*name_text);
    QWidget* version = tk::widget_of(*version_text);
    const QRect badge = tk::widget_of(*badge_box)->geometry();
    EXPECT_EQ(badge.right(), tk::widget_of(*row)->width() - 1);
    EXPECT_LT(version->geometry().right(), badge.left());
    EXPECT_LT(name->geometry().right(), version->geometry().left());
    EXPECT_EQ(name->height(), name->sizeHint().height()) << "one line";
    const std::vector<std::pair<QWidget*, std::string>> texts = {{name, title.name},
                                                                 {version, title.version}};
    for (const auto& [text, whole] : texts) {
        SCOPED_TRACE(whole.substr(0, 10));
        // A short text beside a long one keeps its whole width.
        if (text->sizeHint().width() < 100) {
            EXPECT_EQ(text->width(), text->sizeHint().width());
        }
        const bool cut = text->width() < text->sizeHint().width();
        const QString tooltip = tooltip_over(*text, text->rect().center());
        EXPECT_EQ(tooltip.contains(QString::fromStdString(whole)), cut) << tooltip.toStdString();
        QToolTip::hideText();
    }
    EXPECT_TRUE(tooltip_over(*name, {1, 1}).contains("Version ")) << "its own tooltip stays";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TitleRow,
    ::testing::Values(TitleCase{"unbroken_name", std::string(200, 'N'), "1.0"},
                      TitleCase{"name_with_blanks",
                                "a name of many words that goes on and on for longer than a row",
                                "1.0"},
                      TitleCase{"unbroken_version", "Editor", std::string(106, '9')},
                      TitleCase{"both_long", std::string(200, 'N'), std::string(200, '9')}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST_F(LongTextTest, BoxWrapsAnUnbrokenTextInsideItsWidth) {
    auto text = make<tk::Text>();
    text->value = std::string(2000, 'D');
    auto box = make<tk::Container>();
    box->margin = tk::Margin{.left = 10};
    box->content = text;
    auto list = make<tk::ListView>();
    list->controls = {box};
    list->expand = true;
    add(list);
    QWidget* label = tk::widget_of(*text);
    const QRect in_window(label->mapTo(page.window(), QPoint(0, 0)), label->size());
    EXPECT_LE(in_window.right(), page.window()->width() - 1);
    EXPECT_GT(label->height(), 10 * label->fontMetrics().height());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_TRUE(tooltip_over(*label, {10, 10}).isEmpty()) << "nothing is cut short";
}

TEST_F(LongTextTest, TabLabelEndsInAnEllipsisAndTheOthersStayWhole) {
    page.window_width = 1200;
    auto strip = make<tk::TabStrip>();
    strip->expand = true;
    strip->scrollable = true;
    const std::vector<std::string> names = {"Tools", std::string(5000, 'C'), "R&D"};
    for (const auto& name : names) {
        auto tab = make<tk::Tab>();
        tab->text = name;
        tab->content = make<tk::Text>();
        strip->tabs.edit().push_back(tab);
    }
    add(strip);
    auto* bar = tk::widget_of(*strip)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->tabText(0), "Tools");
    EXPECT_EQ(bar->tabText(2), "R&&D") << "an ampersand is shown, not read as a shortcut";
    EXPECT_TRUE(bar->tabToolTip(0).isEmpty());
    EXPECT_TRUE(bar->tabToolTip(1).contains(QString(5000, 'C')));
    for (int index = 0; index < bar->count(); ++index) {
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(index))) << "tab " << index;
    }
}

}  // namespace
}  // namespace velmora::testing
