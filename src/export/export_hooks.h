#pragma once

#include <QString>

namespace tessaly {

// What an exporter tells about its progress: the number of records, then one step per record.
class TExportProgress {
public:
    virtual ~TExportProgress() = default;
    virtual void SetMaximum(int records) = 0;
    virtual void Step() = 0;
};

// Where the lines of a clipboard export are collected, and how they reach the clipboard.
class TExportClipboard {
public:
    virtual ~TExportClipboard() = default;
    virtual void Clear() = 0;
    virtual void AppendLine(const QString& line) = 0;
    // Puts every collected line on the clipboard.
    virtual void CopyAll() = 0;
};

// Lets pending window messages run between two records (so that Cancel can be pressed).
class TMessagePump {
public:
    virtual ~TMessagePump() = default;
    virtual void ProcessMessages() = 0;
};

} // namespace tessaly
