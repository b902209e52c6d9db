#pragma once

#include <QWidget>

class QLabel;

// The "Update" preferences pane. The program is updated with the system's packages, so the pane
// shows the version in use and says where updates come from.
class UpdateViewController : public QWidget {
    Q_OBJECT

public:
    explicit UpdateViewController(QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }

private:
    QLabel *m_version = nullptr;
};
