// The program's start-up, as the CPU time (user and system) of the whole process:
// to the prompt (an interactive session that types EXIT at the first prompt,
// Prompt) and an empty script in batch mode (Batch).
//
// Reference in the same run: the same program with the glass catalogue of
// before the makers' table, bench/startup_reference/: its media script and its
// Lua catalogue of 16 media, 11 SCHOTT glasses and the installed catalogue's
// fused silica, calcium fluoride and three metals. Each iteration starts the
// reference and the installed program back to back, each from a copy of the
// program folder of its own; the iteration time is the installed program's, and
// the counters give both (reference_ms, installed_ms, the mean per start), their
// ratio and the extra CPU time of the installed catalogue (extra_ms).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef VRL_BENCH_DIR
#error "VRL_BENCH_DIR names the benchmarks' source folder"
#endif

namespace {

namespace fs = std::filesystem;

// A copy of the installed program folder, with the reference catalogue in
// place of the installed one when asked; removed at exit.
class Installation {
public:
    explicit Installation(bool reference) {
        char pattern[] = "/tmp/vrl_startup_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        folder = pattern;
        fs::copy(VRL_BIN_DIR, folder, fs::copy_options::recursive);
        if (reference) {
            const fs::path scripts = folder / "scripts";
            fs::remove(scripts / "vireloth_glass_catalog.tsv");
            fs::rename(scripts / "vireloth_glass_catalog.lua", scripts / "vireloth_other_media.lua");
            for (const char* f : {"vireloth_media.lua", "vireloth_glass_catalog.lua"})
                fs::copy_file(fs::path(VRL_BENCH_DIR) / "startup_reference" / f, scripts / f,
                              fs::copy_options::overwrite_existing);
        }
        const int fd = ::open((folder / "empty.lua").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) ::close(fd);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
    ~Installation() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // One start: its CPU seconds, or a negative value when it did not end with
    // status 0.
    double start(bool batch) const {
        int in[2];
        if (::pipe(in) != 0) return -1.0;
        const std::string program = (folder / "vireloth").string(), script = (folder / "empty.lua").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::close(in[0]);
            ::close(in[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (batch) ::execl(program.c_str(), program.c_str(), script.c_str(), static_cast<char*>(nullptr));
            else ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        if (!batch && ::write(in[1], "EXIT\n", 5) != 5) return -1.0;
        ::close(in[1]);
        int status = 0;
        rusage use{};
        if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid) return -1.0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
        return seconds(use.ru_utime) + seconds(use.ru_stime);
    }

private:
    fs::path folder;
};

void run(benchmark::State& state, bool batch) {
    static const Installation reference(true), installed(false);
    double old_total = 0.0, new_total = 0.0;
    for (auto _ : state) {
        const double old_cpu = reference.start(batch), new_cpu = installed.start(batch);
        if (old_cpu < 0.0 || new_cpu < 0.0) {
            state.SkipWithError("a start failed");
            break;
        }
        old_total += old_cpu;
        new_total += new_cpu;
        state.SetIterationTime(new_cpu);
    }
    const double n = static_cast<double>(state.iterations());
    if (n == 0.0 || old_total == 0.0) return;
    state.counters["reference_ms"] = 1e3 * old_total / n;
    state.counters["installed_ms"] = 1e3 * new_total / n;
    state.counters["ratio"] = new_total / old_total;
    state.counters["extra_ms"] = 1e3 * (new_total - old_total) / n;
}

void BM_StartupPrompt(benchmark::State& state) { run(state, false); }
void BM_StartupBatch(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_StartupPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartupBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
