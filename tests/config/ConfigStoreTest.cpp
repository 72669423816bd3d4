/*
 * Checks how ConfigStore::load finds, creates and decodes the user's config file, what it reports
 * when that fails, and how its outcome reaches TelegramAlerts. Each test works inside a TempHome,
 * so paths derived from the home folder lead into a temporary tree. StorageGuard::readOnly is
 * shared by the whole process, so the fixture resets it around each test, and a test that wants
 * read-only mode sets it before calling load. Failures are compared by Error::Kind and, where the
 * wording matters, by description.
 */
#include "config/ConfigStore.h"
#include "config/StorageGuard.h"
#include "config/TelegramAlerts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The ":/" prefix is a Qt resource path, so the default comes from the binary and needs no file on
// disk.
const QString bundled = u":/config.json"_s;

// Returns an empty array when the file cannot be opened, so a missing file, a folder and an empty
// file all compare equal.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The literal leaves the JSON object open and the last line closes it, so extra must be empty or
// start with a comma.
QByteArray configWith(const QByteArray& extra)
{
    return R"({"vps": {"name": "VPS", "ssh": "root@vps.example.net", "key": "~/.ssh/id",
               "snapshot": "/srv/s.json"}, "sites": [], "vpn": [], "subscriptions": [])" +
           extra + "}";
}

// Each test starts writable and leaves the switch as it found it.
class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override { StorageGuard::readOnly = false; }
    void TearDown() override { StorageGuard::readOnly = false; }

    QString writeConfig(const QByteArray& content)
    {
        return home.write(u"Library/Application Support/Pelorix/config.json"_s, content);
    }

    // googletest builds a new fixture object for each test, so no config file carries over from
    // one test to the next.
    TempHome home;
};

} // namespace

TEST_F(ConfigStoreTest, PathsFollowHome)
{
    EXPECT_EQ(ConfigStore::directory(), home.path() + u"/Library/Application Support/Pelorix"_s);
    EXPECT_EQ(ConfigStore::url(), ConfigStore::directory() + u"/config.json"_s);
    // Asking for the paths must only compute them; the folder may not appear as a side effect.
    EXPECT_FALSE(QFileInfo::exists(ConfigStore::directory()));
}

TEST_F(ConfigStoreTest, FirstRunCopiesTheDefaultIntoAWritableHome)
{
    const auto config = ConfigStore::load(bundled);
    ASSERT_TRUE(config.has_value()) << config.error().description.toStdString();
    EXPECT_EQ(readAll(ConfigStore::url()), readAll(bundled));
    // Files in Qt resources are read-only and QFile::copy carries permissions over, so the owner's
    // write bit has to be added before the user can edit the copy.
    EXPECT_TRUE(QFileInfo(ConfigStore::url()).permissions() & QFile::WriteOwner);
    EXPECT_FALSE(config->vps.ssh.isEmpty());
    // The default holds placeholders only.
    for (const QString& host : QStringList{config->vps.ssh} + config->sites)
        EXPECT_TRUE(host.endsWith(u".example.org"_s) || host.endsWith(u".example.net"_s))
            << host.toStdString();

    // Later loads read the user's file, not the default.
    writeConfig(configWith(R"(, "mail_host": "mail.example.net")"));
    EXPECT_EQ(ConfigStore::load(bundled)->mailHost, u"mail.example.net"_s);
}

TEST_F(ConfigStoreTest, ReadOnlyRunReadsTheDefaultInPlace)
{
    StorageGuard::readOnly = true;
    const auto config = ConfigStore::load(bundled);
    ASSERT_TRUE(config.has_value()) << config.error().description.toStdString();
    EXPECT_EQ(config->vps.ssh, ConfigStore::load(bundled)->vps.ssh);
    // Checks the topmost folder, so creating even a parent of the config folder would fail the
    // test.
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/Library"_s));
}

