/*
 * Lays out the three cards of the mail page and hands each its part of one Model. build() reads
 * the Store into that Model and setModel() shows it, so a page following the Store and one filled
 * by its caller take the same path.
 */
#include "tabs/MailTab.h"

#include "tabs/MailServerCard.h"
#include "tabs/MailboxesCard.h"
#include "ui/SplitColumns.h"

#include "store/Store.h"

#include <QVBoxLayout>

MailTab::MailTab(ViewEnv env, QWidget* parent)
    : QWidget(parent), server(new MailServerCard), sessions(new MailSessionsCard(env)),
      mailboxes(new MailboxesCard(env))
{
    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(server);
    column->addWidget(sessions, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitColumns(0.42, left, mailboxes, env));
}

void MailTab::setModel(const Model& model)
{
    server->setModel(model.server);
    sessions->setModel(model.sessions);
    mailboxes->setModel(model.mailboxes);
}

MailTab::Model MailTab::build(const Store& store, const QDateTime& now)
{
    // One session list feeds both the connections card and the counts on the mailboxes, so the two
    // agree.
    const ModuleExtras& extras = store.extras();
    return {MailModel::server(store.fleet().mail, store.fleetStale(), store.fleetFetchedAt(),
                              store.config(), store.mailReadFor(), store.vpsError(), now),
            MailModel::sessions(extras.mailSessions, now),
            MailModel::mailboxes(extras.mailboxes, extras.mailSessions, now)};
}

// The delegated constructor creates the cards first, so they exist before a Store change can reach
// setModel(). The lambda holds the Store by reference, so the Store has to outlive the page.
MailTab::MailTab(Store& store, ViewEnv env, QWidget* parent) : MailTab(env, parent)
{
    TabParts::follow(store, this,
                     [this, &store] { setModel(build(store, store.now())); });
}
