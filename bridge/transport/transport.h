// The links a recorder's frames travel over. Everything above this layer
// (the frame link, the model profile, the bridge object) talks to a
// `Transport`; only this layer knows which link is behind it.
#pragma once

#include <cstdint>

namespace bridge {

// The transport selector: which link a bridge object uses. The values are
// the ones the object's state has always carried.
constexpr int TRANSPORT_EASYUSB = 0;
constexpr int TRANSPORT_CH375 = 1;
constexpr int TRANSPORT_SERIAL = 2;
constexpr int TRANSPORT_NONE = 4;

// Where a reply ends, as the layer that knows the replies' syntax (the frame
// link) tells a transport that reads a byte stream: the transport never
// parses a reply itself, yet ends a read the moment a whole reply is in.
class ReplyFraming {
public:
    virtual ~ReplyFraming() = default;

    // How many bytes of a reply tell its length: a read asks for them first.
    virtual int HeaderLength() const = 0;
    // The whole length of the reply whose first HeaderLength() bytes these
    // are (more than HeaderLength()), or 0 when they begin no reply of a
    // known length.
    virtual int LengthFromHeader(const uint8_t* header) const = 0;
    // True when the `length` bytes the header announced end as a reply ends;
    // when they do not, the header was wrong and the read goes on.
    virtual bool EndsReply(const uint8_t* bytes, int length) const = 0;
    // True when the `count` bytes one read gave are a reply to return.
    virtual bool IsComplete(const uint8_t* bytes, int count) const = 0;
    // True when the `count` (>= 1) bytes one read gave count as answered,
    // whatever follows; the reader then reports its whole capacity.
    virtual bool IsAnswered(const uint8_t* bytes, int count) const = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Writes one whole frame; the number of bytes written, 0 on failure.
    virtual int Write(const uint8_t* bytes, int count) = 0;

    // Reads the reply of an exchange into `buffer` (from its first byte), at
    // most `capacity` bytes. `timeout` is the exchange's own (negative: the
    // recorder was given a pause first); each link reads it its own way.
    // `framing` tells a link that reads a byte stream where the reply ends;
    // links that read whole replies need not ask. The number of bytes read,
    // 0 when nothing came.
    virtual int ReadReply(uint8_t* buffer, int capacity, int timeout, const ReplyFraming& framing) = 0;

    // Reads one block of an upload, with the link's own block timeout.
    virtual int ReadBlock(uint8_t* buffer, int capacity, const ReplyFraming& framing) = 0;

    // Per-exchange timeouts, on links that keep them in the device (CH375);
    // the other links ignore them.
    virtual void SetTimeouts(uint32_t /*writeMs*/, uint32_t /*readMs*/) {}

    // Drops received input nobody has read yet. The frame link calls it
    // only while no reply is owed (whatever is there then is noise). Only
    // the serial link can; the USB libraries offer no such call.
    virtual void DiscardInput() {}

    // The least pause between the end of a reply and the next request, on
    // links that keep one (serial); the others send at once.
    virtual uint32_t RequestGap() const { return 0; }
    virtual void SetRequestGap(uint32_t /*milliseconds*/) {}
    // How long after the end of the reply before it the last request went
    // out (ms); -1 when no reply came before it (or the link keeps no time).
    virtual int32_t LastRequestAfterReplyMs() const { return -1; }
};

// The selector before any link is chosen, or when none was found: nothing
// is written and nothing is read.
class NoTransport : public Transport {
public:
    int Write(const uint8_t*, int) override { return 0; }
    int ReadReply(uint8_t*, int, int, const ReplyFraming&) override { return 0; }
    int ReadBlock(uint8_t*, int, const ReplyFraming&) override { return 0; }
};

}  // namespace bridge
