/*
 * Builds the demo's snapshots, probes, limits, feed records and history series from literals;
 * functions that need dates take `now` and offset it. The functions do not pass results to each
 * other. They agree through shared constants (node hosts, bot units, mailboxes) and through the
 * list of sites, whose index also sets certificate dates, probe times and series. Several figures
 * are repeated by hand in more than one function, such as latencies, core counts and last-run
 * times, so a change to one usually needs the same change in its twin.
 */
#include "demo/DemoData.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The cast comes before the shift so that products stay in 64 bits: 16 * GiB is 17,179,869,184,
// beyond a 32-bit integer.
constexpr quint64 MiB = quint64(1) << 20;
constexpr quint64 GiB = quint64(1) << 30;
// In seconds, the unit addSecs takes, and signed so that offsets into the past work too.
constexpr qint64 day = 86'400;

// Placeholder hosts under a reserved example domain, the same in every member.
const QString nodeHosts[] = {u"nl.vpn.example.net"_s, u"de.vpn.example.net"_s,
                             u"main.example.net"_s};
// These constants are used by index in several functions, so reordering an array moves its data
// everywhere at once. The bot units must stay equal between fleet() and the log keys in extras(),
// or a bot no longer finds its log.
const QString mailHost = u"mail.example.net"_s;
const QString mailboxes[] = {u"hello@example.org"_s, u"shop@example.org"_s,
                             u"no-reply@example.org"_s, u"team@example.org"_s};
// The bot units of the fleet, which also key the bot logs.
const QString botUnits[] = {u"demo-calendar"_s, u"demo-notes"_s, u"demo-support"_s};

