// The least a Qt program does for a picture like the program's: the application on the offscreen
// platform, one label at 1600 × 1000, its grab written as PNG by Qt. Its time is the floor under
// a picture run on the machine at hand.
#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QLabel label(QStringLiteral("Снимок"));
    label.resize(1600, 1000);
    label.setAttribute(Qt::WA_DontShowOnScreen);
    label.show();
    return label.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
