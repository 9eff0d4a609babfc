/*
 * Builds the HTML page of a function run, either a report or a lubrication certificate with a
 * report beneath it, and files it on the disk with its entry in the last-fifty index. The two
 * builders only return text: they read the scan plan held by the object and the report data passed
 * in, and share the helpers that make the rows for reasons, notes, workshop and date. Filing takes
 * the finished text and works in a fixed order: free name, pending note, document, index entry. A
 * separate clock, guarded by a mutex, gives either the system time or a fixed one.
 */
#include "services/functionreport.h"

#include "core/atomicfile.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/pokayoke_types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

// Guards fixedTime. QDateTime is not safe to read while another thread assigns it, so any new
// access must take this lock too.
QMutex clockLock;
QDateTime fixedTime;

// These open tables and cells that the builders close themselves. kTable has no tbody, so its
// users end with the table tag alone; text begun with kTableBody must close the tbody as well.
const char kTable[] = "<table width=\"100%\" border=\"0\">";
const char kTableBody[] = "<table width=\"100%\" border=\"0\"><tbody>";
const char kCellArial4[] = "<td width=\"60%\"><font size=\"4\" face=\"Arial\">";
const char kBoxTable[] = "<table border=\"1\" width=\"100%\">";

} // namespace

// Stands in the signature cell of both documents, as the line to sign on.
const QString TFunctionReport::kBlankLine = QStringLiteral("______________");
// This path and the next are relative, so they follow the working directory of the process.
const QString TFunctionReport::kWorkshopFile = QStringLiteral("./officina.ini");
const QString TFunctionReport::kOilListFile = QStringLiteral("./oli_motore.txt");

// ---------------------------------------------------------------------------
// Clock

QDateTime TReportClock::now()
{
    // The lock is held until the returned copy has been made. An invalid fixedTime, which is also
    // its starting value, means the system clock.
    QMutexLocker lock(&clockLock);
    return fixedTime.isValid() ? fixedTime : QDateTime::currentDateTime();
}

// Passing an invalid QDateTime puts the clock back on system time.
void TReportClock::setFixed(const QDateTime& when)
{
    QMutexLocker lock(&clockLock);
    fixedTime = when;
}

// ---------------------------------------------------------------------------
// Inputs

TWorkshopLines TWorkshopLines::read(const QString& path)
{
    const TIniFiles ini(path, false);
    const QString section = QStringLiteral("dati_officina");
    TWorkshopLines lines;
    // Each field is asked for with an empty text as its default. An empty field does not shorten
    // the address block: workshopLines writes its line breaks and brackets regardless.
    lines.strRagioneSociale = ini.GetUtf8StringValue(section, QStringLiteral("ragione_sociale"), QString());
    lines.strIndirizzo = ini.GetUtf8StringValue(section, QStringLiteral("indirizzo"), QString());
    lines.strCitta = ini.GetUtf8StringValue(section, QStringLiteral("citta"), QString());
    lines.strProvincia = ini.GetUtf8StringValue(section, QStringLiteral("provincia"), QString());
    lines.strTelefono = ini.GetUtf8StringValue(section, QStringLiteral("telefono"), QString());
    return lines;
}

QStringList TFunctionReport::oilNames(const QString& path)
{
    QFile file(path);
    // A list that cannot be opened gives no names, the same answer as an empty file, so the caller
    // cannot tell the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // Reads at most 1 << 20 = 1048576 bytes, so an oversized file cannot fill the memory; what
    // lies beyond that is ignored.
    const QString text = QString::fromUtf8(file.read(1 << 20));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Trimming also takes off the carriage return that a file with CRLF line ends leaves after
        // the split at the line feed.
        const QString name = line.trimmed();
        // Blank lines and "#" comments are not names.
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
            names.append(name);
    }
    return names;
}

bool TFunctionReport::certificateInstead(int function, const QString& owner)
{
    // Both conditions must hold, and the owner is compared whole and case-sensitively: another
    // spelling of the name gets the plain report.
    return function == 11 && owner == QLatin1String("Kelvaro");
}

