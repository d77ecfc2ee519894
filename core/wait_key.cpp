#include "core/wait_key.h"

namespace voltab::core {

namespace {
constexpr uint8_t int_keyboard = 0x16;
constexpr uint8_t kb_read = 0x00;
constexpr uint8_t kb_test = 0x01;

bool key_waiting(pc::Pc& pc) {
    pc.regs.ax.set_h(kb_test);
    pc.interrupt(int_keyboard);
    return !pc.regs.zero();
}

void read_key(pc::Pc& pc, uint8_t& ch, uint8_t& scan) {
    pc.regs.ax.set_h(kb_read);
    pc.interrupt(int_keyboard);
    ch = pc.regs.ax.l();
    scan = pc.regs.ax.h();
}
}  // namespace

int upper_case_code(int code) {
    if (code >= 'a' && code <= 'z') {
        return code - 32;
    }
    switch (code) {
        case 132:
            return 142;  // ä
        case 148:
            return 153;  // ö
        case 129:
            return 154;  // ü
        case 130:
            return 144;  // é
        case 164:
            return 165;  // ñ
        case 134:
            return 143;  // å
        case 135:
            return 128;  // ç
        default:
            return code;
    }
}

bool read_key_now(System& sys, uint8_t& ch, uint8_t& scan) {
    if (!key_waiting(sys.pc)) {
        return false;
    }
    read_key(sys.pc, ch, scan);
    return true;
}

void wait_raw_key(System& sys, uint8_t& ch, uint8_t& scan) {
    while (!key_waiting(sys.pc)) {
    }
    read_key(sys.pc, ch, scan);
}

const Key& wait_key(System& sys) {
    uint8_t ch = 0;
    uint8_t scan = 0;
    wait_raw_key(sys, ch, scan);
    Key& key = sys.key;
    key.key_text.clear();
    if (ch == 0) {
        key.key_text.push_back(char(upper_case_code(0)));
        key.key_text.push_back(char(upper_case_code(scan)));
    } else {
        key.key_text.push_back(char(upper_case_code(ch)));
    }
    key.key_is_extended = key.key_text.size() == 2;
    key.key_code = uint8_t(key.key_text.back());
    return key;
}

}  // namespace voltab::core
