/*
 * Plays a device on a pseudo-terminal that takes text lines and binary blocks and answers from an
 * in-memory store of parameters, files and four banks. Bytes from the peer gather in a buffer;
 * onBytes cuts complete blocks and lines out of it, asks the peer for a planned fault and passes
 * each on. Every command is recorded first, then checked against the scripted drops and errors,
 * and only then carried out. A file transfer must be opened by an "fW e" or "fw e" line before its
 * blocks are accepted. The test's calls and the peer's handler share this state under one mutex.
 */
#include "sim/Rq2Sim.h"

#include <cstdio>

namespace ks::sim {
namespace {

// The fourth byte tells a binary block from the line "fW e ...", which opens a transfer and has
// 'e' there.
const std::string blockStart = std::string("fW ") + char(0x7F);

std::string ok()
{
    return "OK\r\n";
}

std::string error(int code)
{
    return "E" + std::to_string(code) + "\r\n";
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Gives -1 when no number can be read or it does not fit; text after the digits is ignored, so
// "12x" gives 12.
long number(const std::string& text, int base = 10)
{
    try {
        return std::stol(text, nullptr, base);
    } catch (...) {
        return -1;
    }
}

// The words after the first `n` of a command, as sent.
std::string restAfter(const std::string& line, size_t n)
{
    // Steps over single spaces, unlike words(), so a name keeps its inner spacing and a doubled
    // space after the command stays in the result. With fewer than `n` spaces the result is empty:
    // "tsn" alone clears the name.
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i) {
        at = line.find(' ', at);
        if (at != std::string::npos)
            ++at;
    }
    return at == std::string::npos ? std::string() : line.substr(at);
}

} // namespace

// Builds repeatable test data that starts with the uid, lowest byte first: 0x12345678 gives 78 56
// 34 12. The i >> 8 term shifts the pattern by one every 256 bytes, which i * 7 alone would repeat
// exactly. The final resize matters for sizes below 4, where it cuts the uid short.
std::string makeRq2Show(uint32_t uid, size_t size, uint32_t seed)
{
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += char((uid >> (8 * i)) & 0xFF);
    for (size_t i = 4; i < size; ++i)
        data += char((seed * 131 + i * 7 + (i >> 8)) & 0xFF);
    data.resize(size);
    return data;
}

Rq2Sim::Rq2Sim(std::string firmware, int totalMemory) : firmware_(std::move(firmware)), totalMemory_(totalMemory)
{
    params_ = {{"buf-sz", "120"}, {"ustr", "Bob"}, {"pid", "0x52393939"}, {"vmin", "3.3"}, {"vmax", "4.2"}};
    // The handler keeps `this`, so the simulator has to stay at one address while the peer can
    // call it.
    peer_.onBytes([this](const std::string& bytes) { return onBytes(bytes); });
}

void Rq2Sim::plugIn()
{
    peer_.listAs(0x1669, 0x1026);
}

std::string Rq2Sim::versionReply() const
{
    return "HW:RQ2;SN:0001;FW:" + firmware_ + "\r\n";
}

void Rq2Sim::setName(const std::string& name)
{
    std::lock_guard lock(mutex_);
    name_ = name;
}

std::string Rq2Sim::name() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

void Rq2Sim::setParam(const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    params_[key] = value;
}

std::map<std::string, std::string> Rq2Sim::params() const
{
    std::lock_guard lock(mutex_);
    return params_;
}

void Rq2Sim::setParams(const std::map<std::string, std::string>& params)
{
    std::lock_guard lock(mutex_);
    params_ = params;
}

void Rq2Sim::onCommandSeen(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(mutex_);
    seen_ = std::move(hook);
}

// Runs with `mutex_` held, taken by onBytes, and before the command takes effect, so the hook sees
// a command that may still be dropped or refused.
void Rq2Sim::record(const std::string& command)
{
    commands_.push_back(command);
    if (seen_)
        seen_(command);
}

void Rq2Sim::setClfAnswer(const std::string& answer)
{
    std::lock_guard lock(mutex_);
    clfAnswer_ = answer;
}

void Rq2Sim::setUptime(int seconds)
{
    std::lock_guard lock(mutex_);
    uptime_ = seconds;
}

// Stores directly, without the free-memory check of an upload. `bank` runs from 1 to 4, and bank 1
// is slot 0; a file with the same uid is replaced.
void Rq2Sim::addShow(int bank, const std::string& uid, const std::string& name, const std::string& data)
{
    std::lock_guard lock(mutex_);
    files_[uid] = {name, data};
    banks_[bank - 1] = uid;
}

std::map<std::string, Rq2Sim::File> Rq2Sim::files() const
{
    std::lock_guard lock(mutex_);
    return files_;
}

std::string Rq2Sim::bankUid(int bank) const
{
    std::lock_guard lock(mutex_);
    return banks_[bank - 1];
}

std::string Rq2Sim::bankData(int bank) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(banks_[bank - 1]);
    return it == files_.end() ? std::string() : it->second.data;
}

