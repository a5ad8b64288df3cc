// The floor for start-up figures: a bare Qt window with a list and nothing else; with
// the argument "menu", also a menu bar with the program's Chinese menu. A menu bar
// needs its font's height before the window can be mapped, so that window loads the
// font database (and a CJK font) before it appears, as the program does; the bare one
// loads it afterwards, at its first paint.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "menu") == 0) {
        QMenu *menu = window.menuBar()->addMenu(QStringLiteral("文件"));
        menu->addAction(QStringLiteral("打开"));
        menu->addAction(QStringLiteral("打开单个文件"));
        menu->addAction(QStringLiteral("删除"));
    }
    window.setCentralWidget(new QListWidget);
    window.resize(307, 440);
    window.show();
    return QApplication::exec();
}
