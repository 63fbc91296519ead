/*
 * Looks behind a control through its view to find the widget drawing it, and passes on the counts
 * kept by the rendering code.
 */
#include "toolkit/inspect.hpp"

#include "toolkit/rendering/image_loader.hpp"
#include "toolkit/rendering/view.hpp"
#include "toolkit/rendering/widgets.hpp"

namespace velmora::toolkit {

QWidget* widget_of(const Control& control) {
    const detail::View* view = detail::View::of(control);
    return view ? view->widget() : nullptr;
}

std::uint64_t sync_count() {
    return detail::sync_count();
}

bool shows_picture(const Image& image) {
    // dynamic_cast gives null for a null widget too, so an image not yet realised reports false.
    const auto* box = dynamic_cast<const detail::ImageBox*>(widget_of(image));
    return box && box->has_picture();
}

int images_loading() {
    return detail::ImageLoader::instance().loading();
}

}  // namespace velmora::toolkit
