#pragma once

namespace orvcore::threads {

// The machine's cores, at least 1.
int DefaultConcurrency();

} // namespace orvcore::threads
