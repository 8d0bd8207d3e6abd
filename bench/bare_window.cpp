// The baseline of the start-up benchmark: the plainest window of the same toolkit, a label
// and a button in a layout, started the same way as the terminal and as large as its
// window (a window's first paint fills all of it): bare_window [WIDTHxHEIGHT].
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare Qt window");
    QVBoxLayout layout(&window);
    QLabel label("A bare Qt window");
    QPushButton button("OK");
    layout.addWidget(&label);
    layout.addWidget(&button);
    int width = 0, height = 0;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) == 2)
        window.setFixedSize(width, height);
    window.show();
    return application.exec();
}
