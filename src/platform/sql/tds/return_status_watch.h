#pragma once

namespace tessaly::sql::tds {

// Decides which of the return statuses db-lib shows are new. db-lib keeps the last RETURNSTATUS
// flagged until the next result set's description (or a DONE that dbresults reads itself) and has
// no call that clears it, so one status is seen again at later points of the batch.
//
// At a command boundary that dbsqlok stopped at, a procedure's DONEPROC is told from a
// statement's DONE by the row count: db-lib puts back the count from before the DONEPROC, while
// a DONE sets its own or none. What the count cannot tell apart — a DONE whose count equals the
// earlier one, or a DONE without a count after a count-less DONEPROC — is read as: a DONE without
// a count ends another procedure (calls in a row), a DONE with a count is a statement's.
class ReturnStatusWatch {
public:
    // After dbresults, after a result set's rows, or at the end of the batch.
    bool observe(bool flagged, int value) { return take(flagged, value, false); }

    // At a boundary dbsqlok stopped at; `sameCount`: the row count is the one from before the
    // step, `counted`: that count is valid.
    bool observeAtBoundary(bool flagged, int value, bool sameCount, bool counted)
    {
        return take(flagged, value, sameCount && !counted);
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
    int m_value = 0;
};

} // namespace tessaly::sql::tds
