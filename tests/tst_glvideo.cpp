// The OpenGL video path against real libmpv on the X display (under Xvfb: Mesa's
// llvmpipe, slow but correct), and the GPU probe that chooses it. What is on screen is
// read back from the screen itself, so the native surface is what gets checked.
#include "glvideo.h"
#include "gpuprobe.h"
#include "mpvlibrary.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <clocale>
#include <memory>

using namespace TestSupport;

namespace {

// The log lines of the player's category.
QStringList playerLog;
QtMessageHandler previousHandler = nullptr;

void collectLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "tavrin.player")
        playerLog.append(message);
    previousHandler(type, context, message);
}

// Whether any mapping of this process comes from a file whose name holds `part`.
bool mapped(const char *part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

// A real mpv core with the options the OpenGL path runs with; the colour fills the
// whole surface (no aspect kept), so every part of it can be checked.
struct Core
{
    const MpvLibrary *lib = nullptr;
    mpv_handle *handle = nullptr;

    Core()
    {
        const MpvLibrary::Loaded loaded = MpvLibrary::load("libmpv.so.2");
        lib = loaded.library;
        if (!lib)
            return;
        handle = lib->create();
        if (!handle)
            return;
        const char *options[][2] = {
            {"vo", "libmpv"}, {"ao", "null"}, {"idle", "yes"}, {"hwdec", GlVideo::hwdecOption()},
            {"keepaspect", "no"}, {"osd-level", "0"}, {"input-default-bindings", "no"}, {"ytdl", "no"},
            {"terminal", "no"},
        };
        for (const auto &option : options)
            lib->set_option_string(handle, option[0], option[1]);
        if (lib->initialize(handle) < 0) {
            lib->terminate_destroy(handle);
            handle = nullptr;
        }
    }
    ~Core()
    {
        if (handle)
            lib->terminate_destroy(handle);
    }
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // An endless picture of one colour, made by libavfilter inside mpv.
    void play(const char *colour)
    {
        const QByteArray url = QByteArray("av://lavfi:color=c=") + colour + ":s=64x64:r=25";
        const char *command[] = {"loadfile", url.constData(), nullptr};
        lib->command(handle, command);
    }
    double number(const char *property)
    {
        char *value = lib->get_property_string(handle, property);
        const double number = value ? QByteArray(value).toDouble() : -1;
        lib->free(value);
        return number;
    }
    double timePosition() { return number("time-pos"); }
};

// The video area: counts the mouse presses that reach it.
class Area : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// The window of the test: the area fills it.
struct Window
{
    std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
    Area *area = new Area;

    Window()
    {
        auto *layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(area);
        area->setStyleSheet(QStringLiteral("background: black"));
        area->setAutoFillBackground(true);
        top->resize(240, 160);
        top->show();
    }
};

bool near(QRgb pixel, QRgb wanted)
{
    return qAbs(qRed(pixel) - qRed(wanted)) < 40 && qAbs(qGreen(pixel) - qGreen(wanted)) < 40
        && qAbs(qBlue(pixel) - qBlue(wanted)) < 40;
}

// The screen's pixels at five points of the widget: the centre and 3 pixels inside
// each corner.
QList<QRgb> onScreen(QWidget *widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                              .toImage();
    const int right = screen.width() - 4, bottom = screen.height() - 4;
    QList<QRgb> pixels;
    for (const QPoint point : {QPoint(screen.width() / 2, screen.height() / 2), QPoint(3, 3), QPoint(right, 3),
                               QPoint(3, bottom), QPoint(right, bottom)})
        pixels.append(screen.valid(point) ? screen.pixel(point) : qRgb(1, 2, 3));
    return pixels;
}

bool allNear(const QList<QRgb> &pixels, QRgb wanted)
{
    return std::all_of(pixels.begin(), pixels.end(), [wanted](QRgb pixel) { return near(pixel, wanted); });
}

QString describe(const QList<QRgb> &pixels)
{
    QStringList names;
    for (const QRgb pixel : pixels)
        names.append(QColor(pixel).name());
    return names.join(u' ');
}

const QRgb Red = qRgb(255, 0, 0);

} // namespace

