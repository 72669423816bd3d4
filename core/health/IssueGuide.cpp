/*
 * Turns an issue into an explanation and a list of issues into a text report. explain() tries the
 * key against prefix branches first, then against a table of whole keys, and falls back to the
 * issue's own text. report() calls explain() for each issue and writes one block per issue. Text
 * that comes with an issue passes through a helper chosen by where it lands: commandUnit() for
 * commands, titlePiece() and inlineText() for titles and keys, factLine() for facts.
 */
#include "health/IssueGuide.h"

#include "common/Text.h"
#include "config/AppConfig.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The report goes to an assistant that may run its commands, and the unit comes from the
// server's own snapshot: only a safe token is written into a command.
QString commandUnit(const QString& unit)
{
    // The placeholder leaves the command readable, with a visible gap for the reader to fill in.
    return AppConfig::isSafeToken(unit) ? unit : u"<unit>"_s;
}

// A name from outside in a title: one line, and short enough to stay a heading.
constexpr qsizetype titlePieceLength = 80;

QString titlePiece(const QString& text)
{
    // Joining into one line comes first, so the limit is applied to the text that is really shown.
    return Text::cut(Text::oneLine(text), titlePieceLength);
}

// A title or a key from outside as one line that cannot leave the report's code spans.
QString inlineText(const QString& text)
{
    // A backtick inside the text would close the code span that report() opens around the key, and
    // the rest would read as ordinary report text.
    return Text::oneLine(text).replace(u'`', u'\'');
}

// The labels of the report's own lines, and the marks that begin its headings and list items.
constexpr QStringView ownLabels[] = {u"Уровень:", u"В панели:", u"Ключ:", u"Что это:",
                                     u"Предлагаемые шаги:", u"Проблема из Pelorix",
                                     u"Проблемы из Pelorix"};
// One character from this set at the start of a fact is enough to have it quoted. A fact "# done"
// is printed as «# done». A new kind of line in report() that starts with another mark or label
// needs an entry here or in ownLabels.
constexpr QStringView marks = u" -#*+>";

// A fact as one line of its own. One that would read as a line of the report's own structure
// (a heading, a list item, a label of the block) is quoted, so it stays a fact.
QString factLine(const QString& fact)
{
    // Flattened before the checks, so that they see the line exactly as it will be printed.
    // Otherwise a leading line break could hide a mark from them.
    const QString line = Text::oneLine(fact);
    const bool marked = !line.isEmpty() && marks.contains(line.front());
    // Case is ignored so that a fact such as "уровень: ок" is quoted too, although the report
    // itself writes the label with a capital letter.
    const bool labelled = std::any_of(std::begin(ownLabels), std::end(ownLabels), [&](QStringView l) {
        return line.startsWith(l, Qt::CaseInsensitive);
    });
    return marked || labelled ? u'«' + line + u'»' : line;
}

QString code(const QString& command)
{
    // Only adds the backticks and checks nothing. A unit name has to go through commandUnit()
    // before it gets here, as all callers do.
    return u'`' + command + u'`';
}

QString journalCommand(const QString& unit)
{
    // The output is limited to 80 lines and does not go through a pager, so the command ends by
    // itself even when a program runs it.
    return code(u"journalctl -u "_s + commandUnit(unit) + u" -n 80 --no-pager"_s);
}

QString restartCommand(const QString& unit)
{
    return code(u"systemctl restart "_s + commandUnit(unit));
}

// One row of the table below. The views point at string literals, which live as long as the
// program, so a row owns no text. A row built from a temporary QString would be left dangling.
struct Fixed {
    QStringView key;
    QStringView title;
    QStringView meaning;
    QList<QStringView> steps;
};

