// One installable program of the catalogue.
#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <string>

#include "toolkit/controls.hpp"

namespace velmora::app {

class App;

class Program {
  public:
    Program(App& app, std::string name, std::string description, std::string version,
            std::string category, std::string icon_url, std::string install_args,
            std::string download_link);

    // A non-empty install_args (blanks count) means it installs without the user.
    bool has_silent_installation() const { return !install_args.empty(); }

    // The card's checkbox changed: record its state and recompute the install button.
    QCoro::Task<> on_selection_changed(toolkit::ControlEvent event);

    App* _app;  // the owner, not owned
    std::string name;
    std::string description;
    std::string version;
    std::string category;
    std::string icon_url;
    std::string install_args;
    std::string download_link;
    bool selected = false;
    std::shared_ptr<toolkit::Card> card;  // set once the card is built
};

}  // namespace velmora::app
