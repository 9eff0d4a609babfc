/*
 * Builds the HTML pages of a procedure or information sheet from the index.dat of its folder and
 * four lists of coded texts. build opens the index, loads the lists and, page by page, gathers
 * lines in righe, which writePage turns into index0.htm, index1.htm and so on; the paragraph
 * methods clear altrePagine when the last page is reached. Values in the index name codes or
 * further keys, which the Formatta methods resolve through CercaTraduzione and lookUp. Some
 * results travel in members: celle, stepAttivo and testoStep are filled by a formatting call and
 * must be read before the next one. If a list is missing, a single notice page takes the place of
 * the sheet.
 */
#include "services/tcreatehtml.h"

#include "core/atomicfile.h"
#include "core/installedfile.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "services/filerecord.h"
#include "services/infotecnlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kCreateHtmlTable = QStringLiteral(
    "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">");

// The elements of a code or key list: what comes before the first ";",
// cut at every "+". A list with nothing before its ";" has no element.
QStringList createHtmlElements(const QString& list)
{
    // "101+102;x" gives "101" and "102". Empty parts are kept, so "101+" has a second, empty
    // element, which is looked up like any other code.
    const int end = list.indexOf(QLatin1Char(';'));
    const QString body = end < 0 ? list : list.left(end);
    if (body.isEmpty())
        return {};
    return body.split(QLatin1Char('+'), Qt::KeepEmptyParts);
}

// An empty value or ";" alone: nothing to show.
bool createHtmlBlank(const QString& value)
{
    // Callers test this before they translate, so a field left blank on purpose does not go
    // through the text lists.
    return value.isEmpty() || value == QLatin1String(";");
}

// Takes off one ";" at most, and nothing when the value has none.
QString createHtmlDropSemicolon(QString value)
{
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

// A page goes into a copy beside it that is renamed over it, so the browser
// never reads half a page; copies a stopped build left are swept by the next
// page written there. Pages are built again at every view, so neither the
// copy nor the folder is synced to the disk: waiting for the card fifty
// times would make each view slow for nothing. The folder's record of
// built pages names the page, as the copy that becomes it, before the
// rename: a name that holds another's file is never written.
filerecord::Write createHtmlWritePage(const QString& path, const QByteArray& data)
{
    // The path is split because the record lies in the page's own folder and knows the page by its
    // bare file name.
    const QFileInfo info(path);
    return filerecord::writeFile(info.path(), TCreateHtml::kPagesRecord, info.fileName(), data, true);
}

// The names a folder's record of built pages holds, of pages still as the
// builder wrote them.
QStringList createHtmlRecorded(const QString& folder)
{
    return filerecord::read(folder, TCreateHtml::kPagesRecord);
}

// Writes the record, synced, with the names given of its pages; an empty
// one is removed.
bool createHtmlRecord(const QString& folder, const QStringList& names)
{
    return filerecord::write(folder, TCreateHtml::kPagesRecord, names);
}

} // namespace

// Folders already built hold their record under this name. With another name, their pages would no
// longer be known as the builder's.
const QString TCreateHtml::kPagesRecord = QStringLiteral(".testerui-pages");

// The pages may lie in several folders. The folders are gathered without repeats, so each record
// is rewritten once, after all the removals.
void TCreateHtml::removePages(const QStringList& pages)
{
    QStringList folders;
    for (const QString& page : pages) {
        // Only a page as the builder wrote it: a file put in its place
        // since stays.
        filerecord::removeFile(QFileInfo(page).path(), kPagesRecord, QFileInfo(page).fileName());
        const QString folder = QFileInfo(page).path();
        if (!folders.contains(folder))
            folders << folder;
    }
    // The record names only the pages still there.
    for (const QString& folder : std::as_const(folders))
        createHtmlRecord(folder, createHtmlRecorded(folder));
}

// The lines and the index keys are views into the bytes of m_text, so they go before the text they
// point to.
void TCreateHtmlTextList::clear()
{
    m_index.clear();
    m_lines.clear();
    m_text.clear();
}

