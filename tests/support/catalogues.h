#pragma once
// A form reads its session's catalogues on a thread of their own, also
// while it is being built: a test that names them (or the texts made from
// them) right after building or re-texting a form waits for them first.
// Catalogue fixtures of the largest size an archive may unpack to.

#include "core/util.h"

#include <QByteArray>
#include <QTest>

namespace testsupport {

// A form that reads a configuration of its own off the GUI thread (the
// diagnosis form's "tipo") has it read too.
template <class Form>
auto configurationIn(const Form* form, int) -> decltype(form->tipoReading(), bool())
{
    return !form->tipoReading();
}
template <class Form>
bool configurationIn(const Form*, long)
{
    return true;
}

// Use as QVERIFY(testsupport::cataloguesIn(form)): true once no load of the
// form's catalogues (nor of its own configuration) runs, their steps (the
// form's texts, a waiting run) taken. The time is QTRY's default raised for a loaded machine unpacking
// the largest archives; it only bounds a load that never ends.
template <class Form>
[[nodiscard]] bool cataloguesIn(const Form* form, int timeoutMs = 120000)
{
    return QTest::qWaitFor(
        [form] { return !form->session()->cataloguesLoading() && configurationIn(form, 0); }, timeoutMs);
}

// The form once its catalogues are in, for a test's form-building helper
// that cannot verify (a load that never ends fails the test).
template <class Form>
Form* withCatalogues(Form* form)
{
    if (!cataloguesIn(form))
        QTest::qFail("the form's catalogues never came in", __FILE__, __LINE__);
    return form;
}

// One record of a fixed-width catalogue: the code right-justified in 8, the
// texts padded to their fields, each closed by ";", blanks to the width.
inline QByteArray catalogueRecord(const QByteArray& code, const QByteArray& shortText, int shortWidth, int width)
{
    QByteArray r = code.rightJustified(8, ' ') + ';' + shortText.leftJustified(shortWidth - 1, ' ', true) + ';';
    r += QByteArray(width - 1 - r.size(), ' ');
    return r + '\n';
}

// Records with ascending codes ("<word> <code>") until the content is as
// large as an archive may unpack to.
inline QByteArray largestCatalogue(int shortWidth, int width, bool hex, const QByteArray& word)
{
    QByteArray text;
    text.reserve(int(kMaxPlainBytes));
    for (qint64 code = 1; text.size() + width <= kMaxPlainBytes; ++code)
        text += catalogueRecord(QByteArray::number(code, hex ? 16 : 10).toUpper(),
                                word + ' ' + QByteArray::number(code), shortWidth, width);
    return text;
}

} // namespace testsupport
