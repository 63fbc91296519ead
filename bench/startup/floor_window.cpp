// The start-up floor: the smallest Qt Widgets program that opens a window like velmora's.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Floor");
    window.setFixedSize(1200, 800);
    window.show();
    return QApplication::exec();
}
