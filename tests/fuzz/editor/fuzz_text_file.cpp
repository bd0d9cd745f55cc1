// Decodes arbitrary bytes as an editor's text file, scans every line for highlighting, and checks
// that a text read from a file encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/editor/highlight_rules.h"
#include "platform/editor/text_file.h"

using namespace tessaly::editor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TextFileFormat format;
    const QString text = TextFile::Decode(bytes, &format);

    static HighlightRules rules = [] {
        HighlightRules r;
        HighlightStyle style;
        r.AddStartStopKey(QStringLiteral("--"), QStringLiteral("\n"), true, style);
        r.AddStartStopKey(QStringLiteral("/*"), QStringLiteral("*/"), false, style);
        r.AddStartStopKey(QStringLiteral("'"), QStringLiteral("'"), false, style);
        r.AddKeyword(QStringLiteral("SELECT"), style);
        style.wholeWords = false;
        r.AddKeyword(QStringLiteral("xp_"), style);
        return r;
    }();
    int state = 0;
    QList<HighlightSpan> spans;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        spans.clear();
        state = rules.ScanLine(line, state, &spans);
        for (const HighlightSpan& s : spans)
            if (s.start < 0 || s.length <= 0 || s.start + s.length > line.size())
                std::abort();
    }

    // Text in one line-break style re-encodes to the very bytes it came from (UTF-16 input of an
    // odd length, broken surrogates and mixed line breaks cannot round-trip and are left out).
    const bool uniformBreaks = format.crlf ? !bytes.contains("\n\n") && bytes.count('\n') == bytes.count("\r\n")
                                           : !bytes.contains('\r');
    if (format.encoding == TextFileFormat::Encoding::Windows1252 && uniformBreaks && TextFile::Encode(text, format) != bytes)
        std::abort();
    return 0;
}
