#pragma once
// The choice of the user-interface language: one row per language installed
// in language.ini, with its flag and its name in its own script, the
// language in force preselected. Confirming answers the language number N
// (section "lingua" + N), Esc answers -1. The box only reads the file.

#include "widgets/tmessagebox.h"

class QApplication;
class QListWidget;
class TIniFiles;

class TLinguaBox : public TMessageBox
{
    Q_OBJECT
public:
    TLinguaBox(QWidget* parent, QApplication* application, const QString& imageDir, float scale,
               const QString& caption, int buttons);
    ~TLinguaBox() override;

    using TMessageBox::init;
    void init() override;

    int selectedRow() const { return m_selected; }
    QListWidget* languageList() const { return lstbxLanguages; }

    // The caller's open language.ini (section-prefixed keys); the caller
    // keeps it. Null: the box reads language.ini of the working directory.
    TIniFiles* languageIni = nullptr;
    // The number of the language in force, the row the box starts on; 0:
    // [selected] currentLanguage of the file (a start argument may have
    // chosen another language than the one stored).
    int languageInForce = 0;

public slots:
    void selectLanguage(int row);
    void Button1_clicked(QString name) override;

signals:
    void ButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildList(TIniFiles* ini);

    QListWidget* lstbxLanguages = nullptr;
    int m_selected = -1;
    bool m_listShown = false;
    bool m_forwarding = false;
};
