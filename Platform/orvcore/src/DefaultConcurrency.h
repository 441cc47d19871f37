#pragma once

namespace orvcore::threads {

// The CPUs the process may use (AllowedCpuCount), at least 1.
int DefaultConcurrency();

} // namespace orvcore::threads
