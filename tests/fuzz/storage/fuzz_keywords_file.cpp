// Loads arbitrary bytes as a keywords file through the keyword set itself.
#include <cstddef>
#include <cstdint>
#include <QFile>
#include <QTemporaryDir>

#include "keywords/pm_keywords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The folder is static, so it lasts the whole fuzzing run and each input overwrites the same
    // file rather than making a new folder per run.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mssql.kwd"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    tessaly::TPMKeywords keywords;
    if (keywords.LoadFromFile(path)) {
        int total = 0;
        for (int i = 0; i < keywords.Count(); ++i)
            total += int(keywords.Categories(i)->Keywords().size());
        // Only a file that loads is checked: the keyword counts of all categories must add up to
        // the set's own total.
        if (total != keywords.Total())
            __builtin_trap();
    }
    return 0;
}
