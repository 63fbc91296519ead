#include "fake_rendering.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora::testing {

namespace {

void check_color(const tk::Color& color, tk::detail::SyncErrors& errors) {
    try {
        tk::parse_color(color);
    } catch (const std::invalid_argument& error) {
        errors.add(error.what());
    }
}

std::unique_ptr<FakeView> realised(const tk::ControlPtr& control, FakeView* parent,
                                   tk::detail::PageKey page, tk::detail::SyncErrors& errors) {
    if (FakeView::of(*control)) {
        return nullptr;  // shows elsewhere already
    }
    auto view = std::make_unique<FakeView>(control, parent, page);
    view->sync(errors);
    return view;
}

}  // namespace

std::uint64_t FakeView::syncs_done = 0;

FakeView::FakeView(tk::ControlPtr control, FakeView* parent, tk::detail::PageKey page)
    : ControlView(std::move(control), parent, page) {}

void FakeView::sync(tk::detail::SyncErrors& errors) {
    ++syncs_done;
    if (const auto* text = dynamic_cast<const tk::Text*>(&control())) {
        shown_text = text->value();
        shown_size = text->size();
        check_color(text->color(), errors);
    } else if (const auto* box = dynamic_cast<const tk::Container*>(&control())) {
        check_color(box->bgcolor(), errors);
    } else if (const auto* button = dynamic_cast<const tk::TextButton*>(&control())) {
        if (const auto& style = button->style()) {
            hold_style(*style);
            check_color(style->bgcolor(), errors);
        }
    }
    auto previous = std::move(children_);
    children_.clear();
    for (const auto& child : control().children()) {
        if (!child) {
            continue;
        }
        auto kept = std::find_if(previous.begin(), previous.end(), [&](const auto& view) {
            return view && &view->control() == child.get();
        });
        if (kept != previous.end()) {
            children_.push_back(std::move(*kept));
        } else if (auto view = realised(child, this, page(), errors)) {
            children_.push_back(std::move(view));
        }
    }
}

void FakePage::apply_settings(const tk::Page& page) {
    title = page.title();
}

void FakePage::add(const tk::ControlPtr& control, tk::detail::SyncErrors& errors) {
    const PageView* key = this;
    if (auto view = realised(control, nullptr, key, errors)) {
        views_.push_back(std::move(view));
    }
}

}  // namespace velmora::testing
