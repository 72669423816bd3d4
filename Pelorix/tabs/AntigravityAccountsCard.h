#pragma once

#include "limits/AntigravityAccounts.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"

#include <functional>
#include <optional>

class CardTitle;
class Label;
class QComboBox;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

// The accounts of the Antigravity Tools account manager, each with the quota snapshot the
// tool stored, and the switch of one client's active account after a confirmation. The card
// keeps its own state and reads the tool's files itself, off the main thread.
class AntigravityAccountsCard : public Card {
    Q_OBJECT
public:
    // How the list is read, off the main thread: the tool's own files unless a test says.
    using Reader = std::function<std::expected<QList<AntigravityAccounts::Entry>,
                                               AntigravityAccounts::Error>()>;

    explicit AntigravityAccountsCard(QWidget* parent = nullptr,
                                     Reader read = &AntigravityAccounts::read);

    // Reads the list in the background; only the newest load started is applied. Runs each
    // time the card comes on screen, too.
    void load();
    // Runs the tool in the background, then reloads, then tells the outcome.
    void switchAccount(const AntigravityAccounts::Entry& entry, AntigravityAccounts::Client client);
    // Asks before switching to the entry's account (sets `pending`).
    void askToSwitch(const AntigravityAccounts::Entry& entry);

    const QList<AntigravityAccounts::Entry>& accounts() const { return list; }
    AntigravityAccounts::Client client() const;
    bool busy() const { return switching; }
    QString status() const { return statusText; }
    const std::optional<AntigravityAccounts::Entry>& pending() const { return waiting; }
    QMessageBox* confirmation() const { return dialog; }

signals:
    // After a load has been applied (or dropped as stale), and after a switch has ended.
    void loaded();
    void switched();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void afterLoad(quint64 generation, const std::expected<QList<AntigravityAccounts::Entry>,
                                                            AntigravityAccounts::Error>& result,
                   const std::function<void()>& then);
    void loadThen(const std::function<void()>& then);

    Reader reader;
    QList<AntigravityAccounts::Entry> list;
    bool switching = false;
    QString statusText;
    std::optional<AntigravityAccounts::Entry> waiting;
    quint64 loadsStarted = 0;

    CardTitle* title;
    QComboBox* picker;
    QPushButton* reload;
    Label* statusLabel;
    QVBoxLayout* rows;
    KeyedWidgets keyed;
    QMessageBox* dialog = nullptr;
};
