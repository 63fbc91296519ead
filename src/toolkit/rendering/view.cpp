// The view base: widget ownership, common properties, child reconciliation.
#include "toolkit/rendering/view.hpp"

#include <algorithm>

#include "platform/logger.hpp"
#include "toolkit/rendering/refresh_scheduler.hpp"

namespace velmora::toolkit::detail {

namespace {

// Errors wait here from report_sync_error until take_sync_errors swaps in an empty list, so an
// error is handed out once.
std::vector<std::string>& pending_sync_errors() {
    static std::vector<std::string> errors;
    return errors;
}

std::uint64_t syncs_done = 0;

// Negative lengths become 0 and halves round away from zero: -3 gives 0 and 12.5 gives 13.
int to_pixels(double length) {
    return static_cast<int>(std::lround(std::max(length, 0.0)));
}

}  // namespace

void report_sync_error(std::string message) {
    pending_sync_errors().push_back(std::move(message));
}

std::vector<std::string> take_sync_errors() {
    return std::exchange(pending_sync_errors(), {});
}

std::uint64_t sync_count() {
    return syncs_done;
}

// The separator is added only once there is text before it, so "a" and "b" give "a; b" and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& errors) {
    std::string text;
    for (const auto& error : errors) {
        text += text.empty() ? error : "; " + error;
    }
    return text;
}

// The back pointers set in the control let make_view see that it is already shown and let
// show_children find its view.
View::View(ControlPtr control, View* parent, PageKey page)
    : control_(std::move(control)), parent_(parent), page_(page) {
    control_->view_ = this;
    control_->parent_ = parent ? parent->control_.get() : nullptr;
}

View::~View() {
    RefreshScheduler::instance().forget(this);
    // Children first: their widgets live inside ours.
    children_.clear();
    // The pointer is null if Qt has already deleted the widget along with its parent, and deleting
    // null does nothing.
    delete widget_.data();
    // With this cleared, make_view accepts the control again.
    control_->view_ = nullptr;
    control_->parent_ = nullptr;
}

// The natural policy is remembered so that apply_common can return to it when the control stops
// expanding.
void View::set_widget(QWidget* widget, QSizePolicy natural_policy) {
    widget_ = widget;
    natural_policy_ = natural_policy;
    widget->setSizePolicy(natural_policy);
}

void View::sync() {
    ++syncs_done;
    apply_common();
    apply();
    // A tab has no widget before it is activated, so its sync may have nothing to refresh here.
    if (widget_) {
        widget_->updateGeometry();
        widget_->update();
    }
}

void View::apply_common() {
    if (!widget_) {
        return;
    }
    const Control& shown = *control_;
    widget_->setVisible(shown.visible());
    // A fixed width sets both the minimum and the maximum, so an unset width has to reset both, or
    // the widget would keep its former size. The height works the same way.
    if (shown.width()) {
        widget_->setFixedWidth(to_pixels(*shown.width()));
    } else {
        widget_->setMinimumWidth(0);
        widget_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (shown.height()) {
        widget_->setFixedHeight(to_pixels(*shown.height()));
    } else {
        widget_->setMinimumHeight(0);
        widget_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    widget_->setSizePolicy(shown.expand()
                               ? QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding)
                               : natural_policy_);
}

std::vector<View*> View::show_children(const std::vector<ControlPtr>& controls) {
    return show_children(controls, [this](const ControlPtr& child, View* parent, QWidget* host) {
        return make_view(child, parent, page_, host);
    });
}

std::vector<View*> View::show_children(const std::vector<ControlPtr>& controls,
                                       const ViewMaker& make) {
    // The old views move aside, and those still listed are moved back in the new order. With A and
    // B shown and B and C listed, B is taken from slot 1, C is made, and A stays in `previous` and
    // is destroyed with its widget on return.
    auto previous = std::move(children_);
    children_.clear();
    children_.reserve(controls.size());
    for (const auto& child : controls) {
        if (!child) {
            continue;
        }
        // A control whose view has another parent goes on to `make`; make_view refuses it with
        // null, and the control is left out.
        View* existing = child->view_;
        if (existing && existing->parent_ == this) {
            auto& slot = previous[existing->index_in_parent_];
            if (slot) {
                children_.push_back(std::move(slot));
            }
            continue;
        }
        if (auto created = make(child, this, child_host())) {
            children_.push_back(std::move(created));
        }
    }
    std::vector<View*> shown;
    shown.reserve(children_.size());
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // The next call uses this index to find the view in `previous`, so it must match the
        // position in children_.
        children_[i]->index_in_parent_ = i;
        shown.push_back(children_[i].get());
    }
    return shown;  // `previous` drops the views of controls no longer held
}

QColor View::color_or(const Color& text, const QColor& fallback) const {
    try {
        const QColor color = to_qcolor(text);
        // An invalid result falls back without a report; only a thrown invalid_argument is
        // recorded as an error.
        return color.isValid() ? color : fallback;
    } catch (const std::invalid_argument& error) {
        report_sync_error(error.what());
        return fallback;
    }
}

// Registers the control with the style once. The list holds weak pointers, so it keeps no control
// alive, and entries of destroyed controls are removed at each call.
void View::hold_style(ButtonStyle& style) {
    auto& holders = style.holders_;
    std::erase_if(holders, [](const std::weak_ptr<Control>& holder) { return holder.expired(); });
    const bool known = std::any_of(holders.begin(), holders.end(), [this](const auto& holder) {
        return holder.lock() == control_;
    });
    if (!known) {
        holders.push_back(control_);
    }
}

}  // namespace velmora::toolkit::detail
