/*
 * Checks TSQLCommandClause, which builds one condition from a field name, field type, operator and
 * value. The field name is bracketed, with any "]" doubled. String types take the value inline as
 * a literal with apostrophes doubled, and wide strings get an N prefix. Integer, currency, date
 * and boolean fields take the parameter ":P" plus ParamIndex. Null tests take no value. An
 * unaccepted operator, or a memo field with "=", gives empty text.
 */
#include <gtest/gtest.h>

#include "sqltext/sql_command_clause.h"

using namespace tessaly;

TEST(SQLCommandClause, ClauseText)
{
    struct Case {
        const char* field;
        TFieldType type;
        const char* op;
        QVariant value;
        const char* text;
    };
    // Traced: "a]b" becomes "[a]]b]", and the value's apostrophe is doubled, so the value stays
    // one literal. "= 1 OR 1=1 --" and "IN" are not accepted, giving empty text. Null tests match
    // ignoring case, keep the operator as written and ignore the value. A fresh clause numbers its
    // parameter P1.
    const Case cases[] = {
        {"City", ftString, "LIKE", QStringLiteral("Lon%"), "[City] LIKE 'Lon%'"},
        {"Quantity", ftInteger, ">=", QStringLiteral("10"), "[Quantity] >= :P1"},
        {"ShippedDate", ftDateTime, "is null", QStringLiteral("ignored"), "[ShippedDate] is null"},
        {"ShippedDate", ftDateTime, "Is Not Null", QVariant(), "[ShippedDate] Is Not Null"},
        {"Discontinued", ftBoolean, "=", 1, "[Discontinued] = :P1"},
        {"Notes", ftMemo, "=", QStringLiteral("x"), ""},
        {"Photo", ftBlob, "IS NULL", QVariant(), "[Photo] IS NULL"},
        {"Code", ftFixedChar, "<>", QStringLiteral("A1"), "[Code] <> 'A1'"},
        {"Name", ftWideString, "=", QString::fromUtf8("Zoë"), "[Name] = N'Zoë'"},
        // Names and values cannot change the statement.
        {"a]b", ftString, "=", QStringLiteral("x';DROP TABLE t--"), "[a]]b] = 'x'';DROP TABLE t--'"},
        {"Unit Price", ftCurrency, "<", QStringLiteral("5"), "[Unit Price] < :P1"},
        {"Quantity", ftInteger, "= 1 OR 1=1 --", QStringLiteral("1"), ""},
        {"City", ftString, "IN", QStringLiteral("x"), ""},
    };
    for (const auto& c : cases) {
        TSQLCommandClause clause;
        clause.FieldName = QString::fromUtf8(c.field);
        clause.FieldType = c.type;
        clause.Operator = QString::fromUtf8(c.op);
        clause.Value = c.value;
        EXPECT_EQ(clause.ClauseText(), QString::fromUtf8(c.text)) << c.field << " " << c.op;
    }
}

TEST(SQLCommandClause, ParametersAreNamedByPosition)
{
    TSQLCommandClause clause;
    clause.FieldName = QStringLiteral("Order Date");
    clause.FieldType = ftDate;
    clause.Operator = QStringLiteral(">");
    clause.ParamIndex = 3;
    // ParamIndex 3 names the parameter P3. There is no parameter for a null test, for a string
    // field whose value is inlined, or for a memo field.
    EXPECT_TRUE(clause.HasParam());
    EXPECT_EQ(clause.ParamName(), QStringLiteral("P3"));
    EXPECT_EQ(clause.ClauseText(), QStringLiteral("[Order Date] > :P3"));

    clause.Operator = QStringLiteral("IS NULL");
    EXPECT_FALSE(clause.HasParam());
    clause.Operator = QStringLiteral("=");
    clause.FieldType = ftString;
    EXPECT_FALSE(clause.HasParam());
    clause.FieldType = ftMemo;
    EXPECT_FALSE(clause.HasParam());
}

TEST(SQLCommandClause, Clear)
{
    TSQLCommandClause clause;
    clause.FieldName = QStringLiteral("a");
    clause.FieldType = ftInteger;
    clause.Operator = QStringLiteral("=");
    clause.Value = 4;
    clause.Clear();
    EXPECT_TRUE(clause.FieldName.isEmpty());
    EXPECT_TRUE(clause.Operator.isEmpty());
    EXPECT_EQ(clause.FieldType, ftUnknown);
    EXPECT_FALSE(clause.Value.isValid());
    EXPECT_FALSE(clause.IsNullTest());
    EXPECT_TRUE(clause.ClauseText().isEmpty());
    // Clear empties the name, operator and value and sets the type to ftUnknown. ParamTypes, the
    // set of types that take a parameter, is left as it was.
    EXPECT_TRUE(clause.ParamTypes.contains(ftInteger)) << "the parameter types stay";
}