// ---------------------------------------------------------------------------
// Names and files

QString TFunctionReport::encode(const QString& text)
{
    return TInternationalizator::getAsciiUnicodedString(text);
}

// A value between an attribute's quotes: markup characters and everything
// beyond ASCII as references, so no name ends the attribute and the page
// stays ASCII; plain ASCII stays readable.
QString TFunctionReport::attributeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    // The index is moved on inside the body, by one or by two units, which is why the loop header
    // has no step.
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // Copies 0x20 to 0x7E except the five markup characters. In "A&B" the two letters are
        // copied as they are and only the "&" goes through encode.
        if (u >= 0x20 && u < 0x7F && u != '&' && u != '<' && u != '>' && u != '"' && u != '\'') {
            out += c;
            ++i;
            continue;
        }
        // A surrogate pair is handed to encode as one piece of two units, since half a pair is no
        // character. An unpaired surrogate goes alone with width 1, so the loop still moves on.
        const qsizetype width = c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        out += encode(text.mid(i, width));
        i += width;
    }
    return out;
}

// Joins make, model and time into one name: "AB  " and "C/D" give "AB C-D" followed by the time
// and ".htm". The time uses hyphens because some file systems refuse colons in names. Two reports
// of one vehicle within the same second get the same name, which freePath then tells apart.
QString TFunctionReport::fileName(const QString& marca, const QString& modello, const QDateTime& when)
{
    // The vehicle database pads its texts to the width of their fields;
    // the padding is no part of the name.
    QString name = marca.trimmed() + QLatin1Char(' ') + modello.trimmed() + QLatin1Char(' ')
                   + when.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QStringLiteral(".htm");
    // The name stays one file inside the report folder, and one line in
    // the index that records it.
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('-');
    }
    // Leading dots become hyphens up to the first other character, so "..AB" turns into "--AB".
    // The name is then neither hidden nor read as a parent folder; dots further in, such as the
    // one before the extension, stay.
    for (QChar& c : name) {
        if (c != QLatin1Char('.'))
            break;
        c = QLatin1Char('-');
    }
    return name;
}

// Counts up from 2 until a name is free: with "x.htm" taken it tries "x (2).htm", then "x
// (3).htm". The folder is joined as it stands, so it must end with its separator. The number goes
// before the extension to keep the file an .htm page; a name without that extension gets the
// number at its end.
QString TFunctionReport::freePath(const QString& folder, const QString& name)
{
    QString path = folder + name;
    const QString stem = name.endsWith(QStringLiteral(".htm")) ? name.chopped(4) : name;
    const QString suffix = name.endsWith(QStringLiteral(".htm")) ? QStringLiteral(".htm") : QString();
    // exists() follows links and is false for a link whose target is gone. The second test keeps
    // such a name from being taken as free.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder + stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix;
    return path;
}

bool TFunctionReport::writeDocument(const QString& path, const QString& text)
{
    return TAtomicFile::writeFile(path, text.toUtf8());
}

