/*
 * Builds, parses and reads single OSC messages. Argument values lie one after another in `data`,
 * numbers in host byte order, while `args` records the type, offset and size of each; the typed
 * getters check the type and read through that offset. encode turns address, type tags and data
 * into a length-prefixed big-endian packet, cached in `packet` until a change clears
 * packetCurrent, and bufferCache does the reverse from received bytes. Each argument points back
 * to its message, so copies and moves have to set the owners again.
 */
#include "osc/OscMessage.h"

#include "osc/OscBytes.h"
#include "osc/OscTimeTag.h"
#include "utils/SerialUtils.h"

#include "fw/Log.h"

#include <algorithm>
#include <cstring>

namespace ks::osc {

// The enumerators have the value of their OSC tag character, and bufferCache casts whatever tag it
// receives, so a value that matches no case can arrive and gets the last line's text.
const char* argTypeName(ArgType type)
{
    switch (type) {
    case ArgType::INTEGER_32: return "INTEGER_32";
    case ArgType::FLOAT: return "FLOAT";
    case ArgType::DOUBLE: return "DOUBLE";
    case ArgType::STRING: return "STRING";
    case ArgType::BLOB: return "BLOB";
    case ArgType::MIDI: return "MIDI";
    case ArgType::TIME_TAG: return "TIME_TAG";
    case ArgType::INTEGER_64: return "INTEGER_64";
    case ArgType::BOOL_T: return "BOOL_T";
    case ArgType::BOOL_F: return "BOOL_F";
    case ArgType::CHAR: return "CHAR";
    case ArgType::NULL_T: return "NULL_T";
    case ArgType::IMPULSE: return "IMPULSE";
    }
    return "Unknown ArgType";
}

// ---- exceptions ----

Message::ExcIndexOutOfBounds::ExcIndexOutOfBounds(const Message& message, size_t index)
    : fw::Exception(std::to_string(index) + " out of bounds from address, " + message.getAddress())
{
}

// Both type names go into the text, with the address in front, so that a log line shows which
// message had the wrong argument.
Message::ExcNonConvertible::ExcNonConvertible(const Message& message, ArgType expected, ArgType actual)
    : fw::Exception(message.getAddress() + ": expected type: " + argTypeName(expected) +
                    ", actual type: " + argTypeName(actual))
{
}

// ---- arguments ----

Message::Argument::Argument(Message* owner, ArgType type, int32_t offset, uint32_t size, bool needsSwap)
    : owner(owner), type(type), offset(offset), size(size), needsSwap(needsSwap)
{
}

// Compares the layout only. The value bytes are compared by the message through `data`, and the
// owner is left out so that arguments of two different messages can be equal.
bool Message::Argument::operator==(const Argument& other) const
{
    return type == other.type && offset == other.offset && size == other.size;
}

// `accepted` decides, and may be wider than `expected`, which serves only to word the exception.
void Message::Argument::requireType(ArgType expected, std::initializer_list<char> accepted) const
{
    const char tag = static_cast<char>(type);
    if (std::find(accepted.begin(), accepted.end(), tag) == accepted.end())
        throw ExcNonConvertible(*owner, expected, type);
}

// Only meaningful for an argument that has bytes: the ones without a value carry offset -1, so
// callers check the type first. The pointer lasts until `data` next grows or is replaced.
const uint8_t* Message::Argument::valuePtr() const
{
    return owner->data.data() + offset;
}

int32_t Message::Argument::asInt32() const
{
    // Char and MIDI arguments also occupy exactly 4 bytes, so they can be read as an integer. The
    // memcpy avoids any demand on the alignment of the buffer.
    requireType(ArgType::INTEGER_32, {'i', 'c', 'm'});
    int32_t value = 0;
    std::memcpy(&value, valuePtr(), sizeof value);
    return value;
}

int64_t Message::Argument::asInt64() const
{
    requireType(ArgType::INTEGER_64, {'h', 't'});
    int64_t value = 0;
    std::memcpy(&value, valuePtr(), sizeof value);
    return value;
}

float Message::Argument::asFloat() const
{
    requireType(ArgType::FLOAT, {'f'});
    float value = 0;
    std::memcpy(&value, valuePtr(), sizeof value);
    return value;
}

double Message::Argument::asDouble() const
{
    requireType(ArgType::DOUBLE, {'d'});
    double value = 0;
    std::memcpy(&value, valuePtr(), sizeof value);
    return value;
}

bool Message::Argument::asBool() const
{
    // The value is the tag itself, so no bytes are read.
    requireType(ArgType::BOOL_T, {'T', 'F'});
    return type == ArgType::BOOL_T;
}

char Message::Argument::asChar() const
{
    requireType(ArgType::CHAR, {'c', 'i', 'm'});
    return static_cast<char>(valuePtr()[0]);
}

void Message::Argument::asMidi(uint8_t* port, uint8_t* status, uint8_t* data1, uint8_t* data2) const
{
    requireType(ArgType::MIDI, {'c', 'i', 'm'});
    const uint8_t* bytes = valuePtr();
    *port = bytes[0];
    *status = bytes[1];
    *data1 = bytes[2];
    *data2 = bytes[3];
}

std::string Message::Argument::asString() const
{
    requireType(ArgType::STRING, {'s'});
    const char* chars = reinterpret_cast<const char*>(valuePtr());
    // `size` counts the padding, so the length is searched for: "abc" is stored in 4 bytes and
    // "abcd" in 8, and both come back without the zeros.
    return std::string(chars, strnlen(chars, size));
}

// Gives a view without copying. The length is the padded one, so it includes the terminating
// zeros, and the pointer stays tied to the storage of this message.
void Message::Argument::stringData(const char** chars, uint32_t* length) const
{
    requireType(ArgType::STRING, {'s'});
    *chars = reinterpret_cast<const char*>(valuePtr());
    *length = size;
}

ByteBufferRef Message::Argument::asBlob() const
{
    requireType(ArgType::BLOB, {'b'});
    // A blob's offset points at its 4-byte count; the content starts behind it, and `size` covers
    // the content without count or padding.
    const uint8_t* bytes = valuePtr() + 4;
    return std::make_shared<ByteBuffer>(bytes, bytes + size);
}

// The uncopied counterpart of asBlob: the pointer is good only as long as the message's data is
// left alone.
void Message::Argument::blobData(const void** bytes, uint32_t* count) const
{
    requireType(ArgType::BLOB, {'b'});
    *bytes = valuePtr() + 4;
    *count = size;
}

void Message::Argument::printValue(std::ostream& stream) const
{
    stream << "<" << argTypeName(type) << ">: ";
    switch (static_cast<char>(type)) {
    case 'i': stream << asInt32(); break;
    // Printed as a number, so that a control character does not reach the stream.
    case 'c': stream << static_cast<int>(asChar()); break;
    case 'f': stream << asFloat(); break;
    case 'd': stream << asDouble(); break;
    case 'h':
    case 't': {
        int64_t value = 0;
        // Both 8-byte tags are printed as a signed number, a time tag included.
        std::memcpy(&value, valuePtr(), sizeof value);
        stream << value;
        break;
    }
    case 's': stream << asString(); break;
    case 'b': stream << "Size: " << size; break;
    case 'm': {
        uint8_t port = 0, status = 0, data1 = 0, data2 = 0;
        asMidi(&port, &status, &data1, &data2);
        stream << " Port: " << unsigned(port) << " Status: " << unsigned(status) << " Data1: " << unsigned(data1)
               << " Data2: " << unsigned(data2);
        break;
    }
    case 'T': stream << "True"; break;
    case 'F': stream << "False"; break;
    case 'N': stream << "Null"; break;
    case 'I': stream << "IMPULSE"; break;
    default: stream << "Unknown"; break;
    }
}

std::ostream& operator<<(std::ostream& stream, const Message::Argument& argument)
{
    argument.printValue(stream);
    return stream;
}

// ---- message ----

Message::Message(const std::string& address) : address(address) {}

// The encoded packet is duplicated, not shared, because encode refills an existing buffer in place
// and one message would otherwise rewrite the other's packet. A stale packet is not worth copying,
// so the copy then starts without one.
Message::Message(const Message& other)
    : address(other.address), data(other.data), args(other.args), packetCurrent(other.packetCurrent),
      senderAddress(other.senderAddress), senderPort(other.senderPort)
{
    if (packetCurrent && other.packet)
        packet = std::make_shared<ByteBuffer>(*other.packet);
    else
        packetCurrent = false;
    adoptArguments();
}

Message& Message::operator=(const Message& other)
{
    if (this == &other)
        return *this;
    address = other.address;
    data = other.data;
    args = other.args;
    // A packet that is out of date is dropped here too, and the next getPacketBuffer encodes
    // afresh.
    packetCurrent = other.packetCurrent && other.packet;
    packet = packetCurrent ? std::make_shared<ByteBuffer>(*other.packet) : nullptr;
    senderAddress = other.senderAddress;
    senderPort = other.senderPort;
    adoptArguments();
    return *this;
}

Message::Message(Message&& other) noexcept
    : address(std::move(other.address)), data(std::move(other.data)), args(std::move(other.args)),
      packetCurrent(other.packetCurrent), packet(std::move(other.packet)),
      senderAddress(other.senderAddress), senderPort(other.senderPort)
{
    // The source has given its packet away, so its flag must not claim that one is there.
    other.packetCurrent = false;
    adoptArguments();
}

Message& Message::operator=(Message&& other) noexcept
{
    if (this == &other)
        return *this;
    address = std::move(other.address);
    data = std::move(other.data);
    args = std::move(other.args);
    packetCurrent = other.packetCurrent;
    packet = std::move(other.packet);
    senderAddress = other.senderAddress;
    senderPort = other.senderPort;
    other.packetCurrent = false;
    adoptArguments();
    return *this;
}

// Arguments reach their bytes through `owner`. Without this step after a copy or move they would
// still read from the other message, which may already be gone.
void Message::adoptArguments()
{
    for (auto& argument : args)
        argument.owner = this;
}

// Common path for values of fixed size. The offset is taken before the bytes go in, so it marks
// their start; a count of 0 stores -1, which tells encode that there is nothing to swap.
void Message::appendArgument(ArgType type, uint32_t size, bool needsSwap, const void* bytes, size_t count)
{
    packetCurrent = false;
    const auto offset = count == 0 ? -1 : static_cast<int32_t>(data.size());
    args.emplace_back(this, type, offset, size, needsSwap);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    data.insert(data.end(), begin, begin + count);
}

void Message::append(int32_t value) { appendArgument(ArgType::INTEGER_32, 4, true, &value, 4); }
void Message::append(float value) { appendArgument(ArgType::FLOAT, 4, true, &value, 4); }
void Message::append(double value) { appendArgument(ArgType::DOUBLE, 8, true, &value, 8); }
void Message::append(int64_t value) { appendArgument(ArgType::INTEGER_64, 8, true, &value, 8); }
void Message::appendTimeTag(uint64_t value) { appendArgument(ArgType::TIME_TAG, 8, true, &value, 8); }
void Message::appendCurrentTime() { appendTimeTag(timeTagNow(0)); }

void Message::append(bool value)
{
    // True and false travel in the type tag alone and add nothing to `data`.
    appendArgument(value ? ArgType::BOOL_T : ArgType::BOOL_F, 0, false, nullptr, 0);
}

void Message::append(char value)
{
    // Going through unsigned char avoids sign extension: where char is signed, the byte E9 becomes
    // 233 and not FFFFFFE9.
    const auto code = static_cast<uint32_t>(static_cast<unsigned char>(value));
    appendArgument(ArgType::CHAR, 4, true, &code, 4);
}

void Message::appendMidi(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2)
{
    const uint8_t bytes[4] = {port, status, data1, data2};
    // Four separate bytes in a fixed order, so they are never swapped.
    appendArgument(ArgType::MIDI, 4, false, bytes, 4);
}

void Message::append(const std::string& value)
{
    const size_t length = value.size();
    // Rounds up to a multiple of 4 and leaves at least one zero as terminator: length 3 takes 4
    // bytes, length 4 takes 8 and length 5 takes 8.
    const size_t padded = length + 4 - length % 4;
    packetCurrent = false;
    args.emplace_back(this, ArgType::STRING, static_cast<int32_t>(data.size()), static_cast<uint32_t>(padded), false);
    data.insert(data.end(), value.begin(), value.end());
    data.insert(data.end(), padded - length, 0);
}

void Message::append(const char* value)
{
    // A null pointer is taken as the empty string, which still occupies 4 zero bytes.
    append(std::string(value ? value : ""));
}

void Message::appendBlob(const void* bytes, uint32_t size)
{
    packetCurrent = false;
    // needsSwap concerns the count in front, not the content, which goes out as it is.
    args.emplace_back(this, ArgType::BLOB, static_cast<int32_t>(data.size()), size, true);
    const auto* countBytes = reinterpret_cast<const uint8_t*>(&size);
    data.insert(data.end(), countBytes, countBytes + 4);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    if (size > 0)
        data.insert(data.end(), begin, begin + size);
    // Unlike a string, a blob needs no terminator, so a multiple of 4 gets no padding: 5 bytes get
    // 3 zeros, 8 get none.
    data.insert(data.end(), (4 - size % 4) % 4, 0);
}

void Message::append(const ByteBuffer& blob)
{
    appendBlob(blob.data(), static_cast<uint32_t>(blob.size()));
}

void Message::setAddress(const std::string& newAddress)
{
    address = newAddress;
    packetCurrent = false;
}

std::string Message::getTypeTags() const
{
    std::string tags;
    tags.reserve(args.size());
    for (const auto& argument : args)
        tags.push_back(static_cast<char>(argument.getType()));
    return tags;
}

// The one bounds check behind the indexed getters: an index at or past the argument count throws
// before anything is read.
const Message::Argument& Message::at(size_t index) const
{
    if (index >= args.size())
        throw ExcIndexOutOfBounds(*this, index);
    return args[index];
}

ArgType Message::getArgType(size_t index) const { return at(index).getType(); }
const Message::Argument& Message::operator[](size_t index) const { return at(index); }
int32_t Message::getInt32(size_t index) const { return at(index).asInt32(); }
int64_t Message::getInt64(size_t index) const { return at(index).asInt64(); }

uint64_t Message::getTimeTag(size_t index) const
{
    const Argument& argument = at(index);
    // Takes the same tags as asInt64 but returns the bits unsigned, since the seconds stand in the
    // upper half and may set the top bit.
    argument.requireType(ArgType::INTEGER_64, {'h', 't'});
    uint64_t value = 0;
    std::memcpy(&value, argument.valuePtr(), sizeof value);
    return value;
}

float Message::getFloat(size_t index) const { return at(index).asFloat(); }
double Message::getDouble(size_t index) const { return at(index).asDouble(); }
bool Message::getBool(size_t index) const { return at(index).asBool(); }
char Message::getChar(size_t index) const { return at(index).asChar(); }

void Message::getMidi(size_t index, uint8_t* port, uint8_t* status, uint8_t* data1, uint8_t* data2) const
{
    at(index).asMidi(port, status, data1, data2);
}

std::string Message::getString(size_t index) const { return at(index).asString(); }

void Message::getStringData(size_t index, const char** chars, uint32_t* size) const
{
    at(index).stringData(chars, size);
}

ByteBufferRef Message::getBlob(size_t index) const { return at(index).asBlob(); }

void Message::getBlobData(size_t index, const void** bytes, uint32_t* size) const
{
    at(index).blobData(bytes, size);
}

// Though const, this refills the cached packet, so two threads may not run it on one message
// without a lock of their own.
void Message::encode() const
{
    // The comma counts as a tag character. Address "/a" with one int32 gives an address field of
    // 4, a tag field of 4 and 4 data bytes: a packet length of 12 in a buffer of 16.
    const size_t tagChars = args.size() + 1;
    const size_t tagField = tagChars + 4 - tagChars % 4;
    const size_t addressField = address.size() + 4 - address.size() % 4;
    const size_t packetLength = addressField + tagField + data.size();
    if (!packet)
        packet = std::make_shared<ByteBuffer>();
    ByteBuffer& out = *packet;
    // Filling with zeros writes the terminators and padding of address and tags in advance, so
    // only the characters are copied below.
    out.assign(packetLength + 4, 0);
    writeBigEndian32(out.data(), static_cast<uint32_t>(packetLength));
    uint8_t* at = out.data() + 4;
    std::memcpy(at, address.data(), address.size());
    at += addressField;
    *at = ',';
    for (size_t i = 0; i < args.size(); ++i)
        at[1 + i] = static_cast<uint8_t>(args[i].getType());
    at += tagField;
    if (!data.empty())
        std::memcpy(at, data.data(), data.size());
    // Swaps in the output copy, so `data` stays in host order for the getters. Offsets count from
    // the start of the data, which is where `at` now stands.
    for (const auto& argument : args) {
        if (!argument.needsSwap || argument.offset < 0)
            continue;
        uint8_t* value = at + argument.offset;
        switch (static_cast<char>(argument.type)) {
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        // For a blob these 4 bytes are its count.
        case 'b': swapInPlace(value, 4); break;
        case 'd':
        case 'h':
        case 't': swapInPlace(value, 8); break;
        default: break;
        }
    }
    packetCurrent = true;
}

ByteBufferRef Message::getPacketBuffer() const
{
    // Encodes at most once between changes; repeated calls return the same buffer.
    if (!packetCurrent || !packet)
        encode();
    return packet;
}

// Includes the 4-byte length prefix, so it is 4 more than the length written in it.
size_t Message::getPacketSize() const
{
    return getPacketBuffer()->size();
}

void Message::clear()
{
    address.clear();
    data.clear();
    args.clear();
    packetCurrent = false;
    packet.reset();
}

void Message::setSender(const asio::ip::address& address_, uint16_t port)
{
    senderAddress = address_;
    senderPort = port;
}

// Values are compared as stored bytes, so 0.0f and -0.0f differ. Sender and cached packet play no
// part.
bool Message::operator==(const Message& other) const
{
    return address == other.address && args.size() == other.args.size() &&
           std::equal(args.begin(), args.end(), other.args.begin()) && data == other.data;
}

// Parses one packet without its length prefix. The address is replaced but arguments are appended
// to those present, so it belongs on an empty message. On false, the address and the arguments
// read so far remain, and the reason goes to `error` when given, else to the log.
bool Message::bufferCache(const uint8_t* in, size_t size, std::string* error)
{
    // Bytes left from `pos` on; 0 once the position has passed the end (missing padding).
    size_t pos = 0;
    auto left = [&] { return pos <= size ? size - pos : 0; };
    const auto report = [&](const std::string& text) {
        if (error)
            *error = text;
        else
            KS_LOG_E(text);
        return false;
    };
    // Addresses come from the network: never a control byte into the log.
    const auto fail = [&](const std::string& why) {
        return report("Problem Parsing Message:  Mesage with address [" + utils::printableExcerpt(address, 200) +
                      "] not properly formatted; " + why);
    };

    // An empty packet is sorted out first, so that `in` is not looked at when there are no bytes.
    const void* addressEnd = size == 0 ? nullptr : std::memchr(in, 0, size);
    if (!addressEnd)
        return report("Problem Parsing Message: No address.");
    const size_t addressLength = static_cast<size_t>(static_cast<const uint8_t*>(addressEnd) - in);
    address.assign(reinterpret_cast<const char*>(in), addressLength);

    // The address field has at least one zero and ends on a multiple of 4: a length of 15 puts the
    // comma at 16, and a length of 16 puts it at 20.
    const size_t tagStart = addressLength / 4 * 4 + 4;
    if (tagStart >= size || in[tagStart] != ',')
        return fail("no , seperator.");
    const void* tagEnd = std::memchr(in + tagStart, 0, size - tagStart);
    if (!tagEnd)
        return fail("Types not complete.");
    // Counts the comma: ",ii" is 3 characters and fills 4 bytes, ",iii" is 4 and fills 8.
    const size_t fieldChars = static_cast<size_t>(static_cast<const uint8_t*>(tagEnd) - (in + tagStart));
    pos = tagStart + fieldChars / 4 * 4 + 4;
    // Ending exactly at the end of the packet is allowed, which is the case of a message without
    // argument bytes.
    if (pos > size)
        return fail("Arguments begin past the end of the packet.");

    const char* tags = reinterpret_cast<const char*>(in + tagStart + 1);
    const size_t tagCount = fieldChars - 1;
    args.reserve(tagCount);
    for (size_t t = 0; t < tagCount; ++t) {
        const char tag = tags[t];
        const auto type = static_cast<ArgType>(tag);
        const auto offset = static_cast<int32_t>(data.size());
        switch (tag) {
        case 's':
        case 'S': {
            // The search is limited to the bytes left, so a string without its zero is refused and
            // never read past the packet.
            const void* end = left() == 0 ? nullptr : std::memchr(in + pos, 0, left());
            if (!end)
                return fail("String not terminated.");
            const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (in + pos));
            const size_t padded = length + 4 - length % 4;
            // The padding is made here and not copied, so a last string whose padding was cut
            // short is still stored in full.
            data.insert(data.end(), in + pos, in + pos + length);
            data.insert(data.end(), padded - length, 0);
            args.emplace_back(this, type, offset, static_cast<uint32_t>(padded), false);
            // May step past the end when that padding is missing; left() then yields 0 and a
            // further argument that needs bytes is refused.
            pos += padded;
            break;
        }
        case 'b': {
            if (left() < 4)
                return fail("Blob size missing.");
            const uint32_t count = readBigEndian32(in + pos);
            pos += 4;
            // The count comes from the sender, so it is held against the bytes left before any are
            // copied.
            if (count > left())
                return fail("Blobs size is too long.");
            // The count is kept in host order in front of the content, the same layout as
            // appendBlob makes.
            const auto* countBytes = reinterpret_cast<const uint8_t*>(&count);
            data.insert(data.end(), countBytes, countBytes + 4);
            data.insert(data.end(), in + pos, in + pos + count);
            const uint32_t padding = (4 - count % 4) % 4;
            data.insert(data.end(), padding, 0);
            args.emplace_back(this, type, offset, count, true);
            pos += count + padding;
            break;
        }
        case 'i':
        case 'f':
        case 'r':
        case 'c':
        case 'm': {
            if (left() < 4)
                return fail("Argument past the end of the packet.");
            uint8_t bytes[4];
            std::memcpy(bytes, in + pos, 4);
            // Brings numbers into host order; the four MIDI bytes are separate values and stay as
            // they came.
            if (tag != 'm')
                swapInPlace(bytes, 4);
            data.insert(data.end(), bytes, bytes + 4);
            args.emplace_back(this, type, offset, 4, tag != 'm');
            pos += 4;
            break;
        }
        case 'd':
        case 'h':
        case 't': {
            if (left() < 8)
                return fail("Argument past the end of the packet.");
            uint8_t bytes[8];
            std::memcpy(bytes, in + pos, 8);
            swapInPlace(bytes, 8);
            data.insert(data.end(), bytes, bytes + 8);
            args.emplace_back(this, type, offset, 8, true);
            pos += 8;
            break;
        }
        // True, false, null and impulse have no bytes in the packet. An unknown tag is treated the
        // same way, so it takes up an argument index without moving the read position.
        default: args.emplace_back(this, type, -1, 0, false); break;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& stream, const Message& message)
{
    stream << "Address: " << message.getAddress() << std::endl;
    // The sender is unset on a message built locally, and its line is then left out.
    if (!message.getSenderIpAddress().is_unspecified())
        stream << "Sender Ip Address: " << message.getSenderIpAddress().to_string()
               << " Port: " << message.getSenderPort() << std::endl;
    for (size_t i = 0; i < message.getNumArgs(); ++i)
        stream << "\t" << message[i] << std::endl;
    return stream;
}

// Finds the address without parsing the message: from the first slash to the next zero byte, or to
// the end when there is none. Whatever stands before the slash is skipped, and a buffer without
// one gives an empty string.
std::string packetAddress(const ByteBuffer& packet)
{
    const auto slash = std::find(packet.begin(), packet.end(), uint8_t('/'));
    if (slash == packet.end())
        return {};
    const auto end = std::find(slash, packet.end(), uint8_t(0));
    return std::string(slash, end);
}

// A null buffer gives the same empty result as one without an address.
std::string packetAddress(const ByteBufferRef& packet)
{
    return packet ? packetAddress(*packet) : std::string();
}

} // namespace ks::osc
