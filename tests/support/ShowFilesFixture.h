#pragma once
// The application with a folder of shows beside its data folder, and its file choosers answered
// as a user answers them: each question is kept in `asked`, and `answer` is chosen (empty: the
// chooser is cancelled).
#include "support/AppFixture.h"

#include "project/ProjectTree.h"
#include "ui/Dialog.h"
#include "ui/LoadDialog.h"

#include "fw/Dialogs.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {

class ShowFilesFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        shows = data.root() / "shows";
        std::filesystem::create_directories(shows);
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }

    // The loading dialog is up, or a load runs.
    bool loading()
    {
        for (const auto& d : Dialog::openDialogs())
            if (std::dynamic_pointer_cast<LoadDialog>(d) && d->open)
                return true;
        return app->getProjectTree()->loadRunning;
    }

    std::filesystem::path shows;
    std::filesystem::path answer;
    std::vector<std::vector<std::string>> asked;
};

} // namespace ks::test
