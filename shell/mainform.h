#pragma once
// The tester's only top-level window and the shell of all screens. It reads
// the start-up settings, fixes the screen size and scale, chooses the
// product's configuration directory, builds the main screen from its UI
// description, starts the clock (and the PC relay when enabled), loads the
// language state and the data releases, and runs the start-up checks once
// the event loop runs.

#include "shell/tbasewidget.h"

#include <QPointer>
#include <QColor>
#include <QRect>
#include <QString>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QTimer;
class TButtonImage;
class TAnalogClock;
class TArgs;
class TCarDatabase;
class TIniFiles;
class TSolvarThread;
namespace maintenance { class TPcControlPoll; }

class frmMainForm : public TBaseWidget
{
    Q_OBJECT
public:
    // Screen of the board.
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 240;
    // Delay of the start-up checks after construction.
    static constexpr int kCheckServiceDelayMs = 20;
    static constexpr int kSolvarPollMs = 500;

    explicit frmMainForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~frmMainForm() override;

    // Reads the product choice and the main UI description and builds the
    // main screen; called once by the constructor.
    void initializeGraphics();

    // "7.43".
    static QString getApplicationVersion();
    static void getResolution(int* width, int* height);
    void initComunications();
    void getRotation(bool* rotated) const;
    static void getStartEnvironment(TIniFiles* file, TArgs* args, int* environment);
    // First line of `uname -r`; empty when it cannot be run.
    static QString getKernelVersion();
    // The language number to start with: [selected] currentLanguage of
    // language.ini (default 1), or the first section whose idlingua equals
    // the language= argument.
    static void getLanguageIndex(TIniFiles* languageIni, TArgs* args, int* index);
    // Device of an old numeric serial-port setting: 0 /dev/ttyS0, 1 and 2
    // /dev/ttySA1-2, above 2 /dev/ttyUSB(n-2); below -1 nothing.
    static QString serialPortDeviceName(int port);
    // Whether the car's system can be diagnosed in the current language (or
    // in the reserve one, after telling the user); see TLanguageState.
    static bool checkLanguageSysCompatibility(QWidget* parent, const TCarDatabase& car);

    // Members the menu, about box and maintenance read.
    QString strApplicationTitle;
    QString strBackgroundImageFileName = QStringLiteral("v_b-s.png");
    int iScreenWidth = kScreenWidth;
    int iScreenHeight = kScreenHeight;
    int iLanguageIndex = 1;
    int iHelpIndex = 0;
    QRect defaultFormGeometry = QRect(66, 20, 734, 580);   // design units
    bool blLanguageNotChosen = true;
    bool blStandardBackgroundDraw = true;
    bool blPcControlOn = false;
    TSolvarThread* pSolvarThread = nullptr;
    QTimer* timerPollingSolvar = nullptr;
    TAnalogClock* acClock = nullptr;
    QStringList characteristics;   // of the main UI description, "key=value"
    // Bits of the autodiagnosis databases present: 1 cars, 2 motorbikes, 4 trucks.
    int iDatabaseBits = 0;

public slots:
    void languageChange() override;
    // Start-up checks, run once 20 ms after construction.
    void checkService();
    void pollingSolvarThread_timeout();
    bool copyFile(const char* source, const char* destination);

public:
    // Keypad navigation of the main screen: the arrows move a marked
    // cursor over the enabled, shown buttons of the bars (in bar order),
    // Return or Enter presses the marked one.
    TButtonImage* keyCursorButton() const;
    QList<TButtonImage*> navigableButtons() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Start-up checks, shut-down and maintenance duties.
public:
    // Reminds of data packs older than their months (syslang.ini).
    void checkWarning();
    // Runs ./delete_card.sh under a wait box ("swap" for wide-script languages).
    void deleteCard();
    // Frees the card of the languages other than the display and reserve ones.
    void selectDefaultLanguages();
    // The file then holds one line "Update error <yyyy-MM-dd hh:mm>".
    static void addUpdateErrorToLog(QString path);
    // Whether the category start menu or the start menu exists: the PC may
    // drive the module only from them.
    bool startMenuExists() const;
    maintenance::TPcControlPoll* pcControlPoll() const { return m_pcControlPoll; }
private:
    maintenance::TPcControlPoll* m_pcControlPoll = nullptr;
    // End of the start-up and maintenance block.

private:
    void readCharacteristics();
    void moveKeyCursor(int step);
    void placeKeyCursor();

    QFrame* m_keyCursorFrame = nullptr;
    QPointer<TButtonImage> m_keyCursor;
};

namespace startup {
// Once the application object exists: the palette highlight, the global
// application pointer, then the main window, made the main widget, shown.
frmMainForm* createMainWindow(const QColor& highlight);
}
