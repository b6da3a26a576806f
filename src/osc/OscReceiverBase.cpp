/*
 * Turns received datagrams into calls of address listeners. dispatchMethods decodes a datagram,
 * bundles included, stamps the sender on its messages and gives them to the decoded handler or,
 * without one, straight to dispatchMessages, which tries the listener patterns, then the inline
 * listener, and reports what is left. Listeners, sender filter and decode-error count each have
 * their own mutex. The message queue and the decoded handler have none, so both have to be set
 * before receiving starts.
 */
#include "osc/OscReceiverBase.h"

#include "comm/ConfigMessageQueue.h"
#include "osc/OscBytes.h"
#include "utils/SerialUtils.h"

#include "fw/Log.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace ks::osc {

ReceiverBase::~ReceiverBase()
{
    // Errors still being counted would otherwise go unreported; logHeldDecodeErrors expects this
    // lock.
    std::lock_guard lock(decodeErrorMutex);
    logHeldDecodeErrors();
}

void ReceiverBase::setListener(const std::string& address, ListenerFn listener)
{
    std::lock_guard lock(listenerMutex);
    for (auto& [pattern, fn] : listeners)
        if (pattern == address) {
            // Patterns are compared as plain text here, so each has one entry; replacing the
            // function in place keeps its position in the calling order.
            fn = std::move(listener);
            return;
        }
    listeners.emplace_back(address, std::move(listener));
}

void ReceiverBase::removeListener(const std::string& address)
{
    std::lock_guard lock(listenerMutex);
    std::erase_if(listeners, [&](const auto& entry) { return entry.first == address; });
}

void ReceiverBase::setInlineListener(const std::string& word, InlineListenerFn listener)
{
    std::lock_guard lock(listenerMutex);
    // An empty word turns the inline listener off.
    inlineWord = word;
    inlineListener = std::move(listener);
}

void ReceiverBase::setMessageQueue(std::shared_ptr<ConfigMessageQueue> queue)
{
    messageQueue = std::move(queue);
}

void ReceiverBase::setSenderFilter(SenderFilterFn filter)
{
    // acceptSender runs the filter under the same lock, so once this returns the old filter is no
    // longer in use.
    std::lock_guard lock(senderMutex);
    senderFilter = std::move(filter);
}

bool ReceiverBase::acceptSender(const asio::ip::address& sender)
{
    std::lock_guard lock(senderMutex);
    if (!senderFilter || senderFilter(sender))
        return true;
    // The size test comes first, so the set stops growing at the cap. The insert succeeds only for
    // a new sender, which gives one report per sender; later packets are refused silently.
    if (refusedSenders.size() < maxReportedAddresses && refusedSenders.insert(sender).second) {
        KS_LOG_W("OSC packets from " << sender.to_string() << " are dropped: the sender is not in oscAllowedSenders");
        // "My desk does nothing" gets its answer on screen.
        push("Messages from " + sender.to_string() + " are ignored: not an allowed sender", 2);
    }
    return false;
}

void ReceiverBase::push(const std::string& text, int kind)
{
    if (messageQueue)
        messageQueue->push(text, false, kind);
}

void ReceiverBase::logDecodeError(const std::string& text)
{
    std::lock_guard lock(decodeErrorMutex);
    const auto now = std::chrono::steady_clock::now();
    // The first error is logged at once and opens a period; those that follow within it are only
    // counted. With a period of one second, errors at 0, 0.3, 0.6 and 1.2 s log the first, count
    // two, then at 1.2 s log "2 more" and the new text. The flag is needed because the start time
    // means nothing before the first error.
    if (decodeErrorLogged && now - decodeErrorPeriodStart < decodeErrorPeriod) {
        ++decodeErrorsHeld;
        return;
    }
    logHeldDecodeErrors();
    decodeErrorLogged = true;
    decodeErrorPeriodStart = now;
    KS_LOG_E(text);
}

// Tells the caller when to call writeHeldDecodeErrors, so that the count is written even if no
// further bad packet arrives; empty when nothing is held.
std::optional<std::chrono::steady_clock::time_point> ReceiverBase::heldDecodeErrorsDue()
{
    std::lock_guard lock(decodeErrorMutex);
    if (decodeErrorsHeld == 0)
        return std::nullopt;
    return decodeErrorPeriodStart + decodeErrorPeriod;
}

void ReceiverBase::writeHeldDecodeErrors()
{
    std::lock_guard lock(decodeErrorMutex);
    // The time is checked again because another error may have opened a new period since the due
    // time was asked for; its count then stays held.
    if (std::chrono::steady_clock::now() - decodeErrorPeriodStart >= decodeErrorPeriod)
        logHeldDecodeErrors();
}