// Each line is a code, "$" and its text, perhaps with a second "$" and more behind it. A file that
// cannot be opened leaves the list empty, since the old content is cleared first; an empty file
// counts as loaded.
bool TCreateHtmlTextList::load(const QString& path)
{
    clear();
    QFile file(path);
    if (!installedfile::open(file))
        return false;
    m_text = file.readAll();
    file.close();
    // From here on m_text must keep its bytes unchanged until the next clear(), as the lines and
    // the index are views into them and not copies.
    const QByteArrayView all(m_text);
    qsizetype from = 0;
    while (from < all.size()) {
        // A last line without a line end runs to the end of the text. Empty lines are skipped.
        qsizetype end = all.indexOf('\n', from);
        if (end < 0)
            end = all.size();
        if (end > from)
            m_lines.append(all.sliced(from, end - from));
        from = end + 1;
    }
    m_index.reserve(m_lines.size());
    for (int i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView line = m_lines.at(i);
        const qsizetype dollar = line.indexOf('$');
        // The first line of a code wins.
        if (dollar >= 0 && !m_index.contains(line.first(dollar)))
            m_index.insert(line.first(dollar), i);
    }
    return true;
}

// A null string means that no line has the code; a line with nothing after its "$" gives an empty
// string that is not null. Callers tell the two apart with isNull(), so an empty text still counts
// as found.
QString TCreateHtmlTextList::textOf(const QString& code, bool toLineEnd) const
{
    const QByteArray key = code.toLatin1();
    int at = -1;
    if (!key.contains('$')) {
        at = m_index.value(QByteArrayView(key), -1);
    } else {
        // The index holds the text before a line's first "$"; a code that
        // holds one itself is looked for line by line.
        const QByteArray head = key + '$';
        for (int i = 0; i < m_lines.size() && at < 0; ++i) {
            if (m_lines.at(i).startsWith(head))
                at = i;
        }
    }
    if (at < 0)
        return QString();
    const QByteArrayView line = m_lines.at(at);
    // Skips the code and its "$". For the line "100$Olio$x" the text starts at 4 and ends at the
    // next "$", at 7, which gives "Olio"; with toLineEnd it is "Olio$x".
    const qsizetype from = key.size() + 1;
    qsizetype to = line.size();
    if (!toLineEnd) {
        const qsizetype dollar = line.indexOf('$', from);
        if (dollar >= 0)
            to = dollar;
    }
    return QString::fromLatin1(line.sliced(qMin(from, to), to - qMin(from, to)));
}

// Constructor and destructor are defined here, where TIniFiles is a complete type, as indice needs
// to delete its object.
TCreateHtml::TCreateHtml() = default;

TCreateHtml::~TCreateHtml() = default;

// The information sheet: page 0 carries both the list of contents and paragraph 1. The path of
// index0.htm comes back even if that page could not be written; m_writtenPages tells which ones
// were.
QString TCreateHtml::create(const QString& srcDir, const QString& textDir)
{
    return build(srcDir, textDir, Info);
}

// The step-by-step procedure: page 0 is an introduction with links, and the steps begin with
// paragraph 2 on page 1.
QString TCreateHtml::create_VQ_INSIDE(const QString& srcDir, const QString& textDir)
{
    return build(srcDir, textDir, Steps);
}

void TCreateHtml::apriIndice(const QString& path)
{
    indice = std::make_unique<TIniFiles>(path, true);
}

// Goes on after a list that fails to load, so that the notice page can name all the missing ones
// at once. Replaces the lists of an earlier build.
void TCreateHtml::caricaTesti(const QString& textDir)
{
    listeMancanti.clear();
    const std::pair<TCreateHtmlTextList*, const char*> lists[] = {
        {&testiGenerici, "generici.txt"},
        {&testiParagrafi, "paragrafi.txt"},
        {&testiParametri, "parametri.txt"},
        {&testiUnitaMisura, "unita_misura.txt"},
    };
    for (const auto& [list, name] : lists) {
        if (!list->load(textDir + QLatin1Char('/') + QLatin1String(name)))
            listeMancanti << QLatin1String(name);
    }
}

