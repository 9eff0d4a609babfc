#pragma once
// The technical-data level files of the start form ("/ipdata/dati_<n>.xml"):
// nested entries brand, model, type, year, fuel and ipdata, each named by its
// attribute "name", with the text lines found inside them. The handler hangs
// every entry it reads below the current entry (or into the top-level list
// when there is none), so a caller can load one level below an entry it
// already has.

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;
class QXmlStreamAttributes;

class TIP_DataItem
{
public:
    TIP_DataItem(const QString& name, TIP_DataItem* parent) : strName(name), parent(parent) {}
    ~TIP_DataItem() { qDeleteAll(subItems); }
    TIP_DataItem(const TIP_DataItem&) = delete;
    TIP_DataItem& operator=(const TIP_DataItem&) = delete;

    QString strName;
    TIP_DataItem* parent;             // not owned
    QList<TIP_DataItem*> subItems;    // owned
    QStringList lines;
};

class TXmlIpDataHandler
{
public:
    TXmlIpDataHandler() = default;

    // Where top-level entries go (not owned; the caller deletes its entries).
    void setList(QList<TIP_DataItem*>* list) { m_list = list; }
    // The entry whose sub-entries are being loaded, or null.
    void setCurrentItem(TIP_DataItem* item) { m_current = item; }
    TIP_DataItem* currentItem() const { return m_current; }

    bool startElement(const QString& qName, const QXmlStreamAttributes& attributes);
    bool endElement(const QString& qName);
    bool characters(const QString& text);

    // Reads a whole file through the handler; the reading stops at the first
    // error and what came before stays. False on an error.
    bool parse(const QByteArray& xml);
    bool parse(QIODevice* device);

    static bool isEntryElement(const QString& qName);

private:
    QList<TIP_DataItem*>* m_list = nullptr;
    TIP_DataItem* m_current = nullptr;
    TIP_DataItem* m_base = nullptr;   // the current entry when parsing began
    int m_depth = 0;                  // entries opened by this parse
};