// Expects `mutex_` to be held. Files count whether or not a bank links to them.
int Rq2Sim::usedLocked() const
{
    size_t used = 0;
    for (const auto& [uid, file] : files_)
        used += file.data.size();
    return int(used);
}

int Rq2Sim::freeMemory() const
{
    std::lock_guard lock(mutex_);
    return totalMemory_ - usedLocked();
}

std::vector<std::string> Rq2Sim::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> Rq2Sim::commandsStartingWith(const std::string& prefix) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& command : commands_)
        if (startsWith(command, prefix))
            out.push_back(command);
    return out;
}

void Rq2Sim::clearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
}

// Counts add up over calls with the same prefix, whereas errorReplyTo replaces the earlier code
// and count.
void Rq2Sim::dropReplyTo(const std::string& prefix, int count)
{
    std::lock_guard lock(mutex_);
    drops_[prefix] += count;
}

void Rq2Sim::errorReplyTo(const std::string& prefix, int code, int count)
{
    std::lock_guard lock(mutex_);
    errors_[prefix] = {code, count};
}

void Rq2Sim::corruptNextBlock()
{
    std::lock_guard lock(mutex_);
    corruptNext_ = true;
}

// True means the command must not be carried out and `answer` is the whole reply, empty for a
// drop. Drops come before errors, and one command uses up one count of one entry.
bool Rq2Sim::fault(const std::string& command, std::string& answer)
{
    for (auto& [prefix, count] : drops_)
        if (count > 0 && startsWith(command, prefix)) {
            --count;
            answer.clear();
            return true;
        }
    for (auto& [prefix, entry] : errors_)
        if (entry.second > 0 && startsWith(command, prefix)) {
            --entry.second;
            answer = error(entry.first);
            return true;
        }
    return false;
}

std::string Rq2Sim::onBytes(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    buffer_ += bytes;
    std::string out;
    for (;;) {
        if (startsWith(buffer_, blockStart)) {
            if (buffer_.size() < 6)
                break;
            // The length is two bytes, high byte first: 01 00 means 256 data bytes. With the 6
            // bytes before the data and 3 after it, that block is complete at 265 bytes. The last
            // byte is removed with the rest but not compared with anything.
            const size_t n = size_t(uint8_t(buffer_[4])) * 256 + uint8_t(buffer_[5]);
            if (buffer_.size() < 6 + n + 3)
                break;
            const std::string data = buffer_.substr(6, n);
            const auto a = uint8_t(buffer_[6 + n]);
            const auto b = uint8_t(buffer_[7 + n]);
            buffer_.erase(0, 6 + n + 3);
            // One fault step is used per complete block or line, not per read. On Vanish the input
            // is already out of the buffer but is neither recorded nor carried out; earlier
            // answers are still returned.
            const PtyPeer::Fault planned = peer_.nextStep();
            if (planned == PtyPeer::Fault::Vanish)
                return out;
            peer_.answer(out, onBinaryBlock(data, a, b), planned);
            continue;
        }
        // One to three bytes may still grow into a block start, so wait before looking for a line
        // end. An empty buffer also stops here.
        if (buffer_.size() < blockStart.size() && startsWith(blockStart, buffer_))
            break;
        const size_t end = buffer_.find('\n');
        if (end == std::string::npos)
            break;
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const PtyPeer::Fault planned = peer_.nextStep();
        if (planned == PtyPeer::Fault::Vanish)
            return out;
        peer_.answer(out, onCommand(line), planned);
    }
    return out;
}