// In both variants paragraph n lands on page n - 1, so three paragraphs give index0.htm to
// index2.htm; the links rely on that numbering. The index is open only for the length of this
// call.
QString TCreateHtml::build(const QString& srcDir, const QString& textDir, Variant variant)
{
    // Has to be set before the loop, since an earlier build left it false.
    altrePagine = true;
    m_writtenPages.clear();
    apriIndice(srcDir + QStringLiteral("/index.dat"));
    caricaTesti(textDir);
    if (!listeMancanti.isEmpty()) {
        qCWarning(lcInfotecn, "page of %s not built: text lists missing from %s: %s", qPrintable(srcDir),
                  qPrintable(textDir), qPrintable(listeMancanti.join(QStringLiteral(", "))));
        righe.clear();
        righe.append(QStringLiteral("<BODY>"));
        appendMissingListsPage(textDir);
        writePage(srcDir + QStringLiteral("/index0.htm"));
        // Keeps the loop below from running, so the notice just written as index0.htm is not
        // overwritten.
        altrePagine = false;
    }
    // The paragraph methods end the loop by clearing altrePagine. The paragraph count they compare
    // with is at most kMaxCount, so the loop ends even with a damaged index.
    for (int page = 0; altrePagine; ++page) {
        righe.clear();
        righe.append(QStringLiteral("<BODY>"));
        if (variant == Info) {
            if (page == 0)
                IntestazioneHTML();
            ParagrafiHTML(page);
        } else {
            if (page == 0)
                IntestazioneHTML_VQ_INSIDE();
            ParagrafiHTML_VQ_INSIDE(page);
        }
        // A page that cannot be written is left out; the others still follow.
        writePage(srcDir + QStringLiteral("/index") + QString::number(page) + QStringLiteral(".htm"));
    }
    righe.clear();
    indice.reset();
    return srcDir + QStringLiteral("/index0.htm");
}

// Returns true, and records the path in m_writtenPages, only when the page was really written.
// righe is left as it is; build clears it before the next page.
bool TCreateHtml::writePage(const QString& path)
{
    QByteArray text;
    qsizetype size = 0;
    // Latin-1 takes one byte a character, and one more goes to the line end, so the buffer is
    // reserved at its final size.
    for (const QString& line : righe)
        size += line.size() + 1;
    text.reserve(size);
    for (const QString& line : righe) {
        text += line.toLatin1();
        text += '\n';
    }
    switch (createHtmlWritePage(path, text)) {
    case filerecord::Write::Written:
        m_writtenPages.append(path);
        return true;
    case filerecord::Write::NotOurs:
        qCWarning(lcInfotecn, "%s is not a page of the builder: it is not written over", qPrintable(path));
        return false;
    case filerecord::Write::NotWritten:
    case filerecord::Write::Failed:
        break;
    }
    return false;
}

// With no index open, as before and after build, the value is empty.
QString TCreateHtml::value(const QString& section, const QString& key) const
{
    return indice ? indice->GetStringValue(section, key, QString()) : QString();
}

// The counts drive loops over paragraphs and rows. Holding them within 0 and kMaxCount keeps a
// damaged index from asking for endless pages or rows.
int TCreateHtml::count(const QString& section, const QString& key) const
{
    const int n = indice ? indice->GetIntegerValue(section, key, 0, 0) : 0;
    return qBound(0, n, kMaxCount);
}

// A text found comes back with a blank before it, so that several can be joined without a
// separator; an empty text gives just the blank. Null means that no list has the code. Units are
// looked for in their own list alone, and their text runs to the line end.
QString TCreateHtml::lookUp(const QString& code, bool unit) const
{
    QString text;
    if (unit) {
        text = testiUnitaMisura.textOf(code, true);
    } else {
        // The next list is asked only when a list has no line for the code.
        for (const TCreateHtmlTextList* list : {&testiGenerici, &testiParagrafi, &testiParametri}) {
            text = list->textOf(code, false);
            if (!text.isNull())
                break;
        }
    }
    return text.isNull() ? QString() : QLatin1Char(' ') + text;
}

