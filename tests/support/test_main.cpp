// GoogleTest main for every C++ suite: a QApplication on the offscreen platform, with a
// screen large enough for the 1200x800 window and the fonts the tests read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    QFile screens(scratch.filePath("offscreen.json"));
    screens.open(QIODevice::WriteOnly);
    screens.write(R"({"screens": [{"name": "velmora-test", "x": 0, "y": 0,
                      "width": 1920, "height": 1080, "logicalDpi": 96,
                      "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toUtf8());
    const QString runtime_dir = scratch.filePath("runtime");
    QDir().mkpath(runtime_dir);
    QFile::setPermissions(runtime_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime_dir.toUtf8());

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
