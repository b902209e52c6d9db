#include "mainwindow/CounterView.h"

#include "mainwindow/MainWindowContentView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>

#include <algorithm>
#include <cmath>

CounterView::CounterView(QWidget *parent)
    : QWidget(parent)
{
    // On the main window's content the view paints that content beneath its band: the window is
    // translucent, and a widget that is not opaque has every point it repaints drawn again from
    // the content up.
    if (qobject_cast<MainWindowContentView *>(parent))
        setAttribute(Qt::WA_OpaquePaintEvent);
    else
        setAttribute(Qt::WA_TranslucentBackground);
}

void CounterView::setText(const CounterText &text)
{
    if (text == m_given)
        return;
    m_given = text;
    showGiven();
}

void CounterView::setTextRight(int right)
{
    if (right == m_textRight)
        return;
    m_textRight = right;
    showGiven();
}

CounterText CounterView::shownText()
{
    if (!m_laidOut)
        layOutGiven();
    return m_text;
}

void CounterView::showGiven()
{
    // Until the text is first drawn (or asked for) it is not shaped: the counter's fonts are
    // loaded once the window is on the screen, not on the way to it.
    if (!m_laidOut) {
        update();
        return;
    }
    showText(fitted(m_given));
}

void CounterView::layOutGiven()
{
    m_laidOut = true;
    const CounterText text = fitted(m_given);
    QList<ShapedText> runs;
    shapeRuns(text, runs);
    m_runs = std::move(runs);
    m_text = text;
}

const QList<double> &CounterView::runWidths(const CounterText &text)
{
    // Measured in place, every second: only the runs that changed are shaped again.
    m_measuredShapes.resize(text.size());
    m_measuredWidths.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i >= m_measured.size() || m_measured.at(i) != text.at(i))
            m_measuredShapes[i] = layOut(text.at(i));
        m_measuredWidths[i] = m_measuredShapes.at(i).advance;
    }
    m_measured = text;
    return m_measuredWidths;
}

CounterText CounterView::fitted(const CounterText &text)
{
    if (m_textRight <= 0)
        return text;
    const QList<double> &widths = runWidths(text);
    // From one second to the next only the figures change: while every run keeps its width, and
    // the runs whose shortening depends on more than their width stay as they were, so does the
    // cut.
    bool sameCut = m_cutRight == m_textRight && m_cutWidths == widths && m_cutGiven.size() == text.size();
    for (qsizetype i = 0; sameCut && i < text.size(); ++i) {
        const CounterTextRun &run = text.at(i);
        const bool byWidth = run.fit != CounterTextRun::Fit::ShortenedFirst
            && run.fit != CounterTextRun::Fit::ShortenedThen && (run.briefer.isEmpty() || m_cutForms.at(i) == 0);
        sameCut = byWidth || run == m_cutGiven.at(i);
    }
    if (sameCut) {
        CounterText shortened = m_cut;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == m_cutGiven.at(i))
                continue;
            shortened[i] = text.at(i);
            if (m_cutForms.at(i) < 0)
                shortened[i].text.clear();
        }
        m_cutGiven = text;
        m_cut = shortened;
        return shortened;
    }

    // A glyph may reach a little past its advance.
    const double room = m_textRight - TextLeft - 2;
    CounterText shortened = text;
    QList<double> shown = widths;
    // For each run: 0 shown as given (or shortened), n > 0 its n-th briefer form, -1 dropped.
    QList<int> forms(text.size(), 0);
    double total = 0;
    for (const double width : widths)
        total += width;
    const auto show = [&](qsizetype i, const QString &form, int index) {
        shortened[i].text = form;
        const double width = form.isEmpty() ? 0 : layOut(shortened.at(i)).advance;
        total += width - shown.at(i);
        shown[i] = width;
        forms[i] = form.isEmpty() ? -1 : index;
    };

    // The label first, by whole characters: the scope, then the range.
    for (const CounterTextRun::Fit fit : { CounterTextRun::Fit::ShortenedFirst, CounterTextRun::Fit::ShortenedThen }) {
        for (qsizetype i = 0; i < shortened.size() && total > room; ++i) {
            if (shortened.at(i).fit != fit)
                continue;
            const QFontMetricsF metrics(shortened.at(i).font());
            const double target = shown.at(i) - (total - room);
            QString elided = target > 0 ? metrics.elidedText(text.at(i).text, Qt::ElideRight, target) : QString();
            // A run cut down to its ellipsis and separators says nothing: it goes.
            const bool saysSomething = std::any_of(
                elided.cbegin(), elided.cend(), [](QChar c) { return c.isLetterOrNumber() && c != u'…'; });
            if (!saysSomething)
                elided.clear();
            show(i, elided, 0);
            if (shown.at(i) > target)
                show(i, QString(), 0);
        }
    }
    const auto briefer = [&](int form) {
        for (qsizetype i = 0; i < shortened.size() && total > room; ++i) {
            if (forms.at(i) >= 0 && form <= text.at(i).briefer.size())
                show(i, text.at(i).briefer.at(form - 1), form);
        }
    };
    // Then the figures' first briefer forms (the time without its seconds).
    briefer(1);
    // Then the runs that go together (the amount and its space before it).
    if (total > room) {
        for (qsizetype i = 0; i < shortened.size(); ++i) {
            if (text.at(i).fit == CounterTextRun::Fit::DroppedTogether && forms.at(i) >= 0)
                show(i, QString(), 0);
        }
    }
    qsizetype longest = 0;
    for (const CounterTextRun &run : text)
        longest = std::max(longest, run.briefer.size());
    for (int form = 2; form <= longest && total > room; ++form)
        briefer(form);
    // What still does not fit is not shown at all rather than cut in the middle of a character.
    for (qsizetype i = shortened.size() - 1; i >= 0 && total > room; --i) {
        if (forms.at(i) >= 0)
            show(i, QString(), 0);
    }

    m_cutRight = m_textRight;
    m_cutWidths = widths;
    m_cutGiven = text;
    m_cut = shortened;
    m_cutForms = forms;
    return shortened;
}

