#include "platform/doskernel/host_request.h"

namespace voltab::doskernel {

namespace {

constexpr uint8_t last_kind = uint8_t(RequestKind::mount_sizes);
constexpr uint8_t last_found = uint8_t(Found::fault);

// Little-endian fields; strings and lists carry a 32-bit count first.
class Writer {
  public:
    template <class T>
    void number(T value) {
        for (size_t i = 0; i < sizeof(T); ++i) {
            out_.push_back(char(uint8_t(uint64_t(value) >> (8 * i))));
        }
    }
    void text(std::string_view s) {
        number(uint32_t(s.size()));
        out_.append(s);
    }
    void texts(const std::vector<std::string>& list) {
        number(uint32_t(list.size()));
        for (const std::string& s : list) {
            text(s);
        }
    }
    void numbers(const std::vector<uint64_t>& list) {
        number(uint32_t(list.size()));
        for (uint64_t n : list) {
            number(n);
        }
    }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}

    template <class T>
    bool number(T& value) {
        if (in_.size() < sizeof(T)) {
            return false;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            v |= uint64_t(uint8_t(in_[i])) << (8 * i);
        }
        value = T(v);
        in_.remove_prefix(sizeof(T));
        return true;
    }
    bool text(std::string& s) {
        uint32_t length = 0;
        if (!number(length) || in_.size() < length) {
            return false;
        }
        s.assign(in_.substr(0, length));
        in_.remove_prefix(length);
        return true;
    }
    bool texts(std::vector<std::string>& list) {
        uint32_t count = 0;
        // Each entry takes at least its count: a count beyond the bytes left is a fault, not
        // a reason to reserve memory.
        if (!number(count) || count > in_.size() / sizeof(uint32_t)) {
            return false;
        }
        list.resize(count);
        for (std::string& s : list) {
            if (!text(s)) {
                return false;
            }
        }
        return true;
    }
    bool numbers(std::vector<uint64_t>& list) {
        uint32_t count = 0;
        if (!number(count) || count > in_.size() / sizeof(uint64_t)) {
            return false;
        }
        list.resize(count);
        for (uint64_t& n : list) {
            if (!number(n)) {
                return false;
            }
        }
        return true;
    }
    bool done() const { return in_.empty(); }

  private:
    std::string_view in_;
};

}  // namespace

std::string encode(const HostRequest& request) {
    Writer w;
    w.number(uint8_t(request.kind));
    w.number(request.handle);
    w.number(request.count);
    w.text(request.root);
    w.text(request.text);
    w.texts(request.words);
    return w.take();
}

std::string encode(const HostReply& reply) {
    Writer w;
    w.number(int32_t(reply.fault));
    w.number(reply.dos_code);
    w.number(uint8_t(reply.found));
    w.number(reply.handle);
    w.number(reply.total_bytes);
    w.number(reply.free_bytes);
    w.number(int32_t(reply.space_fault));
    w.text(reply.text);
    w.texts(reply.words);
    w.numbers(reply.numbers);
    w.number(reply.done_ns);
    return w.take();
}

std::optional<HostRequest> decode_request(std::string_view bytes) {
    Reader r(bytes);
    HostRequest out;
    uint8_t kind = 0;
    if (!r.number(kind) || kind > last_kind || !r.number(out.handle) || !r.number(out.count) ||
        !r.text(out.root) || !r.text(out.text) || !r.texts(out.words) || !r.done()) {
        return std::nullopt;
    }
    out.kind = RequestKind(kind);
    return out;
}

std::optional<HostReply> decode_reply(std::string_view bytes) {
    Reader r(bytes);
    HostReply out;
    int32_t fault = 0;
    int32_t space_fault = 0;
    uint8_t found = 0;
    if (!r.number(fault) || !r.number(out.dos_code) || !r.number(found) || found > last_found ||
        !r.number(out.handle) || !r.number(out.total_bytes) || !r.number(out.free_bytes) ||
        !r.number(space_fault) || !r.text(out.text) || !r.texts(out.words) ||
        !r.numbers(out.numbers) || !r.number(out.done_ns) || !r.done()) {
        return std::nullopt;
    }
    out.fault = fault;
    out.space_fault = space_fault;
    out.found = Found(found);
    return out;
}

}  // namespace voltab::doskernel
