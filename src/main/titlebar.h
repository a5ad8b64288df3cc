// The main window's own title bar and border, for a platform where the window draws its
// decoration itself (native Wayland: the toolkit's decoration there offers a maximise
// button, which the X11 frames rightly do not): the program's icon, the window's title,
// a minimise and a close button; dragging the bar moves the window and dragging the
// border resizes it, both through the compositor.
#pragma once

#include <QWidget>

class QAbstractButton;
class QAction;
class QMenu;

namespace OwnFrame {
// The border round the content and the bar's height (its top border included): those of
// Qt's own Wayland decoration, so that the client area, and with it the layout rule's
// allowance for frame, title bar and menu, stay what they were with that decoration.
constexpr int Border = 3;
constexpr int BarHeight = 30;
// How far a corner reaches along each of its edges: a border only a few pixels wide
// leaves too little to aim at for the corner alone.
constexpr int CornerReach = 16;

// The edges a press at `pos` (in the window's coordinates) resizes in a window of
// `size`: none inside the border, two near a corner.
Qt::Edges edgesAt(QPoint pos, QSize size);
} // namespace OwnFrame

class TitleBar : public QWidget
{
    Q_OBJECT
public:
    // Frames `window`, a top-level widget not yet shown: it asks for no decoration from
    // the toolkit or the compositor, and keeps its content (its layout, within its
    // contents margins) inside this bar and border. Both go while the window is full
    // screen. The bar is the window's child.
    explicit TitleBar(QWidget *window);

    // The title as the bar shows it: the window's, as a frame would show it ("[*]"
    // resolved as Qt does for the native window).
    QString shownTitle() const;
    QAbstractButton *minimiseButton() const { return minimise; }
    QAbstractButton *closeButton() const { return closer; }
    // The window menu (Alt+Space, a right click on the bar, a click on the icon):
    // 最小化 and 关闭 (Alt+F4), as a desktop's title bar offers them.
    QMenu *windowMenu() const { return menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void minimiseWindow();
    void showWindowMenu(QPoint at);
    // The bar and the border on (a normal window) or off (full screen).
    void setFramed(bool on);
    void placeParts();
    QRect iconRect() const;

    QWidget *const window;
    QAbstractButton *minimise;
    QAbstractButton *closer;
    QWidget *leftGrip;
    QWidget *rightGrip;
    QWidget *bottomGrip;
    QMenu *menu;
    QAction *menuAction; // Alt+Space
    QAction *closeAction; // 关闭 (Alt+F4)
    bool framed = true;
};
