#include "engine/shared_ref.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct counted_c
{
    explicit counted_c(int& _deaths) : deaths(_deaths) {}
    virtual ~counted_c() { ++deaths; }
    int& deaths;
};

TEST(SharedRefTest, LastMemberOfTheRingDeletesTheObject)
{
    int deaths = 0;
    auto first = std::make_unique<shared_ref_c<counted_c>>(new counted_c(deaths));
    auto second = std::make_unique<shared_ref_c<counted_c>>(*first);
    shared_ref_c<counted_c> third;
    third = *second;
    EXPECT_EQ(third.Get(), first->Get());
    EXPECT_TRUE(first->IsShared());

    second->Release(); // a middle member only unlinks
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(second->Get(), nullptr);
    first.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_FALSE(third.IsShared());
    third.Release();
    EXPECT_EQ(deaths, 1);
    second.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(SharedRefTest, ReassignmentLeavesTheOldRingAndNullIsNeverDeleted)
{
    int deaths = 0;
    shared_ref_c<counted_c> a(new counted_c(deaths));
    shared_ref_c<counted_c> b(new counted_c(deaths));
    shared_ref_c<counted_c> c(a);
    // Through a reference, as self-assignment happens in real code.
    const shared_ref_c<counted_c>& same = a;
    a = same;
    c = a; // same object: nothing changes
    EXPECT_EQ(deaths, 0);
    a = b; // a leaves the first ring, c still holds it
    EXPECT_EQ(deaths, 0);
    c = b; // c was the last holder of the first object
    EXPECT_EQ(deaths, 1);
    shared_ref_c<counted_c> empty;
    shared_ref_c<counted_c> copy(empty);
    copy.Release();
    empty.Release();
    EXPECT_EQ(deaths, 1);
}

} // namespace
