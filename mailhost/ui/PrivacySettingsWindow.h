#pragma once

#include <QWidget>

class QListWidget;
class QTabWidget;

namespace quorvane::mailhost {

class ConsentStore;

// The host's privacy settings: per service ("automation", "accessibility") the programs
// that asked, each with a switch the user turns on or off. Only the user changes a
// decision here; programs can only open the window.
class PrivacySettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit PrivacySettingsWindow(ConsentStore* store, QWidget* parent = nullptr);

    // Shows the pane of one service.
    void showPane(const QString& service);
    QString currentPane() const;
    // The list of one service's programs (for tests): one checkable item per program,
    // its text the program's name, its tool tip the executable, checked when allowed.
    QListWidget* list(const QString& service) const;

private:
    void reload();

    ConsentStore* m_store;
    QTabWidget* m_tabs;
    QListWidget* m_automation;
    QListWidget* m_accessibility;
    bool m_reloading = false;
};

} // namespace quorvane::mailhost
