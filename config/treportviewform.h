#pragma once
// The report history: the last fifty entries of one of the four histories
// (diagnosis, service and check reports, road tests), newest first. A report
// opens in a read-only viewer inside the form; a road test is handed to the
// shell through launchRoadTest(QString), which replays the recording.
//
// Each listing reads its index file afresh with the index's own reader
// (TLast50Index), so a history shows its own entries, new ones included,
// whichever was listed before, and exactly the entries the index keeps at
// its next save. Names from an
// index never lead outside their folder: a report must be a plain file name
// inside its history's report folder and a recording a plain name; an entry
// naming anything else is left out.

#include "shell/genericpluginform.h"
#include "shell/verbtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFrame;
class QGridLayout;
class QKeyEvent;
class TKeySelectListBox;
class TTextEdit;

class TReportViewForm : public QGenericForm
{
    Q_OBJECT
public:
    enum HistoryKind { DiagnosisHistory = 0, ServiceHistory = 1, CheckHistory = 2, RoadTestHistory = 3 };
    enum ViewState { ListShown = 0, EntryOpened = 1 };
    static constexpr int kEntries = 50;
    static constexpr int kPopupLength = 27;
    static constexpr int kReportZoom = 8;
    static constexpr int kSystemTextLength = 15;

    TReportViewForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TReportViewForm() override;

    // The index file, the report folder (with its "/"; empty for road
    // tests) and the language event of a kind; a kind outside 0 to 3 reads
    // like the diagnosis history and raises no event.
    static QString indexFile(int kind);
    static QString reportFolder(int kind);
    static QString languageEvent(int kind);
    // The date of a report line: a text longer than 9 characters loses the
    // two at positions 6 and 7 (05/03/2009 becomes 05/03/09).
    static QString shortDate(const QString& date);
    // Whether a name from an index may be opened: a plain name (no "/",
    // "\" or "..") inside folder, or a plain name alone when folder is
    // empty.
    static bool acceptedFile(const QString& file, const QString& folder);

    // The texts of a line; the vehicle text leaves out what the hide flags
    // say.
    QString vehicleText(const QString& maker, const QString& model, const QString& version, int fuel) const;
    QString reportLine(const QString& date, int plant, const QString& vehicle) const;
    QString roadTestLine(const QString& date, const QString& time, int plant, const QString& vehicle,
                         const QString& comment) const;

    int historyKind() const { return m_kind; }
    int viewState() const { return m_viewState; }
    QStringList listedFiles() const { return m_listedFiles; }
    bool hideMaker() const { return m_hideMaker; }
    bool hideFuel() const { return m_hideFuel; }
    bool hideModel() const { return m_hideModel; }
    bool hideVersion() const { return m_hideVersion; }

    QFrame* frmMainFrame = nullptr;
    QGridLayout* grdloLayout = nullptr;
    TKeySelectListBox* lstbxSelectBoxHistory = nullptr;
    TTextEdit* txtedReport = nullptr;

public slots:
    void runPlugin(int kind) override;
    // Back or the form's script event empties the list and the report; the
    // other ways out leave the form as it is.
    bool endScreen(TEndReason reason) override;
    bool executeAction(QString action) override;
    void languageChange() override;
    void lstbxSelectBoxHistory_returnPressed(int line);
    void lstbxSelectBoxHistory_leftPressed(int line);

signals:
    void launchRoadTest(QString file);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildScreen();
    void applyCharacteristics(const QStringList& characteristics);
    void listReports(int kind);
    void listRoadTests();
    void openReport(const QString& file);
    void showList();
    void requestClose();

    int m_kind = DiagnosisHistory;
    int m_viewState = ListShown;
    QStringList m_listedFiles;
    bool m_hideMaker = false;
    bool m_hideFuel = false;
    bool m_hideModel = false;
    bool m_hideVersion = false;
};