// Returns the report's path relative to base, or an empty string when the note or the document
// could not be written. A path that comes back therefore means the page is on the disk, while
// listed tells separately whether the index took it. Both flags are optional.
QString TFunctionReport::file(TLast50Index::Kind kind, const TReportData& data, const QString& document,
                              bool* written, const QString& base, bool* listed)
{
    const QString folder = TLast50Index::reportFolder(kind);
    // QDir drops a trailing slash, so "/t" and "/t/" both give the prefix "/t/". An empty base
    // gives no prefix, and paths then start from the working directory.
    const QString prefix = base.isEmpty() ? QString() : QDir(base).path() + QLatin1Char('/');
    // The free name is searched for under the full path, then the prefix is cut off again:
    // "/t/rep/x.htm" with the prefix "/t/" becomes "rep/x.htm". The index thus stores a path that
    // does not depend on base.
    const QString relative =
        freePath(prefix + folder, fileName(data.strMarca, data.strModello, data.when)).mid(prefix.size());
    // Both flags are cleared before anything can fail, so each early return leaves them false.
    if (written)
        *written = false;
    if (listed)
        *listed = false;
    TLast50Entry entry;
    entry.strMarca = data.strMarca;
    entry.iCarburante = data.iCarburante;
    entry.strModello = data.strModello;
    entry.strVersione = data.strVersione;
    // The date follows the format given with the data, while the time has a fixed form with
    // seconds; the page itself shows hours and minutes only.
    entry.strData = data.when.date().toString(data.strDateFormat);
    entry.strOra = data.when.time().toString(QStringLiteral("hh:mm:ss"));
    // Must be set before notePending, because the note has to name the file about to be written.
    entry.strFile = relative;
    // Noted before the report is written, so that a kill anywhere from
    // here on leaves it listed, or not there, at the next start. Without
    // the note (a read-only or full working folder) the report is not
    // written: nothing would ever list it, and the retry would write a
    // second one beside it.
    if (!TLast50Index::notePending(kind, entry, base))
        return QString();
    if (!writeDocument(prefix + relative, document)) {
        // Nothing to list: opening the index completes the note (and any
        // other it holds).
        TLast50Index(kind, base).completePending();
        return QString();
    }
    // Set before the index is touched: a failure to list the report does not make it unwritten.
    if (written)
        *written = true;
    // A report the history cannot list is still the report of the run: it
    // stays, and the caller tells the user it is not listed; it is listed
    // once an index can be written.
    const bool saved = TLast50Index(kind, base).fileReport(entry);
    if (listed)
        *listed = saved;
    // Returned even when saved is false, since the page exists by now.
    return relative;
}

// ---------------------------------------------------------------------------
// Documents

TFunctionReport::TFunctionReport(const TScanPlantList& plan, Translate translate)
    : m_plan(plan)
    , m_translate(std::move(translate))
{
}

// The Italian text is itself the translation key, read as UTF-8. Changing a literal passed here
// changes the key that is looked up.
QString TFunctionReport::tr(const char* italian) const
{
    return trText(QString::fromUtf8(italian));
}

// Uses the function given to the constructor when there is one and the program's translator
// otherwise. With neither, the text comes back untranslated, so a document can still be built.
QString TFunctionReport::trText(const QString& text) const
{
    if (m_translate)
        return m_translate(text);
    TTranslator* translator = TTranslator::getInstance();
    return translator ? translator->getTranslation(text) : text;
}

// Gives the row for a unit's result reason, or nothing when there is none. The report passes six
// spaces as the indent and the certificate passes none.
QString TFunctionReport::reasonRow(const TScanEcuItem& unit, const QString& indent) const
{
    if (unit.strResultReason.isEmpty())
        return QString();
    // The module's texts are laid out for its boxes: one line here.
    const QString reason = trText(unit.strResultReason).simplified();
    // The indent is added after simplified(), which would otherwise strip it as leading white
    // space.
    return QStringLiteral("<tr><td width=\"10%\"/></td><td width=\"90%\"/><i>") + encode(indent + reason)
           + QStringLiteral("</i><br></td></tr>");
}

// Collects one row for each answer of the mechanic and a last one when the run was stopped. It
// brings its own table, so callers must close the plan's table before adding it.
QString TFunctionReport::runNotes(const TReportData& data) const
{
    QString h;
    for (const TMechanicAnswer& answer : m_plan.lstAnswers) {
        h += QStringLiteral("<tr><td><p><font size=\"4\" face=\"") + attributeText(data.strFont)
             + QStringLiteral("\">");
        // Question and answer share one line: a question "Acceso?" answered yes reads "Acceso? SI"
        // before translation. The question is translated before it is simplified, so the key keeps
        // its original line breaks.
        h += encode(trText(answer.strQuestion).simplified() + QLatin1Char(' ') + tr(answer.blYes ? "SI" : "NO"));
        h += QStringLiteral("</font></p></td></tr>");
    }
    // Worded as the diagnosis files a link the mechanic closed: the units
    // not reached read "Not checked" because of it.
    if (data.stoppedAt.isValid()) {
        h += QStringLiteral("<tr><td><p><font size=\"4\" face=\"") + attributeText(data.strFont)
             + QStringLiteral("\"><b>");
        h += encode(tr("FUNZIONE INTERROTTA DALL'UTENTE") + QLatin1Char(' ')
                    + data.stoppedAt.time().toString(QStringLiteral("hh:mm")));
        h += QStringLiteral("</b></font></p></td></tr>");
    }
    // Without answers and without a stop nothing is returned, which keeps an empty table and its
    // line break out of the page.
    if (h.isEmpty())
        return h;
    return QLatin1String(kTableBody) + h + QStringLiteral("</tbody></table><br>");
}