// The kinds known by their whole key, tried after every prefix row.
const QList<Fixed>& exactRows()
{
    // Built once, on the first call, and only read afterwards. The keys are all different, so the
    // order of the rows does not matter. No key here may start with a prefix tested in explain(),
    // or its row would never be reached; "sites.mac" is fine because the prefix "site." includes
    // the dot.
    static const QList<Fixed> rows{
        {u"mac.disk",
         u"На Mac мало места",
         u"Когда свободно меньше 15 ГБ, macOS начинает тормозить, не ставит обновления, а "
         u"подкачке памяти негде развернуться.",
         {u"Почистить кэши через QelClean", u"Разобрать «Загрузки» и старые установщики",
          u"Перенести большие видео на внешний диск"}},
        {u"mac.memory",
         u"Мало памяти на Mac",
         u"Свободной памяти меньше 15% — система активно сжимает и сбрасывает её на диск, всё "
         u"тормозит.",
         {u"Закрыть тяжёлые приложения из списка «Память по приложениям»"}},
        {u"vps.ssh",
         u"Нет связи с VPS",
         u"Mac не смог забрать снимок с сервера: сервер недоступен, сменился ключ или нет "
         u"интернета.",
         {u"Проверить интернет на Mac", u"Подключиться к серверу по SSH вручную"}},
        {u"vps.stale",
         u"Данные сервера устарели",
         u"Снимок мониторинга не обновлялся больше 10 минут — служба мониторинга на сервере, "
         u"похоже, встала. Остальные цифры по VPS могут быть старыми.",
         {u"Проверить таймер мониторинга на сервере: `systemctl list-timers | grep vps`"}},
        {u"vps.disk",
         u"На VPS кончается место",
         u"Когда диск заполнится, базы и службы начнут падать.",
         {u"Найти, что растёт: `du -xh / --max-depth=2 | sort -h | tail`",
          u"Почистить журналы: `journalctl --vacuum-size=500M`",
          u"Почистить Docker: `docker system prune`"}},
        {u"vps.swap",
         u"Сервер активно уходит в подкачку",
         u"Оперативной памяти не хватает, сервер использует диск вместо памяти — всё медленнее.",
         {u"Посмотреть, кто ест память: `htop`",
          u"Перезапустить разросшуюся службу или добавить памяти"}},
        {u"sites.mac",
         u"Сайты не открываются только с этого Mac",
         u"С сервера сайты работают, значит дело в сети Mac: VPN, DNS или блокировка провайдера.",
         {u"Выключить или переключить VPN", u"Сбросить DNS-кэш: `sudo dscacheutil -flushcache`"}},
        {u"lan.wan",
         u"Дома нет интернета",
         u"Домашний роутер не видит внешнюю сеть.",
         {u"Перезагрузить роутер", u"Проверить оплату и связь у провайдера"}},
        {u"pelorix.descriptors",
         u"Программе не хватает дескрипторов",
         u"Предел открытых файлов мал для этих настроек: часть чтений ждала своей очереди и не "
         u"дождалась, их данные старые или их нет.",
         {u"Поднять предел перед запуском: `ulimit -n 4096` или `LimitNOFILE=4096` в службе",
          u"Убрать из config.json узлы, сайты и VPN, которые не нужны"}},
        {u"config",
         u"Ошибка в настройках",
         u"Файл config.json не прочитался — часть карточек может быть пустой.",
         {u"Открыть config.json и исправить ошибку из текста проблемы"}},
    };
    return rows;
}

// Copies the literals into strings the result owns, so an IssueGuide can outlive its source. For
// texts with nothing to insert; branches that insert a name build the result themselves.
IssueGuide guide(QStringView title, QStringView meaning, const QList<QStringView>& steps)
{
    IssueGuide g{title.toString(), meaning.toString(), {}};
    for (QStringView step : steps)
        g.steps.append(step.toString());
    return g;
}

} // namespace

