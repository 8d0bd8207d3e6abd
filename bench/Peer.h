// The terminal's peers: jobs run in a helper process forked before Qt starts, so their
// CPU time and memory never mix with the terminal's. Each job runs in a child of its own.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>

namespace bench {

// Numbers a job is given and gives back, by name.
using Args = std::map<std::string, double>;

// Shared between the bench and its jobs (one memory page, set to zero by Reset).
struct Shared {
    std::atomic<long long> sent{0};      // what the sending job has sent so far
    std::atomic<long long> received{0};  // what a receiving job has received so far
    std::atomic<long long> startNs{0};   // when the sending job's traffic began
    std::atomic<long long> doneNs{0};    // when the sending job saw its traffic taken
    std::atomic<int> ready{0};           // a job is set up (for some jobs: its local port)
    std::atomic<int> stop{0};            // the bench asks the jobs to finish
    std::atomic<int> beside{0};          // a load beside the measurement runs while set
};

using Job = Args (*)(const Args& args, Shared& shared);

class Peers {
public:
    // Forks the helper; call before QApplication exists (and before any thread starts).
    static void Start(const std::map<std::string, Job>& jobs);
    static Shared& State();
    static void Reset();  // all shared fields but beside back to 0
    // Starts a job in a new child of the helper; returns its id at once.
    static int Begin(const std::string& job, const Args& args);
    // The job's result once it has finished; never waits.
    static std::optional<Args> Result(int id);
};

// A job's argument, or fallback if it was not given.
double Arg(const Args& args, const std::string& name, double fallback);

}  // namespace bench