// If 101 stands for "Olio" and 102 for "motore", "101+102;" gives " Olio motore". A single unknown
// code makes the whole answer null, so half a sentence is not shown.
QString TCreateHtml::CercaTraduzione(const QString& codes, bool unit) const
{
    QString answer;
    for (const QString& code : createHtmlElements(codes)) {
        const QString text = lookUp(code, unit);
        if (text.isNull())
            return QString();
        answer += text;
    }
    return answer;
}

// Works like CercaTraduzione, but an element in brackets is literal text and is not looked up.
QString TCreateHtml::FormattaTitoloParametro(const QString& codes) const
{
    QString answer;
    for (const QString& element : createHtmlElements(codes)) {
        const int open = element.indexOf(QLatin1Char('('));
        if (open >= 0) {
            // For "(abc)", of length 5, this takes 3 characters from position 1: "abc". No blank
            // is put before it, unlike a text from lookUp.
            answer += element.mid(open + 1, qMax(0, element.size() - 2));
            continue;
        }
        const QString text = lookUp(element, false);
        if (text.isNull())
            return QString();
        answer += text;
    }
    return answer;
}

// keys names further keys of the same section. What a key's own name contains decides how its
// value is read: "STR" as text codes, "UM" as unit codes, anything else as it stands. "STR" is
// tested first, so it wins in a name that has both.
QString TCreateHtml::FormattaValoreParametro(const QString& section, const QString& keys)
{
    // A step mark left by an earlier row must not reach this one.
    stepAttivo = false;
    testoStep.clear();
    const QStringList names = createHtmlElements(keys);
    QString answer;
    for (int i = 0; i < names.size(); ++i) {
        const QString& key = names.at(i);
        const QString raw = value(section, key);
        QString part = raw;
        if (key.contains(QLatin1String("STR"))) {
            part = CercaTraduzione(raw, false);
            // This code, in any place but the last, marks a reference to a step. The last key's
            // value then holds the step, after two leading characters that are cut off: "XX3"
            // gives "3".
            if (i < names.size() - 1 && raw == QLatin1String("101789;")) {
                stepAttivo = true;
                testoStep = value(section, names.last()).mid(2);
            }
        } else if (key.contains(QLatin1String("UM"))) {
            part = CercaTraduzione(raw, true);
        }
        answer += QLatin1Char(' ') + part;
    }
    return answer;
}

// Reads the values as FormattaValoreParametro does, but spreads them over the cells in celle by
// the last digit of each key. The keys "VAL1+UM1+VAL2;" give two cells: the first value with its
// unit, then the second value.
void TCreateHtml::FormattaValoreParametroDiviso(const QString& section, const QString& keys)
{
    celle.clear();
    const QStringList names = createHtmlElements(keys);
    for (int i = 0; i < names.size(); ++i) {
        const QString& key = names.at(i);
        QString part = value(section, key);
        if (key.contains(QLatin1String("STR")))
            part = CercaTraduzione(part, false);
        else if (key.contains(QLatin1String("UM")))
            part = CercaTraduzione(part, true);
        // A name that does not end in a digit 1 to 9 belongs to column 1.
        const QChar last = key.isEmpty() ? QChar() : key.back();
        // Column numbers start at 1 and indexes into celle at 0, hence the "column - 1" below. A
        // cell is appended without filling gaps: a key ending in 3 that comes when there is one
        // cell makes the second.
        const int column = (last >= QLatin1Char('1') && last <= QLatin1Char('9')) ? last.unicode() - '0' : 1;
        if (i < names.size() - 1) {
            // A key with "CONST" past its first character joins the cell before it, whatever its
            // digit says.
            if (key.indexOf(QLatin1String("CONST"), 1) >= 0 && !celle.isEmpty())
                celle.last() += QLatin1Char(' ') + part;
            else if (column <= celle.size())
                celle[column - 1] += QLatin1Char(' ') + part;
            else
                celle.append(part);
        } else {
            // The last key goes by its digit alone; "CONST" in its name has no effect.
            if (celle.size() < column)
                celle.append(part);
            else
                celle[column - 1] += QLatin1Char(' ') + part;
        }
    }
}

