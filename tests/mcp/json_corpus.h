#pragma once

// The JSON files the MCP reader's tests run on whole: the fuzz seeds and the recorded
// replies and state files.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace quillmoor::mcp::server::testing {

struct CorpusFile {
    std::string name;
    std::string bytes;
};

// The .json files of `folders`, read whole.
inline std::vector<CorpusFile> corpusFiles(std::initializer_list<const char*> folders) {
    std::vector<CorpusFile> files;
    for (const char* folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.push_back({entry.path().filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        }
    }
    return files;
}

}  // namespace quillmoor::mcp::server::testing
