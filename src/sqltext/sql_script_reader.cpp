#include "sqltext/sql_script_reader.h"

#include <QIODevice>

namespace tessaly {

namespace {

std::unique_ptr<QStringDecoder> WindowsDecoder()
{
    auto decoder = std::make_unique<QStringDecoder>("windows-1252");
    if (!decoder->isValid())
        decoder = std::make_unique<QStringDecoder>(QStringDecoder::Latin1);
    return decoder;
}

// Whether the text ends inside a UTF-8 sequence: a lead byte whose continuation bytes never came.
bool EndsInCutSequence(const QByteArray& tail)
{
    for (qsizetype back = 1; back <= 4 && back <= tail.size(); ++back) {
        const auto byte = quint8(tail[tail.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the lead is further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

// The decoder a byte-order mark at the start of the text names; none without a mark.
std::unique_ptr<QStringDecoder> DecoderForByteOrderMark(const QByteArray& head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
    if (head.startsWith("\xFF\xFE"))
        return std::make_unique<QStringDecoder>(QStringDecoder::Utf16LE);
    if (head.startsWith("\xFE\xFF"))
        return std::make_unique<QStringDecoder>(QStringDecoder::Utf16BE);
    return nullptr;
}

} // namespace

TSQLScriptReader::TSQLScriptReader(QIODevice& device, const QString& terminator)
    : m_device(device)
    , m_splitter(terminator)
{
}

TSQLScriptReader::~TSQLScriptReader() = default;

void TSQLScriptReader::ChooseEncoding()
{
    if (m_device.isSequential()) {
        const QByteArray whole = m_device.readAll();
        m_atEnd = true;
        if ((m_decoder = DecoderForByteOrderMark(whole))) {
            m_buffer = m_decoder->decode(whole);
            return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        m_buffer = utf8.decode(whole);
        if (utf8.hasError())
            m_buffer = WindowsDecoder()->decode(whole);
        m_decoder = std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
        return;
    }
    // a byte-order mark names the encoding (UTF-16 as Windows tools save scripts, or UTF-8)
    if ((m_decoder = DecoderForByteOrderMark(m_device.peek(3))))
        return;
    QStringDecoder probe(QStringDecoder::Utf8);
    QByteArray block;
    QByteArray last;
    bool valid = true;
    while (valid && !(block = m_device.read(BlockSize)).isEmpty()) {
        (void)QString(probe.decode(block));
        valid = !probe.hasError();
        last = block;
    }
    valid = valid && !EndsInCutSequence(last);
    if (!m_device.seek(0))
        m_error = m_device.errorString();
    m_decoder = valid ? std::make_unique<QStringDecoder>(QStringDecoder::Utf8) : WindowsDecoder();
}

void TSQLScriptReader::ReadBlock()
{
    QByteArray block(BlockSize, Qt::Uninitialized);
    const qint64 got = m_device.read(block.data(), BlockSize);
    if (got <= 0) {
        if (got < 0)
            m_error = m_device.errorString();
        m_atEnd = true;
        return;
    }
    block.truncate(got);
    // the lines already handed out leave the buffer before it grows
    m_buffer.remove(0, m_lineStart);
    m_lineStart = 0;
    m_buffer += m_decoder->decode(block);
}

bool TSQLScriptReader::TakeLine(QStringView& line)
{
    const qsizetype n = m_buffer.size();
    for (qsizetype i = m_lineStart; i < n; ++i) {
        const QChar c = m_buffer[i];
        if (c != u'\r' && c != u'\n')
            continue;
        qsizetype next = i + 1;
        if (c == u'\r') {
            // a CR at the end of the block may be the first half of CR LF
            if (next == n && !m_atEnd)
                return false;
            if (next < n && m_buffer[next] == u'\n')
                ++next;
        }
        line = QStringView(m_buffer).mid(m_lineStart, i - m_lineStart);
        m_lineStart = next;
        return true;
    }
    return false;
}

bool TSQLScriptReader::Next(QString& batch)
{
    if (!m_decoder)
        ChooseEncoding();
    while (!m_finished && m_error.isEmpty()) {
        QStringView line;
        while (TakeLine(line))
            if (m_splitter.AddLine(line, batch))
                return true;
        if (!m_atEnd) {
            ReadBlock();
            continue;
        }
        // the text after the last line break is a line of its own
        m_finished = true;
        const bool closed = m_splitter.AddLine(QStringView(m_buffer).mid(m_lineStart), batch);
        m_buffer.clear();
        m_lineStart = 0;
        if (closed)
            return true;
    }
    if (!m_finished || m_closed)
        return false;
    m_closed = true;
    return m_splitter.Finish(batch);
}

} // namespace tessaly
