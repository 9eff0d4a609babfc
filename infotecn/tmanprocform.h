#pragma once
// The manual-procedure form: systems serviced by hand, for which the tester
// only shows the instructions. The first run reopens the module's port off
// the GUI thread; then the page of the selected system is unpacked from
// its archive (per language, optionally per variant) and read off the GUI
// thread. Through both waits a loading text stands in the browser's place
// and the form keeps the keys: Escape leaves, F11 reaches the function menu,
// the rest wait. The page shows in a browser the arrows scroll by
// half a view: its first screen at once, the rest of a long page on later
// turns of the event loop, until the form is left. Leaving (Esc, Return, Enter) records the outcome of the current
// service-function step, asks the shell to close the form and lets a running
// service function go on.
//
// Only the form's own unpacked page is ever removed: the one of an earlier
// run when a new one is unpacked, and the last one when the form goes.
//
// The form takes the keyboard only while it is the screen in front: a page
// or a port answer that comes while another screen covers it leaves the
// keyboard there.

#include "shell/genericpluginform.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QFrame;
class QKeyEvent;
class QResizeEvent;
class TLabel;
class TProgressivePage;
class TTextEdit;

class TManualProcForm : public QGenericForm
{
    Q_OBJECT
public:
    // linkState before the port was reopened.
    static constexpr int kPortNotOpened = -1;
    static constexpr int kPageZoom = 13;
    // The smallest key-hint text read on the tester's screen, in pixels.
    static constexpr int kHintPixels = 8;

    TManualProcForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TManualProcForm() override;

    // The message of a failed port reopening; empty when the wait text stays.
    static QString portFailureText(int result);
    // The page path without extension for a system number text and variant
    // text under a language folder: the number in decimal, with the
    // variant's letter (lower case) when it is a letter or digit and its
    // archive exists. Empty for a number text that is no number.
    static QString pagePath(const QString& languageFolder, const QString& systemNumber, const QString& variant);

    // The language folder of the pages: strSubDirFiles + plug-in directory
    // + "/" + the autodiagnosis language.
    QString languageFolder() const;
    // The title line of the selected system and control unit.
    QString titleText() const;
    // The port is being reopened; the page loads (or the failure shows)
    // once the module answered.
    bool portReopening() const { return m_portOpening; }
    // The page is being unpacked off the GUI thread; it shows at the answer.
    bool pageLoading() const { return m_pageLoading; }
    // The page file the browser shows (empty before one is shown).
    QString shownPage() const { return m_shownPage; }
    // The page shown while the form is on screen and not being left.
    QString pageOnScreen() const override;
    // Escape, Return and Enter leave as the mechanic leaves (a step's
    // outcome asked outside a service run); any other way out ends the
    // procedure unanswered: a service run waiting on it is told the step
    // was not done, so it goes on to its end and its report.
    // Inizio and the switch-off leave a procedure a service run waits on
    // to the run's own screen, which ends the run and the procedure.
    bool endScreen(TEndReason reason) override;
    // A service run waits on this procedure's answer.
    bool runWaiting() const;

    int linkState = kPortNotOpened;
    QString pageName;

    QFrame* frmMainFrame = nullptr;
    TTextEdit* textBrowser = nullptr;
    TLabel* lbl_Help = nullptr;
    TLabel* lblDescrizioneImpianto = nullptr;
    // In the browser's place while the page unpacks.
    TLabel* lblLoading = nullptr;
    // Shows a long page a piece per turn of the event loop, as it comes in.
    TProgressivePage* pageDisplay = nullptr;

public slots:
    void languageChange() override;
    void runPlugin(int arg) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildScreen();
    // Lays the title, the key hint and the browser out in the part of the
    // frame the form shows: a frame a script made larger than the form
    // would otherwise carry the page's right edge off the screen.
    void fitToForm();
    void writeLabels();
    // Reopens the port off the GUI thread, the wait text in the page's
    // place; portReopened follows with the result.
    void reopenPort();
    // 0: the page of the last run's argument loads; otherwise the failure
    // shows in a box and linkState keeps the result. Nothing once left.
    void portReopened(int result);
    // Starts the unpack of the page; pageUnpacked follows with its outcome.
    void loadPage();
    // The page as its unpack left it: unpacked, read, and its text.
    struct PageText
    {
        bool unpacked = false;
        bool read = false;
        QString text;
    };
    void pageUnpacked(quint64 serial, const QString& page, const QString& folder, const PageText& result);
    void showLoading(bool on);
    // The port's answer or the page is awaited.
    bool waiting() const { return m_portOpening || m_pageLoading; }
    // The wait text in the browser's place while something is awaited and
    // the form is not left; the browser otherwise.
    void showWaitText();
    // The part of the form that takes the keys now: the browser once a page
    // shows, the frame otherwise.
    QWidget* keyWidget() const;
    // The procedure is the screen in front (the shell's word, when it sits
    // in the main window).
    bool inFront() const;
    // The keyboard to keyWidget(), only while the procedure is in front.
    void takeKeys();
    void showError(const QString& text);
    void leave();
    // The procedure ends without the mechanic's answer; nothing is asked.
    void endUnanswered();
    // What any end does: no page or port answer shows any more.
    void stopWork();
    // Runs the outcome question; true for the first button, nothing when
    // the form went while it waited.
    [[nodiscard]] std::optional<bool> askOutcome(const QString& text);
    void removeUnpackedPage();

    // The page unpacked last (with ".htm"); removed when another is
    // unpacked and when the form goes.
    QString m_unpackedPage;
    // The page load under way; a leave or a newer load moves it on, so an
    // older answer is dropped.
    quint64 m_pageSerial = 0;
    bool m_pageLoading = false;
    // Set when the form goes: an unpack that ends later removes its page.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    // Set by a leave, cleared by the next run.
    bool m_left = false;
    QString m_shownPage;
    bool m_waitShown = false;
    // The place a language change left the page at: the page in the new
    // language comes back there.
    std::optional<QPoint> m_keptPosition;
    // A port reopening under way and the argument of the run that asked
    // for it (the latest one, when runs came while it was under way).
    bool m_portOpening = false;
    int m_portRunArg = 0;
};
