#pragma once

#include <memory>

#include "shell/explorers/explorer_model.h"

namespace tessaly {

// The model of the explorer with a title ("Tables Explorer"), as the object-kind table names it;
// none for explorers that come with later windows (security, jobs, activity).
std::unique_ptr<ExplorerModel> MakeExplorerModel(const QString& title);

// Helpers the concrete explorers share.
namespace explorer_rows {
// A date and time as the explorers show it (the locale's short format, which the date sort reads).
QString DateText(const QVariant& value);
QString BoolText(bool value);
// A column's size cell: characters for character types, "precision,scale" for exact numerics.
QString SizeText(const QString& type, int length, int precision, int scale);
} // namespace explorer_rows

// "2000 (Internal 8.0)" for a version code of 16 and server version 8.0; "Unknown" for code 0.
QString ServerVersionText(int versionCode, int major, int minor);

// One maker per explorer family, each in its own file.
std::unique_ptr<ExplorerModel> MakeServerLevelExplorer(const QString& title);
std::unique_ptr<ExplorerModel> MakeFolderExplorer(const QString& title);
std::unique_ptr<ExplorerModel> MakeObjectExplorer(const QString& title);
std::unique_ptr<ExplorerModel> MakeSecurityExplorer(const QString& title);
std::unique_ptr<ExplorerModel> MakeDatabaseSecurityExplorer(const QString& title);
std::unique_ptr<ExplorerModel> MakeJobsExplorer(const QString& title);

} // namespace tessaly
