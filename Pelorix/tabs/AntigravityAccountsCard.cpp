/*
 * Lists the accounts and lets the user switch a client to one of them after confirming. Reading
 * the list and switching run on worker threads; watchers owned by the card bring the results back
 * to its own thread, where all state changes. Each change ends in refresh, which redraws the
 * title, status and rows from list, statusText and switching. A switch is followed by a reload,
 * and its outcome is announced only after that, so the list is as current as the final message.
 */
#include "AntigravityAccountsCard.h"

#include "common/Text.h"
#include "tabs/AccountsTexts.h"
#include "tabs/KeyedRows.h"
#include "ui/Buttons.h"
#include "ui/CardTitle.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/Palette.h"
#include "ui/Picker.h"
#include "ui/Readable.h"
#include "ui/ThemeFont.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;
using namespace AntigravityAccounts;

namespace {

using ReadResult = std::expected<QList<Entry>, Error>;

QFont caption()
{
    return ThemeFont::system(11);
}

// The platform's secondary foreground, not a palette token.
Tint secondaryStyle()
{
    return {ColorRole::text, 0.55};
}

// An empty path is refused first, since it names no file to test.
bool toolInstalled()
{
    const QString tool = executable();
    return !tool.isEmpty() && QFileInfo(tool).isExecutable();
}

// The disclosure header of one account: chevron, e-mail, details.
class AccountHeader : public PlainButton {
public:
    AccountHeader()
    {
        // The checked state is the open state: it picks the chevron's direction here, and its
        // toggled signal shows or hides the row's content.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    void set(const QString& mail, const QString& line)
    {
        // The label has room for one line of each text, so both are flattened before they are
        // measured and painted.
        email = Text::oneLine(mail);
        details = Text::oneLine(line);
        // It paints its label itself: a reader hears the address, the details after it.
        Readable::setName(this, email);
        Readable::setDescription(this, details);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {260, 40}; }
    QSize minimumSizeHint() const override { return {120, 40}; }

protected:
    void paintLabel(QPainter& p, const QRectF& r) override
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor chevron = Palette::secondary();
        p.setPen(QPen(chevron, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(r.left() + 6, r.top() + 11);
        // Open, the chevron points down; closed, it points right. Both are drawn around the centre
        // c.
        if (isChecked())
            p.drawPolyline(QPolygonF{c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)});
        else
            p.drawPolyline(QPolygonF{c + QPointF(-1.5, -3.5), c + QPointF(2, 0), c + QPointF(-1.5, 3.5)});
        p.restore();
        // The first 20 belong to the chevron. AccountRow indents its content by the same amount,
        // so the details line up with this text.
        const double left = r.left() + 20;
        const double w = r.width() - 20;
        const QFont mailFont = ThemeFont::system(13, QFont::Medium);
        const QFontMetricsF fm(mailFont);
        p.setFont(mailFont);
        p.setPen(Palette::text());
        // Cutting in the middle keeps both the start of the address and the end of its domain
        // readable.
        const QString shown = fm.elidedText(email, Qt::ElideMiddle, w);
        const QRectF mailBox(left, r.top() + 2, w, fm.height());
        p.drawText(mailBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
        // The full text is passed on only when the painted one was shortened.
        if (shown != email)
            Draw::noteCut(p, mailBox, email);
        const QFont small = caption();
        const QFontMetricsF sm(small);
        p.setFont(small);
        p.setPen(Palette::color(secondaryStyle()));
        const QRectF detailsBox(left, r.top() + 3 + fm.height(), w, sm.height());
        const QString shownDetails = sm.elidedText(details, Qt::ElideRight, w);
        p.drawText(detailsBox, Qt::AlignLeft | Qt::AlignVCenter, shownDetails);
        if (shownDetails != details)
            Draw::noteCut(p, detailsBox, details);
    }

private:
    QString email;
    QString details;
};

// One account: its header and, when expanded, the quota snapshot and the switch button.
class AccountRow : public QWidget {
public:
    explicit AccountRow(AntigravityAccountsCard* card) : card(card)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        header = new AccountHeader;
        header->setObjectName(u"account"_s);
        column->addWidget(header);
        content = new QWidget;
        lines = new QVBoxLayout(content);
        lines->setContentsMargins(20, 0, 0, 6);
        lines->setSpacing(4);
        column->addWidget(content);
        // Rows start closed, matching the header's unchecked state; from then on only the toggled
        // signal changes this.
        content->hide();
        button = new ThemedButton(ThemedButton::Kind::secondary, u"Переключить на этот аккаунт"_s);
        button->setObjectName(u"switch"_s);
        // The button's state is worked out again on each toggle, so opening a row shows what is
        // true at that moment.
        QObject::connect(header, &QAbstractButton::toggled, this, [this](bool open) {
            content->setVisible(open);
            refreshButton();
        });
        // The member entry is read at the click, so the request concerns the account the row shows
        // then. The constructor's parameter has the same name as the member, hence the explicit
        // this->card.
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this] { this->card->askToSwitch(entry); });
    }

