// One run of the gapless figures: the real main window and player with a playlist of two
// entries, the entry START double-clicked; ends 0.5 s after the second stream has
// started, i.e. after the change that bench/gapless.sh listens to. The sound goes
// wherever libmpv sends it (the script points it at a private PulseAudio). SECOND "-":
// a list of FIRST alone, which follows itself.
// Usage: bench_gapless FIRST SECOND|- START_ROW
#include "form1.h"
#include "playlistmodel.h"
#include "shownwindow.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FIRST SECOND START_ROW\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QFile playlist(QStringLiteral("ridir29.rbm"));
    const QByteArray entries = qstrcmp(argv[2], "-") == 0 ? QByteArray(argv[1]) + "\r\n"
                                                           : QByteArray(argv[1]) + "\r\n" + argv[2] + "\r\n";
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(entries) < 0)
        return 1;
    playlist.close();
    const std::unique_ptr<Form1> window = shownMainWindow();
    if (!window)
        return 1;
    Form1 &form = *window;
    QListView *list = form.list();

    int started = 0;
    QObject::connect(&form, &Form1::entryStarted, [&] {
        if (++started == 2)
            QTimer::singleShot(500, &app, &QApplication::quit);
    });
    QTimer::singleShot(20000, &app, [&] {
        std::fprintf(stderr, "the second entry did not start within 20 s\n");
        QApplication::exit(1);
    });
    const QRect entry = list->visualRect(form.playlist()->index(std::atoi(argv[3])));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    const int code = QApplication::exec();
    form.unload(false);
    return code;
}
