#pragma once

#include <QList>
#include <QString>

#include "foundation/message_box.h"

namespace tessaly::test_support {

// Installs itself as the message-box hook for its lifetime and records every box shown.
class RecordingMessageBox {
public:
    struct Box {
        MessageBoxKind kind;
        QString text;
    };

    RecordingMessageBox()
    {
        m_previous = SetMessageBoxHook([this](MessageBoxKind kind, const QString& text) {
            boxes.append({kind, text});
        });
    }
    ~RecordingMessageBox() { SetMessageBoxHook(std::move(m_previous)); }
    RecordingMessageBox(const RecordingMessageBox&) = delete;
    RecordingMessageBox& operator=(const RecordingMessageBox&) = delete;

    QList<Box> boxes;

private:
    MessageBoxHook m_previous;
};

} // namespace tessaly::test_support
