#pragma once

// A Store of fakes for the tests that draw the application's views: the looks' preference in a
// folder of the tests' own, Russian dates, no motion, and the graphite look again after each.

#include "platform/UserDefaults.h"
#include "store/StoreFixture.h"
#include "ui/Look.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

// Lets nested layouts settle: each level asks the one above through a posted event. The
// events between (a show, a read that ended) run once in the middle; a repaint is not needed.
inline void layOut()
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (round == 0)
            QCoreApplication::processEvents();
    }
}

class ViewStoreTest : public StoreTest {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("PELORIX_REDUCE_MOTION", "1");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        installLook(*qApp);
    }
    void TearDown() override
    {
        UserDefaults::shared().setValue(QStringLiteral("theme"), QStringLiteral("graphite"));
        StoreTest::TearDown();
    }
};
