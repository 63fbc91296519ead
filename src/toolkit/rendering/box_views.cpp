// Views of the controls that hold others: container, card, stack, row.
#include <QGraphicsOpacityEffect>
#include <cmath>

#include "toolkit/rendering/views.hpp"

namespace velmora::toolkit::detail {

namespace {

// A view without a widget is left out, so the result can be shorter than `views`; the order of the
// rest is kept.
std::vector<QWidget*> widgets_of(const std::vector<View*>& views) {
    std::vector<QWidget*> widgets;
    widgets.reserve(views.size());
    for (const View* view : views) {
        if (view->widget()) {
            widgets.push_back(view->widget());
        }
    }
    return widgets;
}

}  // namespace

ContainerView::ContainerView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new BoxWidget(host)) {
    drawn()->setObjectName("container");
}

void ContainerView::apply() {
    const Container& container = shown();
    BoxWidget& box = *drawn();
    box.set_content(first_widget(show_children(container.children())));
    box.set_alignment(container.alignment());
    // With no colour on the control the fallback is an invalid QColor, which a box can tell from a
    // real one such as black.
    box.set_background(color_or(container.bgcolor(), QColor()));
    const Margin& margin = container.margin();
    box.set_margin(QMargins(to_pixels(margin.left), to_pixels(margin.top), to_pixels(margin.right),
                            to_pixels(margin.bottom)));
    // Setting an invalid QVariant takes a dynamic property off the widget, so having no left
    // offset stays distinct from an offset of 0.
    box.setProperty(left_offset_property,
                    container.left() ? QVariant(to_pixels(*container.left())) : QVariant());
    // Clamped before the comparison, so going from 1.0 to 1.5 counts as no change and leaves the
    // installed effect alone.
    const double opacity = std::clamp(container.opacity(), 0.0, 1.0);
    if (opacity != shown_opacity_) {
        shown_opacity_ = opacity;
        // An effect costs an offscreen pass, so only a translucent box gets one.
        if (opacity < 1.0) {
            auto* effect = new QGraphicsOpacityEffect(&box);
            effect->setOpacity(opacity);
            // The box takes ownership and deletes the effect it had before, so going from 0.5 to
            // 0.3 leaks nothing.
            box.setGraphicsEffect(effect);
        } else {
            box.setGraphicsEffect(nullptr);
        }
    }
}

CardView::CardView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new CardWidget(host)) {
    drawn()->setObjectName("card");
}

void CardView::apply() {
    drawn()->set_content(first_widget(show_children(shown().children())));
}

StackView::StackView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new StackWidget(host)) {
    drawn()->setObjectName("stack");
}

void StackView::apply() {
    drawn()->set_layers(widgets_of(show_children(shown().controls())));
}

// The row draws on a plain QWidget and leaves the arranging to RowLayout. The base class is built
// before the members, so widget() is already usable where layout_ is created.
RowView::RowView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new QWidget(host)),
      layout_(new RowLayout(widget())) {
    widget()->setObjectName("row");
}

void RowView::apply() {
    const Row& row = shown();
    const auto children = widgets_of(show_children(row.controls()));
    refill(*layout_, children);
    layout_->set_gap(to_pixels(row.spacing()));
    layout_->set_wrap(row.wrap());
    // Comes last, once children, gap and wrap are set, so that the sizes are worked out anew from
    // the final state; a child may have changed its size even when the list of children did not.
    layout_->invalidate();
}

}  // namespace velmora::toolkit::detail
