#include "decode/FrameWorkers.h"

#include <boost/make_shared.hpp>

FrameWorkers::FrameWorkers()
    : executor(orvcore::threads::CreateCPUBoundExecutor()), unpackData(boost::make_shared<UnpackData>()) {}

FrameWorkers::~FrameWorkers() {
    unpackData.reset();
    executor.reset();
}
