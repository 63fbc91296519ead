// Window settings of a page and where added controls go.
#include <QGuiApplication>
#include <QScreen>

#include "page_fixture.hpp"

namespace velmora::testing {
namespace {

using PageSettings = PageTest;

// Assigning the title alone leaves the window unchanged. The later checks hold only once
// window_center has run to its end.
TEST_F(PageSettings, ReachTheWindowWhenCentred) {
    page.title = "Velmora";
    page.window_width = 1200;
    page.window_height = 800;
    page.window_resizable = false;
    page.window_maximizable = false;
    EXPECT_NE(page.window()->windowTitle(), "Velmora");  // not before the page applies them
    run_task(page.window_center());
    QWidget& window = *page.window();
    EXPECT_EQ(window.windowTitle(), "Velmora");
    EXPECT_EQ(window.size(), QSize(1200, 800));
    // Equal minimum and maximum sizes leave no range to resize in, which is how window_resizable =
    // false shows on the widget.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.isVisible());
    // The distance checked below adds the horizontal and vertical offsets: 3 and 3 pixels pass, 4
    // and 3 do not.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Window decorations may shift the client area by a few pixels.
    EXPECT_LE((window.geometry().center() - available.center()).manhattanLength(), 6);
    EXPECT_EQ(page.window_width(), 1200);
}

// A refresh must not put back an old size over the user's 500 by 350 when no size was assigned in
// between. A width assigned afterwards does replace the user's.
TEST_F(PageSettings, UserResizeOfAResizableWindowSurvivesARefresh) {
    run_task(page.window_center());
    page.window()->resize(500, 350);
    refresh_page();
    EXPECT_EQ(page.window()->size(), QSize(500, 350));
    page.window_width = 450;
    refresh_page();
    EXPECT_EQ(page.window()->width(), 450);
}

TEST_F(PageSettings, AddedControlsStackDownTheWindowInOrder) {
    auto first = make<tk::Container>();
    first->height = 40;
    auto second = make<tk::Container>();
    second->height = 40;
    add(first);
    add(second);
    EXPECT_EQ(page.controls(), (std::vector<tk::ControlPtr>{first, second}));
    EXPECT_LT(tk::widget_of(*first)->geometry().top(), tk::widget_of(*second)->geometry().top());
    // The null control is refused with an exception that comes out through the awaited task.
    EXPECT_THROW(run_task(page.add(nullptr)), std::invalid_argument);
}

}  // namespace
}  // namespace velmora::testing
