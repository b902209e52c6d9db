// Renders the application icon's SVG into the PNG sizes of the icon theme, at build time:
// vorlo-render-icon <svg file> <output folder> <size>... writes <folder>/<size>/org.vorlo.Vorlo.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Returns 2 for bad arguments, 1 when the SVG cannot be loaded or a PNG cannot be written, and 0
// once each size is done. Sizes are handled in order, so files written before a failing one stay.
int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: vorlo-render-icon <svg> <output folder> <size>...\n");
        return 2;
    }
    // Has to precede the QGuiApplication, which picks its platform plugin on construction;
    // "offscreen" lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "vorlo-render-icon: %s is not a valid SVG file\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        // Accepts 1 to 1024; text such as "48x48" leaves ok false.
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "vorlo-render-icon: %s is not an icon size\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, which would remain wherever the SVG draws nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString folder = QString::number(size);
        const QString file = output.filePath(folder + QStringLiteral("/org.vorlo.Vorlo.png"));
        if (!output.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "vorlo-render-icon: %s could not be written\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