// The first matching branch wins, so a narrower test has to stand before the wider one that would
// also match: router with a level before router, "mail.ssl" before "mail.", and the ".load" nodes
// before the other nodes. A new prefix must be placed with the same care.
IssueGuide IssueGuide::explain(const Issue& issue)
{
    const QString& key = issue.key;

    if (constexpr QStringView prefix = u"vps.service."; key.startsWith(prefix)) {
        // What follows the prefix is the unit: "vps.service.nginx" gives "nginx". It may be empty
        // when the key is the bare prefix.
        const QString unit = key.sliced(prefix.size());
        // The title shows the shortened name, while the commands get the whole unit or the
        // placeholder. A cut name in a command would address a different unit.
        return {u"Служба "_s + titlePiece(unit) + u" на сервере не работает"_s,
                u"systemd на VPS сообщает, что служба остановлена или упала. Всё, что она "
                u"обслуживает (сайт, бот, API), сейчас не отвечает."_s,
                {u"Посмотреть, почему упала: "_s + journalCommand(unit),
                 u"Если ошибка понятна — исправить и перезапустить: "_s + restartCommand(unit),
                 u"Если служба больше не нужна — отключить: "_s +
                     code(u"systemctl disable --now "_s + commandUnit(unit)) +
                     u", и проблема уйдёт из списка"_s}};
    }
    // The key alone does not tell a router that has never connected from one that fell silent. The
    // warn level marks the first kind, and any other level falls through to the next branch.
    if (key.startsWith(u"router.") && issue.level == Level::warn)
        return guide(u"Роутер ещё не подключился",
                     u"Роутер заведён на сервере, но его агент ни разу не выходил на связь. "
                     u"Обычно это новый роутер, на который агент ещё не поставлен.",
                     {u"Поставить агента QelRouters на роутер",
                      u"Если роутер больше не используется — удалить его из списка на сервере"});
    if (key.startsWith(u"router."))
        return guide(u"Роутер не выходит на связь",
                     u"Агент на роутере перестал присылать сигнал. Чаще всего роутер выключен "
                     u"из розетки, у него пропал интернет или завис агент.",
                     {u"Проверить, что роутер включён и раздаёт интернет",
                      u"Перезагрузить роутер по питанию",
                      u"Если роутер возят с собой и выключают — пометить его переносным, тогда "
                      u"«нет сигнала» не будет считаться поломкой"});
    if (key.startsWith(u"backup."))
        return guide(u"Бэкап не сделан",
                     u"Последний запуск резервной копии закончился ошибкой или давно не "
                     u"запускался. Всё, что изменилось после последней удачной копии, сейчас "
                     u"не защищено.",
                     {u"Посмотреть ошибку в журнале бэкапа (строка «Данные» ниже)",
                      u"Частые причины: не подключён диск, мало места, Mac спал в момент запуска",
                      u"После исправления запустить бэкап вручную и убедиться, что строка "
                      u"исчезла"});
    // "mail.ssl" is a certificate problem and shares this advice with the sites. It must be caught
    // here, because the "mail." branch further down would explain it as a closed port.
    if (key.startsWith(u"ssl.") || key == u"mail.ssl")
        return guide(u"Скоро истекает SSL-сертификат",
                     u"Когда сертификат истечёт, браузеры и почтовые программы покажут "
                     u"предупреждение и перестанут открывать сайт или почту.",
                     {u"Проверить продление: `certbot renew --dry-run`",
                      u"Продлить: `certbot renew` и перезагрузить nginx"});
    // The rest of the key goes into the title only, so it needs shortening but no token check. No
    // command here contains it.
    if (constexpr QStringView prefix = u"site."; key.startsWith(prefix))
        return {u"Сайт "_s + titlePiece(key.sliced(prefix.size())) + u" не открывается"_s,
                u"Проверка сайта с сервера не получила нормальный ответ: сайт лежит, отдаёт "
                u"ошибку или долго не отвечает."_s,
                {u"Открыть сайт в браузере и посмотреть, что видно"_s,
                 u"Проверить службу сайта и журнал nginx на сервере"_s}};
    if (key.startsWith(u"vpn."))
        return guide(u"VPN-сервер не отвечает",
                     u"Mac не достучался до VPN-сервера. Пока он недоступен, подключения через "
                     u"него не работают.",
                     {u"Проверить сервер у хостера (включён ли, не кончилась ли оплата)",
                      u"Подключиться по SSH и посмотреть службы VPN"});
    // Both ends of the key are tested because the node's name stands between them: "node.a.load"
    // is about resources, while other "node." keys are explained as stopped services.
    if (key.startsWith(u"node.") && key.endsWith(u".load"))
        return guide(u"Серверу не хватает ресурсов",
                     u"Мало памяти, диска или процессор загружен до упора. Службы могут "
                     u"тормозить и падать.",
                     {u"Посмотреть, что съедает ресурсы: `htop`, `df -h`",
                      u"Почистить место или перенести нагрузку"});
    if (key.startsWith(u"node."))
        return guide(u"На сервере остановлены службы",
                     u"Мониторинг флота видит, что нужные службы на узле не запущены.",
                     {u"Подключиться по SSH и посмотреть `systemctl --failed`",
                      u"Запустить упавшие службы и прочитать их журнал"});
    // Unlike the service branch, the title leaves the unit out, and it appears only in the two
    // commands, where commandUnit() checks it.
    if (constexpr QStringView prefix = u"bot."; key.startsWith(prefix)) {
        const QString unit = key.sliced(prefix.size());
        return {
            u"Бот не работает"_s,
            u"Служба бота остановлена — бот не отвечает пользователям в Telegram."_s,
            {u"Журнал: "_s + journalCommand(unit), u"Перезапустить: "_s + restartCommand(unit)}};
    }
    if (key.startsWith(u"mail."))
        return guide(u"Почтовый сервер отвечает не полностью",
                     u"Один из портов почты закрыт: письма могут не приходить или не "
                     u"отправляться.",
                     {u"Проверить контейнеры Mailcow на сервере",
                      u"Проверить, не закрыл ли порт файрвол хостера"});
    if (key.startsWith(u"sync."))
        return guide(u"Синхронизация с ошибкой",
                     u"Облако сообщает об ошибке выгрузки — свежие файлы могут не попасть в "
                     u"облако.",
                     {u"Открыть настройки iCloud и посмотреть ошибку",
                      u"Проверить место в iCloud и интернет"});
    if (key.startsWith(u"script."))
        return guide(u"Скрипт завершился с ошибкой",
                     u"Фоновый скрипт по расписанию отработал неудачно — его задача сегодня не "
                     u"выполнена.",
                     {u"Посмотреть журнал скрипта", u"Запустить вручную и проверить вывод"});
    if (key.startsWith(u"agent."))
        return guide(u"Агент остановился с ошибкой", u"ИИ-агент не закончил задачу.",
                     {u"Открыть вкладку «Агенты» и посмотреть, на чём он остановился"});
    if (key.startsWith(u"hosting."))
        return guide(u"Хостинг не отвечает",
                     u"Аккаунт хостинга недоступен — сайты на нём могут не открываться.",
                     {u"Зайти в панель хостера", u"Проверить оплату и статус услуги"});
    if (key.startsWith(u"sub."))
        return guide(u"Подписка заканчивается", u"Если не продлить, сервис отключится.",
                     {u"Продлить подписку или отменить, если не нужна"});

    // The whole key must match here, so "vps.disk" finds its row but "vps.disk.root" does not and
    // ends in the fallback below.
    for (const Fixed& row : exactRows())
        if (key == row.key)
            return guide(row.title, row.meaning, row.steps);

    // The steps stay empty, which makes report() leave out its line of suggested steps. The text
    // may be long or span several lines, so it is shortened like any other name in a title.
    return {titlePiece(issue.text), u"Подробного пояснения для этой проблемы пока нет."_s, {}};
}

