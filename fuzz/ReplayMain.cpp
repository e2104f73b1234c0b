// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a fuzz target once over every file in the directories (or the files) named on the
// command line, without libFuzzer: the ordinary build and CTest use it to replay the
// committed corpus, so that every input that once broke something keeps being checked.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<std::string> inputsOf(const std::string& name) {
    std::vector<std::string> inputs;
    if (std::filesystem::is_directory(name)) {
        for (const auto& entry : std::filesystem::directory_iterator(name))
            if (entry.is_regular_file())
                inputs.push_back(entry.path().string());
        std::sort(inputs.begin(), inputs.end());
    } else if (std::filesystem::is_regular_file(name)) {
        inputs.push_back(name);
    }
    return inputs;
}

bool replay(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // An allocation of exactly the input's size, as libFuzzer hands it over, so that the
    // sanitizer build catches a read one byte past the end.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() > 0U ? bytes.size() : 1U]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s DIRECTORY|FILE...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);

    unsigned int count = 0U;
    for (int i = 1; i < argc; i++) {
        const std::vector<std::string> inputs = inputsOf(argv[i]);
        if (inputs.empty()) {
            std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const std::string& input : inputs) {
            std::printf("Replaying %s\n", input.c_str());
            std::fflush(stdout);
            if (!replay(input)) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
                return 1;
            }
            count++;
        }
    }
    std::printf("%u inputs replayed\n", count);
    return 0;
}
