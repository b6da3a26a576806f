#pragma once
// A show with its image store in a throwaway temporary folder, the project tree over it, and
// helpers to write a project archive and read it back the way an open does.
#include "support/GlContext.h"
#include "support/ImageFixtures.h"
#include "support/ShowFixture.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "project/ProjectTree.h"
#include "props/PreviewSettings.h"

#include "fw/JsonTree.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

class ProjectFixture : public ShowFixture {
public:
    // A one-segment model of `leds` LEDs.
    static DeviceConfig model(int leds)
    {
        DeviceConfig config(136);
        config.setSegments({DeviceSegment(leds, config.segments.empty() ? HardwareParams() : config.segments[0].hardware)});
        return config;
    }

protected:
    void SetUp() override
    {
        GlContext::get()->makeCurrent();
        ShowFixture::SetUp();
        resetProjectGlobals();
        preview = std::make_shared<PreviewSettings>();
        tree = std::make_shared<ProjectTree>(list, nullptr, preview);
    }

    // A group of the model holding `elements` on its first track, appended to the show.
    TrackGroupRef addGroup(const DeviceConfig& config, const std::vector<AbstractElementRef>& elements,
                           const std::string& name = "G")
    {
        TrackGroupRef group = list->addGroupFromProject(config, name);
        for (const auto& e : elements)
            group->getTracks()[0]->addElement(e, false);
        return group;
    }

    // Empties the show the way a new project does, keeping the folder of pictures.
    void resetShow()
    {
        list->clear();
        list->imageBuffer.clear();
        timeMarkers.clear();
    }

    // The document of the current show, as a save writes it.
    fw::JsonTree document() { return ProjectTree::projectToJson(tree->getProjectData()); }

    // Reads the JSON text back into the emptied show, pictures from `folder`.
    void readBack(const fw::JsonTree& doc, const std::filesystem::path& folder)
    {
        resetShow();
        tree->readDocument(fw::JsonTree::parse(doc.serialize()), folder);
    }

    static std::string fileText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Runs python3 on `script` with the archive as its argument; its standard output.
    static std::string python(const std::string& script, const std::filesystem::path& archive)
    {
        std::filesystem::path out = std::filesystem::path(archive).concat(".out");
        std::filesystem::path py = std::filesystem::path(archive).concat(".py");
        std::ofstream(py) << script;
        std::string cmd = "python3 '" + py.string() + "' '" + archive.string() + "' > '" + out.string() + "' 2>&1";
        int rc = std::system(cmd.c_str());
        std::string text = fileText(out);
        std::filesystem::remove(out);
        std::filesystem::remove(py);
        return rc == 0 ? text : "python failed: " + text;
    }

    bool statusShown(const std::string& prefix)
    {
        for (const auto& m : takeStatusMessages())
            if (m.text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    using Entries = std::vector<std::pair<std::string, std::string>>;

    static std::string hex(const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    // A zip archive with exactly these entry names (no clean-up of the names on the way).
    std::filesystem::path writeArchive(const std::string& name, const Entries& entries)
    {
        std::filesystem::path archive = folder.sources() / name;
        fw::JsonTree list = fw::JsonTree::makeArray();
        for (const auto& [entry, content] : entries) {
            fw::JsonTree pair = fw::JsonTree::makeArray();
            pair.addChild(fw::JsonTree("", entry));
            pair.addChild(fw::JsonTree("", hex(content)));
            list.addChild(pair);
        }
        std::ofstream(std::filesystem::path(archive).concat(".json")) << list.serialize();
        const std::string script = R"(import json, sys, zipfile
entries = json.load(open(sys.argv[1] + '.json'))
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, content in entries:
        info = zipfile.ZipInfo('x')
        info.filename = name
        z.writestr(info, bytes.fromhex(content))
)";
        EXPECT_EQ(python(script, archive), "");
        std::filesystem::remove(std::filesystem::path(archive).concat(".json"));
        return archive;
    }

    // The document of the current show, emptied afterwards as the reset before an open does.
    std::string documentText(const std::function<void(fw::JsonTree&)>& edit = {})
    {
        fw::JsonTree doc = document();
        if (edit)
            edit(doc);
        resetShow();
        return doc.serialize();
    }

    ImagesFolder folder;
    std::shared_ptr<PreviewSettings> preview;
    std::shared_ptr<ProjectTree> tree;
};

} // namespace ks::test
