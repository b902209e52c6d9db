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
// Exits 1 when there is no item or it did not answer, 2 on a wrong command line.
#include "support/FakeStatusNotifierHost.h"

#include <QCoreApplication>
#include <QDBusVariant>
#include <QTextStream>

#include <cstdio>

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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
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
    } else if (command == u"activate") {
        return host.activate(item).type() == QDBusMessage::ReplyMessage ? 0 : 1;
    } else {
        return 2;
    }
    return 0;
}
