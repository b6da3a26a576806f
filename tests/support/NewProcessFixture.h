#pragma once
// Show files where every start is that of a new process: its clock starts again, and the
// temporary folders of the application (and of copies killed) go with the test's folder.
#include "support/ShowFilesFixture.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

class NewProcessFixture : public ShowFilesFixture {
protected:
    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        setenv("TMPDIR", data.root().c_str(), 1);
    }

    void startApp(std::vector<std::string> args = {"KsChoreon"}) override
    {
        clock.set(1.0);
        ShowFilesFixture::startApp(std::move(args));
    }
};

} // namespace ks::test
