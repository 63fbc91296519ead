// HOME and the working folder moved into a scratch folder while a test runs, so that a
// command that escapes its quoting ("cd; touch PWNED") leaves its traces where the test
// looks for them, and nowhere else.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace velmora::testing {

class ScratchHome {
  public:
    ScratchHome() : home_(qgetenv("HOME")), working_(QDir::currentPath()) {
        QDir(root()).mkpath(QStringLiteral("home"));
        QDir(root()).mkpath(QStringLiteral("work/here"));
        qputenv("HOME", root().toUtf8() + "/home");
        QDir::setCurrent(root() + QStringLiteral("/work/here"));
    }
    ~ScratchHome() {
        QDir::setCurrent(working_);
        qputenv("HOME", home_);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    QString root() const { return scratch_.path(); }

    // Every file under the scratch folder whose name starts with PWNED.
    std::vector<std::string> traces() const {
        std::vector<std::string> found;
        QDirIterator files(root(), {QStringLiteral("PWNED*")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            found.push_back(files.next().toStdString());
        }
        return found;
    }

  private:
    QTemporaryDir scratch_;
    QByteArray home_;
    QString working_;
};

}  // namespace velmora::testing