// The caller holds decodeErrorMutex. Resetting the count keeps it from being written twice.
void ReceiverBase::logHeldDecodeErrors()
{
    if (decodeErrorsHeld > 0)
        KS_LOG_E(decodeErrorsHeld << " more OSC packets could not be decoded within a second of the one logged before");
    decodeErrorsHeld = 0;
}

void ReceiverBase::dispatchMethods(const uint8_t* data, size_t size, const asio::ip::address& sender,
                                   uint16_t senderPort)
{
    std::vector<Message> messages;
    std::string error;
    // A failure does not discard what was decoded before it: if the third element of a bundle is
    // malformed, the first two messages are still delivered.
    if (!decodeData(data, size, messages, 0, &error))
        logDecodeError(error);
    if (messages.empty())
        return;
    for (Message& message : messages)
        message.setSender(sender, senderPort);
    if (decodedHandler)
        decodedHandler(std::move(messages));
    else
        dispatchMessages(messages);
}

void ReceiverBase::setDecodedHandler(DecodedFn handler)
{
    decodedHandler = std::move(handler);
}

void ReceiverBase::dispatchMessages(std::vector<Message>& messages)
{
    // Held for the whole batch, listener calls included, so another thread changing the listeners
    // waits until the batch is done.
    std::lock_guard lock(listenerMutex);
    for (Message& message : messages) {
        const std::string& address = message.getAddress();
        bool matched = false;
        // No stop at the first match: each fitting listener is called, in order of registration.
        // An entry with an empty function still counts as a match, which keeps its address from
        // being reported as unknown.
        for (const auto& [pattern, listener] : listeners) {
            if (!matchesPattern(address, pattern))
                continue;
            matched = true;
            push(describeMessage(message), 0);
            if (listener)
                listener(message);
        }
        // An unknown address is reported once. The check follows the listener loop, so a listener
        // added later still gets messages for an address already reported.
        if (matched || reportedAddresses.count(address))
            continue;
        // These addresses are not added to reportedAddresses, so a repeated command is handled
        // each time.
        if (!inlineWord.empty() && address.find("kestrelon") != std::string::npos) {
            push(describeMessage(message), 0);
            if (inlineListener)
                inlineListener(address);
            continue;
        }
        // Unknown traffic past the cap is dropped unreported, so that it cannot flood the log.
        if (reportedAddresses.size() >= maxReportedAddresses) {
            if (!reportedFull)
                KS_LOG_W("More than " << maxReportedAddresses
                                      << " OSC addresses without a listener; the others are dropped unreported");
            reportedFull = true;
            continue;
        }
        const std::string text =
            "Message: " + utils::printableExcerpt(address, 200) + " doesn't have a listener. Disregarding.";
        push(describeMessage(message), 0);
        push(text, 2);
        reportedAddresses.insert(address);
        KS_LOG_W(text);
    }
}

bool ReceiverBase::decodeData(const uint8_t* data, size_t size, std::vector<Message>& messages, uint64_t,
                              std::string* error)
{
    return decodeAt(data, size, messages, 0, error);
}

bool ReceiverBase::decodeMessage(const uint8_t* data, size_t size, std::vector<Message>& messages, uint64_t,
                                 std::string* error)
{
    // bufferCache needs a new, empty message; it joins the list only once fully decoded.
    Message message;
    if (!message.bufferCache(data, size, error))
        return false;
    messages.push_back(std::move(message));
    return true;
}

// Calls itself for each bundle element, which may be a message or another bundle. With `error`
// given the reason goes there and is not logged, which lets dispatchMethods limit the logging.
bool ReceiverBase::decodeAt(const uint8_t* data, size_t size, std::vector<Message>& messages, int depth,
                            std::string* error)
{
    const auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        else
            KS_LOG_E(text);
        return false;
    };
    // The eight bytes compared include the NUL after "#bundle"; the size test keeps the comparison
    // inside the packet.
    if (size < 8 || std::memcmp(data, "#bundle", 8) != 0)
        return decodeMessage(data, size, messages, 0, error);
    // Bounds the recursion, whose depth the packet decides. The outermost bundle has depth 0, and
    // plain messages never reach this test.
    if (depth >= maxBundleDepth)
        return fail("Problem Parsing Bundle: bundles nested more than " + std::to_string(maxBundleDepth) + " deep.");
    if (size < 16)
        return fail("Problem Parsing Bundle: No time tag.");
    // The time tag (bytes 8 to 15) is not used: messages in bundles are dispatched at once.
    size_t pos = 16;
    while (pos < size) {
        if (size - pos < 4)
            return fail("Problem Parsing Bundle: Segment Size is incomplete.");
        const uint32_t elementSize = readBigEndian32(data + pos);
        pos += 4;
        // Compared with the bytes left rather than by adding to pos, which a huge size could
        // overflow. In a 40-byte bundle the size at byte 16 may be at most 20: the element fills
        // bytes 20 to 39 and the loop ends at 40.
        if (elementSize > size - pos)
            return fail("Problem Parsing Bundle: Segment Size is greater than bundle size.");
        if (!decodeAt(data + pos, elementSize, messages, depth + 1, error))
            return false;
        pos += elementSize;
    }
    return true;
}

