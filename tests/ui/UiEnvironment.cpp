#include "ui/Look.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Each test starts where a click leaves the application: a key pressed by a test before it
// would show the focus ring on whatever widget of this one takes the focus.
class PointerFirst : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        QWidget nowhere;
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, QPointF(), QPointF(), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&nowhere, &click);
        }
    }
};

// Every preference written here lands in a folder of the tests' own, chosen before the first
// preference is read; dates read in Russian; the application wears the looks.
class UiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Motion off by default, so painted states do not depend on timing; tests that need it
        // switch it on themselves.
        qputenv("PELORIX_REDUCE_MOTION", "1");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        installLook(*qApp);
        testing::UnitTest::GetInstance()->listeners().Append(new PointerFirst);
    }

private:
    QTemporaryDir config;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace
