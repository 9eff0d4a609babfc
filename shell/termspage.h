#pragma once
// The terms of use of the functions that talk to a control unit (diagnosis,
// service functions, setups): shown until the user has accepted them once.
// The acceptance is kept in <data>plugins/diagnosi/agreement.ini, section
// "agreement", key "read".

#include <QString>

class QWidget;

namespace termspage {

// What to do when the installation has no terms file for the language.
enum class WithoutTerms {
    ShowEmpty,  // the page is shown all the same, with no text
    Skip,       // no page; the terms count as not accepted, nothing is written
};

QString agreementFile();
QString termsFile();

// True when the terms were accepted before or are accepted now on the page
// (caption as given, translated by the caller); an acceptance is recorded.
// A refusal records nothing, so the page comes back the next time.
bool termsAccepted(QWidget* parent, const QString& caption, WithoutTerms missing);

} // namespace termspage
