#pragma once
// The value editor of the configuration form: a three-button box (accept,
// cancel, restore the default) showing a setting's name and one control
// chosen by the setting's type. The line field holds the value at all
// times; the check box, the radio buttons and the choice list mirror it and
// write into it. The same box asks for a protection level's password.
//
// Keys act on release: Return or Enter accepts (1), Esc cancels (0) also
// while a password prompt hides the cancel button, F11 restores the
// default, Up and Down take the line of the choice list they walk. The
// arrows toggle a boolean value on their press, once a stroke.

#include "config/tconfig_types.h"
#include "widgets/tmessagebox.h"

#include <QStringList>

#include <map>

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TLineEdit;

class TModifyParameter : public TMessageBox
{
    Q_OBJECT
public:
    TModifyParameter(QWidget* parent, const QString& imagesDir, float scale);
    ~TModifyParameter() override;

    // The type a model word names (any case); eParamUnknown for other words.
    static tModifyParameterType getParameterTypeFromString(const QString& word);

    using TMessageBox::init;
    void init() override;

    void setParameterType(tModifyParameterType type);
    tModifyParameterType parameterType() const { return m_type; }
    void setInputPassword(bool on);
    void setLabelText(const QString& text);
    void setDefaultParameterValue(const QString& value);
    QString defaultParameterValue() const { return m_default; }
    void setCurrentParameterValue(const QString& value);
    QString getParameterValue() const;
    void setConfigurationList(const QString& list);
    void insertListValues(const QString& list);
    void setSectionList(const QString& list);
    QString getSectionValue() const;

    // The controls, for whoever drives the box by keys.
    TLineEdit* valueField() const { return leParameterValue; }
    QCheckBox* booleanBox() const { return chkBooleanParameterValue; }
    QButtonGroup* choiceGroup() const { return m_choiceGroup; }
    QScrollArea* choiceView() const { return checkList; }
    QListWidget* choiceList() const { return m_pLstbxConfigurationList; }
    TLabel* nameLabel() const { return lblParameterName; }
    TLabel* passwordPicture() const { return lblPassword; }
    TLabel* serialPicture() const { return lblSerial; }

public slots:
    void leParameterValue_textChanged(const QString& text);
    void chkBooleanParameterValue_toggled(bool on);
    void btngrpCheckList_Clicked(int id);
    void lstbxConfigurationList_clicked(QListWidgetItem* item);
    // No virtual keyboard is ever shown; the slots keep the value field in
    // step with one that would be.
    void showVirtualKeyboard() {}
    void hideVirtualKeyboards() {}
    void showVirtualNumericKeyboard() {}
    void hideVirtualKeyboard() {}
    void hideVirtualNumericKeyboard() {}
    void virtualKeyboard_textChanged(const QString& text);
    void virtualKeyboard_cursorMoved(int position);
    void virtualKeyboard_enterPressed();
    void virtualNumericKeyboard_textChanged(const QString& text);
    void virtualNumericKeyboard_cursorMoved(int position);
    void virtualNumericKeyboard_enterPressed();
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;
    void Button3_clicked(QString name) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int S(int value) const;
    void showControls();
    void toggleBoolean();
    void takeChoiceListLine();
    void setBooleanShown(bool on);

    void keyAccept();
    void keyChoiceList();
    void keyDefault();
    void keyCancel();
    void keyUpDown();

    QString m_default;
    QStringList m_sectionValues;
    tModifyParameterType m_type = eParamUnknown;
    bool m_forwardingToField = false;
    int m_designWidth = 560;
    int m_designHeight = 520;
    // Null until the constructor makes them: the base's labels already send
    // their events to eventFilter while the constructor runs.
    TLabel* lblParameterName = nullptr;
    TLineEdit* leParameterValue = nullptr;
    QCheckBox* chkBooleanParameterValue = nullptr;
    QButtonGroup* m_choiceGroup = nullptr;
    QWidget* buttonGroupCheckList = nullptr;
    QVBoxLayout* m_choiceColumn = nullptr;
    QScrollArea* checkList = nullptr;
    QListWidget* m_pLstbxConfigurationList = nullptr;
    TLabel* lblPassword = nullptr;
    TLabel* lblSerial = nullptr;

    using KeyHandler = void (TModifyParameter::*)();
    static const std::map<int, KeyHandler>& keyTable();
};
