// A fixture for tests that read and write files: a fresh directory of its own for each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class ScratchDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test runs of several checkouts on one machine apart.
        dir = std::filesystem::temp_directory_path() /
              ("quarl_" + std::string(test->test_suite_name()) + "_" + std::to_string(getpid()) + "_" +
               test->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes `text` to `name` (UTF-8) below the directory, making the folders it names.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        std::filesystem::path path = dir / std::filesystem::u8path(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir;
};