// Text for a page written in Latin-1: marked up, and what Latin-1 lacks as
// numeric references.
static QString createHtmlLatin1(const QString& text)
{
    // The escaping comes first: done afterwards, it would escape the "&" of the numeric references
    // too. A character such as U+0416 becomes the reference with the number 1046.
    QString html;
    for (const QChar c : text.toHtmlEscaped()) {
        if (c.unicode() > 0xff)
            html += QStringLiteral("&#%1;").arg(c.unicode());
        else
            html += c;
    }
    return html;
}

// The page in place of one whose text lists are not all there: the title
// table of a page, then which lists are missing and where they were looked
// for. Nothing of the description: its values would stand without names.
void TCreateHtml::appendMissingListsPage(const QString& textDir)
{
    righe << kCreateHtmlTable << QStringLiteral("<tr>") << QStringLiteral("  <td width=\"100%\">")
          << QStringLiteral("    <h1>") + createHtmlLatin1(translated("Pagina non disponibile")) + QStringLiteral("</h1>")
          << QStringLiteral("  </td>") << QStringLiteral("</tr>") << QStringLiteral("</table>");
    // Both places are filled by a single arg() call, so a "%2" that happened to stand in a list's
    // name would not be taken for the second place.
    const QString text = (listeMancanti.size() == 1 ? translated("Manca l'elenco dei testi %1 in %2.")
                                                    : translated("Mancano gli elenchi dei testi %1 in %2."))
                             .arg(listeMancanti.join(QStringLiteral(", ")), QDir::toNativeSeparators(textDir));
    righe << QStringLiteral("<p>") + createHtmlLatin1(text) + QStringLiteral("</p>")
          << QStringLiteral("<p>") + createHtmlLatin1(translated("Reinstallare il software.")) + QStringLiteral("</p>");
}

void TCreateHtml::appendTitleTable()
{
    // If a code of the title is unknown, the translation is null and the heading is written empty.
    const QString title = CercaTraduzione(value(QStringLiteral("INTESTAZIONE"), QStringLiteral("TITOLO PRINCIPALE")), false);
    righe << kCreateHtmlTable << QStringLiteral("<tr>") << QStringLiteral("  <td width=\"100%\">")
          << QStringLiteral("    <h1>") + title + QStringLiteral("</h1>") << QStringLiteral("  </td>")
          << QStringLiteral("</tr>") << QStringLiteral("</table>");
}

// Also closes the cell, row and table that the two head methods leave open, so it has to be their
// last step, with or without a picture.
void TCreateHtml::appendPictureLine()
{
    const QString picture = createHtmlDropSemicolon(value(QStringLiteral("INTESTAZIONE"), QStringLiteral("IMMAGINE")));
    if (!picture.isEmpty())
        righe << QStringLiteral("<p align=\"center\"><h2><img src=\"") + picture + QStringLiteral("\"></h2></p>");
    righe << QStringLiteral("</td>") << QStringLiteral("</tr>") << QStringLiteral("</table>");
}

// Writes the title, then a list of contents with one link for each paragraph, then the picture.
void TCreateHtml::IntestazioneHTML()
{
    const QString head = QStringLiteral("INTESTAZIONE");
    const int paragraphs = count(head, QStringLiteral("NUMERO PARAGRAFI"));
    appendTitleTable();
    righe << kCreateHtmlTable << QStringLiteral("<tr>") << QStringLiteral("<td width=100% valign=top class=\"Normal\">")
          << QStringLiteral("<br>");
    for (int p = 1; p <= paragraphs; ++p) {
        const QString title = CercaTraduzione(value(head, QStringLiteral("TITOLO PARAGRAFO") + QString::number(p)), false);
        // The first entry links to paragraph 1 on this page; its line ends
        // with an opening "<h3>" as the pages always had it.
        if (p == 1)
            righe << QStringLiteral("<h3><A href=\"#0\"><font size=\"5\" >") + title + QStringLiteral("</font></a><h3>");
        else
            righe << QStringLiteral("<h3><A href=\"index") + QString::number(p - 1)
                         + QStringLiteral(".htm\"><font size=\"5\" >") + title + QStringLiteral("</font></a></h3>");
    }
    appendPictureLine();
}

