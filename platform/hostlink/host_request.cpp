/*
 * Turns requests and replies into the bytes of one message and back. A variant goes out as its
 * index in one byte, then the fields in the order the type's own `fields` ties them, so writing
 * and reading follow one list. encode() runs a Writer over it; decoding runs a Reader, which takes
 * bytes off the front of a view and stops at the first field that does not fit. The order of
 * alternatives in HostRequest and HostReply is therefore part of the format, and both ends must
 * agree on it.
 */
#include "platform/hostlink/host_request.h"

#include <tuple>
#include <type_traits>

namespace voltab::hostlink {

namespace {

// The highest Found a Reader accepts: an enumerator added after `fault` must take its place here,
// or messages that carry it are refused.
constexpr uint8_t last_found = uint8_t(Found::fault);

// Little-endian fields; strings and lists carry a 32-bit count first.
class Writer {
  public:
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void field(T value) {
        for (size_t i = 0; i < sizeof(T); ++i) {
            // Lowest byte first, whatever the machine's own order: a uint32_t of 258 goes out as
            // 02 01 00 00, and an int of -1 as four bytes of ff.
            out_.push_back(char(uint8_t(uint64_t(value) >> (8 * i))));
        }
    }
    void field(Found found) { field(uint8_t(found)); }
    void field(bool value) { field(uint8_t(value)); }
    void field(const dosbase::DriveRoot& root) { field(root.path()); }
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

// Reads from a view it does not own, so the bytes must outlive it. After a false, the target may
// be partly filled and some bytes used up: the caller has to drop the whole message.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) bool field(T& value) {
        if (in_.size() < sizeof(T)) {
            return false;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            // Through uint8_t first: where char is signed, a byte of 0x80 or more would otherwise
            // be sign-extended and set every bit above it.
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
    bool field(bool& value) {
        uint8_t byte = 0;
        if (!field(byte) || byte > 1) {
            return false;
        }
        value = byte != 0;
        return true;
    }
    bool field(dosbase::DriveRoot& root) {
        std::string path;
        if (!field(path)) {
            return false;
        }
        root = dosbase::DriveRoot(std::move(path));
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

// Every message's fields, as its type lists them: a Writer writes them, a Reader reads them
// (and answers whether all came).
template <class Io, class M>
bool fields(Io& io, M& m) {
    // The tuple holds references, so a Reader fills the message itself. The const a Writer's
    // message brings is taken off only to name the type.
    return std::apply(
        [&io](auto&... field) {
            if constexpr (std::is_same_v<Io, Writer>) {
                (io.field(field), ...);
                return true;
            } else {
                // The fold runs left to right and stops at the first field that fails.
                return (io.field(field) && ...);
            }
        },
        std::remove_const_t<M>::fields(m));
}

// A variant as its alternative's index, then that alternative's fields.
template <class Variant>
void write_variant(Writer& w, const Variant& v) {
    w.field(uint8_t(v.index()));
    std::visit([&w](const auto& m) { fields(w, m); }, v);
}

// Turns an index known only at run time into a type: the fold tries 0, 1, 2 and so on, and the
// match emplaces its alternative in `out` and reads the fields there. For a HostReply, index 2
// makes an OpenReply. The `true` after the comma ends the fold even when the fields fail; `ok`
// keeps their answer.
template <class Variant, size_t... I>
bool read_alternative(Reader& r, uint8_t index, Variant& out, std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I ? (ok = fields(r, out.template emplace<I>()), true) : false) || ...);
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
    // The reference points into `reply` and is good only while that lives and keeps its
    // alternative.
    return std::visit([](const auto& r) -> const Outcome& { return r; }, reply);
}

bool repeatable(const HostRequest& request) {
    return std::visit([](const auto& r) { return std::decay_t<decltype(r)>::repeatable; }, request);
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
    // Bytes left over refuse the message as surely as missing ones.
    if (!read_variant(r, out) || !r.done()) {
        return std::nullopt;
    }
    return out;
}

std::optional<ReplyMessage> decode_reply(std::string_view bytes) {
    Reader r(bytes);
    ReplyMessage out;
    // The time comes after the reply, as encode() wrote it.
    if (!read_variant(r, out.reply) || !r.field(out.done_ns) || !r.done()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace voltab::hostlink
