#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>

namespace tessaly {

// The reversible scrambling of names in the connections file. It hides nothing from a determined
// reader (which is why passwords never go through it); it keeps names from being read at a glance.
//
// Scramble: a random byte r as two hex digits, then for each byte p of the UTF-8 text, with k the
// next key byte (cyclically), prev = ((prev + p) mod M) xor k, as two hex digits; finally every
// character is shifted up by a fixed amount within 8 bits. Unscramble undoes it.
class TFieldScrambler {
public:
    struct Parameters {
        QByteArray key;
        int modulus;
        int shift;
    };

    // The built-in values; files written with other values cannot be read.
    static Parameters Defaults();
    // The values under "Software\Korvane\Tessaly\3.4\Connections" ("Scrambler Key",
    // "Scrambler Modulus", "Scrambler Shift"), each falling back to its built-in value.
    static Parameters FromSettings(const QString& settingsFile);
    static const QString& SettingsKey();

    TFieldScrambler() : TFieldScrambler(Defaults()) {}
    explicit TFieldScrambler(const Parameters& parameters);

    QString Scramble(const QString& text) const;
    // Throws storage::EStreamError when the text is not a scrambled form.
    QString Unscramble(const QString& scrambled) const;

    const Parameters& Params() const { return m_params; }

private:
    Parameters m_params;
};

} // namespace tessaly
