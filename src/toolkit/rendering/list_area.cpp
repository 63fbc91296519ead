/*
 * Turns scrolling and the viewport's show, resize and layout-request events into one call of the
 * arrange callback, if it is set. It places no items itself; the owner of the callback reads the
 * scroll bar and moves them. Tab goes to the focus callback first and to Qt when that is missing
 * or declines.
 */
#include "toolkit/rendering/list_area.hpp"

#include <QEvent>
#include <QScrollBar>

namespace velmora::toolkit::detail {

ListArea::ListArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The step a QScrollArea takes, so that wheel and arrow keys move as far as they did.
    verticalScrollBar()->setSingleStep(20);
}

void ListArea::set_hint(QSize hint) {
    // An unchanged hint must not ask the parent for a new layout, since the hint may be set from
    // within an arrange.
    if (hint_ != hint) {
        hint_ = hint;
        updateGeometry();
    }
}

void ListArea::arrange() {
    if (arrange_) {
        arrange_();
    }
}

bool ListArea::focusNextPrevChild(bool next) {
    return (focus_step_ && focus_step_(next)) || QAbstractScrollArea::focusNextPrevChild(next);
}

void ListArea::scrollContentsBy(int /*dx*/, int /*dy*/) {
    arrange();
}

bool ListArea::viewportEvent(QEvent* event) {
    // The base class handles the event first, so the callback runs after it.
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Resize || type == QEvent::LayoutRequest) {
        arrange();
    }
    return handled;
}

}  // namespace velmora::toolkit::detail
