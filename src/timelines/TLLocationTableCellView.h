#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A table cell showing a place: its image, title and subtitle, drawn for the row's background
// style (the dark style of a selected row, or the light one). The image and both colours follow
// the style; each is reported changed whenever the style changes.
class TLLocationTableCellView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int backgroundStyle READ backgroundStyle WRITE setBackgroundStyle NOTIFY backgroundStyleChanged)
    Q_PROPERTY(QString image READ image NOTIFY imageChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY textColorChanged)
    Q_PROPERTY(QColor subTextColor READ subTextColor NOTIFY subTextColorChanged)

public:
    // The background styles of a table row.
    enum BackgroundStyle { Light = 0, Dark = 1 };
    static constexpr int ImageSize = 22;

    explicit TLLocationTableCellView(QWidget *parent = nullptr);

    int backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(int style);
    // "additionLocationLight" on the dark style, "additionLocation" on any other.
    QString image() const;
    QColor textColor() const;
    QColor subTextColor() const;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString subTitle() const { return m_subTitle; }
    void setSubTitle(const QString &subTitle);

Q_SIGNALS:
    void backgroundStyleChanged();
    void imageChanged();
    void textColorChanged();
    void subTextColorChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_backgroundStyle = Light;
    QString m_title;
    QString m_subTitle;
};
