/*
 * Checks TFieldScrambler: every text round-trips through a form of 2 + 2 × its UTF-8 length
 * characters, the same text scrambles differently across calls, the key and shift can come from a
 * settings file while the modulus stays 256, and malformed forms throw EStreamError while
 * hexadecimal digits of either case are accepted.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connections/field_scrambler.h"
#include "platform/settings/registry.h"
#include "platform/storage/tagged_value.h"

using namespace tessaly;

TEST(FieldScrambler, RoundTripsEveryText)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QString(255, u'x'),
        QString(256, u'y'),
        QStringLiteral("SRV-01\\SQL2000"),
        QStringLiteral("Ünïcødé Сервер 数据库 🎉"),
        QString(QChar(0)) + QStringLiteral("zero bytes are where prev equals the next value"),
    };
    const TFieldScrambler scrambler;
    for (const QString& text : texts) {
        const QString scrambled = scrambler.Scramble(text);
        // "SRV-01\SQL2000" is 14 UTF-8 bytes, so its form has 30 characters; the emoji alone
        // counts four bytes.
        EXPECT_EQ(scrambled.size(), 2 + 2 * text.toUtf8().size());
        EXPECT_EQ(scrambler.Unscramble(scrambled), text) << text.toStdString();
    }
    // Every byte value round-trips (a modulus below 256 would lose the high ones).
    QByteArray all;
    // Byte 0 is left out here; the text that starts with NUL above covers a zero character.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString latin = QString::fromLatin1(all);
    EXPECT_EQ(scrambler.Unscramble(scrambler.Scramble(latin)), latin);
}

TEST(FieldScrambler, SameTextScramblesDifferentlyEachTime)
{
    const TFieldScrambler scrambler;
    QSet<QString> forms;
    // Twenty runs must give at least two different forms.
    for (int i = 0; i < 20; ++i)
        forms.insert(scrambler.Scramble(QStringLiteral("server")));
    EXPECT_GT(forms.size(), 1);
}

TEST(FieldScrambler, ParametersComeFromTheSettings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.ini"));
    // A settings file without the key gives the built-in defaults.
    EXPECT_EQ(TFieldScrambler::FromSettings(file).key, TFieldScrambler::Defaults().key);
    EXPECT_EQ(TFieldScrambler::FromSettings(file).modulus, 256);
    {
        settings::Registry registry(file);
        ASSERT_TRUE(registry.OpenKey(TFieldScrambler::SettingsKey(), true));
        registry.WriteString(QStringLiteral("Scrambler Key"), QStringLiteral("OtherKey"));
        registry.WriteInteger(QStringLiteral("Scrambler Shift"), 40);
        registry.CloseKey();
    }
    const auto params = TFieldScrambler::FromSettings(file);
    EXPECT_EQ(params.key, QByteArray("OtherKey"));
    EXPECT_EQ(params.shift, 40);
    EXPECT_EQ(params.modulus, 256);

    // A scrambler built with the stored parameters reads back its own forms, while one built with
    // the defaults throws on them.
    const TFieldScrambler other(params);
    const QString scrambled = other.Scramble(QStringLiteral("sa"));
    EXPECT_EQ(other.Unscramble(scrambled), QStringLiteral("sa"));
    const TFieldScrambler builtIn;
    EXPECT_THROW(builtIn.Unscramble(scrambled), storage::EStreamError) << "a shift of 40 leaves no hex digits";
}

TEST(FieldScrambler, MalformedFormsThrow)
{
    const TFieldScrambler scrambler;
    const QString good = scrambler.Scramble(QStringLiteral("abc"));
    // A form cut short, one without hex digits, and one with characters added at the end.
    for (const QString& bad : {good.left(3), QStringLiteral("zz"), good + QStringLiteral("\u0100\u0100")})
        EXPECT_THROW(scrambler.Unscramble(bad), storage::EStreamError) << bad.toStdString();
    // Hexadecimal digits are read in either case.
    const int shift = TFieldScrambler::Defaults().shift;
    QString lower;
    // Each character is a digit raised by the shift; lowering it, turning it to lower case and
    // raising it again gives the same form written with lower-case hex digits.
    for (QChar c : good) {
        const char16_t plain = char16_t(c.unicode() - shift);
        lower.append(QChar(char16_t(QChar(plain).toLower().unicode() + shift)));
    }
    EXPECT_EQ(scrambler.Unscramble(lower), QStringLiteral("abc"));
}
