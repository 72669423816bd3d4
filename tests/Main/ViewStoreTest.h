#pragma once

// A Store of fakes for the tests that draw the application's views: the looks' preference in a
// folder of the tests' own, Russian dates, no motion, and the graphite look again after each.

#include "platform/UserDefaults.h"
#include "store/StoreFixture.h"
#include "ui/Look.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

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
