// The player component realised with libmpv, rendered through its render API into a
// QOpenGLWidget, so that it works on X11 and Wayland alike.
#pragma once

#include "player.h"
#include "sourcepolicy.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>

#include <memory>
#include <utility>

class MpvWidget;
struct mpv_handle;
struct mpv_event_end_file;

class MpvPlayer : public Player
{
    Q_OBJECT
public:
    // mpv options (name, value) applied after the component's own, before start-up.
    using Options = QList<std::pair<QByteArray, QByteArray>>;

    // Returns null and sets `error` when libmpv cannot be initialised.
    static std::unique_ptr<MpvPlayer> create(QString *error, const Options &extraOptions = {});
    ~MpvPlayer() override;

    QWidget *widget() override;
    void setSource(const QString &source) override;
    void play() override;

signals:
    // A file of the current source has been opened and starts playing (an expanded
    // playlist raises it once per file).
    void mediaLoaded();

private:
    explicit MpvPlayer(mpv_handle *handle);

    void drainEvents();
    void onEndFile(const mpv_event_end_file &end);
    void showFailure(int mpvError);
    void showMessage(const QString &text);

    mpv_handle *mpv = nullptr;
    QPointer<MpvWidget> area; // adopted by the main window, which may delete it first
    QString source;           // the entry text, as set
    SourceDecision decision;
    // Playlist entries of mpv that still belong to the current source: the one that
    // loadfile made, or the entries an expanded playlist file put in its place.
    QSet<qint64> pendingEntries;
    qint64 startedEntry = 0; // the entry of the last START_FILE
};
