// The rendering of one realised control: a View drives one widget from the control's
// properties and owns the views of the controls it shows.
#pragma once

#include <QPointer>
#include <QSizePolicy>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.hpp"
#include "toolkit/controls.hpp"

namespace velmora::toolkit::detail {

// Identifies the page a view belongs to, for page-wide refreshes.
using PageKey = const void*;

class View {
  public:
    View(ControlPtr control, View* parent, PageKey page);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Control& control() const { return *control_; }
    const ControlPtr& control_ptr() const { return control_; }
    View* parent() const { return parent_; }
    PageKey page() const { return page_; }
    QWidget* widget() const { return widget_; }

    // Brings the widget in line with the control's current properties. Bad property
    // values fall back to defaults and are reported through sync_errors().
    void sync();

    // The widget that the views of held controls are created in.
    virtual QWidget* child_host() const { return widget_; }

    static View* of(const Control& control) { return control.view_; }
    static Control* parent_of(const Control& control) { return control.parent_; }

  protected:
    using ViewMaker =
        std::function<std::unique_ptr<View>(const ControlPtr&, View* parent, QWidget* host)>;

    // Takes ownership of the widget drawing the control.
    void set_widget(QWidget* widget, QSizePolicy natural_policy);
    virtual void apply() = 0;

    // The views of `controls` in order: views this view already shows are kept, new
    // controls are realised, views of controls no longer listed are dropped.
    std::vector<View*> show_children(const std::vector<ControlPtr>& controls);
    std::vector<View*> show_children(const std::vector<ControlPtr>& controls,
                                     const ViewMaker& make);

    // A colour property, or `fallback` (with a reported error) when its text is invalid.
    QColor color_or(const Color& text, const QColor& fallback) const;

    void hold_style(ButtonStyle& style);

  private:
    void apply_common();

    ControlPtr control_;
    View* parent_;
    PageKey page_;
    QPointer<QWidget> widget_;
    QSizePolicy natural_policy_;
    std::vector<std::unique_ptr<View>> children_;
    std::size_t index_in_parent_ = 0;
};

// The view for a control of any type, synced from its current properties; null when the
// control already shows elsewhere.
std::unique_ptr<View> make_view(const ControlPtr& control, View* parent, PageKey page,
                                QWidget* host);

// Errors met while syncing (bad colour texts); collected per sync by the scheduler.
void report_sync_error(std::string message);
std::vector<std::string> take_sync_errors();
std::string joined(const std::vector<std::string>& errors);

// Control syncs done so far, for tests and benchmarks.
std::uint64_t sync_count();

}  // namespace velmora::toolkit::detail
