#include "SlurmCluster.h"

#include "Spawn.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fmt/core.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>

namespace farmtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    dirs += ":/usr/sbin:/sbin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const auto colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return false;
}

std::string Program(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
        if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
    return name;
}

// A port nobody listens on now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Starts a daemon in the foreground, its output into logFile. It gets
// SIGTERM should the test die before it can stop it, so no daemon outlives a
// crashed or killed test.
pid_t StartDaemon(const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

template <class F>
bool WaitUntil(F ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return ready();
}

void StopProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int st = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    pid = -1;
}

} // namespace

std::string SlurmCluster::Unavailable() {
    for (const char* p : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "scontrol", "sinfo"})
        if (!OnPath(p))
            return fmt::format("{} is not installed (scripts/install-deps.sh installs munge, slurmctld, slurmd and "
                               "slurm-client)", p);
    if (::geteuid() != 0) return "starting munged, slurmctld and slurmd for a one-node cluster needs root";
    return {};
}

SlurmCluster::SlurmCluster() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / fmt::format("importhost-slurm-{}-{}", ::getpid(), rd());
    fs::create_directories(root_);
    // munged insists on folders others can search but not write.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

SlurmCluster::~SlurmCluster() {
    Stop();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

bool SlurmCluster::Alive(pid_t pid) const {
    int st = 0;
    return pid > 0 && ::waitpid(pid, &st, WNOHANG) == 0;
}

std::string SlurmCluster::Logs() const {
    std::string all;
    for (const char* name : {"munged.log", "slurmctld.log", "slurmd.log", "munged.err", "slurmctld.err", "slurmd.err"}) {
        const std::string text = Slurp(root_ / name);
        if (!text.empty()) all += fmt::format("--- {}\n{}\n", name, text.substr(text.size() > 4000 ? text.size() - 4000 : 0));
    }
    return all;
}

bool SlurmCluster::Start(std::string& error) {
    const fs::path state = root_ / "state", spool = root_ / "spool";
    fs::create_directories(state);
    fs::create_directories(spool);
    const std::string key = (root_ / "munge.key").string(), socket = (root_ / "munge.socket").string();
    {
        std::random_device rd;
        std::ofstream k(key, std::ios::binary);
        for (int i = 0; i < 256; ++i) {
            const uint32_t v = rd();
            k.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    fs::permissions(key, fs::perms::owner_read);

    munged_ = StartDaemon({Program("munged"), "--foreground", "--force", "--key-file=" + key, "--socket=" + socket,
                           "--pid-file=" + (root_ / "munged.pid").string(),
                           "--log-file=" + (root_ / "munged.log").string(),
                           "--seed-file=" + (root_ / "munged.seed").string()},
                          (root_ / "munged.err").string());
    if (munged_ <= 0 || !WaitUntil([&] { return fs::exists(socket) || !Alive(munged_); }, 10s) || !Alive(munged_)) {
        error = "munged did not start\n" + Logs();
        return false;
    }

    const Ran node = RunProgram({Program("slurmd"), "-C"});
    const std::string nodeLine = node.out.substr(0, node.out.find('\n'));
    if (node.status != 0 || nodeLine.rfind("NodeName=", 0) != 0) {
        error = "slurmd -C: " + node.Both();
        return false;
    }
    const std::string nodeName = nodeLine.substr(9, nodeLine.find(' ') - 9);
    const int ctldPort = FreePort(), slurmdPort = FreePort();
    std::ofstream conf(ConfPath());
    conf << "ClusterName=importhost-test\n"
         << "SlurmctldHost=" << nodeName << "(127.0.0.1)\n"
         << "SlurmctldPort=" << ctldPort << "\n"
         << "SlurmdPort=" << slurmdPort << "\n"
         << "AuthType=auth/munge\nCredType=cred/munge\n"
         << "AuthInfo=socket=" << socket << "\n"
         << "SlurmUser=root\nSlurmdUser=root\n"
         << "StateSaveLocation=" << state.string() << "\n"
         << "SlurmdSpoolDir=" << spool.string() << "\n"
         << "SlurmctldPidFile=" << (root_ / "slurmctld.pid").string() << "\n"
         << "SlurmdPidFile=" << (root_ / "slurmd.pid").string() << "\n"
         << "SlurmctldLogFile=" << (root_ / "slurmctld.log").string() << "\n"
         << "SlurmdLogFile=" << (root_ / "slurmd.log").string() << "\n"
         << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
         << "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
         << "SchedulerType=sched/backfill\nReturnToService=2\nMpiDefault=none\nMailProg=/bin/true\n"
         << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
         << "KillWait=5\n"
         << nodeLine << " NodeAddr=127.0.0.1 State=UNKNOWN\n"
         << "PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";
    conf.close();
    ::setenv("SLURM_CONF", ConfPath().c_str(), 1);

    slurmctld_ = StartDaemon({Program("slurmctld"), "-D", "-i", "-f", ConfPath()}, (root_ / "slurmctld.err").string());
    slurmd_ = StartDaemon({Program("slurmd"), "-D", "-N", nodeName, "-f", ConfPath()}, (root_ / "slurmd.err").string());
    const bool idle = WaitUntil(
        [&] {
            if (!Alive(slurmctld_) || !Alive(slurmd_)) return true;
            const Ran r = RunProgram({"sinfo", "--noheader", "--format=%T"});
            return r.status == 0 && r.out.find("idle") != std::string::npos;
        },
        60s);
    if (!idle || !Alive(slurmctld_) || !Alive(slurmd_)) {
        error = "the cluster did not come up\n" + Logs();
        return false;
    }
    return true;
}

void SlurmCluster::Stop() {
    if (Alive(slurmctld_)) {
        RunProgram({"scancel", "--full", "--user=root"});
        WaitUntil(
            [] {
                const Ran r = RunProgram({"squeue", "--noheader", "--format=%i"});
                return r.status != 0 || r.out.empty();
            },
            15s);
    }
    StopProcess(slurmd_);
    StopProcess(slurmctld_);
    StopProcess(munged_);
}

} // namespace farmtest
