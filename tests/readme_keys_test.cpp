// Every key of the program's [Simulator] section has its line in both readmes' tables of keys:
// README.md's table and the key list of docs/README-Windows.txt. The keys come from the
// program's own table, so a key added there and not written up fails here by its name.
#include "call_table.h"

#include "sim/sim_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Wine takes the Unix root as drive Z:.
std::string Read(const char* unixPath) {
    const std::string path = std::string("Z:") + unixPath;
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    fclose(file);
    return text;
}

TEST(ReadmeKeys, EachKeyOfTheSectionIsInBothTables) {
    const struct {
        const char* file;
        std::string (*row)(const std::string& key); // how the file's table starts a key's row
    } readmes[] = {
        {README_MD, [](const std::string& key) { return "\n| `" + key + "` |"; }},
        {README_WINDOWS, [](const std::string& key) { return "\n    " + key + "="; }},
    };
    for (const auto& readme : readmes) {
        const std::string text = Read(readme.file);
        ASSERT_FALSE(text.empty()) << readme.file << " could not be read";
        for (const SimKeyInfo& key : SimKeys) {
            const std::string name = Narrow(key.name);
            EXPECT_NE(text.find(readme.row(name)), std::string::npos)
                << readme.file << " has no row for the key " << name;
        }
    }
}

} // namespace