class TestGlVideo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void noRenderNodeLoadsNoDriver();
    void eglProbeNamesTheSoftwareRenderer();
    void softwareRenderers_data();
    void softwareRenderers();
    void showsTheVideoAndFollowsTheArea();
    void mousePressesReachTheArea();
    void hiddenWindowKeepsPlaying();
    void deletedWhilePlayingThenCoreDestroyed_data();
    void deletedWhilePlayingThenCoreDestroyed();
};

void TestGlVideo::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C"); // mpv refuses other numeric locales
    QLoggingCategory::setFilterRules(QStringLiteral("tavrin.player.info=true"));
    previousHandler = qInstallMessageHandler(collectLog);
}

void TestGlVideo::init()
{
    playerLog.clear();
}

// First, before anything here loads Mesa: without a render node the probe answers
// without loading a driver (llvmpipe alone is tens of MiB).
void TestGlVideo::noRenderNodeLoadsNoDriver()
{
    if (!QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty())
        QSKIP("this machine has a DRM render node");
    QVERIFY2(!mapped("libEGL_mesa") && !mapped("_dri.so"), "a driver was loaded before the probe");
    const GpuProbe probe = probeGpu();
    QCOMPARE(probe.hardware, false);
    QCOMPARE(probe.renderer, QByteArray("no DRM render node"));
    QVERIFY(!mapped("libEGL_mesa"));
    QVERIFY(!mapped("_dri.so"));
}

void TestGlVideo::eglProbeNamesTheSoftwareRenderer()
{
    const GpuProbe probe = probeEgl();
    QVERIFY2(probe.renderer.contains("llvmpipe"), probe.renderer.constData());
    QCOMPARE(probe.hardware, false);
    // Torn down: the probe leaves no context current on the calling thread.
    QVERIFY(!QOpenGLContext::currentContext());
    // And again, as a second player's starter would.
    QCOMPARE(probeEgl().renderer, probe.renderer);
}

void TestGlVideo::softwareRenderers_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::addRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::addRow("softpipe") << QByteArray("softpipe") << true;
    QTest::addRow("swrast") << QByteArray("Mesa swrast") << true;
    QTest::addRow("Microsoft's") << QByteArray("Microsoft Basic Render Driver Software Rasterizer") << true;
    // Radeon's driver is built with LLVM too: a GPU nevertheless.
    QTest::addRow("radeonsi") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)")
                              << false;
    QTest::addRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::addRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1650/PCIe/SSE2") << false;
}

void TestGlVideo::softwareRenderers()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareRenderer(renderer), software);
}

void TestGlVideo::showsTheVideoAndFollowsTheArea()
{
    Core core;
    QVERIFY(core.handle);
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(window.top.get()));
    QString error;
    GlVideo *video = GlVideo::create(core.lib, core.handle, window.area, &error);
    QVERIFY2(video, qPrintable(error));
    QCOMPARE(video->surface()->parentWidget(), window.area);
    QCOMPARE(video->surface()->focusPolicy(), Qt::NoFocus);
    // The log names the renderer and how OpenGL reaches the display.
    const QString api = QLatin1String(qEnvironmentVariableIsSet("TAVRIN_TEST_PREFER_EGL") ? "| EGL" : "| GLX");
    QVERIFY2(playerLog.join(u'\n').contains(QStringLiteral("llvmpipe")), qPrintable(playerLog.join(u'\n')));
    QVERIFY2(playerLog.join(u'\n').contains(api), qPrintable(playerLog.join(u'\n')));

    core.play("red");
    QTRY_VERIFY2_WITH_TIMEOUT(allNear(onScreen(window.area), Red), qPrintable(describe(onScreen(window.area))), 15000);

    // Larger: the surface follows the area and mpv draws at the new size.
    window.top->resize(400, 300);
    QTRY_COMPARE(window.area->size(), QSize(400, 300));
    QTRY_COMPARE(video->surface()->size(), QSize(400, 300));
    QTRY_VERIFY2_WITH_TIMEOUT(allNear(onScreen(window.area), Red), qPrintable(describe(onScreen(window.area))), 15000);

    // A new picture replaces the old one: frames keep coming, not just the first.
    core.play("blue");
    QTRY_VERIFY2_WITH_TIMEOUT(allNear(onScreen(window.area), qRgb(0, 0, 255)),
                              qPrintable(describe(onScreen(window.area))), 15000);
}