std::string Rq2Sim::onBinaryBlock(const std::string& received, uint8_t a, uint8_t b)
{
    const std::string record = "fW #" + std::to_string(received.size());
    this->record(record);
    std::string data = received;
    // The flip comes before the sums are computed, so an otherwise good block fails with E7. It is
    // used up even if a scripted fault then answers the block; an empty block leaves it pending.
    if (corruptNext_ && !data.empty()) {
        data[0] = char(data[0] ^ 0x20);
        corruptNext_ = false;
    }
    std::string answer;
    if (fault(record, answer))
        return answer;
    if (!writing_ || hexFile_)
        return error(6);
    // `sb` is the plain byte sum and `sa` the sum of its running values, both modulo 256. Data 01
    // 02 gives sb = 1, 3 and sa = 1, 4, so the block must end with a = 4, b = 3.
    uint8_t sa = 0, sb = 0;
    for (char c : data) {
        sb = uint8_t(sb + uint8_t(c));
        sa = uint8_t(sa + sb);
    }
    if (sa != a || sb != b)
        return error(7);
    open_.data += data;
    if (open_.data.size() >= openLength_)
        completeFile();
    return ok();
}

// Collects digits as text; they become bytes only in completeFile. There is no sum to check here.
std::string Rq2Sim::onHexBlock(const std::string& hex)
{
    if (!writing_ || !hexFile_)
        return error(6);
    open_.data += hex;
    if (open_.data.size() >= openLength_)
        completeFile();
    return ok();
}

// Only now does the upload reach `files_`, so an unfinished one stays invisible. A hex file is
// decoded two digits to a byte and linked to no bank; a binary one also takes its bank.
void Rq2Sim::completeFile()
{
    writing_ = false;
    if (hexFile_) {
        std::string bytes;
        for (size_t i = 0; i + 1 < open_.data.size(); i += 2)
            bytes += char(number(open_.data.substr(i, 2), 16));
        open_.data = bytes;
        files_[openId_] = open_;
        return;
    }
    files_[openId_] = open_;
    banks_[openBank_ - 1] = openId_;
}

