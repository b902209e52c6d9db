// A bare Qt window whose label shows the time and changes once a second: what one repaint a
// second costs on this machine, whatever the program. StartupBench measures it in turn with the
// counting second, so the two figures can be told apart from the platform's own cost.

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("Repaint floor"));
    label.resize(420, 270);
    QFont font = label.font();
    font.setPixelSize(28);
    label.setFont(font);
    label.show();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &label,
        [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))); });
    timer.start(1000);
    return app.exec();
}
