/*
 * Builds the explorer model for a window title by asking each family's maker in turn; the first
 * non-null model wins, and the object explorer is the fallback.
 */
#include "shell/explorers/explorer_models.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>

namespace tessaly {

std::unique_ptr<ExplorerModel> MakeExplorerModel(const QString& title)
{
    if (auto model = MakeServerLevelExplorer(title))
        return model;
    if (auto model = MakeFolderExplorer(title))
        return model;
    if (auto model = MakeSecurityExplorer(title))
        return model;
    if (auto model = MakeJobsExplorer(title))
        return model;
    return MakeObjectExplorer(title);
}

namespace explorer_rows {

QString DateText(const QVariant& value)
{
    const QDateTime time = value.toDateTime();
    // A value that is not a valid date and time is shown as its own text.
    return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : value.toString();
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString SizeText(const QString& type, int length, int precision, int scale)
{
    const QString t = type.toLower();
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric"))
        return QStringLiteral("%1 (%2,%3)").arg(length).arg(precision).arg(scale);
    // nchar and nvarchar lengths are halved, so 20 shows as 10; zero or negative lengths pass
    // unchanged.
    if (t == QLatin1String("nchar") || t == QLatin1String("nvarchar"))
        return QString::number(length > 0 ? length / 2 : length);
    return QString::number(length);
}

} // namespace explorer_rows

} // namespace tessaly
