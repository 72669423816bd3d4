#pragma once

#include "tabs/MailModel.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class MailServerCard;
class MailSessionsCard;
class MailboxesCard;

// The page of the mail tab: the server and its connections at the left, the mailboxes at the
// right.
class MailTab : public QWidget {
public:
    struct Model {
        MailModel::Server server;
        MailModel::Sessions sessions;
        MailModel::Mailboxes mailboxes;
    };

    explicit MailTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const Model& model);

private:
    MailServerCard* server;
    MailSessionsCard* sessions;
    MailboxesCard* mailboxes;
};
