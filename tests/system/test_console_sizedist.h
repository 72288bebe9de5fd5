// The console's size-distribution windows and the extinction monitor window in tmux: where a
// window stands on the screen, its rows inside the border, and its clients, real (on their
// simulated instruments, behind kiv2.seriald) or played by the test on the bus.
#ifndef KIV2_TEST_CONSOLE_SIZEDIST_H
#define KIV2_TEST_CONSOLE_SIZEDIST_H

#include "test_console.h"

#include "sim_device.h"

#include <regex>

namespace kiv2test {

class ConsoleSizeDist : public Console {
protected:
    static constexpr double RATE = 10.0;
    void SetUp() override
    {
        station_.set_fast_clock(RATE);
        Console::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = pw\n");
        start();
    }

    // Finds the window `cols` wide whose title row (its top border) holds `title`: the screen
    // row and column of its top-left corner. Its cells are then (top + row, left + col).
    bool locate(const std::string &title, int cols, double timeout = 20.0)
    {
        width = cols;
        return wait_until([&] {
            auto ls = lines();
            for (size_t r = 0; r < ls.size(); ++r) {
                size_t c = ls[r].find(title);
                if (c == std::string::npos)
                    continue;
                size_t corner = ls[r].rfind('l', c);
                if (corner == std::string::npos)
                    continue;
                top = int(r);
                left = int(corner);
                return true;
            }
            return false;
        }, timeout);
    }
    // Window row `row` from window column `col`, `n` characters ("" off the screen).
    std::string at(int row, int col, size_t n = std::string::npos)
    {
        auto ls = lines();
        size_t r = size_t(top + row), c = size_t(left + col);
        if (r >= ls.size() || c >= ls[r].size())
            return "";
        return ls[r].substr(c, n);
    }
    // Waits until window row `row` (from column 1, without the right border) matches `re`.
    bool row_is(int row, const std::string &re, double timeout = 20.0)
    {
        std::regex r(re);
        return wait_until([&] { return std::regex_search(inside(row), r); }, timeout);
    }
    // The inside of window row `row`: from column 1 up to the right border.
    std::string inside(int row) { return at(row, 1, size_t(width - 2)); }
    // 'M', the entry's hot key and, when asked for, the password.
    void menu_entry(const std::string &entry, const std::string &hotkey, bool password)
    {
        text("M");
        ASSERT_TRUE(shows(entry)) << tmux_.screen();
        text(hotkey);
        if (password)
            answer_password("pw");
    }
    // A real client `program` as `prefix` on the simulator `profile`, with `keys`.
    Process &real_client(const std::string &program, const std::string &prefix,
                         const std::string &profile, const std::string &keys)
    {
        start_seriald(station_);
        dev_ = std::make_unique<SimDevice>(station_, "dev",
                                           KIV2_SOURCE_DIR "/sim/profiles/" + profile);
        station_.write_config("[" + prefix + "]\nPort = " + dev_->port("9600,8,N,1") + "\n" +
                              keys);
        Process &p = station_.start("kiv2." + program, {prefix});
        EXPECT_TRUE(p.wait_stderr(prefix + ": start-up complete")) << p.err_text();
        return p;
    }

    int top = 0, left = 0, width = 0;
    std::unique_ptr<SimDevice> dev_;
};

} // namespace kiv2test

#endif
