#include "ui/ThemeFont.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString robotoFolder = u"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"_s;
const QString robotoFamily = u"Roboto"_s;

QString& loadedFamily()
{
    static QString family;
    return family;
}

// Roboto has faces at 100, 300, 400, 500, 700 and 900; pick one exactly rather than leave
// 600 and 800 to the font matcher.
QFont::Weight face(QFont::Weight weight)
{
    if (weight <= QFont::ExtraLight)
        return QFont::Thin;
    if (weight <= QFont::Light)
        return QFont::Light;
    if (weight <= QFont::Normal)
        return QFont::Normal;
    if (weight <= QFont::DemiBold)
        return QFont::Medium;
    if (weight <= QFont::Bold)
        return QFont::Bold;
    return QFont::Black;
}

// Sizes are pixels; QFont takes fractional sizes only in points.
double pointsPerPixel()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return 72.0 / (dpi > 0 ? dpi : 96.0);
}

// Compared in this order: the numbers tell most keys apart.
struct FontKey {
    double size;
    QFont::Weight weight;
    double points;
    QString family;
    bool operator==(const FontKey&) const = default;
};

QFont make(const QString& family, double size, QFont::Weight weight)
{
    // Every paint asks for its fonts: a QFont is cheap to copy, not to make. The views use a
    // few dozen, and comparing a key costs less than hashing its family.
    thread_local std::vector<std::pair<FontKey, QFont>> made;
    const FontKey key{size, weight, pointsPerPixel(), family};
    for (const auto& [k, font] : made)
        if (k == key)
            return font;
    if (made.size() > 256)
        made.clear();
    QFont font(family);
    font.setPointSizeF(size * key.points);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return made.emplace_back(key, font).second;
}

} // namespace

namespace ThemeFont {

void install()
{
    QString& family = loadedFamily();
    if (!family.isEmpty())
        return;
    // Where the system has the faces, the font database knows them from its cache; adding
    // them again would read and parse every file at each start.
    if (QFontDatabase::hasFamily(robotoFamily)) {
        family = robotoFamily;
        return;
    }
    const QStringList files = QDir(robotoFolder).entryList({u"Roboto-*.ttf"_s}, QDir::Files);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(robotoFolder + u'/' + file);
        if (id >= 0 && family.isEmpty() && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).constFirst();
    }
    if (family.isEmpty())
        family = u"DejaVu Sans"_s;
}

QString family()
{
    install();
    return loadedFamily();
}

QFont display(double size)
{
    return make(family(), size, QFont::Black);
}

QFont mono(double size, QFont::Weight weight)
{
    return make(family(), size, face(weight));
}

QFont system(double size, QFont::Weight weight)
{
    return make(family(), size, face(weight));
}

QFont monospaced(double size, QFont::Weight weight)
{
    return make(u"DejaVu Sans Mono"_s, size,
                weight >= QFont::DemiBold ? QFont::Bold : QFont::Normal);
}

} // namespace ThemeFont
