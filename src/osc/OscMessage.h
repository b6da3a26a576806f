#pragma once
// An OSC 1.0 message: an address and typed arguments whose values sit one after another in one
// data buffer in host byte order, each argument record pointing at its value by offset. Encoding
// is lazy: the packet (a 4-byte big-endian length prefix, then the OSC packet) is cached in a
// shared buffer until the message changes, and transports share that buffer. Plain values
// without locking: one thread builds or reads a message at a time.
#include "fw/Exception.h"

#include <asio/ip/address.hpp>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ks::osc {

// The value of each type is its OSC type-tag character.
enum class ArgType : char {
    INTEGER_32 = 'i',
    FLOAT = 'f',
    DOUBLE = 'd',
    STRING = 's',
    BLOB = 'b',
    MIDI = 'm',
    TIME_TAG = 't',
    INTEGER_64 = 'h',
    BOOL_T = 'T',
    BOOL_F = 'F',
    CHAR = 'c',
    NULL_T = 'N',
    IMPULSE = 'I',
};

// "INTEGER_32", "FLOAT", ...; "Unknown ArgType" for any other tag character.
const char* argTypeName(ArgType type);

using ByteBuffer = std::vector<uint8_t>;
using ByteBufferRef = std::shared_ptr<ByteBuffer>;

class Message {
public:
    class Argument {
    public:
        Argument() = default;
        Argument(Message* owner, ArgType type, int32_t offset, uint32_t size, bool needsSwap);

        ArgType getType() const { return type; }
        // 4 or 8 for numbers, the padded length of a string, the byte count of a blob, 0 without data.
        uint32_t getSize() const { return size; }
        // Into the owner's data buffer; -1 without data. A blob's offset is that of its count.
        int32_t getOffset() const { return offset; }
        bool needsEndianSwapForTransmit() const { return needsSwap; }

        // Each throws ExcNonConvertible when the tag is not one it accepts.
        int32_t asInt32() const;
        int64_t asInt64() const;
        float asFloat() const;
        double asDouble() const;
        bool asBool() const;
        char asChar() const;
        void asMidi(uint8_t* port, uint8_t* status, uint8_t* data1, uint8_t* data2) const;
        std::string asString() const;
        void stringData(const char** data, uint32_t* size) const;
        ByteBufferRef asBlob() const;
        void blobData(const void** data, uint32_t* size) const;

        // "<TYPE>: value".
        void printValue(std::ostream& stream) const;

        // Type, offset and size; owner and data are not compared.
        bool operator==(const Argument& other) const;
        bool operator!=(const Argument& other) const { return !(*this == other); }

    private:
        friend class Message;
        void requireType(ArgType expected, std::initializer_list<char> accepted) const;
        const uint8_t* valuePtr() const;

        Message* owner = nullptr;
        ArgType type = ArgType::NULL_T;
        int32_t offset = -1;
        uint32_t size = 0;
        bool needsSwap = false;
    };

    class ExcIndexOutOfBounds : public fw::Exception {
    public:
        ExcIndexOutOfBounds(const Message& message, size_t index);
    };
    class ExcNonConvertible : public fw::Exception {
    public:
        ExcNonConvertible(const Message& message, ArgType expected, ArgType actual);
    };

    Message() = default;
    explicit Message(const std::string& address);
    Message(const Message& other);
    Message& operator=(const Message& other);
    Message(Message&& other) noexcept;
    Message& operator=(Message&& other) noexcept;
    ~Message() = default;

    void append(int32_t value);
    void append(float value);
    void append(double value);
    void append(int64_t value);
    void appendTimeTag(uint64_t value);
    void appendCurrentTime();
    void append(bool value);
    void append(char value);
    void appendMidi(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2);
    void append(const std::string& value);
    void append(const char* value);
    void appendBlob(const void* data, uint32_t size);
    void append(const ByteBuffer& blob);

    void setAddress(const std::string& address);
    const std::string& getAddress() const { return address; }
    size_t getNumArgs() const { return args.size(); }
    // The tags in order, without the leading comma.
    std::string getTypeTags() const;
    // Both throw ExcIndexOutOfBounds for an index past the last argument.
    ArgType getArgType(size_t index) const;
    const Argument& operator[](size_t index) const;

    int32_t getInt32(size_t index) const;
    int64_t getInt64(size_t index) const;
    uint64_t getTimeTag(size_t index) const;
    float getFloat(size_t index) const;
    double getDouble(size_t index) const;
    bool getBool(size_t index) const;
    char getChar(size_t index) const;
    void getMidi(size_t index, uint8_t* port, uint8_t* status, uint8_t* data1, uint8_t* data2) const;
    std::string getString(size_t index) const;
    void getStringData(size_t index, const char** data, uint32_t* size) const;
    ByteBufferRef getBlob(size_t index) const;
    void getBlobData(size_t index, const void** data, uint32_t* size) const;

    // Encodes when stale. The same buffer is overwritten by later encodings of this message.
    ByteBufferRef getPacketBuffer() const;
    // With the 4-byte prefix.
    size_t getPacketSize() const;
    void clear();

    // Decodes one packet into this (new, empty) message; false when the packet is malformed or
    // any field would reach past `size`, with the reason in `error` when given, else logged. The
    // address in the reason shows bytes outside printable ASCII escaped.
    bool bufferCache(const uint8_t* data, size_t size, std::string* error = nullptr);

    const asio::ip::address& getSenderIpAddress() const { return senderAddress; }
    uint16_t getSenderPort() const { return senderPort; }
    void setSender(const asio::ip::address& address, uint16_t port);

    // Address, argument records and data bytes; sender and packet buffer are not compared.
    bool operator==(const Message& other) const;
    bool operator!=(const Message& other) const { return !(*this == other); }

private:
    void appendArgument(ArgType type, uint32_t size, bool needsSwap, const void* bytes, size_t count);
    void encode() const;
    void adoptArguments();
    const Argument& at(size_t index) const;

    std::string address;
    ByteBuffer data;
    std::vector<Argument> args;
    mutable bool packetCurrent = false;
    mutable ByteBufferRef packet;
    asio::ip::address senderAddress;
    uint16_t senderPort = 0;
};

std::ostream& operator<<(std::ostream& stream, const Message::Argument& argument);
// "Address: ...", the sender when known, then one tabbed line per argument.
std::ostream& operator<<(std::ostream& stream, const Message& message);

// The characters of a packet buffer from its first '/' up to the next NUL or the end; empty
// without a '/'.
std::string packetAddress(const ByteBuffer& packet);
std::string packetAddress(const ByteBufferRef& packet);

} // namespace ks::osc
