// The floor: the same cards written directly with Qt Widgets, every tab built eagerly.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;

namespace velmora::bench {

struct PlainWindow {
    std::unique_ptr<QWidget> window;
    std::vector<QCheckBox*> checkboxes;
};

PlainWindow build_plain_cards(int tabs, int cards_per_tab);

}  // namespace velmora::bench
