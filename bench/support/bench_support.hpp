// What the window benchmarks share: process memory, the first paint of a widget, one
// measurement per child process on an offscreen screen, and the plain Qt card (the floor).
#pragma once

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class QNetworkAccessManager;

namespace httplib {
class Server;
}

namespace velmora::bench {

// The backend's addresses, as the App asks for them.
inline const std::string catalogue_path = "/api/v1/installers";
inline const std::string badge_path = "/api/v1/installers/resource/icons/auto.png";

// Serves the badge and an icon at every /icons/N.png, on kept-alive connections as a real
// backend allows, so that thousands of icons do not each time a reconnect.
void serve_pictures(httplib::Server& http);

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long status_kb(const char* field);
// Lowers the process's peak resident size to the present one and gives that, in kB: a
// later "VmHWM:" then counts only what came after, not what the set-up used and freed.
long reset_peak_kb();

// Notes the first paint inside the widget `target` gives (null while it does not exist yet),
// so the clock stops once the laid-out content, not the empty window, was drawn.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(std::function<QWidget*()> target);
    bool painted = false;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

  private:
    std::function<QWidget*()> target_;
};

// In a child process: runs `measure` under a QApplication on a 1920x1080 offscreen screen
// (unless QT_QPA_PLATFORM names another platform) and prints the one line it gives.
int run_measurement(int argc, char** argv, const std::function<std::string()>& measure);

// Runs this executable with `arguments` and gives the one line it printed.
std::string line_from_child(const std::string& arguments);

// The JSON document at `url`, fetched as plain Qt code does it.
QCoro::Task<nlohmann::ordered_json> fetch_json(QNetworkAccessManager& manager, QString url);

// One card as plain widgets: icon, name, version, badge, description and a checkbox.
QWidget* plain_card(const nlohmann::ordered_json& data, const QPixmap& icon, const QPixmap& badge,
                    bool wrap_description);

}  // namespace velmora::bench
