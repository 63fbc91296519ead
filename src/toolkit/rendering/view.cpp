// The view base: widget ownership, common properties, child reconciliation.
#include "toolkit/rendering/view.hpp"

#include <algorithm>

#include "platform/logger.hpp"
#include "toolkit/rendering/qt_color.hpp"

namespace velmora::toolkit::detail {

namespace {

// Shared by all views and unlocked, which relies on syncs running on the GUI thread, as widget
// work must.
std::uint64_t syncs_done = 0;

}  // namespace

std::uint64_t sync_count() {
    // The count is never reset; the difference between two readings tells how many syncs ran in
    // between.
    return syncs_done;
}

View::View(ControlPtr control, View* parent, PageKey page)
    : ControlView(std::move(control), parent, page) {}

View::~View() {
    // Children first: their widgets live inside ours.
    children_.clear();
    delete widget_.data();
}

QWidget* View::release_widget() {
    // The children let go as well, or their destructors would delete widgets inside the one handed
    // out. The caller becomes responsible for the result, which is null if there was no widget.
    for (const auto& child : children_) {
        child->release_widget();
    }
    QWidget* released = widget_;
    widget_ = nullptr;
    return released;
}

void View::set_widget(QWidget* widget, QSizePolicy natural_policy) {
    widget_ = widget;
    // Remembered because apply_common replaces the policy while the control expands and restores
    // this one afterwards.
    natural_policy_ = natural_policy;
    widget->setSizePolicy(natural_policy);
}

void View::sync(SyncErrors& errors) {
    ++syncs_done;
    // Set only while applying, so color_or and the child makers that report errors have to be
    // called from within a sync.
    sync_errors_ = &errors;
    apply_common();
    apply();
    sync_errors_ = nullptr;
    if (widget_) {
        widget_->updateGeometry();
        widget_->update();
    }
}

void View::apply_common() {
    if (!widget_) {
        return;
    }
    const Control& shown = control();
    widget_->setVisible(shown.visible());
    if (shown.width()) {
        widget_->setFixedWidth(to_pixels(*shown.width()));
    } else {
        // A fixed width sets both limits, so both are reset here; otherwise a width the control no
        // longer has would stay in force.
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
        return make_view(child, parent, page(), host, sync_errors());
    });
}

std::vector<View*> View::show_children(const std::vector<ControlPtr>& controls,
                                       const ViewMaker& make,
                                       const std::function<void(View&)>& dropping) {
    // Views are reused by position: with views for A, B, C and controls C, A, D, the views of C
    // and A move over, D gets a new one and B stays behind in `previous`.
    auto previous = std::move(children_);
    children_.clear();
    children_.reserve(controls.size());
    for (const auto& child : controls) {
        if (!child) {
            continue;
        }
        View* existing = of(*child);
        // A view under another parent is not taken from it; this parent makes its own.
        if (existing && existing->parent() == this) {
            auto& slot = previous[existing->index_in_parent_];
            // The stored index still refers to the old order, as indices are rewritten only after
            // this loop. An empty slot means the control was listed before, and the repeat is
            // skipped.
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
        children_[i]->index_in_parent_ = i;
        shown.push_back(children_[i].get());
    }
    // Called while the leftover views are still alive, so the callback can use them before they
    // are destroyed on return.
    if (dropping) {
        for (const auto& left : previous) {
            if (left) {
                dropping(*left);
            }
        }
    }
    return shown;  // `previous` drops the views of controls no longer held
}

QColor View::color_or(const Color& text, const QColor& fallback) const {
    try {
        const QColor color = to_qcolor(text);
        // An empty text means the fallback without an error; a bad text is recorded and gives the
        // fallback too, so one wrong colour does not stop the sync.
        return color.isValid() ? color : fallback;
    } catch (const std::invalid_argument& error) {
        sync_errors().add(error.what());
        return fallback;
    }
}

}  // namespace velmora::toolkit::detail