// Writes the title, the rows of paragraph 1 as an introduction, then links to the steps. The links
// start at paragraph 2, because paragraph 1 has no page of its own.
void TCreateHtml::IntestazioneHTML_VQ_INSIDE()
{
    const QString head = QStringLiteral("INTESTAZIONE");
    const QString first = QStringLiteral("PARAGRAFO1");
    const int paragraphs = count(head, QStringLiteral("NUMERO PARAGRAFI"));
    appendTitleTable();
    // The rows of paragraph 1 introduce the procedure; their rows and
    // table stay open, as the pages always had them.
    righe << kCreateHtmlTable;
    const int rows = count(first, QStringLiteral("NUMERO PARAMETRIPAR1"));
    for (int i = 1; i <= rows; ++i) {
        const QString text = CercaTraduzione(value(first, QStringLiteral("PAR1PARAMETRO") + QString::number(i)), false);
        righe << QStringLiteral("<Tr>") << QStringLiteral("<td width=\"64%\" valign=top class=\"Normal\">")
              << QStringLiteral("<p>") + text + QStringLiteral("</P>") << QStringLiteral("</td>");
    }
    righe << kCreateHtmlTable << QStringLiteral("<tr>") << QStringLiteral("<td width=100% valign=top class=\"Normal\">")
          << QStringLiteral("<br>");
    for (int p = 2; p <= paragraphs; ++p) {
        const QString number = QString::number(p);
        // An entry is the paragraph's title followed by its first row, the same two texts
        // appendParagraph puts in the step's heading. A colon at the end of the joined text is
        // dropped.
        QString entry = CercaTraduzione(value(head, QStringLiteral("TITOLO PARAGRAFO") + number), false)
            + CercaTraduzione(value(QStringLiteral("PARAGRAFO") + number,
                                    QStringLiteral("PAR") + number + QStringLiteral("PARAMETRO1")),
                              false);
        if (entry.endsWith(QLatin1Char(':')))
            entry.chop(1);
        // Paragraph 2 is linked to index1.htm, in keeping with the page numbers build gives.
        righe << QStringLiteral("<h3><A href=\"index") + QString::number(p - 1)
                     + QStringLiteral(".htm\"><font size=\"5\" >") + entry + QStringLiteral("</font></a></h3>");
    }
    appendPictureLine();
}

// Page 0 holds paragraph 1. A negative page puts all the paragraphs on the current page and ends
// the build.
void TCreateHtml::ParagrafiHTML(int page)
{
    const int paragraphs = count(QStringLiteral("INTESTAZIONE"), QStringLiteral("NUMERO PARAGRAFI"));
    if (page < 0) {
        for (int p = 1; p <= paragraphs; ++p)
            appendParagraph(p, Info);
        altrePagine = false;
        return;
    }
    // The bound is applied before the 1 is added, so a very large page number cannot overflow.
    const int paragraph = qMin(page, kMaxCount) + 1;
    appendParagraph(paragraph, Info);
    // With ">=" the build also ends when the index names no paragraphs at all: page 0 is then the
    // last.
    if (paragraph >= paragraphs)
        altrePagine = false;
}

void TCreateHtml::ParagrafiHTML_VQ_INSIDE(int page)
{
    const int paragraphs = count(QStringLiteral("INTESTAZIONE"), QStringLiteral("NUMERO PARAGRAFI"));
    if (page < 0) {
        for (int p = 2; p <= paragraphs; ++p)
            appendParagraph(p, Steps);
        altrePagine = false;
        return;
    }
    // Page 0 is the head alone: it shows paragraph 1's rows itself.
    if (page == 0)
        return;
    const int paragraph = qMin(page, kMaxCount) + 1;
    appendParagraph(paragraph, Steps);
    if (paragraph >= paragraphs)
        altrePagine = false;
}

