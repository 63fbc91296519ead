// One installable program of the catalogue.
#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <string>

#include "toolkit/controls.hpp"

namespace velmora::app {

class App;

// Made with std::make_shared: the handler on its card's checkbox holds it weakly.
class Program : public std::enable_shared_from_this<Program> {
  public:
    Program(App& app, toolkit::SharedText name, toolkit::SharedText description,
            toolkit::SharedText version, toolkit::SharedText category, toolkit::SharedText icon_url,
            std::string install_args, std::string download_link);

    // A non-empty install_args (blanks count) means it installs without the user.
    bool has_silent_installation() const { return !install_args.empty(); }

    // The card's checkbox changed: record its state and recompute the install button (of an
    // App still there).
    QCoro::Task<> on_selection_changed(toolkit::ControlEvent event);

    App* _app;  // the owner, not owned; what the handlers reach it through is owner_
    // The texts its card shows are shared with the card's controls.
    toolkit::SharedText name;
    toolkit::SharedText description;
    toolkit::SharedText version;
    toolkit::SharedText category;  // one text for all of its category's programs
    toolkit::SharedText icon_url;
    std::string install_args;
    std::string download_link;
    bool selected = false;
    std::shared_ptr<toolkit::Card> card;          // set once the card is built
    std::shared_ptr<toolkit::Checkbox> checkbox;  // the card's, set with it

  private:
    std::weak_ptr<App> owner_;
};

}  // namespace velmora::app
