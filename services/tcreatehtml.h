#pragma once
// Builder of the information pages: turns a page description ("index.dat",
// an ini file of codes and key names) and four text lists of a language
// into numbered HTML pages index0.htm, index1.htm ... written beside the
// description, one per paragraph. Two variants: `create` for the general
// data, maintenance and TPMS pages, `create_VQ_INSIDE` for step procedures,
// whose first page introduces the procedure and whose values may link to
// another step.
//
// Text lists are lines "code$text$" (units: "code$text" to the line end),
// and all four must be there: without one, the first page says which list
// is missing and is the only page written.
// read and pages written as Latin-1. A code takes the text of the first
// line that begins with the code followed by "$"; each list is indexed by
// code once per build.
//
// No GUI; the caller holds a builder on the stack for one build.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TIniFiles;

// One text list: the file's bytes as read, its non-empty lines as views
// into them, and the first line of every code (the text before a line's
// first "$").
class TCreateHtmlTextList
{
public:
    void clear();
    // False when the file cannot be read (the list stays empty).
    bool load(const QString& path);
    bool isEmpty() const { return m_lines.isEmpty(); }
    int size() const { return int(m_lines.size()); }
    QString line(int index) const { return QString::fromLatin1(m_lines.at(index)); }
    // Text of the code's line, or a null string when the list has none:
    // after the code and its "$", up to the next "$" (to the line's end
    // for units).
    QString textOf(const QString& code, bool toLineEnd) const;

private:
    QByteArray m_text;
    QList<QByteArrayView> m_lines;
    QHash<QByteArrayView, int> m_index;
};

class TCreateHtml
{
public:
    TCreateHtml();
    ~TCreateHtml();
    TCreateHtml(const TCreateHtml&) = delete;
    TCreateHtml& operator=(const TCreateHtml&) = delete;

    // Both answer srcDir + "/index0.htm" in every case, also when nothing
    // could be written. textDir is given without a final "/".
    QString create(const QString& srcDir, const QString& textDir);
    QString create_VQ_INSIDE(const QString& srcDir, const QString& textDir);
    // The pages the last create wrote, in order: what a viewer that leaves
    // may remove again, and nothing else of their folder.
    QStringList writtenPages() const { return m_writtenPages; }
    // A page is written only under a name that is free or that holds a
    // page a build wrote: the pages built in a folder are recorded there
    // (kPagesRecord, filerecord) as they are written, so a technician's
    // "index1.htm" is never written over (that page is left out), also
    // when a build killed before its page took the name left the name
    // recorded, while a page an earlier run left, killed before it could
    // remove it, is built again.
    static const QString kPagesRecord;
    // Removes built pages (paths as writtenPages gives them) and their
    // names from the records; a record left empty goes.
    static void removePages(const QStringList& pages);

    // Lines of the first page's head, appended to `righe`.
    void IntestazioneHTML();
    void IntestazioneHTML_VQ_INSIDE();
    // Lines of the paragraph of page `page` (paragraph page + 1), or of every
    // paragraph with -1; clears `altrePagine` after the last paragraph.
    void ParagrafiHTML(int page);
    void ParagrafiHTML_VQ_INSIDE(int page);

    // " text" for every code of the list; empty when one code has no line.
    QString CercaTraduzione(const QString& codes, bool unit) const;
    QString FormattaTitoloParametro(const QString& codes) const;
    QString FormattaValoreParametro(const QString& section, const QString& keys);
    void FormattaValoreParametroDiviso(const QString& section, const QString& keys);

    // Empties and refills the four text lists (and their indexes) from
    // textDir; a list whose file cannot be read stays empty and is named in
    // listeMancanti.
    void caricaTesti(const QString& textDir);
    // Opens `indice` on a description (a missing file reads as empty).
    void apriIndice(const QString& path);

    // More paragraphs or rows than this count as this many, so a damaged
    // count cannot make a build run without end.
    static constexpr int kMaxCount = 999;

    std::unique_ptr<TIniFiles> indice;
    QStringList righe;
    QStringList celle;
    TCreateHtmlTextList testiGenerici;
    TCreateHtmlTextList testiParagrafi;
    TCreateHtmlTextList testiParametri;
    TCreateHtmlTextList testiUnitaMisura;
    QString testoStep;
    bool stepAttivo = false;
    bool altrePagine = false;
    // The files of the text lists the last caricaTesti could not read. A
    // page built without them would show its values without their names
    // and units: the build writes instead a first page alone that names
    // them.
    QStringList listeMancanti;

private:
    enum Variant { Info, Steps };
    QString build(const QString& srcDir, const QString& textDir, Variant variant);
    bool writePage(const QString& path);
    void appendMissingListsPage(const QString& textDir);
    void appendParagraph(int paragraph, Variant variant);
    void appendRow(const QString& section, int paragraph, int row, Variant variant);
    void appendCells();
    void appendTitleTable();
    void appendPictureLine();
    QString value(const QString& section, const QString& key) const;
    int count(const QString& section, const QString& key) const;
    // The text of a code: " " + text, or a null string when no list has it.
    QString lookUp(const QString& code, bool unit) const;

    QStringList m_writtenPages;
};