    // Neither the header's checked state nor the content's visibility is touched, so an open row
    // stays open through an update.
    void set(const Entry& e)
    {
        entry = e;
        header->set(e.account.email, AccountsText::details(e));
        // Rebuild the expanded lines; they are few and have no state of their own.
        while (QLayoutItem* item = lines->takeAt(0)) {
            // The button is kept because its click connection must survive; only its layout item
            // goes. Deleting an item does not delete its widget, so the other widgets are released
            // separately, once control returns to the event loop.
            if (item->widget() && item->widget() != button)
                item->widget()->deleteLater();
            delete item;
        }
        if (!e.quota) {
            lines->addWidget(new Label(u"Нет данных о квотах"_s, ThemeFont::system(12.5)));
        } else {
            if (const QString when = AccountsText::snapshot(*e.quota); !when.isEmpty())
                lines->addWidget(new Label(when, ThemeFont::system(12), secondaryStyle()));
            // Quota data without models still shows its time above, then the same text as for no
            // quota at all.
            if (e.quota->models.isEmpty())
                lines->addWidget(new Label(u"Нет данных о квотах"_s, ThemeFont::system(12.5)));
            // Each model gives one row of name and percentage, plus a caption below it if it has a
            // reset time.
            for (const AccountsText::ModelLine& m : AccountsText::models(*e.quota)) {
                auto* row = new QWidget;
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(new Label(m.name, ThemeFont::system(12.5)), 1);
                auto* percent = new Label(m.percent, ThemeFont::mono(12.5, QFont::Medium));
                percent->setKeepWidth(true);
                h->addWidget(percent);
                lines->addWidget(row);
                if (!m.reset.isEmpty())
                    lines->addWidget(new Label(m.reset, caption(), secondaryStyle()));
            }
        }
        // The loop above removed the button's layout item, so it is added again on every update,
        // after the lines, to stay last.
        lines->addWidget(button, 0, Qt::AlignLeft);
        refreshButton();
    }

    // The tool is looked for again each time: it may have been installed or removed since.
    void refreshButton()
    {
        // All three conditions must hold: the card is not busy, the account is not disabled, and
        // the tool can be run. A missing disabled flag does not block the switch.
        button->setEnabled(!card->busy() && !entry.account.disabled.value_or(false) &&
                           toolInstalled());
    }

    QAbstractButton* toggle() const { return header; }
    QPushButton* switchButton() const { return button; }

private:
    AntigravityAccountsCard* card;
    Entry entry;
    AccountHeader* header;
    QWidget* content;
    QVBoxLayout* lines;
    ThemedButton* button;
};

} // namespace

// The reader is stored and later called on a worker thread, so it must not touch widgets. Nothing
// is loaded here; the first load comes when the card is shown.
AntigravityAccountsCard::AntigravityAccountsCard(QWidget* parent, Reader read)
    : Card(false, 22, parent), reader(std::move(read))
{
    setObjectName(u"antigravityAccounts"_s);
    body()->setSpacing(10);
    title = new CardTitle(u"person.crop.circle"_s, u"Аккаунты Antigravity"_s, u"0"_s);
    body()->addWidget(title);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    const QString pickerTitle = u"Клиент для переключения"_s;
    auto* pickerLabel = new Label(pickerTitle, ThemeFont::system(12.5));
    controls->addWidget(pickerLabel);
    picker = new Picker;
    picker->setObjectName(u"client"_s);
    picker->setAccessibleName(pickerTitle);
    picker->setLabel(pickerLabel);
    // Each item carries its enum value as an int, which client() turns back, so the order and
    // wording of the items can change freely.
    for (Client c : {Client::classic, Client::ide, Client::agy})
        picker->addItem(label(c), int(c));
    controls->addWidget(picker);
    controls->addStretch(1);
    reload = new ThemedButton(ThemedButton::Kind::secondary, u"Обновить список"_s);
    reload->setObjectName(u"reload"_s);
    connect(reload, &QAbstractButton::clicked, this, &AntigravityAccountsCard::load);
    controls->addWidget(reload);
    body()->addLayout(controls);

    body()->addWidget(
        new Label(u"Квоты из последнего обновления Antigravity Tools"_s, caption(), secondaryStyle()));
    statusLabel = new Label({}, caption(), secondaryStyle());
    statusLabel->setObjectName(u"status"_s);
    // Hidden until refresh has a text for it, so an empty line takes no room in the card.
    statusLabel->hide();
    body()->addWidget(statusLabel);
    rows = new QVBoxLayout;
    rows->setSpacing(4);
    body()->addLayout(rows);
}

Client AntigravityAccountsCard::client() const
{
    return Client(picker->currentData().toInt());
}

void AntigravityAccountsCard::showEvent(QShowEvent* event)
{
    Card::showEvent(event);
    // The tool may have changed the list while the card was off screen.
    load();
}

void AntigravityAccountsCard::load()
{
    // An empty function stands for no follow-up; afterLoad tests for it before calling.
    loadThen({});
}

