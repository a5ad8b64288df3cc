// The video's render thread against a stand-in for libmpv's render API: a render call
// that can be held inside mpv as long as a test likes, and that records which thread
// called what. The area is the real PlayerArea, painted with grab().
#include "mpvlibrary.h"
#include "mpvvideo.h"
#include "playerarea.h"

#include <QPointer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What the stand-in's render API saw and does. One at a time: a global, since the
// functions of MpvLibrary are plain function pointers.
struct FakeRender
{
    std::mutex mutex;
    std::condition_variable changed;
    mpv_render_update_fn callback = nullptr;
    void *callbackData = nullptr;
    bool frameDue = true; // what render_context_update answers next
    bool hold = false; // render calls wait inside while set
    bool inside = false; // a render call is under way
    QRgb colour = qRgb(255, 0, 0); // what a render call paints
    QSize lastSize;
    std::atomic<int> renders = 0;
    bool freed = false;
    // Faults seen: a render call on the GUI thread, calls that overlap, calls after free.
    QStringList faults;

    std::thread::id guiThread = std::this_thread::get_id();

    void fault(const char *what) // with `mutex` held
    {
        faults.append(QString::fromLatin1(what));
    }
    QString faultsSeen()
    {
        const std::lock_guard lock(mutex);
        return faults.join(QStringLiteral(", "));
    }
};

FakeRender *fake = nullptr;
auto *const context = reinterpret_cast<mpv_render_context *>(&fake);

MpvLibrary fakeLibrary()
{
    MpvLibrary lib{};
    lib.render_context_set_update_callback = [](mpv_render_context *, mpv_render_update_fn callback, void *data) {
        {
            const std::lock_guard lock(fake->mutex);
            if (fake->inside)
                fake->fault("set_update_callback while rendering");
            if (fake->freed)
                fake->fault("set_update_callback after free");
            fake->callback = callback;
            fake->callbackData = data;
        }
        if (callback)
            callback(data); // as mpv does: at once
    };
    lib.render_context_update = [](mpv_render_context *) -> uint64_t {
        const std::lock_guard lock(fake->mutex);
        if (std::this_thread::get_id() == fake->guiThread)
            fake->fault("update on the GUI thread");
        return std::exchange(fake->frameDue, false) ? MPV_RENDER_UPDATE_FRAME : 0;
    };
    lib.render_context_render = [](mpv_render_context *, mpv_render_param *params) -> int {
        std::unique_lock lock(fake->mutex);
        if (std::this_thread::get_id() == fake->guiThread) {
            fake->fault("render on the GUI thread");
            return -1; // never held there: the test would hang instead of failing
        }
        if (fake->inside || fake->freed)
            fake->fault("render overlapping another call or after free");
        fake->inside = true;
        fake->changed.notify_all();
        fake->changed.wait(lock, [] { return !fake->hold; });
        int *size = nullptr;
        size_t stride = 0;
        uchar *pixels = nullptr;
        for (; params->type != MPV_RENDER_PARAM_INVALID; ++params) {
            if (params->type == MPV_RENDER_PARAM_SW_SIZE)
                size = static_cast<int *>(params->data);
            else if (params->type == MPV_RENDER_PARAM_SW_STRIDE)
                stride = *static_cast<size_t *>(params->data);
            else if (params->type == MPV_RENDER_PARAM_SW_POINTER)
                pixels = static_cast<uchar *>(params->data);
        }
        for (int y = 0; y < size[1]; ++y) {
            auto *row = reinterpret_cast<QRgb *>(pixels + y * stride);
            std::fill(row, row + size[0], fake->colour);
        }
        fake->lastSize = QSize(size[0], size[1]);
        ++fake->renders;
        fake->inside = false;
        fake->changed.notify_all();
        return 0;
    };
    lib.render_context_free = [](mpv_render_context *) {
        const std::lock_guard lock(fake->mutex);
        if (fake->inside)
            fake->fault("free while rendering");
        if (fake->callback)
            fake->fault("free with the update callback still set");
        fake->freed = true;
    };
    return lib;
}

// mpv announcing a new frame, from a thread of its own.
void announceFrame(QRgb colour)
{
    mpv_render_update_fn callback;
    void *data;
    {
        const std::lock_guard lock(fake->mutex);
        fake->frameDue = true;
        fake->colour = colour;
        callback = fake->callback;
        data = fake->callbackData;
    }
    std::thread([callback, data] { callback(data); }).join();
}

void hold(bool held)
{
    {
        const std::lock_guard lock(fake->mutex);
        fake->hold = held;
    }
    fake->changed.notify_all();
}

// Waits until a render call is inside (held there).
bool renderIsHeld()
{
    std::unique_lock lock(fake->mutex);
    return fake->changed.wait_for(lock, std::chrono::seconds(10), [] { return fake->inside; });
}

QRgb shownAt(QWidget *area, QPoint point)
{
    return area->grab().toImage().pixel(point);
}

} // namespace

