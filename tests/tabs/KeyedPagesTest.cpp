/*
 * Gives a FoldersCard the same two folders twice over, then the first of them by itself, and
 * counts the rows that remain. Pending events run before each count, so that posted layout work is
 * done by then.
 */
#include "tabs/FoldersCard.h"

#include "ui/GroupedList.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// isVisibleTo leaves out widgets that still exist but are hidden, so a row kept for reuse would
// not count.
template <class T> QList<T*> visibleOf(QWidget& root)
{
    QList<T*> found;
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisibleTo(&root))
            found.append(t);
    return found;
}

void layOut(QWidget& w)
{
    w.resize(1200, 900);
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

// Two folders of one name are two rows, and stay two.
TEST(KeyedPages, RepeatedIdentitiesStayApart)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QList<StorageFolder> folders = {{u"Проекты"_s, u"project"_s, 5, u"MacBook"_s, {}},
                                          {u"Проекты"_s, u"project"_s, 3, u"Внешний"_s, {}}};
    FoldersCard card(ViewEnv{true, true});
    card.setModel(DisksModel::folders(folders, now));
    // An equal model set again must match two existing rows with the same name and kind.
    card.setModel(DisksModel::folders(folders, now));
    layOut(card);
    EXPECT_EQ(card.list()->rows().size(), 2);
    EXPECT_EQ(visibleOf<FolderRow>(card).size(), 2);
    card.setModel(DisksModel::folders(folders.mid(0, 1), now));
    QApplication::processEvents();
    EXPECT_EQ(visibleOf<FolderRow>(card).size(), 1);
}
