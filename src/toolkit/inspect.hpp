// What tests and benchmarks may look at behind the controls.
#pragma once

#include <cstdint>

#include "toolkit/control.hpp"
#include "toolkit/controls.hpp"

class QWidget;

namespace velmora::toolkit {

// The widget drawing `control`; null while it is not realised (not added yet, or in a
// tab not shown yet).
QWidget* widget_of(const Control& control);

// Control syncs done by the process so far.
std::uint64_t sync_count();

// Whether the image's widget shows a picture (false while loading or after a failure).
bool shows_picture(const Image& image);

// Picture addresses still loading.
int images_loading();

}  // namespace velmora::toolkit