// The surface is a window of its own on the X server: clicks over it must still reach
// the area (its double click, its cursor, mpv's on-screen controls). Real X clicks,
// since Qt's own test events would bypass the native window.
void TestGlVideo::mousePressesReachTheArea()
{
    Core core;
    QVERIFY(core.handle);
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(window.top.get()));
    QString error;
    GlVideo *video = GlVideo::create(core.lib, core.handle, window.area, &error);
    QVERIFY2(video, qPrintable(error));
    core.play("red");
    QTRY_VERIFY_WITH_TIMEOUT(allNear(onScreen(window.area), Red), 15000);

    const QPoint centre = window.area->mapToGlobal(window.area->rect().center());
    int exitCode = -1;
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
             QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")},
            &exitCode);
    QCOMPARE(exitCode, 0);
    QTRY_COMPARE(window.area->presses, 1);
    QVERIFY(QApplication::focusWidget() != video->surface());
}

// mpv's video output waits for each frame to be rendered, and drops the frames nobody
// takes: drawing must go on while the window is hidden (a swap that waited for the
// display would block the render thread).
void TestGlVideo::hiddenWindowKeepsPlaying()
{
    Core core;
    QVERIFY(core.handle);
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(window.top.get()));
    QString error;
    QVERIFY2(GlVideo::create(core.lib, core.handle, window.area, &error), qPrintable(error));
    core.play("red");
    QTRY_VERIFY_WITH_TIMEOUT(core.timePosition() > 0.2, 15000);

    window.top->hide();
    QTest::qWait(200); // the unmapping reaches the X server and the render thread
    const double hiddenAt = core.timePosition();
    const double droppedBefore = core.number("frame-drop-count");
    // 25 frames a second: a second of them, hidden.
    QTRY_VERIFY_WITH_TIMEOUT(core.timePosition() > hiddenAt + 1.0, 10000);
    const double dropped = core.number("frame-drop-count") - droppedBefore;
    QVERIFY2(dropped >= 0 && dropped < 5, qPrintable(QStringLiteral("%1 frames dropped").arg(dropped)));

    // Back on screen: the picture comes back.
    window.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.top.get()));
    QTRY_VERIFY_WITH_TIMEOUT(allNear(onScreen(window.area), Red), 15000);
}

void TestGlVideo::deletedWhilePlayingThenCoreDestroyed_data()
{
    QTest::addColumn<bool>("wholeWindow");
    // The area's children in order: this object, then its surface.
    QTest::addRow("area deleted") << false;
    // The top-level window destroys its native windows, the surface's among them, before
    // it deletes its children: the render thread must let go of the surface first.
    QTest::addRow("window deleted") << true;
}

// The player deletes the area while mpv plays, then destroys the core at once: mpv
// aborts if its render context is still alive then, and the render thread may be inside
// a frame. Run in the sanitizer tree as well.
void TestGlVideo::deletedWhilePlayingThenCoreDestroyed()
{
    QFETCH(bool, wholeWindow);
    auto core = std::make_unique<Core>();
    QVERIFY(core->handle);
    auto window = std::make_unique<Window>();
    QVERIFY(QTest::qWaitForWindowExposed(window->top.get()));
    QString error;
    QPointer<GlVideo> video = GlVideo::create(core->lib, core->handle, window->area, &error);
    QVERIFY2(video, qPrintable(error));
    QPointer<QWidget> surface = video->surface();
    core->play("red");
    QTRY_VERIFY_WITH_TIMEOUT(allNear(onScreen(window->area), Red), 15000);

    QElapsedTimer timer;
    timer.start();
    if (wholeWindow)
        window.reset();
    else
        delete window->area;
    QVERIFY(!video);
    QVERIFY(!surface);
    core.reset();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

// As main() does: the run that tests EGL asks for it before the QApplication.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TAVRIN_TEST_PREFER_EGL"))
        GlVideo::preferEgl();
    QApplication app(argc, argv);
    TestGlVideo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_glvideo.moc"