// Gives the name, the address, the town with its province in brackets and the telephone, each on
// its own line, as in "Roma (RM)" for the third. It holds no table markup; callers put it in a
// cell of their own.
QString TFunctionReport::workshopLines(const TReportData& data) const
{
    const TWorkshopLines& w = data.workshop;
    return encode(w.strRagioneSociale) + QStringLiteral("<br>") + encode(w.strIndirizzo) + QStringLiteral("<br>")
           + encode(w.strCitta) + QStringLiteral(" (") + encode(w.strProvincia) + QStringLiteral(")<br>")
           + encode(w.strTelefono);
}

// Opens a row with three cells, label, date and time, of 60, 20 and 20 percent. The row is left
// open on purpose of its callers, and both of them add the closing tag.
QString TFunctionReport::dateCells(const TReportData& data) const
{
    // A date or a time is never broken over two lines, even on the
    // tester's narrow screen: the tester's viewer keeps a cell whole by
    // its style (it ignores nowrap and <nobr>), a PC browser either.
    const QString cell = QStringLiteral("<td width=\"20%\" style=\"white-space:nowrap\"><font size=\"4\" face=\"Arial\">");
    return QStringLiteral("<tr>") + QLatin1String(kCellArial4) + encode(tr("Data") + QLatin1Char(':'))
           + QStringLiteral("</font></td>") + cell + encode(data.when.date().toString(data.strDateFormat))
           + QStringLiteral("</font></td>") + cell + encode(data.when.time().toString(QStringLiteral("hh:mm")))
           + QStringLiteral("</font></td>");
}