QString IssueGuide::report(const QList<Issue>& issues)
{
    // A single issue gets the singular opening without a count. Every other size, an empty list
    // included, takes the plural one with the number in brackets.
    QString text = issues.size() == 1
                       ? u"Проблема из Pelorix. Разбери причину и предложи исправление."_s
                       : u"Проблемы из Pelorix ("_s + QString::number(issues.size()) +
                             u"). Разбери причины и предложи исправления по порядку важности."_s;
    text += u"\n\n"_s;

    // The order of the list is kept as given. The opening asks for fixes by importance, but
    // nothing is sorted here, so a caller who wants the worst first has to pass it first.
    for (qsizetype i = 0; i < issues.size(); ++i) {
        const Issue& issue = issues[i];
        const IssueGuide g = explain(issue);
        // Each block already ends with a line break, so one more gives a blank line between blocks
        // and none after the last.
        if (i > 0)
            text += u'\n';
        // The title can hold a site or unit name or the issue's own text, so backticks are
        // replaced here as well as in the key.
        text += u"### "_s + inlineText(g.title) + u'\n';
        // Only bad is printed as critical; any other level reads as a warning.
        text += u"- Уровень: "_s +
                (issue.level == Level::bad ? u"критично"_s : u"предупреждение"_s) + u'\n';
        // The label in front already makes this line a plain entry, so the text needs no quoting,
        // only joining into one line.
        text += u"- В панели: "_s + Text::oneLine(issue.text) + u'\n';
        text += u"- Ключ: `"_s + inlineText(issue.key) + u"`\n"_s;
        // Facts are printed without a label of their own, so their first characters decide how the
        // line reads. That is why they go through factLine().
        for (const QString& fact : issue.facts)
            text += u"- "_s + factLine(fact) + u'\n';
        // Written as it is: each meaning is a literal from explain() or the table, never text from
        // the issue.
        text += u"- Что это: "_s + g.meaning + u'\n';
        if (!g.steps.isEmpty())
            text += u"- Предлагаемые шаги: "_s + g.steps.join(u"; "_s) + u'\n';
    }
    return text;
}
