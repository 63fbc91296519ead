// A test fixture holding one shown page, with helpers to add controls and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>

#include "event_loop.hpp"
#include "toolkit/controls.hpp"
#include "toolkit/inspect.hpp"
#include "toolkit/page.hpp"
#include "toolkit/rendering/qt_color.hpp"

namespace velmora::testing {

namespace tk = velmora::toolkit;

class PageTest : public ::testing::Test {
  protected:
    PageTest() {
        page.window_width = 400;
        page.window_height = 300;
        page.window()->show();
    }

    template <class C>
    std::shared_ptr<C> add(std::shared_ptr<C> control) {
        run_task(page.add(control));
        settle();
        return control;
    }

    void refresh(tk::Control& control) {
        run_task(control.update());
        settle();
    }

    void refresh_page() {
        run_task(page.update());
        settle();
    }

    // Lets layouts and paints run.
    static void settle() { process_events(std::chrono::milliseconds(20)); }

    // The scroll bar of a shown list view.
    static QScrollBar& scroll_bar(const tk::ListView& list) {
        return *static_cast<QAbstractScrollArea*>(tk::widget_of(list))->verticalScrollBar();
    }

    // Scrolls a shown list view to `value` and lets it realise and lay out what comes near.
    static void scroll_to(const tk::ListView& list, int value) {
        scroll_bar(list).setValue(value);
        settle();
    }

    // Visits the list at its top, then a viewport further each time until its bottom.
    static void scroll_through(const tk::ListView& list, const std::function<void()>& visit) {
        scroll_to(list, 0);
        visit();
        while (scroll_bar(list).value() < scroll_bar(list).maximum()) {
            scroll_to(list, scroll_bar(list).value() + scroll_bar(list).pageStep());
            visit();
        }
    }

    QColor pixel(QPoint at) { return page.window()->grab().toImage().pixelColor(at); }

    // The colour at a point of a control's widget, in window coordinates.
    QColor pixel_of(const tk::Control& control, QPoint inside) {
        QWidget* widget = tk::widget_of(control);
        return pixel(widget->mapTo(page.window(), inside));
    }

    tk::Page page;
};

template <class C>
std::shared_ptr<C> make() {
    return std::make_shared<C>();
}

inline std::shared_ptr<tk::Container> filled_box(const tk::Color& color) {
    auto box = make<tk::Container>();
    box->bgcolor = color;
    return box;
}

// Colours compared within a small rounding margin.
inline bool near(const QColor& actual, const QColor& expected, int margin = 3) {
    return std::abs(actual.red() - expected.red()) <= margin &&
           std::abs(actual.green() - expected.green()) <= margin &&
           std::abs(actual.blue() - expected.blue()) <= margin;
}

}  // namespace velmora::testing
