/*
 * Exercises an intrusive list, whose links live inside the items, and the name lookup built on it.
 * The tests create their items on the stack, push the addresses and compare what comes back by
 * pointer, so identity is checked rather than equal content. Walk follows the list from its head
 * through Next and returns the order as a vector, ready for one comparison.
 */
#include "base/node_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

struct plain_item_c : named_node_c<plain_item_c>
{
    explicit plain_item_c(const char* _name) : named_node_c<plain_item_c>(_name) {}
};

struct polymorphic_item_c : virtual_named_node_c<polymorphic_item_c>
{
    explicit polymorphic_item_c(const char* _name) : virtual_named_node_c<polymorphic_item_c>(_name) {}
    virtual int Kind() const { return 1; }
};

// Kind() gives 2 here and 1 in the base, so a call through a base pointer shows which object a
// lookup really found.
struct derived_item_c : polymorphic_item_c
{
    explicit derived_item_c(const char* _name) : polymorphic_item_c(_name) {}
    int Kind() const override { return 2; }
};

template <class T> std::vector<T*> Walk(const node_list_c<T>& _list)
{
    std::vector<T*> out;
    for (T* e = _list.GetHead(); e; e = node_list_c<T>::Next(e))
        out.push_back(e);
    return out;
}

TEST(NodeListTest, PushRemoveAndIndexFromBothEnds)
{
    plain_item_c a("a"), b("b"), c("c");
    node_list_c<plain_item_c> list;
    list.PushBack(&a);
    // Pushing null is ignored: four calls leave a count of 3, and b still gets index 1.
    list.PushBack(nullptr);
    list.PushBack(&b);
    list.PushBack(&c);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(IntrusiveListAt(list, 0), &a);
    EXPECT_EQ(IntrusiveListAt(list, 2), &c);
    // Negative indexes count from the tail. With three items the valid range is -3 to 2, and one
    // step beyond either end gives null.
    EXPECT_EQ(IntrusiveListAt(list, -1), &c);
    EXPECT_EQ(IntrusiveListAt(list, -3), &a);
    EXPECT_EQ(IntrusiveListAt(list, 3), nullptr);
    EXPECT_EQ(IntrusiveListAt(list, -4), nullptr);
    EXPECT_EQ(list.IndexOf(&b), 1);

    list.Remove(&b);
    EXPECT_EQ(Walk(list), (std::vector<plain_item_c*>{&a, &c}));
    EXPECT_EQ(node_list_c<plain_item_c>::Previous(&c), &a);
    // Remove clears both links of the item it takes out, and IndexOf then answers -1 for it.
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.previous, nullptr);
    EXPECT_EQ(list.IndexOf(&b), -1);

    list.Remove(&a);
    list.Remove(&c);
    list.Remove(nullptr);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(c.next, nullptr);
    EXPECT_EQ(c.previous, nullptr);
}

TEST(NodeListTest, FindByNameIgnoresCaseAndTakesTheFirst)
{
    derived_item_c first("Chicken");
    polymorphic_item_c second("CHICKEN");
    polymorphic_item_c other("Rooster");
    named_list_c<polymorphic_item_c> list;
    EXPECT_EQ(list.FindByName("chicken"), nullptr);
    list.PushBack(&first);
    list.PushBack(&second);
    list.PushBack(&other);
    // Two items match when case is ignored, and the one nearer the head wins.
    EXPECT_EQ(FindByName(list, "chicken"), &first);
    EXPECT_EQ(list.FindByName("chicken")->Kind(), 2);
    EXPECT_EQ(list.FindByKey("rooster"), &other);
    EXPECT_EQ(list.GetItem("ROOSTER"), &other);
    try
    {
        // FindByName returns null for a miss, but GetItem throws, and the error carries the name
        // as it was asked for.
        list.GetItem("Egg");
        FAIL() << "no exception";
    }
    catch (const list_error_c& e)
    {
        EXPECT_STREQ(e.what(), "Could not find item!");
        EXPECT_STREQ(e.GetItemName().c_str(), "Egg");
    }
    list.Remove(&first);
    list.Remove(&second);
    list.Remove(&other);
}

} // namespace
