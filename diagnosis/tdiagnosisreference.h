#pragma once
// What the diagnosis form shows beside the live values, and owns apart from
// them: the client firm's reference values (read from its archive, shown in
// the unit column of the parameter page by keys 2 and 3), its fault analyses
// (step pages on the error page, key 0), the documentation page of the
// loaded system and the choice of its repair bulletins.
//
// It drives the widgets of these views, handed to it once they are made;
// what it needs of the form comes through its hooks.

#include "diagnosis/tdiagnosislists.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QWidget;
class TIniFiles;
class TMendaraTextBrowser;
class TMessageBox;
class TParameterList;
class TProgressivePage;
class TTextBrowserMap;
class TTextEdit;

// A system number from the vehicle record is digits only: anything else
// would let a record name a file outside the data folder.
bool diagIsDigits(const QString& text);

class DiagnosisReference
{
public:
    // Reference values of the client firm: the table from iniVqp holds at
    // most this many.
    static constexpr int kMaxVqParameters = 159;
    static const QString kInfoserviceDir;
    static const QString kInfoserviceDb;
    using VqRefValue = DiagnosisLists::VqRefValue;

    // What the views ask of the form.
    struct Hooks
    {
        std::function<TMessageBox*(int buttons, const QString& caption, const QString& text, int width, int height)>
            makeBox;
        std::function<void(const QString& event)> raise;
        std::function<QString()> dataDir;
        std::function<int()> currentPage;
        // The loaded system's number and its variant letter.
        std::function<int()> systemNumber;
        std::function<char()> systemVariant;
    };
    // The widgets of the views.
    struct Widgets
    {
        QListWidget* lstbxTextSelection = nullptr;
        QListWidget* lstbxTextErrSelection = nullptr;
        TParameterList* prlistER_AreaErrori = nullptr;
        QLabel* lblER_Help = nullptr;
        TTextBrowserMap* textBrowserDatiVQ = nullptr;
        TTextEdit* txtBswReportDocum = nullptr;
        TMendaraTextBrowser* txtbwsInfoservice = nullptr;
    };

    // owner: the form, parent of the bulletin choice.
    DiagnosisReference(QWidget* owner, Hooks hooks);
    ~DiagnosisReference();
    DiagnosisReference(const DiagnosisReference&) = delete;
    DiagnosisReference& operator=(const DiagnosisReference&) = delete;
    void setWidgets(const Widgets& widgets) { pages = widgets; }

    // The client firm's files of the system: reference values and fault
    // analyses, when the owner or the client is the firm. Whether they
    // apply is known at once; the archives are read off the GUI thread and
    // their contents are there from the answer on.
    void readClientFirmFiles();
    bool firmFilesReading() const { return m_firmReading; }
    // Whether the client firm's files apply, the reference mode (0 none, 1
    // loaded, 2 "min", 3 "minacc"), the fault-analysis mode (0 none, 1
    // loaded, 2 a view open) and the error codes that have an analysis.
    int customer() const { return vqCustomer; }
    int refMode() const { return vqRefLoaded; }
    void setRefMode(int mode) { vqRefLoaded = mode; }
    int faultMode() const { return vqFaultLoaded; }
    // The fault analysis asked for is being prepared behind the wait box.
    bool faultLoading() const { return vqFaultLoaded == 2 && m_vqWorkRunning; }
    const QStringList& errorCodes() const { return vqErrorCodes; }
    int parameterCount() const { return numVqParameters; }
    const std::array<VqRefValue, DiagnosisLists::kMaxParameters>& refValues() const { return vqRefValues; }

