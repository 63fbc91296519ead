// What the control tree holds of its rendering: one view per realised control and one per
// page. The tree plans refreshes against these; a rendering (Qt Widgets, or a fake in
// tests) implements them and knows how to draw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.hpp"

namespace velmora::toolkit {
class ButtonStyle;
class Page;
}  // namespace velmora::toolkit

namespace velmora::toolkit::detail {

// Identifies the page a view belongs to, for page-wide refreshes.
using PageKey = const void*;

// Bad property values met while syncing (bad colour texts), kept by the refresh or the
// user action that caused the sync.
class SyncErrors {
  public:
    void add(std::string message) { messages_.push_back(std::move(message)); }
    void add(const SyncErrors& others);
    bool empty() const { return messages_.empty(); }
    // The messages joined with "; ".
    std::string joined() const;

  private:
    std::vector<std::string> messages_;
};

// The rendering of one realised control.
class ControlView {
  public:
    ControlView(ControlPtr control, ControlView* parent, PageKey page);
    virtual ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    Control& control() const { return *control_; }
    const ControlPtr& control_ptr() const { return control_; }
    ControlView* parent() const { return parent_; }
    PageKey page() const { return page_; }

    // Brings the drawing in line with the control's current properties. Bad property
    // values fall back to defaults and are added to `errors`.
    virtual void sync(SyncErrors& errors) = 0;

    // The view realising `control`, if any. Kept here, not in the control: most controls
    // are never realised.
    static ControlView* of(const Control& control);

  protected:
    // A style write then marks this view's control changed.
    void hold_style(ButtonStyle& style);

  private:
    ControlPtr control_;
    ControlView* parent_;
    PageKey page_;
};

// The rendering of a page: its window and the controls added to it.
class PageView {
  public:
    PageView() = default;
    virtual ~PageView() = default;
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // Brings the page's window settings to the screen.
    virtual void apply_settings(const Page& page) = 0;
    virtual void center() = 0;
    // Realises an added control below those added before.
    virtual void add(const ControlPtr& control, SyncErrors& errors) = 0;
};

}  // namespace velmora::toolkit::detail
