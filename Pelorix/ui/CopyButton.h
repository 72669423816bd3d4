#pragma once

#include "ui/Buttons.h"

#include <QString>

// A copy button of the issue views: its title with the copy symbol, or "Скопировано" with a
// check while its feedback shows; the labels cross-fade with the hover animation. `key` names
// it to the feedback ("all", or an issue key).
class CopyButton : public ThemedButton {
    Q_OBJECT
public:
    static QString label(const QString& title, bool copied);
    static QString symbol(bool copied);

    CopyButton(const QString& key, const QString& title, QWidget* parent = nullptr);
    const QString& key() const { return name; }
    void setTitle(const QString& title);
    void setCopied(bool copied);
    bool copied() const { return isCopied; }
    // As wide as the wider of its two labels, either shown: the feedback moves nothing, not
    // even the button's own edge under the pointer.
    QSize sizeHint() const override;

private:
    void relabel(const std::optional<Animation>& animation);

    QString name;
    QString title;
    bool isCopied = false;
};