    // The table from iniVqp. False (nothing loaded) when the file counts
    // more than the table holds.
    bool loadVQParameter();
    bool isVQParameter(int code) const;
    // "min" of the first entry with the code in mode 2, "minacc" in any
    // other mode; null when no entry has it.
    QString readVQParameterValue(int mode, int code) const;
    // Keys '2' (mode 2, "min") and '3' (mode 3, "minacc") on the parameter
    // page: the unit column shows that reference value; the same key again
    // returns to the live units. False when the key does nothing here.
    bool selectVQRefMode(int mode);
    // Escape on the parameter page while reference values are shown: back
    // to the live units. False when the key does nothing here.
    bool leaveVQRefMode();
    // Key '0' on the error page: the fault analysis of the selected error,
    // or the box saying there is none. True when the view opens: its
    // description is unpacked and its pages built off the GUI thread behind
    // the wait box, and it shows at the answer. Meanwhile keys are eaten;
    // Escape gives it up.
    bool openVQFaultAnalysis();
    // Escape while the fault analysis is open or being prepared: removes the
    // pages it generated (once written) and gives the error list back. False
    // when none is open.
    bool closeVQFaultAnalysis();
    // The screen ends: a fault analysis or a documentation page still being
    // prepared is given up (its files go once written, as on Escape), its
    // keys are let go, and nothing of it shows when its work ends.
    void screenEnded();
    // The verb "loaddocumentation": the system's documentation page. It is
    // unpacked and read off the GUI thread behind the wait box, and shows
    // at the answer when its page is still the current one. Meanwhile keys
    // are eaten; Escape gives it up and leaves the form. A long page shows
    // its first screen at the answer and the rest a piece per turn of the
    // event loop, while its page is on screen.
    void loadDocumentation();
    bool documentationLoading() const { return bool(m_docWait); }
    // Whether the documentation page shown last is all in its view (or was
    // given up, its page left).
    bool documentationComplete() const;
    // Page 8: the bulletin choice of the system's info-service index. The
    // chosen row (its bulletin shown), or -1 when the box was left. The box
    // shows at once, each row by its bulletin's name; the titles are read
    // off the GUI thread, one bulletin after the other, and replace the
    // names as they come while the box takes keys.
    int chooseInfoservice();
    // A name read from a data file or from a list row that may be joined to
    // a folder: not empty, no "/" or "\", no "..", no control characters.
    static bool isPlainName(const QString& name);
    // Where the client firm's fault analyses of this system lie (empty
    // without a conversion code), the folder of the documentation archives
    // and the archive of this system (empty when there is none).
    QString vqFaultFolder() const;
    QString documentationFolder() const;
    QString documentationArchive() const;

private:
    // The pages a fault-analysis view generated in its folder: removed when
    // the view closes, or with the form when it never did. Names that were
    // there before the view opened are kept, except the builder's own step
    // pages and the browser's side files.
    struct VqGeneratedPages
    {
        QString folder;
        QSet<QString> before;
        bool open = false;
        void remove();
        // Off the GUI thread as well.
        static void removeFrom(const QString& folder, const QSet<QString>& before);
        ~VqGeneratedPages()
        {
            if (open)
                remove();
        }
    };
    TMessageBox* showVqWaitBox(int height, bool waitCursor);
    void showVQFaultAnalysis(const QString& first);
    void dropLoadKeys();
    // The fault analysis still being prepared is given up.
    void giveUpFaultLoading();
    void giveUpDocumentation();
    void showDocumentationText(const QString& text, int shownOn);
    void leaveDocumentation();
    QString dataDir() const { return m_hooks.dataDir(); }
    void raise(const QString& event) { m_hooks.raise(event); }
    TMessageBox* makeBox(int buttons, const QString& caption, const QString& text, int width, int height)
    {
        return m_hooks.makeBox(buttons, caption, text, width, height);
    }

    QWidget* m_owner;
    Hooks m_hooks;
    Widgets pages;
    TIniFiles* iniVqp = nullptr;
    TIniFiles* iniVqe = nullptr;
    int vqCustomer = 0;
    int vqRefLoaded = 0;
    int vqFaultLoaded = 0;
    QString vqConversion;
    QStringList vqErrorCodes;
    QString strErrHelpText;
    std::array<VqRefValue, DiagnosisLists::kMaxParameters> vqRefValues{};
    int numVqParameters = 0;
    VqGeneratedPages m_vqPages;
    // The fault analysis being prepared: its wait box, the filter of the
    // keys meanwhile, the number of the last one asked (an answer of
    // another is dropped), whether its work still runs (a view given up
    // has its files removed when it ends) and the mark that the form went.
    std::unique_ptr<TMessageBox> m_vqWait;
    QPointer<QObject> m_vqKeys;
    quint64 m_vqSerial = 0;
    bool m_vqWorkRunning = false;
    std::shared_ptr<std::atomic<bool>> m_vqAbandoned;
    // The documentation page being prepared: its wait box, the keys'
    // filter meanwhile and the number of the last one asked.
    std::unique_ptr<TMessageBox> m_docWait;
    QPointer<QObject> m_docKeys;
    quint64 m_docSerial = 0;
    // Child of the page's view, made at the first page shown.
    QPointer<TProgressivePage> m_docDisplay;
    bool m_firmReading = false;
};