// Adds a heading table and then a table with the paragraph's rows. A paragraph whose title is the
// bare word "IMMAGINE", without the ";" that marks a picture row, adds nothing, but its page is
// still written.
void TCreateHtml::appendParagraph(int paragraph, Variant variant)
{
    const QString number = QString::number(paragraph);
    const QString section = QStringLiteral("PARAGRAFO") + number;
    const QString titleValue = value(QStringLiteral("INTESTAZIONE"), QStringLiteral("TITOLO PARAGRAFO") + number);
    if (titleValue == QLatin1String("IMMAGINE"))
        return;
    const QString title = createHtmlBlank(titleValue) ? QStringLiteral(" ") : CercaTraduzione(titleValue, false);
    // Names the paragraph from 0, which is what the "#0" link in the list of contents points to.
    // The string also closes the heading opened in the lines below.
    const QString anchor = QStringLiteral("<A name=\"") + QString::number(paragraph - 1) + QStringLiteral("\"></A></h2>");
    righe << kCreateHtmlTable << QStringLiteral("<tr>") << QStringLiteral("<td width=100% valign=top  class=\"Normal\">")
          << QStringLiteral("<br>");
    if (variant == Info) {
        righe << QStringLiteral("<h2>") + title + anchor;
    } else {
        const QString firstRow = value(section, QStringLiteral("PAR") + number + QStringLiteral("PARAMETRO1"));
        const QString rowText = createHtmlBlank(firstRow) ? QStringLiteral(" ") : CercaTraduzione(firstRow, false);
        righe << QStringLiteral("<h2>") + title + QStringLiteral(" - ") + rowText + anchor;
    }
    righe << QStringLiteral("</td>") << QStringLiteral("</tr>") << QStringLiteral("</table>") << kCreateHtmlTable;
    const int rows = count(section, QStringLiteral("NUMERO PARAMETRIPAR") + number);
    // The steps start at row 2, since row 1 already stands in their heading.
    for (int row = variant == Info ? 1 : 2; row <= rows; ++row)
        appendRow(section, paragraph, row, variant);
    righe << QStringLiteral("</table>");
}