std::string Rq2Sim::onCommand(const std::string& line)
{
    const bool hexBlock = startsWith(line, "fw ") && !startsWith(line, "fw e ");
    // Hex blocks are recorded by digit count, so "fw 0A1B" becomes "fw #4". Scripted faults match
    // this recorded form, not the data.
    record(hexBlock ? "fw #" + std::to_string(line.size() - 3) : line);
    std::string answer;
    if (fault(commands_.back(), answer))
        return answer;
    const auto w = words(line);
    if (w.empty())
        return error(1);
    const std::string& c = w[0];
    if (hexBlock)
        return onHexBlock(line.substr(3));
    if (c == "v")
        return versionReply() + ok();
    if (c == "trn")
        return name_ + "\r\n" + ok();
    if (c == "tsn") {
        name_ = restAfter(line, 1);
        return ok();
    }
    // Sent without the closing "OK"; with no answer set, nothing is sent.
    if (c == "clf")
        return clfAnswer_.empty() ? std::string() : clfAnswer_ + "\r\n";
    if (c == "cld" || c == "csf" || c == "cu" || c == "tst" || c == "p" || (c[0] == 's' && c != "sd" && c != "sm"))
        return ok();
    if (c == "cp") {
        std::string out;
        for (const auto& [key, value] : params_)
            out += key + ":" + value + "\r\n";
        return out + ok();
    }
    if (c == "cr" && w.size() == 2) {
        auto it = params_.find(w[1]);
        return it == params_.end() ? error(2) : it->second + "\r\n" + ok();
    }
    if (c == "cw") {
        const std::string assignment = restAfter(line, 1);
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos)
            return error(3);
        // Splits at the first '=', so the value may hold more of them. An unknown key is answered
        // OK but not added.
        auto it = params_.find(assignment.substr(0, eq));
        if (it != params_.end())
            it->second = assignment.substr(eq + 1);
        return ok();
    }
    if (c == "trt")
        return std::to_string(uptime_) + "\r\n" + ok();
    if (c == "trp")
        return productDate_ + "\r\n" + ok();
    if (c == "tsp" && w.size() == 3) {
        const auto word = uint32_t(number(w[1], 16));
        const auto check = uint32_t(number(w[2], 16));
        // The second word must be the two's complement of the first, so that they add up to 0 in
        // 32 bits: 0x19030400 goes with 0xE6FCFC00.
        if (uint32_t(word + check) != 0)
            return error(4);
        productDate_ = w[1];
        return ok();
    }
    if (c == "sd") {
        std::string out;
        for (int bank = 0; bank < 4; ++bank) {
            // Banks that are empty or name a file no longer stored give no line.
            auto it = files_.find(banks_[bank]);
            if (it != files_.end())
                out += std::to_string(bank + 1) + ":" + it->first + " " + std::to_string(it->second.data.size()) +
                       " 0[" + it->second.name + "]\r\n";
        }
        return out + ok();
    }
    if (c == "fsem")
        return std::to_string(totalMemory_) + "\r\n" + ok();
    if (c == "fse")
        return std::to_string(totalMemory_ - usedLocked()) + "\r\n" + ok();
    if (c == "sm" && w.size() == 3) {
        const long bank = number(w[1]);
        if (bank < 1 || bank > 4)
            return error(5);
        // A uid of "0" unlinks the bank and leaves the file in the store.
        if (w[2] == "0") {
            banks_[bank - 1].clear();
            return ok();
        }
        if (!files_.count(w[2]))
            return error(5);
        banks_[bank - 1] = w[2];
        return ok();
    }
    if (c == "fd" && w.size() == 2) {
        // Banks linked to the file are cleared with it, so none keeps a uid that is gone.
        files_.erase(w[1]);
        for (auto& bank : banks_)
            if (bank == w[1])
                bank.clear();
        return ok();
    }
    if (c == "fDe") {
        files_.clear();
        for (auto& bank : banks_)
            bank.clear();
        return ok();
    }
    if ((c == "fW" || c == "fw") && w.size() >= 4 && w[1] == "e") {
        const bool hex = c == "fw";
        // The binary form has an extra bank word before the length, which moves the length and the
        // name one word on.
        const size_t lengthAt = hex ? 3 : 4;
        if (w.size() <= lengthAt)
            return error(8);
        openId_ = w[2];
        // Skips the bank word's first character, whatever it is, and reads the number after it.
        // Hex files get 0, for no bank.
        openBank_ = hex ? 0 : int(number(w[3].substr(1)));
        if (!hex && (openBank_ < 1 || openBank_ > 4))
            return error(8);
        openLength_ = size_t(number(w[lengthAt]));
        // A hex length counts digits: 200 needs 100 bytes of free memory. A stored file with the
        // same id still counts as used.
        const size_t bytes = hex ? openLength_ / 2 : openLength_;
        if (int(bytes) > totalMemory_ - usedLocked())
            return error(9);
        // Opening again discards whatever an unfinished transfer had collected.
        open_ = {restAfter(line, lengthAt + 1), {}};
        writing_ = true;
        hexFile_ = hex;
        return ok();
    }
    return error(1);
}

} // namespace ks::sim
