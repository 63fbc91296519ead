// One tab of many programs: every card is built at once, widgets come only near the viewport,
// and a card scrolled to behaves as any other.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "app_fixture.hpp"
#include "toolkit/inspect.hpp"

namespace velmora::testing {
namespace {

using namespace toolkit;

constexpr int programs_in_tab = 400;

class LongCatalogueTest : public AppFixture {
  protected:
    LongCatalogueTest() {
        Json category = Json::object();
        for (int index = 0; index < programs_in_tab; ++index) {
            const auto name = "program " + std::to_string(index);
            category[name] = record(name, "", "about " + name);
        }
        serve(Json{{"All", category}});
        run_main();
        process_events();
    }

    QScrollBar& scroll_bar() const {
        return *qobject_cast<QAbstractScrollArea*>(widget_of(*list_of(tabs().at(0))))
                    ->verticalScrollBar();
    }

    // The checkbox's widget, the list scrolled down a page at a time until it is realised.
    QAbstractButton* scrolled_to(const Checkbox& checkbox) const {
        QScrollBar& bar = scroll_bar();
        while (widget_of(checkbox) == nullptr && bar.value() < bar.maximum()) {
            bar.setValue(bar.value() + bar.pageStep());
            process_events();
        }
        return qobject_cast<QAbstractButton*>(widget_of(checkbox));
    }
};

TEST_F(LongCatalogueTest, EveryCardIsBuiltAndOnlyThoseInViewAreRealised) {
    ASSERT_EQ(app->programs.size(), static_cast<std::size_t>(programs_in_tab));
    int realised = 0;
    for (const auto& program : app->programs) {
        ASSERT_TRUE(program->card);
        realised += widget_of(*program->card) != nullptr ? 1 : 0;
    }
    EXPECT_GT(realised, 0);
    EXPECT_LT(realised, 40);
    EXPECT_NE(widget_of(*app->programs.front()->card), nullptr);
    EXPECT_EQ(widget_of(*app->programs.back()->card), nullptr);
}

TEST_F(LongCatalogueTest, AClickOnACardScrolledToTicksItsProgram) {
    auto& program = *app->programs[300];
    QAbstractButton* checkbox = scrolled_to(*CardParts::of(program.card).checkbox);
    ASSERT_NE(checkbox, nullptr);
    QTest::mouseClick(checkbox, Qt::LeftButton, {}, checkbox->rect().center());
    ASSERT_TRUE(run_until([&] { return app->install_button->text() == "Установить 1 программу"; }));
    EXPECT_TRUE(program.selected);
    EXPECT_EQ(std::count_if(app->programs.begin(), app->programs.end(),
                            [](const auto& each) { return each->selected; }),
              1);
}

TEST_F(LongCatalogueTest, AProgramTickedOutOfViewShowsTickedWhenScrolledTo) {
    auto& program = *app->programs[350];
    const auto checkbox = CardParts::of(program.card).checkbox;
    ASSERT_EQ(widget_of(*checkbox), nullptr);
    set_ticked(program, true);
    run_task(program.card->update());
    const QAbstractButton* shown = scrolled_to(*checkbox);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isChecked());
}

}  // namespace
}  // namespace velmora::testing
