#include "widgets/messageboxes.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "widgets/tmessagebox.h"

#include <QPointer>

#include <utility>

namespace messagebox {

std::unique_ptr<TMessageBox> make(QWidget* parent, int height, int buttonCode, const QString& caption,
                                  const QString& text, int width)
{
    auto box = std::make_unique<TMessageBox>(parent, strImagesPath, width, height, scalefactory, buttonCode, 0, true);
    box->init(true, true, true, true);
    box->setCaption(caption);
    box->setText(text, false);
    box->moveCenterParentWidget(false);
    return box;
}

int run(std::unique_ptr<TMessageBox> owned)
{
    // A box taken with its parent during the run is not deleted again.
    QPointer<TMessageBox> box = owned.release();
    const int answer = box->exec();
    delete box.data();
    return answer;
}

std::optional<int> ask(std::unique_ptr<TMessageBox> box)
{
    Guarded<TMessageBox> guarded(std::move(box));
    return guarded.run();
}

int warn(QWidget* parent, int height, const QString& text, int buttonCode, int width)
{
    return run(make(parent, height, buttonCode, translated("Attenzione"), text, width));
}

std::unique_ptr<TMessageBox> showWait(QWidget* parent, int height, int buttonCode)
{
    auto box = make(parent, height, buttonCode, translated("Attendere prego"), translated("Caricamento dati\nin corso..."));
    box->setWaitCursorOnShow(true);
    box->show();
    return box;
}

} // namespace messagebox
