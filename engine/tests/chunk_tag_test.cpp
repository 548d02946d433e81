// The chunk tag helper.
#include <gtest/gtest.h>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/chunk.h"

namespace
{

TEST(ChunkTag, WrittenAsAWordGivesItsCharactersInOrder)
{
    // The first character sits in the lowest byte: 0x454E4353 stored low byte first is 53 43 4E
    // 45, SCNE.
    static_assert(MakeTag("SCNE") == 0x454E4353u);
    ofs_file_c file;
    file << MakeTag("GEOM") << MakeTag("prnt");
    EXPECT_EQ(Contents(file), Bytes("GEOMprnt"));
}

} // namespace
