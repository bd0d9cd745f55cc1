// The engine's errors: how far each reaches, and the messages users meet with SQL Server's numbers.
#pragma once

#include <exception>
#include <QString>

namespace tessaly::sandbox {

// How far an error reaches, as the server decides for each error.
enum class Abort {
    Statement,        // the statement ends; the batch goes on
    Batch,            // the batch ends; an open transaction stays open
    BatchAndRollback, // the batch ends and the transaction is rolled back
};

// An error the engine reports as a server message. Thrown inside the engine only.
struct SqlError : std::exception {
    int number = 0;
    int severity = 16;
    int state = 1;
    QString text;
    Abort abort = Abort::Statement;
    int line = 0; // 0: the current statement's line

    SqlError(int number, int severity, QString text, Abort abort = Abort::Statement, int state = 1)
        : number(number), severity(severity), state(state), text(std::move(text)), abort(abort) {}
    const char* what() const noexcept override { return "sql error"; }
};

// The messages users meet, with the server's numbers, severities and texts.
namespace err {
SqlError syntaxNear(const QString& near);          // 102
SqlError syntaxNearKeyword(const QString& keyword); // 156
SqlError syntaxLine(int line, const QString& near); // 170
SqlError invalidColumn(const QString& name);       // 207
SqlError invalidObject(const QString& name);       // 208
SqlError alreadyExists(const QString& name);       // 2714
SqlError unknownDatabase(const QString& name);     // 911
SqlError mustDeclare(const QString& name);         // 137
SqlError divideByZero();                           // 8134
SqlError conversion(const QString& fromType, const QString& value, const QString& toType); // 245
SqlError conversionType(const QString& fromType, const QString& toType); // 8114
SqlError datetimeConversion();                     // 241
SqlError overflow(const QString& toType);          // 8115
SqlError truncated();                              // 8152
SqlError cannotDrop(const QString& kind, const QString& name); // 3701
SqlError notRecognizedFunction(const QString& name); // 195
SqlError unknownProcedure(const QString& name);    // 2812
SqlError computedColumn(const QString& name);      // 271
SqlError general(const QString& text, int number = 50000, int severity = 16);
} // namespace err

} // namespace tessaly::sandbox
