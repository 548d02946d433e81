// The LightWave scene readers look a word up in their generation's table, then in the shared one:
// a word in both would be read by the first alone, so each word may stand in one table only.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "importers/lws_scene_load.h"
#include "importers/lws_v1_reader.h"
#include "importers/lws_v3_reader.h"

namespace
{
struct generation_case_c
{
    const char* name;
    std::vector<std::string_view> (*own_words)();
};

TEST(lws_command_tables, EveryWordStandsInOneTableOfItsGeneration)
{
    const std::vector<std::string_view> shared = lws_scene_load_c::SharedCommandWords();
    for (const generation_case_c& generation :
         {generation_case_c{"first", LwsV1CommandWords}, generation_case_c{"third", LwsV3CommandWords}})
    {
        const std::vector<std::string_view> own = generation.own_words();
        ASSERT_FALSE(own.empty()) << generation.name;
        std::map<std::string_view, std::vector<std::string>> places;
        for (std::string_view word : own)
            places[word].push_back(std::string(generation.name) + " generation's table");
        for (std::string_view word : shared)
            places[word].push_back("shared table");
        for (const auto& [word, tables] : places)
        {
            std::string where;
            for (const std::string& table : tables)
                where += " [" + table + "]";
            EXPECT_EQ(tables.size(), 1u) << "\"" << word << "\" stands in" << where;
        }
    }
}
} // namespace
