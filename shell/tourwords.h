#pragma once
// The Italian words a walk in another language must not show. They come
// from the language's translation source: the words of each Italian text
// that it gives in that language, less every word its translations use too
// (names, codes and words both languages share). A screen of that walk that
// shows one of them shows a text the translation could have given, or one
// that stays Italian by design and says so in an `allow` line.

#include "shell/tourplayer.h"

#include <QSet>
#include <QString>
#include <QStringList>

class TTourWords
{
public:
    // Reads a translation source (.ts); false, with the reason, when the file
    // cannot be read or holds no translated text.
    bool load(const QString& tsPath, QString* error);
    bool isEmpty() const { return m_words.isEmpty(); }
    bool contains(const QString& word) const { return m_words.contains(word.toLower()); }

    // The listed words a text holds, in lower case, each once, in the order
    // they first come.
    QStringList italianWordsIn(const QString& text) const;

    // One finding for each listed word that a shown widget of the screen
    // shows: labels, buttons, fields, group and tab titles, the rows of item
    // views in sight, pages of rich text (the whole page: it scrolls) and the
    // texts widgets paint by themselves. The rule names the word
    // ("italian:<word>"), so an `allow` line lets one word pass.
    QList<TTourPlayer::Finding> findings(QWidget* screen) const;

    // The words of a text: runs of letters.
    static QStringList words(const QString& text);

private:
    QSet<QString> m_words;
};
