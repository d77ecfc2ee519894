#include "platform/hostlink/host_request.h"

#include <type_traits>

namespace voltab::hostlink {

namespace {

constexpr uint8_t last_found = uint8_t(Found::fault);

// Little-endian fields; strings and lists carry a 32-bit count first.
class Writer {
  public:
    template <class T>
    requires std::is_integral_v<T>
    void field(T value) {
        for (size_t i = 0; i < sizeof(T); ++i) {
            out_.push_back(char(uint8_t(uint64_t(value) >> (8 * i))));
        }
    }
    void field(Found found) { field(uint8_t(found)); }
    void field(const std::string& s) {
        field(uint32_t(s.size()));
        out_.append(s);
    }
    template <class T>
    void field(const std::vector<T>& list) {
        field(uint32_t(list.size()));
        for (const T& item : list) {
            field(item);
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
    requires std::is_integral_v<T>
    bool field(T& value) {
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
    bool field(Found& found) {
        uint8_t value = 0;
        if (!field(value) || value > last_found) {
            return false;
        }
        found = Found(value);
        return true;
    }
    bool field(std::string& s) {
        uint32_t length = 0;
        if (!field(length) || in_.size() < length) {
            return false;
        }
        s.assign(in_.substr(0, length));
        in_.remove_prefix(length);
        return true;
    }
    template <class T>
    bool field(std::vector<T>& list) {
        uint32_t count = 0;
        // Each entry takes at least 4 bytes (a count, or a number of 8): a count beyond the
        // bytes left is a fault, not a reason to reserve memory.
        if (!field(count) || count > in_.size() / sizeof(uint32_t)) {
            return false;
        }
        list.resize(count);
        for (T& item : list) {
            if (!field(item)) {
                return false;
            }
        }
        return true;
    }
    bool done() const { return in_.empty(); }

  private:
    std::string_view in_;
};

// Every message's fields in one place, for writing and reading alike: `io` is a Writer on
// const messages, a Reader on others (which then answers whether all came).
template <class Io, class... F>
bool all(Io& io, F&... fields) {
    if constexpr (std::is_same_v<Io, Writer>) {
        (io.field(fields), ...);
        return true;
    } else {
        return (io.field(fields) && ...);
    }
}

template <class M, class T>
concept Is = std::is_same_v<std::remove_const_t<M>, T>;
template <class M, class T>
concept From = std::is_base_of_v<T, std::remove_const_t<M>>;

template <class Io, From<request::OnPath> M>
bool fields(Io& io, M& m) {
    return all(io, m.root, m.path);
}
template <class Io, Is<request::State> M>
bool fields(Io& io, M& m) {
    return all(io, m.root);
}
template <class Io, Is<request::Read> M>
bool fields(Io& io, M& m) {
    return all(io, m.handle, m.count);
}
template <class Io, Is<request::Close> M>
bool fields(Io& io, M& m) {
    return all(io, m.handle);
}
template <class Io, Is<request::StartDirectory> M>
bool fields(Io& io, M& m) {
    return all(io, m.root, m.cwd);
}
template <class Io, Is<request::FindProgram> M>
bool fields(Io& io, M& m) {
    return all(io, m.directory, m.name);
}
template <class Io, Is<request::Executable> M>
bool fields(Io& io, M& m) {
    return all(io, m.path);
}
template <class Io, Is<request::WriteFile> M>
bool fields(Io& io, M& m) {
    return all(io, m.path, m.contents);
}
template <class Io, Is<request::MountSizes> M>
bool fields(Io& io, M& m) {
    return all(io, m.mount_points);
}

// Each reply: its outcome, then its own fields.
template <class Io, From<Outcome> M>
bool outcome(Io& io, M& m) {
    return all(io, m.fault, m.dos_code);
}
template <class Io, Is<StateReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m) && all(io, m.total_bytes, m.free_bytes, m.space_fault);
}
template <class Io, Is<DoneReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m);
}
template <class Io, Is<OpenReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m) && all(io, m.handle);
}
template <class Io, Is<ReadReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m) && all(io, m.data);
}
template <class Io, Is<FoundReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m) && all(io, m.found, m.host_path);
}
template <class Io, Is<StartReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m) && all(io, m.found, m.root_length, m.directory);
}
template <class Io, Is<SizesReply> M>
bool fields(Io& io, M& m) {
    return outcome(io, m) && all(io, m.sizes);
}

// A variant as its alternative's index, then that alternative's fields.
template <class Variant>
void write_variant(Writer& w, const Variant& v) {
    w.field(uint8_t(v.index()));
    std::visit([&w](const auto& m) { fields(w, m); }, v);
}

template <class Variant, size_t... I>
bool read_alternative(Reader& r, uint8_t index, Variant& out, std::index_sequence<I...>) {
    bool ok = false;
    ((index == I ? (ok = fields(r, out.template emplace<I>()), true) : false) || ...);
    return ok;
}

template <class Variant>
bool read_variant(Reader& r, Variant& out) {
    uint8_t index = 0;
    if (!r.field(index) || index >= std::variant_size_v<Variant>) {
        return false;
    }
    return read_alternative(r, index, out,
                            std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace

const Outcome& outcome_of(const HostReply& reply) {
    return std::visit([](const auto& r) -> const Outcome& { return r; }, reply);
}

std::string encode(const HostRequest& request) {
    Writer w;
    write_variant(w, request);
    return w.take();
}

std::string encode(const ReplyMessage& message) {
    Writer w;
    write_variant(w, message.reply);
    w.field(message.done_ns);
    return w.take();
}

std::optional<HostRequest> decode_request(std::string_view bytes) {
    Reader r(bytes);
    HostRequest out;
    if (!read_variant(r, out) || !r.done()) {
        return std::nullopt;
    }
    return out;
}

std::optional<ReplyMessage> decode_reply(std::string_view bytes) {
    Reader r(bytes);
    ReplyMessage out;
    if (!read_variant(r, out.reply) || !r.field(out.done_ns) || !r.done()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace voltab::hostlink
