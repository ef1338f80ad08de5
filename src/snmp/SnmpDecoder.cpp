#include "snmp/SnmpDecoder.h"

#include <charconv>
#include <optional>
#include <string>

namespace vantorel {

namespace {

enum Tag : std::uint8_t {
    kInteger = 0x02,
    kOctetString = 0x04,
    kNull = 0x05,
    kObjectIdentifier = 0x06,
    kSequence = 0x30,
    kCounter32 = 0x41,
    kTimeTicks = 0x43,
    kGetRequestPdu = 0xA0,
    kGetResponsePdu = 0xA2,
    kSetRequestPdu = 0xA3,
};

// Where the walk is in the message header.
enum class MessageStage { expectingVersion, expectingCommunity, done };

class Walk {
public:
    explicit Walk(BufferIndex& cursor) : cursor_(cursor) {}

    SnmpResponse run()
    {
        cursor_.setBufferIndex(0);
        if (cursor_.remaining() == 0 || cursor_.byteAtIndex(0) != kSequence) return std::move(result_);
        cursor_.setBufferIndex(1);
        if (!stepOverLength()) return std::move(result_);
        while (cursor_.remaining() > 0 && element()) {}
        return std::move(result_);
    }

private:
    std::uint8_t next()
    {
        const std::uint64_t at = cursor_.bufferIndex();
        cursor_.setBufferIndex(at + 1);
        return cursor_.byteAtIndex(at);
    }

    // A BER length: below 0x80 the length itself, 0x80 + k followed by k bytes, most significant
    // first. None when the length bytes are missing or describe more than fits in 64 bits.
    std::optional<std::uint64_t> readLength()
    {
        if (cursor_.remaining() == 0) return std::nullopt;
        const std::uint8_t first = next();
        if (first < 0x80) return first;
        const unsigned count = first & 0x7Fu;
        if (count > 8 || count > cursor_.remaining()) return std::nullopt;
        std::uint64_t length = 0;
        for (unsigned i = 0; i < count; ++i) length = (length << 8) | next();
        return length;
    }

    bool stepOverLength() { return readLength().has_value(); }

    // The length of a primitive element, which must fit in what is left of the datagram.
    std::optional<std::uint64_t> readContentLength()
    {
        const auto length = readLength();
        if (!length || *length > cursor_.remaining()) return std::nullopt;
        return length;
    }

    // Numbers carry a one-byte length of which only the low 7 bits count.
    std::optional<std::uint64_t> readUnsigned()
    {
        if (cursor_.remaining() == 0) return std::nullopt;
        const std::uint64_t length = next() & 0x7Fu;
        if (length > cursor_.remaining()) return std::nullopt;
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < length; ++i) value = (value << 8) | next();
        return value;
    }

    static std::string numbered(const char* prefix, unsigned number)
    {
        std::string key(prefix);
        key += std::to_string(number);
        return key;
    }

    // The pending OID as a key, or a numbered one; the numbers count every value that got
    // neither a header key nor a PDU key.
    std::string valueKey(const char* prefix, unsigned& runningNumber)
    {
        const unsigned number = runningNumber++;
        if (pendingOID_) {
            std::string key = std::move(*pendingOID_);
            pendingOID_.reset();
            return key;
        }
        return numbered(prefix, number);
    }

    bool integer()
    {
        const auto value = readUnsigned();
        if (!value) return false;
        if (stage_ == MessageStage::expectingVersion) {
            stage_ = MessageStage::expectingCommunity;
            result_.set(std::string(kSnmpVersionKey), *value);
        } else if (pduCounter_ >= 1 && pduCounter_ <= 3) {
            static constexpr std::string_view keys[] = {kPduMsgIdKey, kPduErrorCodeKey, kPduErrorIndexKey};
            result_.set(std::string(keys[pduCounter_ - 1]), *value);
            ++pduCounter_;
        } else {
            result_.set(valueKey("int", integerNumber_), *value);
        }
        return true;
    }

    bool octetString()
    {
        const auto length = readContentLength();
        if (!length) return false;
        const std::uint64_t start = cursor_.bufferIndex();
        auto text = cursor_.UTF8_subStringAtRange(start, *length);
        cursor_.setBufferIndex(start + *length);
        std::string key;
        if (stage_ == MessageStage::expectingCommunity) {
            stage_ = MessageStage::done;
            key = std::string(kCommunityKey);
        } else {
            key = valueKey("string", stringNumber_);
        }
        if (text) result_.set(std::move(key), std::move(*text));
        return true;
    }

    bool objectIdentifier()
    {
        const auto length = readContentLength();
        if (!length) return false;
        const std::uint64_t end = cursor_.bufferIndex() + *length;
        std::string text = "1.3";
        text.reserve(3 + 4 * static_cast<std::size_t>(*length));
        if (cursor_.bufferIndex() < end) next();  // the first two arcs, always rendered as "1.3"
        std::uint64_t component = 0;
        bool open = false;
        const auto append = [&] {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, component);
            text += '.';
            text.append(digits, written.ptr);
            component = 0;
            open = false;
        };
        while (cursor_.bufferIndex() < end) {
            const std::uint8_t byte = next();
            component = (component << 7) | (byte & 0x7Fu);
            open = true;
            if ((byte & 0x80u) == 0) append();
        }
        if (open) append();  // the OID's end also ends an unfinished subidentifier
        result_.addVarBindOID(text);
        pendingOID_ = std::move(text);
        return true;
    }

    bool counterOrTicks()
    {
        const auto value = readUnsigned();
        if (!value) return false;
        if (pendingOID_) {
            result_.set(std::move(*pendingOID_), *value);
            pendingOID_.reset();
        }
        return true;
    }

    // A tag whose low five bits are all set continues in the following bytes, base 128.
    bool stepOverTagNumber(std::uint8_t tag)
    {
        if ((tag & 0x1Fu) != 0x1Fu) return true;
        while (cursor_.remaining() > 0) {
            if ((next() & 0x80u) == 0) return true;
        }
        return false;
    }

    bool stepOverContent()
    {
        const auto length = readContentLength();
        if (!length) return false;
        cursor_.setBufferIndex(cursor_.bufferIndex() + *length);
        return true;
    }

    // One element from its tag; false ends the walk.
    bool element()
    {
        const std::uint8_t tag = next();
        switch (tag) {
        case kGetRequestPdu:
        case kGetResponsePdu:
        case kSetRequestPdu:
            pduCounter_ = 1;
            return stepOverLength();
        case kSequence:
            return stepOverLength();
        case kInteger:
            return integer();
        case kOctetString:
            return octetString();
        case kNull:
            return stepOverContent();
        case kObjectIdentifier:
            return objectIdentifier();
        case kCounter32:
        case kTimeTicks:
            return counterOrTicks();
        default:
            // A value of a type nothing reads (or a PDU we do not decode): its OID stays unanswered.
            pendingOID_.reset();
            return stepOverTagNumber(tag) && stepOverContent();
        }
    }

    BufferIndex& cursor_;
    SnmpResponse result_;
    MessageStage stage_ = MessageStage::expectingVersion;
    unsigned pduCounter_ = 0;
    std::optional<std::string> pendingOID_;
    unsigned integerNumber_ = 0;
    unsigned stringNumber_ = 0;
};

}  // namespace

SnmpResponse parseSimpleSNMPGetResponse(BufferIndex& cursor) { return Walk(cursor).run(); }

SnmpResponse decodeSnmpDatagram(std::span<const std::uint8_t> datagram)
{
    BufferIndex cursor(datagram);
    return parseSimpleSNMPGetResponse(cursor);
}

}  // namespace vantorel
