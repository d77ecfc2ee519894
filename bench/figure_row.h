#pragma once

// The one form every benchmark prints its figures in, for bench/run to collect: a line per
// figure on stdout, four fields separated by tabs,
//
//   figure <TAB> measured <TAB> target <TAB> verdict
//
// the verdict one of pass, fail, unmeasured (the measured field says why) or none (a reference
// figure without a target). Each benchmark names its figures and targets once, beside the
// measurement; `--list` prints them all as unmeasured without measuring anything, which is what
// bench/run shows for the figures of a benchmark that crashed or ran out of time.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::bench {

// A numeric target: the text of the report's target column and the comparison that gives the
// verdict, made from the same number.
class Limit {
  public:
    static constexpr Limit below(double value, const char* unit) {
        return {Kind::below, value, unit};
    }
    static constexpr Limit at_most(double value, const char* unit) {
        return {Kind::at_most, value, unit};
    }
    static constexpr Limit at_least(double value, const char* unit) {
        return {Kind::at_least, value, unit};
    }
    static constexpr Limit exactly(double value, const char* unit) {
        return {Kind::exactly, value, unit};
    }

    constexpr double value() const { return value_; }

    constexpr bool met(double measured) const {
        switch (kind_) {
            case Kind::below:
                return measured < value_;
            case Kind::at_most:
                return measured <= value_;
            case Kind::at_least:
                return measured >= value_;
            case Kind::exactly:
                return measured == value_;
        }
        return false;
    }

    // "< 50 ms", "<= 2100 ms", ">= 5 million cells/s", "0 bytes".
    std::string text() const {
        static constexpr const char* signs[] = {"< ", "<= ", ">= ", ""};
        char number[32];
        std::snprintf(number, sizeof number, "%g", value_);
        std::string out = signs[int(kind_)];
        out += number;
        if (*unit_ != '\0') {
            out += ' ';
            out += unit_;
        }
        return out;
    }

  private:
    enum class Kind { below, at_most, at_least, exactly };
    constexpr Limit(Kind kind, double value, const char* unit)
        : kind_(kind), value_(value), unit_(unit) {}

    Kind kind_;
    double value_;
    const char* unit_;
};

// A figure as the report names it, with its target; no target for a reference figure.
struct Figure {
    std::string name;
    std::string target;
};

// Prints a benchmark's rows and keeps its exit status: 0 while every row with a target passes.
class FigureRows {
  public:
    // A figure with a target, measured: pass when `met`.
    void judged(const Figure& figure, const std::string& measured, bool met) {
        print(figure, measured, met ? "pass" : "fail");
        if (!met) {
            all_passed_ = false;
        }
    }
    // A figure without a target, measured.
    void reference(const Figure& figure, const std::string& measured) {
        print(figure, measured, "none");
    }
    // A figure that could not be measured, and why.
    void unmeasured(const Figure& figure, const std::string& why) {
        print(figure, "unmeasured: " + why, "unmeasured");
        if (!figure.target.empty()) {
            all_passed_ = false;
        }
    }
    void unmeasured(const std::vector<Figure>& figures, const std::string& why) {
        for (const Figure& f : figures) {
            unmeasured(f, why);
        }
    }

    int exit_status() const { return all_passed_ ? 0 : 1; }

  private:
    // One line, flushed at once: a benchmark that dies later keeps the rows it printed. Tabs and
    // line ends inside a field would break the form, so they become blanks.
    static void print(const Figure& figure, const std::string& measured, const char* verdict) {
        std::string line;
        for (std::string_view field : {std::string_view(figure.name), std::string_view(measured),
                                       std::string_view(figure.target)}) {
            for (char c : field) {
                line += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
            }
            line += '\t';
        }
        line += verdict;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    bool all_passed_ = true;
};

// A measured text, printf-style, of up to three numbers: "%.2f ms over %g s".
inline std::string format(const char* fmt, double a, double b = 0, double c = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c);
    return buffer;
}

// True when the benchmark was asked for `--list`.
inline bool list_requested(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "--list") == 0;
}

// What `--list` prints: every figure of the benchmark, unmeasured.
inline int list_figures(const std::vector<Figure>& figures) {
    FigureRows rows;
    rows.unmeasured(figures, "not run (--list)");
    return 0;
}

}  // namespace voltab::bench
