#pragma once
// The road-test form: records the values of the selected system while the
// vehicle is driven, or replays a recording.
//
// For now drawn wholly from its UI description; it keeps the recording to
// replay.

#include "shell/describedform.h"

class TRoadTestForm : public TDescribedForm
{
    Q_OBJECT
public:
    TRoadTestForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TRoadTestForm() override;

    QString nomeFile() const { return m_nomeFile; }

public slots:
    // The recording that the next runPlugin(1) replays.
    void setNomeFile(QString file);

private:
    QString m_nomeFile;
};
