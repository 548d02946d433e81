// The fixture of the tests that load generated content as the game does: the suite writes its
// content once into a fresh temporary folder, and every test runs with that folder as the working
// directory (the game opens its files relative to it) and a recording renderer to load with.
//
//   struct level_suite_c
//   {
//       static constexpr const char* prefix = "tovrane_levels";
//       static void Make(const std::string& _root) { MakeLevelContent(_root); }
//   };
//   class level_content_test_c : public generated_content_test_c<level_suite_c> {};
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

// suite_t gives the temporary folder's prefix and the writer of the content (Make, given the root).
template <class suite_t> class generated_content_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<temp_dir_c>(suite_t::prefix);
        if (!dir->IsValid())
            return;
        root = dir->File("content");
        suite_t::Make(root);
    }

    static void TearDownTestSuite()
    {
        dir.reset();
        root.clear();
    }

    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        saved = std::filesystem::current_path();
        std::filesystem::current_path(root);
    }

    void TearDown() override { std::filesystem::current_path(saved); }

    static inline std::unique_ptr<temp_dir_c> dir;
    static inline std::string root;
    std::filesystem::path saved;
    recording_renderer_c renderer;
};