// Builds the whole page from top to bottom in one string, each numbered part opening and closing
// its own tables up to the signature. Nothing is written to the disk here.
QString TFunctionReport::buildReport(const TReportData& d) const
{
    // The font name goes into face attributes, so it needs the attribute form; it is converted
    // once and reused throughout the page.
    const QString font = attributeText(d.strFont);
    QString h;
    // 1. head and owner
    h += QStringLiteral("<html><head></head><body>");
    h += QLatin1String(kTableBody);
    h += QStringLiteral("<tr><td width=\"70%\"><font size=\"5\" face=\"") + font + QStringLiteral("\"><b>");
    h += encode(d.strOwner);
    h += QStringLiteral("</b></font></td><td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></div></td></tr>");
    h += QStringLiteral("</tbody></table><br>");
    // 2. workshop
    h += QLatin1String(kTableBody);
    h += QStringLiteral("<tr><td width=\"70%\"><font size=\"4\" face=\"") + font + QStringLiteral("\">");
    h += workshopLines(d);
    h += QStringLiteral("</font></td></tr>");
    // 3. date and time
    h += dateCells(d) + QStringLiteral("</tr>");
    h += QStringLiteral("</tbody></table><br><br>");
    // 4. heading
    h += QLatin1String(kTableBody);
    h += QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"Arial\"><b><div align=\"center\">");
    h += encode(d.strTitle);
    h += QStringLiteral("</div></b></font></td></tr></tbody></table><br><br>");
    // 5. vehicle
    if (d.blCarSelected) {
        // Without a selected vehicle this part is left out altogether, so no empty make and model
        // lines appear.
        h += QLatin1String(kTableBody);
        h += QStringLiteral("<tr><td width=\"100%\"><font size=\"4\" face=\"") + font + QStringLiteral("\"><b>");
        h += encode(d.strMarca) + QLatin1Char(' ') + encode(d.strFuel);
        h += QStringLiteral("</b></font></td></tr>");
        h += QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"") + font + QStringLiteral("\"><b>");
        h += encode(d.strModello) + QLatin1Char(' ') + encode(d.strVersione);
        h += QStringLiteral("</b></font></td></tr></tbody></table>");
    }
    // 6. mileage and operations
    h += QLatin1String(kTableBody);
    // Mileage belongs to functions 10 and 11 only, and -1 stands for none. A mileage of 0 is
    // therefore printed as a value.
    if ((d.iFunction == 10 || d.iFunction == 11) && d.iMileage != -1) {
        h += QStringLiteral("<tr>") + QLatin1String(kCellArial4) + encode(tr("Km percorsi"))
             + QStringLiteral("</font></td></tr>");
        h += QStringLiteral("<tr>") + QLatin1String(kCellArial4) + QLatin1Char(':') + QString::number(d.iMileage)
             + QStringLiteral("</font></td></tr><br><br>");
    }
    h += QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\"><b>");
    h += encode(tr("Operazioni Eseguite")) + QLatin1Char(':');
    h += QStringLiteral("</b></font></td></tr></tbody></table>");
    // 7. plan
    h += QLatin1String(kTableBody);
    // One row holds the plant's description and the next one a nested table with its units. A
    // plant whose units are all skipped still shows its description above an empty table.
    for (const TScanPlantType* plant : m_plan) {
        h += QStringLiteral("<tr><td><p><font size=\"5\" face=\"") + font + QStringLiteral("\"><b>");
        h += encode(plant->strDescription);
        h += QStringLiteral("</b></font></p></td></tr><tr><td>") + QLatin1String(kTableBody);
        for (const TScanEcuItem* unit : *plant->pEcuList) {
            if (unit->blSkip)
                continue;
            h += QStringLiteral("<tr><td width=\"10%\"/></td><td width=\"90%\"/><p><font size=\"4\" face=\"") + font
                 + QStringLiteral("\"><b>");
            // Only the result is translated; the unit's own data is written as it comes.
            h += encode(QStringLiteral("  ") + unit->ecuDataAsString() + QStringLiteral(" :")
                        + trText(unit->resultAsString()));
            h += QStringLiteral("</b></font></p></td></tr>");
            h += reasonRow(*unit, QStringLiteral("      "));
            // The error rows of a unit share one cell, parted by line breaks. The cell is left out
            // when there are none.
            if (!unit->lstErrorResults.isEmpty()) {
                h += QStringLiteral("<tr><td width=\"10%\"/></td><td width=\"90%\"/>");
                for (const TScanResultItem* row : unit->lstErrorResults)
                    h += encode(QStringLiteral("      ") + row->strText) + QStringLiteral("<br>");
                h += QStringLiteral("</td></tr>");
            }
        }
        h += QStringLiteral("</tbody></table></td></tr><br>");
    }
    h += QStringLiteral("</tbody></table>");
    // Comes after the plan's table is closed, because the notes are a table of their own or
    // nothing.
    h += runNotes(d);
    // 8. space
    h += QStringLiteral("<br>").repeated(9);
    // 9. signature; its rows stay open as the tester's pages always were
    const QString spaced = QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\"><tbody>");
    const QString cell60 = QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\">");
    const QString cell20 = QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"Arial\">");
    h += spaced + cell60 + encode(tr("Targa Veicolo")) + QStringLiteral("</font></td>") + cell20
         + encode(tr("Firma Operatore")) + QStringLiteral("</font></td><br>");
    // The plate is written under its label, and the blank line beside it leaves room for the
    // operator's signature.
    h += spaced + cell60 + encode(d.strPlate) + QStringLiteral("</font></td>") + cell20 + encode(kBlankLine)
         + QStringLiteral("</font></td></body></html>");
    return h;
}

