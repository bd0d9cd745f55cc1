/*
 * Turns text into a hex-digit form and back. Scramble emits a random seed byte, then chains each
 * UTF-8 byte into the previous output byte using the modulus and a cyclic key byte. Unscramble
 * reads the digit pairs back and walks the same chain. Both depend only on the Parameters fixed at
 * construction, which the constructor brings into range, so a file can be read only with the
 * parameters it was written with. FromSettings overlays stored values onto the built-in ones.
 */
#include "connections/field_scrambler.h"

#include <QRandomGenerator>

#include "platform/settings/registry.h"
#include "platform/storage/tagged_value.h"

namespace tessaly {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Gives the value of one hex digit in either case, or -1 for any other character; Unscramble uses
// the -1 to reject the text.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}
} // namespace

TFieldScrambler::Parameters TFieldScrambler::Defaults()
{
    return {QByteArrayLiteral("Zq4#Tm9w"), 256, 7};
}

const QString& TFieldScrambler::SettingsKey()
{
    static const QString key = QStringLiteral("\\Software\\Korvane\\Tessaly\\3.4\\Connections");
    return key;
}

// Each value falls back separately. A missing key under the settings path yields all the built-in
// values, and an empty stored key string keeps the built-in key rather than an empty one.
TFieldScrambler::Parameters TFieldScrambler::FromSettings(const QString& settingsFile)
{
    Parameters p = Defaults();
    settings::Registry reader(settingsFile);
    if (!reader.OpenKey(SettingsKey(), false))
        return p;
    const QString key = reader.ReadString(QStringLiteral("Scrambler Key"), QString::fromLatin1(p.key));
    if (!key.isEmpty())
        p.key = key.toUtf8();
    p.modulus = reader.ReadInteger(QStringLiteral("Scrambler Modulus"), p.modulus);
    p.shift = reader.ReadInteger(QStringLiteral("Scrambler Shift"), p.shift);
    return p;
}

TFieldScrambler::TFieldScrambler(const Parameters& parameters) : m_params(parameters)
{
    // A non-empty key is required because Scramble and Unscramble index it modulo its size.
    // Modulus is clamped to 2..256 and shift is folded into 0..255, so -3 becomes 253.
    if (m_params.key.isEmpty())
        m_params.key = Defaults().key;
    m_params.modulus = qBound(2, m_params.modulus, 256);
    m_params.shift = ((m_params.shift % 256) + 256) % 256;
}

QString TFieldScrambler::Scramble(const QString& text) const
{
    const QByteArray bytes = text.toUtf8();
    const QByteArray& key = m_params.key;
    // The global generator is seeded once per process, so two saves in one clock tick differ.
    int prev = int(QRandomGenerator::global()->bounded(256));
    QString out;
    out.reserve(2 + 2 * bytes.size());
    // put writes a byte as two uppercase hex digits, each character code raised by shift and
    // wrapped to 8 bits; with shift 1, 0x3C becomes "4D".
    auto put = [&](int value) {
        out.append(QChar(char16_t((kHexDigits[(value >> 4) & 0xF] + m_params.shift) & 0xFF)));
        out.append(QChar(char16_t((kHexDigits[value & 0xF] + m_params.shift) & 0xFF)));
    };
    put(prev);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int p = static_cast<unsigned char>(bytes[i]);
        const int k = static_cast<unsigned char>(key[i % key.size()]);
        // Worked example with modulus 256: prev 0x10, p 0x41 and k 0x05 give 0x51 xor 0x05 = 0x54,
        // which also becomes prev for the next byte.
        prev = (((prev + p) % m_params.modulus) ^ k) & 0xFF;
        put(prev);
    }
    return out;
}

QString TFieldScrambler::Unscramble(const QString& scrambled) const
{
    if (scrambled.isEmpty())
        return QString();
    // Each byte takes two characters, so an odd length cannot be a scrambled form; an empty text
    // is read as an empty string.
    if (scrambled.size() % 2 != 0)
        throw storage::EStreamError("invalid scrambled text: odd length");
    std::vector<int> values;
    values.reserve(std::size_t(scrambled.size() / 2));
    for (qsizetype i = 0; i < scrambled.size(); i += 2) {
        const int hi = hexValue(char16_t((scrambled[i].unicode() - m_params.shift) & 0xFF));
        const int lo = hexValue(char16_t((scrambled[i + 1].unicode() - m_params.shift) & 0xFF));
        // After the shift is removed, both characters must be hex digits, and the original
        // characters must fit in 8 bits, since the shift was applied within 8 bits.
        if (hi < 0 || lo < 0 || scrambled[i].unicode() > 0xFF || scrambled[i + 1].unicode() > 0xFF)
            throw storage::EStreamError("invalid scrambled text: not a hexadecimal number");
        values.push_back(hi * 16 + lo);
    }
    const QByteArray& key = m_params.key;
    QByteArray plain;
    plain.reserve(qsizetype(values.size()) - 1);
    // values[0] is the random seed and yields no text, and output byte i pairs with key byte i-1
    // as in Scramble's loop. With the example above, 0x54 xor 0x05 gives 0x51, and 0x51 minus prev
    // 0x10 gives 0x41.
    int prev = values[0];
    for (std::size_t i = 1; i < values.size(); ++i) {
        const int b = values[i];
        const int k = static_cast<unsigned char>(key[qsizetype((i - 1) % std::size_t(key.size()))]);
        const int c = b ^ k;
        const int p = prev < c ? c - prev : c - prev + m_params.modulus;
        plain.append(char(p & 0xFF));
        prev = b;
    }
    return storage::decodeStoredText(plain);
}

} // namespace tessaly