class TestMpvVideo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void paintTakesTheLatestFrameWhileOneIsRendered();
    void resizeShowsTheLastFrameUntilOneComesAtTheNewSize();
    void hiddenAreaStillRendersEachFrame();
    void teardownWaitsForTheFrameBeingRendered_data();
    void teardownWaitsForTheFrameBeingRendered();

private:
    std::unique_ptr<FakeRender> render;
    MpvLibrary lib;
};

void TestMpvVideo::init()
{
    render = std::make_unique<FakeRender>();
    fake = render.get();
    lib = fakeLibrary();
}

void TestMpvVideo::cleanup()
{
    if (fake)
        hold(false); // a failed test must not leave the render thread held
}

void TestMpvVideo::paintTakesTheLatestFrameWhileOneIsRendered()
{
    {
        PlayerArea area;
        area.resize(80, 60);
        area.attach({}, new MpvVideo(&lib, context, &area));
        QTRY_COMPARE(shownAt(&area, {40, 30}), qRgb(255, 0, 0));

        // mpv's next frame is being rendered, and rendering takes as long as it takes:
        // paint does not wait for it, and shows the frame before.
        hold(true);
        announceFrame(qRgb(0, 0, 255));
        QVERIFY(renderIsHeld());
        QCOMPARE(shownAt(&area, {40, 30}), qRgb(255, 0, 0));
        hold(false);
        QTRY_COMPARE(shownAt(&area, {40, 30}), qRgb(0, 0, 255));
    }
    QCOMPARE(fake->faultsSeen(), QString());
    QVERIFY(fake->freed);
}

void TestMpvVideo::resizeShowsTheLastFrameUntilOneComesAtTheNewSize()
{
    {
        PlayerArea area;
        area.resize(80, 60);
        area.attach({}, new MpvVideo(&lib, context, &area));
        QTRY_COMPARE(shownAt(&area, {40, 30}), qRgb(255, 0, 0));
        const qreal ratio = area.devicePixelRatioF();

        // No new frame from mpv: the new size alone gets the current one again, sized.
        hold(true);
        {
            const std::lock_guard lock(fake->mutex);
            fake->colour = qRgb(0, 255, 0);
        }
        area.resize(160, 120);
        // Until it comes: the last frame, scaled over the whole area, never black.
        QCOMPARE(shownAt(&area, {150, 110}), qRgb(255, 0, 0));
        QVERIFY(renderIsHeld());
        hold(false);
        QTRY_COMPARE(shownAt(&area, {150, 110}), qRgb(0, 255, 0));
        const std::lock_guard lock(fake->mutex);
        QCOMPARE(fake->lastSize, QSize(int(160 * ratio), int(120 * ratio)));
    }
    QCOMPARE(fake->faultsSeen(), QString());
}

// mpv's video output waits for each frame to be rendered before it takes the next: a
// hidden area that rendered nothing would stall playback.
void TestMpvVideo::hiddenAreaStillRendersEachFrame()
{
    PlayerArea area; // never shown
    area.resize(80, 60);
    area.attach({}, new MpvVideo(&lib, context, &area));
    QTRY_COMPARE(fake->renders, 1);
    for (int frame = 2; frame <= 4; ++frame) {
        announceFrame(qRgb(0, 0, frame));
        QTRY_COMPARE(fake->renders, frame);
    }
    QCOMPARE(fake->faultsSeen(), QString());
}

void TestMpvVideo::teardownWaitsForTheFrameBeingRendered_data()
{
    QTest::addColumn<bool>("deleteArea");
    QTest::addRow("the video deleted") << false;
    QTest::addRow("the area deleted, the video with it") << true;
}

// The window may go while mpv's frame is in the render call: the call ends first, then
// the callback is cleared and the context freed, and the thread's queued "frame ready"
// never reaches the deleted object (ASan tells a use after free in the sanitizer build).
void TestMpvVideo::teardownWaitsForTheFrameBeingRendered()
{
    QFETCH(bool, deleteArea);
    auto *area = new PlayerArea;
    area->resize(80, 60);
    QPointer<MpvVideo> video = new MpvVideo(&lib, context, area);
    area->attach({}, video);
    QTRY_COMPARE(fake->renders, 1);

    hold(true);
    announceFrame(qRgb(0, 0, 255));
    QVERIFY(renderIsHeld());
    // Let go of the render call once the deletion below is waiting for it.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold(false);
    });
    if (deleteArea)
        delete area;
    else
        delete video.data();
    release.join();
    QVERIFY(!video);
    QCoreApplication::processEvents(); // the queued "frame ready", should one be left
    QVERIFY(fake->freed);
    QCOMPARE(fake->renders, 2);
    QCOMPARE(fake->faultsSeen(), QString());
    if (!deleteArea)
        delete area;
}

QTEST_MAIN(TestMpvVideo)
#include "tst_mpvvideo.moc"