TEST_F(ConfigStoreTest, FailuresNameTheirCauseAndChangeNothing)
{
    using Kind = ConfigStore::Error::Kind;
    // Captures content by value because the returned function runs later, in the loop, when the
    // argument passed here no longer exists.
    const auto writeFile = [](const QByteArray& content) {
        return [content](const TempHome& h) {
            h.write(u"Library/Application Support/Pelorix/config.json"_s, content);
        };
    };
    // Each row breaks a different stage of load. A plain file named Library makes it impossible to
    // create the folder below it, and a folder at the config path exists but cannot be read as a
    // file.
    const struct {
        const char* name;
        std::function<void(const TempHome&)> prepare;
        std::optional<QString> defaultConfig;
        Kind kind;
    } cases[] = {
        {"no file and no default", [](const TempHome&) {}, std::nullopt, Kind::notFound},
        {"folder cannot be made", [](const TempHome& h) { h.write(u"Library"_s, "a file"); },
         bundled, Kind::createFolder},
        {"default cannot be copied", [](const TempHome&) {}, u"/nonexistent/config.json"_s,
         Kind::copy},
        {"a folder in place of the file",
         [](const TempHome&) { QDir().mkpath(ConfigStore::url()); }, bundled, Kind::read},
        {"not JSON", writeFile("{\"vps\": "), bundled, Kind::decode},
        {"JSON without subscriptions", writeFile(R"({"vps": {}, "sites": []})"), bundled,
         Kind::decode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before prepare runs, because the folder row builds its path from
        // ConfigStore::url(), which follows the current home.
        TempHome fresh;
        c.prepare(fresh);
        const QByteArray before = readAll(ConfigStore::url());
        const auto config = ConfigStore::load(c.defaultConfig);
        ASSERT_FALSE(config.has_value());
        EXPECT_EQ(config.error().kind, c.kind);
        EXPECT_FALSE(config.error().description.isEmpty());
        // A broken file stays as the user left it, and the default is not used instead.
        EXPECT_EQ(readAll(ConfigStore::url()), before);
        // With no default there is nothing to copy, so load has to fail before it creates the
        // folder.
        if (c.kind == Kind::notFound) {
            EXPECT_FALSE(QFileInfo::exists(fresh.path() + u"/Library"_s));
        }
    }
}

// A dangling link looks like a missing file to an existence check that follows links, yet it must
// not count as a first run. Opening a FIFO without a writer normally blocks, so load has to refuse
// it rather than wait.
TEST_F(ConfigStoreTest, AnythingButAReadableFileIsAReadErrorInBothModes)
{
    const struct {
        const char* name;
        std::function<void(const QString&)> prepare;
    } cases[] = {
        {"dangling link", [](const QString& p) { QFile::link(p + u".gone"_s, p); }},
        {"link loop", [](const QString& p) { QFile::link(p, p); }},
        {"FIFO", [](const QString& p) { makeFifo(p); }},
        {"larger than 64 MiB",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // One byte over the bound: 64 << 20 is 67,108,864, and the file gets 67,108,865 bytes
             // without any content being written.
             ASSERT_TRUE(f.resize((qint64(64) << 20) + 1));
         }},
    };
    for (const bool readOnly : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (readOnly ? ", read-only" : ", writable"));
            TempHome fresh;
            StorageGuard::readOnly = readOnly;
            // Made directly with QDir, since the link, FIFO or file is placed inside this folder
            // before load runs.
            QDir().mkpath(ConfigStore::directory());
            c.prepare(ConfigStore::url());
            const auto config = ConfigStore::load(bundled);
            ASSERT_FALSE(config.has_value());
            EXPECT_EQ(config.error().kind, ConfigStore::Error::Kind::read);
            // A file over the bound is readable as far as its permissions go: the text says
            // what stopped it.
            const bool large = std::string(c.name).starts_with("larger");
            EXPECT_EQ(config.error().description,
                      u"не удалось прочитать "_s + ConfigStore::url() +
                          (large ? u": файл больше 64 МБ"_s : QString()));
        }
    }
}

TEST_F(ConfigStoreTest, DecodeErrorNamesTheKey)
{
    // The interval is quoted, so it is text, and decoding must refuse it instead of converting it
    // to 60.
    writeConfig(configWith(R"(, "remote_interval": "60")"));
    const auto config = ConfigStore::load(bundled);
    ASSERT_FALSE(config.has_value());
    EXPECT_TRUE(config.error().description.contains(u"remote_interval"_s));
}

TEST_F(ConfigStoreTest, TelegramSettingsFollowEverySuccessfulLoad)
{
    const AppConfig::Telegram group{-1001234, u"~/.config/pelorix/telegram.env"_s};
    // The steps share one home and run in order, so each "keeps" row depends on the usable section
    // loaded before it. A chat of 0 or an empty env still loads but clears the settings, while a
    // failed load leaves the previous ones in place.
    const struct {
        const char* name;
        QByteArray file;
        std::optional<AppConfig::Telegram> expected;
    } steps[] = {
        {"usable section", configWith(R"(, "telegram": {"chat": -1001234,
             "env": "~/.config/pelorix/telegram.env"})"),
         group},
        {"chat 0 clears", configWith(R"(, "telegram": {"chat": 0, "env": "x"})"), std::nullopt},
        {"usable again", configWith(R"(, "telegram": {"chat": -1001234,
             "env": "~/.config/pelorix/telegram.env"})"),
         group},
        {"failed load keeps", "not json", group},
        {"failed decode keeps", configWith(R"(, "telegram": {"chat": "1", "env": "x"})"), group},
        {"empty env clears", configWith(R"(, "telegram": {"chat": 5, "env": ""})"), std::nullopt},
        {"usable again", configWith(R"(, "telegram": {"chat": -1001234,
             "env": "~/.config/pelorix/telegram.env"})"),
         group},
        {"no section clears", configWith(""), std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        writeConfig(step.file);
        (void)ConfigStore::load(std::nullopt);
        EXPECT_EQ(TelegramAlerts::current(), step.expected);
    }
}
