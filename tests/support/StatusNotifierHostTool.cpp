// A status-notifier panel for the end-to-end scripts, on the session bus they set up.
//   StatusNotifierHostTool watch           plays the watcher until it is stopped; prints "watching",
//                                          then "registered <item>" and "signal <name> <arguments>"
//   StatusNotifierHostTool items           the registered items, one a line
//   StatusNotifierHostTool label|guide     the first item's text beside its image, and its guide
//   StatusNotifierHostTool tooltip         its tool tip: title, a tab, text
//   StatusNotifierHostTool icon            the sizes of its images
//   StatusNotifierHostTool menu            its menu as a panel opens it: type, label, enabled,
//                                          visible, tab-separated, one entry a line
//   StatusNotifierHostTool click <label>   clicks that menu entry
//   StatusNotifierHostTool activate        a left click on the item
//   StatusNotifierHostTool render <png>    draws the first item as a dark panel shows an item with
//                                          a text: its 22-pixel image, then its text in the room
//                                          its guide asks for
// Exits 1 when there is no item or it did not answer, 2 on a wrong command line.
#include "support/FakeStatusNotifierHost.h"

#include <QDBusVariant>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
int watch(FakeStatusNotifierHost &host)
{
    if (!host.startWatcher()) {
        std::fprintf(stderr, "the watcher's name is taken\n");
        return 1;
    }
    auto print = [](const QString &line) {
        std::fputs(qPrintable(line + u'\n'), stdout);
        std::fflush(stdout);
    };
    QObject::connect(&host, &FakeStatusNotifierHost::itemRegistered, &host,
        [print](const QString &item) { print(u"registered "_qs + item); });
    QObject::connect(&host, &FakeStatusNotifierHost::itemSignal, &host,
        [print](const QString &, const QString &name, const QVariantList &arguments) {
            QStringList texts;
            for (const QVariant &argument : arguments)
                texts.append(argument.toString());
            print(u"signal "_qs + name + u' ' + texts.join(u'\t'));
        });
    print(u"watching"_qs);
    return QCoreApplication::exec();
}

QImage imageOf(const StatusNotifierPixmap &pixmap)
{
    if (pixmap.width <= 0 || pixmap.height <= 0 || pixmap.argb.size() != qsizetype(pixmap.width) * pixmap.height * 4)
        return {};
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto *in = reinterpret_cast<const uchar *>(pixmap.argb.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x, in += 4)
            line[x] = qFromBigEndian<quint32>(in);
    }
    return image;
}

bool render(const FakeStatusNotifierHost &host, const QString &item, const QString &file)
{
    QImage icon;
    for (const StatusNotifierPixmap &pixmap : host.iconPixmaps(item)) {
        if (pixmap.height == 22)
            icon = imageOf(pixmap);
    }
    const QString label = host.label(item);
    const QString guide = host.itemProperty(item, u"XAyatanaLabelGuide"_qs).toString();
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const int textWidth
        = label.isEmpty() ? 0 : std::max(metrics.horizontalAdvance(guide), metrics.horizontalAdvance(label));
    QImage strip(4 + 22 + (textWidth ? 4 + textWidth : 0) + 4, 28, QImage::Format_ARGB32);
    strip.fill(QColor(0x3c, 0x3c, 0x3c));
    QPainter painter(&strip);
    painter.drawImage(QPoint(4, 3), icon);
    painter.setFont(font);
    painter.setPen(QColor(0xf0, 0xf0, 0xf0));
    painter.drawText(QRect(30, 0, textWidth, strip.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.end();
    return !icon.isNull() && strip.save(file);
}
} // namespace

int main(int argc, char **argv)
{
    // Only drawing needs the display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && qstrcmp(argv[1], "render") == 0)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return 2;
    FakeStatusNotifierHost host;
    if (!host.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    const QString command = args.constFirst();
    if (command == u"watch")
        return watch(host);

    QTextStream out(stdout);
    const QStringList items = host.items();
    if (command == u"items") {
        for (const QString &item : items)
            out << item << '\n';
        return 0;
    }
    if (items.isEmpty()) {
        std::fprintf(stderr, "no item is registered\n");
        return 1;
    }
    const QString item = items.constFirst();
    if (command == u"label") {
        out << host.label(item) << '\n';
    } else if (command == u"guide") {
        out << host.itemProperty(item, u"XAyatanaLabelGuide"_qs).toString() << '\n';
    } else if (command == u"tooltip") {
        const StatusNotifierToolTip toolTip = host.toolTip(item);
        out << toolTip.title << '\t' << toolTip.text << '\n';
    } else if (command == u"icon") {
        QStringList sizes;
        for (const StatusNotifierPixmap &pixmap : host.iconPixmaps(item))
            sizes.append(QStringLiteral("%1x%2").arg(pixmap.width).arg(pixmap.height));
        out << sizes.join(u' ') << '\n';
    } else if (command == u"menu") {
        const QList<FakeStatusNotifierHost::MenuEntry> entries = host.menu(item);
        if (entries.isEmpty())
            return 1;
        for (const FakeStatusNotifierHost::MenuEntry &entry : entries)
            out << entry.type << '\t' << entry.label << '\t' << (entry.enabled ? "true" : "false") << '\t'
                << (entry.visible ? "true" : "false") << '\n';
    } else if (command == u"click" && args.size() == 2) {
        return host.clickMenuEntry(item, args.at(1)) ? 0 : 1;
    } else if (command == u"render" && args.size() == 2) {
        return render(host, item, args.at(1)) ? 0 : 1;
    } else if (command == u"activate") {
        return host.activate(item).type() == QDBusMessage::ReplyMessage ? 0 : 1;
    } else {
        return 2;
    }
    return 0;
}
