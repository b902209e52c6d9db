#pragma once

#include <QWidget>

class QLabel;

// The grey header of a source group in the settings tables of the addition sources: a light
// vertical gradient whose top corners are rounded.
class DetailGroupRowView : public QWidget {
    Q_OBJECT

public:
    explicit DetailGroupRowView(const QString &title, QWidget *parent = nullptr);
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};
