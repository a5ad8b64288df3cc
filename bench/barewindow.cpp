// The floor for start-up figures: a bare Qt window with a list and nothing else.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QListWidget);
    window.resize(307, 440);
    window.show();
    return QApplication::exec();
}
