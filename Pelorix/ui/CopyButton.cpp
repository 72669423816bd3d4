/*
 * Switches a themed button between its title and the copied label. Both are derived from `title`
 * and `isCopied` in relabel(), which runs after each change of either.
 */
#include "ui/CopyButton.h"

#include "ui/ThemeFont.h"

using namespace Qt::StringLiterals;

QString CopyButton::label(const QString& title, bool copied)
{
    return copied ? u"Скопировано"_s : title;
}

QString CopyButton::symbol(bool copied)
{
    return copied ? u"checkmark"_s : u"doc.on.doc"_s;
}

CopyButton::CopyButton(const QString& key, const QString& t, QWidget* parent)
    : ThemedButton(Kind::secondary, {}, parent), name(key), title(t)
{
    setFont(ThemeFont::system(12, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relabel(std::nullopt);
}

QSize CopyButton::sizeHint() const
{
    // Measures both states whatever is shown now, and takes the larger width and height.
    return sizeFor(label(title, false), symbol(false)).expandedTo(sizeFor(label(title, true), symbol(true)));
}

void CopyButton::setTitle(const QString& t)
{
    if (t == title)
        return;
    // While the copied label shows, a new title stays unseen until setCopied(false).
    title = t;
    relabel(std::nullopt);
}

// "Скопировано" comes and goes with the hover animation.
void CopyButton::setCopied(bool copied)
{
    if (copied == isCopied)
        return;
    isCopied = copied;
    relabel(hoverAnimation());
}

void CopyButton::relabel(const std::optional<Animation>& animation)
{
    setLabel(label(title, isCopied), symbol(isCopied), animation);
}
