// Catalogue texts far longer than a card: the card keeps its width, and its badge and
// checkbox stay on screen and clickable.
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "app_fixture.hpp"
#include "toolkit/inspect.hpp"

namespace velmora::testing {
namespace {

using namespace toolkit;

struct LongTextCase {
    const char* label;
    std::string category;
    std::string name;
    std::string version;
    std::string description;
};

std::ostream& operator<<(std::ostream& out, const LongTextCase& test_case) {
    return out << test_case.label;
}

std::string words(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += (index == 0 ? "" : " ") + std::string("word");
    }
    return text;
}

// The rectangle of `widget` in the coordinates of `ancestor`.
QRect rect_in(const QWidget& widget, const QWidget& ancestor) {
    return {widget.mapTo(&ancestor, QPoint(0, 0)), widget.size()};
}

class LongTextTest : public AppFixture, public ::testing::WithParamInterface<LongTextCase> {
  protected:
    // The hostile program stands between two plain ones in the one tab.
    void run_with_hostile_program() {
        const auto& hostile = GetParam();
        Json category = Json::object();
        category["plain before"] = record("Editor");
        category["hostile"] =
            record(hostile.name, "", hostile.description, hostile.version, icon_url());
        category["plain after"] = record("Viewer");
        serve(Json{{hostile.category, category}});
        run_main();
        ASSERT_EQ(app->programs.size(), 3u);
        list_area = qobject_cast<QAbstractScrollArea*>(widget_of(*list_of(tabs().at(0))));
        ASSERT_NE(list_area, nullptr);
        process_events();
    }

    // The card's widget, the list scrolled down from its top until the card is realised.
    QWidget& card_widget(std::size_t index) const {
        const Card& card = *app->programs[index]->card;
        QScrollBar& bar = *list_area->verticalScrollBar();
        bar.setValue(0);
        process_events();
        while (widget_of(card) == nullptr && bar.value() < bar.maximum()) {
            bar.setValue(bar.value() + bar.pageStep());
            process_events();
        }
        return *widget_of(card);
    }

    QAbstractScrollArea* list_area = nullptr;
};

TEST_P(LongTextTest, CheckboxStaysInsideTheCardAndTakesAClick) {
    run_with_hostile_program();
    const QWidget* viewport = list_area->viewport();
    const int plain_width = card_widget(0).width();
    EXPECT_EQ(plain_width, viewport->width() - 2 * 10) << "the list's padding on either side";
    for (std::size_t index = 1; index < app->programs.size(); ++index) {
        SCOPED_TRACE(app->programs[index]->name.str().substr(0, 20));
        EXPECT_EQ(card_widget(index).width(), plain_width);
    }

    auto& program = *app->programs[1];
    const auto parts = CardParts::of(program.card);
    QWidget* checkbox = widget_of(*parts.checkbox);
    const QRect card = rect_in(card_widget(1), *viewport);
    for (const QWidget* part : {checkbox, widget_of(*parts.badge_image)}) {
        const QRect shown = rect_in(*part, *viewport);
        EXPECT_TRUE(card.contains(shown)) << "outside its card";
        EXPECT_GE(shown.left(), 0);
        EXPECT_LT(shown.right(), viewport->width()) << "past the list's right edge";
    }

    // Where the user scrolls to reach it: a long description makes a tall card.
    QScrollBar& bar = *list_area->verticalScrollBar();
    bar.setValue(bar.value() + rect_in(*checkbox, *viewport).center().y() - viewport->height() / 2);
    process_events();
    const QPoint at = checkbox->mapTo(page.window(), checkbox->rect().center());
    ASSERT_EQ(page.window()->childAt(at), checkbox) << "covered or clipped";
    QTest::mouseClick(page.window()->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(run_until([&] { return program.selected; }));
    EXPECT_FALSE(app->programs[0]->selected);
    EXPECT_FALSE(app->programs[2]->selected);
}

INSTANTIATE_TEST_SUITE_P(
    HostileTexts, LongTextTest,
    ::testing::Values(
        LongTextCase{"unbroken_name", "Tools", std::string(50, 'N'), "1.0", "about it"},
        LongTextCase{"unbroken_version", "Tools", "Editor", std::string(106, '9'), "about it"},
        LongTextCase{"unbroken_category", std::string(5000, 'C'), "Editor", "1.0", "about it"},
        LongTextCase{"name_with_blanks", "Tools", words(28), "1.0", "about it"},
        LongTextCase{"unbroken_description", "Tools", "Editor", "1.0", std::string(3000, 'D')},
        LongTextCase{"everything_long", std::string(5000, 'C'), std::string(200, 'N'),
                     std::string(200, '9'), std::string(3000, 'D')}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

}  // namespace
}  // namespace velmora::testing
