// Ini files: loaded in both key modes, every section and key read with every
// typed getter, written back.
#include "core/tinifiles.h"
#include "fuzz/fuzzsupport.h"

#include <QColor>
#include <QDate>
#include <QFont>

// Writes the input to a file and parses it once per key mode, then walks the sections and keys
// that the reader itself reports and asks every getter for each pair. The checks cover only the
// section count and the length of the bounded string copy.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QByteArray in = bytesOf(data, size);
    const QString dir = freshFolder(QStringLiteral("ini"));
    const QString file = dir + QStringLiteral("/in.ini");
    writeFile(file, in);
    for (bool plain : {false, true}) {
        TIniFiles ini(file, plain);
        // The bound allows one section beyond the byte count, so an empty input may still report
        // one.
        require(ini.sections() <= unsigned(in.size()) + 1, "more sections than bytes");
        QStringList sections;
        ini.readAllSections(&sections);
        // At most 16 sections of 16 keys are read, 256 pairs per mode, which bounds the work on
        // large inputs.
        for (const QString& section : sections.mid(0, 16)) {
            QStringList keys;
            ini.readAllKey(section, &keys);
            for (const QString& key : keys.mid(0, 16)) {
                ini.GetStringValue(section, key, QStringLiteral("d"));
                ini.GetUtf8StringValue(section, key, QStringLiteral("d"));
                ini.GetIntegerValue(section, key, 0, 1);
                ini.GetColorValue(section, key, QColor(Qt::red));
                ini.GetFontValue(section, key, QFont());
                ini.GetDateValue(section, key, QDate());
                ini.GetDoubleValue(section, key, 0.0);
                ini.GetBooleanValue(section, key, false);
                char out[8];
                // The default takes 7 characters plus the terminator, exactly the 8 bytes of the
                // buffer, so longer values must be cut.
                ini.GetStringValue(section.toLatin1().constData(), key.toLatin1().constData(), "default", out,
                                   sizeof out);
                require(qstrlen(out) < sizeof out, "value overran its buffer");
            }
        }
        // Output goes to another name, so the second mode still parses the original input.
        ini.WriteToFile(dir + QStringLiteral("/out.ini"));
    }
    return 0;
}
