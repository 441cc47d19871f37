#include "orvcore/threads/RecursiveMutex.h"

namespace orvcore::threads {

// The site name is for a debugging build of the host; the lock itself does
// not need it.
void RecursiveMutex::Lock(const char* /*name*/) { mutex_.lock(); }

void RecursiveMutex::Unlock() { mutex_.unlock(); }

} // namespace orvcore::threads
