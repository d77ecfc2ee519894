#pragma once

// The program against another tool doing the same job over the same directories (df, duf): the
// tools' commands, their runs and ours taking turns, so that a busy moment of the machine falls
// on each alike, and the figure's row.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/figure_row.h"
#include "bench/tool_run.h"
#include "tests/harness/process.h"

namespace voltab::bench {

// The times of ours and of each tool, and why one has none.
struct Compared {
    std::vector<double> ours;
    std::map<std::string, std::vector<double>> tools;
    std::string failure;                               // ours failed: nothing is compared
    std::map<std::string, std::string> tool_failures;  // the tools not installed or that failed
};

// Each of `tools` over `dirs`, by its name; one not installed is told in `out`.
inline std::map<std::string, std::vector<std::string>> tool_commands(
    const std::vector<std::string>& tools, const std::vector<std::filesystem::path>& dirs,
    Compared& out) {
    std::map<std::string, std::vector<std::string>> commands;
    for (const std::string& tool : tools) {
        std::optional<std::string> program = harness::find_on_path(tool);
        if (!program) {
            out.tool_failures[tool] = tool + " is not installed";
            continue;
        }
        std::vector<std::string> args{*program};
        for (const std::filesystem::path& dir : dirs) {
            args.push_back(dir.string());
        }
        commands[tool] = args;
    }
    return commands;
}

// One run of each tool that has not failed, to its end or `limit_s` (in `mount_namespace`
// where one is given); its time kept when `keep` (else the run only warms the caches). One that
// fails is told in `out` and not run again.
inline void run_tools_once(const std::map<std::string, std::vector<std::string>>& commands,
                           double limit_s, bool keep, Compared& out, int mount_namespace = -1) {
    for (const auto& [tool, args] : commands) {
        if (out.tool_failures.contains(tool)) {
            continue;
        }
        if (std::optional<double> ms = run_to_end(args, limit_s, std::nullopt, mount_namespace)) {
            if (keep) {
                out.tools[tool].push_back(*ms);
            }
        } else {
            out.tool_failures[tool] =
                tool + " failed, or did not finish within " + format("%g", limit_s) + " s";
        }
    }
}

// Our command (`name` where a failure is told; `env`: exactly its variables) and `tools` over
// `dirs`, each a process to its end or `limit_s`, in turn, all in `mount_namespace` where one is
// given: one run of each that only warms the caches, then `runs` kept. Ours failing ends the
// runs.
inline Compared in_turn(const std::string& name, const std::vector<std::string>& ours,
                        const std::vector<std::string>& env, const std::vector<std::string>& tools,
                        const std::vector<std::filesystem::path>& dirs, int runs, double limit_s,
                        int mount_namespace = -1) {
    Compared out;
    const std::map<std::string, std::vector<std::string>> commands =
        tool_commands(tools, dirs, out);
    for (int r = 0; r < runs + 1; ++r) {
        ToolRun run(ours, mount_namespace, env);
        std::optional<ToolRun::Ended> ended = run.wait(limit_s);
        if (!run.started()) {
            out.failure = name + " could not be started";
        } else if (!ended) {
            out.failure = name + " did not end within " + format("%g", limit_s) + " s";
        } else if (ended->status != 0) {
            out.failure = name + " ended with status " + std::to_string(ended->status);
        }
        if (!out.failure.empty()) {
            return out;
        }
        if (r > 0) {
            out.ours.push_back(ended->ms);
        }
        run_tools_once(commands, limit_s, r > 0, out, mount_namespace);
    }
    return out;
}

// "ours 4.53 ms, df 1.71 ms, ratio 2.64" from the medians of ours against `tool`; or nothing,
// and why (ours or the tool failed) in `why`.
inline std::optional<std::string> compared_text(const Compared& times, const std::string& tool,
                                                std::string& why) {
    why = times.failure;
    if (auto it = times.tool_failures.find(tool); why.empty() && it != times.tool_failures.end()) {
        why = it->second;
    }
    if (!why.empty()) {
        return std::nullopt;
    }
    const double ours = median(times.ours);
    const double theirs = median(times.tools.at(tool));
    char text[256];
    std::snprintf(text, sizeof text, "ours %.2f ms, %s %.2f ms, ratio %.2f", ours, tool.c_str(),
                  theirs, ours / theirs);
    return text;
}

// The figure of ours against `tool`, judged by `met(ours, theirs)`; unmeasured where ours or
// the tool failed.
inline void compared_row(FigureRows& rows, const Figure& figure, const Compared& times,
                         const std::string& tool,
                         const std::function<bool(double ours, double theirs)>& met) {
    std::string why;
    const auto text = compared_text(times, tool, why);
    if (!text) {
        rows.unmeasured(figure, why);
        return;
    }
    rows.judged(figure, *text, met(median(times.ours), median(times.tools.at(tool))));
}

// The same as a reference, without a target.
inline void compared_reference(FigureRows& rows, const Figure& figure, const Compared& times,
                               const std::string& tool) {
    std::string why;
    if (const auto text = compared_text(times, tool, why)) {
        rows.reference(figure, *text);
    } else {
        rows.unmeasured(figure, why);
    }
}

}  // namespace voltab::bench
