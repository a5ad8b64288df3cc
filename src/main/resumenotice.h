// The few seconds after an entry starts at a kept position: a notice over the top of
// the player area says where it continues and offers the start instead
// ("从 1:02:03 继续播放 · 从头播放"). A click on it, or Home while it shows, asks for the
// start; it goes by itself after ShownMs.
#pragma once

#include <QPushButton>

class QShortcut;
class QTimer;

class ResumeNotice : public QPushButton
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

    static QString textFor(double seconds);

signals:
    void restartRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QShortcut *home;
    QTimer *timer;
};
