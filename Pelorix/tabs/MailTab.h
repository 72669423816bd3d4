#pragma once

#include "tabs/MailModel.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class MailServerCard;
class MailSessionsCard;
class MailboxesCard;

// The page of the mail tab: the server and its connections at the left, the mailboxes at the
// right.
class Store;

class MailTab : public QWidget {
public:
    struct Model {
        MailModel::Server server;
        MailModel::Sessions sessions;
        MailModel::Mailboxes mailboxes;
    };

    // Follows the Store: the page rebuilds its model on every change, in place.
    MailTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Shows what it is given; for pictures and tests.
    explicit MailTab(ViewEnv env, QWidget* parent = nullptr);
    static Model build(const Store& store, const QDateTime& now);
    void setModel(const Model& model);

private:
    MailServerCard* server;
    MailSessionsCard* sessions;
    MailboxesCard* mailboxes;
};
