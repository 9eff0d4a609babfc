#pragma once
// The base of every plug-in form (every screen but the main window): the
// three operations through which the shell drives a form, its four signals,
// and the description tables all forms share (fuel, plant, component,
// measure mode, plant name, bulletin kind), loaded per language and looked
// up by code. It also answers which language the autodiagnosis texts and
// the technical-information packages come from.

#include "shell/tbasewidget.h"

#include <QString>

class QCloseEvent;
class QEvent;
class TParseStrings;
class TParseBollettini;

// Each way out of a screen.
enum class TEndReason {
    Back,         // Escape, Left or the screen's own close key
    Home,         // the function menu's Inizio
    SwitchOff,    // the function menu's switch-off
    ProgramEnd,   // the program ends otherwise (a script's quit, the window closed)
    Script        // the screen's own script event closes it
};

class QGenericForm : public TBaseWidget
{
    Q_OBJECT
public:
    // A borderless screen whose data directory is the plug-in's. Creates the
    // shared tables that do not exist yet and loads what the current
    // language needs.
    QGenericForm(QWidget* parent, const char* name, const QString& pluginPath);
    ~QGenericForm() override;

    // The shared tables: made with the first form, deleted only by
    // destroyCommonParsers. Their files are never removed.
    static TParseStrings* parseDescrizioneCarburante;
    static TParseStrings* parseDescrizioneImpianto;
    static TParseStrings* parseDescrizioneImpiantoDefault;
    static TParseStrings* parseDescrizioneComponente;
    static TParseStrings* parseDescrizioneMisura;
    static TParseStrings* parseNomePlant;
    static TParseBollettini* parseBollettini;

    // The language of the autodiagnosis texts: the reserve one while the
    // reserve flag is set, else the current one.
    static QString getLanguageIdAd();
    // The language whose technical-information package has at least the
    // given release: the current one, else the reserve one, else "none";
    // the reserve one at once when asked for.
    static QString getLanguageIdZor(const QString& version, bool reserve);

    // Short texts of a code, blanks stripped; empty without the table or
    // the code.
    static QString descrizioneCarburante(int code);
    static QString descrizioneComponente(int code);
    static QString descrizioneMisura(int code);
    static QString nomePlant(int code);
    static QString descrizioneBollettini(int code);
    // The plant text in the current language, or else in the reserve one.
    static QString descrizioneImpianto(int code);

    // Deletes the shared tables, at shut-down once the forms are gone.
    static void destroyCommonParsers();

    // Text to HTML numeric character references and back.
    QString getAsciiUnicodedString(const QString& text);
    QString getUnicodedStringFromAscii(const QString& text);
    QString getUtf8UnicodedString(const QString& text);

public slots:
    // The one way a screen ends, whatever the way out: work not filed yet
    // is asked about once and filed once, with the same closing line; what
    // is filed already is neither asked about nor filed again; what the
    // screen owns (its boxes, timers, module thread) ends with it. False
    // when the mechanic keeps the screen: the way out does not happen. A
    // screen that holds nothing ends as it is.
    virtual bool endScreen(TEndReason reason);
    // The file of the page the screen shows now (a path from the working
    // folder or absolute); empty when it shows none, is hidden or is
    // being left. What the USB copy copies as "the page shown".
    virtual QString pageOnScreen() const;
    // Start and stop the form's work; each form gives mode its meaning.
    virtual void runPlugin(int mode);
    virtual void stopPlugin(int mode);
    // The screen base's, then the shared tables whose file changed.
    void languageChange() override;

signals:
    void ClosePlugin();
    void ShowFunctions();
    void HideFunctions();
    void FreeSignal(int value);

protected:
    // A close request of the window system leaves the form open: closing it
    // is the shell's business.
    void closeEvent(QCloseEvent* event) override;
};
