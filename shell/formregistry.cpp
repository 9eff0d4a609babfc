/*
 * Keeps one process-wide set of form constructors and one scan-dialog hook behind plain functions.
 * The setters fill it, and build() and runScanDialog() check for an empty slot before they call
 * into it.
 */
#include "shell/formregistry.h"

#include <array>

QString strCliente;

namespace {

struct Registry
{
    std::array<TFormRegistry::Factory, TFormRegistry::KindCount> factories;
    TFormRegistry::ScanDialog scanDialog;
};

Registry& registry()
{
    // Made on the first call, so a setter may run even before main() starts.
    static Registry r;
    return r;
}

bool validKind(TFormRegistry::Kind kind)
{
    return kind >= 0 && kind < TFormRegistry::KindCount;
}

} // namespace

namespace TFormRegistry {

void setFactory(Kind kind, Factory factory)
{
    if (validKind(kind))
        registry().factories[kind] = std::move(factory);
}

bool hasFactory(Kind kind)
{
    return validKind(kind) && bool(registry().factories[kind]);
}

QGenericForm* build(Kind kind, QWidget* parent, const QByteArray& pluginDirectory)
{
    // Covers an out-of-range kind as well as an empty slot; calling an empty std::function would
    // throw.
    if (!hasFactory(kind))
        return nullptr;
    return registry().factories[kind](parent, pluginDirectory);
}

void setScanDialog(ScanDialog dialog)
{
    registry().scanDialog = std::move(dialog);
}

bool hasScanDialog()
{
    return bool(registry().scanDialog);
}

int runScanDialog(QWidget* parent, const QString& title)
{
    if (!registry().scanDialog)
        return -1;
    return registry().scanDialog(parent, title);
}

void clear()
{
    for (Factory& f : registry().factories)
        f = Factory();
    registry().scanDialog = ScanDialog();
}

} // namespace TFormRegistry
