#pragma once
// The technical-information form: six pages (general data, ordinary
// maintenance, timing belts, wiring schemes, defect repair, TPMS data), each
// an information page browser. When it runs it reads the selected vehicle's
// technical-data records; a page then picks one record (through selection
// boxes where there are several), finds or builds its document and opens it
// in its browser. The UI description's scripts switch pages with the verbs
// "switchtopage", "showselection" and "showforcedselection"; the form raises
// the navigation and error-poll events for them.

#include "services/techdata.h"
#include "shell/genericpluginform.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QFrame;
class QKeyEvent;
class QTimer;
class TMessageBox;
class TTextBrowserMap;

class TInfotecnForm : public QGenericForm
{
    Q_OBJECT
public:
    static constexpr int kTechRecords = 30;
    static constexpr int kRepairRecords = 100;
    static constexpr int kErrorPollMs = 100;

    enum Page { PageGeneralData = 0, PageMaintenance, PageBelts, PageSchemes, PageRepair, PageTpms, PageCount };

    struct RepairRecord
    {
        QString document;
        QString defect;
        QString engine;
        QString version;
    };

    TInfotecnForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TInfotecnForm() override;

    void switchToPage(int page);
    bool executeAction(QString action) override;
    TTextBrowserMap* browser(int page) const;
    // The page of the browser on screen, while the form is shown and not
    // being left.
    QString pageOnScreen() const override;
    // Every way out ends the visit alike: the error poll stops, the pages
    // the visit built and the browsers' side files go. Nothing to ask.
    bool endScreen(TEndReason reason) override;

    // The record folder of the selected vehicle's kind, "" for an unknown kind.
    static QString recordFolder(const QString& kind);
    // General data (page 0) and maintenance (page 1): whether folder F names
    // a ready-made page of a language rather than a built one.
    static bool isLanguageDocument(int page, const QString& folder);
    // Folder F of a TPMS record as the page uses it ("c?..." becomes "tp...").
    static QString tpmsFolder(const QString& folder);

    // What the form holds (read by tests and the pages).
    QFrame* frmMainFrame = nullptr;
    TTextBrowserMap* textBrowserDatiGen = nullptr;
    TTextBrowserMap* textBrowserManut = nullptr;
    TTextBrowserMap* textBrowserCinghie = nullptr;
    TTextBrowserMap* textBrowserSchemi = nullptr;
    TTextBrowserMap* textBrowserPelvaro = nullptr;
    TTextBrowserMap* textBrowserDatiTpm = nullptr;
    QTimer* timerUpdateErrori = nullptr;
    QList<techdata::Record> recordsDatiGen;
    QList<techdata::Record> recordsManut;
    QList<techdata::Record> recordsCinghie;   // no source fills it: the belts page runs on it empty
    QList<techdata::Record> recordsDatiTpm;
    QList<RepairRecord> recordsRipar;         // likewise for the repair page
    int pluginLoaded = -1;
    int lastPluginPage = 0;
    bool infoNotAvailableShown = false;
    QString lastHtmlPage;
    // The pages built during this visit, which leaving removes again.
    QStringList generatedPages;
    // A language change came while the form was hidden: its page is built
    // again when it shows.
    bool m_rerunOnShow = false;
    // The page on view (its switchToPage).
    int currentPage = 0;
    // The visit was ended (Escape, Inizio, ...); the next run starts another.
    bool m_ended = false;

public slots:
    void runPlugin(int page) override;
    void languageChange() override;
    void cinghieBackward(bool on);
    void cinghieForward(bool on);
    void schemiBackward(bool on);
    void schemiForward(bool on);
    void datiGenBackward(bool on);
    void datiGenForward(bool on);
    void datiTpmBackward(bool on);
    void datiTpmForward(bool on);
    void manutBackward(bool on);
    void manutForward(bool on);
    void textBrowserPelvaro_Backward(bool on);
    void textBrowserPelvaro_Forward(bool on);
    void timerUpdateErrori_timeout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initCommon();
    bool readTables();
    void runPage(int page);
    void leave();
    void removeVisitPages();

    void goGenerali();
    void goOrdinaria();
    void goCinghie();
    void goSchemi();
    void goPelvaro();
    void goTpm();
    // General data, maintenance, TPMS: pick a record, find or build its
    // document, show it.
    void goTechPage(int page);

    // The record choice: engine code, then year. skipEmptyEngines leaves
    // records after the first whose engine code is empty out of the boxes.
    // -1 for an empty table, kFormGone when the form was destroyed while a
    // list waited (nothing of it may be touched then).
    static constexpr int kFormGone = -2;
    int chooseRecord(const QList<techdata::Record>& table, bool skipEmptyEngines);
    // The row chosen (0 when the list is left by Escape, or not shown for a
    // single row unless always); kFormGone as above.
    int chooseRow(const QString& caption, const QStringList& rows, bool always);
    // Opens path in the page's browser behind the wait box, or takes the
    // not-available step when no file is there.
    void showDocument(TTextBrowserMap* browser, const QString& path, bool paintFirst);
    std::unique_ptr<TMessageBox> waitBox();
    void navigationEvent(const char* word, const char* direction, bool on);
    QString carId() const;
    void countView(int kind);

    // A language change shows again what was read: the same page, the
    // record chosen for it (no engine code asked again), the same step page
    // and the same place on it, now in the new language.
    void rerunInNewLanguage();
    struct ViewRead
    {
        int page = -1;
        QString stepFile;   // the file name of the page shown, "index1.htm"
        QPoint position;
    };
    ViewRead viewOnScreen() const;
    void showViewAgain(const ViewRead& view);

    std::array<TTextBrowserMap*, PageCount> m_browsers{};
    // The record each page showed last (kNoRecord: none chosen yet), and
    // whether the pages are being built again after a language change.
    static constexpr int kNoRecord = -100;
    std::array<int, PageCount> m_chosenRecord{};
    bool m_rebuilding = false;
    ViewRead m_viewBefore;
};
