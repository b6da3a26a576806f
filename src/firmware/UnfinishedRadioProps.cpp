#include "firmware/UnfinishedRadioProps.h"

#include "utils/HexUint.h"

#include "fw/FileLock.h"
#include "fw/JsonTree.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"


#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

namespace ks {
namespace {

// The file holds a few short records: anything much larger is not one.
constexpr size_t mostFileBytes = 64 * 1024;
constexpr size_t mostTextBytes = 256;

// The kinds updated through a remote: 2 to 6, 8 and 9.
bool isRadioKind(int kind)
{
    return (kind >= 2 && kind <= 6) || kind == 8 || kind == 9;
}

// Uids the remote's search accepts.
bool isUsableUid(const utils::HexUint& uid)
{
    return !uid.invalid && uid.value != 0 && uid.value <= 0xFFFFFEFFu;
}

const fw::JsonTree* stringChild(const fw::JsonTree& tree, const char* key)
{
    if (!tree.hasChild(key))
        return nullptr;
    const fw::JsonTree& child = tree.getChild(key);
    if (!child.isValue() || child.getValueType() != fw::JsonTree::ValueType::String ||
        child.getValue().size() > mostTextBytes)
        return nullptr;
    return &child;
}

std::optional<UnfinishedRadioProp> readRecord(const fw::JsonTree& tree)
{
    if (!tree.isObject())
        return std::nullopt;
    const auto* uidText = stringChild(tree, "uid");
    const auto* name = stringChild(tree, "name");
    const auto* remote = stringChild(tree, "remote");
    if (!uidText || !name || !remote || !tree.hasChild("kind"))
        return std::nullopt;
    const fw::JsonTree& kind = tree.getChild("kind");
    if (!kind.isValue() || kind.getValueType() != fw::JsonTree::ValueType::Int)
        return std::nullopt;
    const utils::HexUint uid(uidText->getValue());
    // Written by this application as "0x" and hex digits only.
    if (!isUsableUid(uid) || uid.toString() != uidText->getValue())
        return std::nullopt;
    UnfinishedRadioProp prop;
    prop.uid = uid.value;
    prop.kind = kind.getValue<int>();
    prop.name = name->getValue();
    prop.remote = remote->getValue();
    if (!isRadioKind(prop.kind))
        return std::nullopt;
    return prop;
}

// One record per prop, the newest last; the oldest goes past the limit.
void keep(std::vector<UnfinishedRadioProp>& props, const UnfinishedRadioProp& prop)
{
    std::erase_if(props, [&](const UnfinishedRadioProp& p) { return p.uid == prop.uid; });
    props.push_back(prop);
    if (props.size() > UnfinishedRadioProps::mostProps)
        props.erase(props.begin());
}

std::vector<UnfinishedRadioProp> readFile(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > mostFileBytes)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseUnfinishedRadioProps(text.str());
}

// Held by one change of the file at a time, across every copy; the kernel lets go of it however
// the process ends. Without a lock file (a folder that cannot be written) the change goes on
// unguarded: its write fails there too.
fw::FileLock lockFileOf(const std::filesystem::path& file)
{
    std::filesystem::path lock = file;
    lock += ".lock";
    return fw::FileLock(lock, fw::FileLock::Open::Create, fw::FileLock::Wait::Yes);
}

} // namespace

std::vector<UnfinishedRadioProp> parseUnfinishedRadioProps(const std::string& text)
{
    std::vector<UnfinishedRadioProp> props;
    if (text.size() > mostFileBytes)
        return props;
    try {
        const fw::JsonTree tree = fw::JsonTree::parse(text);
        if (!tree.isObject() || !tree.hasChild("props") || !tree.getChild("props").isArray())
            return props;
        for (const auto& child : tree.getChild("props")) {
            auto prop = readRecord(child);
            if (!prop)
                continue;
            // One record per prop: the later one wins, as `remember` keeps it.
            keep(props, *prop);
        }
    } catch (const std::exception&) {
        props.clear();
    }
    return props;
}

std::string unfinishedRadioPropsText(const std::vector<UnfinishedRadioProp>& props)
{
    fw::JsonTree tree = fw::JsonTree::makeObject();
    fw::JsonTree list = fw::JsonTree::makeArray("props");
    for (const auto& prop : props) {
        fw::JsonTree record = fw::JsonTree::makeObject();
        record.addChild(fw::JsonTree("uid", utils::HexUint(prop.uid).toString()));
        record.addChild(fw::JsonTree("kind", prop.kind));
        record.addChild(fw::JsonTree("name", prop.name));
        record.addChild(fw::JsonTree("remote", prop.remote));
        list.pushBack(std::move(record));
    }
    tree.addChild(std::move(list));
    return tree.serialize();
}

UnfinishedRadioProps::UnfinishedRadioProps(std::filesystem::path path) : file(std::move(path))
{
    if (file.empty())
        return;
    props = readFile(file);
    if (!props.empty())
        KS_LOG_I("Radio props left with an unfinished firmware update: " << props.size());
}

void UnfinishedRadioProps::remember(const UnfinishedRadioProp& prop)
{
    if (!isUsableUid(utils::HexUint(prop.uid)) || !isRadioKind(prop.kind))
        return;
    std::lock_guard lock(mutex);
    UnfinishedRadioProp kept = prop;
    if (kept.name.size() > mostTextBytes)
        kept.name.resize(mostTextBytes);
    if (kept.remote.size() > mostTextBytes)
        kept.remote.resize(mostTextBytes);
    keep(props, kept);
    changeFile([&kept](std::vector<UnfinishedRadioProp>& stored) {
        keep(stored, kept);
        return true;
    });
}

void UnfinishedRadioProps::forget(uint32_t uid)
{
    std::lock_guard lock(mutex);
    std::erase_if(props, [&](const UnfinishedRadioProp& p) { return p.uid == uid; });
    // Also a record another copy made: the prop is whole now, whoever left it half written.
    changeFile([uid](std::vector<UnfinishedRadioProp>& stored) {
        return std::erase_if(stored, [&](const UnfinishedRadioProp& p) { return p.uid == uid; }) > 0;
    });
}

std::vector<UnfinishedRadioProp> UnfinishedRadioProps::list() const
{
    std::lock_guard lock(mutex);
    return props;
}

void UnfinishedRadioProps::changeFile(const std::function<bool(std::vector<UnfinishedRadioProp>&)>& change) const
{
    if (file.empty())
        return;
    const fw::FileLock shared = lockFileOf(file);
    std::vector<UnfinishedRadioProp> stored = readFile(file);
    if (!change(stored))
        return;
    std::error_code error;
    if (!fw::writeFileSafely(file, unfinishedRadioPropsText(stored), &error))
        KS_LOG_W("Can't write " << file.string() << ": " << error.message());
}

} // namespace ks
