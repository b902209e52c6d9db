// A file manager's drag of one file, for the end-to-end scripts: a small window that starts a
// drag of the file named on its command line when the pointer is pressed on it, offering what a
// file manager offers for a file (its URL list, in the plain and the KDE flavour, and its URL as
// text). The scripts move the pointer with xdotool.
//
//   FileDragSource <file>
//
// Prints "drag source: shown" once its window is mapped and "drag source: dropped <action>"
// (copy, move, link or none: what the target last said it would do) when the pointer is let go.
// It runs on until it is ended, as a file manager does: the target reads the dragged data from
// the source after the drop.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

const char *actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "none";
    }
}

class DragSource : public QWidget {
public:
    explicit DragSource(const QString &path)
        : m_url(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(80, 60);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        QTimer::singleShot(0, this, [] {
            std::printf("drag source: shown\n");
            std::fflush(stdout);
        });
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *data = new QMimeData;
        data->setUrls({ m_url });
        const QByteArray list = m_url.toEncoded() + "\r\n";
        data->setData(QStringLiteral("application/x-kde4-urilist"), list);
        data->setText(m_url.toString());
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("drag source: dropped %s\n", actionName(action));
        std::fflush(stdout);
    }

private:
    QUrl m_url;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: FileDragSource <file>\n");
        return 2;
    }
    DragSource source(arguments.at(1));
    source.move(20, 600);
    source.show();
    return app.exec();
}
