// What a start after 1,000 ended runs does before it asks: it claims the runs (a lock tried on
// each mark), finds the newest autosave of each among 10,000 by their names, and reads the save
// note of each of those 1,000 to tell whether its show was saved after it. Goal: the three
// together well under a second, so that the start stays quick.
#include "files/RunMarks.h"
#include "project/ProjectTree.h"
#include "project/SaveNote.h"
#include "support/ZipEntries.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int runs = 1000;
constexpr int autosavesPerRun = 10;

std::string runId(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "T%09d", i);
    return id;
}

// Marks of ended runs, each run's autosaves (small archives with a note), and the show file they
// name.
class EndedRunsFolder {
public:
    EndedRunsFolder()
    {
        fs::create_directories(marks);
        fs::create_directories(autosaves);
        const fs::path show = root / "show.ksp";
        std::ofstream(show) << "show";
        for (int i = 0; i < runs; ++i) {
            std::ofstream(marks / (runId(i) + ".run")).close();
            for (int k = 0; k < autosavesPerRun; ++k) {
                char name[96];
                std::snprintf(name, sizeof name, "Autosave-2023.%02d.%02d-%02d.%02d-%02d.%s-show.ksp", 1 + i / 100,
                              1 + i % 28, k, i % 60, k, runId(i).c_str());
                ks::SaveNote note;
                note.takenMs = ks::saveNoteNow();
                note.source = show.string();
                note.run = runId(i);
                ks::test::writeZipEntries(autosaves / name, {{"project.ks3", "{}"}, {ks::saveNoteEntry, ks::saveNoteText(note)}});
            }
        }
    }
    ~EndedRunsFolder()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    const fs::path root = fs::temp_directory_path() / ("ks-bench-restore-" + std::to_string(getpid()));
    const fs::path marks = root / "runs";
    const fs::path autosaves = root / "autosave";
};

const EndedRunsFolder& folder()
{
    static const EndedRunsFolder made;
    return made;
}

void BM_ClaimEndedRuns(benchmark::State& state)
{
    const EndedRunsFolder& f = folder();
    for (auto _ : state) {
        ks::EndedRuns ended;
        if (ended.claim(f.marks).size() != static_cast<size_t>(runs))
            state.SkipWithError("every run is ended");
    }
    state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_ClaimEndedRuns)->Unit(benchmark::kMillisecond);

void BM_NewestAutosaveOfEachRun(benchmark::State& state)
{
    const EndedRunsFolder& f = folder();
    for (auto _ : state) {
        std::set<std::string> pending;
        for (int i = 0; i < runs; ++i)
            pending.insert(runId(i));
        const std::vector<std::string> files = ks::ProjectTree::listAutosaveFiles(f.autosaves);
        for (auto it = files.rbegin(); it != files.rend() && !pending.empty(); ++it)
            pending.erase(ks::ProjectTree::autosaveRun(*it));
        if (!pending.empty())
            state.SkipWithError("every run has an autosave");
    }
    state.SetItemsProcessed(state.iterations() * runs * autosavesPerRun);
}
BENCHMARK(BM_NewestAutosaveOfEachRun)->Unit(benchmark::kMillisecond);

void BM_SavedSinceEachNewest(benchmark::State& state)
{
    const EndedRunsFolder& f = folder();
    std::vector<fs::path> newest;
    for (const auto& file : ks::ProjectTree::listAutosaveFiles(f.autosaves))
        if (fs::path(file).filename().string().substr(20, 2) == "09")
            newest.push_back(file);
    for (auto _ : state)
        for (const fs::path& file : newest) {
            const auto note = ks::readSaveNote(file);
            const fs::path source = note ? ks::usableNoteSource(*note) : fs::path();
            benchmark::DoNotOptimize(source.empty() ? std::nullopt : ks::lastSavedMs(source));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(newest.size()));
}
BENCHMARK(BM_SavedSinceEachNewest)->Unit(benchmark::kMillisecond);

} // namespace
