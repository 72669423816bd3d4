#pragma once

#include "CommandLine.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QString;
class Store;
class UserDefaults;

// The program's entry: runs one headless mode to its end, or the menu-bar application.
namespace PelorixApp {

int main(int argc, char** argv);

// The menu-bar application until it quits: the window, the tray icon and the panel over one
// Store. The choice's look word pins the look; demo fills the Store with the demonstration
// data before it starts.
int runApplication(int argc, char** argv, const CommandLine::Choice& choice, bool demo);

// What the commands hand to the desktop.
struct Desktop {
    std::function<bool(const QUrl& url)> openUrl;
    // Shows the paths selected in the file manager; says afterwards whether one took them.
    std::function<void(const QStringList& paths, std::function<void(bool)> done)> showItems;
    static Desktop live();
};

// "Изменить подписки и сайты…": opens config.json; without one, makes the settings folder
// (a failure is dropped) and shows it in the file manager, or opens it where none answers.
// Never creates config.json.
void openConfig(const Desktop& desktop = Desktop::live());
// "Обновить данные": the Mac, the remote data, the fleet, the AI limits and the
// subscriptions, each by its own start rule; not the extras, which keep to their timer.
void refreshAll(Store& store);
// "Шумоподавление Станции": the Store's switch, the preference, then the microphone.
void setNoiseSuppression(Store& store, bool on, UserDefaults& defaults);

} // namespace PelorixApp
