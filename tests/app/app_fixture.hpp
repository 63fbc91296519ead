// A running App against a loopback backend, and ways to reach into the controls it built.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.hpp"
#include "event_loop.hpp"
#include "log_capture.hpp"
#include "loopback_server.hpp"
#include "toolkit/page.hpp"

namespace velmora::testing {

using Json = nlohmann::ordered_json;

inline constexpr const char* CATALOGUE_PATH = "/api/v1/installers";
inline constexpr const char* BADGE_PATH = "/api/v1/installers/resource/icons/auto.png";
inline constexpr const char* ICON_PATH = "/icons/program.png";

// A catalogue record with every member; the icon lies on whatever server `icon_url` names.
Json record(const std::string& name, const std::string& install_args = "",
            const std::string& description = "about it", const std::string& version = "1.0",
            const std::string& icon_url = "");

// The parts of one card, read back along the path the card was built with.
struct CardParts {
    std::shared_ptr<toolkit::ListTile> tile;
    std::shared_ptr<toolkit::Image> icon;
    std::shared_ptr<toolkit::Row> title;
    std::shared_ptr<toolkit::Text> name;
    std::shared_ptr<toolkit::Text> version;
    std::shared_ptr<toolkit::Container> spacer;
    std::shared_ptr<toolkit::Container> badge;
    std::shared_ptr<toolkit::Image> badge_image;
    std::shared_ptr<toolkit::Container> description_box;
    std::shared_ptr<toolkit::Text> description;
    std::shared_ptr<toolkit::Checkbox> checkbox;

    static CardParts of(const std::shared_ptr<toolkit::Card>& card);
};

// The list view inside a tab.
std::shared_ptr<toolkit::ListView> list_of(const std::shared_ptr<toolkit::Tab>& tab);

// The colour of the install button's middle row, a few pixels in from its left edge (off
// the text), as drawn on the window.
QColor install_button_pixel(const toolkit::Page& page, const app::App& app);

class AppFixture : public ::testing::Test {
  protected:
    AppFixture();  // the server runs from the start, with the badge and an icon
    ~AppFixture() override;

    // What the catalogue address answers from now on.
    void serve(const std::string& body, int status = 200);
    void serve(const Json& catalogue) { serve(catalogue.dump()); }
    // Catalogue replies wait from hold_catalogue() until release_catalogue(), so that a
    // test can act while the catalogue is on its way.
    void hold_catalogue();
    void release_catalogue();
    // The services of an App that talks to `base_api_url`.
    app::AppServices services(const std::string& base_api_url) const;
    // Makes the App against the loopback server (or `base_api_url`) and runs App::main.
    void run_main(const std::string& base_api_url = "");
    std::string icon_url() const { return server.url(ICON_PATH); }

    std::shared_ptr<toolkit::Stack> stack() const;
    const std::vector<std::shared_ptr<toolkit::Tab>>& tabs() const;
    std::shared_ptr<toolkit::Text> error_text() const;

    // Ticks or unticks a program's checkbox and lets its change handler run to the end.
    void set_ticked(app::Program& program, bool ticked);

    LogCapture log;

  private:
    struct Reply {
        std::string body = "{}";
        int status = 200;
    };
    // Declared before the server, which answers from its own thread until it is gone.
    std::mutex reply_mutex_;
    std::condition_variable released_;
    Reply reply_;
    bool held_ = false;

  protected:
    LoopbackServer server;
    toolkit::Page page;
    std::shared_ptr<app::App> app;
};

}  // namespace velmora::testing
