#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Which copy button shows "Скопировано": the one clicked last, for 1.6 s. A click on another
// button within that time moves the feedback there and starts its own 1.6 s; the first
// button's pending reset then finds another key and leaves it alone.
//
//     feedback.copy(u"all"_s);   // the copy-all button; an issue key for a row's button
class CopyFeedback : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 1600;

    // Runs `done` after `ms`, unless the receiver is gone by then.
    using Timer = std::function<void(int ms, QObject* receiver, std::function<void()> done)>;

    // On Qt's timers.
    explicit CopyFeedback(QObject* parent = nullptr);
    explicit CopyFeedback(Timer timer, QObject* parent = nullptr);

    const std::optional<QString>& copied() const { return key; }
    bool shows(const QString& k) const { return key && *key == k; }
    void copy(const QString& key);

signals:
    void changed();

private:
    Timer timer;
    std::optional<QString> key;
};
