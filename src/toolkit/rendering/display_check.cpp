/*
 * Decides from the environment alone whether Qt could open a window, and throws with advice for
 * the user when it could not. On Linux a QT_QPA_PLATFORM naming a platform that draws without a
 * server settles it; otherwise one of the two display variables must be set. On other systems the
 * check does nothing.
 */
#include "toolkit/rendering/display_check.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

#include "toolkit/app_runner.hpp"

namespace velmora::toolkit::detail {

namespace {

// A variable that is set but empty counts as not set.
bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt platforms that draw without a display server.
constexpr std::array<std::string_view, 7> serverless_platforms{
    "offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "vkkhrdisplay"};

}  // namespace

void require_display() {
#if defined(__linux__)
    if (const char* requested = std::getenv("QT_QPA_PLATFORM"); requested && *requested) {
        // "offscreen:configfile=..." names the platform before the first colon.
        const std::string_view platform =
            std::string_view(requested).substr(0, std::string_view(requested).find(':'));
        for (const auto serverless : serverless_platforms) {
            if (platform == serverless) {
                return;
            }
        }
    }
    // A requested platform outside the list, such as "xcb", does not settle the matter and still
    // needs a display.
    if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) {
        return;
    }
    throw NoDisplayError(
        "cannot open the window: no display server (neither DISPLAY nor WAYLAND_DISPLAY "
        "is set); run under a desktop session or Xvfb, or set QT_QPA_PLATFORM=offscreen");
#endif
}

}  // namespace velmora::toolkit::detail
