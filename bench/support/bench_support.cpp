/*
 * Serves test pictures, reads the process's memory figures, notes a first paint and runs single
 * measurements in child processes. A parent calls line_from_child, which starts the same
 * executable again; in that child, run_measurement prepares the platform, makes the QApplication,
 * and prints the line that the parent then reads from the pipe. The environment has to be complete
 * before the QApplication exists, and a PaintWatch can only be made after it.
 */
#include "bench_support.hpp"

#include <httplib.h>

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "picture.hpp"

namespace velmora::bench {

void serve_pictures(httplib::Server& http) {
    const auto icon = velmora::testing::png_picture(Qt::darkCyan, 64);
    const auto badge = velmora::testing::png_picture(Qt::white, 32);
    http.set_keep_alive_max_count(CPPHTTPLIB_KEEPALIVE_MAX_COUNT);
    // The handlers hold copies of the encoded pictures, since they run long after this function
    // has returned.
    http.Get(badge_path, [badge](const httplib::Request&, httplib::Response& reply) {
        reply.set_content(badge, "image/png");
    });
    // The number is matched but not used: /icons/7.png and /icons/4999.png get the same bytes,
    // while /icons/a.png does not match.
    http.Get(R"(/icons/\d+\.png)", [icon](const httplib::Request&, httplib::Response& reply) {
        reply.set_content(icon, "image/png");
    });
}

// The field has to include its colon, because std::stol reads straight after it: from "VmRSS:
// 5120 kB" it skips the blanks, stops at the unit and gives 5120. A field that is not found gives
// 0.
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

long reset_peak_kb() {
    // Writing 5 resets the kernel's peak figure. The unnamed stream is closed at the end of this
    // statement, so the write has happened before the status is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kb("VmRSS:");
}

PaintWatch::PaintWatch(std::function<QWidget*()> target) : target_(std::move(target)) {
    // A filter on the application object sees the events of widgets that do not exist yet, which
    // is why the target can be looked up later.
    QCoreApplication::instance()->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* receiver, QEvent* event) {
    // Once painted is set, target_ is not called again. The widget check is what makes the
    // static_cast below valid.
    if (event->type() == QEvent::Paint && !painted && receiver->isWidgetType()) {
        QWidget* target = target_();
        auto* widget = static_cast<QWidget*>(receiver);
        // isAncestorOf is false for the widget itself, so the target is compared separately.
        painted = target != nullptr && (target == widget || target->isAncestorOf(widget));
    }
    // Returning false lets the event go on to its receiver; true would swallow the paint.
    return false;
}

int run_measurement(int argc, char** argv, const std::function<std::string()>& measure) {
    QTemporaryDir scratch;
    QFile screens(scratch.filePath("offscreen.json"));
    screens.open(QIODevice::WriteOnly);
    screens.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,
                      "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.close();
    // An unset variable counts as "offscreen" and gets the screen file; any other value, such as
    // "xcb", is left alone.
    if (qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen") == "offscreen") {
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toUtf8());
    }
    // Without a runtime directory from the session, one is made that only the owner can enter, as
    // the XDG rules ask.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        QDir().mkpath(scratch.filePath("runtime"));
        QFile::setPermissions(scratch.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", scratch.filePath("runtime").toUtf8());
    }
    QApplication application(argc, argv);
    // std::endl flushes the line; std::_Exit below would drop whatever was still buffered.
    std::cout << measure() << std::endl;
    // Skip tearing down: the loopback server would wait out the client's idle connections.
    scratch.remove();
    // No destructors run here, hence the explicit removal of the scratch directory. The function
    // does not return to its caller.
    std::_Exit(0);
}

std::string line_from_child(const std::string& arguments) {
    // The parent's own process id is spelled out because popen runs a shell, in which
    // /proc/self/exe would name the shell.
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    const std::string command = "'" + self + "' " + arguments;
    // The deleter waits for the child to end, also when one of the throws below leaves the
    // function.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot start " + command);
    }
    // At most 511 characters of the line are kept, including its newline.
    char line[512] = {};
    if (std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        throw std::runtime_error("no figures from " + command);
    }
    return line;
}

QCoro::Task<nlohmann::ordered_json> fetch_json(QNetworkAccessManager& manager, QString url) {
    auto* reply = manager.get(QNetworkRequest(QUrl(url)));
    co_await reply;
    // The deletion waits for the event loop, so the reply can still be read in the next statement.
    // A body that is not JSON makes parse throw out of the task.
    reply->deleteLater();
    co_return nlohmann::ordered_json::parse(reply->readAll().toStdString());
}

// The card has no parent, so the caller has to place or delete it; its labels become its children
// through the layouts. The data must hold the strings "name", "version" and "description".
QWidget* plain_card(const nlohmann::ordered_json& data, const QPixmap& icon, const QPixmap& badge,
                    bool wrap_description) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    auto* icon_label = new QLabel;
    icon_label->setFixedSize(48, 48);
    icon_label->setPixmap(icon.scaled(48, 48, Qt::KeepAspectRatio));
    row->addWidget(icon_label);
    auto* texts = new QVBoxLayout;
    auto* title = new QHBoxLayout;
    const auto tooltip = QString::fromStdString("Версия " + data["version"].get<std::string>());
    auto* name = new QLabel(QString::fromStdString(data["name"].get<std::string>()));
    name->setToolTip(tooltip);
    auto* version = new QLabel(QString::fromStdString(data["version"].get<std::string>()));
    version->setToolTip(tooltip);
    auto* badge_label = new QLabel;
    badge_label->setFixedSize(32, 32);
    badge_label->setPixmap(badge);
    title->addWidget(name);
    title->addWidget(version);
    title->addStretch();
    title->addWidget(badge_label);
    texts->addLayout(title);
    auto* description = new QLabel(QString::fromStdString(data["description"].get<std::string>()));
    description->setWordWrap(wrap_description);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    row->addWidget(new QCheckBox);
    return card;
}

}  // namespace velmora::bench
