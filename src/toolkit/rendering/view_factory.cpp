// The one place that maps control types to their views.
#include <typeinfo>

#include "platform/logger.hpp"
#include "toolkit/rendering/views.hpp"

namespace velmora::toolkit::detail {

namespace {

// Builds a V when the control is of the type V::Shown names or derives from it. Otherwise it
// returns null, which sends make_first on to its next candidate.
template <class V>
std::unique_ptr<View> try_make(const ControlPtr& control, View* parent, PageKey page,
                               QWidget* host) {
    if (!dynamic_cast<typename V::Shown*>(control.get())) {
        return nullptr;
    }
    return std::make_unique<V>(control, parent, page, host);
}

template <class... Views>
std::unique_ptr<View> make_first(const ControlPtr& control, View* parent, PageKey page,
                                 QWidget* host) {
    // The fold over || stops at the first view that is not null, so the order of the type list
    // decides when a control fits several views.
    std::unique_ptr<View> view;
    (void)(((view = try_make<Views>(control, parent, page, host)) != nullptr) || ...);
    return view;
}

}  // namespace

std::unique_ptr<View> make_view(const ControlPtr& control, View* parent, PageKey page,
                                QWidget* host, SyncErrors& errors) {
    if (View::of(*control)) {
        platform::logger().warn("a control shows in one place only; the second place stays empty");
        return nullptr;
    }
    auto view = make_first<TextView, ImageView, ProgressBarView, TextButtonView, CheckboxView,
                           ContainerView, CardView, StackView, RowView, ListViewView, ListTileView,
                           TabStripView>(control, parent, page, host);
    if (!view) {
        // A tab outside a strip, or a control type of the application's own.
        platform::logger().warn("no rendering for a control of type {}", typeid(*control).name());
        return nullptr;
    }
    // The new view takes on the control's properties before the caller gets it. Bad values go to
    // `errors`, while the two refusals above are only logged.
    view->sync(errors);
    return view;
}

}  // namespace velmora::toolkit::detail