// Writes one row of a table four columns wide: the heading takes one column and the value three,
// or the heading or picture takes all four when there is no value.
void TCreateHtml::appendRow(const QString& section, int paragraph, int row, Variant variant)
{
    // For paragraph 2, row 3 this is "PAR2PARAMETRO3". The title has exactly that key; the value,
    // picture and layout keys put "VALORE ", "IMMAGINE " or "LAYOUT " before it.
    const QString suffix = QStringLiteral("PAR") + QString::number(paragraph) + QStringLiteral("PARAMETRO")
        + QString::number(row);
    const QString title = value(section, suffix);
    const QString values = value(section, QStringLiteral("VALORE ") + suffix);
    const bool hasValue = !createHtmlBlank(values);

    // A picture row is finished here; its layout key is not read.
    if (title == QLatin1String("IMMAGINE;")) {
        const QString picture = createHtmlDropSemicolon(value(section, QStringLiteral("IMMAGINE ") + suffix));
        if (hasValue) {
            righe << QStringLiteral("<Tr>") << QStringLiteral("<td valign=top class=\"Normal\">")
                  << QStringLiteral("<p align=\"center\"><img src=\"") + picture + QStringLiteral("\" ></p>")
                  << QStringLiteral("</td>")
                  << QStringLiteral("<td colspan=\"3\" valign=top class=\"Normal\"><p>")
                         + FormattaValoreParametro(section, values) + QStringLiteral("</p>")
                  << QStringLiteral("</td>") << QStringLiteral("</tr>");
        } else {
            righe << QStringLiteral("<Tr>") << QStringLiteral("<td colspan=\"4\" valign=top class=\"Normal\">")
                  << QStringLiteral("<p align=\"center\"><img src=\"") + picture + QStringLiteral("\"></p>")
                  << QStringLiteral("</td>") << QStringLiteral("</tr>");
        }
        return;
    }

    const QString heading = createHtmlBlank(title) ? QStringLiteral(" ") : FormattaTitoloParametro(title);
    const int layout = indice ? indice->GetIntegerValue(section, QStringLiteral("LAYOUT ") + suffix, 0, 1) : 1;
    righe << QStringLiteral("<Tr>");
    // A title that is blank, or that has an unknown code, gives a cell with a hard space, so the
    // value still stands in its own column.
    if (heading != QLatin1String(" ") && !heading.isEmpty()) {
        righe << (hasValue ? QStringLiteral("<td width=\"64%\" valign=top class=\"Normal\">")
                           : QStringLiteral("<td colspan=\"4\" width=\"64%\" valign=top class=\"Normal\">"));
        righe << (layout == 3 ? QStringLiteral("<p><h1>") + heading + QStringLiteral("</h1></P>")
                              : QStringLiteral("<p>") + heading + QStringLiteral("</P>"));
    } else {
        righe << QStringLiteral("<td  valign=top class=\"Normal\">") << QStringLiteral("<p>&nbsp;</P>");
    }
    righe << QStringLiteral("</td>");
    // A row without a value stays open, as the pages always had it.
    if (!hasValue)
        return;
    // Layout 1 is a plain value, 2 one split into cells and 3 a bold one with a large heading.
    // Another number leaves the value out but still closes the row.
    switch (layout) {
    case 1:
        righe << QStringLiteral("<td colspan=\"3\" valign=top class=\"Normal\"><p>")
                + FormattaValoreParametro(section, values) + QStringLiteral("</p>");
        // The call just above has set stepAttivo and testoStep for this very row, so the test must
        // come after it.
        if (variant == Steps && stepAttivo) {
            bool ok = false;
            const int step = testoStep.toInt(&ok, 10);
            // Step 3 links to index4.htm under the label "STEP3": step n is paragraph n + 2,
            // because paragraph 1 is the introduction. A step that is no number links to
            // index1.htm.
            righe << QStringLiteral("<h3><A href=\"index") + QString::number((ok ? step : 0) + 1)
                    + QStringLiteral(".htm\"><font size=\"3\" >STEP") + testoStep + QStringLiteral("</font></a></h3>");
            stepAttivo = false;
            testoStep.clear();
        }
        righe << QStringLiteral("</td>");
        break;
    case 3:
        righe << QStringLiteral("<td colspan=\"3\" valign=top class=\"Normal\"><p><b>")
                + FormattaValoreParametro(section, values) + QStringLiteral("</b></p>")
              << QStringLiteral("</td>");
        break;
    case 2:
        // Fills celle, which appendCells reads; nothing may format another value between the two
        // calls.
        FormattaValoreParametroDiviso(section, values);
        appendCells();
        break;
    default:
        break;
    }
    righe << QStringLiteral("</tr>");
}

// The widths depend on how many cells there are, so that together they take 36 percent of the
// table, beside the heading's 64.
void TCreateHtml::appendCells()
{
    auto cell = [this](const char* width, const QString& text) {
        righe << QStringLiteral("<td width=\"") + QLatin1String(width) + QStringLiteral("\" valign=top class=\"Normal\"><p>")
                + text + QStringLiteral("</p></td>");
    };
    switch (celle.size()) {
    case 4:
        cell("12%", celle.at(0));
        // The second to fourth cells share one column of double width. Cells begun with a plain
        // value have no blank before them, so such texts join directly.
        cell("24%", celle.at(1) + celle.at(2) + celle.at(3));
        break;
    case 3:
        for (const QString& text : celle)
            cell("12%", text);
        break;
    case 2:
        for (const QString& text : celle)
            cell("18%", text);
        break;
    case 1: {
        // A single value is split at its first blank after the first
        // character: the words before it, then the rest.
        const QString& text = celle.at(0);
        // Starting at 1 passes over the blank that lookUp puts before a text: " Olio motore" is
        // cut at 5 into " Olio" and "motore", and "12 bar" at 2 into "12" and "bar".
        const int blank = text.indexOf(QLatin1Char(' '), 1);
        if (blank > 0) {
            cell("18%", text.left(blank));
            cell("18%", text.mid(blank + 1));
        }
        break;
    }
    default:
        break;
    }
}
