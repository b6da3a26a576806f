// The fixed table of prop models. Type ids and hardware type codes are stored in project files
// and spoken by devices: never renumber them.
#include "props/DeviceConfig.h"

#include <map>
#include <mutex>

namespace ks {
namespace {

// One line of the model table, filled by position: a new field belongs at the end with a default,
// or the values of existing rows shift. A row may stop after hwType; row 24 spells out zeros for
// altCount and altLeds only to reach wauSecond.
struct Row {
    int32_t type;
    const char* model;
    const char* size;
    const char* categoryName;
    int32_t visualization;
    float pivotDistance;
    std::vector<int32_t> leds;
    double scaleOne;
    double defaultLimitMicroS;
    float ledDensity;
    int32_t hwType;
    // Parts carried by single physical devices: count x LEDs.
    int altCount = 0;
    // LEDs on each part. In the rows that have parts, altCount times altLeds equals the strip
    // total: 5 x 105 = 525 for type 22, 3 x 72 = 216 for type 666.
    int32_t altLeds = 0;
    bool wauSecond = false;
    // Timing floor of the parts when it differs from the whole (0: the same).
    double altDefaultLimitMicroS = 0;
};

// Menu order; the default entry is kept apart.
const std::vector<Row>& rows()
{
    // Built once on the first call and const afterwards, so the Row pointers findRow hands out
    // stay valid.
    static const std::vector<Row> table = {
        {1, "RQ Device", "", "Device", 1, 80.0f, {100}, 1000, 1000, 1, 0},
        {2, "RQ Device AB", "", "Device AB", 1, 80.0f, {100, 100}, 1000, 1000, 1, 0},
        {24, "RQ Stage Light", "", "Stage Light", 1, 80.0f, {100, 100}, 1000, 1000, 1, 0, 0, 0, true},
        {3, "RQ2 custom", "", "Device", 1, 30.0f, {100}, 2000, 1000, 96, 2},
        {4, "Zavio Hoop", "18\"(46cm)", "Hoop", 2, 5.0f, {147}, 1840, 1000, 96, 3},
        {5, "Zavio Hoop", "20\"(51cm)", "Hoop", 2, 5.0f, {163}, 1840, 1000, 96, 3},
        {31, "Zavio Hoop", "26\"(66cm)", "Hoop", 2, 5.0f, {209}, 1840, 1000, 96, 3},
        {6, "Zavio Hoop", "28\"(71cm)", "Hoop", 2, 5.0f, {224}, 1840, 1000, 96, 3},
        {7, "Zavio Hoop", "30\"(76cm)", "Hoop", 2, 5.0f, {239}, 1840, 1000, 96, 3},
        {8, "Zavio Hoop", "32\"(81cm)", "Hoop", 2, 5.0f, {255}, 1840, 1000, 96, 3},
        {9, "Zavio Hoop", "34\"(86cm)", "Hoop", 2, 5.0f, {270}, 1840, 1000, 96, 3},
        {22, "Cyr Wheel", "170cm", "Cyr Wheel", 5, 5.0f, {525}, 1300, 1000, 96, 6, 5, 105},
        {21, "Cyr Wheel", "175cm", "Cyr Wheel", 5, 5.0f, {540}, 1300, 1000, 96, 6, 5, 108},
        {12, "Cyr Wheel", "180cm", "Cyr Wheel", 5, 5.0f, {555}, 1300, 1000, 96, 6, 5, 111},
        {13, "Cyr Wheel", "185cm", "Cyr Wheel", 5, 5.0f, {570}, 1300, 1000, 96, 6, 5, 114},
        {14, "Cyr Wheel", "190cm", "Cyr Wheel", 5, 5.0f, {585}, 1300, 1000, 96, 6, 5, 117},
        {15, "Cyr Wheel", "195cm", "Cyr Wheel", 5, 5.0f, {600}, 1300, 1000, 96, 6, 5, 120},
        {1085, "Aerial Hoop", "85cm", "Aerial Hoop", 6, 5.0f, {162, 270}, 3000, 1000, 96, 7},
        {1090, "Aerial Hoop", "90cm", "Aerial Hoop", 6, 5.0f, {171, 285}, 3000, 1000, 96, 7},
        {1095, "Aerial Hoop", "95cm", "Aerial Hoop", 6, 5.0f, {180, 300}, 3000, 1000, 96, 7},
        {1100, "Aerial Hoop", "100cm", "Aerial Hoop", 6, 5.0f, {189, 315}, 3000, 1000, 96, 7},
        {16, "Nimo Staff", "85cm", "Nimo Staff", 8, 0.0f, {80}, 1300, 1000, 144, 8},
        {17, "Nimo Staff", "90cm", "Nimo Staff", 8, 0.0f, {85}, 1300, 1000, 144, 8},
        {18, "Nimo Staff", "95cm", "Nimo Staff", 8, 0.0f, {89}, 1300, 1000, 144, 8},
        {19, "Nimo Staff", "100cm", "Nimo Staff", 8, 0.0f, {94}, 1300, 1000, 144, 8},
        {23, "Nimo Staff", "110cm", "Nimo Staff", 8, 0.0f, {104}, 1300, 1000, 144, 8},
        {28, "Nimo Staff", "120cm", "Nimo Staff", 8, 0.0f, {113}, 1300, 1000, 144, 8},
        {29, "Nimo Staff", "140cm", "Nimo Staff", 8, 0.0f, {133}, 1300, 1000, 144, 8},
        {30, "Nimo Staff", "150cm", "Nimo Staff", 8, 0.0f, {142}, 1300, 1000, 144, 8},
        {92, "Nimo Cube", "", "Nimo Cube", 8, 0.0f, {92}, 1300, 1000, 144, 2},
        {93, "Nimo Dragon", "", "Nimo Dragon", 9, 4.0f, {32}, 2500, 1000, 144, 9},
        {94, "Nimo Poi", "", "Nimo Poi", 1, 45.0f, {32}, 1000, 1000, 144, 10},
        {33, "Nimo Wand", "65cm", "Nimo Wand", 7, 100.0f, {91}, 1300, 1000, 144, 2},
        {34, "Nimo Wand", "70cm", "Nimo Wand", 7, 100.0f, {98}, 1300, 1000, 144, 2},
        {35, "Nimo Wand", "75cm", "Nimo Wand", 7, 100.0f, {105}, 1300, 1000, 144, 2},
        {32, "Club", "", "Club", 4, 30.0f, {32}, 5000, 1000, 67, 4},
        {20, "Club", "", "Club", 4, 30.0f, {16, 16}, 5000, 1000, 67, 4},
        {10, "Buugeng (simple)", "Simple", "Buugeng", 3, 5.0f, {80}, 4000, 1000, 144, 5},
        {11, "Buugeng (advanced)", "Advanced", "Buugeng", 3, 5.0f, {80, 80}, 4000, 1000, 144, 5},
        {25, "Fan", "Simple", "Fan", 10, 11.5f, {32}, 2500, 1000, 144, 11},
        {26, "Fan", "Advanced", "Fan", 10, 11.5f, {32, 32, 32, 32}, 2500, 1000, 144, 11},
        {48, "Zavio Poi Ferro TIKO", "", "Zavio Poi", 1, 64.0f, {48}, 700, 350, 200, 1},
        {80, "Zavio Poi Ferro", "", "Zavio Poi", 1, 38.8f, {80}, 750, 375, 200, 1},
        {72, "Zavio Poi Gallo TIKO", "", "Zavio Poi", 1, 46.3f, {72}, 420, 210, 375, 1},
        {136, "Zavio Poi Gallo SERA", "", "Zavio Poi", 1, 28.5f, {136}, 420, 285, 375, 1},
        {200, "Zavio Poi Gallo BOLDA", "", "Zavio Poi", 1, 25.4f, {200}, 420, 420, 375, 1},
        {199, "Zavio Wand Gallo", "", "Zavio Wand", 7, 79.5f, {200}, 600, 420, 375, 1},
        {501, "Zavio Poi Hesto TIKO", "", "Zavio Poi", 1, 46.3f, {80}, 350, 350, 457, 1},
        {502, "Zavio Poi Hesto SERA", "", "Zavio Poi", 1, 28.5f, {160}, 350, 350, 457, 1},
        {503, "Zavio Poi Hesto BOLDA", "", "Zavio Poi", 1, 25.4f, {240}, 350, 350, 457, 1},
        {504, "Zavio Wand Hesto", "", "Zavio Wand", 7, 79.5f, {240}, 500, 350, 457, 1},
        {666, "TestDevice", "", "TestDevice", 1, 25.4f, {216}, 420, 420, 375, 1, 3, 72, false, 210},
    };
    return table;
}

// Linear search; null for an id without a row, which includes the default entry's -1.
const Row* findRow(int32_t type)
{
    for (const Row& r : rows())
        if (r.type == type)
            return &r;
    return nullptr;
}

// Builds the strips of the whole model and, separately, the parts. Type 666 shows the difference:
// its strip of 216 LEDs has a default limit of 420 microseconds, while its three parts of 72 get
// 210 because altDefaultLimitMicroS is above 0. Type 22 leaves that field at 0, so its five parts
// keep the row's 1000.
DeviceConfig fromRow(const Row& r)
{
    HardwareParams hw(r.scaleOne, r.defaultLimitMicroS, r.ledDensity, r.hwType);
    std::vector<DeviceSegment> segments;
    for (size_t i = 0; i < r.leds.size(); ++i)
        segments.emplace_back(r.leds[i], hw, r.wauSecond && i == 1);
    const double altLimit = r.altDefaultLimitMicroS > 0 ? r.altDefaultLimitMicroS : r.defaultLimitMicroS;
    const HardwareParams altHw(r.scaleOne, altLimit, r.ledDensity, r.hwType);
    std::vector<DeviceSegment> alt(static_cast<size_t>(r.altCount), DeviceSegment(r.altLeds, altHw));
    // The second strip of the advanced buugeng runs backwards.
    IndexList indexList = r.type == 11 ? buildIndexList({{0, 79}, {159, 80}}) : IndexList{};
    // For type 11 the map has 160 entries, 0 to 79 and then 159 down to 80, so LED 80 shows row
    // 159 and LED 159 shows row 80. Other types pass an empty map.
    return DeviceConfig(r.type, r.visualization, r.pivotDistance, std::move(segments), std::move(alt),
                        std::move(indexList));
}

// Has no row in the table, so the name getters return empty strings for its type -1 and
// getPresetList leaves it out.
const DeviceConfig& defaultPreset()
{
    static const DeviceConfig preset(-1, 1, 25.4f, {DeviceSegment(200, HardwareParams(1840, 1000, 96, -1))});
    return preset;
}

// Needs the type 3 row to be in the table, since the result of findRow is used directly. Kept
// apart from the editable model so that edits there cannot shift the base that stored differences
// refer to.
const DeviceConfig& customDeviceBase()
{
    static const DeviceConfig base = fromRow(*findRow(3));
    return base;
}

// Built on first use, so lookups from other static initialisers see a complete table.
const std::map<int32_t, DeviceConfig>& presets()
{
    static const std::map<int32_t, DeviceConfig> table = [] {
        std::map<int32_t, DeviceConfig> m;
        // Type 3 is left out because getPreset answers it from the editable model before it looks
        // here. emplace keeps the first of two rows with the same type, as findRow does.
        for (const Row& r : rows())
            if (r.type != 3)
                m.emplace(r.type, fromRow(r));
        return m;
    }();
    return table;
}

// Category values of types 1 to 32 (index type - 1); 0 where another rule decides.
constexpr int lowTypeCategory[32] = {2, 2, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0,
                                     0, 0, 0, 3, 3, 3, 0, 2, 3, 3, 0, 0, 0, 0, 3, 3};

} // namespace

// The reference points into static storage. For type 3 it is the live custom model, whose contents
// change with later edits, so copy it to keep a snapshot.
const DeviceConfig& DeviceConfig::getPreset(int32_t type)
{
    if (type == 3)
        return getCustomPreset();
    auto it = presets().find(type);
    return it != presets().end() ? it->second : defaultPreset();
}

DeviceConfig& DeviceConfig::getCustomPreset()
{
    static DeviceConfig custom = defaultPreset();
    // Type -1 marks the model as not set up yet: the first call finds the default entry and
    // replaces it with the base. The same happens again if a caller stores a type -1 model here.
    if (custom.type == -1)
        custom = customDeviceBase();
    return custom;
}

const DeviceConfig& DeviceConfig::getPresetOrCustomBase(int32_t type)
{
    return type == 3 ? customDeviceBase() : getPreset(type);
}

void DeviceConfig::updateCustomPreset()
{
    DeviceConfig& custom = getCustomPreset();
    custom = customDeviceBase();
    // Must follow the assignment, which brings in the base's block without a user limit. 100
    // columns per second means 1000000 / 100 = 10000 microseconds per column.
    custom.setMaxColPerSec(100);
}

std::vector<DeviceConfig> DeviceConfig::getPresetList()
{
    std::vector<DeviceConfig> list;
    list.reserve(rows().size());
    // Going through getPreset makes the type 3 entry the user's current custom model instead of
    // its table row.
    for (const Row& r : rows())
        list.push_back(getPreset(r.type));
    return list;
}

std::string DeviceConfig::getModelName(int32_t type)
{
    const Row* r = findRow(type);
    return r ? r->model : "";
}

std::string DeviceConfig::getSizeName(int32_t type)
{
    const Row* r = findRow(type);
    return r ? r->size : "";
}

// Type 22 gives "Cyr Wheel 170cm" and type 94 just "Nimo Poi"; an id without a row gives an empty
// string, with no stray space.
std::string DeviceConfig::getFullName(int32_t type)
{
    std::string size = getSizeName(type);
    return size.empty() ? getModelName(type) : getModelName(type) + " " + size;
}

std::string DeviceConfig::getCategoryName() const
{
    if (segments.empty())
        return "Empty";
    const Row* r = findRow(type);
    return r ? r->categoryName : "Unknown";
}

// The first matching rule wins. Type 4 reads index 3 of the table and gives 3; type 16 finds 0
// there and goes on to the isNimo and isAerialHoop tests; type 1085 is outside the table and
// starts with them. The range test also keeps the index within 0 to 31.
int DeviceConfig::getCategory() const
{
    if (type >= 1 && type <= 32 && lowTypeCategory[type - 1] != 0)
        return lowTypeCategory[type - 1];
    if (isNimo() || isAerialHoop())
        return 3;
    switch (type) {
    case 48: case 80: case 72: case 136: case 199: case 200: case 666:
    case 501: case 502: case 503: case 504:
        return 1;
    default:
        return 0;
    }
}

} // namespace ks