void CounterView::showText(const CounterText &text)
{
    if (text == m_text)
        return;
    // The runs shown before last are the buffer for the next ones.
    shapeRuns(text, m_spareRuns);
    // Only the figures that changed are painted again, so the band's buttons and the rest of the
    // text are left alone.
    const QRect strip = changedStrip(text, m_spareRuns);
    m_text = text;
    std::swap(m_runs, m_spareRuns);
    update(strip);
}

void CounterView::shapeRuns(const CounterText &text, QList<ShapedText> &runs) const
{
    // A run that did not change keeps its shaped text: every second, only the figures change.
    runs.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i < m_text.size() && m_text.at(i) == text.at(i))
            runs[i] = m_runs.at(i);
        else if (i < m_measured.size() && m_measured.at(i) == text.at(i))
            runs[i] = m_measuredShapes.at(i); // measured for the fit just now
        else
            runs[i] = layOut(text.at(i));
    }
}

ShapedText CounterView::layOut(const CounterTextRun &run)
{
    return ShapedText::layOut(run.text, run.font());
}

QRect CounterView::changedStrip(const CounterText &text, const QList<ShapedText> &runs) const
{
    // From the first character that differs to the end of the longer text; a glyph may reach a
    // little past its advance on either side.
    double x = 0;
    double from = -1;
    qsizetype first = 0;
    for (; first < std::min(text.size(), m_text.size()); ++first) {
        const CounterTextRun &now = text.at(first);
        const CounterTextRun &was = m_text.at(first);
        if (now == was) {
            x += runs.at(first).advance;
            continue;
        }
        const bool sameLook = now.face == was.face && now.pixelSize == was.pixelSize && now.color == was.color;
        const double within
            = sameLook ? ShapedText::firstDifference(was.text, m_runs.at(first), now.text, runs.at(first)) : -1;
        from = x + std::max(0.0, within);
        break;
    }
    if (from < 0)
        from = x;
    double width = 0;
    for (const ShapedText &run : runs)
        width += run.advance;
    double right = std::max(textWidth(), width);
    // Figures that keep their width leave what follows them where it was: the strip ends after
    // the last character that changed.
    if (text.size() == m_text.size()) {
        double start = x;
        double lastChanged = -1;
        bool aligned = true;
        for (qsizetype i = first; i < text.size() && aligned; ++i) {
            aligned = runs.at(i).advance == m_runs.at(i).advance;
            if (aligned && text.at(i) != m_text.at(i)) {
                const CounterTextRun &now = text.at(i);
                const CounterTextRun &was = m_text.at(i);
                const bool sameLook = now.face == was.face && now.pixelSize == was.pixelSize && now.color == was.color;
                const double last
                    = sameLook ? ShapedText::lastDifference(was.text, m_runs.at(i), now.text, runs.at(i)) : -1;
                lastChanged = start + (last >= 0 ? last : runs.at(i).advance);
            }
            start += runs.at(i).advance;
        }
        if (aligned && lastChanged >= 0)
            right = lastChanged;
    }
    const int left = std::max(0, int(std::floor(TextLeft + from)) - 3);
    const int end = int(std::ceil(TextLeft + right)) + 4;
    // Runs set character by character (figures, plain titles) keep within their line: above
    // and below it the band's image stays as it is. Others may reach anywhere in the band.
    double top = Baseline;
    double bottom = Baseline;
    bool withinLines = true;
    const auto cover = [&](const CounterText &shown, const QList<ShapedText> &shaped) {
        double x = TextLeft;
        for (qsizetype i = 0; i < shaped.size() && i < shown.size(); ++i) {
            const ShapedText &run = shaped.at(i);
            if (x - 4 <= end && x + run.advance + 4 >= left) {
                withinLines = withinLines && run.offsets.size() == shown.at(i).text.size();
                top = std::min(top, Baseline - run.ascent);
                bottom = std::max(bottom, Baseline + run.descent);
            }
            x += run.advance;
        }
    };
    cover(text, runs);
    cover(m_text, m_runs);
    if (!withinLines)
        return QRect(left, 0, end - left, height());
    const int stripTop = std::max(0, int(std::floor(top)) - 2);
    const int stripBottom = std::min(height(), int(std::ceil(bottom)) + 2);
    return QRect(left, stripTop, end - left, std::max(0, stripBottom - stripTop));
}

