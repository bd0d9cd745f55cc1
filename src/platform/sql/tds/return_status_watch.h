#pragma once

namespace tessaly::sql::tds {

// Decides which of the return statuses db-lib shows are new. db-lib keeps the last RETURNSTATUS
// flagged until the next result set's description (or a DONE that dbresults reads itself) and has
// no call that clears it, so one status is seen again at later points of the batch.
//
// At a command boundary that dbsqlok stopped at, a procedure's DONEPROC is told from a
// statement's DONE by the row count: db-lib puts back the count from before the DONEPROC, while
// a DONE sets its own or none. Where the count is the same either way, a boundary right after
// another procedure's end is read as one more call (calls in a row), any other as a statement.
class ReturnStatusWatch {
public:
    // After dbresults, after a result set's rows, or at the end of the batch.
    bool observe(bool flagged, int value)
    {
        const bool fresh = take(flagged, value, false);
        m_procedureEnded = fresh;
        return fresh;
    }

    // At a boundary dbsqlok stopped at; `sameCount`: the row count is the one from before the step.
    bool observeAtBoundary(bool flagged, int value, bool sameCount)
    {
        const bool fresh = take(flagged, value, sameCount && m_procedureEnded);
        m_procedureEnded = fresh && sameCount;
        return fresh;
    }

private:
    bool take(bool flagged, int value, bool anotherProcedure)
    {
        if (!flagged) {
            m_held = false;
            return false;
        }
        const bool fresh = !m_held || value != m_value || anotherProcedure;
        m_held = true;
        m_value = value;
        return fresh;
    }

    bool m_held = false;
    bool m_procedureEnded = false; // the last status seen was new
    int m_value = 0;
};

} // namespace tessaly::sql::tds
