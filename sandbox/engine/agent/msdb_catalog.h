// The agent's tables in msdb: jobs, steps, schedules, targets, history, categories and operators.
#pragma once

namespace tessaly::sandbox {

class Instance;

// Creates the agent's tables in msdb, with the standard categories, when msdb lacks them (a new
// instance, or one made before the sandbox had an agent). Throws sql::Error when it cannot.
void ensureAgentCatalog(Instance& instance);

} // namespace tessaly::sandbox
