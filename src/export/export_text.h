#pragma once

#include <QString>
#include <QVariant>

#include "platform/ado/field.h"

namespace tessaly {

// How an exporter writes a data-set field: its kind decides whether it is written at all, written
// as a placeholder, or written as its value's text.
enum class TExportedField { Left, Placeholder, Value };
TExportedField ExportedFieldOf(ado::FieldKind kind);
// "(BLOB)" for binary large objects, "(MEMO)" for long text, "(UNKNOWN)" otherwise.
QString PlaceholderText(ado::FieldKind kind);

// A value as every export writes it, whatever the user's locale: NULL empty, "." as the decimal
// point and no grouping, True/False, "yyyy-MM-dd hh:mm:ss" (with ".zzz" when the value has
// milliseconds), a GUID as {…} in capitals, numbers in their shortest exact form.
QString ExportValueText(const QVariant& value);

// The entity table every data-set value goes through: " & ' < > become &quot; &amp; &apos; &lt; &gt;.
QString EscapeEntities(const QString& text);
// Text fit for XML 1.0 element content: the entity table, CR as &#13; (a parser would turn a bare
// one into LF), and every character XML cannot carry (other control characters, NUL, U+FFFE,
// U+FFFF, unpaired surrogates) as U+FFFD.
QString EscapeXml(const QString& text);
// Text fit for HTML content: the entity table, CR and the other control characters as numeric
// references (so that a parser gives them back), NUL and unpaired surrogates as U+FFFD.
QString EscapeHtml(const QString& text);

// A valid XML element name for a label: characters a name cannot hold become "_", a name that
// cannot start with its first character gets a leading "_", an empty one becomes "column" + n.
QString XmlElementName(const QString& label, int columnNumber);
// Whether the text is a valid XML element name as it stands (no colon: no namespace prefix).
bool IsXmlElementName(const QString& text);

} // namespace tessaly