void AntigravityAccountsCard::loadThen(const std::function<void()>& then)
{
    // Loads may overlap (a refresh pressed twice, a switch's reload); a read started before
    // another must not overwrite the newer one's list when it ends last.
    const quint64 generation = ++loadsStarted;
    // The watcher is the card's child: a result never reaches a card that is gone.
    auto* watcher = new QFutureWatcher<ReadResult>(this);
    // Connected before setFuture, so even a read that ends at once is reported. The lambda keeps
    // its own copies of generation and then for its later run.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, then] {
        afterLoad(generation, watcher->result(), then);
        watcher->deleteLater();
    });
    // The worker gets its own copy of the reader and never uses the card, which may be destroyed
    // while the read is running.
    watcher->setFuture(QtConcurrent::run([read = reader] { return read(); }));
}

void AntigravityAccountsCard::afterLoad(quint64 generation, const ReadResult& result,
                                        const std::function<void()>& then)
{
    // If loads 1 and 2 are running and 2 ends first, its list is shown because 2 equals
    // loadsStarted; when 1 ends, it no longer matches and its list is dropped.
    if (generation == loadsStarted) {
        // A failed read leaves the previous list in place and changes only the status text.
        if (result)
            list = *result;
        statusText = AccountsText::afterLoad(result.has_value(), result ? result->size() : 0);
        refresh();
    }
    // Runs for failed and outdated loads too. A switch clears its switching flag here, so skipping
    // the call would leave the card locked. It comes after the load's own status so that it can
    // replace it.
    if (then)
        then();
    emit loaded();
}

void AntigravityAccountsCard::switchAccount(const Entry& entry, Client chosen)
{
    // Set before the refresh, so the reload button is disabled and the rows are redrawn before the
    // worker starts.
    switching = true;
    refresh();
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, chosen] {
        // The outcome is taken out before the watcher is released and travels by value through the
        // reload that follows.
        const bool ok = watcher->result();
        watcher->deleteLater();
        // The flag stays set until the reload has ended, whether the switch worked or not, so the
        // controls do not open up over a list from before it.
        loadThen([this, ok, chosen] {
            switching = false;
            statusText = AccountsText::afterSwitch(ok, chosen);
            refresh();
            emit switched();
        });
    });
    // Entry and client are copied into the task, so later changes to the list or the picker do not
    // affect a switch under way. Only success or failure is kept; the error's details are not
    // passed on.
    watcher->setFuture(QtConcurrent::run([entry, chosen] { return select(entry, chosen).has_value(); }));
}

void AntigravityAccountsCard::askToSwitch(const Entry& entry)
{
    // The dialog answers later, so the entry is copied here; the row that asked may show another
    // account or be gone by then.
    waiting = entry;
    // Built on the first request and reused, so its signals are connected once. That is why the
    // handlers read waiting and do not capture a particular entry.
    if (!dialog) {
        dialog = new QMessageBox(this);
        dialog->setIcon(QMessageBox::NoIcon);
        dialog->setWindowTitle(u"Переключить аккаунт?"_s);
        dialog->setTextFormat(Qt::PlainText);
        QPushButton* go = dialog->addButton(u"Переключить"_s, QMessageBox::AcceptRole);
        go->setObjectName(u"confirm"_s);
        dialog->addButton(u"Отмена"_s, QMessageBox::RejectRole)->setObjectName(u"cancel"_s);
        connect(dialog, &QMessageBox::buttonClicked, this, [this, go](QAbstractButton* b) {
            // exchange takes the entry and empties waiting in one step, so one confirmation can
            // start no more than one switch. Cancel also discards the entry.
            const std::optional<Entry> entry = std::exchange(waiting, std::nullopt);
            if (b == go && entry)
                switchAccount(*entry, client()); // the client chosen at this moment
        });
        // Clears the entry however the dialog closes, so none is left over for a later question.
        connect(dialog, &QDialog::finished, this, [this] { waiting.reset(); });
    }
    dialog->setText(u"Переключить аккаунт?"_s);
    dialog->setInformativeText(entry.account.email + u" · "_s + label(client()));
    // open returns at once and makes the dialog modal to its window; the answer comes through the
    // signals connected above.
    dialog->open();
}

void AntigravityAccountsCard::refresh()
{
    title->setTrailing(QString::number(list.size()));
    statusLabel->setText(statusText);
    statusLabel->setVisible(!statusText.isEmpty());
    reload->setEnabled(!switching);
    // The keys are built in list order, so index i in the callbacks below refers to the same
    // account in list.
    QStringList ids;
    for (const Entry& e : list)
        ids << e.account.id.toString();
    // Rows are matched by account id and not by position, so a row that is kept carries its open
    // state along when the list is reordered.
    const QList<QWidget*> shown = keyed.sync(
        uniqueKeys(ids), [this](qsizetype) { return new AccountRow(this); },
        [this](QWidget* w, qsizetype i) { static_cast<AccountRow*>(w)->set(list[i]); });
    // The synced rows may be new or in a different order, so the layout is arranged last, once
    // each one has its content.
    placeInOrder(rows, shown);
}
