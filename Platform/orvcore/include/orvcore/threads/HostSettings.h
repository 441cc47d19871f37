#pragma once

namespace orvcore::threads {

// Host-side setting: the concurrency limit of executors created from now on.
// A negative value restores the default, the CPUs the process may use
// (AllowedCpuCount); 0 is allowed.
void SetExecutorConcurrencyLimit(int limit);
int GetExecutorConcurrencyLimit();

} // namespace orvcore::threads
