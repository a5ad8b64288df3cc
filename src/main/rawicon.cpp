// A build step: decodes one of the program's PNG icons into the raw pixels the program
// embeds (premultiplied ARGB32, row after row, no header; the size is in the name), so
// that showing the window decodes no image.
// Usage: rawicon INPUT.png SIZE OUTPUT
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: rawicon INPUT.png SIZE OUTPUT\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull() || image.size() != QSize(size, size)) {
        std::fprintf(stderr, "rawicon: %s is not a %dx%d image\n", argv[1], size, size);
        return 1;
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QSaveFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "rawicon: cannot write %s\n", argv[3]);
        return 1;
    }
    for (int y = 0; y < size; ++y)
        out.write(reinterpret_cast<const char *>(image.constScanLine(y)), qint64(size) * 4);
    if (!out.commit()) {
        std::fprintf(stderr, "rawicon: cannot write %s: %s\n", argv[3], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
