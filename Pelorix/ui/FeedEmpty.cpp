#include "ui/FeedEmpty.h"

#include "ui/Label.h"
#include "ui/ThemeFont.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString FeedEmpty::headline(const QString& what)
{
    return u"Нет данных: "_s + what;
}

QString FeedEmpty::source(const QString& feed)
{
    return u"Источник подключается лентой feeds/"_s + feed +
           u".json в папке настроек — формат в docs/tabs.md."_s;
}

FeedEmpty::FeedEmpty(const QString& w, const QString& f, QWidget* parent)
    : Tile(16, 14, parent),
      what(new Label(headline(w), ThemeFont::system(13, QFont::DemiBold), {ColorRole::secondary})),
      feed(new Label(source(f), ThemeFont::system(12), {ColorRole::muted}))
{
    what->setWrap(true);
    feed->setWrap(true);
    body()->setSpacing(6);
    body()->addWidget(what);
    body()->addWidget(feed);
    // Preferred, not Maximum: a box layout caps Maximum at the size hint, which is the height
    // of the text at its natural width, and would cut the lines it wraps onto when narrower.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
