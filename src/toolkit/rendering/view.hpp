// The rendering of one realised control: a View drives one widget from the control's
// properties and owns the views of the controls it shows.
#pragma once

#include <QPointer>
#include <QSizePolicy>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.hpp"
#include "toolkit/control_view.hpp"
#include "toolkit/controls.hpp"

namespace velmora::toolkit::detail {

class View : public ControlView {
  public:
    View(ControlPtr control, View* parent, PageKey page);
    ~View() override;

    View* parent() const { return static_cast<View*>(ControlView::parent()); }
    QWidget* widget() const { return widget_; }

    // Brings the widget in line with the control's current properties. Bad property
    // values fall back to defaults and are added to `errors`, as are those of the views
    // this sync realises.
    void sync(SyncErrors& errors) final;

    // Hands this view's widget to the caller, who deletes it; this view and the views below
    // it then leave their widgets alone when they are destroyed.
    QWidget* release_widget();

    // The widget that the views of held controls are created in.
    virtual QWidget* child_host() const { return widget_; }

    static View* of(const Control& control) { return static_cast<View*>(ControlView::of(control)); }

  protected:
    using ViewMaker =
        std::function<std::unique_ptr<View>(const ControlPtr&, View* parent, QWidget* host)>;

    // Takes ownership of the widget drawing the control.
    void set_widget(QWidget* widget, QSizePolicy natural_policy);
    virtual void apply() = 0;

    // The views of `controls` in order: views this view already shows are kept, new
    // controls are realised, views of controls no longer listed are dropped, each shown to
    // `dropping` first if given.
    std::vector<View*> show_children(const std::vector<ControlPtr>& controls);
    std::vector<View*> show_children(const std::vector<ControlPtr>& controls, const ViewMaker& make,
                                     const std::function<void(View&)>& dropping = {});

    // A colour property, or `fallback` (with an error for the sync) when its text is invalid.
    QColor color_or(const Color& text, const QColor& fallback) const;

    // Where the sync under way keeps its errors.
    SyncErrors& sync_errors() const { return *sync_errors_; }

  private:
    void apply_common();

    QPointer<QWidget> widget_;
    QSizePolicy natural_policy_;
    std::vector<std::unique_ptr<View>> children_;
    std::size_t index_in_parent_ = 0;
    SyncErrors* sync_errors_ = nullptr;  // set while a sync runs
};

// The view for a control of any type, synced from its current properties; null when the
// control already shows elsewhere.
std::unique_ptr<View> make_view(const ControlPtr& control, View* parent, PageKey page,
                                QWidget* host, SyncErrors& errors);

// A length in logical pixels, rounded; negative lengths count as none.
inline int to_pixels(double length) {
    return static_cast<int>(std::lround(std::max(length, 0.0)));
}

// The widget of the first view, if any (the content of a one-child holder).
inline QWidget* first_widget(const std::vector<View*>& views) {
    return views.empty() ? nullptr : views.front()->widget();
}

// Control syncs done so far, for tests and benchmarks.
std::uint64_t sync_count();

}  // namespace velmora::toolkit::detail
