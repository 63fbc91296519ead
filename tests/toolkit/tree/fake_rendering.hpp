// A rendering without widgets: each view keeps what its last sync drew, so tree tests can
// read what a refresh brought to the "screen".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/control_view.hpp"
#include "toolkit/controls.hpp"
#include "toolkit/page.hpp"

namespace velmora::testing {

namespace tk = velmora::toolkit;

class FakeView : public tk::detail::ControlView {
  public:
    FakeView(tk::ControlPtr control, FakeView* parent, tk::detail::PageKey page);

    // Draws the control: a text's value and size, colour checks, the held controls.
    void sync(tk::detail::SyncErrors& errors) override;

    static FakeView* of(const tk::Control& control) {
        return static_cast<FakeView*>(ControlView::of(control));
    }

    std::string shown_text;
    std::optional<double> shown_size;

    // Syncs done by every fake view so far.
    static std::uint64_t syncs_done;

  private:
    std::vector<std::unique_ptr<FakeView>> children_;
};

// A page's fake window: the settings last applied and the views of added controls.
class FakePage : public tk::detail::PageView {
  public:
    void apply_settings(const tk::Page& page) override;
    void center() override { centred = true; }
    void add(const tk::ControlPtr& control, tk::detail::SyncErrors& errors) override;

    std::string title;
    bool centred = false;

  private:
    std::vector<std::unique_ptr<FakeView>> views_;
};

}  // namespace velmora::testing