// Puts the certificate first (parts C1 to C9) and a shorter report of the same run after it (R1 to
// R8). Typed values that are empty show a dash in the certificate part, so its rows keep their
// shape.
QString TFunctionReport::buildCertificate(const TReportData& d) const
{
    const QString font = attributeText(d.strFont);
    const QString box = QLatin1String(kBoxTable);
    // Closes the label cell, adds a cell with a dash and ends the row. What stands before it must
    // therefore have opened only the row and the label cell.
    const QString dash = QStringLiteral("</td><td>-</td></tr>");
    QString h;
    // C1. stamp and title
    h += box + QStringLiteral("<tr><td>") + encode(tr("Timbro Centro lubrificazione")) + QStringLiteral("</td><td><h2>")
         + encode(tr("Intervento di lubrificazione per manutenzione ordinaria in conformita' al Regolamento Europeo 461/2010"))
         + QStringLiteral("</h2></td></tr></table>");
    // C2. service data; what the user typed is written as references
    h += box + QStringLiteral("<tr><td width=\"50%\">Lu 461: 0000</td><td width=\"50%\">-</td></tr>");
    // These rows get the dash every time: no field of the data is consulted for them.
    for (const char* label : {"Data servizio", "Cliente", "Intervento previsto a KM/data", "Veicolo marca",
                              "Modello/allest"})
        h += QStringLiteral("<tr><td>") + encode(tr(label)) + dash;
    // The plate is the one vehicle field in this table that is filled from the data; an empty one
    // falls back to the dash.
    if (d.strPlate.isEmpty())
        h += QStringLiteral("<tr><td>") + encode(tr("Targa")) + dash;
    else
        h += QStringLiteral("<tr><td>") + encode(tr("Targa")) + QStringLiteral("</td><td>") + encode(d.strPlate)
             + QStringLiteral("</td></tr>");
    for (const char* label : {"Telaio", "Sigla motore"})
        h += QStringLiteral("<tr><td>") + encode(tr(label)) + dash;
    // Uses the mileage as text, not the number that buildReport tests against -1, so emptiness is
    // what decides here.
    if (d.strMileage.isEmpty())
        h += QStringLiteral("<tr><td>Km") + dash;
    else
        h += QStringLiteral("<tr><td>Km</td><td>") + encode(d.strMileage) + QStringLiteral("</td></tr>");
    h += QStringLiteral("</table>");
    // C3. service indicator
    h += box + QStringLiteral("<tr><td width=\"60%\" align=\"center\">") + encode(tr("Azzerato indicatore service ?"))
         + QStringLiteral("</td><td width=\"20%\" align=\"center\">( SI )</td>"
                          "<td width=\"20%\" align=\"center\">( NO )</td></tr></table>");
    // C4. conformity line
    h += box + QStringLiteral("<tr><td>")
         + encode(tr("Certificato di conformita' servizio di lubrificazione eseguiti in conformita' del Regolamento "
              "Europeo 461/2010"))
         + QStringLiteral("</td></tr></table>");
    // C5. parts line
    h += box + QStringLiteral("<tr><td>")
         + encode(tr("Lubrificazione/parti sostituite a seguito Lavori ispezione (come da allegato)"))
         + QStringLiteral("</td></tr></table>");
    // C6. drain method
    h += box + QStringLiteral("<tr><td>") + encode(tr("Metodo per lo scarico lubrificante motore:"))
         + QStringLiteral("</td></tr></table>");
    // The two methods are left as blanks to tick by hand, since the run does not supply the
    // choice.
    h += box + QStringLiteral("<tr align=\"center\"><td width=\"50%\">") + encode(tr("Scarico coppa"))
         + QStringLiteral(" ( __ )</td><td width=\"50%\">") + encode(tr("Aspirazione"))
         + QStringLiteral(" ( __ )</td></tr></table>");
    // C7. drain-plug torque
    h += box + QStringLiteral("<tr><td width=\"50%\">") + encode(tr("Coppia serraggio tappo di scarico"))
         + QStringLiteral(" (Kgm):</td><td width=\"50%\">-</td></tr></table>");
    // C8. parts and work
    h += box + QStringLiteral("<tr><td width=\"65%\">") + encode(tr("Parte / Lavoro")) + QStringLiteral("</td><td width=\"15%\">")
         + encode(tr("Q.ta'")) + QStringLiteral("</td><td width=\"20%\">") + encode(tr("Fornitura cliente"))
         + QStringLiteral("</td></tr></table>");
    // This row is put together in four steps and closed only with the last cell. Its widths of 25
    // and 40 percent add up to the 65 of the heading above, so the quantity and supply columns
    // line up.
    h += box + QStringLiteral("<tr><td width=\"25%\">") + encode(tr("Lubrificante motore")) + QStringLiteral("</td>");
    h += d.strOilType.isEmpty() ? QStringLiteral("<td width=\"40%\">-</td>")
                                : QStringLiteral("<td width=\"40%\">") + encode(d.strOilType) + QStringLiteral("</td>");
    h += d.strOilQuantity.isEmpty()
             ? QStringLiteral("<td width=\"15%\">-</td>")
             : QStringLiteral("<td width=\"15%\">") + encode(d.strOilQuantity) + QStringLiteral("</td>");
    h += QStringLiteral("<td width=\"20%\" align=\"center\">(") + encode(tr("SI")) + QStringLiteral(") - (") + encode(tr("NO"))
         + QStringLiteral(")</td></tr>");
    // These items have no values in the data, so their type and quantity cells hold dashes. The SI
    // and NO in the last cell are both printed, to be marked by hand.
    for (const char* item : {"Filtro Lubrificante", "Filtro aria", "Filtro abitacolo", "Lubrificante cambio",
                             "Filtro carburante", "Olio servosterzo"}) {
        // The last item is recognised by its text, not by its place. If that literal is changed or
        // moved in the list, this comparison has to follow.
        const bool last = qstrcmp(item, "Olio servosterzo") == 0;
        h += QStringLiteral("<tr>") + (last ? QStringLiteral("<td width>") : QStringLiteral("<td>")) + encode(tr(item))
             + QStringLiteral("</td><td>-</td><td>-</td><td align=\"center\"> (") + encode(tr("SI")) + QStringLiteral(") - (")
             + encode(tr("NO")) + QStringLiteral(") </td></tr>");
    }
    h += QStringLiteral("</table>");
    // C9. attestation
    h += box + QStringLiteral("<tr><td align=\"left\"><h2 align=\"center\">") + encode(tr("ATTESTAZIONE DI CONFORMITA'"))
         + QStringLiteral("</h2>")
         + encode(tr("Ai sensi del Regolamento Europeo 461/2010, il centro di lubrificazione attesta quanto segue:"));
    for (const char* item :
         {"I materiali e prodotti forniti sono almeno di qualita' conforme alle specifiche del Costruttore.",
          "Il servizio di lubrificazione deve essere integrato dalle ispezioni previste del protocollo della Casa "
          "alla scadenza, da effettuarsi da parte di un'Officina qualificata oppure autorizzata dalla Casa",
          "E' stata verificata l'esistenza di eventuali richiami ufficiali della Casa, con il seguente esito"})
        h += QStringLiteral("<li>") + encode(tr(item)) + QStringLiteral("</li>");
    // The translation keys are the texts the catalogues hold, typing included.
    h += QStringLiteral("<ol><li>") + encode(tr("Nessun richiamo registarto nell'Albo richiami del Ministero dei Trasporti"))
         + QStringLiteral("</li><li>") + encode(tr("Richiamo codice:")) + QStringLiteral(" _____________, ")
         + encode(tr("il contenuto e' stato riferito al conducente del veicolo")) + QStringLiteral("</li></ol>");
    h += QStringLiteral("</td></tr></table><br/><br/><br/><br/>");

    // From here on the tables have no border and no tbody, so each one is closed by its table tag
    // alone.
    const QString table = QLatin1String(kTable);
    // R1. owner
    h += table + QStringLiteral("<tr><td width=\"70%\"><font size=\"5\" face=\"") + font + QStringLiteral("\"><b>")
         + encode(d.strOwner)
         + QStringLiteral("</b></font></td><td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img>"
                          "</div></td></tr></table>");
    // R2. workshop, date and time
    h += table + QStringLiteral("<tr><td width=\"70%\"><font size=\"4\" face=\"") + font + QStringLiteral("\">")
         + workshopLines(d) + QStringLiteral("</font></td></tr>") + dateCells(d) + QStringLiteral("</tr></table>");
    // R3. heading
    h += table + QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"Arial\"><b><div align=\"center\">")
         + encode(d.strTitle) + QStringLiteral("</div></b></font></td></tr></table>");
    // R4. vehicle
    if (d.blCarSelected) {
        // Same condition as in buildReport: without a selected vehicle the make, fuel, model and
        // version are left out together.
        h += table + QStringLiteral("<tr><td width=\"100%\"><font size=\"4\" face=\"") + font + QStringLiteral("\"><b>")
             + encode(d.strMarca) + QLatin1Char(' ') + encode(d.strFuel) + QStringLiteral("</b></font></td></tr>")
             + QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"") + font + QStringLiteral("\"><b>")
             + encode(d.strModello) + QLatin1Char(' ') + encode(d.strVersione)
             + QStringLiteral("</b></font></td></tr></table>");
    }
    // R5. mileage and operations
    h += table + QStringLiteral("<tr><td width=\"60%\"><font size=\"4\" face=\"Arial\"><b>")
         + encode(tr("Km percorsi")) + QStringLiteral(":</b></font></td></tr><tr>") + QLatin1String(kCellArial4)
         + encode(d.strMileage) + QStringLiteral("</font></td></tr>")
         + QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\"><b>")
         + encode(tr("Operazioni Eseguite")) + QStringLiteral(":</b></font></td></tr></table>");
    // R6. plan
    h += table;
    // Walks the same plan as buildReport, with smaller plant headings. Here the plant's
    // description also goes through the translation.
    for (const TScanPlantType* plant : m_plan) {
        h += QStringLiteral("<tr><td><p><font size=\"4\" face=\"") + font + QStringLiteral("\"><b>")
             + encode(trText(plant->strDescription)) + QStringLiteral("</b></font></p></td></tr><tr><td>") + table;
        for (const TScanEcuItem* unit : *plant->pEcuList) {
            // Skipped units leave no trace: neither the result nor the reason nor the error rows
            // are written.
            if (unit->blSkip)
                continue;
            h += QStringLiteral("<tr><td width=\"10%\"/></td><td width=\"90%\"/><p><font size=\"4\" face=\"") + font
                 + QStringLiteral("\"><b>")
                 + encode(unit->ecuDataAsString() + QStringLiteral(" :") + trText(unit->resultAsString()))
                 + QStringLiteral("</b></font></p></td></tr>");
            // No indent here, in keeping with the unit's line above, which has no leading spaces
            // either.
            h += reasonRow(*unit, QString());
            if (!unit->lstErrorResults.isEmpty()) {
                h += QStringLiteral("<tr><td width=\"10%\"/></td><td width=\"90%\"/>");
                for (const TScanResultItem* row : unit->lstErrorResults)
                    h += encode(QStringLiteral("      ") + row->strText) + QStringLiteral("<br>");
                h += QStringLiteral("</td></tr>");
            }
        }
        h += QStringLiteral("</table></td></tr>");
    }
    h += QStringLiteral("</table>");
    // Placed as in buildReport, after the plan's table and before the signature, so answers and a
    // stop by the user show in both documents.
    h += runNotes(d);
    // R7. space
    h += QStringLiteral("<br/><br/>");
    // R8. signature
    h += table + QStringLiteral("<tr><td width=\"60%\"><font size=\"4\" face=\"") + font + QStringLiteral("\"><b>")
         + encode(tr("Targa Veicolo")) + QStringLiteral("</b></font></td><td width=\"40%\"><font size=\"4\" face=\"")
         + font + QStringLiteral("\"><b>") + encode(tr("Firma Operatore"))
         + QStringLiteral("</b></font></td></tr><tr><td width=\"60%\">") + encode(d.strPlate)
         + QStringLiteral("</td><td width=\"40%\">") + encode(kBlankLine) + QStringLiteral("</td></tr></table>");
    return h;
}
