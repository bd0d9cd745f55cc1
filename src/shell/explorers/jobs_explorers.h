// The texts the agent's explorers show for its codes and packed dates.
#pragma once

#include <QString>

namespace tessaly::job_rows {

// "Running", "Stopped", "Starting...", … ("Unknown" for others).
QString AgentStatusText(int status);
// "Stand Alone", "TSX", "MSX", else "Unknown".
QString ServerTypeText(int type);
// "Executing...", "Not running", … ("Unknown" for others).
QString RunStatusText(int status);
// "Failed", "Succeeded", "Cancelled", "In progress", "Unknown".
QString OutcomeText(int outcome);
// A packed date and time in the locale's short date and long time; "Not available" when the job
// never ran (date 0) and also when the date is none. Times are padded to six digits, so a run
// before 01:00 keeps its date.
QString RunDateText(int date, int time);

} // namespace tessaly::job_rows
