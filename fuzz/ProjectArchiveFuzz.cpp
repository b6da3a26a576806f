// Checks arbitrary bytes as a project archive from outside, the way an open does before it gives
// up the show: the check must never throw or crash, and an archive it passes holds one project
// document, an object, and no entry name that leads outside the project's folder or is given
// twice.
#include "FuzzSupport.h"

#include "core/Constants.h"
#include "project/ArchiveCheck.h"
#include "zip/ZipReader.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = fuzz::writeScratch("archive.ksp", data, size);
    for (bool needShow : {true, false}) {
        ArchiveCheck result;
        try {
            result = checkProjectArchive(file, needShow);
        } catch (...) {
            check(false, "the check keeps every failure in its result");
        }
        if (!result.ok())
            continue;
        check(result.document.isObject(), "a passed document is an object");
        ZipReader zip;
        check(zip.open(file.string()) && zip.listComplete(), "a passed archive lists whole");
        std::set<std::string> names;
        for (const std::string& name : zip.files()) {
            check(!isEscapingEntryName(name), "no passed name leads outside");
            check(names.insert(name).second, "no passed name is given twice");
        }
        check(names.contains(projectFileName), "a passed archive holds its document");
    }
    return 0;
}
