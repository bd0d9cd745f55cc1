#pragma once

#include <cstdint>
#include <QString>
#include <QStringList>

namespace tessaly {

// What the highlighting editor control takes from a keyword set: keywords and start/stop pairs,
// each with the six display values of its category. The editor control implements it.
struct EditorKeywordStyle {
    std::uint8_t options = 0;
    std::uint8_t style = 0;
    std::int16_t contextNumber = 0;
    std::int16_t cursor = 0;
    std::int32_t background = -1; // -1: no background
    std::int32_t foreground = 0;

    bool operator==(const EditorKeywordStyle&) const = default;
};

class KeywordEditor {
public:
    virtual ~KeywordEditor() = default;

    virtual void BeginKeywordUpdate() = 0;
    virtual void EndKeywordUpdate() = 0;
    virtual void ClearKeywords() = 0;
    virtual void ClearStartStopKeys() = 0;
    virtual void AddKeyword(const QString& word, const EditorKeywordStyle& style) = 0;
    virtual void AddStartStopKey(const QString& start, const QString& stop, bool endsLine,
                                 const EditorKeywordStyle& style) = 0;
    virtual int KeywordCount() const = 0;
    // Drops every keyword after the first `count`.
    virtual void TruncateKeywords(int count) = 0;
    virtual void Rehighlight() = 0;
};

} // namespace tessaly
