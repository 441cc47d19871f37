#include "host/ImporterDPX.h"

#include <boost/make_shared.hpp>

ImporterDPX::ImporterDPX()
    : executor(orvcore::threads::CreateCPUBoundExecutor()), unpackData(boost::make_shared<UnpackData>()) {}

// The queue goes first and the executor last: releasing the executor waits
// for its queued tasks, so no task runs plug-in code once this returns.
ImporterDPX::~ImporterDPX() {
    unpackData.reset();
    executor.reset();
}
