// Renders the generic controls side by side into a PNG, for looking at them:
//   QT_QPA_PLATFORM=offscreen WidgetStrip out.png
#include "widgets/BlackSearchFieldCell.h"
#include "widgets/CStackView.h"
#include "widgets/ColeredTextPopUpButtonCell.h"
#include "widgets/ColorDotView.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomPopupButton.h"
#include "widgets/RoundImageView.h"
#include "widgets/RoundedRectangle.h"
#include "widgets/VisualTimeButtonCell.h"
#include "widgets/WidgetColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextStream>

namespace {
// The window shapes: a dark band with its top corners rounded over a lighter body with its
// bottom corners rounded.
class FrameSample : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(120, 90); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The band takes the top 30 and the body what is left, 60 at the hinted height of 90. They
        // meet at y = 30, where neither has rounded corners.
        const QRectF band(0, 0, width(), 30);
        const QRectF body(0, 30, width(), height() - 30);
        painter.fillPath(
            RoundedRectangle::bezierPathWithRoundedRect(band, 8, Corners::Top), WidgetColors::white(0.175));
        painter.fillPath(
            RoundedRectangle::bezierPathWithRoundedRect(body, 8, Corners::Bottom), WidgetColors::white(0.289));
    }
};

QPixmap sampleImage()
{
    QPixmap image(64, 64);
    // A new pixmap holds undefined pixels, so it is cleared before the square is drawn; the margin
    // of 4 and the corners then stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 120, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    return image;
}
} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before widgets and pixmaps are made. It also takes Qt's
    // own options out of argv, so argv[1] below is the output path.
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("widgets-strip.png");

    QWidget strip;
    strip.setAutoFillBackground(true);
    // The palette is changed on a copy and set back, as palette() gives read-only access.
    QPalette background = strip.palette();
    background.setColor(QPalette::Window, WidgetColors::white(0.45));
    strip.setPalette(background);
    // Widgets added to this layout become children of the strip, which deletes them. The strip is
    // declared after the application and so is destroyed before it.
    auto *row = new QHBoxLayout(&strip);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto *search = new BlackSearchFieldCell;
    search->setText(QStringLiteral("Meeting"));
    search->setFixedSize(160, 22);
    row->addWidget(search);
    auto *emptySearch = new BlackSearchFieldCell;
    emptySearch->setPlaceholderText(QStringLiteral("Search"));
    emptySearch->setFixedSize(120, 22);
    row->addWidget(emptySearch);

    auto *timeline = new ColeredTextPopUpButtonCell;
    timeline->addItems({ QStringLiteral("Client work"), QStringLiteral("Other") });
    timeline->setTextColor(QColor(255, 140, 0));
    timeline->setFixedSize(130, 22);
    row->addWidget(timeline);

    // Neither this popup nor the next gets a fixed size, so their own size hints show; the second
    // has no items at all.
    auto *fitted = new CustomPopupButton;
    fitted->addItems({ QStringLiteral("This week"), QStringLiteral("Today") });
    row->addWidget(fitted);
    auto *unselected = new CustomPopupButton;
    row->addWidget(unselected);

    for (int side : { 20, 30 }) {
        auto *dot = new ColorDotView;
        dot->setColor(side == 20 ? QColor(220, 60, 60) : QColor(60, 180, 90));
        dot->setFixedSize(side, side);
        row->addWidget(dot);
    }

    auto *round = new RoundImageView;
    round->setImage(sampleImage());
    round->setFixedSize(72, 72);
    row->addWidget(round);

    auto *stripes = new QWidget;
    auto *stripeColumn = new QVBoxLayout(stripes);
    stripeColumn->setContentsMargins(0, 0, 0, 0);
    // The invalid first colour shows the stripe as it looks when none has been set.
    for (const QColor &colour : { QColor(), QColor(250, 200, 40), QColor(90, 140, 230) }) {
        auto *stripe = new VisualTimeButtonCell;
        stripe->setStripeColor(colour);
        stripe->setFixedSize(60, 14);
        stripeColumn->addWidget(stripe);
    }
    row->addWidget(stripes);

    auto *stack = new CStackView;
    stack->addView(new QLabel(QStringLiteral("Stack")));
    stack->addView(new CustomButton(QStringLiteral("Button")));
    row->addWidget(stack);

    row->addWidget(new FrameSample);

    // The strip is never shown, so its layout is activated by hand; the size hint taken next is
    // then up to date and fits the whole row.
    strip.layout()->activate();
    strip.resize(strip.sizeHint());
    QImage image(strip.size(), QImage::Format_ARGB32);
    // The image starts with undefined pixels as well, so it is cleared before rendering.
    image.fill(Qt::transparent);
    strip.render(&image);
    // The image format follows from the suffix of the path. An unknown suffix or an unwritable
    // place makes save() return false, and the program ends with 1.
    if (!image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return 1;
    }
    QTextStream(stdout) << path << '\n';
    return 0;
}
