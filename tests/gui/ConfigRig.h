#pragma once
// The device configurator's model over the factory settings of a simulated RQ2 device on a
// pseudo-terminal, with the parameter set such a device reports: one LED output of one segment
// over a 100-LED buffer, A/B type 0 split in the middle, full brightness, automatic switch-off.
#include "comm/AbstractSerial.h"
#include "comm/ConfigMessageQueue.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/rq2/UsbFactorySettings.h"
#include "gui/ConfigParamControl.h"
#include "sim/Rq2Sim.h"
#include "support/TempDataDir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

inline std::map<std::string, std::string> rq2ConfigParams()
{
    std::map<std::string, std::string> params = {
        {"ustr", "Bob"},          {"pid", "0x52393939"},    {"vmin", "3.3"},          {"vmax", "4.2"},
        {"buf-sz", "100"},        {"ab-pos", "0x00000032"}, {"brcfg", "0x00007FFF"},  {"w2sleep", "0x001B7740"},
        {"ls0-tp", "0x00020001"}, {"ls0-cfg", "0x000202FF"}, {"ls0-sz", "100"},        {"ls1-tp", "0x00000000"},
        {"ls1-cfg", "0x00000000"}, {"ls1-sz", "0"},          {"ls2-tp", "0x00000000"}, {"ls2-cfg", "0x00000000"},
        {"ls2-sz", "0"},
    };
    for (int n = 0; n < 3; ++n)
        for (int s = 0; s < 16; ++s)
            for (const char* name : {"vmn", "vmf", "vmt"})
                params["ls" + std::to_string(n) + "-" + name + "." + std::to_string(s)] = "0";
    params["ls0-vmn.0"] = "100";
    params["ls0-vmt.0"] = "99";
    return params;
}

// Cases of a fault table build their rigs side by side on worker threads. HOME and XDG_DATA_HOME
// are process-wide: set from several threads at once they race, and restored out of order they
// point at a removed folder. Such rigs use the data folder the test made on its own thread.
struct SharedDataDir {};

class ConfigRig {
public:
    explicit ConfigRig(const std::map<std::string, std::string>& params = rq2ConfigParams())
        : ConfigRig(std::make_unique<TempDataDir>(), params)
    {
    }
    explicit ConfigRig(SharedDataDir, const std::map<std::string, std::string>& params = rq2ConfigParams())
        : ConfigRig(nullptr, params)
    {
    }
    ConfigRig(std::unique_ptr<TempDataDir> dataDir, const std::map<std::string, std::string>& params)
        : data(std::move(dataDir))
    {
        sim.setParams(params);
        port = std::make_shared<Rq2Port>(AbstractSerial::makePort(sim.path()));
        settings = std::make_shared<UsbFactorySettings>(port, std::make_shared<RqMainVariables>());
        model = std::make_shared<ConfigParamControl>(settings);
    }

    // Loads from the device (on this thread) and builds the fields, as the dialog's opening does.
    void load()
    {
        model->loadListOfParams();
        frame();
    }
    // One frame of the dialog: the changed flag, then the synchronisation.
    void frame()
    {
        if (model->takeChanged())
            model->loadFromSettings();
        model->syncToSettings();
    }
    std::string edited(const std::string& key) const { return settings->getParamText(key, true); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& line : settings->messages->getLines())
            out.push_back(line.text);
        return out;
    }
    bool hasLine(const std::string& text, int kind) const
    {
        for (const auto& line : settings->messages->getLines())
            if (line.text == text && line.kind == kind)
                return true;
        return false;
    }

    std::unique_ptr<TempDataDir> data;
    sim::Rq2Sim sim;
    std::shared_ptr<Rq2Port> port;
    std::shared_ptr<UsbFactorySettings> settings;
    std::shared_ptr<ConfigParamControl> model;
};

} // namespace ks::test