// Seven devices are online and one is not. The offline console is written out in full because the
// helper below fixes the online flag to true and leaves out the last date.
HomeNetwork network(const QDateTime& now)
{
    using Kind = NetDevice::Kind;
    // Wired devices pass no signal, while wireless ones give a negative number. The rate is
    // required here; only the offline device goes without one.
    const auto online = [](const QString& name, Kind kind, const QString& address,
                           const QString& link, std::optional<qint64> signal, qint64 rate) {
        return NetDevice{name, kind, address, link, true, signal, rate, std::nullopt};
    };
    return {u"Домашний роутер"_s,
            u"4.3.1"_s,
            u"оптика 500 Мбит/с"_s,
            476,
            312,
            true,
            {
                online(u"MacBook Air"_s, Kind::laptop, u".23"_s, u"Wi-Fi 6 · 5 ГГц"_s, -48, 1201),
                online(u"iPhone"_s, Kind::phone, u".31"_s, u"Wi-Fi 6 · 5 ГГц"_s, -55, 866),
                online(u"iPad"_s, Kind::tablet, u".34"_s, u"Wi-Fi 5 ГГц"_s, -61, 433),
                online(u"Телевизор"_s, Kind::tv, u".40"_s, u"кабель"_s, std::nullopt, 1000),
                online(u"Умная колонка"_s, Kind::speaker, u".52"_s, u"Wi-Fi 2,4 ГГц"_s, -67, 72),
                {u"Приставка"_s, Kind::console, u".44"_s, u"кабель"_s, false, std::nullopt,
                 std::nullopt, now.addSecs(-18'000)},
                online(u"Робот-пылесос"_s, Kind::iot, u".60"_s, u"Wi-Fi 2,4 ГГц"_s, -71, 65),
                online(u"Мини-ПК"_s, Kind::desktop, u".10"_s, u"кабель"_s, std::nullopt, 1000),
            }};
}

// Four agents are busy, three idle and one failed. The list of ids in a record names other agents:
// manager leads to scout, then editor, tester and comms, while designer stands apart. An id used
// there must be the id of a record in this list, so rename both together.
QList<AgentInfo> agents(const QDateTime& now)
{
    using Status = AgentInfo::Status;
    // `ago` is a positive number of seconds before `now`. Lines are listed newest first, and for a
    // busy agent the oldest line has the same offset as the agent's own date, such as 1500 for the
    // manager.
    const auto line = [&](qint64 ago, const QString& text, qint64 level = 0) {
        return LogLine{now.addSecs(-ago), text, level};
    };
    // An idle agent has no task, progress or date and names no other agent, so only its identity
    // and its log vary.
    const auto idle = [](const QString& id, const QString& name, const QString& role,
                         const QString& model, QList<LogLine> log) {
        return AgentInfo{id,           name,         role,         model, Status::idle,
                         std::nullopt, std::nullopt, std::nullopt, {},    log};
    };
    return {
        {u"manager"_s,
         u"Менеджер"_s,
         u"раздаёт задачи и собирает итог"_s,
         u"Opus"_s,
         Status::busy,
         u"План выпуска 1.3: разбил на 4 потока"_s,
         0.45,
         now.addSecs(-1500),
         {u"scout"_s},
         {line(60, u"поток B отдан Монтажёру"_s), line(300, u"Разведчик вернул обзор"_s),
          line(1500, u"получена задача"_s)}},
        {u"scout"_s,
         u"Разведчик"_s,
         u"ищет по коду и документации"_s,
         u"Flash"_s,
         Status::busy,
         u"Ищет, где собираются снимки окна"_s,
         0.8,
         now.addSecs(-420),
         {u"editor"_s},
         {line(30, u"найдено 3 места"_s), line(200, u"читаю README"_s), line(420, u"старт"_s)}},
        {u"editor"_s,
         u"Монтажёр"_s,
         u"пишет код и монтирует ролики"_s,
         u"Sonnet"_s,
         Status::busy,
         u"Собирает вкладку «Агенты»"_s,
         0.3,
         now.addSecs(-900),
         {u"tester"_s},
         {line(20, u"сборка прошла"_s), line(400, u"добавлена схема потока"_s),
          line(900, u"старт"_s)}},
        {u"tester"_s,
         u"Тестировщик"_s,
         u"гоняет тесты и снимки"_s,
         u"Haiku"_s,
         Status::error,
         u"Снимки вкладок: упал рендер графика"_s,
         std::nullopt,
         now.addSecs(-180),
         {u"comms"_s},
         {line(180, u"ошибка: пустой ряд данных"_s, 2), line(600, u"12 тестов прошли"_s)}},
        idle(u"comms"_s, u"Связист"_s, u"пишет в Telegram и почту"_s, u"Haiku"_s,
             {line(5400, u"отчёт за день отправлен"_s)}),
        idle(u"guard"_s, u"Сторож"_s, u"следит за серверами ночью"_s, u"Flash"_s,
             {line(10'800, u"обход: всё в порядке"_s)}),
        idle(u"accountant"_s, u"Бухгалтер"_s, u"считает подписки и лимиты"_s, u"Flash"_s,
             {line(86'400, u"сводка расходов за неделю"_s)}),
        {u"designer"_s,
         u"Дизайнер"_s,
         u"макеты и иконки"_s,
         u"Opus"_s,
         Status::busy,
         u"Иконка для вкладки «Роутеры»"_s,
         0.6,
         now.addSecs(-2400),
         {},
         {line(120, u"вариант B готов"_s), line(2400, u"старт"_s)}},
    };
}

} // namespace

namespace DemoData {

// Takes no `now` because nothing in it is a date; the uptime is a plain duration, 277,200 seconds
// or 3 days 5 hours.
MacSnapshot mac()
{
    MacSnapshot snapshot;
    // The app, wired, compressed and cached parts add up to 14,288 of 16,384 MiB, so they leave
    // room in the total. The free share of 38 percent is set by hand and pairs with the "mac.mem"
    // series, which swings around 62. Designated initializers must keep the order in which the
    // struct declares its members.
    snapshot.memory = {.total = 16 * GiB,
                       .app = 7468 * MiB,
                       .wired = 2648 * MiB,
                       .compressed = 1924 * MiB,
                       .cached = 2248 * MiB,
                       .swapTotal = 4096 * MiB,
                       .swapUsed = 1024 * MiB,
                       .freePercent = 38};
    // Listed by falling memory use; keep that order when adding an app, since nothing here sorts
    // the list.
    snapshot.apps = {
        {u"Xcode"_s, 2148 * MiB, 34.2, 6},  {u"Safari"_s, 1424 * MiB, 8.1, 22},
        {u"Telegram"_s, 610 * MiB, 1.4, 3}, {u"Музыка"_s, 420 * MiB, 0.9, 2},
        {u"Заметки"_s, 310 * MiB, 0.2, 2},  {u"Finder"_s, 240 * MiB, 0.3, 1},
        {u"Почта"_s, 220 * MiB, 0.4, 3},    {u"Календарь"_s, 180 * MiB, 0.1, 2},
        {u"Терминал"_s, 150 * MiB, 0.6, 2}, {u"Просмотр"_s, 120 * MiB, 0.0, 1},
        {u"Фото"_s, 110 * MiB, 0.0, 2},     {u"Pelorix"_s, 60 * MiB, 1.2, 1},
    };
    snapshot.disks = {{u"MacBook"_s, u"/"_s, 460 * GiB, 182 * GiB},
                      {u"Внешний диск"_s, u"/Volumes/Demo"_s, 1000 * GiB, 410 * GiB}};
    snapshot.power = {.percent = 86, .onAC = true, .charging = true};
    snapshot.load = {3.1, 2.8, 2.4};
    // Equal to the core count in the specs that extras() gives, 4 performance and 6 efficiency
    // cores.
    snapshot.cpuCount = 10;
    snapshot.uptime = 277'200;
    return snapshot;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Callers use the position as well as the name: the site at index 2 is the one with
// an outage in sparks().
const QList<QString>& sites()
{
    static const QList<QString> list{u"shop.example.org"_s, u"blog.example.org"_s,
                                     u"docs.example.org"_s, u"app.example.org"_s,
                                     u"status.example.org"_s};
    return list;
}

// Memory use is 3272 of 8192 MiB, about 40 percent, and the processor stands at 14.5, close to the
// middle of the "vps.mem" and "vps.cpu" series (40 and 14). The uptime of 1,814,400 seconds is 21
// days.
VPSInfo vps(const QDateTime& now)
{
    VPSInfo info;
    info.name = u"Сервер (демо)"_s;
    info.ip = u"демо"_s;
    // The server's own date is 12 seconds older than the fetch date set at the end, as if the
    // report had taken a moment to arrive.
    info.generatedAt = now.addSecs(-12);
    info.cpuPercent = 14.5;
    info.cpuCount = 4;
    info.ramTotal = 8 * GiB;
    info.ramUsed = 3272 * MiB;
    info.swapTotal = 4 * GiB;
    info.swapUsed = 2348 * MiB;
    info.diskTotal = 120 * GiB;
    info.diskUsed = 64 * GiB;
    info.uptime = 1'814'400;
    for (const QString& unit : {u"nginx"_s, u"ssh"_s, u"docker"_s, u"postgresql"_s,
                                u"app-backend"_s, u"app-frontend"_s, u"worker"_s, u"monitor"_s})
        info.services.append({unit, true, u"active"_s, 0});
    // Expiry dates are spread nine days apart by site index: 40, 49, 58, 67 and 76 days from
    // `now`.
    for (qsizetype k = 0; k < sites().size(); ++k)
        info.certificates.insert(sites()[k], now.addSecs((40 + 9 * k) * day));
    info.sshFailedLastHour = 12;
    info.sshBanned = 3;
    // Unprefixed, like the local backups.
    info.backup =
        BackupStatus{u"vps"_s, u"Сервер → облако"_s, now.addSecs(-32'400), Level::ok, u"успешно"_s};
    // The offline router has neither a place nor the number that follows it. Its age is given
    // twice, as the text "3 ч назад" and as 10,800 seconds, and the two must change together.
    info.routers = {
        {u"r1"_s, u"Офис"_s, true, u"online"_s, u"10 сек назад"_s, now, u"2.7"_s, u"Европа"_s, 32,
         false, false},
        {u"r2"_s, u"Дом"_s, true, u"online"_s, u"20 сек назад"_s, now, u"2.7"_s, u"Европа"_s, 40,
         false, false},
        {u"r3"_s, u"Дача"_s, false, u"offline"_s, u"3 ч назад"_s, now.addSecs(-10'800), u"2.6"_s,
         std::nullopt, std::nullopt, false, false},
    };
    info.fetchedAt = now;
    return info;
}

// Response times grow with the site index: 180, 217, 254, 291 and 328. The same formula is the
// base of each "site.….ms" series in sparks(), so the current value sits in the middle of its
// history.
QList<ProbeResult> siteProbes()
{
    QList<ProbeResult> probes;
    for (qsizetype k = 0; k < sites().size(); ++k)
        probes.append({sites()[k], sites()[k], true, 200, 180 + 37 * k});
    return probes;
}

// These targets have no status code, unlike the sites. The times 64, 81 and 58 are also the bases
// of the "vpn." series, and the hosts are the keys under which fleet() and extras() store the same
// nodes.
QList<ProbeResult> vpn()
{
    return {{u"VPN · Европа 1"_s, nodeHosts[0], true, std::nullopt, 64},
            {u"VPN · Европа 2"_s, nodeHosts[1], true, std::nullopt, 81},
            {u"Основной сервер"_s, nodeHosts[2], true, std::nullopt, 58}};
}

// The dates of the bots, 600, 14,400 and 1800 seconds ago, equal the newest log line of each bot
// in extras(); change them in both places.
FleetSnapshot fleet(const QDateTime& now)
{
    FleetSnapshot snapshot(now);
    MailState mail;
    mail.host = mailHost;
    mail.https = 200;
    mail.ports = {{u"HTTPS"_s, true}, {u"SMTP"_s, true}, {u"SMTP 587"_s, true}, {u"IMAP"_s, true}};
    mail.certExpires = now.addSecs(70 * day);
    snapshot.mail = mail;
    snapshot.bots = {
        {u"Бот-календарь"_s, botUnits[0], true, u"active"_s, now.addSecs(-600)},
        {u"Бот-заметки"_s, botUnits[1], true, u"active"_s, now.addSecs(-14'400)},
        {u"Бот-поддержка"_s, botUnits[2], true, u"active"_s, now.addSecs(-1800)},
    };
    const NodeState nodes[] = {{nodeHosts[0], 4, 41, 38, {}},
                               {nodeHosts[1], 7, 36, 52, {}},
                               {nodeHosts[2], 15, 40, 53, {}}};
    // The key is taken from the record itself, so it cannot differ from the host stored inside.
    for (const NodeState& node : nodes)
        snapshot.nodes.insert(node.host, node);
    // Set by hand because no collector runs here to mark the snapshot as loaded.
    snapshot.loaded = true;
    snapshot.fetchedAt = now;
    return snapshot;
}

// The archive's date, 25,200 seconds or 7 hours ago, is also the last run of the nightly backup
// script in extras(). In the same way the server backup in vps() shares 32,400 seconds with the
// cloud upload script.
QList<BackupStatus> localBackups(const QDateTime& now)
{
    // Unprefixed keys, unlike the real readers: the Store then lists the server copy first.
    return {{u"vault"_s, u"Архив на Mac"_s, now.addSecs(-25'200), Level::ok, u"успешно"_s},
            {u"tm"_s, u"Time Machine"_s, now.addSecs(-93'600), Level::ok, u"последняя копия"_s}};
}

QList<AILimit> ai(const QDateTime& now)
{
    // `used` is a fraction of 1, not a percentage, and `resetsIn` counts seconds ahead: 9600 is 2
    // hours 40 minutes and 345,600 is four days.
    const auto window = [&](const QString& label, double used, qint64 resetsIn) {
        return LimitWindow{label, used, now.addSecs(resetsIn), std::nullopt, false};
    };
    return {{u"Claude"_s,
             u"Max"_s,
             {window(u"5 часов"_s, 0.34, 9600), window(u"неделя"_s, 0.21, 345'600)},
             u"демо"_s,
             now},
            {u"Codex"_s,
             u"Plus"_s,
             {window(u"5 часов"_s, 0.12, 10'800), window(u"неделя"_s, 0.58, 172'800)},
             u"демо"_s,
             now}};
}

// Fills one record per feed, in blocks that do not depend on each other except through the shared
// constants. Dates go through two helpers with different units: ago() takes seconds and
// daysAhead() takes days.
ModuleExtras extras(const QDateTime& now)
{
    const auto ago = [&](qint64 seconds) { return now.addSecs(-seconds); };
    const auto daysAhead = [&](qint64 days) { return now.addSecs(days * day); };
    ModuleExtras e;
    // Memory and cores repeat the values in mac(). The storage is an exact byte count, about 460.4
    // GiB, which fits the 460 GiB disk listed there.
    e.specs = MacSpecs{.model = u"MacBook Air"_s,
                       .chip = u"Apple M5"_s,
                       .cores = 10,
                       .performanceCores = 4,
                       .efficiencyCores = 6,
                       .memory = 16 * GiB,
                       .storage = 494'384'795'648,
                       .os = u"macOS 27.2"_s,
                       .memoryKind = u"унифицированная"_s,
                       .storageKind = u"SSD"_s};
    // Only the item still syncing has a progress value, 0.62; the finished ones leave it absent.
    e.sync = {{u"iCloud Drive"_s, u"icloud"_s, SyncItem::State::syncing,
               u"выгружается 214 файлов · 1,3 ГБ"_s, ago(40), 0.62},
              {u"Фото iCloud"_s, u"icloud"_s, SyncItem::State::synced, u"медиатека актуальна"_s,
               ago(600), std::nullopt},
              {u"Внешний диск"_s, u"disk"_s, SyncItem::State::synced, u"зеркало проектов"_s,
               ago(7200), std::nullopt}};
    // Members follow the order of VPNNodeExtra: host, location, protocols, connections and today's
    // traffic in bytes. The host must come from nodeHosts, because the map below and the match to
    // a node both depend on it.
    const VPNNodeExtra nodes[] = {
        {nodeHosts[0], u"Нидерланды"_s, {u"AmneziaWG"_s, u"Xray Reality"_s}, 6, 18'832 * MiB},
        {nodeHosts[1], u"Германия"_s, {u"AmneziaWG"_s, u"x-ui"_s}, 3, 7268 * MiB},
        {nodeHosts[2], u"Основной"_s, {u"WireGuard"_s}, 2, 900 * MiB},
    };
    for (const VPNNodeExtra& node : nodes)
        e.vpnNodes.insert(node.host, node);
    e.hostings = {{u"Хостинг сайтов"_s, u"Виртуальный хостинг"_s, u"Blog"_s, 6444 * MiB, 15 * GiB,
                   4, 9, daysAhead(41), true},
                  {u"Лендинги"_s, u"Виртуальный хостинг"_s, u"Start"_s, 1224 * MiB, 5 * GiB, 2, 3,
                   daysAhead(5), true}};
    e.network = network(now);
    // Ordered by falling size across mixed units: 42,284 MiB is about 41.3 GiB and so stands
    // between 64 and 38 GiB.
    e.folders = {
        {u"Виртуальные машины"_s, u"vm"_s, 64 * GiB, u"MacBook"_s, ago(day)},
        {u"Проекты"_s, u"project"_s, 42'284 * MiB, u"MacBook"_s, ago(600)},
        {u"Видео для монтажа"_s, u"media"_s, 38 * GiB, u"Внешний диск"_s, ago(3 * day)},
        {u"Кэш сборок"_s, u"cache"_s, 18'208 * MiB, u"MacBook"_s, ago(3600)},
        {u"Модели ИИ"_s, u"cache"_s, 12 * GiB, u"MacBook"_s, ago(9 * day)},
        {u"Архив"_s, u"project"_s, 9616 * MiB, u"Внешний диск"_s, ago(20 * day)},
        {u"Документы"_s, u"project"_s, 3172 * MiB, u"MacBook"_s, ago(7200)},
    };
    // Keyed by bot unit, with the newest line first. The timeout is the one line with level 1; the
    // others have 0.
    e.botLogs = {
        {botUnits[0],
         {{ago(600), u"напоминание отправлено: 2 события"_s, 0},
          {ago(3600), u"синхронизация календаря · 14 событий"_s, 0},
          {ago(7200), u"команда /today"_s, 0}}},
        {botUnits[1],
         {{ago(14'400), u"заметка сохранена"_s, 0},
          {ago(18'000), u"голосовое → текст, 38 с"_s, 0},
          {ago(21'600), u"повтор запроса к API: таймаут"_s, 1}}},
        {botUnits[2],
         {{ago(1800), u"ответ на вопрос #128"_s, 0},
          {ago(2400), u"новый диалог"_s, 0},
          {ago(5400), u"команда /start"_s, 0}}},
    };
    // A successful run has no message. The failed one pairs false with its reason, so that the
    // demo also shows a failure.
    e.scripts = {
        {u"Ночной бэкап"_s, u"Mac"_s, u"каждую ночь, 03:30"_s, ago(25'200), true, std::nullopt},
        {u"Чистка кэшей"_s, u"Mac"_s, u"по воскресеньям"_s, ago(3 * day), true, std::nullopt},
        {u"Выгрузка в облако"_s, u"Сервер"_s, u"каждые 6 часов"_s, ago(32'400), true, std::nullopt},
        {u"Проверка сертификатов"_s, u"Сервер"_s, u"ежедневно"_s, ago(72'000), false,
         u"код выхода 1: нет ответа DNS"_s},
    };
    // The fill levels differ on purpose of contrast: the last mailbox holds 4696 of 5120 MiB,
    // about 92 percent, while the third holds 80 of 1024, about 8 percent.
    e.mailboxes = {{mailboxes[0], 3272 * MiB, 10 * GiB, 4812, ago(120), true},
                   {mailboxes[1], 1124 * MiB, 5 * GiB, 1290, ago(3600), true},
                   {mailboxes[2], 80 * MiB, 1 * GiB, 12, ago(6 * day), true},
                   {mailboxes[3], 4696 * MiB, 5 * GiB, 9031, ago(900), true}};
    // Sessions name their mailbox by address through the shared array. The first mailbox has two
    // sessions and the third has none, so both cases appear.
    e.mailSessions = {{mailboxes[0], u"Почта на Mac"_s, u"IMAP IDLE"_s, ago(18'000)},
                      {mailboxes[0], u"iPhone"_s, u"IMAP IDLE"_s, ago(7200)},
                      {mailboxes[3], u"Веб-почта"_s, u"HTTPS"_s, ago(900)},
                      {mailboxes[1], u"Магазин"_s, u"SMTP 587"_s, ago(60)}};
    // Used and limit share the unit named beside them, so 820 of 1000 credits is 82 percent;
    // amounts in different rows cannot be added up.
    e.quotas = {{u"API Claude"_s, 37.4, 100, u"$"_s, daysAhead(16)},
                {u"API OpenAI"_s, 12.1, 50, u"$"_s, daysAhead(16)},
                {u"Генерация видео"_s, 820, 1000, u"кредитов"_s, daysAhead(9)},
                {u"Распознавание речи"_s, 310, 600, u"минут"_s, daysAhead(20)}};
    e.agents = agents(now);
    return e;
}

// Items are listed by days left, soonest first, and nothing here sorts them.
QList<SubscriptionItem> subs(const QDateTime& now)
{
    // One day count gives both the date and the number of days, so these cannot disagree, and the
    // last flag is true below 40 days: true for 17, false for 64. Progress is passed separately
    // and has to be kept in step: 3 days left of 30 is 27/30 = 0.9, and 64 left of a year is
    // 301/365, about 0.82.
    const auto item = [&](const QString& name, const QString& amount, qint64 days,
                          double progress) {
        return SubscriptionItem{name, amount,   u"карта"_s, now.addSecs(days * day),
                                days, progress, days < 40};
    };
    return {item(u"Хостинг"_s, u"990 ₽"_s, 3, 0.9),
            item(u"Облачное хранилище"_s, u"299 ₽"_s, 6, 0.8),
            item(u"Музыка"_s, u"199 ₽"_s, 11, 0.63), item(u"ИИ-ассистент"_s, u"$20"_s, 17, 0.43),
            item(u"Домен"_s, u"1 200 ₽"_s, 64, 0.82)};
}

QList<double> wave(double base, double amplitude, double phase)
{
    QList<double> points;
    points.reserve(60);
    // The slow and the fast sine together stay within 1.3 amplitudes of the base: wave(62, 8, 0)
    // starts at 62 and remains between 51.6 and 72.4. The divisors are floating-point; integer
    // ones would turn the curve into steps.
    for (int i = 0; i < 60; ++i)
        points.append(base + amplitude * std::sin(phase + i / 7.0) +
                      0.3 * amplitude * std::sin(i / 2.3));
    return points;
}

// Seven fixed series come first, then two for each site, which makes 7 + 2 · 5 = 17. Keys join a
// prefix with the host, so a host must be spelled as in the probes for its series to be found.
QHash<QString, QList<double>> sparks()
{
    QHash<QString, QList<double>> series{
        {u"mac.mem"_s, wave(62, 8, 0)},
        {u"mac.cpu"_s, wave(28, 12, 0.5)},
        {u"vps.cpu"_s, wave(14, 6, 1)},
        {u"vps.mem"_s, wave(40, 3, 2)},
        {u"vpn."_s + nodeHosts[0], wave(64, 9, 0.3)},
        {u"vpn."_s + nodeHosts[1], wave(81, 12, 1.4)},
        {u"vpn."_s + nodeHosts[2], wave(58, 6, 2.2)},
    };
    for (qsizetype k = 0; k < sites().size(); ++k) {
        const QString prefix = u"site."_s + sites()[k];
        // The index also serves as the phase, so that the five curves do not rise and fall
        // together.
        series.insert(prefix + u".ms"_s, wave(180 + 37.0 * k, 30, double(k)));
        // Availability is 1 or 0 for each point. Parentheses matter here: braces would make a list
        // of the two values 60 and 1.
        QList<double> up(60, 1.0);
        if (k == 2) // the third site was down for three minutes
            up[20] = up[21] = up[22] = 0.0;
        series.insert(prefix + u".up"_s, up);
    }
    return series;
}

} // namespace DemoData
