#pragma once
// A one-node Slurm cluster of the machine's own, for the farm tests: munged,
// slurmctld and slurmd with their keys, sockets, state, spool, logs and
// ports under one temporary folder. Clients reach it through SLURM_CONF.
// Everything it started is stopped by pid when it goes, whatever happened.
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace farmtest {

class SlurmCluster {
public:
    // Why this machine cannot run one (not root, programs missing); empty
    // when it can.
    static std::string Unavailable();

    SlurmCluster();
    ~SlurmCluster();
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    // Starts the daemons and waits for the node to be idle; false with the
    // daemons' logs in error.
    bool Start(std::string& error);

    std::string ConfPath() const { return (root_ / "slurm.conf").string(); }
    const std::filesystem::path& Root() const { return root_; }
    // The daemons' logs, for a failure message.
    std::string Logs() const;

private:
    void Stop();
    bool Alive(pid_t pid) const;

    std::filesystem::path root_;
    pid_t munged_ = -1, slurmctld_ = -1, slurmd_ = -1;
};

} // namespace farmtest
