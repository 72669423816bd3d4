#pragma once

#include "tabs/MailModel.h"
#include "ui/Draw.h"
#include "ui/Readable.h"
#include "tabs/TabParts.h"
#include "ui/ModelView.h"

class Bar;
class Chip;

// The open client connections of the mail server, from the feed "mail_sessions".
class MailSessionsCard : public TabParts::ListCard {
public:
    explicit MailSessionsCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const MailModel::Sessions& model);
};

// The mailboxes with their quota, from the feed "mailboxes".
class MailboxesCard : public TabParts::ListCard {
public:
    explicit MailboxesCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const MailModel::Mailboxes& model);
};

// One mailbox: dot, address and connections; the quota bar; sizes and the last login.
class MailboxRow : public ModelView<MailModel::MailboxRow>, public Readable {
public:
    Reading reading() const override;
    explicit MailboxRow(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void changed(const Model& old) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<Draw::Piece> pieces() const;
    Chip* chip;
    Bar* bar;
};