// The wildcards belong to the listener's pattern; the same characters in a received address are
// ordinary text.
bool ReceiverBase::matchesPattern(const std::string& text, const std::string& pattern)
{
    if (text.empty() || pattern.empty())
        return text.empty() && pattern.empty();
    size_t t = 0;
    size_t p = 0;
    while (true) {
        // Tested before each step, so text[t] and pattern[p] below are in range.
        if (t == text.size() || p == pattern.size())
            return t == text.size() && p == pattern.size();
        const char c = pattern[p];
        switch (c) {
        case '*': {
            if (p + 1 == pattern.size())
                return true;
            const size_t found = text.find(pattern[p + 1], t);
            if (found == std::string::npos)
                return false;
            t = found + 1;
            p += 2;
            break;
        }
        case '?':
            ++t;
            ++p;
            break;
        case '[': {
            const size_t close = pattern.find(']', p);
            if (close == std::string::npos)
                return false;
            std::string set = pattern.substr(p + 1, close - p - 1);
            const bool negate = !set.empty() && set[0] == '!';
            if (negate)
                set.erase(0, 1);
            const char ch = text[t];
            bool in = false;
            // A range needs '-' as second character, otherwise the set lists single characters.
            // "[!0-3]" becomes "0-3" negated: '7' is outside and passes, '2' fails. A reversed
            // range such as "5-2" accepts only '5'.
            if (set.size() >= 3 && set[1] == '-')
                in = set[2] < set[0] ? ch == set[0] : (ch >= set[0] && ch <= set[2]);
            else
                in = set.find(ch) != std::string::npos;
            if (in == negate)
                return false;
            ++t;
            p = close + 1;
            break;
        }
        case '{': {
            const size_t close = pattern.find('}', p);
            if (close == std::string::npos)
                return false;
            const std::string body = pattern.substr(p + 1, close - p - 1);
            std::vector<std::string> alternatives;
            size_t start = 0;
            while (true) {
                const size_t comma = body.find(',', start);
                alternatives.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            bool fitted = false;
            // The first alternative that fits is taken and the rest are not tried, so order
            // matters. With "{on,off}" and "off" left in the text, "on" fails against "of", then
            // "off" fits and t moves by 3.
            for (size_t i = 0; i < alternatives.size(); ++i) {
                const std::string& alternative = alternatives[i];
                // An empty alternative fits only when a comma follows it.
                if (alternative.empty() ? i + 1 < alternatives.size()
                                        : text.compare(t, alternative.size(), alternative) == 0) {
                    t += alternative.size();
                    fitted = true;
                    break;
                }
            }
            if (!fitted)
                return false;
            p = close + 1;
            break;
        }
        default:
            if (text[t] != c)
                return false;
            ++t;
            ++p;
            break;
        }
    }
}

std::string ReceiverBase::describeMessage(const Message& message)
{
    std::ostringstream line;
    line << ">>> " << message.getAddress() << " args(" << message.getNumArgs() << ")  ";
    for (size_t i = 0; i < message.getNumArgs(); ++i) {
        const auto& argument = message[i];
        line << " " << argTypeName(argument.getType());
        // Each accessor is called only for its own tag, since a wrong one throws
        // ExcNonConvertible. Types without a case, such as blobs and MIDI, show their name alone.
        switch (static_cast<char>(argument.getType())) {
        case 'T':
        case 'F': line << " : " << (argument.asBool() ? 1 : 0) << " "; break;
        case 'c': line << " : " << argument.asChar() << " "; break;
        case 'i': line << " : " << argument.asInt32() << " "; break;
        case 'h': line << " : " << argument.asInt64() << " "; break;
        case 'f': line << " : " << argument.asFloat() << " "; break;
        case 'd': line << " : " << argument.asDouble() << " "; break;
        case 's': line << " : " << argument.asString() << " "; break;
        default: break;
        }
    }
    return line.str();
}

} // namespace ks::osc
