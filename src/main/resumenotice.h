// The few seconds after an entry starts at a kept position: a notice over the top of
// the player area says where it continues, and offers the start beside it:
//
//   [ 从 1:02:03 继续播放 · [从头播放] ]
//
// Only the button (or Home while the notice shows) asks for the start; a click on the
// words only puts the notice away, and playing goes on where it was. It goes by itself
// after ShownMs. While it shows, the player's own messages keep below it.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QShortcut;
class QTimer;

class ResumeNotice : public QFrame
{
    Q_OBJECT
public:
    static constexpr int ShownMs = 6000;

    // Placed over `area`; Home works anywhere in `window` while the notice shows.
    ResumeNotice(QWidget *area, QWidget *window);

    // The entry continues at `seconds`.
    void showAt(double seconds);
    // Goes at once (the entry has ended or another started).
    void dismiss();

    // The whole notice as it reads: "从 1:02:03 继续播放 · 从头播放".
    QString text() const;
    static QString textFor(double seconds);
    // The one part that starts over.
    QPushButton *restartButton() const { return restart; }

signals:
    void restartRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Presses stay with the notice: they are not the player's.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();
    // Tells the player area how much of its top the notice covers (0: none).
    void coverTop(int pixels);

    QLabel *where;
    QPushButton *restart;
    QShortcut *home;
    QTimer *timer;
};
