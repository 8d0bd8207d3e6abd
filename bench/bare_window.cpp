// The baseline of the start-up benchmark: the plainest window of the same toolkit, a label
// and a button in a layout, started the same way as the terminal.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare Qt window");
    QVBoxLayout layout(&window);
    QLabel label("A bare Qt window");
    QPushButton button("OK");
    layout.addWidget(&label);
    layout.addWidget(&button);
    window.show();
    return application.exec();
}
