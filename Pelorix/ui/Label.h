#pragma once

#include "ui/Palette.h"
#include "ui/Readable.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

// Text of the dashboard, painted by us and therefore always plain: no rich text, no links,
// whatever a server put into a name or a log line, and no line breaks or direction overrides
// either (Text::oneLine). One line cut with "…" at its end unless wrapping is asked for; a cut
// text shows whole in a tooltip. Use it instead of QLabel, which guesses HTML from the text; where a
// QLabel cannot be avoided, give it setTextFormat(Qt::PlainText).
//
//     auto* host = new Label(site.host, ThemeFont::system(13.5, QFont::DemiBold));
//     auto* hint = new Label(text, ThemeFont::system(11), {ColorRole::muted});
//     hint->setWrap(true);
//     auto* figure = new Label(u"12,3"_s, ThemeFont::mono(24, QFont::Bold));
//     figure->setKeepWidth(true);          // never cut; the neighbours give way
//
// Runs set texts of different fonts and colours side by side on one baseline ("PX", "12,3 из
// 16 ГБ"); a label of runs keeps its full width.
class Label : public QWidget, public Readable {
public:
    struct Run {
        QString text;
        QFont font;
        Tint tint;
        double gapBefore = 0;
    };

    explicit Label(const QString& text = {}, const QFont& font = {}, Tint tint = {},
                   QWidget* parent = nullptr);

    QString text() const { return content; }
    void setText(const QString& text);
    void setTint(Tint tint);
    Tint tint() const { return colour; }
    void setRuns(const QList<Run>& runs);
    // Wrap to as many lines as the width needs (maxLines 0), or at most maxLines, the last one
    // cut.
    void setWrap(bool wrap, int maxLines = 0);
    void setKeepWidth(bool keep);
    void setAlignment(Qt::Alignment alignment);
    // Read as a heading: the title of the card it stands in (a card without a CardTitle).
    void setHeading(bool heading) { isHeading = heading; }
    // Shrinks the font down to this share of its size before cutting (a tile's large figure).
    void setMinimumScale(double scale);

    // Distance from the top of the label to its (first) baseline.
    double baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    Reading reading() const override;
    bool hasHeightForWidth() const override { return wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QFont fittedFont(double width) const;
    void relayout();

    QString content;
    Tint colour;
    QList<Run> runs;
    bool wrap = false;
    bool isHeading = false;
    int maxLines = 0;
    bool keepWidth = false;
    double minimumScale = 1;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
