#pragma once

#include <functional>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/sql/session.h"

namespace tessaly {

// Receives the progress of a backup or a restore: the percent done (from the server's STATS
// messages), a request for the next media, and the server's completion message.
class IZanBackupSink {
public:
    virtual ~IZanBackupSink() = default;
    virtual void PercentComplete(const QString& message, int percent) = 0;
    virtual void NextMedia(const QString& message) = 0;
    virtual void Complete(const QString& message) = 0;
};
using IZanRestoreSink = IZanBackupSink;

// Receives the progress of a bulk-copy import.
class IZanBulkCopySink {
public:
    virtual ~IZanBulkCopySink() = default;
    virtual void RowsCopied(const QString& message, int rows) = 0;
    virtual void BatchImported(const QString& message) = 0;
};

// Hands the events of an operation running on a worker thread to a sink on the thread of `context`
// (the GUI thread), queued; events arriving after the context is gone are dropped.
class TQueuedBackupSink : public IZanBackupSink {
public:
    TQueuedBackupSink(IZanBackupSink& target, QObject* context) : m_target(target), m_context(context) {}
    void PercentComplete(const QString& message, int percent) override
    {
        post([this, message, percent] { m_target.PercentComplete(message, percent); });
    }
    void NextMedia(const QString& message) override
    {
        post([this, message] { m_target.NextMedia(message); });
    }
    void Complete(const QString& message) override
    {
        post([this, message] { m_target.Complete(message); });
    }

private:
    void post(std::function<void()> event)
    {
        if (m_context)
            QMetaObject::invokeMethod(m_context.data(), std::move(event), Qt::QueuedConnection);
    }
    IZanBackupSink& m_target;
    QPointer<QObject> m_context;
};

// Turns the server's messages during BACKUP or RESTORE into sink events: "n percent processed."
// (3211) moves the percent, the closing "… successfully processed …" (3014) completes; errors are
// kept for the failure message.
class TBackupMessageSink : public sql::ResultSink {
public:
    explicit TBackupMessageSink(IZanBackupSink* sink) : m_sink(sink) {}
    void columns(const QList<sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>&) override {}
    void rowCount(qint64) override {}
    void message(const sql::ServerMessage& message) override;

    QStringList Errors;

private:
    IZanBackupSink* m_sink;
};

} // namespace tessaly
