#pragma once

// The text of an 80 x 25 terminal as the program's output leaves it: enough of the sequences
// ncurses sends an xterm (cursor moves, erasing, inserting and deleting) to tell what a row
// shows, where a search of the raw output would miss a text that was only partly redrawn.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class PtyScreen {
  public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    PtyScreen() : cells_(size_t(rows), std::vector<std::string>(size_t(columns), " ")) {}

    void feed(std::string_view bytes) {
        for (char c : bytes) {
            step(static_cast<unsigned char>(c));
        }
    }

    // Row 1..25 as UTF-8 text.
    std::string row(int r) const {
        std::string out;
        for (const std::string& cell : cells_[size_t(r - 1)]) {
            out += cell;
        }
        return out;
    }

  private:
    enum class State { text, escape, csi, osc, charset };

    void put(const std::string& glyph) {
        if (column_ >= columns) {
            column_ = 0;
            line_feed();
        }
        cells_[size_t(row_)][size_t(column_)] = glyph;
        ++column_;
    }
    void line_feed() {
        if (row_ + 1 < rows) {
            ++row_;
        } else {
            cells_.erase(cells_.begin());
            cells_.emplace_back(size_t(columns), " ");
        }
    }
    int param(size_t i, int fallback) const {
        return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
    }
    void clamp() {
        row_ = std::clamp(row_, 0, rows - 1);
        column_ = std::clamp(column_, 0, columns - 1);
    }
    void control(char final_byte) {
        auto& line = cells_[size_t(row_)];
        switch (final_byte) {
            case 'H':
            case 'f':
                row_ = param(0, 1) - 1;
                column_ = param(1, 1) - 1;
                break;
            case 'd':
                row_ = param(0, 1) - 1;
                break;
            case 'G':
            case '`':
                column_ = param(0, 1) - 1;
                break;
            case 'A':
                row_ -= param(0, 1);
                break;
            case 'B':
                row_ += param(0, 1);
                break;
            case 'C':
                column_ += param(0, 1);
                break;
            case 'D':
                column_ -= param(0, 1);
                break;
            case 'X':
                for (int i = 0; i < param(0, 1) && column_ + i < columns; ++i) {
                    line[size_t(column_ + i)] = " ";
                }
                break;
            case 'K':
                for (int i = column_; i < columns; ++i) {
                    line[size_t(i)] = " ";
                }
                break;
            case 'J':
                if (param(0, 0) == 2) {
                    for (auto& r : cells_) {
                        std::fill(r.begin(), r.end(), " ");
                    }
                }
                break;
            case 'P':
                for (int i = 0; i < param(0, 1); ++i) {
                    line.erase(line.begin() + column_);
                    line.push_back(" ");
                }
                break;
            case '@':
                for (int i = 0; i < param(0, 1); ++i) {
                    line.insert(line.begin() + column_, " ");
                    line.pop_back();
                }
                break;
            case 'L':
                for (int i = 0; i < param(0, 1); ++i) {
                    cells_.insert(cells_.begin() + row_, std::vector<std::string>(columns, " "));
                    cells_.pop_back();
                }
                break;
            case 'M':
                for (int i = 0; i < param(0, 1); ++i) {
                    cells_.erase(cells_.begin() + row_);
                    cells_.emplace_back(size_t(columns), " ");
                }
                break;
            default:
                break;  // colours, modes, scroll regions: no text
        }
        clamp();
    }

    void step(unsigned char c) {
        switch (state_) {
            case State::escape:
                state_ = State::text;
                if (c == '[') {
                    state_ = State::csi;
                    params_.assign(1, 0);
                } else if (c == ']') {
                    state_ = State::osc;
                } else if (c == '(' || c == ')') {
                    state_ = State::charset;
                } else if (c == 'M') {
                    row_ = std::max(row_ - 1, 0);
                }
                return;
            case State::csi:
                if (c >= '0' && c <= '9') {
                    params_.back() = params_.back() * 10 + (c - '0');
                } else if (c == ';') {
                    params_.push_back(0);
                } else if (c >= 0x40 && c <= 0x7E) {
                    state_ = State::text;
                    control(char(c));
                }
                return;
            case State::osc:
                if (c == 7 || c == 0x1B) {
                    state_ = c == 0x1B ? State::escape : State::text;
                }
                return;
            case State::charset:
                state_ = State::text;
                return;
            case State::text:
                break;
        }
        if (!utf8_.empty()) {
            utf8_ += char(c);
            if ((c & 0xC0) == 0x80 && utf8_.size() == utf8_length_) {
                put(utf8_);
                utf8_.clear();
            }
            return;
        }
        if (c == 0x1B) {
            state_ = State::escape;
        } else if (c == '\r') {
            column_ = 0;
        } else if (c == '\n') {
            line_feed();
        } else if (c == '\b') {
            column_ = std::max(column_ - 1, 0);
        } else if (c >= 0xC0) {
            utf8_ = std::string(1, char(c));
            utf8_length_ = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        } else if (c >= 0x20 && c < 0x7F) {
            put(std::string(1, char(c)));
        }
    }

    std::vector<std::vector<std::string>> cells_;
    int row_ = 0;
    int column_ = 0;
    State state_ = State::text;
    std::vector<int> params_;
    std::string utf8_;
    size_t utf8_length_ = 0;
};

}  // namespace bench
