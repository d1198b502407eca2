/*
 * Gives each test its own scratch folder under the system temp directory, named from suite, test
 * and process id so parallel runs do not share files. SetUp empties and creates the folder and
 * TearDown deletes it. writeFile stores raw bytes there and returns the full path.
 */
#pragma once
// Scratch files for the audio tests: each test gets its own folder, removed
// afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class AudioScratchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized test names contain '/', which would otherwise nest the folder one level
        // deeper.
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / ("ofxfw_audio_" + name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string writeFile(const std::string& name, const std::string& bytes) const {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return writeFile(name, std::string(bytes.begin(), bytes.end()));
    }

    std::filesystem::path dir;
};