double CounterView::textWidth() const
{
    double width = 0;
    for (const ShapedText &run : m_runs)
        width += run.advance;
    return width;
}

void CounterView::paintEvent(QPaintEvent *event)
{
    if (!m_laidOut)
        layOutGiven();
    const qreal ratio = devicePixelRatioF();
    const QPixmap &shown = background();
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawPixmap(dirty, shown, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The text is fitted to end before the next control; this keeps even a glyph's overhang off it.
    if (m_textRight > 0)
        painter.setClipRect(QRect(0, 0, m_textRight, height()));
    double x = TextLeft;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const ShapedText &run = m_runs.at(i);
        // Runs wholly outside the changed strip are not drawn (a glyph may overhang its advance).
        if (x + run.advance + 4 >= dirty.left() && x - 4 <= dirty.right()) {
            painter.setPen(m_text.at(i).color);
            run.drawBetween(&painter, QPointF(x, Baseline - run.ascent), dirty.left(), dirty.right() + 1);
        }
        x += run.advance;
    }
}

const QPixmap &CounterView::background()
{
    const qreal ratio = devicePixelRatioF();
    if (m_background.isNull() || m_background.size() != size() * ratio) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter image(&m_background);
        image.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(QStringLiteral(":/mainwindow/counterBackground2.svg")).render(&image, QRectF(QPointF(), size()));
        m_backdrop = QPixmap();
    }
    auto *content = qobject_cast<MainWindowContentView *>(parentWidget());
    if (!content || !testAttribute(Qt::WA_OpaquePaintEvent))
        return m_background;
    // Composed as the window would compose the two: the content, then the band's image over it.
    const QPixmap &surface = content->surface();
    if (m_backdrop.isNull() || m_backdropSurface != surface.cacheKey() || m_backdropAt != pos()) {
        m_backdrop = QPixmap(m_background.size());
        m_backdrop.setDevicePixelRatio(ratio);
        m_backdrop.fill(Qt::transparent);
        QPainter image(&m_backdrop);
        image.drawPixmap(QPointF(-pos()), surface);
        image.drawPixmap(QPointF(), m_background);
        m_backdropSurface = surface.cacheKey();
        m_backdropAt = pos();
    }
    return m_backdrop;
}

void CounterView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void CounterView::mouseMoveEvent(QMouseEvent *event)
{
    // The window system moves the window, so it snaps and stays on screen as the desktop likes.
    if (m_pressed && (event->position().toPoint() - m_pressPosition).manhattanLength() > 3) {
        m_pressed = false;
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
    }
    QWidget::mouseMoveEvent(event);
}

void CounterView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}
